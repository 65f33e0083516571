#pragma once

#include <QLayout>
#include <QWidget>

namespace brivanta::widgets {

// Empties a layout and the layouts nested in it. The widgets are hidden at once and deleted once
// the event that asked is done: a nested column's labels would otherwise stay stranded on the
// screen under the new ones.
inline void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// The same, each widget also taken out of the widget tree at once, so a lookup made before the
// event loop runs again finds only the widgets that replace them.
inline void detachLayoutItems(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) detachLayoutItems(inner);
    delete item;
  }
}

}  // namespace brivanta::widgets
