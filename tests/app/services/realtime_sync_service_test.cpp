/*
 * Checks how table changes become application events: a burst is reported once after 400 ms of
 * quiet, changes shortly after a local write to the same table are dropped, and one channel is
 * open per service at a time. The timing tests use no client and call handleRemoteChange directly,
 * with a ManualClock in place of real waiting. The channel tests use a client whose address gives
 * no answer. The event bus is shared by the whole process, so a Recorder has to exist before the
 * clock reaches the moment an event is due.
 */
#include <QtTest>

#include <supabase/auth.h>
#include <supabase/client.h>
#include <supabase/realtime.h>

#include "services/app_event_bus.h"
#include "services/realtime_sync_service.h"
#include "utils/clock.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Everything the bus delivered, in order, as "remote:<table>" / "saved".
class Recorder {
 public:
  // Both handlers capture this, so a recorder must stay where it was created and not be copied or
  // moved.
  Recorder() {
    m_remote = AppEventBus::instance().on<RemoteDataChangedEvent>(
        [this](const RemoteDataChangedEvent& e) { events << "remote:" + e.table; });
    m_saved = AppEventBus::instance().on<InstanceSavedEvent>([this](const InstanceSavedEvent& e) {
      // The type id is added only when the event carries one; a plain "saved" therefore means that
      // the type is unknown.
      events << (e.recordTypeId ? QStringLiteral("saved:%1").arg(*e.recordTypeId) : "saved");
    });
  }
  // Lets queued deliveries run first, then hands over the list and leaves it empty, so each call
  // returns just what arrived since the one before.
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
  // Refreshing and storing a session are both off, so the client has no background work or saved
  // login that could reach into a test.
  options.autoRefreshToken = false;
  options.persistSession = false;
  return std::make_unique<supabase::Client>(QUrl("http://127.0.0.1:9"), "anon-key", options);
}

}  // namespace

class RealtimeSyncServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void aBurstGivesOneEventAfterTheLastChange() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    // Changes arrive at 0, 100 and so on up to 900 ms, and the clock stands at 1000 after the
    // loop. Every change restarts the wait, so the single report is due at 900 + 400 = 1300.
    for (int i = 0; i < 10; ++i) {
      sync.handleRemoteChange("entity_instances");
      clock.advance(100);
    }
    clock.advance(299);  // 399 ms after the tenth change
    QCOMPARE(recorder.take(), QStringList{});
    clock.advance(1);
    // A change in entity_instances is reported twice, as a remote change and then as a saved
    // record, while the other tables tested here give the remote event alone.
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
    // The first table was last touched at 0 and is due at 400; the second was touched again at 200
    // and is due at 600. This step reaches 400, the next one 600.
    clock.advance(200);
    QCOMPARE(recorder.take(), QStringList{"remote:financial_transactions"});
    clock.advance(200);
    QCOMPARE(recorder.take(), QStringList{"remote:workflow_executions"});
  }

  // The end of the window is exclusive: a change at 3999 ms is hidden and one at 4000 ms is
  // reported. Who made the change plays no part, so another member's change inside the window is
  // hidden too.
  void localWritesHideChangesForFourSeconds_data() {
    QTest::addColumn<QString>("markedTable");
    QTest::addColumn<int>("changeAfterMs");
    QTest::addColumn<QStringList>("events");
    const QStringList none;
    const QStringList reported{"remote:financial_transactions"};
    QTest::newRow("own echo at once") << "financial_transactions" << 0 << none;
    QTest::newRow("another member 3 s later") << "financial_transactions" << 3000 << none;
    QTest::newRow("just inside the window") << "financial_transactions" << 3999 << none;
    QTest::newRow("at the deadline") << "financial_transactions" << 4000 << reported;
    QTest::newRow("5 s later") << "financial_transactions" << 5000 << reported;
    QTest::newRow("another table was marked") << "entity_instances" << 0 << reported;
  }
  void localWritesHideChangesForFourSeconds() {
    QFETCH(QString, markedTable);
    QFETCH(int, changeAfterMs);
    QFETCH(QStringList, events);
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite(markedTable);
    clock.advance(changeAfterMs);
    sync.handleRemoteChange("financial_transactions");
    // In the row at 3999 ms the wait would end at 4399, after the window has closed, and still
    // nothing is reported. The mark is thus tested when the change arrives, not when the wait
    // ends.
    clock.advance(399);
    QCOMPARE(recorder.take(), QStringList{});
    clock.advance(1);
    QCOMPARE(recorder.take(), events);
  }

  void aLaterMarkReplacesTheDeadline() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite("entity_instances");
    clock.advance(3000);
    sync.markLocalWrite("entity_instances");
    clock.advance(3000);  // 6 s after the first mark, 3 s after the second
    // Arrives at 6000 ms. The first mark alone would have expired at 4000, but the second moved
    // the deadline to 7000, so the change is dropped.
    sync.handleRemoteChange("entity_instances");
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  // stop() clears waiting reports but not the record of local writes, so stopping and carrying on
  // within the window does not bring back the echo of one's own write.
  void stopCancelsPendingDebouncesButKeepsMarks() {
    ManualClock clock;
    RealtimeSyncService sync(nullptr, clock);
    Recorder recorder;
    sync.markLocalWrite("calendar_events");
    sync.handleRemoteChange("entity_instances");
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();
    QVERIFY(!sync.hasPendingDebounce());
    // Well past the 400 ms wait, so a timer that survived stop() would have fired by now.
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
    sync.handleRemoteChange("calendar_events");  // still inside the mark's window
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});
  }

  void startTwiceOpensOneChannel() {
    auto client = offlineClient();
    RealtimeSyncService sync(client.get());
    sync.start("ws-1");
    auto* first = sync.channel();
    QVERIFY(first);
    QCOMPARE(first->name(), QString("ws-sync:ws-1"));
    sync.start("ws-1");
    // The same pointer shows that the second start left the running channel alone and did not
    // close and reopen it.
    QCOMPARE(sync.channel(), first);
    QCOMPARE(client->realtime().channels().size(), 1);

    sync.start("ws-2");  // the old channel goes first
    // The count stays at one, so the channel of the first workspace was removed from the client
    // and not merely forgotten by the service.
    QCOMPARE(client->realtime().channels().size(), 1);
    QCOMPARE(client->realtime().channels().first()->name(), QString("ws-sync:ws-2"));
    QCOMPARE(sync.workspaceId(), std::optional<QString>("ws-2"));

    sync.stop();
    QVERIFY(!sync.hasChannel());
    QVERIFY(!sync.workspaceId());
    QCOMPARE(client->realtime().channels().size(), 0);
  }

  // An owner is any QObject passed to start; its destruction acts like stop(). No event loop runs
  // between the delete and the checks, so the service has to react at once.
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
    // The change reported before the owner went away must not surface afterwards.
    clock.advance(1000);
    QCOMPARE(recorder.take(), QStringList{});

    // Another owner taking over the same workspace keeps it running past the first one.
    auto* first = new QObject;
    auto* second = new QObject;
    sync.start("ws-1", first);
    // Starting the same workspace again keeps the channel but hands it to the new owner, so
    // deleting the first one no longer stops it while deleting the second does.
    sync.start("ws-1", second);
    delete first;
    QVERIFY(sync.hasChannel());
    delete second;
    QVERIFY(!sync.hasChannel());
  }

  void stopsOnSignOutOrAnotherUser_data() {
    // The event travels as an int and is cast back in the test, which spares the enum a metatype
    // registration.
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
    // The signal is raised by hand in place of a real login. The signed-out row carries the same
    // user id as the client, so the event alone must stop the service; in the signed-in row it is
    // the different id that does.
    emit client->auth().authStateChanged(supabase::AuthEvent(event), session);
    QCOMPARE(sync.hasChannel(), keepsRunning);
    QCOMPARE(client->realtime().channels().size(), keepsRunning ? 1 : 0);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(RealtimeSyncServiceTest)
#include "realtime_sync_service_test.moc"
