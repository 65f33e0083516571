/*
 * Checks how a change event on the bus, or a return to the foreground, turns into a screen reload
 * after 250 ms of quiet. Most cases fire an event through changed(), move a ManualClock by hand
 * and count how often the reload callable ran. Gate keeps a reload suspended, so that triggers, or
 * the loss of the owner, can arrive in the middle of it. The bus is shared by the whole process,
 * so each helper has to go with its owner before the next case fires events.
 */
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include "services/app_event_bus.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "utils/clock.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Holds a reload open until the test releases it.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// Stands in for a screen: an owner object, its mixin and a counting reload. The callable captures
// this, so a Screen must stay at one address and outlive any reload it has running.
struct Screen {
  explicit Screen(ManualClock& clock, QStringList tables = {"entity_instances"}) {
    widget = new QObject;
    mixin = new RealtimeRefreshMixin(
        widget, std::move(tables), [this]() { return reload(); }, clock);
  }
  // Nothing deletes the mixin itself; it is expected to go with the widget. This body runs before
  // the members are destroyed, so gate and the counters still exist while that happens.
  ~Screen() { delete widget; }

  // started rises before the wait and finished after it, so started 1 with finished 0 means a
  // reload is suspended at the gate. With block false the body runs through without waiting.
  QCoro::Task<void> reload() {
    ++started;
    if (block) co_await qCoro(&gate, &Gate::opened);
    if (failLater) throw std::runtime_error("falha de rede");
    ++finished;
  }

  QObject* widget = nullptr;
  RealtimeRefreshMixin* mixin = nullptr;
  Gate gate;
  bool block = false;
  bool failLater = false;
  int started = 0;
  int finished = 0;
};

// The event must be delivered before the caller advances the clock, otherwise the quiet period
// would not have begun and the advance would count for nothing.
void changed(const QString& table) {
  AppEventBus::instance().fire(RemoteDataChangedEvent(table));
  QCoreApplication::processEvents();  // bus delivery happens after the current step
}

}  // namespace

class RealtimeRefreshMixinTest : public QObject {
  Q_OBJECT

 private slots:
  // Changes at 0, 100 and 200 ms each restart the wait, so the reload is due at 200 + 250 = 450
  // ms: none at 449, one at 450.
  void burstReloadsOnceAfterTheQuietPeriod() {
    ManualClock clock;
    Screen screen(clock);
    changed("entity_instances");
    clock.advance(100);
    changed("entity_instances");
    clock.advance(100);
    changed("entity_instances");
    clock.advance(249);
    QCOMPARE(screen.started, 0);
    clock.advance(1);
    QCOMPARE(screen.started, 1);
    clock.advance(5000);
    QCOMPARE(screen.started, 1);
  }

  // No clock is passed, so the default one runs in real time. The 2000 ms is only an upper limit
  // for the wait; both changes must still end in a single call.
  void worksOnTheRealClock() {
    auto* owner = new QObject;
    int calls = 0;
    auto* mixin = new RealtimeRefreshMixin(owner, {"calendar_events"}, [&]() -> QCoro::Task<void> {
      ++calls;
      co_return;
    });
    QSignalSpy refreshed(mixin, &RealtimeRefreshMixin::refreshed);
    changed("calendar_events");
    changed("calendar_events");
    QVERIFY(refreshed.wait(2000));
    QCOMPARE(calls, 1);
    delete owner;
  }

  void onlyItsOwnTablesCount_data() {
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("changedTable");
    QTest::addColumn<int>("reloads");
    QTest::newRow("editor, own table") << QStringList{"entity_instances"} << "entity_instances" << 1;
    QTest::newRow("editor, transactions") << QStringList{"entity_instances"} << "financial_transactions" << 0;
    QTest::newRow("transactions screen") << QStringList{"financial_transactions"} << "financial_transactions" << 1;
    QTest::newRow("workflows screen, records changed") << QStringList{"workflow_executions"} << "entity_instances" << 0;
    QTest::newRow("two tables") << QStringList{"workflow_executions", "entity_instances"} << "entity_instances" << 1;
  }
  void onlyItsOwnTablesCount() {
    QFETCH(QStringList, tables);
    QFETCH(QString, changedTable);
    QFETCH(int, reloads);
    ManualClock clock;
    Screen screen(clock, tables);
    changed(changedTable);
    // Far past the quiet period, so a count of 0 means the change was ignored and not merely still
    // waiting.
    clock.advance(1000);
    QCOMPARE(screen.started, reloads);
  }

  // The running reload may have read before the change: one more follows it, however many
  // triggers fell due meanwhile.
  void aTriggerDueDuringAReloadRunsOnceAfterIt() {
    ManualClock clock;
    Screen screen(clock);
    screen.block = true;
    changed("entity_instances");
    clock.advance(250);
    QCOMPARE(screen.started, 1);
    QVERIFY(screen.mixin->isRefreshing());

    // Each round schedules a timer that falls due with the gate still closed. It may not start a
    // second reload, so started stays 1 and nothing is left pending, yet the trigger has to be
    // remembered.
    for (int i = 0; i < 3; ++i) {
      changed("entity_instances");  // schedules a new timer while the reload runs
      QVERIFY(screen.mixin->isPending());
      clock.advance(250);  // it falls due while the reload still runs
    }
    QCOMPARE(screen.started, 1);
    QVERIFY(!screen.mixin->isPending());

    // Cleared before the gate opens, so the follow-up reload does not suspend at a gate nobody
    // opens again.
    screen.block = false;
    emit screen.gate.opened();
    QTRY_COMPARE(screen.finished, 1);
    QTRY_VERIFY(screen.mixin->isPending());  // the one more, after a quiet period
    clock.advance(250);
    QTRY_COMPARE(screen.finished, 2);
    QCOMPARE(screen.started, 2);
    clock.advance(1000);
    QCOMPARE(screen.started, 2);
  }

  // Coming back to the foreground counts; the first activation (the window appearing) does not.
  void resumeCountsAsAChange_data() {
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("reloads");
    const int active = Qt::ApplicationActive, inactive = Qt::ApplicationInactive, hidden = Qt::ApplicationHidden,
              suspended = Qt::ApplicationSuspended;
    QTest::newRow("first activation") << QList<int>{active} << 0;
    QTest::newRow("back from inactive") << QList<int>{active, inactive, active} << 1;
    QTest::newRow("back from hidden") << QList<int>{inactive, active, hidden, active} << 1;
    QTest::newRow("back from suspended") << QList<int>{active, suspended, active} << 1;
    QTest::newRow("leaving") << QList<int>{active, inactive} << 0;
    QTest::newRow("away only") << QList<int>{inactive, hidden, suspended} << 0;
  }
  void resumeCountsAsAChange() {
    QFETCH(QList<int>, states);
    QFETCH(int, reloads);
    ManualClock clock;
    Screen editor(clock, {"entity_instances"});
    Screen transactions(clock, {"financial_transactions"});
    // Emits the signal without changing the application's real state. All the states arrive at the
    // same clock time, so several triggers would merge into one reload and the count can only be 0
    // or 1.
    for (int state : states) emit qGuiApp->applicationStateChanged(Qt::ApplicationState(state));
    clock.advance(249);
    QCOMPARE(editor.started, 0);
    clock.advance(1);
    QCOMPARE(editor.started, reloads);
    // The two screens watch different tables and reload alike: a resume is not tied to any table.
    QCOMPARE(transactions.started, reloads);
  }

  void aFailedReloadLeavesTheScreenReady_data() {
    QTest::addColumn<bool>("throwAtOnce");
    QTest::newRow("fails later") << false;
    QTest::newRow("throws at once") << true;
  }
  void aFailedReloadLeavesTheScreenReady() {
    QFETCH(bool, throwAtOnce);
    ManualClock clock;
    auto* owner = new QObject;
    int calls = 0;
    bool fail = true;
    // This callable is not a coroutine itself, it only returns one. A throw at its top therefore
    // leaves the call directly, before any task exists, while the inner throw surfaces through the
    // task.
    auto* mixin = new RealtimeRefreshMixin(
        owner, {"financial_transactions"},
        [&]() -> QCoro::Task<void> {
          ++calls;
          if (fail && throwAtOnce) throw std::runtime_error("sem conexão");
          // The flag is passed as a parameter because parameters are copied into the coroutine
          // frame. A capture would belong to the temporary lambda, which is gone by the time the
          // sleep ends.
          return [](bool failing) -> QCoro::Task<void> {
            const auto delay = std::chrono::milliseconds(1);
            co_await QCoro::sleepFor(delay);
            if (failing) throw std::runtime_error("sem conexão");
          }(fail);
        },
        clock);
    QSignalSpy refreshed(mixin, &RealtimeRefreshMixin::refreshed);
    // The test also fails if this warning never comes. It is expected once, for the first reload
    // only.
    QTest::ignoreMessage(QtWarningMsg, "[RealtimeRefreshMixin] reload failed: sem conexão");
    changed("financial_transactions");
    clock.advance(250);
    // refreshed is emitted after a failed reload too. The 1 ms sleep runs on a real timer, so the
    // event loop has to spin here.
    QTRY_COMPARE(refreshed.count(), 1);
    QVERIFY(!mixin->isRefreshing());

    fail = false;
    changed("financial_transactions");
    clock.advance(250);
    QTRY_COMPARE(refreshed.count(), 2);
    QCOMPARE(calls, 2);
    delete owner;
  }

  void nothingFiresAfterTheScreenIsGone() {
    ManualClock clock;
    auto screen = std::make_unique<Screen>(clock);
    changed("entity_instances");
    QVERIFY(screen->mixin->isPending());
    screen.reset();
    // The timer must be cancelled, not just left to do nothing: its callable points into the
    // destroyed Screen.
    QCOMPARE(clock.pendingCount(), 0);
    clock.advance(1000);
    changed("entity_instances");
    clock.advance(1000);  // no crash, nothing scheduled

    // Disposed explicitly: later events schedule nothing.
    Screen other(clock);
    other.mixin->dispose();
    changed("entity_instances");
    QVERIFY(!other.mixin->isPending());
    clock.advance(1000);
    QCOMPARE(other.started, 0);
  }

  void aRunningReloadOutlivesItsScreen() {
    ManualClock clock;
    Gate gate;
    int finished = 0;
    auto* owner = new QObject;
    new RealtimeRefreshMixin(
        owner, {"entity_instances"},
        [&gate, &finished, counter = std::make_shared<int>(0)]() -> QCoro::Task<void> {
          // After the wait the body reads its captures through the lambda object, so the callable
          // has to be kept alive until the coroutine ends, even though its owner is deleted in
          // between.
          co_await qCoro(&gate, &Gate::opened);
          ++*counter;  // a capture of the callable, touched after the helper is gone
          finished = *counter;
        },
        clock);
    changed("entity_instances");
    clock.advance(250);
    delete owner;
    emit gate.opened();
    QTRY_COMPARE(finished, 1);
  }
};

// The resume cases emit through qGuiApp, which needs a GUI application object, so the guiless main
// would not do here.
BRIVANTA_TEST_MAIN(RealtimeRefreshMixinTest)
#include "realtime_refresh_mixin_test.moc"
