// scripts/localbase stop and start on one home: the server comes back on the same address, and
// a client left running carries on by itself, its requests and its realtime feed alike.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "backend_fixture.h"
#include "services/app_event_bus.h"
#include "services/backend/realtime_sync_service.h"

using namespace brivanta;
using namespace sync_test;

namespace {

QProcessEnvironment scriptEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The suite's own server is described by these: this one is separate.
  for (const QString& key : env.keys())
    if (key.startsWith("LOCALBASE_") || key.startsWith("BRIVANTA_BACKEND")) env.remove(key);
  env.insert("LOCALBASE_HOME", home);
  env.insert("LOCALBASE_BIN", LOCALBASE_BIN);
  env.insert("LOCALBASE_SIGNUPS_PER_ADDRESS", "1000");
  return env;
}

bool runScript(const QString& home, const QString& command, QString* output) {
  QProcess p;
  p.setProcessEnvironment(scriptEnvironment(home));
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(BRIVANTA_SOURCE_DIR "/scripts/localbase"), {command});
  const bool done = p.waitForFinished(180000);
  *output = QString::fromUtf8(p.readAll());
  return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString envValue(const QString& home, const QString& key) {
  QFile file(home + "/env");
  if (!file.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(key.toUtf8() + "=")) return QString::fromUtf8(line.mid(key.size() + 1)).remove('\'');
  return {};
}

}  // namespace

class LocalbaseRestartTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_home;

 private slots:
  void cleanupTestCase() {
    QString output;
    runScript(m_home.path(), "stop", &output);
  }

  void aRestartKeepsTheAddressAndClientsReconnect() {
    QVERIFY(m_home.isValid());
    QString output;
    QVERIFY2(runScript(m_home.path(), "start", &output), qPrintable(output));
    const QString url = envValue(m_home.path(), "LOCALBASE_URL");
    const Backend backend{QUrl(url), envValue(m_home.path(), "LOCALBASE_ANON_KEY")};
    QVERIFY(!url.isEmpty());

    User watcher = await(signUp(backend));
    User other = await(signUp(backend));
    const QString workspaceId = await(createWorkspace(watcher, "Oficina Reinício"));
    await(join(watcher, other, workspaceId));
    RealtimeSyncService sync(watcher.client.get());
    QSignalSpy subscribed(&sync, &RealtimeSyncService::subscribed);
    sync.start(workspaceId);
    QVERIFY(subscribed.wait(10000));

    QVERIFY2(runScript(m_home.path(), "stop", &output), qPrintable(output));
    QVERIFY2(runScript(m_home.path(), "start", &output), qPrintable(output));
    QCOMPARE(envValue(m_home.path(), "LOCALBASE_URL"), url);

    // The feed comes back without anyone asking and carries the other member's changes: one is
    // made each second until one arrives, as a change made before the rejoin is not replayed.
    QStringList tables;
    const AppEventSubscription remote = AppEventBus::instance().on<RemoteDataChangedEvent>(
        [&tables](const RemoteDataChangedEvent& e) { tables << e.table; });
    int made = 0;
    bool arrived = false;
    for (; made < 20 && !arrived; ++made) {
      await(other.client->from("financial_transactions").insert(transaction(workspaceId, made)).execute());
      arrived = QTest::qWaitFor([&] { return tables.contains("financial_transactions"); }, 1000);
    }
    QVERIFY(arrived);

    // Requests of the client left running go through as before.
    await(watcher.client->from("financial_transactions").insert(transaction(workspaceId, 99)).execute());
    const QJsonArray rows =
        await(watcher.client->from("financial_transactions").select("id").eq("workspace_id", workspaceId).execute())
            .toArray();
    QCOMPARE(rows.size(), made + 1);
  }
};

QTEST_GUILESS_MAIN(LocalbaseRestartTest)
#include "localbase_restart_test.moc"
