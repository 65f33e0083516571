// The idle lock's activity filter: which pointer events count, and that a move counts once
// however many parents Qt hands it to.
#include <QtTest>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "screens/settings/screen_lock.h"
#include "test_main.h"

using namespace brivanta::screens;

namespace {

void send(QWidget* to, QEvent::Type type, Qt::MouseButtons held, Qt::MouseButton button = Qt::NoButton) {
  const QPointF at(5, 5);
  QMouseEvent e(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &e);
}

}  // namespace

class IdleActivityFilterTest : public QObject {
  Q_OBJECT

 private slots:
  void countsPressesDragsAndNotHoverOrOtherWindows() {
    QWidget watched, other;
    QWidget* deep = &watched;
    for (int i = 0; i < 4; ++i) {
      auto* child = new QWidget(deep);
      (new QVBoxLayout(deep))->addWidget(child);
      deep = child;
    }
    watched.resize(200, 200);
    other.resize(100, 100);
    watched.show();
    other.show();
    int count = 0;
    IdleActivityFilter filter(&watched, [&count] { ++count; });

    send(deep, QEvent::MouseMove, Qt::NoButton);  // hover
    QCOMPARE(count, 0);
    send(deep, QEvent::MouseMove, Qt::LeftButton);  // a drag step, unhandled up five widgets
    QCOMPARE(count, 1);
    send(deep, QEvent::MouseMove, Qt::LeftButton);  // the next step within the interval
    QCOMPARE(count, 1);
    send(&other, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);  // another window
    QCOMPARE(count, 1);
    // A press counts even right after a move, and again as it reaches each parent.
    send(deep, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(count > 1);
    const int afterPress = count;
    // Time must pass: moves closer together than the filter's interval count once.
    QTest::qWait(150);
    send(deep, QEvent::MouseMove, Qt::LeftButton);  // a drag after the interval counts again
    QCOMPARE(count, afterPress + 1);
  }
};

BRIVANTA_TEST_MAIN(IdleActivityFilterTest)
#include "idle_activity_filter_test.moc"
