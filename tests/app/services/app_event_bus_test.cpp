/*
 * Checks the event bus that parts of the application use to tell each other about changes. Firing
 * only queues an event; listeners run when the event loop next turns, so the tests call
 * processEvents to deliver and use the gap before it to add, cancel or destroy listeners. The bus
 * is one instance shared by all tests, so each keeps its subscription handles in locals and
 * compares listener counts with a starting value.
 */
#include <QtTest>

#include "services/app_event_bus.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// A subclass, to check that listeners of a base type receive it.
class SpecialSavedEvent : public InstanceSavedEvent {
 public:
  using InstanceSavedEvent::InstanceSavedEvent;
};

}  // namespace

class AppEventBusTest : public QObject {
  Q_OBJECT

 private slots:
  void deliversAfterTheCurrentStepToCurrentListenersOnly() {
    auto& bus = AppEventBus::instance();
    QStringList received;
    auto early =
        bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent& e) { received << "early:" + e.table; });

    bus.fire(RemoteDataChangedEvent(QStringLiteral("entity_instances")));
    QVERIFY(received.isEmpty());  // not synchronous

    // Subscribes while the first event is queued but not delivered, so it must get the second
    // event only.
    auto late = bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent& e) { received << "late:" + e.table; });
    QCoreApplication::processEvents();
    QCOMPARE(received, QStringList{"early:entity_instances"});

    bus.fire(RemoteDataChangedEvent(QStringLiteral("calendar_events")));
    QCoreApplication::processEvents();
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(received, (QStringList{"early:entity_instances", "early:calendar_events", "late:calendar_events"}));
  }

  void filtersByTypeIncludingSubclasses() {
    auto& bus = AppEventBus::instance();
    QList<std::optional<qint64>> saved;
    int remote = 0;
    auto s1 = bus.on<InstanceSavedEvent>([&](const InstanceSavedEvent& e) { saved << e.recordTypeId; });
    auto s2 = bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent&) { ++remote; });
    int any = 0;
    auto s3 = bus.on<AppEvent>([&](const AppEvent&) { ++any; });

    // The id is 2^53 + 1, which a double cannot hold; passing through one would turn it into
    // 9007199254740992.
    bus.fire(InstanceSavedEvent(std::optional<qint64>(9007199254740993LL)));
    bus.fire(SpecialSavedEvent());
    bus.fire(RemoteDataChangedEvent(QStringLiteral("workflow_executions")));
    QCoreApplication::processEvents();

    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0], std::optional<qint64>(9007199254740993LL));
    QVERIFY(!saved[1].has_value());
    QCOMPARE(remote, 1);
    // The AppEvent listener gets all three events, while the InstanceSavedEvent one gets two, the
    // subclass included.
    QCOMPARE(any, 3);
  }

  void cancelledOrDisposedListenersGetNothingAlreadyFired() {
    auto& bus = AppEventBus::instance();
    const int before = bus.listenerCount();
    int handleCalls = 0;
    int contextCalls = 0;
    auto sub = bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent&) { ++handleCalls; });
    auto* context = new QObject;
    // No handle is kept here: this subscription is tied to the context object and ends when that
    // is deleted.
    bus.on<RemoteDataChangedEvent>(context, [&](const RemoteDataChangedEvent&) { ++contextCalls; });
    QCOMPARE(bus.listenerCount(), before + 2);

    bus.fire(RemoteDataChangedEvent(QStringLiteral("financial_transactions")));
    sub.cancel();
    delete context;
    // The count drops at once, before the loop delivers the queued event.
    QCOMPARE(bus.listenerCount(), before);
    QCoreApplication::processEvents();
    QCOMPARE(handleCalls, 0);
    QCOMPARE(contextCalls, 0);

    // A moved handle keeps exactly one live subscription.
    int movedCalls = 0;
    AppEventSubscription moved;
    {
      // The inner scope destroys the moved-from handle, which must not end the subscription now
      // held by moved.
      auto original = bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent&) { ++movedCalls; });
      moved = std::move(original);
    }
    QVERIFY(moved.isActive());
    bus.fire(RemoteDataChangedEvent(QStringLiteral("x")));
    QCoreApplication::processEvents();
    QCOMPARE(movedCalls, 1);
  }

  void aThrowingListenerDoesNotStopTheOthers() {
    auto& bus = AppEventBus::instance();
    int calls = 0;
    auto bad = bus.on<RemoteDataChangedEvent>([](const RemoteDataChangedEvent&) { throw std::runtime_error("boom"); });
    auto good = bus.on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent&) { ++calls; });
    // Has to be set before the event is delivered; QtTest also fails the test if the announced
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "[AppEventBus] listener failed: boom");
    bus.fire(RemoteDataChangedEvent(QStringLiteral("entity_instances")));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(AppEventBusTest)
#include "app_event_bus_test.moc"
