// The Debian packages scripts/package made from this build tree, as a user's machine meets
// them: control fields and file lists, the distribution's validators, the release feed the
// updater reads, and the unpacked app itself started under Xvfb against the test's localbase,
// to the sign-in and, from a recovery link, to the new-password page. The local-backend
// package starts its servers on loopback only, on a port of each user's own, points the app's
// launcher at itself, refuses a taken port cleanly, keeps each user's data folder private,
// and takes over the data of the release before it (made by make_packages.sh) with its new
// migration applied to every running backend, which the removal then stops.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/release_feed.h"

namespace {

struct Result {
  int code = -1;
  QByteArray out, err;
  QString report() const { return QString::fromUtf8(out + err).right(4000); }
};

Result run(const QString& program, const QStringList& args, int timeoutMs = 300000,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Result r;
  if (!p.waitForStarted()) {
    r.err = "could not start " + program.toUtf8();
    return r;
  }
  if (!p.waitForFinished(timeoutMs)) p.kill(), p.waitForFinished();
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// "1.0.21.21" reads "1.0.21+21", as the app shows its version.
QString versionText(const QString& projectVersion) {
  QStringList parts = projectVersion.split(QLatin1Char('.'));
  const QString build = parts.takeLast();
  return parts.join(QLatin1Char('.')) + QLatin1Char('+') + build;
}

// The release make_packages.sh makes before "1.0.21.21": "1.0.21.20".
QString previousProjectVersion(const QString& projectVersion) {
  QStringList parts = projectVersion.split(QLatin1Char('.'));
  if (parts[3].toInt() > 0) parts[3] = QString::number(parts[3].toInt() - 1);
  else parts[2] = QString::number(parts[2].toInt() - 1);
  return parts.join(QLatin1Char('.'));
}

// Processes whose command line or environment names `path` (this user's, as /proc shows them).
QStringList processesNaming(const QString& path) {
  QStringList found;
  const QByteArray needle = path.toUtf8();
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid()) continue;
    for (const char* what : {"cmdline", "environ"}) {
      QFile f(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(what)));
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        found << pid + QLatin1Char(' ') + QString::fromUtf8(cmd.open(QIODevice::ReadOnly) ? cmd.readAll().replace('\0', ' ') : QByteArray());
        break;
      }
    }
  }
  return found;
}

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// The local addresses ("0100007F:D431" style, as /proc/net/tcp{,6} shows them) listening on `port`.
QStringList listeners(quint16 port) {
  QStringList found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const QStringList lines = readText(QString::fromLatin1(table)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
      const QStringList f = line.simplified().split(QLatin1Char(' '));
      if (f.size() < 4 || f[3] != QLatin1String("0A")) continue;  // 0A: listening
      const QString local = f[1];
      if (local.section(QLatin1Char(':'), 1).toUInt(nullptr, 16) == port) found << local.section(QLatin1Char(':'), 0, 0);
    }
  }
  return found;
}

struct Http {
  QNetworkAccessManager network;
  int status = 0;
  QByteArray location;

  QByteArray call(const QByteArray& verb, const QString& url, const QString& key, const QJsonObject& body = {}) {
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("apikey", key.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(30000);
    QNetworkReply* reply = network.sendCustomRequest(req, verb, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    location = reply->rawHeader("Location");
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return data;
  }
};

// One user of the computer running the local-backend package from an unpacked tree as its
// user unit does: a home of their own, nothing of the test's backend in the environment. Run
// as root, the test plays the user as `nobody`, so that the backend runs as an ordinary user's
// does (as root, PostgreSQL would run as its own system user).
struct LocalUser {
  QTemporaryDir home;
  QString service;  // the unpacked brivanta-localbase-service
  QProcessEnvironment env;

  static bool asNobody() { return ::geteuid() == 0; }

  explicit LocalUser(const QString& root) : service(root + "/usr/lib/brivanta-localbase/brivanta-localbase-service") {
    env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LOCALBASE_HOME", "LOCALBASE_BIN", "LOCALBASE_DB", "LOCALBASE_JWT_SECRET", "LOCALBASE_HOST",
                             "LOCALBASE_PORT", "LOCALBASE_REDIRECT_URLS", "LOCALBASE_SITE_URL", "XDG_DATA_HOME",
                             "XDG_CONFIG_HOME", "BRIVANTA_PRESET", "BRIVANTA_BACKEND_URL", "BRIVANTA_BACKEND_KEY"})
      env.remove(QString::fromLatin1(name));
    env.insert("HOME", home.path());
    if (asNobody()) {
      if (::chown(QFile::encodeName(home.path()).constData(), 65534, 65534) != 0) qWarning("chown failed");
      env.remove("TMPDIR");  // a temporary folder of the test's may be closed to others
    }
  }
  ~LocalUser() { (void)act("stop", 60000); }

  // `program` run as this user.
  Result as(const QString& program, const QStringList& args, int timeoutMs = 300000) const {
    if (!asNobody()) return run(program, args, timeoutMs, env);
    return run("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + args,
               timeoutMs, env);
  }
  Result act(const QString& what, int timeoutMs = 300000) const { return as(service, {what}, timeoutMs); }
  QString data() const { return home.filePath(".local/share/brivanta-localbase"); }
  QString setting() const { return readText(home.filePath(".config/brivanta/backend.env")); }
  QString url() const { return setting().section("BRIVANTA_BACKEND_URL=", 1).section('\n', 0, 0); }
  QString key() const { return setting().section("BRIVANTA_BACKEND_KEY=", 1).section('\n', 0, 0); }
  // The migrations applied to this user's database.
  QStringList migrations() const {
    const QString admin = readText(data() + "/pg/pg.env").section("LOCALBASE_PG_ADMIN=", 1).section('\n', 0, 0);
    const Result r = run("psql", {"-X", "-tA", QString(admin).replace("dbname=postgres", "dbname=brivanta"), "-c",
                                  "SELECT version || '_' || name FROM supabase_migrations.schema_migrations ORDER BY 1"});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // Every folder and file of this user's that another user could reach: the data folder, the
  // folders made on the way to it and the app's setting.
  QStringList notPrivate() const {
    QStringList found;
    const auto check = [&found](const QString& path) {
      struct stat st {};
      if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        found << "missing " + path;
      } else if (!S_ISLNK(st.st_mode) && (st.st_mode & 077)) {
        found << QStringLiteral("%1 %2").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')).arg(path);
      }
    };
    for (const QString& path : {home.filePath(".local"), home.filePath(".local/share"), data(),
                                home.filePath(".config/brivanta"), home.filePath(".config/brivanta/backend.env")})
      check(path);
    QDirIterator it(data(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) check(it.next());
    return found;
  }
};

// A PATH with every program of this system's but `missing`, as a machine without it has.
QString pathWithout(const QTemporaryDir& dir, const QStringList& missing) {
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    for (const QFileInfo& program : QDir(QString::fromLatin1(folder)).entryInfoList(QDir::Files | QDir::System)) {
      if (missing.contains(program.fileName()) || QFile::exists(dir.filePath(program.fileName()))) continue;
      QFile::link(program.absoluteFilePath(), dir.filePath(program.fileName()));
    }
  }
  return dir.path();
}

// Signs `email` up at `url` (when `signUp`) and in: the access token, empty when refused.
QString signIn(const QString& url, const QString& key, const QString& email, bool signUp) {
  Http http;
  const QJsonObject credentials{{"email", email}, {"password", QStringLiteral("Senha#Forte1")}};
  if (signUp) {
    http.call("POST", url + "/auth/v1/signup", key, credentials);
    if (http.status != 200) return {};
  }
  const QJsonObject session =
      QJsonDocument::fromJson(http.call("POST", url + "/auth/v1/token?grant_type=password", key, credentials)).object();
  return http.status == 200 ? session.value("access_token").toString() : QString();
}

QString newEmail(const char* prefix) {
  return QStringLiteral("%1.%2@exemplo.com.br").arg(QLatin1String(prefix)).arg(QRandomGenerator::global()->generate(), 0, 16);
}

}  // namespace

class PackageTest : public QObject {
  Q_OBJECT

  const QString m_out = QStringLiteral(BRIVANTA_PACKAGE_DIR);
  const QString m_version = versionText(QStringLiteral(BRIVANTA_PROJECT_VERSION));
  const QString m_previousVersion = versionText(previousProjectVersion(QStringLiteral(BRIVANTA_PROJECT_VERSION)));
  QTemporaryDir m_dir;
  QString m_root;  // both packages unpacked here
  QString m_screenshotDir = QStringLiteral(BRIVANTA_SCREENSHOT_DIR);

  QString deb(const QString& package) const {
    return QDir(m_out).filePath(QStringLiteral("%1_%2_amd64.deb").arg(package, m_version));
  }
  QString unpacked(const QString& path) const { return m_root + path; }
  QString previousDeb(const QString& package) const {
    return QDir(m_out).filePath(QStringLiteral("previous/%1_%2_amd64.deb").arg(package, m_previousVersion));
  }

  // A clean environment for the unpacked app: its own home, no session bus (so no saved
  // account of anyone else's), the X display of xvfb-run.
  QProcessEnvironment appEnvironment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "DISPLAY", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "BRIVANTA_STARTUP_T0"})
      env.remove(QString::fromLatin1(name));
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("BRIVANTA_BACKEND_URL", env.value("LOCALBASE_URL"));
    env.insert("BRIVANTA_BACKEND_KEY", env.value("LOCALBASE_ANON_KEY"));
    return env;
  }

  // Starts the unpacked launcher under Xvfb as the desktop would, with `args`, until the probe
  // reports `page` painted (the app then quits by itself). Empty when it did, else what it printed.
  QString startUnpacked(const QStringList& args, const QString& probe, const QString& page) {
    QTemporaryDir home;
    QProcessEnvironment env = appEnvironment(home.path());
    env.insert("BRIVANTA_STARTUP_PROBE", probe);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral("xvfb-run"), QStringList{"-a", "-s", "-screen 0 1600x900x24 -nolisten tcp",
                                                     unpacked("/usr/bin/brivanta")} + args);
    if (!app.waitForStarted()) return QStringLiteral("xvfb-run did not start");
    QByteArray output;
    const QByteArray wanted = "startup-probe: painted" + (page.isEmpty() ? QByteArray() : " " + page.toUtf8()) + "\n";
    const bool painted = QTest::qWaitFor(
        [&] {
          output += app.readAll();
          return output.contains(wanted) || app.state() == QProcess::NotRunning;
        },
        90000);
    if (!app.waitForFinished(30000)) {
      app.kill();
      app.waitForFinished();
    }
    output += app.readAll();
    if (painted && output.contains(wanted) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0) return {};
    return QStringLiteral("exit %1, output:\n%2").arg(app.exitCode()).arg(QString::fromUtf8(output.right(4000)));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(deb("brivanta")), qPrintable(deb("brivanta") + " is missing: packaging_make makes it"));
    QVERIFY(QFile::exists(deb("brivanta-localbase")));
    // The users the test plays reach the unpacked packages, as they reach /usr.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther));
    m_root = m_dir.filePath(QStringLiteral("root"));
    for (const QString& package : {QStringLiteral("brivanta"), QStringLiteral("brivanta-localbase")}) {
      const Result x = run("dpkg", {"-x", deb(package), m_root});
      QVERIFY2(x.code == 0, qPrintable(x.report()));
    }
  }

  void controlFields_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("depends");  // among the computed and the declared ones
    QTest::newRow("app") << "brivanta"
                         << QStringList{"libc6", "libqt6core6", "libqt6widgets6", "libqt6network6", "libqt6svg6",
                                        "libqt6websockets6", "libqcoro6network0", "libqt6keychain1",
                                        "qt6-image-formats-plugins", "qt6-translations-l10n"};
    QTest::newRow("local backend") << "brivanta-localbase"
                                   << QStringList{"libc6", "libpq5", "libssl3", "postgresql-15"};
  }

  void controlFields() {
    QFETCH(QString, package);
    QFETCH(QStringList, depends);
    const Result info = run("dpkg-deb", {"-I", deb(package)});
    QVERIFY2(info.code == 0, qPrintable(info.report()));
    const Result fields = run("dpkg-deb", {"-f", deb(package), "Package", "Version", "Architecture", "Depends"});
    QVERIFY2(fields.code == 0, qPrintable(fields.report()));
    const QString text = QString::fromUtf8(fields.out);
    QVERIFY(text.contains("Package: " + package + "\n"));
    QVERIFY(text.contains("Version: " + m_version + "\n"));
    QVERIFY(text.contains("Architecture: amd64\n"));
    const QString dependsLine = text.section(QStringLiteral("Depends: "), 1);
    QStringList names;
    for (const QString& alternative : dependsLine.split(QRegularExpression(QStringLiteral("[,|]"))))
      names << alternative.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const QString& d : depends) QVERIFY2(names.contains(d), qPrintable(d + " not in " + dependsLine));
    QVERIFY(QString::fromUtf8(info.out).contains(QStringLiteral("Installed-Size: ")));
  }

  void fileLists_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("expected");
    QStringList app{"./usr/bin/brivanta",
                    "./usr/lib/brivanta/Brivanta",
                    "./usr/lib/brivanta/data/app.so",
                    "./usr/lib/brivanta/data/assets/fonts/Geist.ttf",
                    "./usr/lib/brivanta/data/assets/templates/official_templates.json",
                    "./usr/share/applications/br.com.brivanta.Brivanta.desktop",
                    "./usr/share/metainfo/br.com.brivanta.Brivanta.metainfo.xml",
                    "./usr/share/icons/hicolor/scalable/apps/brivanta.svg",
                    "./usr/share/man/man1/brivanta.1.gz",
                    "./usr/share/doc/brivanta/copyright",
                    "./usr/share/doc/brivanta/changelog.gz"};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
      app << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/brivanta.png").arg(size);
    QTest::newRow("app") << "brivanta" << app;
    QTest::newRow("local backend") << "brivanta-localbase"
                                   << QStringList{"./usr/lib/brivanta-localbase/bin/localbase",
                                                  "./usr/lib/brivanta-localbase/brivanta-localbase-service",
                                                  "./usr/lib/brivanta-localbase/brivanta-localbase-units",
                                                  "./usr/lib/brivanta-localbase/scripts/localbase",
                                                  "./usr/lib/brivanta-localbase/scripts/pg",
                                                  "./usr/lib/brivanta-localbase/localbase/sql/bootstrap.sql",
                                                  "./usr/lib/brivanta-localbase/localbase/sql/auth_server.sql",
                                                  "./usr/lib/systemd/user/brivanta-localbase.service",
                                                  "./usr/share/doc/brivanta-localbase/copyright",
                                                  "./usr/share/doc/brivanta-localbase/README"};
  }

  // Everything under /usr, owned by root, executables where the user runs them; every
  // migration of the source tree shipped.
  void fileLists() {
    QFETCH(QString, package);
    QFETCH(QStringList, expected);
    const Result list = run("dpkg-deb", {"-c", deb(package)});
    QVERIFY2(list.code == 0, qPrintable(list.report()));
    QHash<QString, QString> modes;
    for (const QString& line : QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QStringList f = line.simplified().split(QLatin1Char(' '));
      QVERIFY2(f.size() >= 6, qPrintable(line));
      QCOMPARE(f[1], QStringLiteral("root/root"));
      const QString path = f[5];
      QVERIFY2(path == QLatin1String("./") || path.startsWith(QLatin1String("./usr/")), qPrintable(path));
      modes.insert(path, f[0]);
    }
    for (const QString& path : expected) QVERIFY2(modes.contains(path), qPrintable(path + " missing"));
    for (auto it = modes.begin(); it != modes.end(); ++it) {
      const bool executable = it.key().startsWith(QLatin1String("./usr/bin/")) ||
                              it.key() == QLatin1String("./usr/lib/brivanta/Brivanta") ||
                              it.key().startsWith(QLatin1String("./usr/lib/brivanta-localbase/bin/")) ||
                              it.key().startsWith(QLatin1String("./usr/lib/brivanta-localbase/scripts/")) ||
                              it.key().endsWith(QLatin1String("/brivanta-localbase-service")) ||
                              it.key().endsWith(QLatin1String("/brivanta-localbase-units"));
      const QString mode = it.value();
      if (mode.startsWith(QLatin1Char('d')))
        QCOMPARE(mode, QStringLiteral("drwxr-xr-x"));
      else
        QVERIFY2(mode == (executable ? QLatin1String("-rwxr-xr-x") : QLatin1String("-rw-r--r--")),
                 qPrintable(it.key() + " " + mode));
    }
    if (package == QLatin1String("brivanta-localbase")) {
      const QStringList migrations =
          QDir(QStringLiteral(BRIVANTA_SOURCE_DIR "/supabase/migrations")).entryList({"*.sql"}, QDir::Files);
      QVERIFY(!migrations.isEmpty());
      for (const QString& m : migrations)
        QVERIFY2(modes.contains("./usr/lib/brivanta-localbase/supabase/migrations/" + m), qPrintable(m));
    }
  }

  void validators_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{unpacked("/usr/share/applications/br.com.brivanta.Brivanta.desktop")};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net", "--explain",
                                             unpacked("/usr/share/metainfo/br.com.brivanta.Brivanta.metainfo.xml")};
    QTest::newRow("lintian app") << "lintian" << QStringList{"--fail-on", "error", deb("brivanta")};
    QTest::newRow("lintian local backend") << "lintian" << QStringList{"--fail-on", "error", deb("brivanta-localbase")};
  }

  void validators() {
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    const Result r = run(program, args, 600000);
    qInfo().noquote() << program << "says:" << QString::fromUtf8(r.out + r.err).trimmed().right(3000);
    QVERIFY2(r.code == 0, qPrintable(r.report()));
  }

  // What the desktop needs to hand a brivanta:// link to the app, and what the software
  // centre shows in Portuguese.
  void desktopEntryAndMetainfo() {
    const QStringList entry =
        readText(unpacked("/usr/share/applications/br.com.brivanta.Brivanta.desktop")).split(QLatin1Char('\n'));
    for (const char* line : {"Exec=brivanta %u", "MimeType=x-scheme-handler/brivanta;", "Categories=Office;Finance;",
                             "Icon=brivanta", "Type=Application"})
      QVERIFY2(entry.contains(QLatin1String(line)), line);
    QVERIFY(!entry.filter(QRegularExpression(QStringLiteral("^Comment\\[pt_BR\\]=\\S"))).isEmpty());

    const QString meta = readText(unpacked("/usr/share/metainfo/br.com.brivanta.Brivanta.metainfo.xml"));
    QVERIFY(meta.contains(QStringLiteral("<launchable type=\"desktop-id\">br.com.brivanta.Brivanta.desktop</launchable>")));
    QVERIFY(meta.contains(QStringLiteral("<p xml:lang=\"pt-BR\">")));
    QVERIFY(meta.contains(QStringLiteral("<release version=\"%1\"").arg(m_version)));
    const QRegularExpression image(QStringLiteral("<image>([^<]+)</image>"));
    const QString screenshot = image.match(meta).captured(1);
    QCOMPARE(screenshot, QStringLiteral("https://brivanta.com.br/download/brivanta-tela-de-entrada.png"));
    // Published beside the packages, and a picture.
    QFile png(QDir(m_out).filePath(QUrl(screenshot).fileName()));
    QVERIFY(png.open(QIODevice::ReadOnly));
    QVERIFY(png.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
  }

  // This tree checks no feed, so no feed offers its package: installed, it would never hear
  // of another. The release before it was configured with one: that feed, as the updater
  // reads it, offers its package, with the size, checksum and signature of the file.
  void releaseFeed() {
    QVERIFY2(!QFile::exists(QDir(m_out).filePath(QStringLiteral("appcast.xml"))),
             "a tree without a feed compiled in is offered by a feed");
    const QString version = m_previousVersion;
    const QString released = previousDeb(QStringLiteral("brivanta"));
    QFile feedFile(QDir(m_out).filePath(QStringLiteral("previous/appcast.xml")));
    QVERIFY(feedFile.open(QIODevice::ReadOnly));
    const QByteArray feed = feedFile.readAll();
    const auto offer = brivanta::engine::feed::firstOffer(feed);
    QVERIFY(offer);
    QCOMPARE(offer->version, version);
    // The launch check reads the version on its own.
    QCOMPARE(brivanta::engine::feed::firstSparkleVersion(feed).value_or(QString()), version);
    QCOMPARE(offer->displayVersion, version);
    QVERIFY(brivanta::engine::feed::isRemoteNewer(offer->version, QStringLiteral("1.0.0+0")));
    QVERIFY(!brivanta::engine::feed::isRemoteNewer(offer->version, version));
    QVERIFY(brivanta::engine::feed::isRemoteNewer(m_version, version));  // this tree's is the upgrade
    QCOMPARE(offer->downloadUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(offer->downloadUrl.adjusted(QUrl::RemoveFilename), QUrl("https://brivanta.com.br/download/"));
    QCOMPARE(offer->downloadUrl.fileName(), QFileInfo(released).fileName());

    const QString text = QString::fromUtf8(feed);
    auto attribute = [&text](const QString& name) {
      return QRegularExpression(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(name)).match(text).captured(1);
    };
    QFile package(released);
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(attribute("length").toLongLong(), package.size());
    QCryptographicHash sha(QCryptographicHash::Sha256);
    QVERIFY(sha.addData(&package));
    QCOMPARE(attribute("brivanta:sha256"), QString::fromLatin1(sha.result().toHex()));

    const QByteArray signature = QByteArray::fromBase64(attribute("sparkle:edSignature").toLatin1());
    QCOMPARE(signature.size(), 64);  // Ed25519
    const QString sigPath = m_dir.filePath(QStringLiteral("package.sig"));
    const QString pubPath = m_dir.filePath(QStringLiteral("release.pub"));
    QFile sig(sigPath);
    QVERIFY(sig.open(QIODevice::WriteOnly));
    sig.write(signature);
    sig.close();
    QCOMPARE(run("openssl", {"pkey", "-in", BRIVANTA_PACKAGE_KEY, "-pubout", "-out", pubPath}).code, 0);
    const Result verify = run("openssl", {"pkeyutl", "-verify", "-pubin", "-inkey", pubPath, "-rawin", "-in",
                                          released, "-sigfile", sigPath});
    QVERIFY2(verify.code == 0, qPrintable(verify.report()));
  }

  // The launcher takes the backend from the environment, else from the setting file the local
  // backend writes, else leaves the build's default; it passes the link on untouched.
  void launcherBackendSetting_data() {
    QTest::addColumn<QString>("environmentUrl");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    const QString setting = QStringLiteral("# brivanta-localbase\nBRIVANTA_BACKEND_URL=http://127.0.0.1:54321\n"
                                           "BRIVANTA_BACKEND_KEY=chave\n");
    QTest::newRow("setting") << "" << setting << "url=http://127.0.0.1:54321 key=chave";
    QTest::newRow("environment wins") << "https://projeto.exemplo.com.br" << setting
                                      << "url=https://projeto.exemplo.com.br key=";
    QTest::newRow("neither") << "" << "" << "url= key=";
    QTest::newRow("no address in the file") << "" << "BRIVANTA_BACKEND_KEY=chave\n" << "url= key=";
    QTest::newRow("not run as a script") << "" << "BRIVANTA_BACKEND_URL=$(touch /tmp/brivanta-never)\n"
                                         << "url=$(touch /tmp/brivanta-never) key=";
  }

  void launcherBackendSetting() {
    QFETCH(QString, environmentUrl);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The unpacked launcher beside a stand-in for the program it starts.
    QVERIFY(QDir().mkpath(dir.filePath("usr/bin")) && QDir().mkpath(dir.filePath("usr/lib/brivanta")));
    QVERIFY(QFile::copy(unpacked("/usr/bin/brivanta"), dir.filePath("usr/bin/brivanta")));
    QFile standIn(dir.filePath("usr/lib/brivanta/Brivanta"));
    QVERIFY(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\necho \"url=$BRIVANTA_BACKEND_URL key=$BRIVANTA_BACKEND_KEY\"\nprintf '%s\\n' \"$@\"\n");
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    if (!setting.isEmpty()) {
      QVERIFY(QDir().mkpath(dir.filePath("config/brivanta")));
      QFile f(dir.filePath("config/brivanta/backend.env"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(setting.toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("BRIVANTA_BACKEND_URL");
    env.remove("BRIVANTA_BACKEND_KEY");
    if (!environmentUrl.isEmpty()) env.insert("BRIVANTA_BACKEND_URL", environmentUrl);
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    const QString link = QStringLiteral("brivanta://auth/#access_token=a b&type=recovery");
    const Result r = run(dir.filePath("usr/bin/brivanta"), {link}, 30000, env);
    QVERIFY2(r.code == 0, qPrintable(r.report()));
    QCOMPARE(QString::fromUtf8(r.out), expected + "\n" + link + "\n");
    QVERIFY(!QFile::exists("/tmp/brivanta-never"));
  }

  void unpackedAppPaintsTheSignIn() {
    for (const char* name : {"LOCALBASE_URL", "LOCALBASE_ANON_KEY"})
      if (qgetenv(name).isEmpty()) QFAIL(qPrintable(QStringLiteral("%1 is not set: run through scripts/test").arg(name)));
    const QString problem = startUnpacked({}, QStringLiteral("1"), QString());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // A recovery mail's link, handed over as the desktop entry's Exec line does, opens the page
  // where the new password is set.
  void recoveryLinkOpensThePasswordUpdate() {
    const QString url = qEnvironmentVariable("LOCALBASE_URL");
    const QString anon = qEnvironmentVariable("LOCALBASE_ANON_KEY");
    const QString service = qEnvironmentVariable("LOCALBASE_SERVICE_ROLE_KEY");
    if (url.isEmpty() || service.isEmpty()) QFAIL("LOCALBASE_URL and its keys are not set: run through scripts/test");
    const QString email =
        QStringLiteral("pacote.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
    Http http;
    http.call("POST", url + "/auth/v1/signup", anon,
              {{"email", email}, {"password", QStringLiteral("Senha#Forte1")}});
    QVERIFY2(http.status == 200, qPrintable(QString::number(http.status)));
    http.call("POST", url + "/auth/v1/recover?redirect_to=" + QUrl::toPercentEncoding("brivanta://auth/"), anon,
              {{"email", email}});
    QVERIFY2(http.status == 200, qPrintable(QString::number(http.status)));
    const QJsonArray mails = QJsonDocument::fromJson(
        http.call("GET", url + "/auth/v1/_outbox?email=" + QUrl::toPercentEncoding(email), service)).array();
    QVERIFY(!mails.isEmpty());
    const QJsonObject mail = mails.last().toObject();
    QCOMPARE(mail.value("type").toString(), QStringLiteral("recovery"));
    http.call("GET", mail.value("link").toString(), anon);
    const QString link = QString::fromUtf8(http.location);
    QVERIFY2(link.startsWith(QStringLiteral("brivanta://auth/#access_token=")), qPrintable(link.left(40)));
    QVERIFY(link.contains(QStringLiteral("type=recovery")));

    const QString problem = startUnpacked({link}, QStringLiteral("recovery"), QStringLiteral("recovery"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // The local-backend package runs from its unpacked tree as its user unit runs it: both
  // servers listen on 127.0.0.1 alone, the app's setting names the server, and stopping
  // leaves nothing listening.
  void localBackendListensOnLoopbackOnly() {
    QTemporaryDir home;
    const quint16 port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LOCALBASE_HOME", "LOCALBASE_BIN", "LOCALBASE_DB", "LOCALBASE_JWT_SECRET",
                             "LOCALBASE_HOST", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "BRIVANTA_PRESET"})
      env.remove(QString::fromLatin1(name));
    env.insert("HOME", home.path());
    env.insert("LOCALBASE_PORT", QString::number(port));
    env.insert("LOCALBASE_HOST", "0.0.0.0");  // refused: the service binds loopback whatever it is told
    const QString service = unpacked("/usr/lib/brivanta-localbase/brivanta-localbase-service");
    struct Stop {
      QString service;
      QProcessEnvironment env;
      ~Stop() { run(service, {"stop"}, 60000, env); }
    } stop{service, env};

    const Result start = run(service, {"start"}, 300000, env);
    QVERIFY2(start.code == 0, qPrintable(start.report()));
    const QString data = home.filePath(".local/share/brivanta-localbase");
    QVERIFY(QFile::exists(data + "/pg/data/PG_VERSION"));

    Http http;
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString setting = readText(home.filePath(".config/brivanta/backend.env"));
    QVERIFY2(setting.startsWith("# brivanta-localbase\nBRIVANTA_BACKEND_URL=" + url + "\n"), qPrintable(setting));
    const QString anon = setting.section("BRIVANTA_BACKEND_KEY=", 1).trimmed();
    QVERIFY(!anon.isEmpty());
    http.call("GET", url + "/auth/v1/health", anon);
    QCOMPARE(http.status, 200);

    const quint16 pgPort = readText(data + "/pg/pg.env").section("PGPORT=", 1).section('\n', 0, 0).toUShort();
    QVERIFY(pgPort > 0);
    for (quint16 p : {port, pgPort}) {
      const QStringList bound = listeners(p);
      QVERIFY2(!bound.isEmpty(), qPrintable(QString::number(p)));
      for (const QString& address : bound)
        QVERIFY2(address == QLatin1String("0100007F"), qPrintable(QStringLiteral("%1 on %2").arg(p).arg(address)));
    }

    const Result stopped = run(service, {"stop"}, 60000, env);
    QVERIFY2(stopped.code == 0, qPrintable(stopped.report()));
    QVERIFY(listeners(port).isEmpty());
    QVERIFY(listeners(pgPort).isEmpty());
  }
  // Two users of one computer: each first start takes a free port of its own, each user's app
  // setting names their own server, an account lives on one of them only, and a later start
  // keeps the port. A recovery mail leads into the app; the data folder (made in a home with
  // no ~/.local/share yet), every file in it and the folders made on the way are the user's
  // alone.
  void twoUsersEachRunTheirOwnBackend() {
    LocalUser ana(m_root), bruno(m_root);
    for (LocalUser* user : {&ana, &bruno}) {
      const Result start = user->act("start");
      QVERIFY2(start.code == 0, qPrintable(start.report()));
    }
    QVERIFY(!ana.url().isEmpty());
    QVERIFY2(ana.url() != bruno.url(), qPrintable(ana.url()));
    const QString anaEmail = newEmail("ana"), brunoEmail = newEmail("bruno");
    QVERIFY(!signIn(ana.url(), ana.key(), anaEmail, true).isEmpty());
    QVERIFY(!signIn(bruno.url(), bruno.key(), brunoEmail, true).isEmpty());
    QVERIFY(signIn(bruno.url(), bruno.key(), anaEmail, false).isEmpty());

    Http http;
    http.call("POST", ana.url() + "/auth/v1/recover?redirect_to=" + QUrl::toPercentEncoding("https://app.brivanta.com.br/"),
              ana.key(), {{"email", anaEmail}});
    QCOMPARE(http.status, 200);
    const QStringList mails = QDir(ana.data() + "/outbox").entryList({"*.json"}, QDir::Files);
    QVERIFY(!mails.isEmpty());
    for (const QString& name : mails) {
      const QFileInfo mail(ana.data() + "/outbox/" + name);
      QCOMPARE(mail.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
               QFile::Permissions());
      const QJsonObject body = QJsonDocument::fromJson(readText(mail.filePath()).toUtf8()).object();
      if (body.value("type").toString() != QLatin1String("recovery")) continue;
      // Asked to lead to a web page, a local account's mail still leads into the app.
      QCOMPARE(body.value("redirect_to").toString(), QStringLiteral("brivanta://auth/"));
      QVERIFY(body.value("token").toString().contains(QRegularExpression(QStringLiteral("^[0-9]{6}$"))));
    }

    QVERIFY(QFile::exists(ana.data() + "/localbase.log") && QFile::exists(ana.data() + "/pg/pg.env"));
    QVERIFY(QFile::exists(ana.data() + "/last_port") && QDir(ana.data() + "/storage").exists());
    QVERIFY2(ana.notPrivate().isEmpty(), qPrintable(ana.notPrivate().join('\n')));

    const QString kept = ana.url();
    QCOMPARE(ana.act("stop").code, 0);
    const Result again = ana.act("start");
    QVERIFY2(again.code == 0, qPrintable(again.report()));
    QCOMPARE(ana.url(), kept);
    QVERIFY(!signIn(ana.url(), ana.key(), anaEmail, false).isEmpty());
  }

  // A port another program holds, whether kept from before or given: the start fails at
  // once naming the port and a way out, tells a supervisor not to retry, and leaves no
  // process of this user's backend behind.
  void takenPortIsRefusedCleanly_data() {
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept from an earlier start") << true;
    QTest::newRow("given to the start") << false;
  }

  void takenPortIsRefusedCleanly() {
    QFETCH(bool, kept);
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(other.serverPort());
    LocalUser user(m_root);
    if (kept) {
      // Written as the user: the folder is theirs, as an earlier start left it.
      const Result kept = user.as("sh", {"-c", "mkdir -p \"$0\" && echo \"$1\" >\"$0/last_port\"", user.data(), port});
      QVERIFY2(kept.code == 0, qPrintable(kept.report()));
    } else {
      user.env.insert("LOCALBASE_PORT", port);
    }
    const Result start = user.act("start");
    QCOMPARE(start.code, 75);
    const QString said = QString::fromUtf8(start.err);
    QVERIFY2(said.contains("port " + port + " on 127.0.0.1 is taken"), qPrintable(said));
    QVERIFY2(said.contains("LOCALBASE_PORT="), qPrintable(said));
    QVERIFY2(processesNaming(user.home.path()).isEmpty(), qPrintable(processesNaming(user.home.path()).join('\n')));
    QVERIFY(!QFile::exists(user.data() + "/pg/data/postmaster.pid"));
    QVERIFY(user.setting().isEmpty());  // the app is not pointed at a server that is not there
  }

  // The release before this one, running for two users started without a login manager (no
  // loginctl on the PATH, as in a container or a session logind never saw), is upgraded: its
  // files replaced by this package's where they lie and the package's postinst run. Each
  // user's backend is restarted at once on the new server, named with its folder; the
  // migration new in this release is applied, the earlier ones and the account stay, the
  // server answers where it did, and a folder an older release left readable becomes private.
  // The removal's prerm then leaves no process of either backend, and the data stays.
  void upgradeAndRemovalReachEveryRunningBackend() {
    const QString root = m_dir.filePath(QStringLiteral("upgraded"));
    const Result old = run("dpkg", {"-x", previousDeb(QStringLiteral("brivanta-localbase")), root});
    QVERIFY2(old.code == 0, qPrintable(old.report()));
    QVERIFY(run("dpkg", {"--compare-versions", m_version, "gt", m_previousVersion}).code == 0);
    const QStringList shipped =
        QDir(QStringLiteral(BRIVANTA_SOURCE_DIR "/supabase/migrations")).entryList({"*.sql"}, QDir::Files, QDir::Name);
    const QString newest = shipped.last().chopped(4);

    LocalUser ana(root), bruno(root);
    QHash<LocalUser*, QString> urls, emails;
    for (LocalUser* user : {&ana, &bruno}) {
      const Result start = user->act("start");
      QVERIFY2(start.code == 0, qPrintable(start.report()));
      const QStringList before = user->migrations();
      QCOMPARE(before.size(), shipped.size() - 1);
      QVERIFY(!before.contains(newest));
      urls[user] = user->url();
      emails[user] = newEmail("antes");
      QVERIFY(!signIn(urls[user], user->key(), emails[user], true).isEmpty());
    }
    // As an older release left it: the folder and its log readable by everyone.
    QVERIFY(QFile::setPermissions(ana.data(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
    QVERIFY(QFile::setPermissions(ana.data() + "/localbase.log",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const Result upgrade = run("dpkg", {"-x", deb(QStringLiteral("brivanta-localbase")), root});
    QVERIFY2(upgrade.code == 0, qPrintable(upgrade.report()));
    QTemporaryDir bin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", pathWithout(bin, {"loginctl"}));
    const QString units = root + "/usr/lib/brivanta-localbase/brivanta-localbase-units";
    const Result restarted = run(units, {"restart"}, 600000, env);
    QVERIFY2(restarted.code == 0, qPrintable(restarted.report()));
    const QString said = QString::fromUtf8(restarted.out);
    for (LocalUser* user : {&ana, &bruno}) {
      const QString whose = QStringLiteral("the local backend of %1 (%2) was restarted with this version")
                                .arg(QFileInfo(user->data()).owner(), user->data());
      QVERIFY2(said.contains(whose), qPrintable(restarted.report()));
      const QStringList after = user->migrations();
      QCOMPARE(after.size(), shipped.size());
      QVERIFY(after.contains(newest));
      QCOMPARE(user->url(), urls[user]);
      QVERIFY(!signIn(urls[user], user->key(), emails[user], false).isEmpty());
      // The server that runs now is this release's file, not the one the upgrade replaced.
      const QString pid = readText(user->data() + "/localbase.pid").trimmed();
      QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
               root + "/usr/lib/brivanta-localbase/bin/localbase");
    }
    QVERIFY2(ana.notPrivate().isEmpty(), qPrintable(ana.notPrivate().join('\n')));

    const Result removed = run(units, {"stop"}, 600000, env);
    QVERIFY2(removed.code == 0, qPrintable(removed.report()));
    for (LocalUser* user : {&ana, &bruno}) {
      QVERIFY2(QString::fromUtf8(removed.out).contains(QStringLiteral(" (%1) was stopped").arg(user->data())),
               qPrintable(removed.report()));
      QVERIFY2(processesNaming(user->home.path()).isEmpty(), qPrintable(processesNaming(user->home.path()).join('\n')));
      QVERIFY(QFile::exists(user->data() + "/pg/data/PG_VERSION"));
    }
  }

  // What the package's maintainer scripts run as root: the running units of logged-in users
  // go through systemd, restarted on an upgrade and stopped on a removal, each named. Run here
  // with stand-ins for the login manager and systemctl that record what they are asked.
  void userUnitsFollowTheUpgrade_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("running");  // users whose unit is active
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("upgrade") << "restart" << QStringList{"ana", "carla"}
                             << QStringList{"ana@ restart brivanta-localbase.service",
                                            "carla@ restart brivanta-localbase.service"}
                             << QStringList{"the local backend of ana was restarted", "the local backend of carla was restarted"};
    QTest::newRow("removal") << "stop" << QStringList{"bruno"}
                             << QStringList{"bruno@ stop brivanta-localbase.service"}
                             << QStringList{"the local backend of bruno was stopped"};
    QTest::newRow("nobody running") << "restart" << QStringList{} << QStringList{} << QStringList{};
  }

  void userUnitsFollowTheUpgrade() {
    QFETCH(QString, action);
    QFETCH(QStringList, running);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, said);
    QTemporaryDir bin;
    auto script = [&bin](const QString& name, const QByteArray& text) {
      QFile f(bin.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("#!/bin/sh\n" + text);
      f.close();
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script("loginctl", "printf '1000 ana\\n1001 bruno\\n1002 carla\\n'\n");
    // systemctl --user --machine=USER@ VERB UNIT: is-active answers from RUNNING; the rest is logged.
    script("systemctl", QStringLiteral("user=\"${2#--machine=}\"\n"
                                       "if [ \"$3\" = is-active ]; then\n"
                                       "  case \" $RUNNING \" in *\" ${user%@} \"*) exit 0 ;; esac; exit 3\n"
                                       "fi\n"
                                       "echo \"$user $3 $4\" >>\"$CALLS\"\n").toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin.path() + ":/usr/bin:/bin");
    env.insert("RUNNING", running.join(' '));
    env.insert("CALLS", bin.filePath("calls"));
    const Result r = run(unpacked("/usr/lib/brivanta-localbase/brivanta-localbase-units"), {action}, 30000, env);
    QVERIFY2(r.code == 0, qPrintable(r.report()));
    QCOMPARE(readText(bin.filePath("calls")).split('\n', Qt::SkipEmptyParts), calls);
    const QString out = QString::fromUtf8(r.out);
    for (const QString& line : said) QVERIFY2(out.contains(line), qPrintable(out));
    if (said.isEmpty()) QVERIFY(out.isEmpty());

    // The package runs it from its maintainer scripts: upgrades and removals alike.
    QTemporaryDir control;
    QCOMPARE(run("dpkg-deb", {"-e", deb(QStringLiteral("brivanta-localbase")), control.path()}).code, 0);
    for (const QString& name : {QStringLiteral("postinst"), QStringLiteral("prerm")}) {
      QFileInfo maintainer(control.filePath(name));
      QVERIFY2(maintainer.isExecutable(), qPrintable(name));
      QVERIFY(readText(maintainer.filePath()).contains("/usr/lib/brivanta-localbase/brivanta-localbase-units"));
    }
  }

  // scripts/package --build-dir packs a tree only for what it is.
  void buildDirMustMatch_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    const QString tree = QStringLiteral(BRIVANTA_BUILD_TREE);
    QTest::newRow("a feed the tree never reads")
        << QStringList{"--build-dir", tree, "--feed-url", "https://brivanta.com.br/download/appcast.xml"}
        << "checks the feed (none: it never checks for updates), not https://brivanta.com.br/download/appcast.xml";
    QTest::newRow("a tree of another version")
        << QStringList{"--build-dir", QDir(m_out).filePath("previous-tree/build")}
        << QStringLiteral("was configured at version %1, this checkout is %2")
               .arg(previousProjectVersion(QStringLiteral(BRIVANTA_PROJECT_VERSION)), QStringLiteral(BRIVANTA_PROJECT_VERSION));
    QTest::newRow("not a build tree") << QStringList{"--build-dir", QStringLiteral(BRIVANTA_SOURCE_DIR "/packaging")}
                                      << "has no CMakeCache.txt";
  }

  void buildDirMustMatch() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    QTemporaryDir out;
    const Result r = run(QStringLiteral(BRIVANTA_SOURCE_DIR "/scripts/package"), args + QStringList{"--out", out.path()});
    QCOMPARE(r.code, 1);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), qPrintable(r.report()));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
  }

  // What the packages say of where the data lives: the backend the app is set to use, the
  // local package for one computer, the "Servidor" setting for a company's server; the app
  // package recommends the local one.
  void packagesTellWhereDataLives_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    auto control = [this](const QString& package) {
      return QString::fromUtf8(run("dpkg-deb", {"-f", deb(package), "Description", "Recommends"}).out);
    };
    auto manPage = [this] {
      return QString::fromUtf8(run("sh", {"-c", "gzip -dc \"$0\"", unpacked("/usr/share/man/man1/brivanta.1.gz")}).out);
    };
    QTest::newRow("app package") << control("brivanta") << "\"Servidor\"";
    QTest::newRow("app recommends the local backend") << control("brivanta") << "Recommends: brivanta-localbase";
    QTest::newRow("local backend package") << control("brivanta-localbase") << "ports of each user's own";
    QTest::newRow("metainfo") << readText(unpacked("/usr/share/metainfo/br.com.brivanta.Brivanta.metainfo.xml"))
                              << "indicado em \"Servidor\"";
    QTest::newRow("man page") << manPage() << "Servidor";
    QTest::newRow("local backend README") << readText(unpacked("/usr/share/doc/brivanta-localbase/README"))
                                          << "An upgrade of the package restarts";
  }

  void packagesTellWhereDataLives() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    QVERIFY2(text.contains(says), qPrintable(text));
    // Nothing speaks of a cloud the app does not reach by itself.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\b(cloud|nuvem)\\b"), QRegularExpression::CaseInsensitiveOption)),
             qPrintable(text));
  }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "package_test.moc"
