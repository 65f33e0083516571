// The host's main window: DPI-scaled creation, hidden until the engine's first frame, the
// child view filling it, the engine seeing messages first and released on destruction.
// Runs once at scale 1 and once with QT_SCALE_FACTOR=1.5 (BRIVANTA_EXPECT_DEVICE_GEOMETRY
// then holds the device-pixel rectangle to expect).
#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "engine_host_window.h"
#include "win32_window.h"

using namespace brivanta::host;

namespace {

// Puts real top-level windows through creation, showing, resizing and closing, and checks the
// outcome on the widgets themselves or in the text log of a fake engine library. WindowTest opens
// that library through EngineLibrary for the windows under test and through QLibrary for its own
// access to the log and to a function that sends plugin calls, so both have to name the same path.
// RecordingWindow stands in where no engine is needed and counts the creation and destruction
// callbacks.
class RecordingWindow : public Win32Window {
 public:
  // What OnCreate reports; it has to be set before Create to make the creation fail.
  bool createResult = true;
  // Runs on across a second Create on the same object, so it reads 2 after a window has been
  // replaced.
  int created = 0;
  int destroyed = 0;

 protected:
  bool OnCreate() override {
    ++created;
    return createResult;
  }
  // Create tears down before it builds, so this can count before any window was closed; tests
  // compare with an earlier reading or a lower bound.
  void OnDestroy() override { ++destroyed; }
};

// Scales position and size separately and rounds each: at ratio 1.5, a logical 10,10 1280x720
// becomes 15,15 1920x1080. The widget needs its native window already, since windowHandle() is
// null without one.
QRect deviceRect(QWidget* w) {
  const qreal ratio = w->windowHandle()->devicePixelRatio();
  const QRect g = w->geometry();
  return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

  EngineLibrary m_engine;
  QLibrary m_fake;
  // Points at the library's own list, so it shows new lines and clearing without being fetched
  // again. Null until initTestCase has run.
  const QStringList* m_log = nullptr;
  void (*m_clearLog)() = nullptr;
  // Takes the controller, channel, method and arguments. The arguments are raw text, so a test can
  // also send something that is not JSON.
  void (*m_call)(BrivantaViewControllerRef, const char*, const char*, const char*) = nullptr;

  EngineProject project(std::vector<std::string> args = {}) {
    EngineProject p(QStringLiteral(BRIVANTA_DATA_DIR));
    p.setArguments(std::move(args));
    return p;
  }
  // Keeps the log's order, so comparing the result with a list checks order and count together. An
  // empty prefix matches every line and gives the whole log.
  QStringList linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& l : *m_log)
      if (l.startsWith(prefix)) out << l;
    return out;
  }

 private slots:
  // Qt Test runs no test function if a check fails here, so the tests can use the three pointers
  // without checking them.
  void initTestCase() {
    QString error;
    QVERIFY2(m_engine.load(QStringLiteral(FAKE_ENGINE_PATH), &error), qPrintable(error));
    m_fake.setFileName(QStringLiteral(FAKE_ENGINE_PATH));
    QVERIFY(m_fake.load());
    m_log = reinterpret_cast<const QStringList* (*)()>(m_fake.resolve("FakeEngineLog"))();
    m_clearLog = reinterpret_cast<void (*)()>(m_fake.resolve("FakeEngineClearLog"));
    // Casting to the field's own type keeps the signature written in one place.
    m_call = reinterpret_cast<decltype(m_call)>(m_fake.resolve("FakeEngineCall"));
    QVERIFY(m_log && m_clearLog && m_call);
  }

  // Runs before each test function. Tests set these variables and leave them set, so without this
  // a refused close or a failed engine would carry over into the next test.
  void init() {
    m_clearLog();
    qunsetenv("BRIVANTA_FAKE_ENGINE_FAIL");
    qunsetenv("BRIVANTA_FAKE_ENGINE_KEEP_OPEN");
  }

  void createsHiddenAtTheScaledOrigin() {
    Win32Window window;
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* handle = window.GetHandle();
    QVERIFY(handle);
    QVERIFY(!handle->isVisible());
    QCOMPARE(handle->windowTitle(), QStringLiteral("Brivanta"));
    QCOMPARE(handle->geometry(), QRect(10, 10, 1280, 720));  // logical

    // The fallback serves the unscaled run. A value without exactly four comma-separated parts
    // fails the size check before the list is indexed.
    const QList<QByteArray> expected =
        qEnvironmentVariable("BRIVANTA_EXPECT_DEVICE_GEOMETRY", QStringLiteral("10,10,1280,720")).toLatin1().split(',');
    QCOMPARE(expected.size(), 4);
    const QRect device(expected[0].toInt(), expected[1].toInt(), expected[2].toInt(), expected[3].toInt());
    QCOMPARE(deviceRect(handle), device);
    // The pixels the window is drawn into.
    QCOMPARE(handle->grab().size(), device.size());
  }

  void windowClassLivesAsLongAsTheWindows() {
    // Holds only if the earlier tests have destroyed all their window objects.
    QCOMPARE(Win32Window::LiveCount(), 0);
    QVERIFY(!Win32Window::IsClassRegistered());
    {
      Win32Window first;
      // On the heap so that it can go before the first one, showing that the class outlives one
      // window while another remains.
      auto second = std::make_unique<Win32Window>();
      QCOMPARE(Win32Window::LiveCount(), 2);
      QVERIFY(!Win32Window::IsClassRegistered());  // nothing registered before Create
      QVERIFY(first.Create(QStringLiteral("a"), QPoint(10, 10), QSize(200, 100)));
      QVERIFY(second->Create(QStringLiteral("b"), QPoint(10, 10), QSize(200, 100)));
      QVERIFY(Win32Window::IsClassRegistered());
      second.reset();
      QCOMPARE(Win32Window::LiveCount(), 1);
      QVERIFY(Win32Window::IsClassRegistered());
      QVERIFY(first.GetHandle());
    }
    QCOMPARE(Win32Window::LiveCount(), 0);
    QVERIFY(!Win32Window::IsClassRegistered());
  }

  void secondCreateReplacesTheFirstWindow() {
    RecordingWindow window;
    window.SetQuitWhenDestroyed(true);  // replacing must not end the event loop
    QVERIFY(window.Create(QStringLiteral("a"), QPoint(10, 10), QSize(200, 100)));
    // A QPointer turns null when its widget is deleted, so the check below proves the old widget
    // is gone by the time the second Create returns, not merely queued for deletion.
    QPointer<QWidget> first = window.GetHandle();
    QVERIFY(window.Create(QStringLiteral("b"), QPoint(20, 20), QSize(300, 150)));
    QVERIFY(first.isNull());
    QCOMPARE(window.GetHandle()->windowTitle(), QStringLiteral("b"));
    QCOMPARE(window.created, 2);
    QVERIFY(window.destroyed >= 1);
    // Switched off again so that the destruction at the end of this test does not end the event
    // loop either.
    window.SetQuitWhenDestroyed(false);
  }

  void failedOnCreateFailsCreateButKeepsTheWindow() {
    RecordingWindow window;
    window.createResult = false;
    // A false result does not mean that there is no window: the handle stays usable after it.
    QVERIFY(!window.Create(QStringLiteral("a"), QPoint(10, 10), QSize(200, 100)));
    QVERIFY(window.GetHandle());
  }

  void contentFillsTheClientAreaAndTakesFocus() {
    Win32Window window;
    QVERIFY(window.Create(QStringLiteral("a"), QPoint(10, 10), QSize(640, 480)));
    // Created without a parent; AttachContent gives it the window as parent, which then deletes
    // it.
    QPointer<QWidget> content = new QWidget;
    content->setFocusPolicy(Qt::ClickFocus);  // not reached by the toolkit's own tab-chain fallback
    window.AttachContent(content);
    QCOMPARE(content->parentWidget(), window.GetHandle());
    QCOMPARE(content->geometry(), QRect(0, 0, 640, 480));
    QCOMPARE(window.ClientArea(), QRect(0, 0, 640, 480));

    // The result is the visibility before the call, so the first call gives false and the second
    // true.
    QVERIFY(!window.ShowNormal());  // was hidden
    QVERIFY(window.ShowNormal());
    QVERIFY(QTest::qWaitForWindowExposed(window.GetHandle()));
    window.GetHandle()->resize(900, 500);
    QTRY_COMPARE(content->geometry(), QRect(0, 0, 900, 500));

    // Coming back to the window gives the content the focus, also after it lost it.
    QWidget other;
    // A second window takes the activation away, so that activating the first one again is a real
    // change.
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Without this the window would still remember the content as its focus widget, and the focus
    // could return without the host's help.
    content->clearFocus();
    window.GetHandle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.GetHandle()));
    QTRY_VERIFY(content->hasFocus());
  }

  void closingDestroysTheWindow() {
    RecordingWindow window;
    QVERIFY(window.Create(QStringLiteral("a"), QPoint(10, 10), QSize(200, 100)));
    QPointer<QWidget> handle = window.GetHandle();
    const int destroyedBefore = window.destroyed;  // Create tears down first
    window.ShowNormal();
    QVERIFY(handle->close());
    // The callback and the cleared handle are due by the time close() returns; the widget may be
    // deleted later, hence the waiting check at the end.
    QCOMPARE(window.destroyed, destroyedBefore + 1);
    QVERIFY(!window.GetHandle());
    QTRY_VERIFY(handle.isNull());
  }

  // The start-up hooks: one runs as the window is first shown, before anything is drawn; the
  // other once the shown window has been exposed. Each runs once, however often it is shown.
  void firstShowAndExposureHooksRunOnceInOrder() {
    RecordingWindow window;
    QVERIFY(window.Create(QStringLiteral("a"), QPoint(10, 10), QSize(200, 100)));
    QWidget* frame = window.GetHandle();
    QStringList seen;
    // Records whether the window was already exposed, so a hook that ran too late would leave
    // "show:exposed" and fail the comparison.
    RunBeforeFirstShow(frame, [&] { seen << (frame->windowHandle()->isExposed() ? "show:exposed" : "show"); });
    RunAfterFirstExposure(frame->windowHandle(), [&] { seen << QStringLiteral("exposed"); });
    QCoreApplication::processEvents();
    // Handling events while the window is hidden must set off neither hook.
    QVERIFY(seen.isEmpty());
    window.ShowNormal();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_COMPARE(seen, (QStringList{"show", "exposed"}));
    // The class icon is read once the first window has been drawn, not before.
    QTRY_VERIFY(!frame->windowIcon().isNull());
    frame->hide();
    window.ShowNormal();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // The hooks run from the show and expose events themselves: delivering what is queued is enough.
    QCoreApplication::processEvents();
    QCOMPARE(seen, (QStringList{"show", "exposed"}));
  }

  void engineWindowStaysHiddenUntilTheFirstFrame() {
    EngineHostWindow window(m_engine, project({"one", "two words"}));
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    QVERIFY(window.controller());
    QVERIFY(!window.GetHandle()->isVisible());
    // The first frame arrives through the event loop, so this waits; the "frame visible=0" line
    // then shows that the window was still hidden when it came.
    QTRY_VERIFY(m_log->contains(QStringLiteral("shown visible=1")));
    QVERIFY(m_log->contains(QStringLiteral("frame visible=0")));
    QVERIFY(window.GetHandle()->isVisible());
    QVERIFY(!window.GetHandle()->isMinimized() && !window.GetHandle()->isMaximized());

    // The view is created at the client area's size with the application's arguments.
    QCOMPARE(m_log->first(), QStringLiteral("create 1280x720 argc=2 args=[one|two words]"));
    auto* view = window.GetHandle()->findChild<QWidget*>(QStringLiteral("fakeEngineView"));
    QVERIFY(view);
    QCOMPARE(view->geometry(), window.ClientArea());

    // The plugins the application calls, in registration order, each on its channel.
    QCOMPARE(linesStartingWith(QStringLiteral("registrar ")),
             (QStringList{"registrar AppLinksPlugin", "registrar UpdaterPlugin", "registrar FileSelectorPlugin",
                          "registrar SecureStoragePlugin", "registrar ScreenPlugin", "registrar UrlLauncherPlugin",
                          "registrar WindowManagerPlugin"}));
    // As many channels as registrars listed above; a plugin added to the host changes both checks.
    QCOMPARE(linesStartingWith(QStringLiteral("channel ")).size(), 7);
    QVERIFY(m_log->contains(QStringLiteral("channel WindowManagerPlugin brivanta/window_manager")));
  }

  void pluginsAnswerThroughTheEngine() {
    // The link comes second, so getInitialLink has to look past an argument that is not a link.
    EngineHostWindow window(m_engine, project({"--x", "brivanta://auth?token_hash=abc&type=signup"}));
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    m_call(window.controller(), "brivanta/app_links", "getInitialLink", "");
    m_call(window.controller(), "brivanta/window_manager", "getSize", "");
    m_call(window.controller(), "brivanta/window_manager", "setMinimumSize", "{\"width\":1000,\"height\":640}");
    // This call and the next are wrong on purpose, an unknown method and malformed arguments; each
    // must get an error reply under its own method name.
    m_call(window.controller(), "brivanta/window_manager", "bogus", "null");
    m_call(window.controller(), "brivanta/url_launcher", "canLaunch", "not json");
    QVERIFY(m_log->contains(QStringLiteral("reply ok getInitialLink \"brivanta://auth?token_hash=abc&type=signup\"")));
    // The window's outer size, frame included, as the application positions it.
    const QSize outer = window.GetHandle()->frameGeometry().size();
    QVERIFY(outer.width() >= 1280 && outer.height() >= 720);
    // Height comes before width because QJsonObject keeps its keys sorted.
    QVERIFY(m_log->contains(
        QStringLiteral("reply ok getSize {\"height\":%1,\"width\":%2}").arg(outer.height()).arg(outer.width())));
    QVERIFY(m_log->contains(QStringLiteral("reply ok setMinimumSize null")));
    QCOMPARE(window.GetHandle()->minimumSize(), QSize(1000, 640));
    QVERIFY(m_log->contains(QStringLiteral("reply error bogus Método desconhecido: bogus")));
    QVERIFY(m_log->contains(QStringLiteral("reply error canLaunch Argumentos inválidos")));
  }

  void engineSeesMessagesFirst() {
    EngineHostWindow window(m_engine, project());
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(800, 600)));
    // Lets the start-up finish first, so that its messages do not land in the log after it is
    // cleared.
    QTRY_VERIFY(window.GetHandle()->isVisible());

    m_clearLog();
    QEvent fontChange(QEvent::ApplicationFontChange);
    QApplication::sendEvent(window.GetHandle(), &fontChange);
    // Compares the whole log: the engine gets the message first, then the font notice, and nothing
    // else.
    QCOMPARE(linesStartingWith(QString()), (QStringList{"message 7", "fonts"}));

    // An engine that consumes the close keeps the window and itself alive.
    qputenv("BRIVANTA_FAKE_ENGINE_KEEP_OPEN", "1");
    m_clearLog();
    window.GetHandle()->close();
    QCOMPARE(linesStartingWith(QStringLiteral("message ")), QStringList{"message 1"});
    QVERIFY(window.GetHandle());
    QVERIFY(window.controller());
  }

  void closingReleasesTheEngineBeforeTheWindowObjectGoes() {
    EngineHostWindow window(m_engine, project());
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(800, 600)));
    QTRY_VERIFY(window.GetHandle()->isVisible());
    window.GetHandle()->close();
    // Checked without running the event loop, so the release has to happen within close() itself.
    QVERIFY(!window.controller());
    QVERIFY(window.plugins().empty());
    QVERIFY(m_log->contains(QStringLiteral("destroy window-alive=1")));
  }

  void destroyingTheObjectReleasesTheEngine() {
    {
      EngineHostWindow window(m_engine, project());
      QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(800, 600)));
      QTRY_VERIFY(window.GetHandle()->isVisible());
    }
    // An exact list, so the engine must be destroyed once only, and while its window still exists.
    QCOMPARE(linesStartingWith(QStringLiteral("destroy")), QStringList{"destroy window-alive=1"});
    QCOMPARE(Win32Window::LiveCount(), 0);
  }

  void failedEngineCreationRegistersNothing() {
    qputenv("BRIVANTA_FAKE_ENGINE_FAIL", "1");
    EngineHostWindow window(m_engine, project());
    QVERIFY(!window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(800, 600)));
    QVERIFY(!window.controller());
    // Registration has to wait until the engine has been created, so a failed start leaves no
    // registrar line.
    QVERIFY(linesStartingWith(QStringLiteral("registrar")).isEmpty());
  }
};

// Supplies the QApplication that the widgets need.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
