/*
 * Loads and changes the transactions of one document and saves the edit of a single row. Each
 * operation is a coroutine that awaits the FinanceService, then updates its own fields and emits
 * changed(), on which a dialog can redraw. An AppError becomes a text in m_error instead of
 * leaving the coroutine. The object may be destroyed during an await, so a QPointer is tested
 * before members are touched again.
 */
#include "screens/finance_launch/document_transactions_state.h"

#include <QPointer>

#include <algorithm>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/transaction_series.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;

// --- document dialog -----------------------------------------------------------------------

DocumentTransactionsState::DocumentTransactionsState(qint64 documentId, QString workspaceId, qint64 documentTotalCents,
                                                     AppServices* services, QObject* parent)
    : QObject(parent),
      m_documentId(documentId),
      m_workspaceId(std::move(workspaceId)),
      m_totalCents(documentTotalCents),
      m_service(AppServices::create<FinanceService>(services)) {}

DocumentTransactionsState::~DocumentTransactionsState() = default;

QCoro::Task<void> DocumentTransactionsState::load() {
  // Tested after the awaits, because closing the dialog can destroy this object while the requests
  // are still out.
  QPointer self(this);
  // Each load takes the next number. If load 2 starts while load 1 waits, load 1 later finds 1
  // against 2 and drops its result, whichever answers first.
  const quint64 generation = ++m_generation;
  FinanceService* service = m_service.get();
  QList<TransactionRow> rows;
  QList<AccountRow> accounts;
  QString failure;
  try {
    // QCoro tasks start when called, so both requests are under way before the first await and
    // overlap instead of queueing.
    auto rowsTask = service->getTransactionsByDocument(m_documentId);
    auto accountsTask = service->getAccounts(m_workspaceId);
    rows = co_await std::move(rowsTask);
    accounts = co_await std::move(accountsTask);
  } catch (const AppError& e) {
    failure = u"Erro ao carregar transações: "_s + errorText(e);
  }
  // A load that an newer one overtook leaves the newer one's result in place.
  if (!self || generation != m_generation) co_return;
  if (failure.isEmpty()) {
    m_rows = rows;
    m_accounts = accounts;
    m_error.clear();
  } else {
    m_error = failure;
  }
  // Reached after success and failure alike. An overtaken load has already returned, so the
  // loading flag stays up until the newest one ends.
  m_loading = false;
  emit changed();
}

QCoro::Task<void> DocumentTransactionsState::refresh() {
  m_loading = true;
  emit changed();
  co_await load();
}

// Swaps in a row by id and keeps its place in the list. Without a match nothing changes and no
// signal goes out.
void DocumentTransactionsState::replace(const TransactionRow& row) {
  for (TransactionRow& t : m_rows)
    if (t.id == row.id) {
      t = row;
      emit changed();
      return;
    }
}

QCoro::Task<bool> DocumentTransactionsState::setPaid(TransactionRow row, bool paid, std::optional<QDate> paymentDate) {
  QPointer self(this);
  FinanceService* service = m_service.get();
  TransactionChanges c;
  c.isPaid = paid;
  TxColumns clear;
  if (paid) {
    c.paymentDate = paymentDate.value_or(QDate::currentDate());
  } else {
    // Clearing is asked for in two places: the flag empties the date in the copied row, and the
    // column set passes the same wish to the update.
    c.clearPaymentDate = true;
    clear |= TxColumn::PaymentDate;
  }
  try {
    const auto transaction = row.copyWith(c);
    const TransactionRow stored = co_await service->updateTransaction(transaction, std::nullopt, clear);
    // The write succeeded even though this object is gone, so the caller still gets true.
    if (!self) co_return true;
    m_error.clear();
    replace(stored);
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_error = u"Erro ao salvar: "_s + errorText(e);
    emit changed();
    co_return false;
  }
}

QCoro::Task<bool> DocumentTransactionsState::remove(TransactionRow row) {
  QPointer self(this);
  FinanceService* service = m_service.get();
  try {
    co_await service->deleteTransaction(row.id);
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_error = u"Erro ao excluir: "_s + errorText(e);
    emit changed();
    co_return false;
  }
  if (!self) co_return true;
  m_error.clear();
  // The row leaves the list after the service has deleted it; a failed deletion returns earlier
  // and keeps it visible.
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&](const TransactionRow& t) { return t.id == row.id; }),
               m_rows.end());
  emit changed();
  co_return true;
}

DocumentFooter DocumentTransactionsState::footer() const {
  DocumentFooter f;
  for (const TransactionRow& t : m_rows) {
    if (t.type == TransactionType::entrada) f.incomeCents = money::addCents(f.incomeCents, t.amountCents);
    else if (t.type == TransactionType::saida) f.expenseCents = money::addCents(f.expenseCents, t.amountCents);
    if (t.isPaid) ++f.paidCount;
  }
  f.count = int(m_rows.size());
  f.hasDocumentTotal = m_totalCents > 0;
  // Expenses do not count here: with a total of 100000 cents, income of 40000 and expense of
  // 10000, 60000 remain. Income above the total makes this negative, which settled() also accepts.
  f.remainingCents = m_totalCents - f.incomeCents;
  return f;
}

// --- edit dialog ---------------------------------------------------------------------------

TransactionEditState::TransactionEditState(TransactionRow row, QList<AccountRow> accounts,
                                           FinanceService* service, QObject* parent)
    : QObject(parent), TransactionDraft(std::move(row), std::move(accounts), editFields()), m_service(service) {}

DraftFields TransactionEditState::editFields() {
  return DraftField::Type | DraftField::Description | DraftField::Amount | DraftField::Account | DraftField::DueDate |
         DraftField::PaymentMethod | DraftField::Paid | DraftField::PaymentDate | DraftField::Recurrence;
}

// TransactionDraft is not a QObject and cannot signal, so this setter and the two after it pass
// the value on and then announce it.
void TransactionEditState::setPaid(bool paid) {
  TransactionDraft::setPaid(paid);
  emit changed();
}

void TransactionEditState::setRecurrence(RecurrenceKind kind) {
  TransactionDraft::setRecurrence(kind);
  emit changed();
}

void TransactionEditState::setTotalInstallmentsText(const QString& text) {
  TransactionDraft::setTotalInstallmentsText(text);
  emit changed();
}

// Writes in a fixed order: the row itself, then added installments, then the later rows of the
// series. The first failure skips the remaining steps and ends in m_error, with the draft kept for
// another try.
QCoro::Task<std::optional<TransactionRow>> TransactionEditState::save() {
  if (m_saving) co_return std::nullopt;
  QPointer self(this);
  FinanceService* service = m_service;
  m_saving = true;
  m_error.clear();
  emit changed();

  const DraftChange change = TransactionDraft::change(series::newRecurrenceId());
  const TransactionRow& row = original();
  const qint64 amount = change.row.amountCents;
  const QString desc = change.row.description.value_or(QString());
  const std::optional<qint64> accountId = change.row.fromAccountId;
  // Read before the await: the draft may be gone by then.
  const bool addsInstallments = this->addsInstallments();
  const bool appliesToFuture = this->appliesToFuture();
  const QList<TransactionRow> added =
      addsInstallments ? newInstallments(change.row.recurrenceId.value_or(QString()), amount, accountId, desc)
                       : QList<TransactionRow>();
  const std::optional<int> total =
      recurrence == RecurrenceKind::Installments ? std::optional(totalInstallments) : row.totalInstallments;
  // A series without installment numbers (a launched fixed one) is ordered by due date.
  const bool numbered = row.currentInstallment.has_value();
  // Starts at the installment after this one: editing number 3 gives 4.
  const int from = numbered ? std::clamp(currentInstallment + 1, 1, 9999) : 1;
  // Without numbers the cut is the stored due date plus one day: a row due on the 10th reaches
  // rows from the 11th, leaving itself out.
  const std::optional<QDate> fromDue = numbered ? std::nullopt : std::optional(row.dueDate.addDays(1));
  const bool fixed = recurrence == RecurrenceKind::Fixed;
  const std::optional<QString> method = paymentMethod;
  const std::optional<QString> seriesId = row.recurrenceId;
  // A failed save keeps the key, so a retry sends the installments under the same one; it is
  // cleared after a save that went through.
  if (m_addKey.isEmpty()) m_addKey = backend::newCreateKey();
  const QString addKey = m_addKey;

  try {
    const TransactionRow stored = co_await service->updateTransaction(change.row, std::nullopt, change.cleared);
    if (!added.isEmpty()) {
      co_await service->createTransactions(added, addKey);
    }
    // Dereferencing seriesId relies on appliesToFuture being true only for a row that already has
    // a recurrence id.
    if (appliesToFuture)
      co_await service->updateFutureTransactions(desc, accountId, from, fixed, method, amount, *seriesId, total,
                                                 fromDue);
    if (!self) co_return stored;
    m_saving = false;
    m_addKey.clear();
    emit this->changed();
    co_return stored;
  } catch (const AppError& e) {
    if (!self) co_return std::nullopt;
    m_saving = false;
    m_error = u"Erro ao salvar: "_s + errorText(e);
    emit this->changed();
    co_return std::nullopt;
  }
}

}  // namespace brivanta::finance_launch
