// The figures the backend computes for the money screens against the computation over the
// whole ledger read row by row (FinanceService's own functions and the statement's):
// the same seeded ledger must give the same cents for every month, every year and every
// account. The ledger crosses two year ends and holds a monthly recurring series, installment
// series, transfers (to another account, to the same one, to a deactivated one, to none),
// paid and pending rows, paid rows without a payment date, rows paid in another year than
// due, pending rows that keep a payment date, amounts below the cent, rows without an account
// and, in another workspace, rows that must not count. The backend keeps its figures as
// running totals, so after each kind of change the app makes (edits, paid toggles, payment and
// due dates moved across months and years, account and type changes, deletes, new rows, an
// account deactivated or removed) every figure is compared again.
#include <QtTest>

#include <algorithm>
#include <functional>

#include "../../../client/backend_env.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"
#include "services/backend/app_error.h"
#include "services/finance/finance_service.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

QList<qint64> ids(const QList<TransactionRow>& rows) {
  QList<qint64> out;
  for (const TransactionRow& t : rows) out << t.id;
  return out;
}

QList<qint64> sorted(QList<qint64> list) {
  std::sort(list.begin(), list.end());
  return list;
}

QList<QPair<qint64, qint64>> balanceList(const AnnualSummary& s) {
  QList<QPair<qint64, qint64>> out;
  for (const AccountBalance& b : s.accountBalances) out << QPair<qint64, qint64>{b.account.id, b.balance};
  return out;
}

}  // namespace

class LedgerFiguresIntegrationTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  BackendEnv m_env;
  sync_test::User m_user;
  QString m_ws;
  QList<AccountRow> m_active;     // as the screens read them
  QList<TransactionRow> m_whole;  // today's full read
  std::unique_ptr<FinanceService> m_service;

  void reload() {
    m_active = await(m_service->getAccounts(m_ws));
    m_whole = await(m_service->getTransactions(m_ws));
  }

  // Every `step`-th row of the ledger as read now, in its order.
  QList<TransactionRow> every(int step, const std::function<bool(const TransactionRow&)>& keep = {}) const {
    QList<TransactionRow> out;
    int n = 0;
    for (const TransactionRow& t : m_whole)
      if ((!keep || keep(t)) && n++ % step == 0) out << t;
    return out;
  }

  void checkMonth(int year, int month) {
    const FinancialPeriodSummary want = FinanceService::computePeriodSummary(m_active, m_whole, month, year);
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
    QList<TransactionRow> inMonth;
    for (const TransactionRow& t : m_whole)
      if (t.effectiveDate().year() == year && t.effectiveDate().month() == month) inMonth << t;
    const QList<TransactionRow> read = await(m_service->getMonthTransactions(m_ws, year, month));
    QCOMPARE(sorted(ids(read)), sorted(ids(inMonth)));
    for (const TransactionRow& t : read) QVERIFY(!t.fromAccount && !t.toAccount);

    // The statement of each active account.
    for (const AccountRow& account : m_active) {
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

  void checkYear(int year) {
    const AnnualSummary want = FinanceService::computeAnnualSummary(m_active, m_whole, year);
    FinanceService::YearFigures figures = await(m_service->getYearFigures(m_ws, year));
    AnnualSummary got = figures.summary;
    FinanceService::setAccountBalances(got, m_active, figures.accountBalances);
    const QList<TransactionRow> yearRows =
        await(m_service->getTransactionsBetween(m_ws, QDate(year, 1, 1), QDate(year, 12, 31)));
    FinanceService::topMovements(got, yearRows);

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
    // The backend's pick of the top movements is the one made from the year's rows.
    AnnualSummary picked;
    picked.year = year;
    FinanceService::topMovements(picked, await(m_service->getTopMovements(m_ws, year)));
    QCOMPARE(ids(picked.topIncome), ids(want.topIncome));
    QCOMPARE(ids(picked.topExpenses), ids(want.topExpenses));
    // The year's rows, read a month per request, come in the order of one whole read.
    QList<qint64> wantRows;
    for (const TransactionRow& t : m_whole)
      if (t.effectiveDate().year() == year) wantRows << t.id;
    QCOMPARE(ids(yearRows), wantRows);
  }

  void checkBalances() {
    const QHash<qint64, qint64> want = screens::accounts::cardBalances(m_active, m_whole);
    const QHash<qint64, qint64> got = await(m_service->getAccountBalances(m_ws));
    QCOMPARE(got, want);
    for (const AccountRow& a : m_active)
      QCOMPARE(got.value(a.id), FinanceService::getCurrentAccountBalance(a, m_whole));
  }

  // Writes one row's columns as the signed-in user, the way the screens' services do.
  void patch(qint64 id, const QJsonObject& columns) {
    await(m_user.client->from(QStringLiteral("financial_transactions")).update(columns).eq(QStringLiteral("id"), id).execute());
  }

  QString insertAccount(const QString& ws, const char* name, const char* initial, bool active) {
    return m_env
        .legacyMoneySql(QStringLiteral("INSERT INTO public.financial_accounts (workspace_id, name, initial_balance, is_active) "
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
    m_env.legacyMoneySql(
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
    m_env.legacyMoneySql(
        QStringLiteral(
            "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
            "release_date, payment_date, from_account_id, recurrence_id, is_fixed, description) "
            "SELECT '%1', 'saida', 1234.565, n <= 9, d, d, CASE WHEN n <= 9 THEN (d + interval '1 month')::date END, "
            "%2, 'serie-aluguel', true, 'Aluguel' "
            "FROM (SELECT n, (DATE '2024-07-28' + (n - 1) * interval '1 month')::date AS d "
            "FROM generate_series(1, 18) n) s")
            .arg(m_ws, b));
    // Two installment series: 10x of a sale starting in November 2024, 3x paid up front.
    m_env.legacyMoneySql(QStringLiteral(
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
    m_env.legacyMoneySql(QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, "
                             "due_date, payment_date, from_account_id) SELECT '%1', 'entrada', 55, true, d, d, %2 "
                             "FROM generate_series(DATE '2023-10-01', DATE '2026-03-01', interval '9 days') d")
                  .arg(otherWs, otherAccount));

    m_service = std::make_unique<FinanceService>(m_user.client.get());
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
    checkMonth(year, month);
  }

  void yearFiguresEqualTheWholeLedger_data() {
    QTest::addColumn<int>("year");
    for (int y = 2022; y <= 2027; ++y) QTest::addRow("%d", y) << y;
  }

  void yearFiguresEqualTheWholeLedger() {
    QFETCH(int, year);
    checkYear(year);
  }

  void accountBalancesEqualTheWholeLedger() {
    checkBalances();
    if (QTest::currentTestFailed()) return;
    const QHash<qint64, qint64> want = screens::accounts::cardBalances(m_active, m_whole);
    // And the screen shows them.
    AccountsScreenState state(testing::servicesOver(m_user.client.get(), qApp), m_ws);
    state.loadAccounts();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 60000));
    for (const AccountRow& a : m_active) QCOMPARE(state.balanceOf(a.id), want.value(a.id));
  }

  // The functions run as the caller: someone outside the workspace is refused, not given
  // zeros.
  void outsidersAreRefused() {
    sync_test::User stranger = await(sync_test::signUp(*m_backend));
    FinanceService theirs(stranger.client.get());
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
    QVERIFY(refused(theirs.getTopMovements(m_ws, 2025)));
    QVERIFY(refused(theirs.getAccountBalances(m_ws)));
    QVERIFY(refused(theirs.getStatementOpening(m_ws, m_active.first().id, 2025, 3)));
    QVERIFY(await(theirs.getMonthTransactions(m_ws, 2025, 3)).isEmpty());
  }

  // Each change is made as the signed-in user (one account removal aside, which only a
  // workspace's cascade does) and stays for the next; after each, every figure must still
  // equal the whole ledger's.
  void figuresFollowChanges_data() {
    QTest::addColumn<int>("change");
    const char* names[] = {"edited amounts and descriptions", "paid toggled",
                           "payment dates moved across months and years", "due dates moved across a year end",
                           "accounts and types changed", "rows deleted", "rows added",
                           "an account deactivated and another removed"};
    for (int i = 0; i < int(std::size(names)); ++i) QTest::newRow(names[i]) << i;
  }

  void figuresFollowChanges() {
    QFETCH(int, change);
    reload();
    const auto date = [](const QDate& d) { return QJsonValue(d.toString(Qt::ISODate)); };
    const auto settled = [](const TransactionRow& t) { return t.isPaid && t.paymentDate.has_value(); };
    switch (change) {
      case 0:
        for (TransactionRow t : every(37)) {
          t.amountCents += 1234;
          t.description = QStringLiteral("editada");
          await(m_service->updateTransaction(t));
        }
        break;
      case 1: {
        for (const TransactionRow& t : every(15)) {
          if (t.isPaid)
            patch(t.id, {{"is_paid", false}});  // keeps its payment date
          else
            patch(t.id, {{"is_paid", true}, {"payment_date", date(t.dueDate.addDays(3))}});
        }
        // One statement over many rows: paid without a payment date.
        QVariantList pending;
        for (const TransactionRow& t : every(41, [](const TransactionRow& t) { return !t.isPaid && !t.paymentDate; }))
          pending << t.id;
        QVERIFY(pending.size() > 3);
        await(m_user.client->from(QStringLiteral("financial_transactions"))
                  .update(QJsonObject{{"is_paid", true}})
                  .in(QStringLiteral("id"), pending)
                  .execute());
        break;
      }
      case 2: {
        int moved = 0;
        for (const TransactionRow& t : m_whole)
          if (settled(t) && t.paymentDate->month() == 12 && ++moved)
            patch(t.id, {{"payment_date", date(QDate(t.paymentDate->year() + 1, 1, 3))}});
        QVERIFY(moved > 3);
        for (const TransactionRow& t : every(9, settled)) patch(t.id, {{"payment_date", date(t.paymentDate->addDays(-35))}});
        break;
      }
      case 3: {
        int moved = 0;
        for (const TransactionRow& t : m_whole) {
          if (settled(t)) continue;
          if (t.dueDate.month() != 12 && t.dueDate.month() != 1) continue;
          patch(t.id, {{"due_date", date(t.dueDate.addDays(t.dueDate.month() == 12 ? 40 : -40))}});
          ++moved;
        }
        QVERIFY(moved > 3);
        break;
      }
      case 4: {
        QList<qint64> active;
        for (const AccountRow& a : m_active) active << a.id;
        for (const TransactionRow& t : every(23))
          patch(t.id, {{"from_account_id", active.at(int((t.id) % active.size()))}});
        for (const TransactionRow& t : every(29, [](const TransactionRow& t) { return t.type == TransactionType::entrada; }))
          patch(t.id, {{"type", "transferencia"}, {"to_account_id", active.at(int((t.id + 1) % active.size()))}});
        for (const TransactionRow& t :
             every(7, [](const TransactionRow& t) { return t.type == TransactionType::transferencia && t.toAccountId; }))
          patch(t.id, {{"to_account_id", QJsonValue::Null}});
        break;
      }
      case 5:
        for (const TransactionRow& t : every(19)) QVERIFY(await(m_service->deleteTransaction(t.id, m_ws)));
        break;
      case 6: {
        const qint64 account = m_active.first().id;
        struct Row {
          TransactionType type;
          qint64 cents;
          QDate due;
          std::optional<QDate> paid;
          bool isPaid;
          std::optional<qint64> to;
          std::optional<QString> method;
        };
        const Row rows[] = {
            {TransactionType::entrada, 98765, QDate(2024, 12, 31), QDate(2024, 12, 31), true, {}, QStringLiteral("Pix")},
            {TransactionType::saida, 4321, QDate(2025, 1, 1), QDate(2024, 12, 20), false, {}, {}},
            {TransactionType::transferencia, 5000, QDate(2025, 6, 30), QDate(2025, 7, 1), true, account, {}},
            {TransactionType::saida, 1, QDate(2026, 3, 31), {}, true, {}, QStringLiteral("Outros")},
        };
        for (const Row& r : rows) {
          TransactionRow t;
          t.workspaceId = m_ws;
          t.type = r.type;
          t.amountCents = r.cents;
          t.dueDate = t.releaseDate = r.due;
          t.paymentDate = r.paid;
          t.isPaid = r.isPaid;
          t.fromAccountId = account;
          t.toAccountId = r.to;
          t.paymentMethod = r.method;
          await(m_service->createTransaction(t));
        }
        break;
      }
      case 7:
        await(m_service->deleteAccount(m_active.at(0).id, m_ws));
        m_env.sql(QStringLiteral("DELETE FROM public.financial_accounts WHERE id = %1").arg(m_active.at(1).id));
        break;
    }
    reload();
    for (QDate d(2023, 9, 1); d <= QDate(2026, 4, 1); d = d.addMonths(1)) {
      checkMonth(d.year(), d.month());
      if (QTest::currentTestFailed()) return qWarning("in %d-%02d", d.year(), d.month());
    }
    for (int y = 2022; y <= 2027; ++y) {
      checkYear(y);
      if (QTest::currentTestFailed()) return qWarning("in %d", y);
    }
    checkBalances();
  }
};

QTEST_MAIN(LedgerFiguresIntegrationTest)
#include "ledger_figures_integration_test.moc"
