// The host program run as the user runs it, offscreen in a process of its own: arguments
// reach the application, closing the window ends the process with 0 after the engine
// was released, an application that cannot start ends it with 1, and a second start in the
// same session hands its link to the first.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

class ProcessTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;

  QString logPath() const { return m_dir.filePath(QStringLiteral("engine.log")); }
  // Private to the user, as the session's runtime folder is.
  QString runtimeDir() const {
    const QString dir = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
  }
  QStringList log() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // A copy of the host beside a data folder whose application library is the stand-in.
  QString installHost(bool withLibrary) {
    const QString bin = m_dir.filePath(withLibrary ? QStringLiteral("with") : QStringLiteral("without"));
    QDir().mkpath(bin + QStringLiteral("/data"));
    const QString exe = bin + QStringLiteral("/Brivanta");
    if (!QFile::exists(exe)) {
      if (!QFile::copy(QStringLiteral(BRIVANTA_HOST_EXE), exe)) return {};
      QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      if (withLibrary && !QFile::copy(QStringLiteral(FAKE_ENGINE_PATH), bin + QStringLiteral("/data/app.so")))
        return {};
    }
    return exe;
  }

  // A screen the 1280x720 window fits on: the default offscreen screen would shrink it.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=" LARGE_SCREEN_CONFIG));
    // Settings of its own: a window size kept by an earlier run would change what it creates.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("BRIVANTA_FAKE_ENGINE_LOG"), logPath());
    // A runtime folder of its own: the one instance of this session is looked for there.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    for (const char* name : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"}) env.remove(QString::fromLatin1(name));
    env.remove(QStringLiteral("BRIVANTA_FAKE_ENGINE_FAIL"));
    env.remove(QStringLiteral("BRIVANTA_FAKE_ENGINE_CALL"));
    return env;
  }

  // True once the process handles termination requests itself (its window exists then).
  static bool catchesTerminate(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
  }

 private slots:
  void init() { QFile::remove(logPath()); }

  void argumentsReachTheApplicationAndClosingExitsWithZero() {
    const QString exe = installHost(true);
    QVERIFY(!exe.isEmpty());
    QProcess host;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRIVANTA_FAKE_ENGINE_CALL"), QStringLiteral("brivanta/app_links getInitialLink"));
    host.setProcessEnvironment(env);
    host.start(exe,
               {QStringLiteral("one"), QStringLiteral("two words"), QStringLiteral("brivanta://auth#type=recovery")});
    QVERIFY(host.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("shown visible=1")), 30000);

    const QStringList lines = log();
    QCOMPARE(lines.first(),
             QStringLiteral("create 1280x720 argc=3 args=[one|two words|brivanta://auth#type=recovery]"));
    QVERIFY(lines.contains(QStringLiteral("version 1.0.21+21")));  // what the application reads as its version
    QVERIFY(lines.indexOf(QStringLiteral("frame visible=0")) < lines.indexOf(QStringLiteral("shown visible=1")));
    QTRY_VERIFY(log().contains(QStringLiteral("reply ok getInitialLink \"brivanta://auth#type=recovery\"")));

    QTRY_VERIFY(catchesTerminate(host.processId()));
    host.terminate();  // the system asks politely: the window closes as if the user did
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    // The engine went while the window object still existed.
    QCOMPARE(log().filter(QStringLiteral("destroy")), QStringList{"destroy window-alive=1"});
  }

  // One instance per user session: a second start hands its link to the first, which passes
  // it to the application's waiting call, and ends at once with no window of its own; the
  // socket between them is the user's alone. A start in another session runs on its own.
  void secondStartHandsItsLinkToTheFirst() {
    const QString exe = installHost(true);
    QVERIFY(!exe.isEmpty());
    QProcess first;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRIVANTA_FAKE_ENGINE_CALL"), QStringLiteral("brivanta/app_links nextLink"));
    first.setProcessEnvironment(env);
    first.start(exe, {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("shown visible=1")), 30000);
    const QStringList sockets = QDir(runtimeDir()).entryList({QStringLiteral("brivanta-*.socket")}, QDir::System);
    QCOMPARE(sockets.size(), 1);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(QDir(runtimeDir()).filePath(sockets.first())).constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);

    const QString link = QStringLiteral("brivanta://auth/#access_token=a.b.c&type=recovery");
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(exe, {link});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(log().contains(QStringLiteral("reply ok nextLink \"%1\"").arg(link)));
    QCOMPARE(log().filter(QStringLiteral("create ")).size(), 1);

    QProcess elsewhere;
    QProcessEnvironment otherSession = environment();
    otherSession.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("outra"));
    elsewhere.setProcessEnvironment(otherSession);
    elsewhere.start(exe, {});
    QTRY_VERIFY_WITH_TIMEOUT(log().filter(QStringLiteral("create ")).size() == 2, 30000);
    for (QProcess* host : {&elsewhere, &first}) {
      QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(host->processId()), 30000);
      host->terminate();
      QVERIFY(host->waitForFinished(30000));
      QCOMPARE(host->exitCode(), 0);
    }
  }

  void failedEngineCreationExitsWithOne() {
    const QString exe = installHost(true);
    QVERIFY(!exe.isEmpty());
    QProcess host;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRIVANTA_FAKE_ENGINE_FAIL"), QStringLiteral("1"));
    host.setProcessEnvironment(env);
    host.start(exe, {});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    QVERIFY(host.readAllStandardError().contains("fake engine: the application could not start"));
    QVERIFY(log().filter(QStringLiteral("registrar")).isEmpty());
  }

  void missingApplicationLibraryExitsWithOne() {
    const QString exe = installHost(false);
    QVERIFY(!exe.isEmpty());
    QProcess host;
    host.setProcessEnvironment(environment());
    host.start(exe, {});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 1);
    QVERIFY(QString::fromUtf8(host.readAllStandardError()).contains(QStringLiteral("biblioteca da aplicação")));
  }

  void realApplicationClosesWithZero() {
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=" LARGE_SCREEN_CONFIG));
    // Settings of its own: a window size kept by an earlier run would change what it creates.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
#ifdef BRIVANTA_SANITIZED
    // Asked to close while it still starts up (slow when sanitized), the application leaves the
    // platform calls then pending unresumed, as it means to, and LeakSanitizer would count their
    // frames at exit and fail the exit code. Memory and undefined-behaviour checks stay on here;
    // leaks are the in-process tests' to find.
    qInfo("sanitized build: the application's leak check at exit is off for this run");
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(BRIVANTA_HOST_EXE), {});
    QVERIFY(host.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(host.processId()) || host.state() == QProcess::NotRunning, 30000);
    QVERIFY2(host.state() == QProcess::Running, host.readAllStandardError().constData());
    host.terminate();
    QVERIFY(host.waitForFinished(30000));
    // What the application printed tells a failed exit apart (a sanitizer's report among them).
    const QByteArray err = host.readAllStandardError().right(6000);
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, err.constData());
    QVERIFY2(host.exitCode() == 0, err.constData());
  }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"
