// A screen of each kind, open on one member's app, while that app's network is down: another
// member changes what it shows, and nothing else changes afterwards. Once the network is back
// and the change feed has joined again, the screen shows the change within a few seconds, on
// its own, without its loading state in between.
#include <QtTest>

#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "app_services_host.h"
#include "models/rows/workflow.h"
#include "onboarding_harness.h"
#include "record_editor/editor_window.h"
#include "remote_team.h"
#include "screens/accounts/accounts_state.h"
#include "screens/calendar/calendar_page.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/transactions/transactions_state.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "screens/workflows/workflows_screen.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/calendar/calendar_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "switchable_proxy.h"
#include "workflow_backend.h"
#include "workflows/workflow_ui_host.h"

#include <supabase/realtime.h>

using namespace brivanta;
using sync_test::await;

namespace {

// Bounds a screen's first load, before the outage begins. A builder that runs past it returns an
// empty Scenario.
constexpr int kOpenMs = 30000;
// How long after the channel's return the change must show: the feed's and the screen's
// debounces, and one reload.
constexpr int kCatchUpMs = 5000;

// A screen open on the viewer's app: what the other member changes, and whether it shows.
struct Scenario {
  // Also the mark of success: a builder whose screen did not load returns {}, which leaves this
  // null, and the test stops there before it calls the empty functions below.
  std::shared_ptr<QObject> screen;  // closed when the scenario goes
  // Runs while the viewer's network is down, so it must write through other() and never through
  // viewer().
  std::function<void()> change;
  // Must be false before the change, and reads only what the screen's own state already holds.
  std::function<bool()> shows;
  std::function<bool()> loading;  // a flash if seen on the way: the loading state, or rows gone
};

// The paid flag picks the kind of row as well. For example, ("Frete", 75, false) gives an unpaid
// "saida" due today with no payment_date, while ("Venda", 120, true, account) gives an "entrada"
// due and paid today and tied to that account.
QJsonObject transaction(const QString& workspaceId, const QString& description, double amount, bool paid,
                        std::optional<qint64> account = std::nullopt) {
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  QJsonObject row{{"workspace_id", workspaceId}, {"type", paid ? "entrada" : "saida"}, {"amount", amount},
                  {"description", description},  {"due_date", today},                  {"is_paid", paid}};
  if (paid) row.insert("payment_date", today);
  if (account) row.insert("from_account_id", *account);
  return row;
}

}  // namespace

// Each kind of screen has a builder that seeds what it needs, opens the screen, waits for its
// first load and returns a Scenario. The one test body then runs the same outage over whichever
// Scenario it got. All kinds share one team and one workspace, so a builder must allow for rows
// that earlier kinds left behind.
class CatchUpAfterOutageTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Held by pointer because it needs the backend's address, which is known only once initTestCase
  // has run.
  std::unique_ptr<SwitchableProxy> m_proxy;
  sync_test::RemoteTeam m_team;
  NotificationService m_notifications;

  supabase::Client* viewer() const { return m_team.viewer.client.get(); }
  supabase::Client* other() const { return m_team.other.client.get(); }
  const QString& ws() const { return m_team.workspaceId; }

  // A shown host carrying the viewer's services, as the main layout's content area is.
  static std::shared_ptr<QWidget> host(supabase::Client* client) {
    return std::shared_ptr<QWidget>(workflow_testing::servicedHost(client).release());
  }

  Scenario ledger() {
    // Seeded so that the ledger is not empty before the outage. Empty rows count as the flash
    // here, and without this row an untouched ledger would look like one.
    await(viewer()->from("financial_transactions").insert(transaction(ws(), "Luz", 80, false)).execute());
    auto state = std::make_shared<screens::TransactionsScreenState>(testing::servicesOver(viewer(), qApp), ws(),
                                                                    QDate::currentDate());
    await(state->loadData());
    const QString ws = this->ws();
    return {state,
            [this, ws] { await(other()->from("financial_transactions").insert(transaction(ws, "Frete", 75, false)).execute()); },
            [state] {
              const auto rows = state->rows().all();
              return std::any_of(rows.cbegin(), rows.cend(), [](const TransactionRow& t) { return t.description == "Frete"; });
            },
            // The ledger keeps its rows on screen while it reads: rows gone would be the flash.
            [state] { return state->rows().all().isEmpty(); }};
  }

  Scenario accounts() {
    const QJsonObject row{{"workspace_id", ws()}, {"name", "Caixa da loja"}, {"initial_balance", 0}};
    // Asks for the new row's id in the same request, since the transaction and the balance check
    // both need it.
    const qint64 account =
        await(viewer()->from("financial_accounts").insert(row).select("id").single()).toObject().value("id").toInteger();
    auto state = std::make_shared<screens::AccountsScreenState>(testing::servicesOver(viewer(), qApp), ws());
    await(state->loadAccounts());
    const QString ws = this->ws();
    return {state,
            [this, ws, account] {
              await(other()->from("financial_transactions").insert(transaction(ws, "Venda", 120, true, account)).execute());
            },
            [state, account] { return state->balanceOf(account) == 12000; },
            [state] { return state->loading(); }};
  }

  Scenario calendar() {
    auto root = host(viewer());
    // A child of the host, so it goes when the Scenario lets go of the screen. The functions
    // returned below hold it through a QPointer for that reason.
    auto* store = new CalendarService(viewer(), root.get());
    auto* box = new QVBoxLayout(root.get());
    box->addWidget(new calendar_ui::CalendarScreen(store, ws(), root.get()));
    root->resize(1200, 820);
    const QString ws = this->ws();
    // An idle store alone is not enough, as it is also idle before its first read. The workspace
    // id and a category show that the read took place.
    if (!QTest::qWaitFor([&] { return store->workspaceId() == ws && !store->categories().isEmpty() && !store->isLoading(); },
                         kOpenMs))
      return {};
    const QDateTime start(QDate::currentDate(), QTime(15, 0));
    const QJsonObject event{{"workspace_id", ws},
                            {"created_by", m_team.other.id},
                            {"title", "Visita marcada na queda"},
                            {"start_time", start.toUTC().toString(Qt::ISODate)},
                            {"end_time", start.addSecs(3600).toUTC().toString(Qt::ISODate)}};
    QPointer<CalendarService> guard(store);
    return {root, [this, event] { await(other()->from("calendar_events").insert(event).execute()); },
            [guard] {
              if (!guard) return false;
              const auto events = guard->unifiedEvents();
              return std::any_of(events.cbegin(), events.cend(),
                                 [](const auto& e) { return e.title == "Visita marcada na queda"; });
            },
            [guard] { return guard && guard->isLoading(); }};
  }

  Scenario dashboard() {
    auto root = host(viewer());
    auto* box = new QVBoxLayout(root.get());
    DashboardArgs args;
    args.workspaceId = ws();
    args.workspaceName = "Loja na Queda";
    auto* dash = new DashboardScreen(args, AppServices::of(root.get()), root.get());
    box->addWidget(dash);
    root->resize(1200, 800);
    QPointer<DashboardState> state(dash->state());
    if (!QTest::qWaitFor([&] { return !state->loading(); }, kOpenMs)) return {};
    // The check is on the difference, not on a fixed total: the workspace is shared, and ledger()
    // leaves unpaid rows due today in it. The 900 added later must raise this figure by 90000, as
    // the total is in hundredths.
    const qint64 before = state->money().totalDueToday();
    const QString ws = this->ws();
    return {root,
            [this, ws] {
              await(other()->from("financial_transactions").insert(transaction(ws, "Aluguel", 900, false)).execute());
            },
            [state, before] { return state && state->money().totalDueToday() == before + 90000; },
            [state] { return state && state->loading(); }};
  }

  // Built in order of dependence: the quote type's "Cliente" field points at the client type, and
  // the workflow's only step points at the quote type. All of it exists before the outage, so the
  // change is just a client started on the workflow.
  Scenario kanban() {
    RecordsGateway gateway(viewer());
    const qint64 clientType = await(gateway.createDefaultClientEntity(ws()));
    const auto quote = workflow_testing::createType(*viewer(), ws(), "Orçamento", "documento",
                                                    {{"Cliente", "relacionamento", clientType}});
    WorkflowService viewerFlows(viewer());
    const WorkflowRow flow =
        await(viewerFlows.saveWorkflow(ws(), "Pedidos", std::nullopt, {WorkflowStepRow{quote.id, QString("Orçamento"), {}}}));
    auto root = host(viewer());
    root->resize(1400, 760);
    auto* screen = new workflows::WorkflowsScreen(AppServices::of(root.get()), ws(), std::nullopt, root.get(),
                                                  workflows::WorkflowScreenUi{});
    screen->setGeometry(root->rect());
    screen->show();
    if (!QTest::qWaitFor([&] { return !screen->state()->lists()->isLoading(); }, kOpenMs)) return {};
    // The board is narrowed to this one workflow before it is opened, so the count in its lane
    // concerns no other.
    screen->state()->onWorkflowFilterChanged(flow);
    screen->kanbanToggle()->click();
    QPointer<workflows::WorkflowsScreen> guard(screen);
    // Tells three cases apart: -1 when the board or the lane is not there yet, 0 when the lane is
    // there without cards, otherwise the number of cards. Waiting for exactly 0 below therefore
    // proves that the lane was built, not merely that no card was found.
    auto cards = [guard]() -> int {
      workflows::WorkflowKanbanBoard* board = guard ? guard->board() : nullptr;
      if (!board || !board->lane(0, "Não iniciado")) return -1;
      const workflows::KanbanCardView* view = board->cardsOf(0, "Não iniciado");
      return view ? view->cards()->rowCount() : 0;
    };
    if (!QTest::qWaitFor([&] { return cards() == 0 && !screen->board()->state()->loading(); }, kOpenMs)) return {};
    const QString ws = this->ws();
    return {root,
            [this, ws, clientType, flow] {
              // The record is read back after the insert because starting the workflow takes the
              // whole instance, not its id. Each step is awaited, so the local service can go at
              // the end.
              const qint64 client = workflow_testing::insertRecord(*other(), ws, clientType, {"Dora Lima"});
              WorkflowService otherFlows(other());
              const auto record = await(otherFlows.getEntityInstance(client));
              await(otherFlows.startWorkflowExecution(*record, flow, ws));
            },
            [cards] { return cards() == 1; }, [guard] { return guard && guard->state()->lists()->isLoading(); }};
  }

  Scenario recordList() {
    const auto type = workflow_testing::createType(*viewer(), ws(), "Fornecedores", "entidade", {{"Nome"}});
    RecordEditorArgs args;
    // Only the id is filled in, which is why the wait below asks for typeLoaded() as well as for
    // the end of loading.
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = type.id;
    std::shared_ptr<RecordInstanceScreen> screen =
        record_editor_testing::showEditor(args, std::make_shared<RecordEditorService>(viewer()), &m_notifications,
                                          viewer(), m_team.viewer.id, 1100, 800);
    if (!QTest::qWaitFor([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, kOpenMs))
      return {};
    QPointer<RecordInstanceScreenState> state(screen->state());
    const QString ws = this->ws();
    const qint64 typeId = type.id;
    return {screen, [this, ws, typeId] { workflow_testing::insertRecord(*other(), ws, typeId, {"Atacado Sul"}); },
            [state] {
              if (!state) return false;
              const auto& records = state->list()->instances();
              return std::any_of(records.cbegin(), records.cend(), [](const EntityInstance& r) {
                // The type has "Nome" as its single field, so the first value is the name. The
                // empty check comes first because first() must not be called on an empty list.
                return !r.fieldValues.isEmpty() && r.fieldValues.first() == "Atacado Sul";
              });
            },
            [state] { return state && state->isLoading(); }};
  }

 private slots:
  // Runs once, before the first kind, so the proxy and the team outlive each single screen.
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    // Points the standard paths at Qt's test locations, away from the user's own settings and
    // data.
    QStandardPaths::setTestModeEnabled(true);
    m_proxy = std::make_unique<SwitchableProxy>(m_backend->url);
    // Same backend and key, reached through the proxy. The team gets both addresses, since the
    // outage must cut off the viewer while the other member keeps writing.
    const sync_test::Backend viaProxy{m_proxy->url(), m_backend->anonKey};
    QVERIFY(sync_test::makeRemoteTeam(*m_backend, "Loja na Queda", m_team, &viaProxy));
  }

  // Each name becomes a row, and the test below runs from start to end once per row. A name added
  // here needs an entry in that test's table too: a missing key yields a null member pointer,
  // which must not be called.
  void showsWhatChangedWhileAway_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"ledger", "accounts", "calendar", "dashboard", "kanban", "record list"})
      QTest::newRow(kind) << QString(kind);
  }
  void showsWhatChangedWhileAway() {
    QFETCH(QString, kind);
    const QHash<QString, Scenario (CatchUpAfterOutageTest::*)()> open{
        {"ledger", &CatchUpAfterOutageTest::ledger},       {"accounts", &CatchUpAfterOutageTest::accounts},
        {"calendar", &CatchUpAfterOutageTest::calendar},   {"dashboard", &CatchUpAfterOutageTest::dashboard},
        {"kanban", &CatchUpAfterOutageTest::kanban},       {"record list", &CatchUpAfterOutageTest::recordList}};
    Scenario screen = (this->*open.value(kind))();
    QVERIFY2(screen.screen, "the screen did not load");
    // Without this check, a screen that already showed the change would pass at the end with
    // nothing caught up.
    QVERIFY(!screen.shows());

    supabase::RealtimeChannel* channel = m_team.feed->channel();
    QVERIFY(channel);
    // The outage has to start from a joined channel, or the wait for it to leave that state would
    // pass at once.
    QTRY_COMPARE_WITH_TIMEOUT(channel->state(), supabase::ChannelState::Joined, 10000);
    // What the setup wrote is through the feed, and every reload it brought has run: a reload
    // still due when the network goes would read the change by luck. The feed keeps commit
    // order, so once a later change (an event far in the past, shown nowhere) has come, so
    // has every echo before it.
    bool markerSeen = false;
    // The handle is kept so that the connection can be cut by hand: the lambda writes to a local
    // variable, while its context object, the test, lives on for the next kind.
    const QMetaObject::Connection seen = connect(
        m_team.feed.get(), &RealtimeSyncService::dataChanged, this,
        [&](const DataChange& c) { markerSeen = markerSeen || c.table == "calendar_events"; });
    const QJsonObject marker{{"workspace_id", ws()},
                             {"created_by", m_team.other.id},
                             {"title", "Marcador"},
                             {"start_time", "2020-01-15T13:00:00Z"},
                             {"end_time", "2020-01-15T14:00:00Z"}};
    await(other()->from("calendar_events").insert(marker).execute());
    // The marker's arrival alone is not enough, as the feed may still hold changes back in its
    // debounce.
    QTRY_VERIFY_WITH_TIMEOUT(markerSeen && !m_team.feed->hasPendingDebounce(), 10000);
    disconnect(seen);
    QCoreApplication::processEvents();  // the bus hands the debounced events out a turn later
    // Finds the refreshers at any depth under the screen and asks that none has a reload due or
    // running.
    auto quiet = [&] {
      const auto mixins = screen.screen->findChildren<RealtimeRefreshMixin*>();
      return std::none_of(mixins.cbegin(), mixins.cend(),
                          [](const RealtimeRefreshMixin* m) { return m->isPending() || m->isRefreshing(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 10000);
    m_proxy->setUp(false);
    // Until the channel has noticed the loss, the change could still be taken for one that came
    // over a live feed.
    QTRY_VERIFY_WITH_TIMEOUT(channel->state() != supabase::ChannelState::Joined, 10000);
    screen.change();
    // Nothing of it reaches this app meanwhile: the feed has no socket.
    QVERIFY(!screen.shows());

    // Scenario offers a question and no signal, so the loading state is polled every 5 ms and
    // latched. The timer starts before the network returns and fires during both waits below, as
    // they run the event loop.
    bool flashed = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { flashed = flashed || screen.loading(); });
    watch.start(5);
    // Created before the network is back, so that a quick rejoin cannot slip by unrecorded.
    QSignalSpy rejoined(m_team.feed.get(), &RealtimeSyncService::subscribed);
    m_proxy->setUp(true);
    QVERIFY(rejoined.wait(20000));
    // The time allowed counts from the rejoin, not from the network's return: reconnecting has its
    // own 20 seconds above.
    QTRY_VERIFY_WITH_TIMEOUT(screen.shows(), kCatchUpMs);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(CatchUpAfterOutageTest)
#include "catch_up_after_outage_test.moc"
