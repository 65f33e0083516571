/*
 * Keeps a workspace's ledger in step with the backend: transactions, their change history,
 * accounts and the yearly revenue goal, and sums them into period and annual summaries. Reads go
 * out as queries or backend functions and their JSON becomes rows, either strictly (one bad row
 * fails the read) or leniently (it is logged and skipped). Transaction inserts, single updates and
 * deletes also mark the ids as local writes and then write audit rows. The compute functions touch
 * no network and work on rows the caller has loaded, so they are as complete as those rows.
 * Amounts are handled as whole cents.
 */
#include "services/finance/finance_service.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <vector>

#include <supabase/client.h>

#include "models/model_error.h"
#include "models/rows/finance_json.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/realtime_sync_service.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "support/worker_task.h"
#include "utils/money_ops.h"

namespace brivanta {

namespace {

Q_LOGGING_CATEGORY(lcFinance, "FinanceService")

const QString kTransactions = QStringLiteral("financial_transactions");
// Audit table. Its rows are built by historyRow and read back by fetchWorkspaceHistory.
const QString kHistory = QStringLiteral("transaction_history");
const QString kAccounts = QStringLiteral("financial_accounts");

// Names a row in a log line even when the row could not be parsed. A numeric id is printed as an
// integer, so the log shows the digits stored in the database, and a row that is not an object
// gives "?".
QString rowIdText(const QJsonValue& row) {
  if (!row.isObject()) return QStringLiteral("?");
  const QJsonValue id = row.toObject().value(QStringLiteral("id"));
  return id.isDouble() ? QString::number(id.toInteger()) : id.toVariant().toString();
}

TransactionRow transactionOf(const QJsonValue& row) {
  // toObject() on a non-object yields an empty object without complaint, so the type is tested
  // first to report the real cause.
  if (!row.isObject()) throw ModelError(QStringLiteral("linha não é um objeto"));
  return TransactionRow::fromJson(row.toObject());
}

// Rows of a list; one that does not parse fails the read (strict) or is logged and skipped.
QList<TransactionRow> parseTransactions(const QJsonArray& rows, bool strict, const char* logPrefix) {
  QList<TransactionRow> out;
  out.reserve(rows.size());
  for (const QJsonValue& row : rows) {
    // In strict mode the first failure leaves the function and the rows parsed so far are dropped
    // with it.
    if (strict) {
      out.append(backend::parse([&] { return transactionOf(row); }));
      continue;
    }
    // Only ModelError is caught: a row that does not fit is skipped, while an exception of another
    // kind still ends the read.
    try {
      out.append(transactionOf(row));
    } catch (const ModelError& e) {
      qCWarning(lcFinance).noquote() << QString::fromLatin1(logPrefix) + rowIdText(row) + QStringLiteral(": ") +
                                            e.message();
    }
  }
  return out;
}

// Marks this client's writes of those transactions, so their echoes do not refresh the screens.
void markLocalWrite(const QList<qint64>& ids) { RealtimeSyncService::instance().markLocalWrite(kTransactions, ids); }

// Accounts are not in the change feed: marked once written, so that what keeps reads between
// visits forgets them.
void markAccountWrite(qint64 id) { RealtimeSyncService::instance().markLocalWrite(kAccounts, {id}); }

// Builds one audit row without sending it; the caller collects rows in an array for logHistory.
// The author is whoever is signed in on this client, and the time is this machine's clock in UTC,
// not the server's.
QJsonObject historyRow(supabase::Client* client, TxHistoryAction action, const QJsonObject& snapshot,
                       qint64 transactionId, const QString& workspaceId, const QJsonObject& diff = {},
                       const std::optional<QJsonObject>& previousSnapshot = std::nullopt) {
  const auto user = client ? client->auth().user() : std::nullopt;
  QJsonObject row;
  row.insert(QStringLiteral("transaction_id"), transactionId);
  row.insert(QStringLiteral("workspace_id"), workspaceId);
  row.insert(QStringLiteral("action"), txHistoryActionToDb(action));
  row.insert(QStringLiteral("changed_by"), FinanceService::currentUserName(client));
  // Without a signed-in user the id is written as an explicit null, while changed_by still gets
  // the fallback name from currentUserName.
  row.insert(QStringLiteral("changed_by_id"), user && !user->isNull() ? QJsonValue(user->id) : QJsonValue());
  row.insert(QStringLiteral("changed_at"), finance_json::timestampText(QDateTime::currentDateTimeUtc()));
  row.insert(QStringLiteral("snapshot"), snapshot);
  // The previous snapshot and the diff are left out of the object when there is nothing to tell,
  // rather than sent as null. A created row therefore has seven keys and an update with changes
  // has nine.
  if (previousSnapshot) row.insert(QStringLiteral("previous_snapshot"), *previousSnapshot);
  if (!diff.isEmpty()) row.insert(QStringLiteral("diff"), diff);
  return row;
}

// Inserts history rows in one request. Never throws: an audit row must not fail the write it
// follows. Holds the client weakly, so a caller may drop the task and go away.
QCoro::Task<void> logHistory(QPointer<supabase::Client> client, QJsonArray rows) {
  // A request with an empty array would write nothing, so it is not sent.
  if (rows.isEmpty()) co_return;
  try {
    // The pointer turns null when the client is destroyed, and the test comes right before the
    // use, with no await in between.
    if (!client) co_return;
    auto request = client->from(kHistory).insert(rows);
    co_await backend::execute(std::move(request));
  } catch (const std::exception& e) {
    qCWarning(lcFinance).noquote() << QStringLiteral("_logHistory error: ") + QString::fromUtf8(e.what());
  }
}

// Starts the history insert without waiting for it.
void logHistoryDetached(const QPointer<supabase::Client>& client, QJsonArray rows) {
  // The rows are moved into the coroutine's own parameters, so they outlive the function that
  // built them.
  auto task = logHistory(client, std::move(rows));
  Q_UNUSED(task);  // the coroutine runs on and frees itself when done
}

// Gives a value a text that computeDiff can compare. Seventeen significant digits are enough to
// tell two different doubles apart, and 10 and 10.0 both become "10". Null, objects and arrays
// become an empty text.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return QString();
}

// The effect of a transaction on the money of all accounts taken together. Income of 5000 cents
// gives 5000 and an expense of 5000 gives -5000. A transfer gives 0, because what leaves one
// account enters another.
qint64 signedImpact(const TransactionRow& t) {
  switch (t.type) {
    case TransactionType::entrada:
      return t.amountCents;
    case TransactionType::saida:
      return -t.amountCents;
    case TransactionType::transferencia:
      return 0;
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler with
  // that warning on can point out a type added later and not handled here.
  return 0;
}

// The effect of one settled transaction on the balance table; absent accounts start at 0.
void applyAccountImpact(QHash<qint64, qint64>& balances, const TransactionRow& t) {
  // Income and expenses both keep their account in fromAccountId; toAccountId matters only for
  // transfers. With A at 10000 and B at 2000, a transfer of 3000 from A to B leaves 7000 and 5000.
  // A side without an account is skipped and the other side still moves.
  switch (t.type) {
    case TransactionType::entrada:
      if (t.fromAccountId) balances[*t.fromAccountId] += t.amountCents;
      break;
    case TransactionType::saida:
      if (t.fromAccountId) balances[*t.fromAccountId] -= t.amountCents;
      break;
    case TransactionType::transferencia:
      if (t.fromAccountId) balances[*t.fromAccountId] -= t.amountCents;
      if (t.toAccountId) balances[*t.toAccountId] += t.amountCents;
      break;
  }
}

// The starting money of the summaries: the initial balances of the given accounts added up, or 0
// for an empty list.
qint64 baseOf(const QList<AccountRow>& accounts) {
  qint64 base = 0;
  for (const AccountRow& a : accounts) base += a.initialBalanceCents;
  return base;
}

// Adds to the total of a payment method, or appends the method when it is new. Entries stay in the
// order they were first seen, which decides ties when the list is sorted later. Pix 100, no method
// 50 and Pix 30 give Pix 130 and "Outros" 50.
void addToMethod(MethodTotals& totals, const std::optional<QString>& method, qint64 cents) {
  const QString key = method ? *method : QStringLiteral("Outros");
  for (auto& entry : totals)
    if (entry.first == key) {
      entry.second += cents;
      return;
    }
  totals.append({key, cents});
}

// Takes the list by value because it is sorted and cut in place. The sort is stable, so equal
// amounts keep the order they came in, and a list of five or fewer comes back whole.
QList<TransactionRow> topFive(QList<TransactionRow> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TransactionRow& a, const TransactionRow& b) { return a.amountCents > b.amountCents; });
  if (rows.size() > 5) rows.resize(5);
  return rows;
}

}  // namespace

// Two foreign keys lead from a transaction to financial_accounts, so each embed names the column
// it follows; without that hint the backend could not tell which relation is meant.
const QString FinanceService::kColumnsWithAccounts = QStringLiteral(
    "*, from_account:financial_accounts!from_account_id(*), to_account:financial_accounts!to_account_id(*)");
// Must stay below kColumnsWithAccounts: constants of one source file are initialised from top to
// bottom, and placed above it this one would be built from a text that is not set yet.
const QString FinanceService::kColumnsFull =
    kColumnsWithAccounts +
    QStringLiteral(
        ", category:financial_categories!category_id(*), subcategory:financial_subcategories!subcategory_id(*)");
// A narrow list for pending items, with just the id and name of the accounts. The rows go through
// the same TransactionRow parser as full ones, so a column that parser insists on has to be listed
// here.
const QString FinanceService::kColumnsPending = QStringLiteral(
    "id, workspace_id, type, amount, due_date, payment_date, is_paid, description, client_name, document_type, "
    "from_account_id, to_account_id, from_account:financial_accounts!from_account_id(id, name), "
    "to_account:financial_accounts!to_account_id(id, name)");

// Categories come embedded but accounts do not, which saves repeating the same account in row
// after row. attachAccounts or withAccounts can fill them in afterwards.
const QString FinanceService::kColumnsLedger = QStringLiteral(
    "*, category:financial_categories!category_id(*), subcategory:financial_subcategories!subcategory_id(*)");

// The client is only stored here. It is looked at when a method runs, so a service can be built
// before there is anything to ask.
FinanceService::FinanceService(supabase::Client* client) : m_client(client) {}

// Tries full_name, then name, then the e-mail, and ends with "Usuário". A metadata value that is
// not a string is passed over as if it were absent.
QString FinanceService::currentUserName(supabase::Client* client) {
  const auto user = client ? client->auth().user() : std::nullopt;
  if (!user || user->isNull()) return QStringLiteral("Usuário");
  const QJsonValue fullName = user->userMetadata.value(QStringLiteral("full_name"));
  if (fullName.isString()) return fullName.toString();
  const QJsonValue name = user->userMetadata.value(QStringLiteral("name"));
  if (name.isString()) return name.toString();
  if (!user->email.isEmpty()) return user->email;
  return QStringLiteral("Usuário");
}

// --- transactions: reads -----------------------------------------------------------------------

QCoro::Task<QList<TransactionRow>> FinanceService::getTransactions(QString workspaceId, bool withEmbeds) {
  supabase::Client* client = requireClient(m_client);
  // The span of due dates first, then one read per year of it, all sent at once: a long
  // ledger's pages come in parallel instead of one after another.
  auto bound = [&](supabase::Direction direction) {
    // This lambda is an ordinary function that returns the task of the read; it captures by
    // reference, which holds because both calls are made while this frame exists.
    auto query = client->from(kTransactions).select(QStringLiteral("due_date"));
    query.eq(QStringLiteral("workspace_id"), workspaceId).order(QStringLiteral("due_date"), direction).limit(1);
    return backend::execute(query);
  };
  // Both tasks are created before the first await, so the two small reads overlap and cost about
  // one round trip.
  auto earliestRead = bound(supabase::Ascending);
  auto latestRead = bound(supabase::Descending);
  const auto earliestReply = co_await std::move(earliestRead);
  const QJsonArray earliest = earliestReply.toArray();
  const auto latestReply = co_await std::move(latestRead);
  const QJsonArray latest = latestReply.toArray();
  // No row at either end means an empty ledger, and there is no span of years to read.
  if (earliest.isEmpty() || latest.isEmpty()) co_return QList<TransactionRow>();
  const auto dueOf = [](const QJsonArray& rows) {
    return QDate::fromString(rows.first().toObject().value(QStringLiteral("due_date")).toString(), Qt::ISODate);
  };
  const QDate first = dueOf(earliest), last = dueOf(latest);
  // An invalid QDate has year 0. With a broken earliest date the loop below would run from, say,
  // 2025 down to 0 and send some two thousand requests; with a broken latest date it would send
  // none and the ledger would look empty.
  if (!first.isValid() || !last.isValid())
    throw AppError(AppError::Kind::Backend, QStringLiteral("O servidor enviou uma data de vencimento ilegível."));
  std::vector<QCoro::Task<QJsonArray>> reads;
  // Latest year first, each latest due first: together the order of one read. The answers
  // are parsed off this thread, which stays free to draw while a long ledger comes in.
  for (int year = last.year(); year >= first.year(); --year) {
    auto query = client->from(kTransactions).select(withEmbeds ? kColumnsFull : QStringLiteral("*"));
    // Each range runs from 1 January up to, but not including, 1 January of the next year, so no
    // due date falls in two reads. A ledger from March 2023 to July 2025 sends three: 2025, 2024
    // and 2023.
    query.eq(QStringLiteral("workspace_id"), workspaceId)
        .gte(QStringLiteral("due_date"), finance_json::dateText(QDate(year, 1, 1)))
        .lt(QStringLiteral("due_date"), finance_json::dateText(QDate(year + 1, 1, 1)));
    query.order(QStringLiteral("due_date"), supabase::Descending);
    query.parseInBackground();
    reads.push_back(backend::selectAll(query));
  }
  // Each year's rows become transactions on a worker as soon as they are in, while the
  // later years are still on their way.
  std::vector<QCoro::Task<QList<TransactionRow>>> built;
  // The reads are awaited in the order they were sent. A failed one throws here and ends the whole
  // call, so the caller does not get a ledger with a year missing.
  for (auto& read : reads) {
    QJsonArray rows = co_await std::move(read);
    // The array is moved into the lambda, so the worker has its own rows and shares nothing with
    // this thread. Parsing is lenient: a bad row is logged and left out.
    built.push_back(onWorker([rows = std::move(rows)] {
      return parseTransactions(rows, false, "getTransactions: erro ao parsear transação id=");
    }));
  }
  // Parts are collected in the order of the tasks, whichever worker finishes first; this keeps the
  // latest year at the front without another sort.
  std::vector<QList<TransactionRow>> parts;
  for (auto& part : built) {
    QList<TransactionRow> rows = co_await std::move(part);
    parts.push_back(std::move(rows));
  }
  built.clear();
  // Joined on a worker as well: moving a long ledger's rows into one list is itself a pause
  // the window would show. The task is named before it is awaited: GCC 12 destroys a lambda
  // that captures by move twice when it is made inside the awaited expression.
  auto joined = onWorker([parts = std::move(parts)]() mutable {
    // The sizes are added up first so that the list is allocated once instead of growing and
    // moving its rows again.
    qsizetype total = 0;
    for (const QList<TransactionRow>& part : parts) total += part.size();
    QList<TransactionRow> out;
    out.reserve(total);
    for (QList<TransactionRow>& part : parts)
      for (TransactionRow& t : part) out.append(std::move(t));
    return out;
  });
  co_return co_await std::move(joined);
}

namespace {

// The shared end of the three lookups below: adds the workspace filter when one is given, sorts,
// reads the pages and parses strictly. The parameters are taken by value because they must live in
// the coroutine across the await.
QCoro::Task<QList<TransactionRow>> readStrict(supabase::Query query, QString orderColumn, supabase::Direction direction,
                                             std::optional<QString> workspaceId) {
  if (workspaceId) query.eq(QStringLiteral("workspace_id"), *workspaceId);
  query.order(orderColumn, direction);
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return parseTransactions(rows, true, "");
}

}  // namespace

// The transactions that came from one document, latest due first. A row that cannot be parsed
// fails the call, so a returned list has no silent gaps.
QCoro::Task<QList<TransactionRow>> FinanceService::getTransactionsByDocument(
    qint64 documentId, std::optional<QString> workspaceId) {
  auto query = requireClient(m_client)->from(kTransactions).select(kColumnsWithAccounts);
  query.eq(QStringLiteral("source_document_id"), documentId);
  co_return co_await readStrict(query, QStringLiteral("due_date"), supabase::Descending, workspaceId);
}

// Same path as the lookup by document, but filtered on the linked client record.
QCoro::Task<QList<TransactionRow>> FinanceService::getTransactionsByClient(
    qint64 clientId, std::optional<QString> workspaceId) {
  auto query = requireClient(m_client)->from(kTransactions).select(kColumnsWithAccounts);
  query.eq(QStringLiteral("client_instance_id"), clientId);
  co_return co_await readStrict(query, QStringLiteral("due_date"), supabase::Descending, workspaceId);
}

// Unlike the two lookups above, this one sorts by ascending due date, so a series reads from its
// earliest installment to its latest.
QCoro::Task<QList<TransactionRow>> FinanceService::getTransactionsByRecurrence(
    QString recurrenceId, std::optional<QString> workspaceId) {
  auto query = requireClient(m_client)->from(kTransactions).select(kColumnsWithAccounts);
  query.eq(QStringLiteral("recurrence_id"), recurrenceId);
  co_return co_await readStrict(query, QStringLiteral("due_date"), supabase::Ascending, workspaceId);
}

namespace {

// A key that is missing, or whose value is not a whole number, reads as 0. A figure renamed in the
// backend would therefore show up as zero and not as an error.
qint64 figure(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toInteger(); }

// Reads a list of name and cents pairs, such as [["Pix", 13000], ["Outros", 5000]], keeping the
// order sent. An entry that is too short gives an empty name or 0, since at() past the end yields
// an undefined value.
MethodTotals methodTotals(const QJsonValue& value) {
  MethodTotals out;
  for (const QJsonValue& entry : value.toArray()) {
    const QJsonArray pair = entry.toArray();
    out.append({pair.at(0).toString(), pair.at(1).toInteger()});
  }
  return out;
}

}  // namespace

QCoro::Task<QList<TransactionRow>> FinanceService::getTransactionsBetween(QString workspaceId, QDate from,
                                                                                   QDate to, bool withCategories) {
  supabase::Client* client = requireClient(m_client);
  // One read per month, all sent before the first is awaited: the server's work on one
  // overlaps the transfer and parsing of another, and a month rarely needs a second page.
  std::vector<QCoro::Task<QJsonArray>> reads;
  // Cuts the span at month ends: 15 January to 10 March 2024 becomes 15 to 31 January, 1 to 29
  // February and 1 to 10 March. When `from` is invalid or after `to`, the loop does not run and
  // the result is an empty list.
  for (QDate start = from; start.isValid() && start <= to;) {
    const QDate monthEnd = QDate(start.year(), start.month(), 1).addMonths(1).addDays(-1);
    // The last piece stops at `to` instead of the end of its month.
    const QDate end = std::min(to, monthEnd);
    // The backend reads the month as two index ranges whatever the ledger's size; a filter on
    // the table under the page's order and limit could be planned as a walk of every row.
    auto query =
        client
            ->rpc(QStringLiteral("ledger_month_rows"), {{QStringLiteral("p_workspace_id"), workspaceId},
                                                        {QStringLiteral("p_from"), finance_json::dateText(start)},
                                                        {QStringLiteral("p_to"), finance_json::dateText(end)}})
            .select(withCategories ? kColumnsLedger : QStringLiteral("*"));
    query.order(QStringLiteral("due_date"), supabase::Descending);
    reads.push_back(backend::selectAll(query));
    // The day after a month's end is the first of the next month, so the pieces neither overlap
    // nor leave a gap. After the last piece this passes `to` and ends the loop.
    start = end.addDays(1);
  }
  QList<TransactionRow> out;
  // The months were sent oldest first and are joined in that order, each one latest due first
  // inside. With more than one month the joined list is therefore out of order until the sort
  // below.
  for (auto& read : reads) {
    const QJsonArray rows = co_await std::move(read);
    out += parseTransactions(rows, false, "getTransactionsBetween: erro ao parsear id=");
  }
  // The order of one whole read: latest due first, then by id.
  if (reads.size() > 1)
    std::stable_sort(out.begin(), out.end(), [](const TransactionRow& a, const TransactionRow& b) {
      // The id breaks ties between equal due dates, so the order does not depend on how the span
      // was cut into months.
      return a.dueDate != b.dueDate ? a.dueDate > b.dueDate : a.id < b.id;
    });
  co_return out;
}

QCoro::Task<QList<TransactionRow>> FinanceService::getMonthTransactions(QString workspaceId, int year,
                                                                                 int month, bool withCategories) {
  // The last day is found by stepping back from the first of the next month, which handles leap
  // years: February 2024 ends on the 29th. A month outside 1 to 12 gives invalid dates, and
  // getTransactionsBetween then returns an empty list.
  const QDate first(year, month, 1);
  const QDate last = first.addMonths(1).addDays(-1);
  co_return co_await getTransactionsBetween(std::move(workspaceId), first, last, withCategories);
}

// Fills the same summary as computePeriodSummary, but from sums returned by one backend call, so
// the ledger's rows need not be loaded. The two have to agree on what each field means.
QCoro::Task<FinancialPeriodSummary> FinanceService::getMonthFigures(QString workspaceId, int year,
                                                                             int month) {
  const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId},
                         {QStringLiteral("p_year"), year},
                         {QStringLiteral("p_month"), month}};
  auto request = requireClient(m_client)->rpc(QStringLiteral("ledger_month_figures"), args);
  const auto reply = co_await backend::execute(std::move(request));
  const QJsonObject o = reply.toObject();
  FinancialPeriodSummary s;
  s.realizedOpeningBalance = figure(o, "realized_opening_balance");
  s.realizedClosingBalance = figure(o, "realized_closing_balance");
  s.expectedClosingBalance = figure(o, "expected_closing_balance");
  s.paidIncome = figure(o, "paid_income");
  s.expectedIncome = figure(o, "expected_income");
  s.paidExpense = figure(o, "paid_expense");
  s.expectedExpense = figure(o, "expected_expense");
  s.paidTransfers = figure(o, "paid_transfers");
  s.expectedTransfers = figure(o, "expected_transfers");
  co_return s;
}

// Balances by account id, up to and including what the backend function makes of `through`;
// without a date an explicit null is sent. An account absent from the reply is absent from the
// table, and setAccountBalances covers that case.
QCoro::Task<QHash<qint64, qint64>> FinanceService::getAccountBalances(QString workspaceId,
                                                                               std::optional<QDate> through) {
  const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId},
                         {QStringLiteral("p_through"),
                          through ? QJsonValue(finance_json::dateText(*through)) : QJsonValue()}};
  auto request = requireClient(m_client)->rpc(QStringLiteral("ledger_account_balances"), args);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  QHash<qint64, qint64> balances;
  for (const QJsonValue& row : rows.toArray()) {
    const QJsonObject o = row.toObject();
    balances.insert(figure(o, "account_id"), figure(o, "balance"));
  }
  co_return balances;
}

// Returns the summary and the balances separately, because the reply knows accounts by id only.
// The caller completes the summary with setAccountBalances, and with topMovements for the largest
// movements, which are not filled in here.
QCoro::Task<FinanceService::YearFigures> FinanceService::getYearFigures(QString workspaceId,
                                                                                           int year) {
  const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId}, {QStringLiteral("p_year"), year}};
  auto request = requireClient(m_client)->rpc(QStringLiteral("ledger_year_figures"), args);
  const auto reply = co_await backend::execute(std::move(request));
  const QJsonObject o = reply.toObject();
  AnnualSummary s;
  s.year = year;
  s.realizedOpeningBalance = figure(o, "realized_opening_balance");
  s.realizedIncome = figure(o, "realized_income");
  s.realizedExpense = figure(o, "realized_expense");
  s.realizedClosingBalance = figure(o, "realized_closing_balance");
  s.forecastOpeningBalance = figure(o, "forecast_opening_balance");
  s.forecastIncome = figure(o, "forecast_income");
  s.forecastExpense = figure(o, "forecast_expense");
  s.forecastClosingBalance = figure(o, "forecast_closing_balance");
  const QJsonArray income = o.value(QStringLiteral("monthly_income")).toArray();
  const QJsonArray expense = o.value(QStringLiteral("monthly_expense")).toArray();
  // Index 0 is January. If an array is shorter than twelve, at() gives an undefined value and the
  // month becomes 0.
  for (int m = 0; m < 12; ++m) {
    s.monthlyIncome[m] = income.at(m).toInteger();
    s.monthlyExpense[m] = expense.at(m).toInteger();
  }
  s.incomeByPaymentMethod = methodTotals(o.value(QStringLiteral("income_by_payment_method")));
  s.expenseByPaymentMethod = methodTotals(o.value(QStringLiteral("expense_by_payment_method")));
  QHash<qint64, qint64> balances;
  // Each entry is a pair of account id and balance in cents.
  for (const QJsonValue& entry : o.value(QStringLiteral("account_balances")).toArray())
    balances.insert(entry.toArray().at(0).toInteger(), entry.toArray().at(1).toInteger());
  co_return YearFigures{std::move(s), std::move(balances)};
}

// The first number of the pair is the realised opening balance of the account, the second the
// expected one; callers have to keep that order.
QCoro::Task<QPair<qint64, qint64>> FinanceService::getStatementOpening(QString workspaceId,
                                                                                qint64 accountId, int year,
                                                                                int month) {
  const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId},
                         {QStringLiteral("p_account_id"), accountId},
                         {QStringLiteral("p_year"), year},
                         {QStringLiteral("p_month"), month}};
  auto request = requireClient(m_client)->rpc(QStringLiteral("ledger_statement_opening"), args);
  const auto reply = co_await backend::execute(std::move(request));
  const QJsonObject o = reply.toObject();
  co_return QPair<qint64, qint64>{figure(o, "realised"), figure(o, "expected")};
}

void FinanceService::setAccountBalances(AnnualSummary& summary, const QList<AccountRow>& accounts,
                                                  const QHash<qint64, qint64>& balances) {
  // Cleared first, so calling this again after the accounts change replaces the list instead of
  // doubling it.
  summary.accountBalances.clear();
  // An account stored after the sums were taken has moved nothing yet.
  for (const AccountRow& a : accounts)
    summary.accountBalances.append({a, balances.value(a.id, a.initialBalanceCents)});
  // Largest balance first, ties in the order of `accounts`. An account found in the table with a
  // balance of 0 shows 0; its initial balance is used only when the table has no entry for it.
  std::stable_sort(summary.accountBalances.begin(), summary.accountBalances.end(),
                   [](const AccountBalance& a, const AccountBalance& b) { return a.balance > b.balance; });
}

void FinanceService::attachAccounts(QList<TransactionRow>& rows, const QList<AccountRow>& accounts) {
  // Holds pointers into `accounts` to avoid copying while searching. They are valid because the
  // list does not change during this call, and what ends up in a row is a copy.
  QHash<qint64, const AccountRow*> byId;
  byId.reserve(accounts.size());
  for (const AccountRow& a : accounts) byId.insert(a.id, &a);
  for (TransactionRow& t : rows) {
    // A row whose account is not in the list keeps whatever account it already had.
    if (t.fromAccountId)
      if (const AccountRow* a = byId.value(*t.fromAccountId)) t.fromAccount = *a;
    if (t.toAccountId)
      if (const AccountRow* a = byId.value(*t.toAccountId)) t.toAccount = *a;
  }
}

// Completes rows read without embedded accounts. Both lists are taken by value: they are changed
// here and must last across the await.
QCoro::Task<QList<TransactionRow>> FinanceService::withAccounts(QList<TransactionRow> rows,
                                                                         QList<AccountRow> known) {
  QSet<qint64> ids;
  for (const AccountRow& a : known) ids.insert(a.id);
  QList<qint64> missing;
  // Gathers the account ids that `known` lacks, each once, so a single extra read fetches them.
  // Typical cases are deactivated accounts, which getAccounts leaves out and getAccountsByIds
  // still returns.
  for (const TransactionRow& t : rows)
    for (const auto& id : {t.fromAccountId, t.toAccountId})
      if (id && !ids.contains(*id) && !missing.contains(*id)) missing.append(*id);
  // A failed read of the names fails the rows' read: a transfer without its account's name
  // would read as one without an account.
  if (!missing.isEmpty()) {
    const QList<AccountRow> named = co_await getAccountsByIds(missing);
    known += named;
  }
  attachAccounts(rows, known);
  co_return rows;
}

// Unpaid transactions due on `upTo` or earlier. There is no lower bound, so overdue ones from past
// years come too. A row that cannot be parsed is logged and skipped.
QCoro::Task<QList<TransactionRow>> FinanceService::getPendingDueUpTo(QString workspaceId, QDate upTo) {
  auto query = requireClient(m_client)->from(kTransactions).select(kColumnsPending);
  query.eq(QStringLiteral("workspace_id"), workspaceId)
      .eq(QStringLiteral("is_paid"), false)
      .lte(QStringLiteral("due_date"), finance_json::dateText(upTo))
      .order(QStringLiteral("due_date"), supabase::Descending);
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return parseTransactions(rows, false, "getPendingDueUpTo: erro ao parsear id=");
}

// --- transactions: writes ----------------------------------------------------------------------

QCoro::Task<TransactionRow> FinanceService::createTransaction(TransactionRow transaction, QString createKey) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject values = transaction.toInsertJson();
  const QJsonValue row =
      co_await backend::insertOneOnce(client, kTransactions, values, std::move(createKey), kColumnsWithAccounts);
  // What is returned and logged is the row as the database stored it, with its id and column
  // defaults, not the one passed in.
  const TransactionRow stored = backend::parse([&] { return TransactionRow::fromJson(row.toObject()); });
  // The id exists only once the row is inserted, so the mark cannot be set earlier here, unlike in
  // updateTransaction.
  markLocalWrite({stored.id});
  QJsonArray history;
  history.append(
      historyRow(client, TxHistoryAction::created, stored.toHistorySnapshot(), stored.id, stored.workspaceId));
  // Not awaited: the caller gets the stored row without waiting for the audit insert, and a
  // failure there ends as a log line.
  logHistoryDetached(client, history);
  co_return stored;
}

QCoro::Task<QList<TransactionRow>> FinanceService::insertBatch(QList<QJsonObject> rows, QString createKey) {
  // Returns before the client is asked for; an empty batch sends no request and writes no history.
  if (rows.isEmpty()) co_return QList<TransactionRow>();
  supabase::Client* client = requireClient(m_client);
  QJsonArray body;
  for (const QJsonObject& row : rows) body.append(row);
  // One statement: all rows or none. Keys a row leaves out take the column default, not null.
  const QJsonArray inserted =
      co_await backend::insertOnce(client, kTransactions, body, std::move(createKey), kColumnsWithAccounts, false);
  // Strict, so the result has one row for each row the insert returned.
  const QList<TransactionRow> stored = parseTransactions(inserted, true, "");
  QList<qint64> ids;
  for (const TransactionRow& t : stored) ids.append(t.id);
  markLocalWrite(ids);
  // The audit rows of the batch go in one request, however many transactions there are.
  QJsonArray history;
  for (const TransactionRow& t : stored)
    history.append(historyRow(client, TxHistoryAction::batchCreated, t.toHistorySnapshot(), t.id, t.workspaceId));
  logHistoryDetached(client, history);
  co_return stored;
}

// Only turns the rows into payloads; insertBatch does the work. A caller that wants to leave keys
// out of a row uses insertBatch directly.
QCoro::Task<QList<TransactionRow>> FinanceService::createTransactions(QList<TransactionRow> rows, QString createKey) {
  QList<QJsonObject> payloads;
  payloads.reserve(rows.size());
  for (const TransactionRow& t : rows) payloads.append(t.toInsertJson());
  co_return co_await insertBatch(std::move(payloads), std::move(createKey));
}

QCoro::Task<TransactionRow> FinanceService::updateTransaction(TransactionRow transaction,
                                                                       std::optional<TransactionRow> previous,
                                                                       TxColumns clear) {
  supabase::Client* client = requireClient(m_client);
  // Marked before the request is sent, because the change feed may deliver the echo before the
  // reply arrives.
  markLocalWrite({transaction.id});
  auto query = client->from(kTransactions).update(transaction.toInsertJson(clear));
  query.eq(QStringLiteral("id"), transaction.id);
  // A transaction without a workspace id is matched by id alone; comparing with an empty workspace
  // would match nothing.
  if (!transaction.workspaceId.isEmpty()) query.eq(QStringLiteral("workspace_id"), transaction.workspaceId);
  const auto read = query.select(kColumnsWithAccounts);
  const QJsonValue row = co_await backend::single(read);
  const TransactionRow stored = backend::parse([&] { return TransactionRow::fromJson(row.toObject()); });
  // History is written only when the caller passes the earlier row, since the old values cannot be
  // had from the update's reply.
  if (previous) {
    const QJsonObject before = previous->toHistorySnapshot();
    // The snapshot after the change comes from the stored row, so the diff shows what the database
    // kept and not just what was sent.
    const QJsonObject after = stored.toHistorySnapshot();
    const QJsonObject diff = computeDiff(before, after);
    QJsonArray history;
    history.append(historyRow(client, actionForDiff(diff), after, stored.id, stored.workspaceId, diff, before));
    logHistoryDetached(client, history);
  }
  co_return stored;
}

// Sends one call to the backend that changes the values of a series, moves dates, or both, and
// returns the number the backend reports as touched. An empty recurrence id or a missing due date
// travels as null.
QCoro::Task<int> FinanceService::updateTransactionSeries(QString recurrenceId,
                                                                   std::optional<SeriesChanges> changes,
                                                                   int fromInstallment,
                                                                   std::optional<QDate> fromDueDate,
                                                                   QList<TransactionDateShift> dateShifts) {
  QJsonObject args;
  args.insert(QStringLiteral("p_recurrence_id"), recurrenceId.isEmpty() ? QJsonValue() : QJsonValue(recurrenceId));
  QJsonObject values;
  // Amount, description and is_fixed are sent whenever there are changes, with null for an absent
  // description. Method, account and installment count are sent only when set, so leaving them
  // empty does not put them in the request.
  if (changes) {
    values.insert(QStringLiteral("amount"), money::centsToJson(changes->amountCents));
    values.insert(QStringLiteral("description"),
                  changes->description ? QJsonValue(*changes->description) : QJsonValue());
    values.insert(QStringLiteral("is_fixed"), changes->isFixed);
    if (changes->paymentMethod) values.insert(QStringLiteral("payment_method"), *changes->paymentMethod);
    if (changes->fromAccountId) values.insert(QStringLiteral("from_account_id"), *changes->fromAccountId);
    if (changes->totalInstallments) values.insert(QStringLiteral("total_installments"), *changes->totalInstallments);
  }
  // Without changes this is an empty object, not null.
  args.insert(QStringLiteral("p_changes"), values);
  args.insert(QStringLiteral("p_from_installment"), fromInstallment);
  args.insert(QStringLiteral("p_from_due_date"),
              fromDueDate ? QJsonValue(finance_json::dateText(*fromDueDate)) : QJsonValue());
  // The argument is left out altogether when no dates move. Each shift gives a transaction its new
  // due date and release date together.
  if (!dateShifts.isEmpty()) {
    QJsonArray shifts;
    for (const TransactionDateShift& s : dateShifts)
      shifts.append(QJsonObject{{QStringLiteral("id"), s.id},
                                {QStringLiteral("due_date"), finance_json::dateText(s.dueDate)},
                                {QStringLiteral("release_date"), finance_json::dateText(s.releaseDate)}});
    args.insert(QStringLiteral("p_date_shifts"), shifts);
  }
  auto request = requireClient(m_client)->rpc(QStringLiteral("update_transaction_series"), args);
  const QJsonValue touched = co_await backend::execute(std::move(request));
  // A reply that is not a number counts as 0.
  co_return touched.toInt();
}

// Packs loose arguments into a SeriesChanges and passes them on. Several neighbouring parameters
// share a type, so a swapped pair would still compile; the assignments by name below show where
// each one goes.
QCoro::Task<int> FinanceService::updateFutureTransactions(
    std::optional<QString> description, std::optional<qint64> fromAccountId, int fromInstallment, bool isFixed,
    std::optional<QString> paymentMethod, qint64 amountCents, QString recurrenceId,
    std::optional<int> totalInstallments, std::optional<QDate> fromDueDate) {
  SeriesChanges changes;
  changes.amountCents = amountCents;
  changes.description = description;
  changes.isFixed = isFixed;
  changes.paymentMethod = paymentMethod;
  changes.fromAccountId = fromAccountId;
  changes.totalInstallments = totalInstallments;
  co_return co_await updateTransactionSeries(recurrenceId, changes, fromInstallment, fromDueDate);
}

QCoro::Task<int> FinanceService::bulkUpdateDates(QList<TransactionDateShift> shifts) {
  if (shifts.isEmpty()) co_return 0;
  // An empty id becomes null in the request, and without changes p_changes is an empty object. The
  // rows to touch are thus named by the shifts alone, and they may belong to different series.
  const auto recurrenceId = QString();
  co_return co_await updateTransactionSeries(recurrenceId, std::nullopt, 1, std::nullopt, shifts);
}

// Reads the row for the audit, deletes it, then writes the history. Returns false when nothing
// matched the id and workspace, and in that case no history is written.
QCoro::Task<bool> FinanceService::deleteTransaction(qint64 id, std::optional<QString> workspaceId) {
  std::optional<TransactionRow> existing;
  supabase::Client* client = nullptr;
  client = requireClient(m_client);
  markLocalWrite({id});
  // The row has to be read before the delete, as afterwards there is nothing left to take a
  // snapshot of.
  auto read = client->from(kTransactions).select(kColumnsWithAccounts).eq(QStringLiteral("id"), id);
  if (workspaceId) read.eq(QStringLiteral("workspace_id"), *workspaceId);
  try {
    const QJsonValue row = co_await backend::maybeSingle(read);
    if (row.isObject()) existing = TransactionRow::fromJson(row.toObject());
  } catch (const std::exception& e) {
    // The audit row is a best effort: the delete goes on without it.
    qCWarning(lcFinance).noquote() << QStringLiteral("deleteTransaction: erro ao registrar auditoria: ") +
                                          QString::fromUtf8(e.what());
  }
  auto remove = client->from(kTransactions).remove().eq(QStringLiteral("id"), id);
  if (workspaceId) remove.eq(QStringLiteral("workspace_id"), *workspaceId);
  // Asks for the ids of the removed rows: a delete that matches nothing is not an error, and an
  // empty answer is how it is noticed.
  const auto query = remove.select(QStringLiteral("id"));
  const QJsonValue removed = co_await backend::execute(query);
  if (removed.toArray().isEmpty()) co_return false;
  if (existing) {
    QJsonArray history;
    history.append(historyRow(client, TxHistoryAction::deleted, existing->toHistorySnapshot(), existing->id,
                              existing->workspaceId));
    // Awaited here, unlike after an insert or update, so the audit attempt is over when the caller
    // goes on. logHistory swallows its own errors, so a finished delete is not reported as failed.
    co_await logHistory(client, history);
  }
  co_return true;
}

// --- change history ----------------------------------------------------------------------------

QJsonObject FinanceService::computeDiff(const QJsonObject& before, const QJsonObject& after) {
  // Only these fields are compared. A change to another one gives an empty diff, which
  // actionForDiff reports as a plain update. Accounts are compared by name.
  static const QStringList keys{QStringLiteral("amount"),
                                QStringLiteral("description"),
                                QStringLiteral("is_paid"),
                                QStringLiteral("due_date"),
                                QStringLiteral("payment_date"),
                                QStringLiteral("payment_method"),
                                QStringLiteral("from_account_name"),
                                QStringLiteral("to_account_name"),
                                QStringLiteral("type"),
                                QStringLiteral("responsible_name")};
  QJsonObject diff;
  for (const QString& key : keys) {
    const QJsonValue from = before.value(key);
    const QJsonValue to = after.value(key);
    // An absent key and a null are the same here, so a field that goes from absent to null is not
    // a change.
    const bool fromMissing = from.isUndefined() || from.isNull();
    const bool toMissing = to.isUndefined() || to.isNull();
    if (fromMissing && toMissing) continue;
    // One missing side is a change in itself; two present values are compared as text. An amount
    // going from 100 to 150 and a payment date from null to "2024-05-02" give two entries, the
    // second with "from" as null.
    if (fromMissing == toMissing && textOf(from) == textOf(to)) continue;
    // A missing side is written as null, because inserting an undefined value would drop the key
    // from the object.
    diff.insert(key, QJsonObject{{QStringLiteral("from"), fromMissing ? QJsonValue() : from},
                                 {QStringLiteral("to"), toMissing ? QJsonValue() : to}});
  }
  return diff;
}

// A change of is_paid decides the action even when other fields changed with it: a new amount plus
// is_paid from false to true is logged as paid. A "to" that is null reads as false and so as
// unpaid.
TxHistoryAction FinanceService::actionForDiff(const QJsonObject& diff) {
  const QJsonValue paid = diff.value(QStringLiteral("is_paid"));
  if (!paid.isObject()) return TxHistoryAction::updated;
  return paid.toObject().value(QStringLiteral("to")).toBool() ? TxHistoryAction::paid : TxHistoryAction::unpaid;
}

QCoro::Task<QList<TransactionHistoryEntry>> FinanceService::fetchWorkspaceHistory(QString workspaceId) {
  // This service may go with its screen while the first read runs; the client lives on.
  const QPointer<supabase::Client> client = m_client;
  QList<TransactionHistoryEntry> entries;
  auto query = requireClient(client)->from(kHistory).select(QStringLiteral("*"));
  // Latest change first. The id settles entries with the same time, which a batch easily produces,
  // and keeps the cut at the limit from varying between reads.
  query.eq(QStringLiteral("workspace_id"), workspaceId)
      .order(QStringLiteral("changed_at"), supabase::Descending)
      .order(QStringLiteral("id"), supabase::Descending)
      .limit(kHistoryFeedLimit);
  const QJsonValue rows = co_await backend::execute(query);
  // Strict: one entry that cannot be parsed fails the whole history.
  backend::parse([&] {
    for (const QJsonValue& row : rows.toArray()) entries.append(TransactionHistoryEntry::fromJson(row.toObject()));
  });

  // Authors' names: one request; a failure leaves the entries unnamed.
  QStringList ids;
  // Each author is asked for once, however many entries they made; entries without an author id
  // are left out.
  for (const auto& e : entries)
    if (e.changedById && !e.changedById->isEmpty() && !ids.contains(*e.changedById)) ids.append(*e.changedById);
  // The client may have been destroyed during the first read, so it is tested again before it is
  // used. The entries already read are still returned.
  if (ids.isEmpty() || !client) co_return entries;
  try {
    auto query = client->from(QStringLiteral("profiles")).select(QStringLiteral("id, full_name"));
    query.in(QStringLiteral("id"), ids);
    const QJsonValue profiles = co_await backend::execute(query);
    // A profile without a name is kept as an empty optional, which leaves its entries unnamed just
    // like authors with no profile.
    QHash<QString, std::optional<QString>> names;
    for (const QJsonValue& p : profiles.toArray()) {
      const QJsonObject o = p.toObject();
      const QJsonValue name = o.value(QStringLiteral("full_name"));
      names.insert(o.value(QStringLiteral("id")).toString(),
                   name.isString() ? std::optional<QString>(name.toString()) : std::nullopt);
    }
    for (auto& e : entries)
      if (e.changedById && names.contains(*e.changedById)) e.userFullName = names.value(*e.changedById);
  } catch (const std::exception& e) {
    // Names only decorate the history; the entries themselves are shown.
    qCWarning(lcFinance).noquote() << QStringLiteral("_attachUserInfo error: ") + QString::fromUtf8(e.what());
  }
  co_return entries;
}

// --- accounts and the goal ---------------------------------------------------------------------

QCoro::Task<QList<AccountRow>> FinanceService::getAccounts(QString workspaceId) {
  auto query = requireClient(m_client)->from(kAccounts).select(QStringLiteral("*"));
  query.eq(QStringLiteral("workspace_id"), workspaceId)
      .eq(QStringLiteral("is_active"), true)
      .order(QStringLiteral("name"), supabase::Descending);
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return backend::parse([&] {
    QList<AccountRow> accounts;
    for (const QJsonValue& row : rows) accounts.append(AccountRow::fromJson(row.toObject()));
    return accounts;
  });
}

// Does not filter on is_active, so old transactions can still show the name of an account that was
// deactivated. Ids with no row are simply missing from the result.
QCoro::Task<QList<AccountRow>> FinanceService::getAccountsByIds(QList<qint64> ids) {
  QList<AccountRow> accounts;
  if (ids.isEmpty()) co_return accounts;
  auto query = requireClient(m_client)->from(kAccounts).select(QStringLiteral("*"));
  query.in(QStringLiteral("id"), ids);
  const QJsonArray rows = co_await backend::selectAll(query);
  backend::parse([&] {
    for (const QJsonValue& row : rows) accounts.append(AccountRow::fromJson(row.toObject()));
  });
  co_return accounts;
}

QCoro::Task<AccountRow> FinanceService::createAccount(AccountRow account, QString createKey) {
  const QJsonObject values = account.toInsertJson();
  const auto client = requireClient(m_client);
  const QJsonValue row = co_await backend::insertOneOnce(client, kAccounts, values, createKey, QStringLiteral("*"));
  const AccountRow stored = backend::parse([&] { return AccountRow::fromJson(row.toObject()); });
  // Marked after the insert, since the id comes from the reply.
  markAccountWrite(stored.id);
  co_return stored;
}

QCoro::Task<AccountRow> FinanceService::updateAccount(AccountRow account) {
  auto query = requireClient(m_client)->from(kAccounts).update(account.toInsertJson());
  query.eq(QStringLiteral("id"), account.id);
  // As with transactions, an empty workspace id leaves the filter out instead of matching nothing.
  if (!account.workspaceId.isEmpty()) query.eq(QStringLiteral("workspace_id"), account.workspaceId);
  const auto read = query.select(QStringLiteral("*"));
  const QJsonValue row = co_await backend::single(read);
  // Comes before the parse, so kept reads are forgotten once the write is done, even if the reply
  // turns out to be unreadable.
  markAccountWrite(account.id);
  co_return backend::parse([&] { return AccountRow::fromJson(row.toObject()); });
}

// Does not remove the row: it clears is_active, which hides the account from getAccounts while
// transactions that point to it keep a valid reference.
QCoro::Task<void> FinanceService::deleteAccount(qint64 accountId, std::optional<QString> workspaceId) {
  const QJsonObject values{{QStringLiteral("is_active"), false}};
  auto query = requireClient(m_client)->from(kAccounts).update(values);
  query.eq(QStringLiteral("id"), accountId);
  if (workspaceId) query.eq(QStringLiteral("workspace_id"), *workspaceId);
  co_await backend::execute(query);
  markAccountWrite(accountId);
}

QCoro::Task<qint64> FinanceService::getAnnualRevenueGoal(QString workspaceId) {
  auto query =
      requireClient(m_client)->from(QStringLiteral("financial_settings")).select(QStringLiteral("annual_revenue_goal"));
  query.eq(QStringLiteral("workspace_id"), workspaceId);
  // A workspace may have no settings row yet. The goal is then absent and the default takes its
  // place below.
  const QJsonValue row = co_await backend::maybeSingle(query);
  const auto goal = money::centsFromJson(row.toObject().value(QStringLiteral("annual_revenue_goal")));
  // A goal that cannot be read is unknown, not the default one: a failure reaches the caller.
  co_return goal.value_or(kDefaultRevenueGoalCents);
}

QCoro::Task<void> FinanceService::updateAnnualRevenueGoal(QString workspaceId, qint64 goalCents) {
  try {
    const QJsonObject values{
        {QStringLiteral("workspace_id"), workspaceId},
        {QStringLiteral("annual_revenue_goal"), money::centsToJson(goalCents)},
        {QStringLiteral("updated_at"), finance_json::timestampText(QDateTime::currentDateTimeUtc())}};
    // An upsert, so the first goal of a workspace needs no existing row and later ones replace it.
    auto request = requireClient(m_client)->from(QStringLiteral("financial_settings")).upsert(values);
    co_await backend::execute(std::move(request));
    // What keeps the summaries between visits forgets the old goal.
    RealtimeSyncService::instance().noteLocalWrite(QStringLiteral("financial_settings"));
  } catch (const AppError& error) {
    qCWarning(lcFinance).noquote() << QStringLiteral("Erro Supabase ao atualizar meta de faturamento: ") +
                                          error.message();
    // Logged and passed on, so the caller still learns that the goal was not saved. The note to
    // forget the old summaries is skipped in that case.
    throw;
  }
}

// Returns the first value of the record that is not blank, as it is stored. With no such value, no
// client or a failed read, record 42 is shown as "Registro #42".
QCoro::Task<QString> FinanceService::resolveInstanceName(qint64 recordId) {
  const QString fallback = QStringLiteral("Registro #%1").arg(recordId);
  try {
    if (!m_client) co_return fallback;
    RecordsGateway gateway(m_client);
    const QList<qint64> ids{recordId};
    const QList<EntityInstanceRow> rows = co_await gateway.recordValues(ids);
    for (const EntityInstanceRow& row : rows)
      for (const QString& text : row.fieldValues)
        if (!text.trimmed().isEmpty()) co_return text;
  } catch (const std::exception& e) {
    // Only a label of the linked record: "Registro #id" still names it, the transaction loads.
    qCWarning(lcFinance).noquote() << QStringLiteral("resolveInstanceName: ") + QString::fromUtf8(e.what());
  }
  co_return fallback;
}

// The names of many records, as a table by id. A record without a value that is not blank is
// absent, and unlike in resolveInstanceName a failed read reaches the caller.
QCoro::Task<QHash<qint64, QString>> FinanceService::readClientNames(QList<qint64> recordIds) {
  QHash<qint64, QString> names;
  const QPointer<supabase::Client> client = m_client;
  for (qsizetype start = 0; start < recordIds.size(); start += kClientNameBatch) {
    // The client is asked for again in each round, because it may have gone during the await of
    // the round before.
    RecordsGateway gateway(requireClient(client));
    // mid() shortens the last batch to what is left, so the count need not be a multiple of the
    // batch size.
    const QList<qint64> batch = recordIds.mid(start, kClientNameBatch);
    const QList<EntityInstanceRow> rows = co_await gateway.recordValues(batch);
    for (const EntityInstanceRow& row : rows)
      for (const QString& text : row.fieldValues) {
        if (text.trimmed().isEmpty()) continue;
        // The first value that is not blank wins, and the break stops later fields from
        // overwriting it.
        names.insert(row.id, text.trimmed());
        break;
      }
  }
  co_return names;
}

// --- computations ------------------------------------------------------------------------------

qint64 FinanceService::getCurrentAccountBalance(const AccountRow& account,
                                                          const QList<TransactionRow>& transactions) {
  // Starts from nothing and adds the initial balance at the end, so `transactions` must reach back
  // to the account's beginning. Initial 10000, paid income of 5000, a paid transfer out of 3000
  // and an unpaid expense of 2000 give 12000.
  QHash<qint64, qint64> balances;
  for (const TransactionRow& t : transactions)
    if (t.isPaid) applyAccountImpact(balances, t);
  return account.initialBalanceCents + balances.value(account.id);
}

// Keeps two views in one pass. The realised one counts paid transactions by payment date; the
// expected one counts paid and unpaid ones by effective date. The opening balances come from
// earlier transactions, so a list holding just the month would give openings equal to the initial
// balances.
FinancialPeriodSummary FinanceService::computePeriodSummary(const QList<AccountRow>& accounts,
                                                                      const QList<TransactionRow>& transactions,
                                                                      int month, int year) {
  enum class When { Before, In, After };
  const auto when = [month, year](const QDate& d) {
    if (d.year() < year || (d.year() == year && d.month() < month)) return When::Before;
    if (d.year() == year && d.month() == month) return When::In;
    return When::After;
  };
  // Returns a reference to the field of the summary that a transaction adds to, so both views
  // share one mapping from type to field. Transfers leave the switch and land in the transfer
  // fields.
  auto bucket = [](FinancialPeriodSummary& s, TransactionType type, bool paid) -> qint64& {
    switch (type) {
      case TransactionType::entrada:
        return paid ? s.paidIncome : s.expectedIncome;
      case TransactionType::saida:
        return paid ? s.paidExpense : s.expectedExpense;
      case TransactionType::transferencia:
        break;
    }
    return paid ? s.paidTransfers : s.expectedTransfers;
  };

  FinancialPeriodSummary s;
  const qint64 base = baseOf(accounts);
  qint64 expectedOpening = base;
  s.realizedOpeningBalance = base;
  for (const TransactionRow& t : transactions) {
    // A paid transaction goes through both this block and the one below, possibly in different
    // months: one effective in April and paid in May is in May's realised figures and in April's
    // expected ones.
    if (t.isPaid) {
      const When w = when(t.paidDate());
      if (w == When::Before) s.realizedOpeningBalance += signedImpact(t);
      else if (w == When::In) bucket(s, t.type, true) += t.amountCents;
    }
    const When w = when(t.effectiveDate());
    if (w == When::Before) expectedOpening += signedImpact(t);
    else if (w == When::In) bucket(s, t.type, false) += t.amountCents;
  }
  // Transfers are shown but not added, as they do not change the total. For May, with a base of
  // 100000, income of 20000 paid and effective in April, and an unpaid expense of 5000 effective
  // in May, the realised closing is 120000 and the expected one 115000.
  s.realizedClosingBalance = s.realizedOpeningBalance + s.paidIncome - s.paidExpense;
  s.expectedClosingBalance = expectedOpening + s.expectedIncome - s.expectedExpense;
  return s;
}

// Splits rows, such as those of getTopMovements, into the five largest incomes and expenses.
// summary.year must be set before, since rows not paid in that year are passed over here.
void FinanceService::topMovements(AnnualSummary& summary, const QList<TransactionRow>& rows) {
  QList<TransactionRow> paidIncome, paidExpense;
  for (const TransactionRow& t : rows) {
    if (!t.isPaid || t.paidDate().year() != summary.year) continue;
    if (t.type == TransactionType::entrada) paidIncome.append(t);
    else if (t.type == TransactionType::saida) paidExpense.append(t);
  }
  summary.topIncome = topFive(std::move(paidIncome));
  summary.topExpenses = topFive(std::move(paidExpense));
}

// Does for a year what computePeriodSummary does for a month, and adds monthly sums, payment
// methods, top movements and account balances. It needs the transactions of earlier years too, for
// the opening balances.
AnnualSummary FinanceService::computeAnnualSummary(const QList<AccountRow>& accounts,
                                                             const QList<TransactionRow>& transactions, int year) {
  AnnualSummary s;
  s.year = year;
  const qint64 base = baseOf(accounts);
  s.realizedOpeningBalance = base;
  s.forecastOpeningBalance = base;
  QHash<qint64, qint64> balances;
  // Seeded with the initial balances, so the impacts below add straight onto them. A transaction
  // may also create an entry for an account not in the list; it is not read, as the result goes
  // through `accounts`.
  for (const AccountRow& a : accounts) balances.insert(a.id, a.initialBalanceCents);
  QList<TransactionRow> paidIncome, paidExpense;

  for (const TransactionRow& t : transactions) {
    if (t.isPaid) {
      const int paidYear = t.paidDate().year();
      if (paidYear < year) {
        s.realizedOpeningBalance += signedImpact(t);
      } else if (paidYear == year) {
        // Months count from 1 and the arrays from 0, so March is index 2.
        const int m = t.paidDate().month() - 1;
        if (t.type == TransactionType::entrada) {
          s.realizedIncome += t.amountCents;
          s.monthlyIncome[m] += t.amountCents;
          paidIncome.append(t);
          addToMethod(s.incomeByPaymentMethod, t.paymentMethod, t.amountCents);
        } else if (t.type == TransactionType::saida) {
          s.realizedExpense += t.amountCents;
          s.monthlyExpense[m] += t.amountCents;
          paidExpense.append(t);
          addToMethod(s.expenseByPaymentMethod, t.paymentMethod, t.amountCents);
        }
      }
      // Balances include everything paid up to the end of the year, earlier years and transfers as
      // well, and stop there: a payment of the next year does not change them.
      if (paidYear <= year) applyAccountImpact(balances, t);
    }
    // Outside the paid block on purpose of the forecast: paid and unpaid transactions both count,
    // by effective date.
    const int effectiveYear = t.effectiveDate().year();
    if (effectiveYear < year) {
      s.forecastOpeningBalance += signedImpact(t);
    } else if (effectiveYear == year) {
      if (t.type == TransactionType::entrada) s.forecastIncome += t.amountCents;
      else if (t.type == TransactionType::saida) s.forecastExpense += t.amountCents;
    }
  }

  s.topIncome = topFive(std::move(paidIncome));
  s.topExpenses = topFive(std::move(paidExpense));
  const auto byValue = [](const QPair<QString, qint64>& a, const QPair<QString, qint64>& b) {
    return a.second > b.second;
  };
  // The totals were kept in the order the methods first appeared; now the largest comes first, and
  // the stable sort leaves equal ones in that earlier order.
  std::stable_sort(s.incomeByPaymentMethod.begin(), s.incomeByPaymentMethod.end(), byValue);
  std::stable_sort(s.expenseByPaymentMethod.begin(), s.expenseByPaymentMethod.end(), byValue);
  for (const AccountRow& a : accounts) s.accountBalances.append({a, balances.value(a.id)});
  std::stable_sort(s.accountBalances.begin(), s.accountBalances.end(),
                   [](const AccountBalance& a, const AccountBalance& b) { return a.balance > b.balance; });
  // With a base of 50000, income of 10000 paid in 2023 and an expense of 4000 paid in 2024, the
  // year 2024 opens at 60000 and closes at 56000.
  s.realizedClosingBalance = s.realizedOpeningBalance + s.realizedIncome - s.realizedExpense;
  s.forecastClosingBalance = s.forecastOpeningBalance + s.forecastIncome - s.forecastExpense;
  return s;
}

// Returns incomes and expenses in one list; topMovements sorts them into the two lists of a
// summary.
QCoro::Task<QList<TransactionRow>> FinanceService::getTopMovements(QString workspaceId, int year) {
  const QJsonObject args{{QStringLiteral("p_workspace_id"), workspaceId}, {QStringLiteral("p_year"), year}};
  auto request = requireClient(m_client)->rpc(QStringLiteral("ledger_top_movements"), args);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  co_return parseTransactions(rows.toArray(), false, "getTopMovements: erro ao parsear id=");
}

// Income first, expense second, both in cents and positive, for transactions paid exactly on
// `day`. Just three columns are asked for, so the rows are read by hand instead of through
// TransactionRow.
QCoro::Task<std::pair<qint64, qint64>> FinanceService::paidTotalsOn(QString workspaceId, QDate day) {
  auto query = requireClient(m_client)
                   ->from(kTransactions)
                   .select(QStringLiteral("id, amount, type"))
                   .eq(QStringLiteral("workspace_id"), workspaceId)
                   .eq(QStringLiteral("is_paid"), true)
                   .eq(QStringLiteral("payment_date"), finance_json::dateText(day))
                   // A transfer moves money between the business's own accounts, neither in nor out.
                   .in(QStringLiteral("type"), QStringList{QStringLiteral("entrada"), QStringLiteral("saida")});
  const QJsonArray rows = co_await backend::selectAll(query);
  co_return backend::parse([&] {
    qint64 income = 0, expense = 0;
    for (const QJsonValue& v : rows) {
      const QJsonObject r = v.toObject();
      // A row without an amount counts as 0 and does not fail the sum.
      const qint64 cents = finance_json::optCents(r, QStringLiteral("amount")).value_or(0);
      if (r.value(QStringLiteral("type")).toString() == QLatin1String("entrada")) income += cents;
      else if (r.value(QStringLiteral("type")).toString() == QLatin1String("saida")) expense += cents;
    }
    return std::pair{income, expense};
  });
}

// Hands back the JSON rows unparsed, earliest due first, paid or not. As the body runs at the call
// itself, an exception from requireClient leaves this function directly and not the awaited task.
QCoro::Task<QJsonArray> FinanceService::incomeAndExpenseRows(const QString& workspaceId) const {
  // Not a coroutine: the read owns its query, so it may outlive this service.
  auto query = requireClient(m_client)
                   ->from(kTransactions)
                   .select()
                   .eq(QStringLiteral("workspace_id"), workspaceId)
                   .in(QStringLiteral("type"), QStringList{QStringLiteral("entrada"), QStringLiteral("saida")});
  query.order(QStringLiteral("due_date"), supabase::Ascending);
  return backend::selectAll(query);
}

}  // namespace brivanta
