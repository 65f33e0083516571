#pragma once

#include <QFont>
#include <QLabel>

namespace brivanta::theme {
struct TextStyle;
}

namespace brivanta::widgets {

// The smallest size a headline figure (a card's balance, a tile's total) takes before it is cut:
// still read at a glance.
inline constexpr int kSmallestFigurePx = 14;

// How a figure is shown in a width: at its font, at a smaller size down to a floor, or cut with
// "…" at the floor. One rule for the figure label below and for the figures screens paint.
struct FittedFigure {
  QFont font;
  QString shown;
  bool cut = false;
};
// `smallestPixelSize` 0: the font's own size is the floor (the figure never shrinks).
FittedFigure fitFigure(const QString& figure, const QFont& font, int width, int smallestPixelSize = 0);

// A figure (an amount, a count) in a box that may be narrower than it. It shows whole when it
// fits, taking a smaller size first when allowed; else it is cut with "…" and the whole figure
// is in its tool tip and accessible name, never a part of it alone.
class FigureLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FigureLabel(QWidget* parent = nullptr);
  FigureLabel(const QString& figure, QWidget* parent);

  void setFigure(const QString& figure);
  QString figure() const { return m_figure; }
  // The smallest pixel size the figure may take before it is cut (0: its font's own).
  void setSmallestPixelSize(int pixelSize);
  // Whether the figure is shown cut now.
  bool isCut() const { return m_cut; }

  // Asks for the whole figure; takes less when that is all there is.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();

  QString m_figure;
  QFont m_font;  // as set from outside; the shown one may be smaller
  int m_smallest = 0;
  bool m_cut = false;
  bool m_fitting = false;
};

// A figure label in `font`, in `colour` when given.
FigureLabel* figureLabel(const QString& figure, const QFont& font, QWidget* parent, const QColor& colour = QColor(),
                         int smallestPixelSize = 0);
// The same in a text style of the theme.
FigureLabel* themedFigure(const QString& figure, const theme::TextStyle& style, QWidget* parent,
                          const QColor& colour = QColor(), int smallestPixelSize = 0);

}  // namespace brivanta::widgets
