// The whole start-up chain offscreen: the host loads data/app.so, the application fills
// the view, and the window appears titled "Brivanta" at its logical size.
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "host_window.h"

using namespace brivanta::host;

class StartupSmokeTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAppearsAfterFirstFrame() {
    EngineLibrary engine;
    QString error;
    // The parent of the data directory takes the place of the executable's directory: for /b/data
    // the path passed is /b/data/.., which QDir leaves uncollapsed.
    const Project project = Project::besideExecutable(
        QDir(QStringLiteral(BRIVANTA_DATA_DIR)).absoluteFilePath(QStringLiteral("..")), {});
    QVERIFY2(engine.load(project.appLibraryPath, &error), qPrintable(error));

    // Declared after engine and project, so it is destroyed before them, even when a failed check
    // returns early.
    HostWindow window(engine, project);
    QVERIFY(window.create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    QVERIFY(!window.isVisible());  // hidden until the first frame is drawn
    // Spins the event loop until the window shows or the default five seconds run out; the check
    // above must come first, before events are processed.
    QTRY_VERIFY(window.isVisible());

    QCOMPARE(window.windowTitle(), QStringLiteral("Brivanta"));
    QCOMPARE(window.size(), QSize(1280, 720));
    QCOMPARE(window.geometry().topLeft(), QPoint(10, 10));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("startupPlaceholder")));

    // QPixmap::save does not create missing directories.
    QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
    const QString shot = QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath("startup.png");
    QVERIFY(window.grab().save(shot));

    // The spy must be connected before close(). The count is read without running the event loop,
    // so the signal has to arrive during close() itself, exactly once.
    QSignalSpy released(&window, &HostWindow::engineReleased);
    window.close();
    QCOMPARE(released.count(), 1);
    QVERIFY(!window.hasEngine());
  }

  void missingLibraryIsReported() {
    EngineLibrary engine;
    QString error;
    // Failure must both return false and fill in the message, which the first test prints when
    // loading fails.
    QVERIFY(!engine.load(QStringLiteral("/nonexistent/app.so"), &error));
    QVERIFY(!error.isEmpty());
  }
};

QTEST_MAIN(StartupSmokeTest)
#include "startup_smoke_test.moc"
