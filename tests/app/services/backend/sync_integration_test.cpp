// The realtime sync against the local backend: two members of one workspace, one watching.
#include <QtTest>

#include <QCoroTask>

#include <supabase/client.h>
#include <supabase/realtime.h>

#include "backend_fixture.h"
#include "services/app_event_bus.h"
#include "services/backend/realtime_sync_service.h"
#include "services/finance/finance_service.h"
#include "services/records/records_gateway.h"
#include "switchable_proxy.h"

using namespace brivanta;
using namespace sync_test;

namespace {

class Recorder {
 public:
  Recorder() {
    m_remote = AppEventBus::instance().on<RemoteDataChangedEvent>(
        [this](const RemoteDataChangedEvent& e) { tables << e.table; });
    m_saved = AppEventBus::instance().on<InstanceSavedEvent>([this](const InstanceSavedEvent&) { ++saved; });
  }
  QStringList tables;
  int saved = 0;

 private:
  AppEventSubscription m_remote;
  AppEventSubscription m_saved;
};

// Inserts a calendar event: a change on a table the other checks leave alone, whose arrival
// marks that the feed has delivered every change committed before it.
QCoro::Task<void> insertMarker(User& user, const QString& workspaceId) {
  const QJsonObject row{{"workspace_id", workspaceId},
                        {"title", "Visita"},
                        {"start_time", "2026-03-15T13:00:00Z"},
                        {"end_time", "2026-03-15T14:00:00Z"}};
  const QString table = QStringLiteral("calendar_events");
  co_await user.client->from(table).insert(row).execute();
}

struct Team {
  User owner;
  User member;
  QString workspaceId;
  qint64 recordTypeId = 0;
};

QCoro::Task<Team> makeTeam(const Backend& backend) {
  Team team;
  team.owner = co_await signUp(backend);
  team.member = co_await signUp(backend);
  const QString name = QStringLiteral("Oficina Sync");
  team.workspaceId = co_await createWorkspace(team.owner, name);
  co_await join(team.owner, team.member, team.workspaceId);
  const QJsonObject values{{"workspace_id", team.workspaceId}, {"name", "Clientes"}};
  const QString table = QStringLiteral("custom_entities");
  const QString columns = QStringLiteral("id");
  const QJsonValue type = co_await team.member.client->from(table).insert(values).select(columns).single();
  team.recordTypeId = type.toObject().value("id").toInteger();
  co_return team;
}

// The app's own sync following the team's workspace for its owner, as the main window does,
// until it goes.
struct OwnersFeed {
  RealtimeSyncService& sync = RealtimeSyncService::instance();
  explicit OwnersFeed(Team& team) {
    sync.setClient(team.owner.client.get());
    sync.start(team.workspaceId);
  }
  ~OwnersFeed() { sync.setClient(nullptr); }
  Q_DISABLE_COPY_MOVE(OwnersFeed)
};

bool waitSubscribed(RealtimeSyncService& sync) {
  QSignalSpy spy(&sync, &RealtimeSyncService::subscribed);
  return spy.count() > 0 || spy.wait(10000);
}

}  // namespace

class SyncIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersChangesArriveOncePerTable() {
    SYNC_REQUIRE_BACKEND(backend);
    Team team = await(makeTeam(*backend));
    User outsider = await(signUp(*backend));
    const QString otherWorkspace = await(createWorkspace(outsider, "Outra"));

    RealtimeSyncService sync(team.owner.client.get());
    sync.start(team.workspaceId);
    QVERIFY(waitSubscribed(sync));
    Recorder recorder;

    // A burst on two tables by the other member, and a change in a workspace the watcher is
    // not in.
    QJsonArray rows;
    for (int i = 0; i < 3; ++i) rows.append(transaction(team.workspaceId, i));
    await(team.member.client->from("financial_transactions").insert(rows).execute());
    for (int i = 0; i < 2; ++i) {
      await(team.member.client->from("entity_instances")
                .insert(QJsonObject{{"workspace_id", team.workspaceId},
                                    {"template_id", team.recordTypeId},
                                    {"field_values", QJsonArray{"Maria"}}})
                .execute());
    }
    await(outsider.client->from("financial_transactions").insert(transaction(otherWorkspace, 1)).execute());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.tables.size(), 2, 5000);
    // Nothing more follows: a later change has come through after them, and is set aside.
    await(insertMarker(team.member, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tables.contains("calendar_events"), 5000);
    QCOMPARE(recorder.tables.last(), QString("calendar_events"));
    recorder.tables.removeLast();
    recorder.tables.sort();
    QCOMPARE(recorder.tables, (QStringList{"entity_instances", "financial_transactions"}));
    QCOMPARE(recorder.saved, 1);
  }

  void aMarkedLocalWriteIsNotReported() {
    SYNC_REQUIRE_BACKEND(backend);
    Team team = await(makeTeam(*backend));
    RealtimeSyncService sync(team.owner.client.get());
    sync.start(team.workspaceId);
    QVERIFY(waitSubscribed(sync));
    Recorder recorder;

    const QJsonValue made = await(team.owner.client->from("financial_transactions")
                                      .insert(transaction(team.workspaceId, 7))
                                      .select("id")
                                      .single());
    // Marked once the response names the row: its echo may have come first, and is dropped.
    sync.markLocalWrite("financial_transactions", {made.toObject().value("id").toInteger()});
    // The feed itself works: an unmarked table changed afterwards comes through, and alone.
    await(insertMarker(team.owner, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.tables.isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
    QCOMPARE(recorder.tables, QStringList{"calendar_events"});
  }

  // Through the app's own service and sync: the watcher's writes mark their rows only, so the
  // other member's change right after one of them still refreshes the watcher's screens.
  void anotherMembersChangeRightAfterAnOwnWriteArrives() {
    SYNC_REQUIRE_BACKEND(backend);
    Team team = await(makeTeam(*backend));
    OwnersFeed feed(team);
    RealtimeSyncService& sync = feed.sync;
    QVERIFY(waitSubscribed(sync));
    Recorder recorder;
    // The team's record type, made just before the join, may still be on its way through the
    // feed: once a later change has come, nothing older is.
    await(insertMarker(team.member, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tables.contains("calendar_events"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
    recorder.tables.clear();
    FinanceService service(team.owner.client.get());

    TransactionRow mine;
    mine.workspaceId = team.workspaceId;
    mine.type = TransactionType::saida;
    mine.amountCents = 1500;
    mine.dueDate = mine.releaseDate = QDate(2026, 3, 15);
    mine = await(service.createTransaction(mine));
    // The own insert's echo alone refreshes nothing.
    await(insertMarker(team.owner, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.tables.isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
    QCOMPARE(recorder.tables, QStringList{"calendar_events"});
    recorder.tables.clear();

    // An own edit, and at once the member's new transaction in the same table.
    mine.amountCents = 2500;
    mine = await(service.updateTransaction(mine));
    await(team.member.client->from("financial_transactions").insert(transaction(team.workspaceId, 4)).execute());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.tables, QStringList{"financial_transactions"}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
  }

  // A stock movement is a server function, yet it names the one record it moves: only that
  // record's echo is the watcher's own, and another member's record, made right after it, still
  // refreshes the watcher's screens.
  void anotherMembersRecordRightAfterAnOwnStockMovementArrives() {
    SYNC_REQUIRE_BACKEND(backend);
    Team team = await(makeTeam(*backend));
    OwnersFeed feed(team);
    RealtimeSyncService& sync = feed.sync;
    QVERIFY(waitSubscribed(sync));
    Recorder recorder;
    const QJsonObject values{{"workspace_id", team.workspaceId},
                             {"template_id", team.recordTypeId},
                             {"field_values", QJsonArray{"Parafuso"}}};
    const QJsonValue item = await(team.owner.client->from("entity_instances").insert(values).select("id").single());
    // Once a later change has come, nothing older is on its way.
    await(insertMarker(team.member, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tables.contains("calendar_events"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
    recorder.tables.clear();
    recorder.saved = 0;

    RecordsGateway gateway(team.owner.client.get());
    RecordStockMovement entry;
    entry.recordId = item.toObject().value("id").toInteger();
    entry.quantity = 3;
    await(gateway.recordStockMovement(entry));
    // The own movement's echo alone refreshes no record.
    await(insertMarker(team.owner, team.workspaceId));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tables.contains("calendar_events"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), 5000);
    QVERIFY2(!recorder.tables.contains("entity_instances"), qPrintable(recorder.tables.join(u' ')));
    recorder.tables.clear();

    // An own movement, and at once the member's new record in the same table.
    await(gateway.recordStockMovement(entry));
    QJsonObject theirs = values;
    theirs.insert("field_values", QJsonArray{"Arruela"});
    await(team.member.client->from("entity_instances").insert(theirs).execute());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tables.contains("entity_instances"), 5000);
    QCOMPARE(recorder.saved, 1);
  }

  void signingOutStopsTheSync() {
    SYNC_REQUIRE_BACKEND(backend);
    Team team = await(makeTeam(*backend));
    RealtimeSyncService sync(team.owner.client.get());
    sync.start(team.workspaceId);
    QVERIFY(waitSubscribed(sync));
    Recorder recorder;

    await(team.owner.client->auth().signOut());
    QVERIFY(!sync.hasChannel());
    QVERIFY(!sync.workspaceId());
    QCOMPARE(team.owner.client->realtime().channels().size(), 0);

    // A witness on the member's socket: once the change has reached it, the feed has sent it.
    supabase::RealtimeChannel* witness = team.member.client->channel("sync-test:witness");
    int witnessed = 0;
    witness->onPostgresChanges(supabase::ChangeEvent::Insert, "public", "financial_transactions",
                               "workspace_id=eq." + team.workspaceId,
                               [&witnessed](const supabase::PostgresChange&) { ++witnessed; });
    QSignalSpy joined(witness, &supabase::RealtimeChannel::subscribed);
    witness->subscribe();
    QVERIFY(joined.wait(10000));
    await(team.member.client->from("financial_transactions").insert(transaction(team.workspaceId, 3)).execute());
    QTRY_VERIFY_WITH_TIMEOUT(witnessed > 0, 10000);
    QTRY_VERIFY(!sync.hasPendingDebounce());
    QCOMPARE(recorder.tables, QStringList{});
  }

  // The watcher's network drops over and over, sometimes while its channel is still joining
  // again: once it stays up, another member's change still reaches it through the feed, and it
  // reaches a subscriber whose network never dropped as well (the server's feed goes on for all).
  void changesStillArriveAfterManyDrops() {
    SYNC_REQUIRE_BACKEND(backend);
    SwitchableProxy proxy(backend->url);
    const Backend viaProxy{proxy.url(), backend->anonKey};
    Team team;
    team.owner = await(signUp(viaProxy));
    team.member = await(signUp(*backend));
    team.workspaceId = await(createWorkspace(team.owner, "Oficina Instável"));
    await(join(team.owner, team.member, team.workspaceId));

    RealtimeSyncService sync(team.owner.client.get());
    sync.start(team.workspaceId);
    QVERIFY(waitSubscribed(sync));
    RealtimeSyncService steady(team.member.client.get());
    steady.start(team.workspaceId);
    QVERIFY(waitSubscribed(steady));
    QSignalSpy joins(&sync, &RealtimeSyncService::subscribed);
    for (int drop = 0; drop < 40; ++drop) {
      proxy.setUp(false);
      QTRY_VERIFY_WITH_TIMEOUT(sync.channel()->state() != supabase::ChannelState::Joined, 10000);
      // Changes made meanwhile, each while the feed fans out to whoever is there.
      if (drop % 4 == 0)
        await(team.member.client->from("financial_transactions").insert(transaction(team.workspaceId, drop)).execute());
      proxy.setUp(true);
      // Every other time the network goes again before the channel is back.
      if (drop % 2 == 0) QTRY_VERIFY_WITH_TIMEOUT(joins.count() > drop / 2, 20000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sync.channel()->state(), supabase::ChannelState::Joined, 20000);

    QList<DataChange> changes;
    QList<DataChange> steadyChanges;
    connect(&sync, &RealtimeSyncService::dataChanged, this, [&](const DataChange& c) { changes << c; });
    connect(&steady, &RealtimeSyncService::dataChanged, this, [&](const DataChange& c) { steadyChanges << c; });
    const qint64 id = await(team.member.client->from("financial_transactions")
                                .insert(transaction(team.workspaceId, 99))
                                .select("id")
                                .single())
                          .toObject()
                          .value("id")
                          .toInteger();
    auto arrived = [&](const QList<DataChange>& seen) {
      for (const DataChange& change : seen)
        if (change.table == "financial_transactions" && change.rowIds.contains(id)) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(changes), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(arrived(steadyChanges), 10000);
  }
};

QTEST_GUILESS_MAIN(SyncIntegrationTest)
#include "sync_integration_test.moc"
