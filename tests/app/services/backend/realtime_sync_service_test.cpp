#include <QtTest>

#include <supabase/auth.h>
#include <supabase/client.h>
#include <supabase/realtime.h>

#include "services/app_event_bus.h"
#include "services/backend/realtime_sync_service.h"
#include "utils/clock.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Everything the bus delivered, in order, as "remote:<table>" / "saved".
class Recorder {
 public:
  Recorder() {
    m_remote = AppEventBus::instance().on<RemoteDataChangedEvent>(
        [this](const RemoteDataChangedEvent& e) { events << "remote:" + e.table; });
    m_saved = AppEventBus::instance().on<InstanceSavedEvent>([this](const InstanceSavedEvent& e) {
      events << (e.recordTypeId ? QStringLiteral("saved:%1").arg(*e.recordTypeId) : "saved");
    });
  }
  QStringList take() {
    QCoreApplication::processEvents();
    return std::exchange(events, {});
  }
  QStringList events;

 private:
  AppEventSubscription m_remote;
  AppEventSubscription m_saved;
};

// A client whose server never answers: channels can be created and removed, nothing arrives.
std::unique_ptr<supabase::Client> offlineClient() {
  supabase::ClientOptions options;
  options.autoRefreshToken = false;
  options.persistSession = false;
  return std::make_unique<supabase::Client>(QUrl("http://127.0.0.1:9"), "anon-key", options);
}

// A change of row `id` as the feed delivers it: a delete names the row in its old record only.
supabase::PostgresChange change(supabase::ChangeEvent type, qint64 id) {
  supabase::PostgresChange c;
  c.schema = "public";
  c.eventType = type;
  if (type == supabase::ChangeEvent::Delete) c.oldRecord = QJsonObject{{"id", id}};
  else c.newRecord = QJsonObject{{"id", id}, {"workspace_id", "ws-1"}};
  return c;
}

}  // namespace

class RealtimeSyncServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void aBurstGivesOneEventAfterTheLastChange() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    for (int i = 0; i < 10; ++i) {
      sync.handleRemoteChange("entity_instances");
      clock.advance(100);
    }
    clock.advance(299);  // 399 ms after the tenth change
    QCOMPARE(recorder.take(), QStringList{});
    clock.advance(1);
    QCOMPARE(recorder.take(), (QStringList{"remote:entity_instances", "saved"}));
    clock.advance(5000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  void eachTableIsDebouncedOnItsOwn() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.handleRemoteChange("financial_transactions");
    sync.handleRemoteChange("workflow_executions");
    clock.advance(200);
    sync.handleRemoteChange("workflow_executions");  // restarts only its own timer
    clock.advance(200);
    QCOMPARE(recorder.take(), QStringList{"remote:financial_transactions"});
    clock.advance(200);
    QCOMPARE(recorder.take(), QStringList{"remote:workflow_executions"});
  }

  // A write whose rows the writer cannot name (a server function) is told to the kept reads at
  // once, and hides nothing: whatever arrives next may be another member's change.
  void writesOfUnnamedRowsHideNothing_data() {
    QTest::addColumn<int>("changeAfterMs");
    QTest::addColumn<qint64>("rowId");  // 0: a change whose row is not known
    QTest::newRow("at once, row not known") << 0 << qint64(0);
    QTest::newRow("at once, a row") << 0 << qint64(5);
    QTest::newRow("inside what a mark's window would be") << 3000 << qint64(5);
  }
  void writesOfUnnamedRowsHideNothing() {
    QFETCH(int, changeAfterMs);
    QFETCH(qint64, rowId);
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    QList<DataChange> told;
    connect(&sync, &RealtimeSyncService::dataChanged, this, [&told](const DataChange& c) { told << c; });
    sync.noteLocalWrite("financial_transactions");
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().table, QString("financial_transactions"));
    QVERIFY(told.first().local && told.first().rowIds.isEmpty());
    told.clear();
    clock.advance(changeAfterMs);
    if (rowId) sync.handleRemoteChange("financial_transactions", change(supabase::ChangeEvent::Update, rowId));
    else sync.handleRemoteChange("financial_transactions");
    clock.advance(399);
    QCOMPARE(recorder.take(), QStringList{});
    clock.advance(1);
    QCOMPARE(recorder.take(), QStringList{"remote:financial_transactions"});
  }

  // This client wrote row 5 of the transactions; what arrives afterwards.
  void rowMarksHideOnlyThoseRowsEchoes_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("event");
    QTest::addColumn<qint64>("rowId");  // 0: a change whose row is not known
    QTest::addColumn<int>("changeAfterMs");
    QTest::addColumn<bool>("reported");
    const int update = int(supabase::ChangeEvent::Update);
    const int remove = int(supabase::ChangeEvent::Delete);
    const int insert = int(supabase::ChangeEvent::Insert);
    const QString tx = "financial_transactions";
    QTest::newRow("own echo") << tx << update << qint64(5) << 0 << false;
    QTest::newRow("own delete echo") << tx << remove << qint64(5) << 0 << false;
    QTest::newRow("own echo just inside the window") << tx << update << qint64(5) << 3999 << false;
    QTest::newRow("that row again after the window") << tx << update << qint64(5) << 4000 << true;
    QTest::newRow("another member's row in the window") << tx << update << qint64(6) << 0 << true;
    QTest::newRow("another member's insert in the window") << tx << insert << qint64(7) << 100 << true;
    QTest::newRow("another member's delete in the window") << tx << remove << qint64(8) << 100 << true;
    QTest::newRow("same id in another table") << "workflow_executions" << update << qint64(5) << 0 << true;
    QTest::newRow("row not known") << tx << update << qint64(0) << 0 << true;
  }
  void rowMarksHideOnlyThoseRowsEchoes() {
    QFETCH(QString, table);
    QFETCH(int, event);
    QFETCH(qint64, rowId);
    QFETCH(int, changeAfterMs);
    QFETCH(bool, reported);
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite("financial_transactions", {5});
    clock.advance(changeAfterMs);
    if (rowId) sync.handleRemoteChange(table, change(supabase::ChangeEvent(event), rowId));
    else sync.handleRemoteChange(table);
    clock.advance(400);
    QCOMPARE(recorder.take(), reported ? QStringList{"remote:" + table} : QStringList{});
  }

  // The writer of an insert learns the new id from the response, which may come after the
  // echo: marking it then drops a refresh made of nothing but its own inserts.
  void markingInsertedRowsAfterTheirEcho_data() {
    QTest::addColumn<QList<int>>("events");  // ChangeEvent per change, in order
    QTest::addColumn<QList<qint64>>("rows");
    QTest::addColumn<QList<qint64>>("marked");
    QTest::addColumn<bool>("reported");
    const int insert = int(supabase::ChangeEvent::Insert);
    const int update = int(supabase::ChangeEvent::Update);
    QTest::newRow("own insert") << QList<int>{insert} << QList<qint64>{9} << QList<qint64>{9} << false;
    QTest::newRow("own batch insert") << QList<int>{insert, insert} << QList<qint64>{9, 10} << QList<qint64>{10, 9}
                                      << false;
    QTest::newRow("another member's insert in the batch")
        << QList<int>{insert, insert} << QList<qint64>{9, 11} << QList<qint64>{9} << true;
    // An update of a row is anyone's: the mark comes after it, so it may be someone else's.
    QTest::newRow("an earlier update of the marked row")
        << QList<int>{update} << QList<qint64>{9} << QList<qint64>{9} << true;
    QTest::newRow("own insert and another member's update")
        << QList<int>{insert, update} << QList<qint64>{9, 3} << QList<qint64>{9} << true;
  }
  void markingInsertedRowsAfterTheirEcho() {
    QFETCH(QList<int>, events);
    QFETCH(QList<qint64>, rows);
    QFETCH(QList<qint64>, marked);
    QFETCH(bool, reported);
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    for (int i = 0; i < events.size(); ++i) {
      sync.handleRemoteChange("entity_instances", change(supabase::ChangeEvent(events[i]), rows[i]));
      clock.advance(50);
    }
    sync.markLocalWrite("entity_instances", marked);
    QCOMPARE(sync.hasPendingDebounce(), reported);
    clock.advance(400);
    QCOMPARE(recorder.take(), reported ? (QStringList{"remote:entity_instances", "saved"}) : QStringList{});
    // Later changes of other rows still come through.
    sync.handleRemoteChange("entity_instances", change(supabase::ChangeEvent::Update, 100));
    clock.advance(400);
    QCOMPARE(recorder.take(), (QStringList{"remote:entity_instances", "saved"}));
  }

  void aLaterMarkReplacesTheDeadline() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite("entity_instances", {4});
    clock.advance(3000);
    sync.markLocalWrite("entity_instances", {4});
    clock.advance(3000);  // 6 s after the first mark, 3 s after the second
    sync.handleRemoteChange("entity_instances", change(supabase::ChangeEvent::Update, 4));
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  void stopCancelsPendingDebouncesButKeepsMarks() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite("calendar_events", {2});
    sync.handleRemoteChange("entity_instances");
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();
    QVERIFY(!sync.hasPendingDebounce());
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
    sync.handleRemoteChange("calendar_events", change(supabase::ChangeEvent::Update, 2));  // inside the window
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  // Nothing is replayed after a break: a rejoin stands for a change of every watched table,
  // own marks or not, once per burst of rejoins. The first join has nothing to catch up on.
  void aRejoinRefreshesEveryTableOnce() {
    auto client = offlineClient();
    ManualClock clock;
    RealtimeSyncService sync(client.get(), clock);
    Recorder recorder;
    QSignalSpy joined(&sync, &RealtimeSyncService::subscribed);
    sync.start("ws-1");
    emit sync.channel()->subscribed();
    QCOMPARE(joined.count(), 1);
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});

    sync.markLocalWrite("financial_transactions", {1});
    emit sync.channel()->subscribed();
    clock.advance(200);
    emit sync.channel()->subscribed();  // the connection flapped
    clock.advance(RealtimeSyncService::kDebounceMs - 1);
    QCOMPARE(recorder.take(), QStringList{});
    clock.advance(1);
    QStringList expected;
    for (const QString& table : RealtimeSyncService::watchedTables()) expected << "remote:" + table;
    expected << "saved";
    QStringList events = recorder.take();
    events.sort();
    expected.sort();
    QCOMPARE(events, expected);
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});

    // Following another workspace starts over: its first join is a first join again.
    sync.start("ws-2");
    emit sync.channel()->subscribed();
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  // A channel the server ended (its token ran out) joins again on its own; one left by stop()
  // stays gone.
  void aChannelTheServerClosedJoinsAgain() {
    auto client = offlineClient();
    ManualClock clock;
    RealtimeSyncService sync(client.get(), clock);
    sync.start("ws-1");
    supabase::RealtimeChannel* channel = sync.channel();
    channel->unsubscribe();  // as a phx_close from the server leaves it
    QCOMPARE(channel->state(), supabase::ChannelState::Closed);
    clock.advance(RealtimeSyncService::kResubscribeMs - 1);
    QCOMPARE(channel->state(), supabase::ChannelState::Closed);
    clock.advance(1);
    QCOMPARE(channel->state(), supabase::ChannelState::Joining);
    QCOMPARE(sync.channel(), channel);

    channel->unsubscribe();
    sync.stop();
    clock.advance(RealtimeSyncService::kResubscribeMs);
    QCOMPARE(client->realtime().channels().size(), 0);
  }

  void startTwiceOpensOneChannel() {
    auto client = offlineClient();
    RealtimeSyncService sync(client.get());
    sync.start("ws-1");
    auto* first = sync.channel();
    QVERIFY(first);
    QCOMPARE(first->name(), QString("ws-sync:ws-1"));
    sync.start("ws-1");
    QCOMPARE(sync.channel(), first);
    QCOMPARE(client->realtime().channels().size(), 1);

    sync.start("ws-2");  // the old channel goes first
    QCOMPARE(client->realtime().channels().size(), 1);
    QCOMPARE(client->realtime().channels().first()->name(), QString("ws-sync:ws-2"));
    QCOMPARE(sync.workspaceId(), std::optional<QString>("ws-2"));

    sync.stop();
    QVERIFY(!sync.hasChannel());
    QVERIFY(!sync.workspaceId());
    QCOMPARE(client->realtime().channels().size(), 0);
  }

  void stopsWhenItsOwnerGoes() {
    auto client = offlineClient();
    ManualClock clock;
    RealtimeSyncService sync(client.get(), clock);
    Recorder recorder;
    auto* layout = new QObject;
    sync.start("ws-1", layout);
    sync.handleRemoteChange("entity_instances");
    delete layout;
    QVERIFY(!sync.hasChannel());
    QVERIFY(!sync.workspaceId());
    QCOMPARE(client->realtime().channels().size(), 0);
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});

    // Another owner taking over the same workspace keeps it running past the first one.
    auto* first = new QObject;
    auto* second = new QObject;
    sync.start("ws-1", first);
    sync.start("ws-1", second);
    delete first;
    QVERIFY(sync.hasChannel());
    delete second;
    QVERIFY(!sync.hasChannel());
  }

  void stopsOnSignOutOrAnotherUser_data() {
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("keepsRunning");
    QTest::newRow("signed out") << int(supabase::AuthEvent::SignedOut) << "" << false;
    QTest::newRow("another user signed in") << int(supabase::AuthEvent::SignedIn) << "other-user" << false;
    QTest::newRow("token refreshed, same user") << int(supabase::AuthEvent::TokenRefreshed) << "" << true;
  }
  void stopsOnSignOutOrAnotherUser() {
    QFETCH(int, event);
    QFETCH(QString, userId);
    QFETCH(bool, keepsRunning);
    auto client = offlineClient();
    RealtimeSyncService sync(client.get());
    sync.start("ws-1");
    supabase::Session session;
    session.user.id = userId;  // the offline client has no user: "" is the same user
    emit client->auth().authStateChanged(supabase::AuthEvent(event), session);
    QCOMPARE(sync.hasChannel(), keepsRunning);
    QCOMPARE(client->realtime().channels().size(), keepsRunning ? 1 : 0);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(RealtimeSyncServiceTest)
#include "realtime_sync_service_test.moc"
