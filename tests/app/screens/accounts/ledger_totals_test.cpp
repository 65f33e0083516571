// A ledger of 2,500 transactions, past the backend's 1000-row cap: the account cards, one
// statement month and the year's eight summary figures must equal the same sums in SQL.
#include <QtTest>

#include <QNetworkAccessManager>

#include <supabase/client.h>

#include "../../../client/backend_env.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"
#include "screens/annual_summary/annual_summary_state.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

// Turns decimal text into whole cents with integers only, so no rounding can blur a comparison:
// "1000.10" gives 100010 and "7.5" is padded to 750. Digits after the second decimal are cut off,
// not rounded.
qint64 cents(const QString& numeric) {
  // Sums of numeric(…,2) columns come back as plain decimal text.
  const qsizetype dot = numeric.indexOf(u'.');
  // A sum over no rows comes from COALESCE as plain "0", without a dot.
  if (dot < 0) return numeric.toLongLong() * 100;
  QString frac = numeric.mid(dot + 1).left(2);
  while (frac.size() < 2) frac += u'0';
  // The sign is taken from the text because the whole part can lose it: "-0.50" has a whole part
  // of 0, and only this flag makes the result -50. For "-250.05" it is -25000 - 5 = -25005.
  const bool negative = numeric.startsWith(u'-');
  const qint64 whole = numeric.left(dot).toLongLong();
  const qint64 part = frac.toLongLong();
  return whole * 100 + (negative ? -part : part);
}

}  // namespace

// All tests read one ledger that initTestCase fills through SQL. Each loads a state object through
// the client and compares it with a query that works out the same figures independently, so none
// of them may change the data.
class LedgerTotalsTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  BackendEnv m_env;
  sync_test::User m_user;
  QString m_ws;
  // Ids in the order of insertion, A, B and C; the statement test relies on the first being A with
  // its 1000.10.
  QList<qint64> m_accounts;
  // The due dates run for 1000 days from the start of 2024, so this year has rows before and after
  // it. Some queries spell out 2025 dates, so changing the constant means changing those as well.
  static constexpr int kYear = 2025;

  // The effective date as SQL: the payment date of a paid row that has one, otherwise the due
  // date. A row due on 28 May and paid on 3 June belongs to June; unpaid, or paid without a date,
  // it belongs to May. Queries using it must name the transactions table t.
  QString eff() const {
    return QStringLiteral("(CASE WHEN t.is_paid AND t.payment_date IS NOT NULL THEN t.payment_date ELSE t.due_date END)");
  }

 private slots:
  // Creates user, workspace, accounts and transactions in that order, as each needs the ids before
  // it. setseed goes in the same call as the insert, so random() repeats the same amounts and
  // dates on each run.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    QVERIFY2(!m_env.db.isEmpty(), "LOCALBASE_DB is not set");
    m_user = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_user, QStringLiteral("Razão")));
    const QString ws = m_ws;
    // The three initial balances add up to 1000.10 - 250.05 + 0 = 750.05, the constant that opens
    // the year's query further down.
    for (const auto& [name, initial] : {std::pair{"A", "1000.10"}, {"B", "-250.05"}, {"C", "0"}}) {
      const auto rows = m_env.sql(QStringLiteral("INSERT INTO public.financial_accounts (workspace_id, name, "
                                                 "initial_balance) VALUES ('%1', '%2', %3) RETURNING id")
                                      .arg(ws, QString::fromLatin1(name), QString::fromLatin1(initial)));
      m_accounts << rows.first().first().toLongLong();
    }
    // A deterministic mix over three years: every type, paid and pending rows, paid rows
    // without a payment date, rows paid in another month than due, transfers to the same
    // account and rows without an account.
    m_env.sql(QStringLiteral(
                  "SELECT setseed(0.42); "
                  "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
                  "payment_date, from_account_id, to_account_id, description) "
                  "SELECT '%1', (ARRAY['entrada','saida','transferencia'])[1 + mod(g, 3)], "
                  "round((random() * 5000)::numeric, 2), paid, due, "
                  "CASE WHEN paid AND mod(g, 7) <> 0 THEN due + ((random() * 40)::int - 10) END, "
                  "CASE WHEN mod(g, 11) = 0 THEN NULL ELSE (ARRAY[%2,%3,%4])[1 + mod(mod(g, 3) + g / 3, 3)] END, "
                  "CASE WHEN mod(g, 3) = 2 THEN (ARRAY[%2,%3,%4])[1 + mod(g / 5, 3)] END, 'linha ' || g "
                  "FROM (SELECT g, random() < 0.7 AS paid, DATE '2024-01-01' + (random() * 1000)::int AS due "
                  "FROM generate_series(1, 2500) g) s")
                  .arg(ws)
                  .arg(m_accounts[0])
                  .arg(m_accounts[1])
                  .arg(m_accounts[2]));
    // Makes sure that the whole ledger is in place before anything is compared with it. The count
    // arrives as text, hence the string.
    QCOMPARE(m_env.sql(QStringLiteral("SELECT count(*) FROM public.financial_transactions WHERE workspace_id = '%1'")
                           .arg(ws))
                 .first()
                 .first(),
             QString("2500"));
  }

  // A card counts only rows that are paid and have a payment date.
  void cardBalancesEqualSql() {
    AccountsScreenState state(testing::servicesOver(m_user.client.get(), qApp), m_ws);
    state.loadAccounts();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 60000));
    QCOMPARE(state.accounts().size(), 3);
    // IS DISTINCT FROM treats NULL as a value, so a transfer without a source account still counts
    // for its target, where <> would give NULL and drop it. A transfer from an account to itself
    // matches neither branch and adds 0.
    const auto rows = m_env.sql(QStringLiteral(
        "SELECT a.id, (a.initial_balance + COALESCE((SELECT sum(CASE "
        "WHEN t.type = 'entrada' AND t.from_account_id = a.id THEN t.amount "
        "WHEN t.type = 'saida' AND t.from_account_id = a.id THEN -t.amount "
        "WHEN t.type = 'transferencia' AND t.from_account_id = a.id AND t.to_account_id IS DISTINCT FROM a.id "
        "THEN -t.amount "
        "WHEN t.type = 'transferencia' AND t.to_account_id = a.id AND t.from_account_id IS DISTINCT FROM a.id "
        "THEN t.amount ELSE 0 END) FROM public.financial_transactions t WHERE t.workspace_id = a.workspace_id "
        "AND t.is_paid AND t.payment_date IS NOT NULL), 0))::numeric(14,2)::text "
        "FROM public.financial_accounts a WHERE a.workspace_id = '%1'").arg(m_ws));
    QCOMPARE(rows.size(), 3);
    // Balances are looked up by account id, so the order of the SQL rows doesn't matter.
    for (const QStringList& r : rows) QCOMPARE(state.balanceOf(r[0].toLongLong()), cents(r[1]));
  }

  void statementMonthEqualsSql() {
    const qint64 id = m_accounts[0];
    AccountRow account;
    account.id = id;
    // The account is built by hand, not loaded, so this has to stay equal to A's seeded 1000.10,
    // which the query below also spells out.
    account.initialBalanceCents = 100010;
    AccountDetailsState state(testing::servicesOver(m_user.client.get(), qApp), account, m_ws);
    state.setMonth(3, kYear);
    state.loadData();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 60000));
    // The target is tested first, so a transfer from the account to itself counts as money in
    // here, whereas the cards count it as 0.
    const QString sign = QStringLiteral(
        "(CASE WHEN t.type = 'transferencia' THEN CASE WHEN t.to_account_id = %1 THEN t.amount ELSE -t.amount END "
        "WHEN t.type = 'entrada' THEN t.amount ELSE -t.amount END)").arg(id);
    const QString counts = QStringLiteral("(t.from_account_id = %1 OR t.to_account_id = %1)").arg(id);
    // Previous balance, income and expenses take paid rows only; the forecast and the row count
    // take pending ones too. A paid row without a payment date counts on its due date here, while
    // the cards leave it out. The four texts go into one arg call, so they are filled in together.
    const auto r = m_env.sql(QStringLiteral(
        "SELECT (1000.10 + COALESCE(sum(%1) FILTER (WHERE %3 < DATE '2025-03-01' AND t.is_paid), 0))::numeric(14,2)::text, "
        "COALESCE(sum(%1) FILTER (WHERE date_trunc('month', %3) = DATE '2025-03-01' AND t.is_paid AND %1 > 0), 0)::text, "
        "COALESCE(-sum(%1) FILTER (WHERE date_trunc('month', %3) = DATE '2025-03-01' AND t.is_paid AND %1 <= 0), 0)::text, "
        "(1000.10 + COALESCE(sum(%1) FILTER (WHERE %3 < DATE '2025-04-01'), 0))::numeric(14,2)::text, "
        "count(*) FILTER (WHERE date_trunc('month', %3) = DATE '2025-03-01')::text "
        "FROM public.financial_transactions t WHERE t.workspace_id = '%2' AND %4")
                                 .arg(sign, m_ws, eff(), counts))
                       .first();
    const StatementMonth& f = state.figures();
    QCOMPARE(f.previousBalance, cents(r[0]));
    QCOMPARE(f.income, cents(r[1]));
    QCOMPARE(f.expenses, cents(r[2]));
    // Expenses are held as a positive figure, which is why they are subtracted; the query negates
    // its sum to match.
    QCOMPARE(f.finalBalance, f.previousBalance + f.income - f.expenses);
    QCOMPARE(f.forecastBalance, cents(r[3]));
    QCOMPARE(f.rows.size(), r[4].toLongLong());
    // Keeps the comparisons from passing on a month that is nearly empty.
    QVERIFY(f.rows.size() > 10);
  }

  // Checks the selected month's rows, the year's realized and forecast figures, and then how many
  // requests it takes to move between months.
  void yearFiguresEqualSql() {
    AnnualSummaryState state(testing::servicesOver(m_user.client.get(), qApp), m_ws);
    state.setMonth(6, kYear);
    state.loadData();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 60000));
    // The summary holds the selected month's rows only: those whose effective date falls in it.
    const auto monthRows = m_env.sql(QStringLiteral("SELECT count(*) FROM public.financial_transactions t "
                                                    "WHERE t.workspace_id = '%1' AND date_trunc('month', %2) = "
                                                    "DATE '2025-06-01'")
                                         .arg(m_ws, eff()));
    QCOMPARE(state.transactions().size(), monthRows.first().first().toLongLong());
    QVERIFY(state.transactions().size() > 0);
    // Realized figures need a payment date and go by its year. A paid row without one is therefore
    // missing from them but still counts in the forecast, under its due date.
    const QString paid = QStringLiteral("t.is_paid AND t.payment_date IS NOT NULL");
    // Transfers count as 0 because they only move money between accounts of the workspace.
    const QString in = QStringLiteral("(CASE WHEN t.type = 'entrada' THEN t.amount WHEN t.type = 'saida' THEN -t.amount ELSE 0 END)");
    // Opening balances start from 750.05 and add what came before the year; the other sums take
    // the year itself. The arg calls fill the lowest free numbers, so their order matters: %1 and
    // %2, then the year as %3, then %4 and %5.
    const auto r = m_env.sql(QStringLiteral(
        "SELECT (750.05 + COALESCE(sum(%1) FILTER (WHERE %2 AND extract(year FROM t.payment_date) < %3), 0))::text, "
        "COALESCE(sum(t.amount) FILTER (WHERE %2 AND t.type = 'entrada' AND extract(year FROM t.payment_date) = %3), 0)::text, "
        "COALESCE(sum(t.amount) FILTER (WHERE %2 AND t.type = 'saida' AND extract(year FROM t.payment_date) = %3), 0)::text, "
        "(750.05 + COALESCE(sum(%1) FILTER (WHERE extract(year FROM %4) < %3), 0))::text, "
        "COALESCE(sum(t.amount) FILTER (WHERE t.type = 'entrada' AND extract(year FROM %4) = %3), 0)::text, "
        "COALESCE(sum(t.amount) FILTER (WHERE t.type = 'saida' AND extract(year FROM %4) = %3), 0)::text "
        "FROM public.financial_transactions t WHERE t.workspace_id = '%5'")
                                 .arg(in, paid)
                                 .arg(kYear)
                                 .arg(eff(), m_ws))
                       .first();
    const AnnualSummary& s = state.summary();
    QCOMPARE(s.realizedOpeningBalance, cents(r[0]));
    QCOMPARE(s.realizedIncome, cents(r[1]));
    QCOMPARE(s.realizedExpense, cents(r[2]));
    // Closing isn't queried separately: it has to equal opening plus income less expense, and the
    // forecast is held to the same rule.
    QCOMPARE(s.realizedClosingBalance, cents(r[0]) + cents(r[1]) - cents(r[2]));
    QCOMPARE(s.forecastOpeningBalance, cents(r[3]));
    QCOMPARE(s.forecastIncome, cents(r[4]));
    QCOMPARE(s.forecastExpense, cents(r[5]));
    QCOMPARE(s.forecastClosingBalance, cents(r[3]) + cents(r[4]) - cents(r[5]));
    // The monthly tab's totals over the indexed month equal a filter of the whole ledger.
    const auto m = m_env.sql(QStringLiteral(
        "SELECT COALESCE(sum(t.amount) FILTER (WHERE t.type = 'entrada'), 0)::text, "
        "COALESCE(sum(t.amount) FILTER (WHERE t.type = 'saida' AND t.is_paid), 0)::text "
        "FROM public.financial_transactions t WHERE t.workspace_id = '%1' AND date_trunc('month', %2) = DATE '2025-06-01'")
                                 .arg(m_ws, eff()))
                       .first();
    QCOMPARE(state.monthFigures().income, cents(m[0]));
    // Here is_paid alone is enough, so a paid expense without a payment date counts, unlike in the
    // realized figures of the year.
    QCOMPARE(state.monthFigures().paidExpense, cents(m[1]));

    // A month step within the year reads that month's rows and nothing else, once: back to a
    // month already shown reads nothing.
    int requests = 0;
    // Connected only after the first load has ended, so the count covers just the month steps that
    // follow.
    connect(m_user.client->network(), &QNetworkAccessManager::finished, this, [&requests] { ++requests; });
    // Created before the step, so that the signal can't be missed.
    QSignalSpy stepped(&state, &AnnualSummaryState::monthChanged);
    state.changeMonth(1);
    QVERIFY(stepped.wait(60000));
    QCOMPARE(state.month(), 7);
    // One request for July; reading the year again or loading in pages would push the count
    // higher.
    QCOMPARE(requests, 1);
    const auto july = m_env.sql(QStringLiteral(
        "SELECT count(*)::text, COALESCE(sum(t.amount) FILTER (WHERE t.type = 'entrada'), 0)::text "
        "FROM public.financial_transactions t WHERE t.workspace_id = '%1' AND date_trunc('month', %2) = DATE '2025-07-01'")
                                    .arg(m_ws, eff()))
                          .first();
    QCOMPARE(state.transactions().size(), july[0].toLongLong());
    QCOMPARE(state.monthFigures().income, cents(july[1]));
    state.changeMonth(-1);
    // No wait here: June is already held, so the signal has to arrive within the call itself. The
    // spy then has two, one for each step.
    QCOMPARE(stepped.size(), 2);
    QCOMPARE(state.monthFigures().income, cents(m[0]));
    QCOMPARE(requests, 1);
    // The lambda refers to the local counter, while the client and this object live on after the
    // function returns. A later reply would write to a variable that no longer exists.
    disconnect(m_user.client->network(), nullptr, this, nullptr);
  }
};

QTEST_MAIN(LedgerTotalsTest)
#include "ledger_totals_test.moc"
