#pragma once

#include <QColor>
#include <QWidget>

namespace brivanta::widgets {

// One glyph centred in a circle tinted with its colour, optionally with a small edit badge;
// clickable when `clicked` is connected.
class GlyphCircle : public QWidget {
  Q_OBJECT
 public:
  GlyphCircle(char32_t glyph, const QColor& colour, int diameter, QWidget* parent = nullptr);

  void setGlyph(char32_t glyph);
  char32_t glyph() const { return m_glyph; }
  void setColor(const QColor& colour);
  void setBadge(char32_t badgeGlyph);
  QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  char32_t m_glyph;
  char32_t m_badge = 0;
  QColor m_color;
  int m_diameter;
};

}  // namespace brivanta::widgets
