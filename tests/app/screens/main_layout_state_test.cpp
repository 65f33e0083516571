// The main layout's state without widgets or backend: which outgoing views are flushed over
// sequences of selections, the checklist's tasks, the stored section states, the layout
// flags over window widths, and the profile load's rules (newest run wins, creation opened
// once, lock and what's new) over doubles of the reads.
#include <QtTest>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoroTimer>

#include "screens/main_layout_state.h"
#include "services/backend/realtime_sync_service.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace std::chrono_literals;

namespace {

// An empty category or system code leaves that field of the row untouched instead of storing an
// empty string, which is how the tests make types without a category or code.
CustomEntityRow typeRow(qint64 id, const QString& templateType = "entidade", const QString& category = "geral",
                        const QString& systemCode = QString()) {
  CustomEntityRow row;
  row.id = id;
  row.name = QStringLiteral("Tipo %1").arg(id);
  row.templateType = templateType;
  if (!category.isEmpty()) row.entityCategory = category;
  if (!systemCode.isEmpty()) row.systemCode = systemCode;
  return row;
}

// With std::nullopt as the name the profile has none, and the state then falls back to "Usuário",
// as startChoosesTheWorkspace checks.
UserProfile profileNamed(std::optional<QString> fullName, bool lock = false) {
  UserProfile p;
  p.fullName = std::move(fullName);
  p.screenLockEnabled = lock;
  return p;
}

WorkspaceRow membership(const QString& id, const QString& name) {
  WorkspaceRow w;
  w.id = id;
  w.name = name;
  return w;
}

// Reads answered from fields the test sets; each read may wait first.
struct FakeBackend {
  // Resetting this stands for nobody being signed in; tests do so to keep a profile load from
  // running behind the calls they check.
  std::optional<SignedInUser> user = SignedInUser{"user-1", "ana@example.com"};
  std::optional<UserProfile> profile = profileNamed("Ana");
  QList<WorkspaceRow> memberships;
  QList<CustomEntityRow> types;
  int membershipReads = 0;
  int membershipAnswers = 0;  // what a profile load does after its memberships runs on at once
  std::function<std::chrono::milliseconds(int)> membershipDelay;  // by read number

  // The lambdas capture this and read the fields when called, so a test can change the answers
  // between loads of one state. The backend must stay in place for as long as a state holds these
  // reads.
  MainLayoutReads reads() {
    MainLayoutReads r;
    r.user = [this] { return user; };
    r.profile = [this](QString) -> QCoro::Task<std::optional<UserProfile>> { co_return profile; };
    r.memberships = [this](QString) -> QCoro::Task<QList<WorkspaceRow>> {
      // Counted before the first suspension, so the number follows the order of asking, not of
      // answering. membershipDelay depends on that to slow one chosen read.
      const int n = ++membershipReads;
      const QList<WorkspaceRow> answer = memberships;  // as the backend had it when asked
      if (membershipDelay) {
        const auto delay = membershipDelay(n);
        // The counter below is reached through the lambda's captured this after the pause, so the
        // object holding this lambda has to live until the wait is over.
        co_await QCoro::sleepFor(delay);
      }
      ++membershipAnswers;
      co_return answer;
    };
    r.recordTypes = [this](QString) -> QCoro::Task<QList<CustomEntityRow>> { co_return types; };
    return r;
  }
};

// Members are destroyed in reverse order: the state goes first, while the backend its reads point
// into and the directory with its settings file still exist. Keep state last. Several states made
// from one fixture share the settings file, which is how the tests play a restart.
struct Fixture {
  QTemporaryDir dir;
  FakeBackend backend;
  MainLayoutHooks hooks;
  std::unique_ptr<MainLayoutState> state;
  QString settingsFile() const { return dir.filePath("prefs.ini"); }
  MainLayoutState& make(RealtimeSyncService* sync = nullptr) {
    // The new state is built before the assignment destroys the old one, so a reference from an
    // earlier make() dangles after the next call. Hooks and the signed-in user are set before this
    // call by the tests that need them.
    state = std::make_unique<MainLayoutState>(backend.reads(), hooks, sync, nullptr, settingsFile());
    return *state;
  }
};

}  // namespace

// Each private slot runs as a test, with its rows from the slot of the same name ending in _data.
// Tests that need a state build their own Fixture, so none depends on what another left behind.
class MainLayoutStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Steps: "e<type>/<record>" shows that record ("e<type>" the type without a record), "v<n>"
  // chooses view n from the menu, "w" shows the workflows. Each step's expected flush:
  // "-" nothing, "e<token>" the editor made at that token (in order of first use), "v<n>" view
  // n left (the workflows are 7).
  void flushesTheOutgoingView_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("flushes");
    QTest::newRow("the same record again") << QStringList{"e5/7", "e5/7"} << QStringList{"-", "-"};
    QTest::newRow("another record of the type") << QStringList{"e5/5", "e5/7"} << QStringList{"-", "e1"};
    // A single number such as type * 100000 + record would be 200000 for both steps and make them
    // look like one editor. The expected e1 shows that type and record are compared separately.
    QTest::newRow("ids past 100000 stay apart") << QStringList{"e1/100000", "e2/0"} << QStringList{"-", "e1"};
    QTest::newRow("type without a record, then a record") << QStringList{"e2", "e2/9"} << QStringList{"-", "e1"};
    QTest::newRow("editor to another view") << QStringList{"e3/1", "v10"} << QStringList{"-", "e1"};
    // Record 3/1 gets token 1 and 3/2 gets token 2. The third step leaves 3/2, so token 2 is
    // flushed; returning to 3/1 asks nothing of its own editor.
    QTest::newRow("back to an earlier record") << QStringList{"e3/1", "e3/2", "e3/1"} << QStringList{"-", "e1", "e2"};
    QTest::newRow("leaving the workflows") << QStringList{"w", "v4"} << QStringList{"-", "v7"};
    QTest::newRow("workflows stay") << QStringList{"w", "w"} << QStringList{"-", "-"};
    // Each step flushes only what was on screen just before it: the last one names view 7, since
    // the editor was already flushed on the way to the workflows.
    QTest::newRow("editor, workflows, editor") << QStringList{"e1/1", "w", "e1/1"} << QStringList{"-", "e1", "v7"};
    // View 1 is the record editor's own index, but choosing it from the menu drops the selected
    // type, so the open record still counts as left.
    QTest::newRow("view 1 without a type") << QStringList{"e4/4", "v1"} << QStringList{"-", "e1"};
  }
  void flushesTheOutgoingView() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, flushes);
    Fixture f;
    MainLayoutState& state = f.make();
    QStringList seen;
    for (const QString& step : steps) {
      if (step == "w") {
        state.navigation()->openWorkflowsAt(0);
      } else if (step.startsWith('v')) {
        state.navigation()->selectMenuScreen(step.mid(1).toInt());
      } else {
        const QStringList ids = step.mid(1).split('/');
        // The step text puts the type first, while openDocument takes the record id first and the
        // type id second: "e5/7" becomes openDocument(7, 5, ...).
        if (ids.size() == 1) state.navigation()->openRecords(typeRow(ids.at(0).toLongLong()));
        else state.navigation()->openDocument(ids.at(1).toLongLong(), ids.at(0).toLongLong(), "Tipo", "entidade");
      }
      // Asked once after each step, as the plan describes the move from the previous view to the
      // current one. In every row the first step expects "-", so leaving the starting view flushes
      // nothing.
      const FlushPlan plan = state.navigation()->autoSaveOutgoingRecord();
      QStringList parts;
      if (plan.editorToken) parts << QStringLiteral("e%1").arg(*plan.editorToken);
      if (plan.leftView) parts << QStringLiteral("v%1").arg(*plan.leftView);
      // A plan that names both an editor and a view is joined as "e1+v7", which matches no
      // expected value, so a double flush fails the row instead of hiding behind one half.
      seen << (parts.isEmpty() ? QStringLiteral("-") : parts.join('+'));
    }
    QCOMPARE(seen, flushes);
  }

  void designerChangeDropsOnlyThatTypesEditors() {
    Fixture f;
    MainLayoutState& state = f.make();
    // editorToken hands out a token on first use and the same one afterwards, so these three calls
    // also register the editors.
    const int a = state.navigation()->editorToken({1, 5});
    const int b = state.navigation()->editorToken({1, 0});
    // Type 100001 starts with the same digit as type 1 and leaves 1 when divided by 100000, so a
    // match on less than the whole type id would wrongly drop this editor too.
    const int c = state.navigation()->editorToken({100001, 5});
    state.designerChanged(1);
    // Checked with hasEditorToken, because editorToken would create the missing entry and hide the
    // drop.
    QVERIFY(!state.navigation()->hasEditorToken({1, 5}));
    QVERIFY(!state.navigation()->hasEditorToken({1, 0}));
    QCOMPARE(state.navigation()->editorToken({100001, 5}), c);
    // The type's records open in fresh editors afterwards.
    const int again = state.navigation()->editorToken({1, 5});
    // A dropped token must not be handed out again, or the fresh editor could be taken for one
    // that was open before the designer's change.
    QVERIFY(again != a && again != b && again != c);
  }

  void runsTheChecklistTasks_data() {
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("withTypes");
    QTest::addColumn<int>("view");
    QTest::addColumn<qint64>("entityId");  // -1: none
    QTest::addColumn<int>("settingsOpens");
    QTest::addColumn<int>("helpMarks");
    QTest::newRow("logo") << "company_logo" << true << 11 << qint64(-1) << 1 << 0;
    QTest::newRow("profile") << "company_profile" << false << 11 << qint64(-1) << 1 << 0;
    // Type 12 is chosen although 11 comes first in the list: 11 is an "entidade" too, but of the
    // catalogue and without the client system code.
    QTest::newRow("client type") << "first_client" << true << 1 << qint64(12) << 0 << 0;
    // With no client type to open, the task falls back to the records hub, view 15, and selects no
    // type.
    QTest::newRow("no client type") << "first_client" << false << 15 << qint64(-1) << 0 << 0;
    QTest::newRow("record") << "first_record" << true << 15 << qint64(-1) << 0 << 0;
    // Two document types are loaded, 30 and 31; the first in the list is opened. Without one, the
    // row below expects view 2 instead.
    QTest::newRow("document type") << "first_document" << true << 1 << qint64(30) << 0 << 0;
    QTest::newRow("no document type") << "first_document" << false << 2 << qint64(-1) << 0 << 0;
    QTest::newRow("transaction") << "first_transaction" << true << 4 << qint64(-1) << 0 << 0;
    QTest::newRow("team") << "invite_team" << true << 9 << qint64(-1) << 0 << 0;
    QTest::newRow("help") << "explore_help" << true << 13 << qint64(-1) << 0 << 1;
    // An unknown task leaves the view where it was, on the dashboard (10), and is the one row that
    // expects no refresh of the checklist.
    QTest::newRow("unknown") << "dance" << true << 10 << qint64(-1) << 0 << 0;
  }
  void runsTheChecklistTasks() {
    QFETCH(QString, task);
    QFETCH(bool, withTypes);
    QFETCH(int, view);
    QFETCH(qint64, entityId);
    QFETCH(int, settingsOpens);
    QFETCH(int, helpMarks);
    Fixture f;
    f.backend.user.reset();  // no profile load: only the menu read matters here
    if (withTypes)
      f.backend.types = {typeRow(11, "entidade", "catalogo"), typeRow(12, "entidade", "contato", "CLIENTE_PADRAO"),
                         typeRow(30, "documento", QString()), typeRow(31, "documento", QString())};
    else f.backend.types = {typeRow(11, "entidade", "catalogo")};
    int marks = 0, refreshes = 0;
    f.hooks.onboardingMarkExploreHelp = [&] { ++marks; };
    f.hooks.onboardingRefresh = [&] { ++refreshes; };
    MainLayoutState& state = f.make();
    state.switchWorkspaceFromSettings("ws-1");
    // The tasks pick their type from the loaded menu lists, so the read has to finish before the
    // task runs.
    testing::wait(state.loadMenuEntities());
    state.runOnboardingTask(task);
    QCOMPARE(state.navigation()->selectedIndex(), view);
    // -1 stands for no selected type, matching the table's entityId column.
    QCOMPARE(state.navigation()->selectedEntity() ? state.navigation()->selectedEntity()->id : -1, entityId);
    QCOMPARE(state.navigation()->settingsOpenCount(), settingsOpens);
    // The section is compared only when the task opened the settings; both tasks that do so land
    // on the same one.
    if (settingsOpens) QCOMPARE(state.navigation()->settingsSection(), SettingsSection::wsGeneral);
    QCOMPARE(marks, helpMarks);
    QCOMPARE(refreshes, task == "dance" ? 0 : 1);
  }

  void parsesStoredSectionStates_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("states");
    // The formatted text keeps this fixed order of titles, and 1 means expanded.
    const QString all = "Financeiro:1,Ferramentas:1,Contatos:1,Catálogo:1,Registros:1,Documentos:1";
    QTest::newRow("empty") << "" << all;
    // "Vendas" is no known title and must not be added to the list; "Contatos" has no value and
    // keeps its 1. Only "Financeiro" changes.
    QTest::newRow("unknown title and a piece without colon")
        << "Financeiro:0,Vendas:0,Contatos"
        << "Financeiro:0,Ferramentas:1,Contatos:1,Catálogo:1,Registros:1,Documentos:1";
    // Splitting on the colon gives three parts, so the whole piece is ignored and "Ferramentas"
    // keeps its 1 instead of taking the 0.
    QTest::newRow("three parts skipped") << "Ferramentas:0:1" << all;
    QTest::newRow("anything but 1 is collapsed")
        << "Catálogo:x,Documentos:true"
        << "Financeiro:1,Ferramentas:1,Contatos:1,Catálogo:0,Registros:1,Documentos:0";
    QTest::newRow("last piece wins") << "Registros:0,Registros:1" << all;
    QTest::newRow("order of the text does not matter")
        << "Documentos:0,Financeiro:0"
        << "Financeiro:0,Ferramentas:1,Contatos:1,Catálogo:1,Registros:1,Documentos:0";
  }
  void parsesStoredSectionStates() {
    QFETCH(QString, stored);
    QFETCH(QString, states);
    QList<std::pair<QString, bool>> parsed;
    // Every title starts expanded because parseSectionStates only overwrites the entries the text
    // names; the others keep what they had.
    for (const QString& t : LayoutFrame::sectionTitles()) parsed.append({t, true});
    LayoutFrame::parseSectionStates(stored, parsed);
    QCOMPARE(LayoutFrame::formatSectionStates(parsed), states);
  }

  void sectionStatesSurviveARestartForEveryUser() {
    Fixture f;
    {
      MainLayoutState& first = f.make();
      // One toggle leaves "Ferramentas" collapsed, while the two on "Documentos" cancel out. The
      // restart must bring back the last state of each, not merely that it was touched.
      first.frame()->toggleSection("Ferramentas");
      first.frame()->toggleSection("Documentos");
      first.frame()->toggleSection("Documentos");
    }
    // Another user signs in on the same settings file: the fold belongs to the installation,
    // unlike the last workspace, which is stored per user.
    f.backend.user = SignedInUser{"user-2", "bia@example.com"};
    MainLayoutState& second = f.make();
    // Still expanded here because building a state does not read the stored sections;
    // loadSectionStates does.
    QVERIFY(second.frame()->isSectionExpanded("Ferramentas"));
    second.frame()->loadSectionStates();
    QVERIFY(!second.frame()->isSectionExpanded("Ferramentas"));
    QVERIFY(second.frame()->isSectionExpanded("Documentos"));
  }

  // Steps: a window width, or "t" for the menu's toggle. Expected: expanded and content
  // visible after each step, "10" style (after the toggle's delay has passed).
  void syncsTheLayoutFlags_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("flags");
    QTest::newRow("1200 is wide") << QStringList{"1200"} << QStringList{"11"};
    QTest::newRow("1199 is narrow") << QStringList{"1199"} << QStringList{"00"};
    QTest::newRow("shrinking collapses at once") << QStringList{"1280", "1199"} << QStringList{"11", "00"};
    // Going from 1280 to 1100 collapses the menu, but going on to 1300 does not expand it:
    // widening never undoes a collapse.
    QTest::newRow("growing back leaves it collapsed")
        << QStringList{"1280", "1100", "1300"} << QStringList{"11", "00", "00"};
    // Only the move from wide to narrow collapses. 1100 to 1000 stays on the narrow side, so a
    // menu opened there by hand survives the resize.
    QTest::newRow("opened while narrow stays open")
        << QStringList{"1100", "t", "1000"} << QStringList{"00", "11", "11"};
    QTest::newRow("collapsed by hand stays so") << QStringList{"1280", "t", "1400"} << QStringList{"11", "00", "00"};
  }
  void syncsTheLayoutFlags() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, flags);
    Fixture f;
    MainLayoutState& state = f.make();
    QStringList seen;
    for (const QString& step : steps) {
      if (step == "t") {
        state.frame()->toggleMenu();
        // Half-way the flags differ: the content shows after an expansion's delay, the menu
        // narrows after a collapse's.
        QTRY_COMPARE(state.frame()->isMenuExpanded(), state.frame()->isMenuContentVisible());
      } else {
        // A width change sets both flags before returning, so they can be read straight away; only
        // the toggle needs polling.
        state.frame()->syncLayoutState(step.toInt());
      }
      seen << QStringLiteral("%1%2").arg(int(state.frame()->isMenuExpanded())).arg(int(state.frame()->isMenuContentVisible()));
    }
    QCOMPARE(seen, flags);
  }

  void togglesWithTheirDelays() {
    Fixture f;
    MainLayoutState& state = f.make();
    state.frame()->syncLayoutState(1280);
    state.frame()->toggleMenu();
    // While a collapse is pending the menu still counts as expanded, which is why the next toggle
    // starts another collapse rather than an expansion.
    QVERIFY(state.frame()->isMenuExpanded());
    QVERIFY(!state.frame()->isMenuContentVisible());
    // A second toggle before the collapse's delay collapses again; one within an expansion's
    // delay ends collapsed with the content flag set.
    state.frame()->toggleMenu();
    QTRY_VERIFY(!state.frame()->isMenuExpanded());
    state.frame()->toggleMenu();
    QVERIFY(state.frame()->isMenuExpanded());
    // Now two delays are pending at once: the expansion's, which will show the content, and the
    // collapse's, which will narrow the menu.
    state.frame()->toggleMenu();
    // The pending expansion's delay runs out after the collapse's.
    static_assert(LayoutFrame::kCollapseDelayMs < LayoutFrame::kExpandDelayMs);
    QTRY_VERIFY(state.frame()->isMenuContentVisible());
    // No polling needed: the collapse's delay is the shorter one, so it has run out by the time
    // the content shows.
    QVERIFY(!state.frame()->isMenuExpanded());
    // Below 1000 a choice from the menu collapses it.
    state.frame()->syncLayoutState(999);
    state.frame()->toggleMenu();
    QTRY_VERIFY(state.frame()->isMenuContentVisible());
    state.navigation()->selectMenuScreen(MainLayoutState::Calendar);
    // The collapse after a menu choice runs through the same delay as the toggle, so the flag is
    // polled.
    QTRY_VERIFY(!state.frame()->isMenuExpanded());
  }

  void navigationCallbacksChangeOnlyTheSelection() {
    Fixture f;
    f.backend.user.reset();  // no profile load behind the workspace switch below
    MainLayoutState& state = f.make();
    // A view that needs a workspace waits for one.
    state.navigation()->selectMenuScreen(MainLayoutState::Accounts);
    // The selection is already Accounts; only the effective view is held back. Setting the
    // workspace therefore shows Accounts without a second choice.
    QCOMPARE(state.navigation()->effectiveView(), MainLayoutState::kSpinner);
    state.switchWorkspaceFromSettings("ws-1");
    QCOMPARE(state.navigation()->effectiveView(), int(MainLayoutState::Accounts));
    // The count rises only on choices made from the menu: 0 here, 1 after the choice, and still 1
    // after showView puts up the same view.
    QCOMPARE(state.navigation()->menuChoices(MainLayoutState::Dashboard), 0);
    state.navigation()->selectMenuScreen(MainLayoutState::Dashboard);
    QCOMPARE(state.navigation()->menuChoices(MainLayoutState::Dashboard), 1);
    state.navigation()->showView(MainLayoutState::Dashboard);  // the designer's delete callback
    QCOMPARE(state.navigation()->menuChoices(MainLayoutState::Dashboard), 1);
    state.navigation()->openWorkflowsAt(0);
    // openWorkflowsAt treats 0 as no execution, while openWorkflow takes 0 as an id like any
    // other.
    QCOMPARE(state.navigation()->workflowExecutionId(), std::nullopt);
    state.navigation()->openWorkflow(0);
    QCOMPARE(state.navigation()->workflowExecutionId(), std::optional<qint64>(0));
    // No record types were loaded, so the selected type is made up from the id, name and template
    // type passed here.
    state.navigation()->openDocument(77, 5, "Orçamento", "documento");
    QCOMPARE(state.navigation()->selectedIndex(), 1);
    QCOMPARE(state.navigation()->selectedRecordId(), std::optional<qint64>(77));
    QCOMPARE(state.navigation()->selectedEntity()->templateType, std::optional<QString>("documento"));
    state.navigation()->selectMenuScreen(MainLayoutState::Calendar);
    QCOMPARE(state.navigation()->selectedRecordId(), std::nullopt);
    QVERIFY(!state.navigation()->selectedEntity());
    // The settings and the help centre get a fresh view on every opening.
    const QString first = (state.navigation()->openSettingsSection(SettingsSection::profile), state.navigation()->contentKey());
    // The comma operator opens the section first and then reads the key, so two openings of the
    // same section can be compared.
    const QString second = (state.navigation()->openSettingsSection(SettingsSection::profile), state.navigation()->contentKey());
    QVERIFY(first != second);
    state.navigation()->openWiki(true);
    state.navigation()->selectMenuScreen(MainLayoutState::Wiki);
    // Choosing the view from the menu keeps the tutorials flag that openWiki set.
    QVERIFY(state.navigation()->wikiShowTutorials());
    // 3, and 1 without a type, show the hint.
    state.navigation()->showView(3);
    QCOMPARE(state.navigation()->effectiveView(), MainLayoutState::kNothing);
    state.navigation()->selectMenuScreen(MainLayoutState::RecordEditor);
    QCOMPARE(state.navigation()->effectiveView(), MainLayoutState::kNothing);
  }

  void newestProfileLoadWins() {
    Fixture f;
    f.backend.memberships = {membership("ws-a", "Alfa"), membership("ws-b", "Beta")};
    // The first read answers last.
    f.backend.membershipDelay = [](int n) { return n == 1 ? 300ms : 10ms; };
    MainLayoutState& state = f.make();
    // A QCoro task runs from the call up to its first real wait, so read 1 has taken both
    // memberships before the next line shortens the list.
    auto older = state.loadUserProfile();
    f.backend.memberships = {membership("ws-b", "Beta")};
    // Choosing a workspace starts a second load, whose read takes only Beta and answers after 10
    // ms, well before read 1 at 300 ms.
    state.chooseWorkspace(membership("ws-b", "Beta"));
    testing::wait(std::move(older));
    QTRY_COMPARE(f.backend.membershipAnswers, 2);
    QCOMPARE(state.workspace()->workspaceId(), std::optional<QString>("ws-b"));
    QCOMPARE(state.workspace()->workspaceName(), "Beta");
    // The decisive check: ws-b is in both answers, so the id and name could look right after
    // either run, but the older one would have left two memberships.
    QCOMPARE(state.workspace()->memberships().size(), 1);
  }

  void startChoosesTheWorkspace() {
    Fixture f;
    f.backend.memberships = {membership("ws-a", "Alfa"), membership("ws-b", "Beta")};
    f.backend.profile = profileNamed(std::nullopt, true);
    int pending = 1;
    // News stays pending for every state in this test, so a signal that does not come is held back
    // by the lock and not by the hook.
    f.hooks.whatsNewPending = [&]() -> QCoro::Task<bool> { co_return pending > 0; };
    MainLayoutState& state = f.make();
    QSignalSpy news(&state, &MainLayoutState::whatsNewDue);
    // Nothing remembered: the first membership, stored.
    testing::wait(state.loadLastWorkspaceAndProfile());
    QCOMPARE(state.workspace()->workspaceId(), std::optional<QString>("ws-a"));
    QCOMPARE(state.workspace()->userFullName(), "Usuário");
    QCOMPARE(state.workspace()->userEmail(), "ana@example.com");
    // The lock holds from the first load: no what's new behind it.
    QVERIFY(state.lock()->locked());
    QCOMPARE(news.count(), 0);

    // Remembered per user; a left workspace gives way to the first membership.
    state.chooseWorkspace(membership("ws-b", "Beta"));
    // The choice started a load of its own; it has to finish before make() below destroys this
    // state.
    QTRY_COMPARE(f.backend.membershipAnswers, f.backend.membershipReads);
    f.backend.user = SignedInUser{"user-2", "bia@example.com"};
    MainLayoutState& other = f.make();
    testing::wait(other.loadLastWorkspaceAndProfile());
    // user-2 has nothing stored and gets the first membership, although user-1 has just chosen
    // ws-b in the same file.
    QCOMPARE(other.workspace()->workspaceId(), std::optional<QString>("ws-a"));
    f.backend.user = SignedInUser{"user-1", "ana@example.com"};
    // This profile has no screen lock, so the same pending news is now announced, once.
    f.backend.profile = profileNamed("Ana");
    MainLayoutState& again = f.make();
    QSignalSpy againNews(&again, &MainLayoutState::whatsNewDue);
    // Moved off the dashboard before the load to tell the two cases apart: a remembered workspace
    // keeps the Calendar, while losing that workspace goes back to the dashboard.
    again.navigation()->showView(MainLayoutState::Calendar);
    testing::wait(again.loadLastWorkspaceAndProfile());
    QCOMPARE(again.workspace()->workspaceId(), std::optional<QString>("ws-b"));
    QCOMPARE(again.navigation()->selectedIndex(), int(MainLayoutState::Calendar));
    QCOMPARE(againNews.count(), 1);
    f.backend.memberships = {membership("ws-a", "Alfa")};
    testing::wait(again.loadUserProfile());
    QCOMPARE(again.workspace()->workspaceId(), std::optional<QString>("ws-a"));
    QCOMPARE(again.navigation()->selectedIndex(), int(MainLayoutState::Dashboard));
    QSettings prefs(f.settingsFile(), QSettings::IniFormat);
    // The fallback workspace is stored too, replacing ws-b, so the next start does not look for
    // the one that was left.
    QCOMPARE(prefs.value("last_workspace_id_user-1").toString(), "ws-a");
  }

  void noMembershipOpensCreationOnce() {
    Fixture f;
    MainLayoutState& state = f.make();
    QSignalSpy requests(&state, &MainLayoutState::createWorkspaceRequested);
    // Each load finds no membership, yet only the first may ask for the creation page; without
    // that rule every reload would stack another one.
    for (int i = 0; i < 3; ++i) testing::wait(state.loadUserProfile());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(state.workspace()->workspaceName(), "Sem Workspace");
    QCOMPARE(state.navigation()->effectiveView(), MainLayoutState::kSpinner);
    // Once the page has gone, the next load without a workspace opens it again.
    state.workspace()->createWorkspacePageClosed();
    testing::wait(state.loadUserProfile());
    QCOMPARE(requests.count(), 2);
  }

  void realtimeFollowsTheWorkspace() {
    Fixture f;
    RealtimeSyncService sync;  // no client: start only records the workspace
    f.backend.memberships = {membership("ws-a", "Alfa")};
    MainLayoutState& state = f.make(&sync);
    state.switchWorkspaceFromSettings("ws-a");
    state.workspace()->syncRealtimeForWorkspace();
    QCOMPARE(sync.workspaceId(), std::optional<QString>("ws-a"));
    f.backend.memberships = {};
    // Losing the last membership clears the current workspace, and the sync call after it must
    // then let go of ws-a rather than keep following it.
    testing::wait(state.loadUserProfile());
    state.workspace()->syncRealtimeForWorkspace();
    QCOMPARE(sync.workspaceId(), std::nullopt);
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// here, after the class definition.
BRIVANTA_TEST_MAIN(MainLayoutStateTest)
#include "main_layout_state_test.moc"
