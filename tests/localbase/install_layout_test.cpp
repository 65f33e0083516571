// An installed localbase carries the SQL it applies to the database: copied away from the
// build and source trees, it still sets up the change feed.
#include "server_harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace lbtest;

class TstLocalbaseInstallLayout : public QObject {
  Q_OBJECT

 private slots:
  void changeFeedIsInstalledAwayFromTheSourceTree() {
    const std::string admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    QTemporaryDir prefix(QDir::tempPath() + "/localbase-installed-XXXXXX");
    QVERIFY(QDir().mkpath(prefix.path() + "/bin"));
    const QString copy = prefix.path() + "/bin/localbase";
    QVERIFY(QFile::copy(QStringLiteral(LOCALBASE_BIN), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));

    qputenv("LOCALBASE_BIN", copy.toLocal8Bit());
    Server server(admin);
    const bool started = server.start();
    qunsetenv("LOCALBASE_BIN");
    QVERIFY(started);
    QCOMPARE(sql(server.db(), "SELECT to_regproc('localbase.realtime_predicate') IS NOT NULL"), std::string("t"));
    QCOMPARE(sql(server.db(),
                 "SELECT count(*) FROM pg_event_trigger WHERE evtname = 'localbase_realtime_publication'"),
             std::string("1"));
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseInstallLayout)
#include "install_layout_test.moc"
