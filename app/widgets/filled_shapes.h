#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QWidget>

class QPainter;

namespace brivanta::widgets {

// Fills `rect` with a rounded shape the way a style sheet's "background" with "border-radius"
// does (same outline, antialiased), so painted fills match the look they replace. A radius
// that does not fit the rect gives square corners, as there.
void paintRoundedFill(QPainter& painter, const QRect& rect, const QColor& fill, int radius);

// A label on a rounded tinted fill it paints itself, sized and placed as a label whose style
// sheet gives it that fill and padding. Giving each label a style sheet draws the same, but
// restyles it through the style-sheet style, which costs more than the label.
class ChipLabel : public QLabel {
 public:
  explicit ChipLabel(const QString& text = QString(), QWidget* parent = nullptr);
  void setChip(const QColor& foreground, const QColor& fill, int radius, const QMargins& padding);
  const QColor& fill() const { return m_fill; }
  // The contents margins a chip with `padding` and a font whose "x" advances `xAdvance` takes:
  // where its text sits, for surfaces that paint chips like it.
  static QMargins chipMargins(const QMargins& padding, int xAdvance, Qt::Alignment alignment = Qt::AlignLeft);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyPadding();

  QColor m_fill;
  int m_radius = 0;
  QMargins m_padding;
  int m_xAdvance = -1;  // of the font, measured once: measuring costs more than the rest
};

// A plain box painted with a rounded fill (a result panel, a rule), for the same reason.
class FilledPanel : public QWidget {
 public:
  explicit FilledPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  void setFill(const QColor& fill, int radius = 0);
  const QColor& fill() const { return m_fill; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_fill;
  int m_radius = 0;
};

}  // namespace brivanta::widgets
