/*
 * Lays items out left to right and starts a new line when the next one would not fit. doLayout()
 * does the work for setGeometry(), and with testOnly it moves nothing and only returns the height
 * needed. The layout owns its items until takeAt() hands them over.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace brivanta::widgets {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// takeAt() returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

// The widest and the tallest minimum may come from different items; since lines can wrap, one item
// per line is the narrowest case.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : m_items) {
    // A hidden widget takes neither width nor spacing.
    if (item->widget() && item->widget()->isHidden()) continue;
    // An item wider than the line (a chip with a long name) is narrowed to it, not let spill.
    const QSize hint =
        item->sizeHint().boundedTo(QSize(area.width() > 0 ? area.width() : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // right() is x + width - 1, hence the + 1. In an area 100 wide with spacing 8, a 40 wide item
    // puts x at 48: a 52 wide one still fits, a 53 wide one wraps. The first item of a line never
    // wraps.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + m_vSpacing;
      lineHeight = 0;
    }
    if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + m_hSpacing;
    lineHeight = std::max(lineHeight, hint.height());
  }
  // Measured from the top of rect, so both vertical margins are included.
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace brivanta::widgets
