// The widgets a user can see across every open window, and one of them by its name, as the
// walks over the whole app look them up.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

namespace testing {

// Every visible widget of type T in every shown window, the windows themselves included.
template <typename T = QWidget>
QList<T*> shown() {
  QList<T*> out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* t = qobject_cast<T*>(top)) out << t;
    for (T* w : top->findChildren<T*>())
      if (w->isVisible()) out << w;
  }
  return out;
}

// The last shown widget whose accessible name, object name or button text is `name`.
inline QWidget* named(const QString& name) {
  QWidget* found = nullptr;
  for (QWidget* w : shown<QWidget>()) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (w->accessibleName() == name || w->objectName() == name || (b && b->text() == name)) found = w;
  }
  return found;
}

}  // namespace testing
