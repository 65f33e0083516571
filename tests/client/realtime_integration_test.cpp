// Realtime through the client against localbase: row changes by event and filter under
// row-level security, unsubscribe, token refresh, and a subscription that survives a restart
// of the server (a private localbase started by the test on a port of its own).

#include "backend_env.h"
#include "task_wait.h"

#include <supabase/supabase.h>

#include <atomic>

#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace supabase;
using testing::wait;

namespace {

struct Received {
  QList<PostgresChange> changes;
  QStringList labels() const {
    QStringList out;
    for (const PostgresChange& c : changes)
      out << (c.newRecord.isEmpty() ? "-" + c.oldRecord.value("id").toVariant().toString()
                                    : c.newRecord.value("label").toString());
    return out;
  }
};

bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

// Counts the reconnects the client schedules, read from its own log line, so a test can wait
// for attempts to have failed rather than for a fixed time.
std::atomic<int> g_reconnectsScheduled{0};
QtMessageHandler g_previousHandler = nullptr;

void countReconnects(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qstrcmp(context.category, "supabase.realtime") == 0 && message.startsWith(QLatin1String("reconnecting in")))
    ++g_reconnectsScheduled;
  if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

class ClientRealtimeIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void changesByEventAndFilter();
  void unsubscribeAndTokenRefresh();
  void subscriptionSurvivesServerRestart();

 private:
  std::unique_ptr<Client> signedIn(const QUrl& url, const QString& tag, ClientOptions o = {}) const {
    o.autoRefreshToken = false;
    auto c = std::make_unique<Client>(url, m_env.anonKey, o);
    wait(c->auth().signUp(BackendEnv::uniqueEmail(tag), "senha-Forte-123"));
    return c;
  }
  void insert(Client& c, const QString& label) const {
    wait(c.from("client_rt_items").insert(QJsonObject{{"label", label}}).execute());
  }
  bool subscribe(RealtimeChannel* ch) const {
    QSignalSpy joined(ch, &RealtimeChannel::subscribed);
    ch->subscribe();
    return joined.wait(10000);
  }

  BackendEnv m_env;
};

void ClientRealtimeIntegrationTest::initTestCase() {
  m_env = BackendEnv::load();
  if (!m_env.ok())
    QFAIL(qPrintable("missing " + m_env.missing + "- run through scripts/test (or source $LOCALBASE_HOME/env)"));
  m_env.sql(R"SQL(
    drop table if exists public.client_rt_items cascade;
    create table public.client_rt_items (
      id bigserial primary key,
      owner uuid not null default auth.uid(),
      label text not null);
    alter table public.client_rt_items enable row level security;
    create policy client_rt_items_own on public.client_rt_items for all to authenticated
      using (owner = auth.uid()) with check (owner = auth.uid());
    grant select, insert, update, delete on public.client_rt_items to authenticated;
    grant usage on sequence public.client_rt_items_id_seq to authenticated;
    alter publication supabase_realtime add table public.client_rt_items;
  )SQL");
}

void ClientRealtimeIntegrationTest::changesByEventAndFilter() {
  const auto ana = signedIn(QUrl(m_env.url), "rt-ana");
  const auto bia = signedIn(QUrl(m_env.url), "rt-bia");
  const QString anaId = ana->auth().user()->id;

  Received all, inserts, filtered;
  RealtimeChannel* ch = ana->channel("client-test:" + anaId);
  ch->onPostgresChanges(ChangeEvent::All, "public", "client_rt_items", {},
                        [&](const PostgresChange& c) { all.changes << c; })
      .onPostgresChanges(ChangeEvent::Insert, "public", "client_rt_items", {},
                         [&](const PostgresChange& c) { inserts.changes << c; })
      .onPostgresChanges(ChangeEvent::All, "public", "client_rt_items", "label=eq.filtrado",
                         [&](const PostgresChange& c) { filtered.changes << c; });
  QVERIFY(subscribe(ch));
  QCOMPARE(ch->state(), ChannelState::Joined);

  insert(*ana, "primeiro");
  insert(*bia, "de outra pessoa");  // row-level security keeps it from Ana
  insert(*ana, "filtrado");
  const QJsonObject row = wait(ana->from("client_rt_items")
                                   .update(QJsonObject{{"label", "mudado"}})
                                   .eq("label", "primeiro")
                                   .select("id")
                                   .single())
                              .toObject();
  wait(ana->from("client_rt_items").remove().eq("id", row.value("id").toInteger()).execute());

  QVERIFY2(waitFor([&] { return all.changes.size() >= 4; }), qPrintable(all.labels().join(" | ")));
  // Nothing else may follow: the feed delivers in commit order, so once a later change of Ana's
  // has arrived every earlier one it was going to deliver has too. That marker is set aside.
  insert(*ana, "marcador");
  QVERIFY(waitFor([&] { return all.labels().contains("marcador") && inserts.labels().contains("marcador"); }));
  QCOMPARE(all.labels().last(), QString("marcador"));
  QCOMPARE(inserts.labels().last(), QString("marcador"));
  all.changes.removeLast();
  inserts.changes.removeLast();
  QCOMPARE(all.labels(),
           (QStringList{"primeiro", "filtrado", "mudado", "-" + QString::number(row.value("id").toInteger())}));
  QCOMPARE(all.changes.at(0).eventType, ChangeEvent::Insert);
  QCOMPARE(all.changes.at(2).eventType, ChangeEvent::Update);
  QCOMPARE(all.changes.at(2).oldRecord.value("id").toInteger(), row.value("id").toInteger());
  QCOMPARE(all.changes.at(3).eventType, ChangeEvent::Delete);
  QCOMPARE(all.changes.at(0).table, QString("client_rt_items"));
  QVERIFY(!all.changes.at(0).commitTimestamp.isEmpty());
  QCOMPARE(inserts.labels(), (QStringList{"primeiro", "filtrado"}));
  QCOMPARE(filtered.labels(), QStringList{"filtrado"});
}

void ClientRealtimeIntegrationTest::unsubscribeAndTokenRefresh() {
  const auto ana = signedIn(QUrl(m_env.url), "rt-refresh");
  Received got;
  auto* screen = new QObject;
  Received afterScreen;
  RealtimeChannel* ch = ana->channel("client-test:refresh");
  ch->onPostgresChanges(ChangeEvent::Insert, "public", "client_rt_items", {},
                        [&](const PostgresChange& c) { got.changes << c; })
      .onPostgresChanges(
          ChangeEvent::Insert, "public", "client_rt_items", {},
          [&](const PostgresChange& c) { afterScreen.changes << c; }, screen);
  QVERIFY(subscribe(ch));

  // A refreshed token reaches the channel, which keeps delivering.
  wait(ana->auth().refreshSession());
  insert(*ana, "depois do refresh");
  QVERIFY(waitFor([&] { return got.changes.size() == 1; }));
  QCOMPARE(afterScreen.changes.size(), 1);

  // A binding whose screen is gone stops; the others go on.
  delete screen;
  insert(*ana, "sem tela");
  QVERIFY(waitFor([&] { return got.changes.size() == 2; }));
  QCOMPARE(afterScreen.changes.size(), 1);

  ch->unsubscribe();
  QCOMPARE(ch->state(), ChannelState::Closed);
  // A witness on the same socket: once it has the change, the closed channel would have had it.
  Received witnessed;
  RealtimeChannel* witness = ana->channel("client-test:refresh-witness");
  witness->onPostgresChanges(ChangeEvent::Insert, "public", "client_rt_items", {},
                             [&](const PostgresChange& c) { witnessed.changes << c; });
  QVERIFY(subscribe(witness));
  insert(*ana, "ninguem ouve");
  QVERIFY(waitFor([&] { return witnessed.labels().contains("ninguem ouve"); }));
  QCoreApplication::processEvents();
  QCOMPARE(got.changes.size(), 2);
  ana->removeChannel(witness);
  ana->removeChannel(ch);
}

void ClientRealtimeIntegrationTest::subscriptionSurvivesServerRestart() {
  const QByteArray bin = qgetenv("LOCALBASE_BIN");
  if (bin.isEmpty()) QFAIL("LOCALBASE_BIN missing - run through scripts/test (or source $LOCALBASE_HOME/env)");
  QTemporaryDir dir;
  QVERIFY(dir.isValid());

  // A private server over the same database, so restarting it disturbs nobody else.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LOCALBASE_PORT_FILE", dir.filePath("port"));
  env.insert("LOCALBASE_STORAGE_DIR", dir.filePath("storage"));
  env.insert("LOCALBASE_OUTBOX_DIR", dir.filePath("outbox"));
  env.insert("LOCALBASE_PORT", "0");
  auto start = [&](QProcess& p) {
    QFile::remove(dir.filePath("port"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromLocal8Bit(bin), {});
    if (!p.waitForStarted(10000)) return 0;
    QFile f(dir.filePath("port"));
    if (!waitFor([&] { return f.exists() && f.size() > 0; })) return 0;
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed().toInt();
  };
  QProcess server;
  const int port = start(server);
  QVERIFY2(port > 0, "the private localbase did not start");
  env.insert("LOCALBASE_PORT", QString::number(port));
  const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port));

  ClientOptions o;
  o.reconnectDelays = {std::chrono::milliseconds(200), std::chrono::milliseconds(500)};
  const auto ana = signedIn(url, "rt-restart", o);
  Received got;
  RealtimeChannel* ch = ana->channel("client-test:restart");
  ch->onPostgresChanges(ChangeEvent::Insert, "public", "client_rt_items", {},
                        [&](const PostgresChange& c) { got.changes << c; });
  QSignalSpy joins(ch, &RealtimeChannel::subscribed);
  QSignalSpy drops(&ana->realtime(), &Realtime::disconnected);
  ch->subscribe();
  QVERIFY(joins.wait(10000));
  insert(*ana, "antes");
  QVERIFY(waitFor([&] { return got.changes.size() == 1; }));

  QLoggingCategory::setFilterRules(QStringLiteral("supabase.realtime.info=true"));
  g_reconnectsScheduled = 0;
  g_previousHandler = qInstallMessageHandler(countReconnects);
  server.kill();
  server.waitForFinished(5000);
  QVERIFY(waitFor([&] { return drops.count() == 1; }));
  // A few reconnect attempts fail while the server is down: the one scheduled at the drop and
  // one after each failed attempt.
  const bool attemptsFailed = waitFor([] { return g_reconnectsScheduled >= 3; });
  qInstallMessageHandler(g_previousHandler);
  QLoggingCategory::setFilterRules(QString());
  QVERIFY(attemptsFailed);
  QProcess restarted;
  QCOMPARE(start(restarted), port);

  // The client reconnects and rejoins by itself; changes flow again.
  QVERIFY(waitFor([&] { return joins.count() == 2; }, 15000));
  QCOMPARE(ch->state(), ChannelState::Joined);
  insert(*ana, "depois");
  QVERIFY(waitFor([&] { return got.changes.size() == 2; }));
  QCOMPARE(got.labels(), (QStringList{"antes", "depois"}));

  ana->removeChannel(ch);
  restarted.terminate();
  restarted.waitForFinished(5000);
}

QTEST_MAIN(ClientRealtimeIntegrationTest)
#include "realtime_integration_test.moc"
