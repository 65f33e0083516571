// The main window at start, as the host creates it and the application sets it up (hidden, then
// the window manager channel's "waitUntilReadyToShow", "show" and the minimum size), on a small
// screen and a laptop screen side by side (screens/laptops.json): it lies whole within the
// screen it opens on, frame included, and opens again at the size it was closed at.
#include <QApplication>
#include <QCursor>
#include <QJsonObject>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include "plugins/window_manager_plugin.h"
#include "win32_window.h"
#include "window_size_memory.h"

using namespace brivanta::host;

namespace {

bool call(NativePlugin& plugin, const QString& method, const QJsonValue& args = {}) {
  bool done = false, ok = false;
  plugin.HandleMethodCall(method, args, MethodResult([&](bool success, const QJsonValue&, const QString&) {
                            done = true;
                            ok = success;
                          }));
  return QTest::qWaitFor([&] { return done; }, 5000) && ok;
}

QScreen* screenNamed(const QString& name) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == name) return s;
  return nullptr;
}

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("BrivantaWindowFitTest"));
    QCoreApplication::setApplicationName(QStringLiteral("BrivantaWindowFitTest"));
    QSettings().clear();
    QVERIFY2(screenNamed(QStringLiteral("small")) && screenNamed(QStringLiteral("laptop")),
             "the test runs on the screens of screens/laptops.json");
  }
  void cleanupTestCase() { QSettings().clear(); }

  void opensWithinTheScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");  // asked of the host
    QTest::newRow("1000 × 640, the usual size") << QStringLiteral("small") << QSize(1280, 720);
    QTest::newRow("1000 × 640, a size kept from a larger screen") << QStringLiteral("small") << QSize(1900, 1000);
    QTest::newRow("1366 × 768, the usual size") << QStringLiteral("laptop") << QSize(1280, 720);
    QTest::newRow("1366 × 768, a size kept from a larger screen") << QStringLiteral("laptop") << QSize(1900, 1000);
  }
  void opensWithinTheScreen() {
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    QScreen* target = screenNamed(screen);
    const QRect area = target->availableGeometry();
    // The window opens on the screen the pointer is on, created near its top left corner.
    QCursor::setPos(area.center());
    Win32Window window;
    QVERIFY(window.Create(QStringLiteral("Brivanta"), area.topLeft() + QPoint(10, 10), size));
    QWidget* frame = window.GetHandle();
    WindowManagerPlugin plugin([frame] { return frame; });
    QVERIFY(call(plugin, QStringLiteral("ensureInitialized")));
    const QJsonObject least{{"width", 1000}, {"height", 640}};
    QVERIFY(call(plugin, QStringLiteral("waitUntilReadyToShow"),
                 QJsonObject{{"title", "Brivanta"}, {"minimumSize", least}, {"center", true}}));
    QVERIFY(call(plugin, QStringLiteral("show")));
    QVERIFY(call(plugin, QStringLiteral("focus")));
    QVERIFY(call(plugin, QStringLiteral("setMinimumSize"), least));
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_VERIFY2(area.contains(frame->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3×%4 (frame included) on the screen's %5,%6 %7×%8")
                                .arg(frame->frameGeometry().x()).arg(frame->frameGeometry().y())
                                .arg(frame->frameGeometry().width()).arg(frame->frameGeometry().height())
                                .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    // As large as asked where the screen has the room; no smaller than the window's minimum
    // where it has that.
    const QSize room = area.size().shrunkBy(frame->windowHandle()->frameMargins());
    QCOMPARE(frame->size(), size.boundedTo(room));
    QCOMPARE(frame->minimumSize(), QSize(1000, 640).boundedTo(room));
  }

  void opensAtTheSizeItWasClosedAt() {
    QCOMPARE(RememberedWindowSize(QSize(1280, 720)), QSize(1280, 720));  // nothing kept yet
    QScreen* laptop = screenNamed(QStringLiteral("laptop"));
    {
      Win32Window window;
      QVERIFY(window.Create(QStringLiteral("Brivanta"), laptop->availableGeometry().topLeft() + QPoint(10, 10),
                            RememberedWindowSize(QSize(1280, 720))));
      RememberSizeOnClose(window.GetHandle());
      window.GetHandle()->show();
      QVERIFY(QTest::qWaitForWindowExposed(window.GetHandle()));
      window.GetHandle()->resize(1100, 660);
      QTRY_COMPARE(window.GetHandle()->size(), QSize(1100, 660));
      window.GetHandle()->close();
    }
    QCOMPARE(RememberedWindowSize(QSize(1280, 720)), QSize(1100, 660));
    Win32Window again;
    QVERIFY(again.Create(QStringLiteral("Brivanta"), laptop->availableGeometry().topLeft() + QPoint(10, 10),
                         RememberedWindowSize(QSize(1280, 720))));
    QCOMPARE(again.GetHandle()->size(), QSize(1100, 660));
  }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
