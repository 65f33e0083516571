// The ledger offscreen against localbase on a seeded workspace (ledger_fixture.h): March 2026's
// figures and banner, month steps and pickers, tabs, search, the sort sheet and the filter
// dialog, the paid toggle with its picker, duplication, single and bulk deletion with a delete
// the database refuses, another member's insert arriving by itself, and the history sheet.
// Screenshots under build/screenshots at 1280 and 699 px, light and dark.
#include <QtTest>

#include <QAccessible>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "../../../client/backend_env.h"
#include "app_services_host.h"
#include "app_warnings.h"
#include "checked_wait.h"
#include "ledger_fixture.h"
#include "onboarding_harness.h"
#include "screens/transactions/ledger_list.h"
#include "screens/transactions/transaction_dialog.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/transactions/workspace_history_widget.h"
#include "services/app_event_bus.h"
#include "services/app_services.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/realtime_sync_service.h"
#include "services/finance/finance_service.h"
#include "services/finance/finance_store.h"
#include "shell_test_support.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;
using ledger_test::MarchFigures;

namespace {

// Upper bound in milliseconds for waits that depend on the backend or the realtime feed. The plain
// QTRY_ macros keep Qt's default of five seconds and are used where just the interface has to
// catch up.
constexpr int kWaitMs = 15000;

// One ledger screen in a top-level widget of its own. The root is owned here and the screen is its
// child, so the raw pointer is valid as long as the Window is, and destroying the Window is how a
// test leaves the ledger.
struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  TransactionsScreen* screen = nullptr;

  // With `services`, the screen finds the app's services (its store) above it.
  Window(User& user, const QString& ws, bool dark, QSize size, AppServices* services = nullptr) {
    // This has to come before the screen is built: the screen is created as a child of the root
    // and looks for the services above it, so they must already be attached.
    if (services) services->attachTo(root.get());
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    TransactionsScreen::Args args;
    args.workspaceId = ws;
    // The starting month is passed in, so the screen opens on the seeded March 2026 whatever the
    // date of the machine. The root becomes the parent and deletes the screen.
    screen =
        new TransactionsScreen(testing::servicesOver(user.client.get(), qApp), args, root.get(), ledger_test::kMonth);
    box->addWidget(screen);
    root->resize(size);
    root->show();
    // qFail records the failure but does not leave the constructor, so the calling test goes on
    // until one of its own checks returns.
    if (!QTest::qWaitForWindowExposed(root.get())) QTest::qFail("the window never showed", __FILE__, __LINE__);
  }
  TransactionsScreenState* state() const { return screen->state(); }
  // Waits for a finished load. Both conditions count: before the first load starts nothing is
  // loading either, and after it a further load can be under way. The result is false on timeout
  // and callers put it in QVERIFY, which stops the test there.
  bool loaded() const {
    return QTest::qWaitFor([this] { return state()->loads().loadedOnce() && !state()->loads().loading(); }, kWaitMs);
  }
  bool shot(const QString& name) { return shelltest::saveShot(root.get(), name); }
  // Gives an empty string when no bar is up, so it can be polled by the QTRY_ macros before the
  // message appears.
  QString snack() const {
    auto* bar = widgets::SnackBar::current(root.get());
    return bar ? bar->text() : QString();
  }
  // Titles of the rows left after tab, search and filters, in the order shown, so comparing the
  // list checks the sorting as well as the content. A row without a description takes its title
  // from ledger::title.
  QStringList shownTitles() const {
    QStringList out;
    for (int i = 0; i < state()->filtered().count(); ++i) {
      const TransactionRow& t = state()->filtered().at(i);
      out << t.description.value_or(ledger::title(t));
    }
    return out;
  }
  // Position in the filtered list, which the click helpers use as the row of the table model. It
  // is -1 when the row is deleted or filtered out, and the deletion test relies on that value.
  int rowOf(qint64 id) const {
    for (int i = 0; i < state()->filtered().count(); ++i)
      if (state()->filtered().at(i).id == id) return i;
    return -1;
  }
  // Clicks inside a table cell at `point` given from the cell's top left, or its centre.
  void clickCell(qint64 id, int column, std::optional<QPoint> point = std::nullopt) {
    // The click is sent to the viewport because visualRect answers in viewport coordinates, which
    // exclude the headers. The row must be among those shown: rowOf gives -1 otherwise and there
    // is no cell to hit.
    QTableView* table = screen->tableView();
    const QRect r = table->visualRect(screen->model()->index(rowOf(id), column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, point ? r.topLeft() + *point : r.center());
  }
  // The row actions are painted inside one cell and are not widgets, so the point to click is
  // asked of the delegate that lays them out. In these tests 0 duplicates the row and 2 asks to
  // delete it.
  void clickAction(qint64 id, int which) {
    QTableView* table = screen->tableView();
    const QRect r = table->visualRect(screen->model()->index(rowOf(id), LedgerModel::Actions));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, LedgerDelegate::actionRect(r, which).center());
  }
  // Answers at once, without waiting. Visibility decides, not existence, since a closed dialog can
  // remain in the widget tree for a while under the same name.
  bool visibleDialog(const char* name) const {
    for (auto* d : root->findChildren<widgets::AppDialog*>(QString::fromLatin1(name)))
      if (d->isVisible()) return true;
    return false;
  }
  // Waits until a visible dialog of that name exists and returns it, or null if none came in time.
  // Hidden ones are passed over, so reopening a dialog does not hand back the instance closed
  // before. A caller that has just closed one waits on visibleDialog first.
  template <typename T = widgets::AppDialog>
  T* dialog(const char* name) const {
    T* found = nullptr;
    testing::waitOrFail(
        [&] {
          for (T* d : root->findChildren<T*>(QString::fromLatin1(name)))
            if (d->isVisible()) found = d;
          return found != nullptr;
        },
        kWaitMs);
    return found;
  }
};

// Matches the whole text and skips hidden buttons. Null means there is no such button: click
// reports that as a failure, while the year picker test uses it to prove that a year is not
// offered.
widgets::AppButton* buttonIn(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<widgets::AppButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// QVERIFY returns from this helper alone. A null widget is recorded as a failure and the calling
// test carries on, which is why tests verify the pointers they go on to use themselves.
void click(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Every answer the client receives: its path, its query and the number of rows it carried
// (from Content-Range, which reads answer with).
class RequestLog : public QObject {
 public:
  // The query is kept percent-decoded so that it can be searched as plain text. The row count
  // stays 0 when the answer named no range.
  struct Entry {
    QString path;
    QString query;
    qint64 rows = 0;
  };
  // Logs answers when they finish, not when they are sent. A request already open when the log is
  // created would therefore be counted too, so the tests wait for idle before they start one. The
  // connection has this object as its context and ends with it, which allows the short-lived logs
  // that are built just to ask idle().
  explicit RequestLog(QNetworkAccessManager* network) : m_network(network) {
    connect(network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
      const QString range = QString::fromLatin1(reply->rawHeader("Content-Range"));
      const QString span = range.section(u'/', 0, 0);
      qint64 rows = 0;
      if (span.contains(u'-')) rows = span.section(u'-', 1, 1).toLongLong() - span.section(u'-', 0, 0).toLongLong() + 1;
      entries << Entry{reply->url().path(), QUrl::fromPercentEncoding(reply->url().query().toUtf8()), rows};
    });
  }
  // No request of the client still open.
  bool idle() const {
    // Queued events are delivered first, so a request that is about to be started by one of them
    // is seen as well. Finished replies stay children of the manager until they are deleted, hence
    // the test on isRunning and not on whether replies exist.
    QCoreApplication::sendPostedEvents();
    const auto replies = m_network->findChildren<QNetworkReply*>();
    return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* r) { return r->isRunning(); });
  }
  // Sorted, because answers may arrive in any order. Repeated paths are kept, so comparing with a
  // list of one path proves that exactly one request was answered.
  QStringList paths() const {
    QStringList out;
    for (const Entry& e : entries) out << e.path;
    out.sort();
    return out;
  }
  QList<Entry> entries;

 private:
  QNetworkAccessManager* m_network;
};

}  // namespace

// QtTest runs the private slots as tests, in the order declared here. They share the backend and
// two users, while the data of a test sits in a workspace made for it.
class TransactionsUiTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;
  // Runs SQL straight on the database, around the API. The tests use it for what a member's client
  // is not meant to do: thousands of generated rows, a trigger that blocks a deletion, history
  // entries dated in the past.
  BackendEnv m_env;
  // Signed up once for the whole run. Ana is the one whose screen is shown, and Bia acts as the
  // other member once a test has joined her to the workspace.
  User m_ana, m_bia;

  // A new workspace with each call, so that rows added or deleted by one test never change the
  // figures another one expects. The result carries the workspace and account ids and a map from
  // short names to row ids.
  ledger_test::Ledger freshLedger() {
    const QString ws = await(createWorkspace(m_ana, "Ledger da Ana"));
    return await(ledger_test::seed(m_ana, ws));
  }

 private slots:
  // QtTest calls this before each test function. The exemptions below compare by name, so renaming
  // one of those two tests means changing its name here as well.
  void init() {
    // The tests that make the backend fail expect the failures to be logged.
    if (qstrcmp(QTest::currentTestFunction(), "failedStepKeepsTheMonth") != 0 &&
        qstrcmp(QTest::currentTestFunction(), "deletionsWhereOneFails") != 0)
      apptest::failOnAppWarnings();
  }

  // The order matters: prepareUiTest fills m_backend, which the sign-ups dereference. If a check
  // fails here, QtTest does not run the tests at all.
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    m_env = BackendEnv::load();
    QVERIFY2(!m_env.db.isEmpty(), "LOCALBASE_DB is not set");
    m_ana = await(signUp(*m_backend));
    m_bia = await(signUp(*m_backend));
  }

  void figuresBannerAndLayouts() {
    // One seeded ledger serves both passes, as this test only looks and resizes.
    const auto l = freshLedger();
    for (bool dark : {false, true}) {
      Window w(m_ana, l.ws, dark, QSize(1280, 720));
      QVERIFY(w.loaded());
      auto* s = w.state();
      QCOMPARE(s->filtered().count(), MarchFigures::rows);
      QCOMPARE(s->rows().figures().openingBalance(), MarchFigures::opening);
      QCOMPARE(s->rows().figures().currentBalance(), MarchFigures::current);
      QCOMPARE(s->rows().figures().paidIncome(), MarchFigures::paidIncome);
      QCOMPARE(s->rows().figures().expectedIncome(), MarchFigures::expectedIncome);
      QCOMPARE(s->rows().figures().paidExpense(), MarchFigures::paidExpense);
      QCOMPARE(s->rows().figures().expectedExpense(), MarchFigures::expectedExpense);
      QCOMPARE(s->rows().figures().paidTransfers(), MarchFigures::paidTransfers);
      QCOMPARE(s->rows().figures().expectedTransfers(), MarchFigures::expectedTransfers);
      QCOMPARE(s->rows().figures().expectedBalance(), MarchFigures::expected);
      auto* card0 = w.screen->findChild<QWidget*>("tabCard0");
      // Money is formatted with a no-break space (U+00A0) after "R$", so it is turned into an
      // ordinary space before comparing with a literal. The replacement works on a copy and leaves
      // the property alone.
      QCOMPARE(card0->property("mainText").toString().replace(QChar(0xa0), u' '), "R$ 2.910,00");
      QCOMPARE(card0->property("lineTexts").toStringList().first().replace(QChar(0xa0), u' '),
               "Saldo Anterior: R$ 2.240,00");
      auto* card2 = w.screen->findChild<QWidget*>("tabCard2");
      QCOMPARE(card2->property("lineTexts").toStringList().first().replace(QChar(0xa0), u' '),
               "A Pagar: R$ 250,00");
      auto* banner = w.screen->findChild<QWidget*>("expectedBanner");
      QCOMPARE(banner->property("label").toString(), "Balanço esperado para o período");
      QCOMPARE(banner->property("chip").toString(), "POSITIVO");
      // At 1280 px the table is in use and the floating add button is hidden. The narrow layout
      // below swaps both: list instead of table, add button visible.
      QVERIFY(!w.screen->isNarrow());
      QVERIFY(w.screen->tableView()->isVisible());
      QVERIFY(!w.screen->findChild<QWidget*>("btnAddTransaction")->isVisible());
      QVERIFY(w.shot(dark ? "ledger_1280_dark" : "ledger_1280_light"));

      // 699 and 700 px lie on the two sides of the width at which the layout changes, so this pair
      // pins the limit exactly: 699 is narrow, 700 is wide again. The banner pointer was taken
      // before the switch and is used after it, so the banner has to survive the change of layout.
      w.root->resize(699, 720);
      QTRY_VERIFY(w.screen->isNarrow());
      QVERIFY(w.screen->listView()->isVisible());
      QVERIFY(w.screen->findChild<QWidget*>("btnAddTransaction")->isVisible());
      QCOMPARE(banner->property("chip").toString(), "POS");
      QVERIFY(w.shot(dark ? "ledger_699_dark" : "ledger_699_light"));
      w.root->resize(700, 720);
      QTRY_VERIFY(!w.screen->isNarrow());
    }
  }

  void monthStepsAndPickers() {
    const auto l = freshLedger();
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    // The month picker: January.
    click(w.screen->findChild<QWidget*>("monthButton"));
    auto* months = w.dialog("monthPicker");
    QVERIFY(months);
    click(buttonIn(months, "Janeiro"));
    QTRY_COMPARE(w.state()->period().month(), 1);
    // The month in the period is not enough to go on: the rows follow when the read answers, so
    // the titles are waited for with the longer limit.
    QTRY_COMPARE_WITH_TIMEOUT(w.shownTitles(), QStringList{"Janeiro"}, kWaitMs);
    // January -> December of the year before -> January again.
    click(w.screen->findChild<QWidget*>("prevMonth"));
    // Checked without a wait, because the period moves with the click and before December has been
    // read. Going back from month 1 has to give month 12 and take one off the year as well.
    QCOMPARE(w.state()->period().month(), 12);
    QCOMPARE(w.state()->period().year(), 2025);
    QCOMPARE(qobject_cast<QAbstractButton*>(w.screen->findChild<QWidget*>("monthButton"))->text(), "Dezembro");
    QTRY_COMPARE_WITH_TIMEOUT(w.shownTitles(), QStringList{"Dezembro"}, kWaitMs);
    click(w.screen->findChild<QWidget*>("nextMonth"));
    QCOMPARE(w.state()->period().year(), 2026);
    QTRY_COMPARE_WITH_TIMEOUT(w.shownTitles(), QStringList{"Janeiro"}, kWaitMs);
    // The year picker spans the current year plus or minus five, the shown year marked.
    click(w.screen->findChild<QWidget*>("yearButton"));
    auto* years = w.dialog("yearPicker");
    QVERIFY(years);
    // The picker's span is counted from today, not from the month on screen, so the expected
    // limits are computed from the current date and not written as constants.
    const int now = QDate::currentDate().year();
    QVERIFY(buttonIn(years, QString::number(now - 5)) && buttonIn(years, QString::number(now + 5)));
    QVERIFY(!buttonIn(years, QString::number(now + 6)));
    click(buttonIn(years, "2025"));
    QTRY_COMPARE(w.state()->period().year(), 2025);
    QCOMPARE(w.state()->period().month(), 1);
    // No rows alone could also describe a moment in the middle of the load, so the end of loading
    // is asked for with it. The month stays January, as choosing a year changes just the year.
    QTRY_VERIFY_WITH_TIMEOUT(w.state()->filtered().count() == 0 && !w.state()->loads().loading(), kWaitMs);
    QTRY_VERIFY(w.screen->findChild<QLabel*>("ledgerEmpty")->isVisible());
    QCOMPARE(w.screen->findChild<QLabel*>("ledgerEmpty")->text(), "Nenhuma transação para este período.");
  }

  // A month step reads that month only: one read of its rows, bounded to the month, however
  // long the ledger is (its figures follow from the month shown and the rows read, and equal
  // those over the whole ledger). A step back to a month already read reads nothing.
  void monthStepReadsOnlyThatMonth() {
    const auto l = freshLedger();
    // Three thousand more rows over the years before, settled and pending: a read of the whole
    // ledger, or of more than the month, would carry them.
    m_env.sql(QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, "
                             "due_date, release_date, payment_date, from_account_id, description) "
                             "SELECT '%1', (ARRAY['entrada','saida','transferencia'])[1 + mod(g, 3)], g, "
                             "mod(g, 2) = 0, d, d, CASE WHEN mod(g, 2) = 0 THEN d + 3 END, %2, 'antiga ' || g "
                             "FROM (SELECT g, DATE '2019-01-01' + mod(g, 1800) AS d FROM generate_series(1, 3000) g) s")
                  .arg(l.ws)
                  .arg(l.cash));
    // The expected number is counted in the database by the ledger's own dating rule: a settled
    // row with a payment date belongs to the month it was paid in, any other row to the month it
    // is due.
    const qint64 aprilRows =
        m_env
            .sql(QStringLiteral("SELECT count(*) FROM public.financial_transactions WHERE workspace_id = '%1' AND "
                                "(CASE WHEN is_paid AND payment_date IS NOT NULL THEN payment_date ELSE due_date END) "
                                "BETWEEN DATE '2026-04-01' AND DATE '2026-04-30'")
                     .arg(l.ws))
            .first()
            .first()
            .toLongLong();
    // The generated rows cannot reach April 2026. The furthest is 1799 days after 2019-01-01, in
    // December 2023, and the three days added to a payment date do not leave that month. What is
    // counted is the seeded instalment alone.
    QCOMPARE(aprilRows, 1);

    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    // March is noted as first read, to be compared after the step forward and back.
    const QStringList marchTitles = w.shownTitles();
    const qint64 marchOpening = w.state()->rows().figures().openingBalance();
    const qint64 marchExpected = w.state()->rows().figures().expectedBalance();
    // The first load must be over before the log below is created, or one of its late answers
    // would be counted as part of the month step.
    QTRY_VERIFY_WITH_TIMEOUT(RequestLog(m_ana.client->network()).idle(), kWaitMs);

    RequestLog log(m_ana.client->network());
    click(w.screen->findChild<QWidget*>("nextMonth"));
    QTRY_COMPARE_WITH_TIMEOUT(w.shownTitles(), QStringList{"Notebook (parcela)"}, kWaitMs);
    // The titles can be right while another request is still open. Waiting for idle first means
    // that an extra read would show up in the list of paths.
    QTRY_VERIFY_WITH_TIMEOUT(log.idle(), kWaitMs);
    QCOMPARE(log.paths(), QStringList{"/rest/v1/rpc/ledger_month_rows"});
    // Taken after the comparison above, which returns from the test if the list is empty, so there
    // is an entry to refer to.
    const RequestLog::Entry& read = log.entries.first();
    QCOMPARE(read.rows, aprilRows);
    // The month's bounds travel in the call's body: what came back is April's alone.
    for (const TransactionRow& t : w.state()->rows().all())
      QVERIFY2(t.effectiveDate() >= QDate(2026, 4, 1) && t.effectiveDate() <= QDate(2026, 4, 30),
               qPrintable(t.effectiveDate().toString(Qt::ISODate)));
    // The accounts are the screen's own: rows do not embed them again.
    QVERIFY2(!read.query.contains(u"financial_accounts"), qPrintable(read.query));
    QCOMPARE(w.state()->rows().all().size(), aprilRows);
    {
      // The same April is worked out a second way: all accounts and all rows of the workspace are
      // read and summed by computePeriodSummary. The screen had just one month's rows and the
      // March before it, so equal figures show that carrying the balance forward loses nothing of
      // the older rows.
      FinanceService service(m_ana.client.get());
      const QList<AccountRow> accounts = await(service.getAccounts(l.ws));
      const QList<TransactionRow> whole = await(service.getTransactions(l.ws));
      const FinancialPeriodSummary april = FinanceService::computePeriodSummary(accounts, whole, 4, 2026);
      const TransactionsScreenState* s = w.state();
      QCOMPARE(s->rows().figures().openingBalance(), april.realizedOpeningBalance);
      QCOMPARE(s->rows().figures().currentBalance(), april.realizedClosingBalance);
      QCOMPARE(s->rows().figures().expectedBalance(), april.expectedClosingBalance);
      QCOMPARE(s->rows().figures().paidIncome(), april.paidIncome);
      QCOMPARE(s->rows().figures().expectedIncome(), april.expectedIncome);
      QCOMPARE(s->rows().figures().paidExpense(), april.paidExpense);
      QCOMPARE(s->rows().figures().expectedExpense(), april.expectedExpense);
      QCOMPARE(s->rows().figures().paidTransfers(), april.paidTransfers);
      QCOMPARE(s->rows().figures().expectedTransfers(), april.expectedTransfers);
    }
    // The reads of the block above went through the same client and are in the log too. They are
    // dropped so that the step back is judged from zero.
    log.entries.clear();

    // Back to March: shown at once from what was read, with its figures, and nothing asked.
    click(w.screen->findChild<QWidget*>("prevMonth"));
    // Asked right after the click, with no wait: a month that had to be read again would be
    // loading at this moment.
    QVERIFY(!w.state()->loads().loading());
    QCOMPARE(w.shownTitles(), marchTitles);
    QCOMPARE(w.state()->rows().figures().openingBalance(), marchOpening);
    QCOMPARE(w.state()->rows().figures().expectedBalance(), marchExpected);
    // A request still open would not be in the log yet, so idleness is checked before the count of
    // answers is trusted.
    QVERIFY(log.idle());
    QCOMPARE(log.entries.size(), 0);
  }

  // With the backend gone, "→" keeps the month it could not read: the title goes on naming the
  // rows and cards shown, and the failure is said.
  void failedStepKeepsTheMonth() {
    // Carla's client gets the proxy's address instead of the backend's. Switching the proxy off
    // cuts her connection alone, and the users shared with the other tests keep theirs.
    SwitchableProxy proxy(m_backend->url);
    User carla = await(signUp(Backend{proxy.url(), m_backend->anonKey}));
    const QString ws = await(createWorkspace(carla, "Ledger da Carla"));
    await(ledger_test::seed(carla, ws));
    Window w(carla, ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);
    auto* month = qobject_cast<QAbstractButton*>(w.screen->findChild<QWidget*>("monthButton"));
    auto* card0 = w.screen->findChild<QWidget*>("tabCard0");
    QCOMPARE(month->text(), "Março");

    // Switched off only after March is on screen, so there is something to keep when the step
    // fails.
    proxy.setUp(false);
    click(w.screen->findChild<QWidget*>("nextMonth"));
    // The month shown stays, marked as not current.
    QTRY_VERIFY_WITH_TIMEOUT(w.screen->findChild<QLabel*>("loadStatusStale") &&
                                 w.screen->findChild<QLabel*>("loadStatusStale")->isVisible() &&
                                 w.screen->findChild<QLabel*>("loadStatusStale")->text().startsWith("Sem conexão — dados de "),
                             kWaitMs);
    // The stale label may appear while the attempt is still running. The period is compared once
    // loading has ended, when the screen has settled on the month it can show.
    QTRY_VERIFY_WITH_TIMEOUT(!w.state()->loads().loading(), kWaitMs);
    QCOMPARE(w.state()->period().month(), 3);
    QCOMPARE(w.state()->period().year(), 2026);
    QCOMPARE(month->text(), "Março");
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);
    QCOMPARE(card0->property("mainText").toString().replace(QChar(0xa0), u' '), "R$ 2.910,00");
    QVERIFY(w.shot("ledger_failed_step_light"));

    // Back up, the same click reads April.
    proxy.setUp(true);
    // This also proves that the failed attempt left nothing behind: one step has to land on April.
    // Had the period stayed moved, the same click would lead to May.
    click(w.screen->findChild<QWidget*>("nextMonth"));
    QTRY_COMPARE_WITH_TIMEOUT(w.shownTitles(), QStringList{"Notebook (parcela)"}, kWaitMs);
    QCOMPARE(month->text(), "Abril");
  }

  void tabsSearchSortAndFilters() {
    const auto l = freshLedger();
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    click(w.screen->findChild<QWidget*>("tabCard1"));
    // Tabs, search, sorting and filters work on rows already read, which is why the results are
    // compared straight after the click or key, with no wait.
    QCOMPARE(w.state()->filtered().filters().tab, 1);
    QCOMPARE(w.shownTitles(), (QStringList{"Consulta", "Projeto site"}));
    QVERIFY(w.screen->findChild<QWidget*>("tabCard1")->property("selected").toBool());
    click(w.screen->findChild<QWidget*>("tabCard3"));
    QCOMPARE(w.state()->filtered().count(), 1);
    click(w.screen->findChild<QWidget*>("tabCard0"));
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);

    // Each keystroke filters: "150" finds 1150.00 and 150.00.
    QTest::keyClicks(w.screen->searchBox(), "150");
    QCOMPARE(w.shownTitles(), (QStringList{"Consulta", "Projeto site"}));
    w.screen->searchBox()->clear();
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);

    // The sort sheet: the current order is marked; a choice re-sorts and closes it.
    click(w.screen->findChild<QWidget*>("sortButton"));
    QTRY_VERIFY(widgets::BottomSheet::current(w.root.get()));
    auto* sheet = widgets::BottomSheet::current(w.root.get());
    QAbstractButton* largest = nullptr;
    QStringList labels;
    // The options are collected in the order found and the wanted one is picked by its label, so
    // the test checks the whole list and does not depend on a position when it clicks.
    for (auto* b : sheet->findChildren<QAbstractButton*>("sortOption")) {
      labels << b->text();
      if (b->text() == "Valor (Maior -> Menor)") largest = b;
    }
    QCOMPARE(labels, (QStringList{"Data (Mais recentes)", "Data (Mais antigos)", "Valor (Maior -> Menor)",
                                  "Valor (Menor -> Maior)", "Nome (A-Z)"}));
    QVERIFY(largest);
    QVERIFY(w.shot("ledger_sort_sheet_light"));
    // A mouse click goes to a point in the window, so the option must have its place there before
    // it is pressed.
    QTRY_VERIFY(shelltest::laidOut(largest, w.root.get()));
    click(largest);
    QCOMPARE(w.state()->filtered().filters().sort, SortOption::amountDesc);
    QCOMPARE(w.shownTitles().first(), "Projeto site");
    QTRY_VERIFY(!widgets::BottomSheet::current(w.root.get()));

    // The filter dialog: a lower bound typed as a Brazilian reads it.
    click(w.screen->findChild<QWidget*>("filterButton"));
    auto* dialog = w.dialog("filterDialog");
    QVERIFY(dialog);
    auto* min = dialog->findChild<widgets::InputField*>("minAmount");
    // With no bound set the field is empty and does not show a zero.
    QVERIFY(min->lineEdit()->text().isEmpty());
    min->lineEdit()->setFocus();
    QTest::keyClicks(min->lineEdit(), "150");
    // Typed digits are read as whole reais and amounts are kept in cents, so "150" becomes 15000,
    // not 150.
    QCOMPARE(amountBoundFromText(min->lineEdit()->text()), std::optional<qint64>(15000));
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);  // applies only on "Aplicar Filtros"
    QVERIFY(w.shot("ledger_filter_dialog_light"));
    click(buttonIn(dialog, "Aplicar Filtros"));
    // The bound is inclusive: with 15000 the fee of 8000 drops out, while "Consulta" at exactly
    // 150.00 stays.
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows - 1);  // the 80.00 fee goes
    QVERIFY(w.screen->findChild<QWidget*>("filterButton")->property("active").toBool());
    // Reopened: the bound is prefilled and kept when applied untouched.
    click(w.screen->findChild<QWidget*>("filterButton"));
    dialog = w.dialog("filterDialog");
    // The field is looked up again because it belongs to the dialog just opened. The earlier
    // pointer refers to the one that was closed.
    min = dialog->findChild<widgets::InputField*>("minAmount");
    QCOMPARE(min->lineEdit()->text(), "150,00");
    QCOMPARE(amountBoundText(w.state()->filtered().filters().minCents), "150,00");
    // With both status chips clicked no row of March is left. The amount field was not touched, so
    // its prefilled "150,00" has to be read back as the same 15000 and not shift by a factor of a
    // hundred.
    dialog->findChild<QAbstractButton*>("chipPaid")->click();
    dialog->findChild<QAbstractButton*>("chipPending")->click();
    click(buttonIn(dialog, "Aplicar Filtros"));
    QCOMPARE(w.state()->filtered().filters().minCents, std::optional<qint64>(15000));
    QCOMPARE(w.state()->filtered().count(), 0);
    QTRY_VERIFY(w.screen->findChild<QLabel*>("ledgerEmpty")->isVisible());
    // "Limpar" brings everything back.
    click(w.screen->findChild<QWidget*>("filterButton"));
    dialog = w.dialog("filterDialog");
    // "Limpar" takes effect by itself, without a press of "Aplicar Filtros".
    click(buttonIn(dialog, "Limpar"));
    QCOMPARE(w.state()->filtered().count(), MarchFigures::rows);
    QVERIFY(!w.state()->filtered().filters().active());
    QVERIFY(!w.screen->findChild<QWidget*>("filterButton")->property("active").toBool());
  }

  void paidToggleAndDuplication() {
    const auto l = freshLedger();
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    // A pending income of 150.00 due on 18 March. It stays in March whichever of the dates below
    // it is paid on, so the row never leaves the month shown.
    const qint64 visit = l.ids.value("Consulta");
    // Pending -> the "Efetivado em" picker starts on the due date.
    w.clickCell(visit, LedgerModel::Status);
    auto* picker = w.dialog("paidDatePicker");
    QVERIFY(picker);
    auto* calendar = picker->findChild<QCalendarWidget*>("paidCalendar");
    QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 18));
    // Cancelling leaves it pending.
    click(buttonIn(picker, "Cancelar"));
    QTRY_VERIFY(!w.visibleDialog("paidDatePicker"));
    QVERIFY(!w.state()->rows().findMonthRow(visit)->isPaid);
    // A row is marked busy while an action on it is pending. Cancelling has to release it, as the
    // next click on the same cell must open the picker again.
    QVERIFY(!w.state()->selection().isBusy(visit));
    w.clickCell(visit, LedgerModel::Status);
    picker = w.dialog("paidDatePicker");
    // One day after the due date on purpose: if the picker's starting date were stored instead of
    // the choice, the comparison with 2026-03-19 below would fail.
    picker->findChild<QCalendarWidget*>("paidCalendar")->setSelectedDate(QDate(2026, 3, 19));
    click(buttonIn(picker, "OK"));
    // Figures are in cents: settling the 150.00 row adds 15000 to the paid income. The change on
    // screen is awaited before the stored row is read.
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->rows().figures().paidIncome(), MarchFigures::paidIncome + 15000, kWaitMs);
    // Reads the row from the server at each call, so the checks see what was saved and not what
    // the screen believes.
    auto stored = [&] {
      return await(m_ana.client->from("financial_transactions").select("is_paid, payment_date").eq("id", visit).single())
          .toObject();
    };
    QCOMPARE(stored()["payment_date"].toString(), "2026-03-19");
    // Paid -> pending at once, and the stored payment date is cleared with it.
    w.clickCell(visit, LedgerModel::Status);
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->rows().figures().paidIncome(), MarchFigures::paidIncome, kWaitMs);
    QVERIFY(stored()["payment_date"].isNull());
    QVERIFY(!stored()["is_paid"].toBool());

    // Two quick clicks on "Duplicar" store one copy.
    const qint64 rent = l.ids.value("Aluguel");
    // The second click comes without waiting for the first to be answered, which is the case being
    // tried: the row is busy and the click must be ignored.
    w.clickAction(rent, 0);
    w.clickAction(rent, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->filtered().count(), MarchFigures::rows + 1, kWaitMs);
    QTRY_COMPARE(w.snack(), "Transação duplicada");
    QVERIFY(!w.state()->selection().isBusy(rent));
    // Counted on the server, because a second copy stored there could still be absent from the
    // rows on screen.
    const qint64 copies = await(m_ana.client->from("financial_transactions")
                                    .select("id")
                                    .eq("workspace_id", l.ws)
                                    .eq("description", "Aluguel (cópia)")
                                    .count());
    QCOMPARE(copies, 1);
    // The copy is pending: the paid expense stays, the expected one grows.
    QCOMPARE(w.state()->rows().figures().paidExpense(), MarchFigures::paidExpense);
    // The rent is 400.00, hence 40000 cents. A copy that took over the paid state would have
    // raised the paid expense checked above.
    QCOMPARE(w.state()->rows().figures().expectedExpense(), MarchFigures::expectedExpense + 40000);
  }

  // The "+" of the income card is a control of its own: reached by Tab after its card, named,
  // and pressed by Enter or by the accessible action, it asks for the income dialog. The rows
  // are read with their series badge and action names, and operated from the keyboard.
  void cardsAndRowsWithoutTheMouse() {
    const auto l = freshLedger();
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    // In the signal's arguments position 0 names the kind of entry to add and position 1 holds the
    // id of the row to edit. takeFirst empties the spy, so each later wait can again look for a
    // size of 1.
    QSignalSpy asked(w.state(), &TransactionsScreenState::addEditDialogRequested);
    // The request really opens a dialog, which has to be closed before the next key press is
    // tried. The dialog is a window of its own and not inside the test's root, so it is searched
    // among the top-level widgets. reject() closes it without saving.
    const auto closeDialog = [] {
      QDialog* open = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
              if (auto* d = qobject_cast<TransactionDialog*>(top); d && d->isVisible()) open = d;
            return open != nullptr;
          }(),
          kWaitMs);
      open->reject();
      QTRY_VERIFY(!open->isVisible());
    };

    QWidget* incomeCard = w.root->findChild<QWidget*>("tabCard1");
    QVERIFY(incomeCard);
    auto* add = incomeCard->findChild<QAbstractButton*>("tabCardAdd");
    QVERIFY(add && add->isVisible());
    // Asked through the interface an assistive tool would use: the name replaces the bare "+" and
    // the press action has to do what a click does.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(add);
    QCOMPARE(iface->text(QAccessible::Name), QString("Nova entrada"));
    QVERIFY(iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().at(0).toString(), QString("Entradas"));
    closeDialog();

    // Tab goes from the card to its "+"; Enter on the card picks its tab, on the "+" adds. The
    // keyboard works in the active window (a closed dialog may leave none active offscreen).
    w.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
    incomeCard->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(incomeCard->hasFocus());
    QTest::keyClick(incomeCard, Qt::Key_Return);
    QCOMPARE(w.state()->filtered().filters().tab, 1);
    // The card exposes its amount as the accessible value, in the same format as on screen.
    QCOMPARE(QAccessible::queryAccessibleInterface(incomeCard)->text(QAccessible::Value),
             money::formatMoney(MarchFigures::paidIncome));
    QTest::keyClick(incomeCard, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Space);
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().at(0).toString(), QString("Entradas"));
    closeDialog();
    // Enter on the card left the income tab selected. The rows looked up next include expenses,
    // which would not be shown there and for which rowOf would give -1.
    w.state()->filtered().setTab(0);

    // The rows as a reader gets them from the table: the series badge and the action names.
    QTableView* table = w.screen->tableView();
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    QVERIFY(cells);
    const qint64 notebook = l.ids.value("Notebook");
    const int row = w.rowOf(notebook);
    QVERIFY(row >= 0);
    // The cell's accessible name says in words what is painted as a badge: an expense, and its
    // place in the series.
    QCOMPARE(cells->cellAt(row, LedgerModel::Badges)->text(QAccessible::Name), QString("Saída, parcela 1 de 3"));
    QVERIFY(cells->cellAt(row, LedgerModel::Actions)->text(QAccessible::Name).contains("Duplicar"));

    // Keyboard: to the row, Enter edits it; the menu key offers the painted actions.
    w.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
    table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(table, Qt::Key_Down);
    // Confirms where the arrow keys ended before Enter is pressed, so a wrong row is reported here
    // and not as a wrong id in the dialog request.
    QCOMPARE(table->currentIndex().row(), row);
    QTest::keyClick(table, Qt::Key_Return);
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().at(1).toLongLong(), notebook);
    closeDialog();
    w.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.root.get()));
    table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(table->hasFocus());
    const int rentRow = w.rowOf(l.ids.value("Aluguel"));
    QTest::keyClick(table, Qt::Key_Home);
    for (int i = 0; i < rentRow; ++i) QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), rentRow);
    // Shift+F10 is the usual keyboard equivalent of the menu key.
    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    widgets::PopupMenu* menu = nullptr;
    QTRY_VERIFY((menu = w.root->findChild<widgets::PopupMenu*>("ledgerRowMenu")) && menu->isVisible());
    QStringList items;
    for (int i = 0; i < menu->rowCount(); ++i) items << menu->itemText(i);
    // The first entry depends on the row's state: the rent is paid, so the menu offers to make it
    // pending.
    QCOMPARE(items, (QStringList{"Marcar como pendente", "Duplicar", "Editar", "Excluir"}));
    // "Duplicar" through the menu item's accessible press stores one copy.
    QAccessibleInterface* menuIface = QAccessible::queryAccessibleInterface(menu);
    // The menu's accessible children follow the order of its entries, so index 1 is the second
    // one. Its name is checked before it is pressed.
    QAccessibleInterface* duplicate = menuIface->child(1);
    QCOMPARE(duplicate->text(QAccessible::Name), QString("Duplicar"));
    duplicate->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->filtered().count(), MarchFigures::rows + 1, kWaitMs);
  }

  void deletionsWhereOneFails() {
    const auto l = freshLedger();
    const qint64 fee = l.ids.value("Taxa bancária");
    // Named after the row's id, which is unique in the table, so that neither the function nor the
    // trigger clashes with one from another run.
    const QString trigger = QStringLiteral("ledger_block_%1").arg(fee);
    // The trigger fires for deletions in the whole table but raises for this one id and returns
    // the old row otherwise, which lets those deletions go through. That gives one refusal in the
    // middle of otherwise normal deletions.
    m_env.sql(QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin "
                             "if old.id = %2 then raise exception 'exclusão bloqueada'; end if; return old; end $$; "
                             "create trigger %1 before delete on public.financial_transactions for each row "
                             "execute function %1();")
                  .arg(trigger)
                  .arg(fee));
    // Runs even when a failed check returns early; otherwise the trigger would stay in the
    // database. As it is declared before the window, it is also destroyed after it, so the block
    // holds as long as the screen exists.
    auto dropTrigger = qScopeGuard([&] {
      m_env.sql(QStringLiteral("drop trigger %1 on public.financial_transactions; drop function %1();").arg(trigger));
    });
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());

    // A refused single delete says so and keeps the row.
    w.clickAction(fee, 2);
    auto* confirm = w.dialog("deleteDialog");
    QVERIFY(confirm);
    QStringList said;
    for (auto* label : confirm->findChildren<QLabel*>()) said << label->text();
    QVERIFY(said.contains("Tem certeza que deseja excluir esta transação (Taxa bancária)?"));
    click(buttonIn(confirm, "Excluir"));
    // Only the start is compared, since the rest of the message comes from the error itself.
    QTRY_VERIFY_WITH_TIMEOUT(w.snack().startsWith("Erro ao excluir: "), kWaitMs);
    QVERIFY(w.rowOf(fee) >= 0);
    // One that goes through.
    const qint64 visit = l.ids.value("Consulta");
    // The first dialog must be gone before the next is asked for, or dialog() could return the old
    // one.
    QTRY_VERIFY(!w.visibleDialog("deleteDialog"));
    w.clickAction(visit, 2);
    confirm = w.dialog("deleteDialog");
    click(buttonIn(confirm, "Excluir"));
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->filtered().count(), MarchFigures::rows - 1, kWaitMs);
    // The deleted row was a pending income of 150.00, so the expected income falls by 15000 cents.
    QCOMPARE(w.state()->rows().figures().expectedIncome(), MarchFigures::expectedIncome - 15000);

    // Bulk: the refused id stays, selected, with a message.
    click(w.screen->findChild<QWidget*>("selectButton"));
    QVERIFY(w.state()->selection().selectionMode());
    QCOMPARE(w.screen->findChild<QLabel*>("selectionText")->text(),
             "Clique nas linhas ou use o checkbox para selecionar");
    const qint64 rent = l.ids.value("Aluguel");
    // In selection mode a click anywhere on the row selects it, here on the description and not on
    // the checkbox. The text is checked for one and for two rows because singular and plural
    // differ.
    w.clickCell(fee, LedgerModel::Description);
    QCOMPARE(w.screen->findChild<QLabel*>("selectionText")->text(), "1 transação selecionada");
    w.clickCell(rent, LedgerModel::Description);
    QCOMPARE(w.screen->findChild<QLabel*>("selectionText")->text(), "2 transações selecionadas");
    QVERIFY(w.shot("ledger_selection_light"));
    click(w.screen->findChild<QWidget*>("bulkDelete"));
    auto* bulk = w.dialog("bulkDeleteDialog");
    QVERIFY(bulk);
    QCOMPARE(bulk->findChild<QLabel*>("bulkDeleteText")->text(), "Você está prestes a excluir 2 transações.");
    // The confirming button carries the count in its label, so finding it by this text also checks
    // the number.
    click(buttonIn(bulk, "Excluir 2"));
    QTRY_COMPARE_WITH_TIMEOUT(w.snack(), "1 transação não pôde ser excluída.", kWaitMs);
    // The two ids end differently in one operation: the rent is gone and the fee is still listed.
    // The selection shrinks to the refused id and the mode stays on, so the user can try again
    // without selecting anew.
    QVERIFY(w.rowOf(fee) >= 0);
    QCOMPARE(w.rowOf(rent), -1);
    QCOMPARE(w.state()->selection().selectedIds(), QList<qint64>{fee});
    QVERIFY(w.state()->selection().selectionMode());
    QCOMPARE(w.screen->findChild<QLabel*>("selectionText")->text(), "1 transação selecionada");
    click(w.screen->findChild<QWidget*>("bulkDelete"));
    bulk = w.dialog("bulkDeleteDialog");
    QCOMPARE(bulk->findChild<QLabel*>("bulkDeleteText")->text(), "Você está prestes a excluir 1 transação.");
    click(buttonIn(bulk, "Cancelar"));
    // Cancelling the dialog keeps the selection; the separate cancel button pressed below is what
    // clears it and ends the mode.
    QTRY_VERIFY(!w.visibleDialog("bulkDeleteDialog"));
    click(w.screen->findChild<QWidget*>("selectionCancel"));
    QVERIFY(!w.state()->selection().selectionMode());
    QVERIFY(w.state()->selection().selectedIds().isEmpty());
  }

  void othersWritesArriveOwnDoNotReload() {
    const auto l = freshLedger();
    // Bia has to be a member before she can write here, and Ana's feed is what must report it.
    await(join(m_ana, m_bia, l.ws));
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    // The sync service is a single instance shared by the whole process. It is pointed at Ana's
    // client here and stopped at the end so that it does not run on into the next test.
    auto& sync = RealtimeSyncService::instance();
    sync.setClient(m_ana.client.get());
    // The spy is in place before start, so the signal cannot be missed. Nothing is written until
    // it has fired, because changes made before the subscription would not be reported.
    QSignalSpy subscribed(&sync, &RealtimeSyncService::subscribed);
    sync.start(l.ws, w.root.get());
    QVERIFY(subscribed.wait(kWaitMs));
    QSignalSpy refreshed(w.state()->refresher(), &RealtimeRefreshMixin::refreshed);
    // What the sync reports: a calendar change, which the ledger ignores, witnesses that the feed
    // has delivered every change committed before it.
    QStringList reported;
    const AppEventSubscription seen = AppEventBus::instance().on<RemoteDataChangedEvent>(
        [&reported](const RemoteDataChangedEvent& e) { reported << e.table; });
    // The screen's own write: no reload.
    w.clickAction(l.ids.value("Aluguel"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->filtered().count(), MarchFigures::rows + 1, kWaitMs);
    const QJsonObject visit{{"workspace_id", l.ws},
                            {"title", "Visita"},
                            {"start_time", "2026-03-15T13:00:00Z"},
                            {"end_time", "2026-03-15T14:00:00Z"}};
    await(m_ana.client->from("calendar_events").insert(visit).execute());
    QTRY_VERIFY_WITH_TIMEOUT(reported.contains("calendar_events"), kWaitMs);
    // A change already reported may still be waiting for its delayed refresh. Only when no such
    // delay is pending does a count of zero mean that the screen's own write caused no reload.
    QTRY_VERIFY_WITH_TIMEOUT(!sync.hasPendingDebounce(), kWaitMs);
    QCOMPARE(refreshed.size(), 0);
    // Another own write, and at once (inside that write's echo window) another member's insert:
    // it shows after the quiet time.
    w.clickAction(l.ids.value("Aluguel"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.state()->filtered().count(), MarchFigures::rows + 2, kWaitMs);
    QJsonObject row = ledger_test::row(ledger_test::Ledger{l.ws, l.cash, l.bank, {}}, "entrada", 99, "2026-03-21",
                                       "Da Bia", l.cash);
    // Written through Bia's client, so nothing on Ana's side knows of it until the feed delivers
    // it.
    await(m_bia.client->from("financial_transactions").insert(row).execute());
    QTRY_VERIFY_WITH_TIMEOUT(w.shownTitles().contains("Da Bia"), kWaitMs);
    // Exactly one refresh over the whole test: none for the two copies made on this screen and one
    // for Bia's row.
    QCOMPARE(refreshed.size(), 1);
    sync.stop();
  }

  // With the app's store what the ledger read stays between visits: a second visit and a step
  // back read nothing. Another member's change made meanwhile shows on return, reading only the
  // month it touched; one made while the screen is open reads again only when it touches what
  // is shown.
  void visitsKeepWhatWasReadAndOthersChangesShow() {
    const auto l = freshLedger();
    await(join(m_ana, m_bia, l.ws));
    auto& sync = RealtimeSyncService::instance();
    sync.setClient(m_ana.client.get());
    // Stops the shared service even if a check returns early. It is declared first, so the windows
    // and the store made later are destroyed before the sync is stopped.
    auto stop = qScopeGuard([&sync] { sync.stop(); });
    QSignalSpy subscribed(&sync, &RealtimeSyncService::subscribed);
    sync.start(l.ws);
    QVERIFY(subscribed.wait(kWaitMs));
    // Declared outside the visits so that the store outlives the windows. Closing one and opening
    // another then stands for leaving the ledger and coming back.
    AppServices services;
    FinanceStore* store = services.get<FinanceStore>();
    auto visit = [&] { return std::make_unique<Window>(m_ana, l.ws, false, QSize(1280, 720), &services); };
    auto prev = [](Window& w) { click(w.screen->findChild<QWidget*>("prevMonth")); };
    // Month keys are consecutive numbers, so march - 1 below is February.
    const int march = FinanceStore::monthKey(2026, 3);
    QStringList marchTitles;
    {
      auto w = visit();
      QVERIFY(w->loaded());
      marchTitles = w->shownTitles();
      prev(*w);
      QTRY_VERIFY_WITH_TIMEOUT(w->state()->period().month() == 2 && !w->state()->loads().loading(), kWaitMs);
      // February's read must have been answered before the visit ends, as the next log would
      // otherwise count it.
      QTRY_VERIFY_WITH_TIMEOUT(RequestLog(m_ana.client->network()).idle(), kWaitMs);
    }
    {
      RequestLog log(m_ana.client->network());
      auto w = visit();
      QVERIFY(w->loaded());
      QCOMPARE(w->shownTitles(), marchTitles);
      QCOMPARE(w->state()->rows().figures().openingBalance(), MarchFigures::opening);
      QCOMPARE(w->state()->rows().figures().expectedBalance(), MarchFigures::expected);
      prev(*w);
      // No wait after the click: February has to come from the store at once, and a read would
      // show as loading here.
      QVERIFY(!w->state()->loads().loading());
      QCOMPARE(w->state()->period().month(), 2);
      QVERIFY(log.idle());
      QVERIFY2(log.entries.isEmpty(), qPrintable(log.paths().join(u", ")));
    }

    // Away from the ledger, Bia adds a pending row to March.
    const ledger_test::Ledger keys{l.ws, l.cash, l.bank, {}};
    const QJsonValue added = await(m_bia.client->from("financial_transactions")
                                       .insert(ledger_test::row(keys, "entrada", 99, "2026-03-21", "Da Bia", l.cash))
                                       .select("id")
                                       .single());
    // The feed tells the store of Bia's insert while no ledger is open, and the store gives up
    // March. February was not touched and must still be held, because March's opening figures are
    // carried on from it.
    QTRY_VERIFY_WITH_TIMEOUT(!store->hasMonth(l.ws, march), kWaitMs);
    QVERIFY(store->hasMonth(l.ws, march - 1));
    RequestLog log(m_ana.client->network());
    auto w = visit();
    QVERIFY(w->loaded());
    QVERIFY(w->shownTitles().contains("Da Bia"));
    QCOMPARE(w->state()->rows().figures().currentBalance(), MarchFigures::current);
    // The new row is 99.00 and pending: 9900 cents are added to the expected balance, while the
    // current balance, made of settled rows, does not move.
    QCOMPARE(w->state()->rows().figures().expectedBalance(), MarchFigures::expected + 9900);
    QTRY_VERIFY_WITH_TIMEOUT(log.idle(), kWaitMs);
    // March's rows alone: its figures follow from February's, kept.
    QCOMPARE(log.paths(), QStringList{"/rest/v1/rpc/ledger_month_rows"});
    QCOMPARE(log.entries.first().rows, MarchFigures::rows + 1);  // with Bia's

    // While the ledger is open: a change of May leaves March as it is, and the refresh reads
    // nothing; a change of March reads March again.
    log.entries.clear();
    QSignalSpy refreshed(w->state()->refresher(), &RealtimeRefreshMixin::refreshed);
    await(m_bia.client->from("financial_transactions")
              .insert(ledger_test::row(keys, "saida", 10, "2026-05-05", "Maio da Bia", l.cash))
              .execute());
    // The refresh is signalled even for a change in a month that is not shown. That gives the test
    // something definite to wait for before it checks that nothing was requested.
    QVERIFY(refreshed.wait(kWaitMs));
    QVERIFY(log.idle());
    QCOMPARE(log.entries.size(), 0);
    QCOMPARE(w->state()->rows().figures().expectedIncome(), MarchFigures::expectedIncome + 9900);
    await(m_bia.client->from("financial_transactions")
              .update(QJsonObject{{"amount", 150}})
              .eq("id", added.toObject().value("id").toInteger())
              .execute());
    // The same row goes from 99.00 to 150.00, so the gain over the seeded figure is now 15000 in
    // place of 9900, not both together.
    QTRY_COMPARE_WITH_TIMEOUT(w->state()->rows().figures().expectedIncome(), MarchFigures::expectedIncome + 15000, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(log.idle(), kWaitMs);
    QCOMPARE(log.paths(), QStringList{"/rest/v1/rpc/ledger_month_rows"});
  }

  void historySheet() {
    const auto l = freshLedger();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Builds one history entry for the rent row. The diff key is left out when there is nothing in
    // it, so an entry without changes is stored without a diff and the sheet offers no toggle for
    // it.
    auto entry = [&](const char* action, QDateTime at, QJsonObject snapshot, QJsonObject diff) {
      QJsonObject r{{"transaction_id", l.ids.value("Aluguel")}, {"workspace_id", l.ws},   {"action", action},
                    {"changed_by", "Ana"},                      {"changed_by_id", m_ana.id}, {"changed_at", at.toString(Qt::ISODate)},
                    {"snapshot", snapshot}};
      if (!diff.isEmpty()) r.insert("diff", diff);
      return r;
    };
    const QJsonObject snap{{"description", "Aluguel"}, {"amount", 400}, {"type", "saida"},
                           {"from_account_name", "Caixa"}, {"is_paid", true}, {"due_date", "2026-03-08"}};
    const QJsonObject diff{{"amount", QJsonObject{{"from", 350}, {"to", 400}}},
                           {"is_paid", QJsonObject{{"from", false}, {"to", true}}}};
    const QJsonArray rows{entry("created", now.addSecs(-60), snap, {}), entry("updated", now.addDays(-3), snap, diff),
                          entry("deleted", now.addDays(-10), {}, {})};
    const QJsonValue stored = await(m_ana.client->from("transaction_history").insert(rows).select("id, action").execute());
    // The server stamps changed_at with its own clock; only the database owner can date an entry
    // in the past, with the row triggers off for that one session.
    QStringList backdate{"set session_replication_role = replica"};
    // The ids come from the server's answer and are matched by action, so the order of the
    // returned rows does not matter. The entry for the creation keeps the server's time, which
    // puts it under today.
    for (const QJsonValue& v : stored.toArray()) {
      const QJsonObject o = v.toObject();
      const QString action = o.value("action").toString();
      if (action == "created") continue;
      const QDateTime at = action == "updated" ? now.addDays(-3) : now.addDays(-10);
      backdate << QStringLiteral("update public.transaction_history set changed_at = '%1' where id = %2")
                      .arg(at.toString(Qt::ISODate))
                      .arg(o.value("id").toInteger());
    }
    // One statement for the session setting plus one update for each of the two older entries. A
    // smaller number would mean that an entry did not come back from the insert.
    QCOMPARE(backdate.size(), 3);
    // Sent as one batch, because the setting applies to the session it is issued in and the
    // updates must run in that same session.
    m_env.sql(backdate.join("; "));
    Window w(m_ana, l.ws, false, QSize(1280, 720));
    QVERIFY(w.loaded());
    click(w.screen->findChild<QWidget*>("historyButton"));
    QTRY_VERIFY(widgets::BottomSheet::current(w.root.get()));
    auto* sheet = widgets::BottomSheet::current(w.root.get());
    // The sheet opens to 72% of the height. The wait lets the opening movement finish and the
    // tolerance absorbs rounding.
    QTRY_VERIFY(qAbs(sheet->fraction() - 0.72) < 0.01);
    auto* feed = sheet->findChild<WorkspaceHistoryWidget*>();
    QVERIFY(feed);
    QTRY_VERIFY_WITH_TIMEOUT(!feed->loading(), kWaitMs);
    QVERIFY2(feed->errorText().isEmpty(), qPrintable(feed->errorText()));
    // Widgets handed to deleteLater remain children until that event is processed and would be
    // found by the searches below, so the deletions are carried out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList days;
    for (auto* d : feed->findChildren<QWidget*>("historyDay")) days << d->property("label").toString();
    // Recent days are named relative to today and older ones by date. The expected date is
    // converted to local time, since the entries are stamped in UTC and the day can differ.
    QCOMPARE(days, (QStringList{"Hoje", "3 dias atrás", now.addDays(-10).toLocalTime().date().toString("dd/MM/yyyy")}));
    const auto toggles = feed->findChildren<QLabel*>("historyDiffToggle");
    QCOMPARE(toggles.size(), 1);  // only the edit carries a diff
    QVERIFY(toggles.first()->text().startsWith("Ver o que mudou"));
    auto* table = feed->findChild<QWidget*>("historyDiffTable");
    // isHidden looks at the widget's own state, so the answer does not depend on whether its
    // parents are on screen.
    QVERIFY(table->isHidden());
    QTest::mouseClick(toggles.first(), Qt::LeftButton);
    QVERIFY(!table->isHidden());
    QVERIFY(toggles.first()->text().startsWith("Ocultar detalhes"));
    QStringList texts;
    for (auto* label : table->findChildren<QLabel*>()) texts << label->text();
    // The diff is shown in the user's words: is_paid appears as "Status", false as "Pendente" and
    // true as "Pago".
    QVERIFY(texts.contains("Status") && texts.contains("Pendente") && texts.contains("Pago"));
    QVERIFY(w.shot("ledger_history_light"));
    sheet->setFraction(0.99);
    // A request for 99% is held to the sheet's maximum of 95%. The small term allows for
    // floating-point rounding.
    QVERIFY(sheet->fraction() <= 0.95 + 1e-9);
  }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TransactionsUiTest)
#include "ui_test.moc"
