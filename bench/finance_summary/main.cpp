// Finance summary benchmark: 20,000 transactions over three years on 8 accounts. Reads them
// through FinanceService (paged, with embedded accounts and categories), then computes
// every account's balance, the 12 monthly summaries and the annual summary; beside one plain SQL
// aggregate (libpq) of the same figures over the same rows, measured in the same run. The
// figure is what the user waits for, read and computation together. The SQL aggregate never
// moves the rows to the application, so the floor is printed too: a bare read of the same rows
// and embeds through the client, paged the same way. Every figure must equal the SQL's to the
// cent. Prints medians (the machine is shared).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>

#include <libpq-fe.h>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "records_backend.h"
#include "services/finance/finance_service.h"
#include "utils/money_ops.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Keep this a multiple of 1,000: the setup loop writes a page only when it is full, so a remainder
// would not be inserted and the row count checks would fail.
constexpr int kTransactions = 20000;
constexpr int kAccounts = 8;
// Passed to the SQL as $2 and to the service, and it also anchors the generated dates, so the data
// moves along with it.
constexpr int kYear = 2025;  // the summarised year; data spans 2024 to 2026
constexpr int kRounds = 5;

// The same figures as the service computes, keyed as below, in cents.
const char* kAggregateSql = R"SQL(
WITH t AS (
  SELECT type, round(amount * 100)::bigint AS c, from_account_id AS f, to_account_id AS tt,
         (is_paid AND payment_date IS NOT NULL) AS s, payment_date AS p,
         CASE WHEN is_paid AND payment_date IS NOT NULL THEN payment_date ELSE due_date END AS e,
         CASE type WHEN 'entrada' THEN round(amount * 100)::bigint
                   WHEN 'saida' THEN -round(amount * 100)::bigint ELSE 0 END AS sc
  FROM public.financial_transactions WHERE workspace_id = $1),
a AS (SELECT id, round(initial_balance * 100)::bigint AS ib FROM public.financial_accounts
      WHERE workspace_id = $1 AND is_active),
b AS (SELECT coalesce(sum(ib), 0)::bigint AS base FROM a),
impact AS (
  SELECT a.id, t.p, CASE WHEN t.type = 'entrada' AND t.f = a.id THEN t.c
                         WHEN t.type = 'saida' AND t.f = a.id THEN -t.c
                         WHEN t.type = 'transferencia' THEN (CASE WHEN t.tt = a.id THEN t.c ELSE 0 END)
                                                          - (CASE WHEN t.f = a.id THEN t.c ELSE 0 END)
                         ELSE 0 END AS v
  FROM a JOIN t ON t.s AND (t.f = a.id OR t.tt = a.id)),
m AS (SELECT g AS month, make_date($2::int, g, 1) AS d0, (make_date($2::int, g, 1) + interval '1 month')::date AS d1
      FROM generate_series(1, 12) AS g),
monthly AS (
  SELECT m.month,
    b.base + coalesce(sum(t.sc) FILTER (WHERE t.s AND t.p < m.d0), 0) AS ro,
    coalesce(sum(t.c) FILTER (WHERE t.s AND t.type = 'entrada' AND t.p >= m.d0 AND t.p < m.d1), 0) AS pi,
    coalesce(sum(t.c) FILTER (WHERE t.s AND t.type = 'saida' AND t.p >= m.d0 AND t.p < m.d1), 0) AS pe,
    coalesce(sum(t.c) FILTER (WHERE t.s AND t.type = 'transferencia' AND t.p >= m.d0 AND t.p < m.d1), 0) AS pt,
    b.base + coalesce(sum(t.sc) FILTER (WHERE t.e < m.d0), 0) AS eo,
    coalesce(sum(t.c) FILTER (WHERE t.type = 'entrada' AND t.e >= m.d0 AND t.e < m.d1), 0) AS ei,
    coalesce(sum(t.c) FILTER (WHERE t.type = 'saida' AND t.e >= m.d0 AND t.e < m.d1), 0) AS ee,
    coalesce(sum(t.c) FILTER (WHERE t.type = 'transferencia' AND t.e >= m.d0 AND t.e < m.d1), 0) AS et
  FROM m CROSS JOIN b LEFT JOIN t ON true GROUP BY m.month, b.base),
y AS (
  SELECT
    b.base + coalesce(sum(t.sc) FILTER (WHERE t.s AND t.p < make_date($2::int, 1, 1)), 0) AS ro,
    coalesce(sum(t.c) FILTER (WHERE t.s AND t.type = 'entrada' AND extract(year FROM t.p) = $2::int), 0) AS ri,
    coalesce(sum(t.c) FILTER (WHERE t.s AND t.type = 'saida' AND extract(year FROM t.p) = $2::int), 0) AS re,
    b.base + coalesce(sum(t.sc) FILTER (WHERE t.e < make_date($2::int, 1, 1)), 0) AS fo,
    coalesce(sum(t.c) FILTER (WHERE t.type = 'entrada' AND extract(year FROM t.e) = $2::int), 0) AS fi,
    coalesce(sum(t.c) FILTER (WHERE t.type = 'saida' AND extract(year FROM t.e) = $2::int), 0) AS fe
  FROM b LEFT JOIN t ON true GROUP BY b.base)
SELECT 'balance:' || a.id, a.ib + coalesce((SELECT sum(v) FROM impact i WHERE i.id = a.id), 0) FROM a
UNION ALL
SELECT 'yearbalance:' || a.id,
       a.ib + coalesce((SELECT sum(v) FROM impact i WHERE i.id = a.id AND i.p < make_date($2::int + 1, 1, 1)), 0)
FROM a
UNION ALL
SELECT 'm' || month || ':' || k, v FROM monthly, LATERAL (VALUES ('ro', ro), ('rc', ro + pi - pe),
  ('ec', eo + ei - ee), ('pi', pi), ('ei', ei), ('pe', pe), ('ee', ee), ('pt', pt), ('et', et)) AS x (k, v)
UNION ALL
SELECT 'y:' || k, v FROM y, LATERAL (VALUES ('ro', ro), ('ri', ri), ('re', re), ('rc', ro + ri - re),
  ('fo', fo), ('fi', fi), ('fe', fe), ('fc', fo + fi - fe)) AS x (k, v)
)SQL";

// Runs the aggregate and returns its figures in cents by key. The SQL calls a row settled when it
// is paid and has a payment date. Realized figures (ro, pi, pe, pt) take settled rows at that
// date; expected ones (ei, ee, et) take every row, at the payment date if settled and otherwise at
// the due date. A failed query returns an empty map, which main then reports as a figure count
// mismatch.
QHash<QString, qint64> sqlFigures(PGconn* db, const QByteArray& workspaceId) {
  const QByteArray year = QByteArray::number(kYear);
  // These pointers borrow from the two byte arrays, which must outlive the call. Both go as text,
  // and the SQL casts the year to int itself.
  const char* params[2] = {workspaceId.constData(), year.constData()};
  PGresult* r = PQexecParams(db, kAggregateSql, 2, nullptr, params, nullptr, nullptr, 0);
  QHash<QString, qint64> out;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    // The message belongs to the result, so it has to be printed before PQclear frees it.
    QTextStream(stderr) << "aggregate failed: " << PQresultErrorMessage(r);
    PQclear(r);
    return out;
  }
  // Column 0 is the key, column 1 the cents. The sums arrive as whole numbers in text form, since
  // the amounts were rounded to bigint cents before summing.
  for (int i = 0; i < PQntuples(r); ++i)
    out.insert(QString::fromUtf8(PQgetvalue(r, i, 0)), QByteArray(PQgetvalue(r, i, 1)).toLongLong());
  PQclear(r);
  return out;
}

// Builds the service's figures under the same keys as the SQL. With eight active accounts the SQL
// yields 132: 8 balances, 8 year-end balances, 12 months of 9 figures and 8 annual ones. A figure
// added here needs a matching row in the SQL, or the count comparison in main fails.
QHash<QString, qint64> appFigures(const QList<AccountRow>& accounts, const QList<TransactionRow>& rows) {
  QHash<QString, qint64> out;
  for (const AccountRow& a : accounts)
    out.insert(QStringLiteral("balance:%1").arg(a.id), FinanceService::getCurrentAccountBalance(a, rows));
  for (int month = 1; month <= 12; ++month) {
    // Takes the full row list, not just the month's rows, because an opening balance is made of
    // everything settled earlier.
    const auto s = FinanceService::computePeriodSummary(accounts, rows, month, kYear);
    const QString m = QStringLiteral("m%1:").arg(month);
    out.insert(m + "ro", s.realizedOpeningBalance);
    out.insert(m + "rc", s.realizedClosingBalance);
    // The expected opening has no key of its own; it is checked through this closing, which the
    // SQL computes as opening plus expected income minus expected expense.
    out.insert(m + "ec", s.expectedClosingBalance);
    out.insert(m + "pi", s.paidIncome);
    out.insert(m + "ei", s.expectedIncome);
    out.insert(m + "pe", s.paidExpense);
    out.insert(m + "ee", s.expectedExpense);
    // Transfers are compared as separate totals. In the SQL they enter no opening or closing
    // balance of the workspace, as they only move money between accounts.
    out.insert(m + "pt", s.paidTransfers);
    out.insert(m + "et", s.expectedTransfers);
  }
  const AnnualSummary y = FinanceService::computeAnnualSummary(accounts, rows, kYear);
  out.insert("y:ro", y.realizedOpeningBalance);
  out.insert("y:ri", y.realizedIncome);
  out.insert("y:re", y.realizedExpense);
  out.insert("y:rc", y.realizedClosingBalance);
  out.insert("y:fo", y.forecastOpeningBalance);
  out.insert("y:fi", y.forecastIncome);
  out.insert("y:fe", y.forecastExpense);
  out.insert("y:fc", y.forecastClosingBalance);
  // Differs from "balance:", which has no date limit: the SQL counts here only what was settled
  // before 1 January of the following year, so payments dated 2026 or later are left out.
  for (const AccountBalance& b : y.accountBalances)
    out.insert(QStringLiteral("yearbalance:%1").arg(b.account.id), b.balance);
  // The yearly monthly columns are the monthly paid figures: checked against them.
  for (int i = 0; i < 12; ++i) {
    // The arrays start at 0 and the month keys at 1, so index 0 is compared with "m1:". A
    // difference adds a key the SQL does not have, which makes the two maps differ in size;
    // agreement adds nothing.
    if (y.monthlyIncome[i] != out.value(QStringLiteral("m%1:pi").arg(i + 1)) ||
        y.monthlyExpense[i] != out.value(QStringLiteral("m%1:pe").arg(i + 1)))
      out.insert(QStringLiteral("y:monthly%1").arg(i + 1), -1);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  const QByteArray conninfo = qgetenv("LOCALBASE_DB");
  // The database connection string is needed besides the backend settings because the aggregate
  // goes straight to PostgreSQL and not through the client. Exit code 2 means the run could not be
  // set up.
  if (!backend.missing.isEmpty() || conninfo.isEmpty()) {
    out << "bench_finance_summary: set LOCALBASE_URL, LOCALBASE_ANON_KEY and LOCALBASE_DB "
           "(source $LOCALBASE_HOME/env)\n";
    return 2;
  }
  PGconn* db = PQconnectdb(conninfo.constData());
  // PQconnectdb hands back a connection object even when connecting fails, and it still has to be
  // released with PQfinish.
  if (PQstatus(db) != CONNECTION_OK) {
    out << "bench_finance_summary: cannot connect: " << PQerrorMessage(db);
    PQfinish(db);
    return 2;
  }

  // The connection is opened outside this block, so the normal end and the catch each close it.
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench finanças"));
    FinanceService service(client.get());
    // The fixed seed repeats the same sequence of draws in each run. Adding, removing or
    // reordering a draw below changes all the data that follows it.
    QRandomGenerator random(20250101);

    QList<AccountRow> accounts;
    for (int i = 0; i < kAccounts; ++i) {
      AccountRow a;
      a.workspaceId = workspaceId;
      a.name = QStringLiteral("Conta %1").arg(i + 1);
      a.initialBalanceCents = random.bounded(0, 5000000);
      // Keeps the row the service returns, since the transactions and the figures' keys need its
      // id.
      accounts << wait(service.createAccount(a));
    }

    // Setup, not measured: rows written straight in pages of 1000.
    const QStringList methods{"Pix", "Dinheiro", "Cartão de Crédito", "Boleto", "Transferência"};
    QJsonArray page;
    for (int i = 0; i < kTransactions; ++i) {
      TransactionRow t;
      t.workspaceId = workspaceId;
      // 0 to 5 is income, 6 to 8 expense and 9 a transfer: about 60, 30 and 10 % of the rows.
      const int kind = random.bounded(10);
      t.type = kind < 6   ? TransactionType::entrada
               : kind < 9 ? TransactionType::saida
                          : TransactionType::transferencia;
      t.amountCents = random.bounded(1, 2000000);
      // Offsets run from 0 to 1,094 days, which gives due dates from 2024-01-01 to 2026-12-30. The
      // rows outside the summarised year exercise the opening balances and the cut at the year's
      // end.
      t.dueDate = QDate(kYear - 1, 1, 1).addDays(random.bounded(3 * 365));
      t.releaseDate = t.dueDate;
      // 0 to 68 is paid with a date, 69 has the flag but no date, 70 to 99 is unpaid. A row with
      // state 69 is not settled, so it counts only in the expected figures, at its due date.
      const int state = random.bounded(100);
      t.isPaid = state < 70;
      // The upper bound is exclusive: payment falls from 5 days before to 24 days after the due
      // date, so it can land in another month or year than the due date.
      if (state < 69) t.paymentDate = t.dueDate.addDays(random.bounded(-5, 25));  // one in 70: flag without date
      t.fromAccountId = accounts.at(random.bounded(kAccounts)).id;
      // Both ends may draw the same account. Such a transfer must leave its balance unchanged: the
      // SQL adds and subtracts the amount in one row, giving 0.
      if (t.type == TransactionType::transferencia) t.toAccountId = accounts.at(random.bounded(kAccounts)).id;
      // Zero, one draw in four, leaves the payment method unset.
      if (random.bounded(4)) t.paymentMethod = methods.at(random.bounded(methods.size()));
      page.append(t.toInsertJson());
      if (page.size() == 1000) {
        wait(client->from(QStringLiteral("financial_transactions")).insert(page).execute());
        page = QJsonArray();
      }
    }

    // Created after the setup so that its inserts are not counted.
    RequestCounter counter(client->network());
    std::vector<double> readMs, computeMs, sqlMs, bareMs;
    int requests = 0;
    QList<TransactionRow> rows;
    QHash<QString, qint64> computed, aggregated;
    // The four measurements take turns within each round, so they share the machine's load. The
    // maps and rows of the last round are the ones compared afterwards.
    for (int round = 0; round < kRounds; ++round) {
      counter.reset();
      QElapsedTimer timer;
      timer.start();
      rows = wait(service.getTransactions(workspaceId));
      readMs.push_back(timer.nsecsElapsed() / 1e6);
      // Taken before the bare read further down, which goes through the same client and would add
      // its own requests.
      requests = counter.count();

      timer.restart();
      computed = appFigures(accounts, rows);
      computeMs.push_back(timer.nsecsElapsed() / 1e6);

      timer.restart();
      aggregated = sqlFigures(db, workspaceId.toUtf8());
      sqlMs.push_back(timer.nsecsElapsed() / 1e6);

      timer.restart();
      // Same columns, filter and page-wise reading as the service's call, but the result stays raw
      // JSON.
      const QJsonArray bare = wait(client->from(QStringLiteral("financial_transactions"))
                                       .select(FinanceService::kColumnsFull)
                                       .eq(QStringLiteral("workspace_id"), workspaceId)
                                       .order(QStringLiteral("due_date"), supabase::Descending)
                                       .selectAll());
      bareMs.push_back(timer.nsecsElapsed() / 1e6);
      // A short read would make the floor look faster than it is, so it ends the run.
      if (bare.size() != kTransactions) throw std::runtime_error("the bare read missed rows");
    }

    int mismatches = 0;
    for (auto it = aggregated.begin(); it != aggregated.end(); ++it) {
      // A figure the service did not produce reads as -1, so it is reported even where the SQL's
      // value is 0.
      if (computed.value(it.key(), -1) != it.value()) {
        ++mismatches;
        out << "  MISMATCH " << it.key() << ": app " << computed.value(it.key(), -1) << " sql " << it.value() << "\n";
      }
    }
    // The loop above walks only the SQL's keys; a key that only the service has, such as a
    // "y:monthly" one, shows up here.
    if (computed.size() != aggregated.size()) {
      ++mismatches;
      out << "  MISMATCH figure count: app " << computed.size() << " sql " << aggregated.size() << "\n";
    }

    const double compute = bench::median(computeMs), sql = bench::median(sqlMs), read = bench::median(readMs);
    const double bareRead = bench::median(bareMs);
    std::vector<double> totalMs;
    // Read and computation are added round by round before taking the median, because a sum of
    // medians can differ. Reads of 10, 20 and 90 ms with computations of 9, 1 and 2 ms give totals
    // of 19, 21 and 92, median 21, while the separate medians add up to 22.
    for (size_t i = 0; i < readMs.size(); ++i) totalMs.push_back(readMs[i] + computeMs[i]);
    const double total = bench::median(totalMs);
    out << "finance_summary: " << rows.size() << " transactions (" << kYear - 1 << "-" << kYear + 1 << "), "
        << kAccounts << " accounts, median of " << kRounds << " rounds on a shared machine\n";
    out << QStringLiteral("  paged read (getTransactions, embeds)   %1 ms  %2 requests\n")
               .arg(read, 8, 'f', 1)
               .arg(requests, 3);
    out << QStringLiteral("  balances + 12 months + year (app)      %1 ms\n").arg(compute, 8, 'f', 1);
    out << QStringLiteral("  read + figures (what the user waits)   %1 ms\n").arg(total, 8, 'f', 1);
    out << QStringLiteral("  the same figures, one SQL aggregate    %1 ms  (baseline)\n").arg(sql, 8, 'f', 1);
    // A total of 300 ms against 200 ms of SQL prints 1.50x. The goal is only printed and does not
    // affect the exit code.
    out << QStringLiteral("  ratio %1x (goal: at most 2x); %2 figures compared, %3 mismatches\n")
               .arg(total / sql, 0, 'f', 2)
               .arg(aggregated.size())
               .arg(mismatches);
    out << QStringLiteral("  floor: the same rows and embeds read bare %1 ms; read + figures over it %2x\n")
               .arg(bareRead, 8, 'f', 1)
               .arg(total / bareRead, 0, 'f', 2);
    PQfinish(db);
    // Success needs equal figures and the full number of rows read. Speed plays no part in it.
    return mismatches == 0 && rows.size() == kTransactions ? 0 : 1;
  } catch (const std::exception& e) {
    out << "bench_finance_summary failed: " << e.what() << "\n";
    PQfinish(db);
    return 1;
  }
}
