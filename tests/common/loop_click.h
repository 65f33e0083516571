#pragma once

// A click delivered while an event loop runs, as the application's own loop delivers a user's
// click. A click sent from a test function, outside any loop, has what it posts processed in
// another order: deletions the click asks for (deleteLater) wait for the test's next wait, after
// queued calls, so code that only works in that order passes there and hangs in the application.

#include <QEventLoop>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace apptest {

inline void clickInEventLoop(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
  QEventLoop loop;
  QTimer::singleShot(0, widget, [widget, at, &loop] {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
    // What the click posted runs in this loop, before the test goes on.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  });
  loop.exec();
}

}  // namespace apptest
