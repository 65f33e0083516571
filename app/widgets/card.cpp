#include "widgets/card.h"

#include <QPainter>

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

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const theme::BoxDecoration deco =
      m_custom ? *m_custom : theme::AppTheme::cardDecoration(theme::AppTheme::current(this).scheme);
  // Leave room for the shadow below the box (it falls one pixel down).
  const qreal extent = qMin<qreal>(deco.shadowExtent(), 3);
  deco.paint(painter, QRectF(rect()).adjusted(extent, extent - 1, -extent, -extent));
}

}  // namespace brivanta::widgets
