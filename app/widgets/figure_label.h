#pragma once

#include <QLabel>

namespace brivanta::widgets {

// A figure (an amount, a count) in a box that may be narrower than it. It shows whole when it
// fits; else it is cut with "…" and the whole figure is in its tool tip and accessible name,
// never a part of it alone.
class FigureLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FigureLabel(QWidget* parent = nullptr);
  FigureLabel(const QString& figure, QWidget* parent);

  void setFigure(const QString& figure);
  QString figure() const { return m_figure; }

  // Asks for the whole figure; takes less when that is all there is.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();

  QString m_figure;
};

}  // namespace brivanta::widgets
