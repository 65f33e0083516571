// The figures the backend computes for the money screens against the computation over the
// whole ledger read row by row (FinancialSupabaseService's own functions and the statement's):
// the same seeded ledger must give the same cents for every month, every year and every
// account. The ledger crosses two year ends and holds a monthly recurring series, installment
// series, transfers (to another account, to the same one, to a deactivated one, to none),
// paid and pending rows, paid rows without a payment date, rows paid in another year than
// due, pending rows that keep a payment date, amounts below the cent, rows without an account
// and, in another workspace, rows that must not count.
#include <QtTest>

#include <algorithm>

#include "../../client/backend_env.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"
#include "services/app_error.h"
#include "services/financial_supabase_service.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

QList<qint64> ids(const QList<SbTransaction>& rows) {
  QList<qint64> out;
  for (const SbTransaction& t : rows) out << t.id;
  return out;
}

QList<qint64> sorted(QList<qint64> list) {
  std::sort(list.begin(), list.end());
  return list;
}

QList<QPair<qint64, qint64>> balanceList(const AnnualSummary& s) {
  QList<QPair<qint64, qint64>> out;
  for (const SbAccountBalance& b : s.accountBalances) out << QPair<qint64, qint64>{b.account.id, b.balance};
  return out;
}

}  // namespace

class LedgerFiguresIntegrationTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  BackendEnv m_env;
  sync_test::User m_user;
  QString m_ws;
  QList<SbAccount> m_active;     // as the screens read them
  QList<SbTransaction> m_whole;  // today's full read
  std::unique_ptr<FinancialSupabaseService> m_service;

  QString insertAccount(const QString& ws, const char* name, const char* initial, bool active) {
    return m_env
        .sql(QStringLiteral("INSERT INTO public.financial_accounts (workspace_id, name, initial_balance, is_active) "
                            "VALUES ('%1', '%2', %3, %4) RETURNING id")
                 .arg(ws, QString::fromLatin1(name), QString::fromLatin1(initial), active ? "true" : "false"))
        .first()
        .first();
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    QVERIFY2(!m_env.db.isEmpty(), "LOCALBASE_DB is not set");
    m_user = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_user, QStringLiteral("Figuras")));
    const QString a = insertAccount(m_ws, "Caixa", "1000.10", true);
    const QString b = insertAccount(m_ws, "Banco", "-250.05", true);
    const QString c = insertAccount(m_ws, "Poupança", "0.005", true);
    const QString gone = insertAccount(m_ws, "Antiga", "700", false);

    // Generated rows over 2023-10 .. 2026-03: every type, paid (with, without, or with a
    // payment date in another month or year) and pending (some keeping a payment date),
    // amounts with a third decimal, several methods and none.
    m_env.sql(
        QStringLiteral("SELECT setseed(0.17); "
                       "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
                       "release_date, payment_date, payment_method, from_account_id, to_account_id, description) "
                       "SELECT '%1', (ARRAY['entrada','saida','transferencia'])[1 + mod(g, 3)], "
                       "round((random() * 3000)::numeric, 3) + g * 0.001, paid, due, due, "
                       "CASE WHEN mod(g, 9) = 0 THEN NULL WHEN paid OR mod(g, 13) = 0 "
                       "THEN due + ((random() * 60)::int - 20) END, "
                       "(ARRAY['Pix', 'Boleto', 'Dinheiro', NULL, 'PIX'])[1 + mod(g, 5)], "
                       "CASE WHEN mod(g, 17) = 0 THEN NULL ELSE (ARRAY[%2,%3,%4,%5])[1 + mod(g / 3, 4)] END, "
                       "CASE WHEN mod(g, 3) = 2 THEN (ARRAY[%2,%3,%4,%5,NULL])[1 + mod(g / 7, 5)] END, "
                       "'linha ' || g "
                       "FROM (SELECT g, random() < 0.65 AS paid, DATE '2023-10-01' + (random() * 900)::int AS due "
                       "FROM generate_series(1, 1400) g) s")
            .arg(m_ws, a, b, c, gone));
    // A monthly recurring series of 18 rows across a year end, the first half paid on the
    // first of the next month (so December's is paid in January).
    m_env.sql(
        QStringLiteral(
            "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
            "release_date, payment_date, from_account_id, recurrence_id, is_fixed, description) "
            "SELECT '%1', 'saida', 1234.565, n <= 9, d, d, CASE WHEN n <= 9 THEN (d + interval '1 month')::date END, "
            "%2, 'serie-aluguel', true, 'Aluguel' "
            "FROM (SELECT n, (DATE '2024-07-28' + (n - 1) * interval '1 month')::date AS d "
            "FROM generate_series(1, 18) n) s")
            .arg(m_ws, b));
    // Two installment series: 10x of a sale starting in November 2024, 3x paid up front.
    m_env.sql(QStringLiteral(
                  "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
                  "release_date, payment_date, payment_method, from_account_id, recurrence_id, current_installment, "
                  "total_installments, installment_info, client_name) "
                  "SELECT '%1', 'entrada', CASE WHEN n = 10 THEN 100.09 ELSE 100.01 END, n <= 4, d, d, "
                  "CASE WHEN n <= 4 THEN d END, 'Cartão', %2, 'parcelas-venda', n, 10, n || '/10', 'Cliente A' "
                  "FROM (SELECT n, (DATE '2024-11-15' + (n - 1) * interval '1 month')::date AS d "
                  "FROM generate_series(1, 10) n) s; "
                  "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
                  "release_date, payment_date, from_account_id, recurrence_id, current_installment, "
                  "total_installments) "
                  "SELECT '%1', 'saida', 333.335, true, d, d, DATE '2025-12-31', %3, 'parcelas-compra', n, 3 "
                  "FROM (SELECT n, (DATE '2025-12-05' + (n - 1) * interval '1 month')::date AS d "
                  "FROM generate_series(1, 3) n) s")
                  .arg(m_ws, a, c));
    // Another workspace's rows on the same dates.
    sync_test::User other = await(sync_test::signUp(*m_backend));
    const QString otherWs = await(sync_test::createWorkspace(other, QStringLiteral("Outra")));
    const QString otherAccount = insertAccount(otherWs, "Caixa", "99", true);
    m_env.sql(QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, "
                             "due_date, payment_date, from_account_id) SELECT '%1', 'entrada', 55, true, d, d, %2 "
                             "FROM generate_series(DATE '2023-10-01', DATE '2026-03-01', interval '9 days') d")
                  .arg(otherWs, otherAccount));

    m_service = std::make_unique<FinancialSupabaseService>(m_user.client.get());
    m_active = await(m_service->getAccounts(m_ws));
    QCOMPARE(m_active.size(), 3);
    m_whole = await(m_service->getTransactions(m_ws));
    QCOMPARE(m_whole.size(), 1400 + 18 + 10 + 3);
  }

  void monthFiguresEqualTheWholeLedger_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    for (QDate d(2023, 9, 1); d <= QDate(2026, 4, 1); d = d.addMonths(1))
      QTest::addRow("%d-%02d", d.year(), d.month()) << d.year() << d.month();
  }

  void monthFiguresEqualTheWholeLedger() {
    QFETCH(int, year);
    QFETCH(int, month);
    const FinancialPeriodSummary want = FinancialSupabaseService::computePeriodSummary(m_active, m_whole, month, year);
    const FinancialPeriodSummary got = await(m_service->getMonthFigures(m_ws, year, month));
    QCOMPARE(got.realizedOpeningBalance, want.realizedOpeningBalance);
    QCOMPARE(got.realizedClosingBalance, want.realizedClosingBalance);
    QCOMPARE(got.expectedClosingBalance, want.expectedClosingBalance);
    QCOMPARE(got.paidIncome, want.paidIncome);
    QCOMPARE(got.expectedIncome, want.expectedIncome);
    QCOMPARE(got.paidExpense, want.paidExpense);
    QCOMPARE(got.expectedExpense, want.expectedExpense);
    QCOMPARE(got.paidTransfers, want.paidTransfers);
    QCOMPARE(got.expectedTransfers, want.expectedTransfers);

    // The month's rows are exactly those the whole ledger places in it, in its order.
    QList<SbTransaction> inMonth;
    for (const SbTransaction& t : m_whole)
      if (t.effectiveDate().year() == year && t.effectiveDate().month() == month) inMonth << t;
    const QList<SbTransaction> read = await(m_service->getMonthTransactions(m_ws, year, month));
    QCOMPARE(sorted(ids(read)), sorted(ids(inMonth)));
    for (const SbTransaction& t : read) QVERIFY(!t.fromAccount && !t.toAccount);

    // The statement of each active account.
    for (const SbAccount& account : m_active) {
      const StatementMonth full = statement::compute(account, m_whole, month, year);
      const QPair<qint64, qint64> sums = await(m_service->getStatementOpening(m_ws, account.id, year, month));
      const StatementMonth part = statement::fromMonth(account, read, {sums.first, sums.second}, month, year);
      QCOMPARE(part.previousBalance, full.previousBalance);
      QCOMPARE(part.income, full.income);
      QCOMPARE(part.expenses, full.expenses);
      QCOMPARE(part.finalBalance, full.finalBalance);
      QCOMPARE(part.forecastBalance, full.forecastBalance);
      QCOMPARE(sorted(ids(part.rows)), sorted(ids(full.rows)));
    }
  }

  void yearFiguresEqualTheWholeLedger_data() {
    QTest::addColumn<int>("year");
    for (int y = 2022; y <= 2027; ++y) QTest::addRow("%d", y) << y;
  }

  void yearFiguresEqualTheWholeLedger() {
    QFETCH(int, year);
    const AnnualSummary want = FinancialSupabaseService::computeAnnualSummary(m_active, m_whole, year);
    FinancialSupabaseService::YearFigures figures = await(m_service->getYearFigures(m_ws, year));
    AnnualSummary got = figures.summary;
    FinancialSupabaseService::setAccountBalances(got, m_active, figures.accountBalances);
    const QList<SbTransaction> yearRows =
        await(m_service->getTransactionsBetween(m_ws, QDate(year, 1, 1), QDate(year, 12, 31)));
    FinancialSupabaseService::topMovements(got, yearRows);

    QCOMPARE(got.year, want.year);
    QCOMPARE(got.realizedOpeningBalance, want.realizedOpeningBalance);
    QCOMPARE(got.realizedIncome, want.realizedIncome);
    QCOMPARE(got.realizedExpense, want.realizedExpense);
    QCOMPARE(got.realizedClosingBalance, want.realizedClosingBalance);
    QCOMPARE(got.forecastOpeningBalance, want.forecastOpeningBalance);
    QCOMPARE(got.forecastIncome, want.forecastIncome);
    QCOMPARE(got.forecastExpense, want.forecastExpense);
    QCOMPARE(got.forecastClosingBalance, want.forecastClosingBalance);
    QCOMPARE(got.monthlyIncome, want.monthlyIncome);
    QCOMPARE(got.monthlyExpense, want.monthlyExpense);
    QCOMPARE(got.incomeByPaymentMethod, want.incomeByPaymentMethod);
    QCOMPARE(got.expenseByPaymentMethod, want.expenseByPaymentMethod);
    QCOMPARE(balanceList(got), balanceList(want));
    QCOMPARE(ids(got.topIncome), ids(want.topIncome));
    QCOMPARE(ids(got.topExpenses), ids(want.topExpenses));
    // The year's rows, read a month per request, come in the order of one whole read.
    QList<qint64> wantRows;
    for (const SbTransaction& t : m_whole)
      if (t.effectiveDate().year() == year) wantRows << t.id;
    QCOMPARE(ids(yearRows), wantRows);
  }

  void accountBalancesEqualTheWholeLedger() {
    const QHash<qint64, qint64> want = screens::accounts::cardBalances(m_active, m_whole);
    const QHash<qint64, qint64> got = await(m_service->getAccountBalances(m_ws));
    QCOMPARE(got, want);
    for (const SbAccount& a : m_active)
      QCOMPARE(got.value(a.id), FinancialSupabaseService::getCurrentAccountBalance(a, m_whole));
    // And the screen shows them.
    AccountsScreenState state(testing::servicesOver(m_user.client.get(), qApp), m_ws);
    state._loadAccounts();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 60000));
    for (const SbAccount& a : m_active) QCOMPARE(state.balanceOf(a.id), want.value(a.id));
  }

  // The functions run as the caller: someone outside the workspace is refused, not given
  // zeros.
  void outsidersAreRefused() {
    sync_test::User stranger = await(sync_test::signUp(*m_backend));
    FinancialSupabaseService theirs(stranger.client.get());
    auto refused = [](auto task) {
      try {
        await(std::move(task));
      } catch (const AppError& e) {
        return e.message().contains(QStringLiteral("Acesso negado"));
      }
      return false;
    };
    QVERIFY(refused(theirs.getMonthFigures(m_ws, 2025, 3)));
    QVERIFY(refused(theirs.getYearFigures(m_ws, 2025)));
    QVERIFY(refused(theirs.getAccountBalances(m_ws)));
    QVERIFY(refused(theirs.getStatementOpening(m_ws, m_active.first().id, 2025, 3)));
    QVERIFY(await(theirs.getMonthTransactions(m_ws, 2025, 3)).isEmpty());
  }
};

QTEST_MAIN(LedgerFiguresIntegrationTest)
#include "ledger_figures_integration_test.moc"
