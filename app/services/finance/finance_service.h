#pragma once

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include "models/rows/account.h"
#include "models/rows/financial_summary.h"
#include "models/rows/transaction.h"
#include "models/rows/transaction_history.h"

namespace supabase {
class Client;
}

namespace brivanta {

// New values for the rows of one series (update_transaction_series). Amount, description and
// the fixed flag are always written (a missing description clears it); the others only when
// given.
struct SeriesChanges {
  qint64 amountCents = 0;
  std::optional<QString> description;
  bool isFixed = false;
  std::optional<QString> paymentMethod;
  std::optional<qint64> fromAccountId;
  std::optional<int> totalInstallments;
};

// New due and release dates of one row.
struct TransactionDateShift {
  qint64 id = 0;
  QDate dueDate;
  QDate releaseDate;
};

// The gateway to the finance tables: transactions and their change history, accounts, the
// revenue goal, and the balances and summaries computed from what a screen already holds.
// Holds only the backend client; each screen makes its own. Failures come back as AppError.
// Every list read of transactions pages past the server's row cap.
class FinanceService {
 public:
  explicit FinanceService(supabase::Client* client);

  static constexpr qint64 kDefaultRevenueGoalCents = 8100000;
  static constexpr int kHistoryFeedLimit = 150;

  // --- transactions ------------------------------------------------------------------------

  // Every transaction of the workspace with accounts, category and subcategory (without them
  // when `withEmbeds` is false: readers that do not show them), latest due first. Rows that do
  // not parse are logged and skipped.
  QCoro::Task<QList<TransactionRow>> getTransactions(QString workspaceId, bool withEmbeds = true);
  QCoro::Task<QList<TransactionRow>> getTransactionsByDocument(qint64 documentId,
                                                              std::optional<QString> workspaceId = std::nullopt);
  QCoro::Task<QList<TransactionRow>> getTransactionsByClient(qint64 clientId,
                                                            std::optional<QString> workspaceId = std::nullopt);
  // Earliest due first.
  QCoro::Task<QList<TransactionRow>> getTransactionsByRecurrence(QString recurrenceId,
                                                                std::optional<QString> workspaceId = std::nullopt);
  // The rows whose effective date (payment date when settled, else due date) falls between
  // `from` and `to` inclusive, with category and subcategory but without the accounts (the
  // screens read those apart: see attachAccounts), latest due first. Ranges longer than a month
  // are read one month per request, all at once. Rows that do not parse are logged and skipped.
  // Without `withCategories` the rows carry only their category ids (screens that read the
  // categories apart).
  QCoro::Task<QList<TransactionRow>> getTransactionsBetween(QString workspaceId, QDate from, QDate to,
                                                           bool withCategories = true);
  QCoro::Task<QList<TransactionRow>> getMonthTransactions(QString workspaceId, int year, int month,
                                                         bool withCategories = true);
  // Unpaid rows due on or before `upTo`, in the narrow form (partial rows), latest due first.
  QCoro::Task<QList<TransactionRow>> getPendingDueUpTo(QString workspaceId, QDate upTo);

  // Each write below marks a local write of financial_transactions before it is sent and
  // records its history row in the background (never failing the write).
  // Creates are made once per `createKey` (the user action's, kept across its retries; a fresh
  // one when empty): a retry answers the rows the first attempt made (see backend::insertOnce).
  QCoro::Task<TransactionRow> createTransaction(TransactionRow transaction, QString createKey = {});
  // Rows are toInsertJson maps; all go in one request, and all their history rows in another.
  QCoro::Task<QList<TransactionRow>> insertBatch(QList<QJsonObject> rows, QString createKey = {});
  // The same of typed rows, each written as its toInsertJson().
  QCoro::Task<QList<TransactionRow>> createTransactions(QList<TransactionRow> rows, QString createKey = {});
  // Writes toInsertJson(clear). With `previous`, a history row: paid, unpaid or updated.
  QCoro::Task<TransactionRow> updateTransaction(TransactionRow transaction,
                                               std::optional<TransactionRow> previous = std::nullopt,
                                               TxColumns clear = {});
  // One all-or-nothing call: the series rows from `fromInstallment` (when above 1), else from
  // `fromDueDate` (when given), else all of them, get `changes`; then each shift moves its row.
  // Gives the number of rows touched. No history rows.
  QCoro::Task<int> updateTransactionSeries(QString recurrenceId, std::optional<SeriesChanges> changes,
                                           int fromInstallment = 1, std::optional<QDate> fromDueDate = std::nullopt,
                                           QList<TransactionDateShift> dateShifts = {});
  QCoro::Task<int> updateFutureTransactions(std::optional<QString> description, std::optional<qint64> fromAccountId,
                                            int fromInstallment, bool isFixed, std::optional<QString> paymentMethod,
                                            qint64 amountCents, QString recurrenceId,
                                            std::optional<int> totalInstallments,
                                            std::optional<QDate> fromDueDate = std::nullopt);
  QCoro::Task<int> bulkUpdateDates(QList<TransactionDateShift> shifts);
  // Reads the row, deletes it, and only when the delete removed it writes the "deleted"
  // history row. Gives whether a row was removed.
  QCoro::Task<bool> deleteTransaction(qint64 id, std::optional<QString> workspaceId = std::nullopt);

  // --- change history ----------------------------------------------------------------------

  // The workspace's latest 150 history rows with their authors' profile names.
  QCoro::Task<QList<TransactionHistoryEntry>> fetchWorkspaceHistory(QString workspaceId);

  // The history row of an update: snapshot differences over the compared keys.
  static QJsonObject computeDiff(const QJsonObject& before, const QJsonObject& after);
  // paid / unpaid when is_paid changed, else updated.
  static TxHistoryAction actionForDiff(const QJsonObject& diff);

  // --- accounts and the revenue goal -------------------------------------------------------

  // Active accounts, by name descending.
  QCoro::Task<QList<AccountRow>> getAccounts(QString workspaceId);
  // The accounts of these ids, active or not (rows may still name a deactivated one).
  QCoro::Task<QList<AccountRow>> getAccountsByIds(QList<qint64> ids);
  QCoro::Task<AccountRow> createAccount(AccountRow account, QString createKey = {});
  QCoro::Task<AccountRow> updateAccount(AccountRow account);
  // Deactivates the account; its transactions stay.
  QCoro::Task<void> deleteAccount(qint64 accountId, std::optional<QString> workspaceId = std::nullopt);

  // 81000,00 when the workspace has no goal. Throws AppError when it cannot be read.
  QCoro::Task<qint64> getAnnualRevenueGoal(QString workspaceId);
  QCoro::Task<void> updateAnnualRevenueGoal(QString workspaceId, qint64 goalCents);

  // --- figures computed by the backend ------------------------------------------------------
  // Each equals the computation below over the whole ledger and the active accounts.

  // computePeriodSummary of the month.
  QCoro::Task<FinancialPeriodSummary> getMonthFigures(QString workspaceId, int year, int month);
  // Each active account's balance (getCurrentAccountBalance), counting only rows paid on or
  // before `through` when given.
  QCoro::Task<QHash<qint64, qint64>> getAccountBalances(QString workspaceId,
                                                       std::optional<QDate> through = std::nullopt);
  // computeAnnualSummary of the year without its account balances (given apart, by account id,
  // for setAccountBalances) and its top movements (see topMovements).
  struct YearFigures {
    AnnualSummary summary;
    QHash<qint64, qint64> accountBalances;
  };
  QCoro::Task<YearFigures> getYearFigures(QString workspaceId, int year);
  // One account's movements before the month: every row's signed cents by effective date
  // ("expected"), and the paid rows' ("realised"); without the initial balance.
  QCoro::Task<QPair<qint64, qint64>> getStatementOpening(QString workspaceId, qint64 accountId, int year, int month);
  // The summary's account list: `accounts` in their order with their balances, largest first.
  static void setAccountBalances(AnnualSummary& summary, const QList<AccountRow>& accounts,
                                 const QHash<qint64, qint64>& balances);
  // The five largest paid income and expense rows of the year, in computeAnnualSummary's
  // order, from rows that hold at least every row settled in that year.
  static void topMovements(AnnualSummary& summary, const QList<TransactionRow>& rows);

  // Puts each account on the rows that name it; ids not among `accounts` are left as they are.
  static void attachAccounts(QList<TransactionRow>& rows, const QList<AccountRow>& accounts);
  // The rows with their accounts: those of `known`, and any other they name read by id (a
  // deactivated account). A failed read leaves those rows without the account's name.
  QCoro::Task<QList<TransactionRow>> withAccounts(QList<TransactionRow> rows, QList<AccountRow> known);

  // --- computations (no requests) ----------------------------------------------------------

  // Initial balance plus every settled transaction of the list that touches the account.
  static qint64 getCurrentAccountBalance(const AccountRow& account, const QList<TransactionRow>& transactions);
  static FinancialPeriodSummary computePeriodSummary(const QList<AccountRow>& accounts,
                                                     const QList<TransactionRow>& transactions, int month, int year);
  static AnnualSummary computeAnnualSummary(const QList<AccountRow>& accounts, const QList<TransactionRow>& transactions,
                                            int year);

  // A display name for a record chosen in a record picker: its first non-blank value, else
  // "Registro #<id>" (also when it cannot be read). Never fails.
  QCoro::Task<QString> resolveInstanceName(qint64 recordId);
  // Display names of client records: each record's first non-blank value, trimmed; records
  // without one are left out. Reads 300 ids per request, one request after another.
  QCoro::Task<QHash<qint64, QString>> readClientNames(QList<qint64> recordIds);
  static constexpr int kClientNameBatch = 300;

  // The signed-in user as history rows name them: full name, name, e-mail, else "Usuário".
  static QString currentUserName(supabase::Client* client);

  // Embedded column lists of the transaction reads.
  static const QString kColumnsWithAccounts;
  static const QString kColumnsFull;
  static const QString kColumnsPending;
  // Every column with category and subcategory, no accounts.
  static const QString kColumnsLedger;

 private:
  QPointer<supabase::Client> m_client;

 public:
  // The year's five largest paid income rows, then its five largest paid expense rows, picked
  // by the backend in topMovements' order; without their accounts (see withAccounts).
  QCoro::Task<QList<TransactionRow>> getTopMovements(QString workspaceId, int year);

  // --- reads for the other features -------------------------------------------------------

  // What was paid in and out on `day`: (income, expense) in cents; transfers are neither.
  QCoro::Task<std::pair<qint64, qint64>> paidTotalsOn(QString workspaceId, QDate day);
  // Every income and expense row of the workspace, whole, earliest due first, as the calendar
  // shows them. The request is built here and its read returned, so a caller may run it beside
  // its other reads while this service goes.
  QCoro::Task<QJsonArray> incomeAndExpenseRows(const QString& workspaceId) const;
};

}  // namespace brivanta
