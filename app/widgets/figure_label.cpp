#include "widgets/figure_label.h"

#include <QEvent>

namespace brivanta::widgets {

FigureLabel::FigureLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

FigureLabel::FigureLabel(const QString& figure, QWidget* parent) : FigureLabel(parent) { setFigure(figure); }

void FigureLabel::setFigure(const QString& figure) {
  if (figure == m_figure && !text().isEmpty()) return;
  m_figure = figure;
  setAccessibleName(figure);
  updateGeometry();
  fit();
}

QSize FigureLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const int extra = m.left() + m.right() + 2 * margin();
  return QSize(fontMetrics().horizontalAdvance(m_figure) + extra + 1, QLabel::sizeHint().height());
}

QSize FigureLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("R$…")) + m.left() + m.right() + 2 * margin(),
               QLabel::minimumSizeHint().height());
}

void FigureLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void FigureLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
    fit();
  }
}

void FigureLabel::fit() {
  const int room = contentsRect().width() - 2 * margin();
  const QString shown =
      fontMetrics().horizontalAdvance(m_figure) <= room ? m_figure : fontMetrics().elidedText(m_figure, Qt::ElideRight, room);
  if (text() != shown) setText(shown);
  setToolTip(shown == m_figure ? QString() : m_figure);
}

}  // namespace brivanta::widgets
