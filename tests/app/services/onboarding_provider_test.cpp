// The onboarding provider over a scripted backend and a manual clock: which tasks are visible
// and done, the derived counts, which events lead to a read, the debounce, workspace switches
// (including a slow read of the workspace just left) and optimistic writes that fail.
#include <QtTest>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

#include "services/backend/app_error.h"
#include "services/app_event_bus.h"
#include "services/onboarding_provider.h"
#include "task_wait.h"
#include "test_gate.h"
#include "utils/clock.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// The backend's procedures over statuses held per workspace; reads of a workspace in `held`
// wait for the gate, and the operations in `failing` throw. What still waits at a gate when
// the provider (which owns this service) goes ends as cancelled.
class ScriptedService : public OnboardingService {
 public:
  ScriptedService() : OnboardingService(nullptr) {}

  // The id comes by value because the coroutine can suspend at the gate, when a reference to the
  // caller's argument might already dangle. The request is logged before any wait, so tests can
  // count a read that is still out.
  QCoro::Task<QJsonObject> fetchStatus(QString workspaceId) override {
    fetched << workspaceId;
    // Answered as the backend stood when asked: a held read misses the writes made meanwhile.
    const QJsonObject answer = statuses.value(workspaceId);
    // Looked up once, at the call: clearing held later does not free a read that already waits,
    // only opening the gate does.
    if (held.contains(workspaceId)) co_await gate.wait();
    if (failing.contains("fetch")) throw AppError(AppError::Kind::Network, "sem rede");
    co_return answer;
  }
  // The status changes only after write() returns, so a held or refused call leaves the backend as
  // it was. The flag prints as 1 or 0, giving log entries such as "setManual explore_help 1".
  // Removing the key before adding it keeps a repeated completion from listing it twice.
  QCoro::Task<void> setManual(QString workspaceId, QString key, bool done) override {
    const QString call = QString("setManual %1 %2").arg(key).arg(done);
    co_await write(call);
    QStringList keys;
    for (const auto& v : statuses[workspaceId]["manual_completed"].toArray()) keys << v.toString();
    keys.removeAll(key);
    if (done) keys << key;
    statuses[workspaceId]["manual_completed"] = QJsonArray::fromStringList(keys);
  }
  // Appends without looking for the key, so each dismissal that goes through adds an entry.
  QCoro::Task<void> dismissTask(QString workspaceId, QString key) override {
    const QString call = "dismiss " + key;
    co_await write(call);
    QJsonArray keys = statuses[workspaceId]["dismissed_tasks"].toArray();
    keys.append(key);
    statuses[workspaceId]["dismissed_tasks"] = keys;
  }
  QCoro::Task<void> setChecklistDismissed(QString workspaceId) override {
    const QString call = "finish";
    co_await write(call);
    statuses[workspaceId]["checklist_dismissed"] = true;
  }

  // Both script and backend state: tests fill it before a read, and writes that go through change
  // it.
  QHash<QString, QJsonObject> statuses;
  QStringList fetched;
  QStringList writes;
  QSet<QString> held;
  QSet<QString> failing;  // "fetch", "setManual", "dismiss", "finish"
  // Writes then stop after being logged, so a test sees the call in writes while statuses still
  // lacks its effect.
  bool holdWrites = false;
  testing::Gate gate;
  testing::Gate writeGate;

 private:
  // Shared path of the three writes: log, wait if held, then fail if asked to. The first word of
  // the call selects the failure, so "setManual explore_help 1" is refused when failing holds
  // "setManual". The check comes after the wait, so a held write obeys what failing contains when
  // the gate opens.
  QCoro::Task<void> write(QString call) {
    writes << call;
    if (holdWrites) co_await writeGate.wait();
    if (failing.contains(call.section(' ', 0, 0))) throw AppError(AppError::Kind::Backend, "recusado (P0001)");
  }
};

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Takes a plain function pointer, so only lambdas without captures can be passed. Keys keep the
// order of the task list, which the comparisons rely on.
QStringList keys(const QList<ResolvedOnboardingTask>& tasks, bool (*pick)(const ResolvedOnboardingTask&)) {
  QStringList out;
  for (const auto& t : tasks)
    if (pick(t)) out << t.task.key;
  return out;
}

// Runs several rounds because an event handled in one can post work for the next. Debounce time is
// not covered: tests move it themselves with clock.advance.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The member order matters. The provider is built from the service and the clock, so both stand
// before it, and members are destroyed in reverse, so the provider goes while the clock still
// exists.
struct Fixture {
  ManualClock clock;
  ScriptedService* service = new ScriptedService;
  OnboardingProvider provider{service, nullptr, clock};

  // Switches to `ws` and waits for its first read.
  void open(const QString& ws, const QJsonObject& status) {
    // Stored before the switch, since the switch itself starts the read. Opening the workspace
    // that is already current would read nothing, so a test that needs a new status uses another
    // id or refresh().
    service->statuses[ws] = status;
    testing::wait(provider.setWorkspace(ws));
  }
};

}  // namespace

class OnboardingProviderTest : public QObject {
  Q_OBJECT

 private slots:
  void resolvesTasksAndDerivedValues_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("autoDone");
    QTest::addColumn<QStringList>("manualDone");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<qreal>("progress");
    QTest::addColumn<bool>("onlyOptional");

    // Dismissing hides company_logo but not first_record, which is required, so 7 of the 8 tasks
    // stay. first_client is done by detection and explore_help by hand: 2 / 7.
    QTest::newRow("skipped required task stays visible")
        << QByteArray(R"({"first_client": true, "manual_completed": ["explore_help"],
                         "dismissed_tasks": ["company_logo", "first_record"]})")
        << QStringList{"company_logo"} << QStringList{"first_client"} << QStringList{"explore_help"} << false << 2.0 / 7
        << false;
    // Only a JSON true counts. The text "true", the number 1 and a plain string where a list
    // belongs are all ignored, which leaves 0 of 8 done.
    QTest::newRow("true as text is not done")
        << QByteArray(R"({"first_document": "true", "first_client": 1, "manual_completed": "explore_help"})")
        << QStringList{} << QStringList{} << QStringList{} << false << 0.0 << false;
    // The six optional tasks vanish and the two required ones are done, so progress is 2 / 2.
    // onlyOptional is true as well, although nothing remains: it asks only that no required task
    // is pending.
    QTest::newRow("every optional task skipped")
        << QByteArray(R"({"first_client": true, "first_record": true,
                         "dismissed_tasks": ["company_logo", "company_profile", "first_document",
                                             "first_transaction", "invite_team", "explore_help"]})")
        << QStringList{"company_logo",      "company_profile", "first_document",
                       "first_transaction", "invite_team",     "explore_help"}
        << QStringList{"first_client", "first_record"} << QStringList{} << true << 1.0 << true;
    // first_record appears twice in the manual list but counts once, so 2 of 8 are done. Both
    // required tasks are among them, hence onlyOptional without complete.
    QTest::newRow("required done, optional pending")
        << QByteArray(R"({"first_client": true, "manual_completed": ["first_record", "first_record"]})")
        << QStringList{} << QStringList{"first_client"} << QStringList{"first_record"} << false << 2.0 / 8 << true;
    // Detection wins over the manual mark: the task appears under autoDone and not under
    // manualDone, and adds 1 to the count, not 2.
    QTest::newRow("auto and manual at once count once")
        << QByteArray(R"({"invite_team": true, "manual_completed": ["invite_team"]})") << QStringList{}
        << QStringList{"invite_team"} << QStringList{} << false << 1.0 / 8 << false;
  }
  void resolvesTasksAndDerivedValues() {
    QFETCH(QByteArray, status);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, autoDone);
    QFETCH(QStringList, manualDone);
    QFETCH(bool, complete);
    QFETCH(qreal, progress);
    QFETCH(bool, onlyOptional);

    Fixture f;
    f.open("ws", QJsonDocument::fromJson(status).object());
    const OnboardingProvider& p = f.provider;
    QVERIFY(p.loaded());
    const QList<ResolvedOnboardingTask> tasks = p.tasks();
    // Built from the definitions minus the hidden keys, so the comparison also demands that
    // visible tasks keep the order of the definitions.
    QStringList expectedVisible;
    for (const OnboardingTask& t : onboardingTasks())
      if (!hidden.contains(t.key)) expectedVisible << t.key;
    QCOMPARE(keys(tasks, [](const ResolvedOnboardingTask&) { return true; }), expectedVisible);
    QCOMPARE(keys(tasks, [](const ResolvedOnboardingTask& t) { return t.autoDone; }), autoDone);
    QCOMPARE(keys(tasks, [](const ResolvedOnboardingTask& t) { return t.done && !t.autoDone; }), manualDone);
    QCOMPARE(p.totalCount(), int(expectedVisible.size()));
    QCOMPARE(p.doneCount(), int(autoDone.size() + manualDone.size()));
    QCOMPARE(p.pendingCount(), p.totalCount() - p.doneCount());
    QCOMPARE(p.isComplete(), complete);
    QCOMPARE(p.progress(), progress);
    QCOMPARE(p.onlyOptionalRemaining(), onlyOptional);
    // No row dismisses the checklist, so here showing depends on completion alone;
    // dismissedAndShouldShow covers the other half.
    QCOMPARE(p.shouldShow(), !complete);
  }

  void taskDefinitions() {
    const QList<OnboardingTask>& tasks = onboardingTasks();
    QCOMPARE(tasks.size(), 8);
    QStringList required, manualOnly;
    for (const auto& t : tasks) {
      if (t.priority == OnboardingPriority::obrigatoria) required << t.key;
      if (!t.autoDetected) manualOnly << t.key;
    }
    // Other tests lean on these two sets: required tasks cannot be hidden by dismissing, and
    // explore_help is the task that only a manual write completes.
    QCOMPARE(required, (QStringList{"first_client", "first_record"}));
    QCOMPARE(manualOnly, QStringList{"explore_help"});
    // Taken by position, so moving the fourth task fails here just as changing its text does.
    QCOMPARE(tasks.at(3).criterion, QString("Pelo menos um registro (fora \"Cliente\") criado."));
  }

  void percentRoundsHalvesAway_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("3 of 7") << 3 << 7 << 43;
    // Eighths are exact in binary, so these rows are true halves. Rounding to the even neighbour
    // would give 12 here and 62 in the next row.
    QTest::newRow("1 of 8 is 12.5") << 1 << 8 << 13;
    QTest::newRow("5 of 8 is 62.5") << 5 << 8 << 63;
    QTest::newRow("none") << 0 << 8 << 0;
    QTest::newRow("all") << 2 << 2 << 100;
  }
  void percentRoundsHalvesAway() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, percent);
    // The conversion to qreal comes before the division; as integers, 3 / 7 would be 0.
    QCOMPARE(OnboardingProvider::percent(qreal(done) / total), percent);
  }

  void dismissedAndShouldShow() {
    Fixture f;
    f.open("ws", json(R"({"checklist_dismissed": "true"})"));
    // The text "true" does not dismiss the checklist, just as it does not complete a task.
    QVERIFY(!f.provider.isDismissed());
    QVERIFY(f.provider.shouldShow());
    testing::wait(f.provider.finishChecklist());
    QVERIFY(f.provider.isDismissed());
    QVERIFY(!f.provider.shouldShow());
    QCOMPARE(f.service->writes, QStringList{"finish"});
  }

  void eventsScheduleARead_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("reads");
    for (const char* t : {"entity_instances", "financial_transactions", "workspace_members", "workspace_invites",
                          "company_profiles", "workspaces"})
      QTest::newRow(t) << QString(t) << true;
    QTest::newRow("calendar_events") << QString("calendar_events") << false;
    QTest::newRow("workflow_executions") << QString("workflow_executions") << false;
    QTest::newRow("empty name") << QString() << false;
  }
  void eventsScheduleARead() {
    QFETCH(QString, table);
    QFETCH(bool, reads);
    Fixture f;
    // Opening already makes one read, so the final count is 2 when the event leads to another and
    // 1 when it does not.
    f.open("ws", {});
    AppEventBus::instance().fire(RemoteDataChangedEvent(table));
    // Lets the event reach the provider first, so that the debounce is running before the clock
    // moves.
    settle();
    f.clock.advance(OnboardingProvider::kDebounceMs);
    settle();
    QCOMPARE(f.service->fetched.size(), reads ? 2 : 1);
  }

  void burstOfSavesReadsOnceAfterTheLast() {
    Fixture f;
    f.open("ws", {});
    // Ten saves, each 100 ms after the one before, alternating between no id and id 7: both forms
    // must restart the wait.
    for (int i = 0; i < 10; ++i) {
      AppEventBus::instance().fire(InstanceSavedEvent(i % 2 ? std::optional<qint64>(7) : std::nullopt));
      settle();
      f.clock.advance(100);
    }
    // The last save was 100 ms ago.
    f.clock.advance(OnboardingProvider::kDebounceMs - 101);
    settle();
    QCOMPARE(f.service->fetched.size(), 1);
    f.clock.advance(1);
    settle();
    QCOMPARE(f.service->fetched.size(), 2);
    // Shows that none of the nine earlier saves left a read of its own behind.
    f.clock.advance(5000);
    settle();
    QCOMPARE(f.service->fetched.size(), 2);
  }

  void releaseStopsReads() {
    // Declared outside the block so that it outlives the provider and can still be advanced
    // afterwards. The service ends with the provider and must not be touched after the block.
    ManualClock clock;
    auto* service = new ScriptedService;
    {
      OnboardingProvider provider(service, nullptr, clock);
      testing::wait(provider.setWorkspace(QString("ws")));
      AppEventBus::instance().fire(InstanceSavedEvent());
      settle();
      // Without a pending read at this point the rest would pass without testing its cancellation.
      QVERIFY(provider.refreshScheduled());
    }
    // Fired when the provider no longer exists, so its subscription to the bus must have ended
    // with it.
    AppEventBus::instance().fire(InstanceSavedEvent());
    settle();
    clock.advance(5000);  // neither the pending nor a new read may run on the gone provider
    QCOMPARE(clock.pendingCount(), 0);
  }

  void setWorkspaceNotifiesOnlyOnChange() {
    Fixture f;
    f.open("a", json(R"({"first_client": true})"));
    QSignalSpy spy(&f.provider, &OnboardingProvider::changed);
    testing::wait(f.provider.setWorkspace(QString("a")));
    // Setting the current workspace again is a no-op: no notice here and no second entry in
    // fetched.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.service->fetched, QStringList{"a"});

    QList<std::pair<bool, int>> seen;  // loaded, done count at each notification
    connect(&f.provider, &OnboardingProvider::changed, this, [&] {
      seen.append({f.provider.loaded(), f.provider.doneCount()});
    });
    f.service->statuses["b"] = json(R"({"first_record": true, "invite_team": true})");
    testing::wait(f.provider.setWorkspace(QString("b")));
    // The first notice comes with the old status already cleared, the second once the read of "b"
    // is in with its two done tasks. A listener therefore never sees the count of "a" under "b".
    QCOMPARE(seen, (QList<std::pair<bool, int>>{{false, 0}, {true, 2}}));

    // No workspace: nothing to read, nothing to show, writes do nothing.
    testing::wait(f.provider.setWorkspace(std::nullopt));
    testing::wait(f.provider.refresh());
    testing::wait(f.provider.dismiss("company_logo"));
    testing::wait(f.provider.markExploreHelp());
    QCOMPARE(f.service->fetched, (QStringList{"a", "b"}));
    QVERIFY(f.service->writes.isEmpty());
    QVERIFY(!f.provider.loaded());
    QVERIFY(!f.provider.shouldShow());
  }

  void failedReadKeepsTheStatus() {
    Fixture f;
    f.open("ws", json(R"({"first_client": true})"));
    f.service->failing << "fetch";
    QSignalSpy spy(&f.provider, &OnboardingProvider::changed);
    // Registered before the refresh, and the test fails if this exact warning does not come, so it
    // also checks that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, "OnboardingProvider.refresh: sem rede");
    testing::wait(f.provider.refresh());
    // The status did not change, so listeners are not woken.
    QCOMPARE(spy.count(), 0);
    QVERIFY(f.provider.loaded());
    QCOMPARE(f.provider.doneCount(), 1);
    // The busy mark must fall on failure too, since a read asked for while another is under way is
    // put off.
    QVERIFY(!f.provider.isRefreshing());
  }

  void failedDismissHidesThenRestores() {
    Fixture f;
    f.open("ws", {});
    // A copy taken before the dismissal, to show that the optimistic change does not alter an
    // object already handed out.
    const QJsonObject before = f.provider.status();
    f.service->failing << "dismiss";
    f.service->holdWrites = true;
    // Kept and not awaited: the write stands at the gate, and the change must be visible before it
    // ends.
    auto run = f.provider.dismiss("company_logo");
    // Hidden at once, on a new status object: what listeners read before is unchanged.
    QCOMPARE(f.provider.totalCount(), 7);
    QVERIFY(!before.contains("dismissed_tasks"));
    // Set before the gate opens, because the warning comes as soon as the refused write resumes.
    QTest::ignoreMessage(QtWarningMsg, "OnboardingProvider.dismiss: recusado (P0001)");
    f.service->writeGate.open();
    // The change is undone by reading again. The backend never stored the dismissal, so the second
    // read brings the hidden task back and the total returns from 7 to 8.
    QTRY_COMPARE(f.service->fetched.size(), 2);
    QTRY_COMPARE(f.provider.totalCount(), 8);
    QVERIFY(!f.provider.isRefreshing());
  }

  void optimisticChangeSurvivesACrossingRead() {
    Fixture f;
    f.open("ws", {});
    f.service->holdWrites = true;
    auto mark = f.provider.markExploreHelp();
    QCOMPARE(f.provider.doneCount(), 1);
    // The layout's refresh right after the mark reads before the write lands.
    testing::wait(f.provider.refresh());
    // The read did go out, and its answer lacks explore_help because the write is still at the
    // gate. The count below stays at 1 only because the provider keeps the unfinished change on
    // top of what it reads.
    QCOMPARE(f.service->fetched.size(), 2);
    QCOMPARE(f.provider.doneCount(), 1);
    f.service->writeGate.open();
    QTRY_COMPARE(f.service->writes, QStringList{"setManual explore_help 1"});
    testing::wait(f.provider.refresh());
    QCOMPARE(f.provider.doneCount(), 1);
    // Undone by hand: it goes back to pending.
    f.service->holdWrites = false;
    // With holdWrites off the undo runs to its end inside the wait.
    testing::wait(f.provider.uncompleteManually("explore_help"));
    QCOMPARE(f.provider.doneCount(), 0);
    QCOMPARE(f.service->writes.last(), QString("setManual explore_help 0"));
  }

  void writeEndingDuringAStaleReadIsKept() {
    Fixture f;
    f.open("ws", {});
    // Only reads are held, so the dismissal below can finish while the refresh is still out.
    f.service->held << "ws";
    // The service takes its answer now, before the dismissal exists, and delivers it once the gate
    // opens.
    auto read = f.provider.refresh();
    testing::wait(f.provider.dismiss("invite_team"));  // stored while the read is out
    QCOMPARE(f.service->writes, QStringList{"dismiss invite_team"});
    f.service->gate.open();
    QTRY_VERIFY(!f.provider.isRefreshing());
    // The late answer does not contain the dismissal, yet the total stays 7: a write that ended
    // after the read began must still be applied to its result.
    QCOMPARE(f.provider.totalCount(), 7);
    // The next read sees the stored change on its own.
    f.service->held.clear();
    testing::wait(f.provider.refresh());
    QCOMPARE(f.provider.totalCount(), 7);
  }

  void writesReachTheBackendInOrder() {
    Fixture f;
    f.open("ws", {});
    f.service->holdWrites = true;
    auto done = f.provider.completeManually("explore_help");
    auto undone = f.provider.uncompleteManually("explore_help");
    // Both changes show at once and the later one wins, although neither has been stored yet.
    QCOMPARE(f.provider.doneCount(), 0);
    // The undo waits for the completion to be stored.
    QCOMPARE(f.service->writes, QStringList{"setManual explore_help 1"});
    // Frees the completion. The undo starts only then and stops at the gate in its turn, which is
    // why the gate is opened a second time below.
    f.service->writeGate.open();
    QTRY_COMPARE(f.service->writes, (QStringList{"setManual explore_help 1", "setManual explore_help 0"}));
    f.service->writeGate.open();
    testing::wait(std::move(done));
    testing::wait(std::move(undone));  // both stored: the read below sees them
    f.service->holdWrites = false;
    testing::wait(f.provider.refresh());
    QCOMPARE(f.provider.doneCount(), 0);
  }

  // The provider goes while a write is out and another waits for its turn: both end with it,
  // none stays suspended for good.
  void writesUnderWayEndWithTheProvider() {
    // On the heap so that the test can end the provider and its service halfway while still
    // holding the two tasks.
    auto f = std::make_unique<Fixture>();
    f->open("ws", {});
    f->service->holdWrites = true;
    auto done = f->provider.completeManually("explore_help");
    auto undone = f->provider.uncompleteManually("explore_help");
    // The first task waits at the write gate, the second for the first one to finish: two
    // different kinds of waiting that must both end.
    QVERIFY(!done.isReady());
    QVERIFY(!undone.isReady());
    f.reset();
    // No settle() after the reset, so both tasks must finish during the destruction itself and not
    // in a later round of events.
    QVERIFY(done.isReady());
    QVERIFY(undone.isReady());
  }

  void markExploreHelpWritesOnlyOnce() {
    Fixture f;
    // The backend already lists the task, so marking has nothing to store.
    f.open("ws", json(R"({"manual_completed": ["explore_help"]})"));
    testing::wait(f.provider.markExploreHelp());
    QVERIFY(f.service->writes.isEmpty());
    f.open("other", {});
    testing::wait(f.provider.markExploreHelp());
    // The second mark finds the completion made by the first and sends nothing, so one entry is
    // logged in all.
    testing::wait(f.provider.markExploreHelp());
    QCOMPARE(f.service->writes, QStringList{"setManual explore_help 1"});
  }

  void slowReadOfTheOldWorkspaceDoesNotLeak() {
    Fixture f;
    f.service->statuses["old"] = json(R"({"first_client": true, "first_record": true})");
    f.service->statuses["new"] = json(R"({"invite_team": true})");
    f.service->held << "old";
    // Not awaited: the read of "old" stops at the gate and leaves the provider busy for the next
    // switch.
    auto first = f.provider.setWorkspace(QString("old"));
    QVERIFY(f.provider.isRefreshing());
    QList<QJsonObject> seen;
    // Connected after the switch to "old", so seen collects the status at every notice from the
    // switch to "new" onwards.
    connect(&f.provider, &OnboardingProvider::changed, this, [&] { seen << f.provider.status(); });
    auto second = f.provider.setWorkspace(QString("new"));
    // The new workspace's own read was dropped as busy; it runs once the old read ends.
    QCOMPARE(f.service->fetched, QStringList{"old"});
    f.service->gate.open();
    // The answer for "old" arrives first and must not count as loaded; the provider gets there
    // only with the read of "new" that follows.
    QTRY_VERIFY(f.provider.loaded());
    QVERIFY(!f.provider.isRefreshing());
    QCOMPARE(f.service->fetched, (QStringList{"old", "new"}));
    QCOMPARE(f.provider.status(), f.service->statuses["new"]);
    // Only the status of "old" has first_client, so its presence in any notice would mean that the
    // late answer had been shown under "new".
    for (const QJsonObject& status : seen) QVERIFY(!status.contains("first_client"));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(OnboardingProviderTest)
#include "onboarding_provider_test.moc"
