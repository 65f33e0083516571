#include "widgets/card.h"

#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

namespace brivanta::widgets {

Card::Card(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  setContentsMargins(20, 20, 20, 20);
}

void Card::setDecoration(const theme::BoxDecoration& decoration) {
  m_custom = decoration;
  update();
}

void Card::clearDecoration() {
  m_custom.reset();
  update();
}

// A layout that places the card by its size hint (centred, aligned) sizes it for the width of
// that hint; wrapped text given a narrower width needs more lines. The card asks for the
// height its contents need at the width it got, so no line is cut off and nothing squeezed.
void Card::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QLayout* contents = layout();
  if (!contents || !contents->hasHeightForWidth()) return;
  const int needed = contents->totalHeightForWidth(width());
  if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
  // Changing the minimum while resizing leaves the contents laid out for the old size until
  // the next resize; lay them out for this one now.
  if (contents->geometry() != contentsRect()) contents->setGeometry(contentsRect());
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const theme::BoxDecoration deco =
      m_custom ? *m_custom : theme::AppTheme::cardDecoration(theme::AppTheme::current(this).scheme);
  // Leave room for the shadow below the box (it falls one pixel down).
  const qreal extent = qMin<qreal>(deco.shadowExtent(), 3);
  deco.paint(painter, QRectF(rect()).adjusted(extent, extent - 1, -extent, -extent));
}

}  // namespace brivanta::widgets
