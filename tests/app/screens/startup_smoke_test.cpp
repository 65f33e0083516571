// The whole start-up chain offscreen: the host loads data/app.so, the application fills
// the view, the window appears titled "Brivanta" once drawn, and the application reaches
// the host's plugins through the engine's channels.
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "engine/native_services.h"
#include "engine/platform_channels.h"
#include "engine_host_window.h"

using namespace brivanta::host;
using namespace brivanta::engine;

class StartupSmokeTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAppearsAfterFirstFrameAndPluginsAnswer() {
    EngineLibrary engine;
    QString error;
    EngineProject project(QStringLiteral(BRIVANTA_DATA_DIR));
    const QString link = QStringLiteral("brivanta://auth?token_hash=abc&type=signup");
    project.setArguments({"--flag", link.toStdString()});
    QVERIFY2(engine.load(project.appLibraryPath(), &error), qPrintable(error));

    EngineHostWindow window(engine, project);
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* frame = window.GetHandle();
    QVERIFY(!frame->isVisible());  // hidden until the first frame is drawn
    QCOMPARE(frame->geometry(), QRect(10, 10, 1280, 720));
    QTRY_VERIFY(frame->isVisible());
    QCOMPARE(frame->windowTitle(), QStringLiteral("Brivanta"));

    auto* root = frame->findChild<QWidget*>(QStringLiteral("BrivantaRootView"));
    QVERIFY(root);
    QCOMPARE(root->geometry(), window.ClientArea());
    QVERIFY(!root->findChildren<QWidget*>().isEmpty());  // the application filled its view

    QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
    const QString shot = QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath("startup.png");
    QVERIFY(frame->grab().save(shot));

    // The application side of each channel, answered by the host's plugins.
    QVERIFY(PlatformChannels::instance().has(QString::fromLatin1(channels::kAppLinks)));
    QCOMPARE(QCoro::waitFor(AppLinks::getInitialLink()), std::optional<QString>(link));
    QCOMPARE(QCoro::waitFor(WindowManager::getSize()), frame->frameGeometry().size());
    QCoro::waitFor(
        WindowManager::waitUntilReadyToShow({QStringLiteral("Brivanta"), QSize(1000, 640), /*center=*/true}));
    QCOMPARE(frame->minimumSize(), QSize(1000, 640));
    const channels::Display primary = QCoro::waitFor(ScreenRetriever::primaryDisplay());
    QCOMPARE(primary.size, QGuiApplication::primaryScreen()->geometry().size());
    QVERIFY(!QCoro::waitFor(UrlLauncher::canLaunch(QUrl(QStringLiteral("file:///etc/passwd")))));
    QVERIFY(QCoro::waitFor(UrlLauncher::canLaunch(QUrl(QStringLiteral("https://wa.me/5511999999999")))));

    // The start goes on past the first frame (the saved session, the window set-up) and ends
    // before the window closes: a start cut off there would be left suspended for good.
    QTRY_VERIFY_WITH_TIMEOUT(root->property("startupSettled").toBool(), 15000);
    frame->close();
    QVERIFY(!window.controller());
    QVERIFY(!PlatformChannels::instance().has(QString::fromLatin1(channels::kWindowManager)));
  }

  void missingLibraryIsReported() {
    EngineLibrary engine;
    QString error;
    QVERIFY(!engine.load(QStringLiteral("/nonexistent/app.so"), &error));
    QVERIFY(!error.isEmpty());
  }
};

QTEST_MAIN(StartupSmokeTest)
#include "startup_smoke_test.moc"
