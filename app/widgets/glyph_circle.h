#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <utility>

namespace brivanta::theme {
struct ColorScheme;
}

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

// One glyph on a filled circle whose colours follow the theme it is drawn in.
class ThemedGlyphCircle : public QWidget {
  Q_OBJECT
 public:
  // Fill and glyph colours for a scheme.
  using Colours = std::function<std::pair<QColor, QColor>(const theme::ColorScheme&)>;
  ThemedGlyphCircle(char32_t glyph, int diameter, qreal glyphSize, Colours colours, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t m_glyph;
  qreal m_glyphSize;
  Colours m_colours;
};

}  // namespace brivanta::widgets
