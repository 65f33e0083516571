#include "screens/finance_launch/document_transactions_state.h"

#include <QPointer>

#include <algorithm>

#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/finance/finance_service.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/transaction_series.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;

namespace {

QString messageOf(const std::exception& e) {
  if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
  return QString::fromUtf8(e.what());
}

constexpr int kMaxEditInstallments = 999;

}  // namespace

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
  QPointer self(this);
  const quint64 generation = ++m_generation;
  FinanceService* service = m_service.get();
  QList<TransactionRow> rows;
  QList<AccountRow> accounts;
  QString failure;
  try {
    auto rowsTask = service->getTransactionsByDocument(m_documentId);
    auto accountsTask = service->getAccounts(m_workspaceId);
    rows = co_await std::move(rowsTask);
    accounts = co_await std::move(accountsTask);
  } catch (const std::exception& e) {
    failure = u"Erro ao carregar transações: "_s + messageOf(e);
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
  m_loading = false;
  emit changed();
}

QCoro::Task<void> DocumentTransactionsState::refresh() {
  m_loading = true;
  emit changed();
  co_await load();
}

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
    c.clearPaymentDate = true;
    clear |= TxColumn::PaymentDate;
  }
  try {
    const TransactionRow stored = co_await service->updateTransaction(row.copyWith(c), std::nullopt, clear);
    if (!self) co_return true;
    m_error.clear();
    replace(stored);
    co_return true;
  } catch (const std::exception& e) {
    if (!self) co_return false;
    m_error = u"Erro ao salvar: "_s + messageOf(e);
    emit changed();
    co_return false;
  }
}

QCoro::Task<bool> DocumentTransactionsState::remove(TransactionRow row) {
  QPointer self(this);
  FinanceService* service = m_service.get();
  try {
    co_await service->deleteTransaction(row.id);
  } catch (const std::exception& e) {
    if (!self) co_return false;
    m_error = u"Erro ao excluir: "_s + messageOf(e);
    emit changed();
    co_return false;
  }
  if (!self) co_return true;
  m_error.clear();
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
  f.remainingCents = m_totalCents - f.incomeCents;
  return f;
}

// --- edit dialog ---------------------------------------------------------------------------

QString recurrenceKindText(RecurrenceKind kind) {
  switch (kind) {
    case RecurrenceKind::Installments: return u"Parcelada"_s;
    case RecurrenceKind::Fixed: return u"Fixa mensal"_s;
    case RecurrenceKind::None: break;
  }
  return u"Não recorrente"_s;
}

TransactionEditState::TransactionEditState(TransactionRow row, QList<AccountRow> accounts,
                                           FinanceService* service, QObject* parent)
    : QObject(parent), m_row(std::move(row)), m_accounts(std::move(accounts)), m_service(service) {
  type = m_row.type;
  description = m_row.description.value_or(m_row.clientName.value_or(QString()));
  amountText = money::formatMoney(m_row.amountCents);
  dueDate = m_row.dueDate;
  isPaid = m_row.isPaid;
  paymentDate = m_row.paymentDate;
  paymentMethod = m_row.paymentMethod;
  for (const AccountRow& a : m_accounts)
    if (m_row.fromAccountId && a.id == *m_row.fromAccountId) {
      account = a;
      break;
    }
  if (!m_row.recurrenceId) {
    recurrence = RecurrenceKind::None;
  } else if (m_row.isFixed) {
    recurrence = RecurrenceKind::Fixed;
    totalInstallments = m_row.totalInstallments.value_or(12);
    currentInstallment = m_row.currentInstallment.value_or(1);
  } else {
    recurrence = RecurrenceKind::Installments;
    totalInstallments = m_row.totalInstallments.value_or(2);
    currentInstallment = m_row.currentInstallment.value_or(1);
  }
}

void TransactionEditState::setPaid(bool paid) {
  isPaid = paid;
  if (paid && !paymentDate) paymentDate = QDate::currentDate();
  emit changed();
}

void TransactionEditState::setRecurrence(RecurrenceKind kind) {
  recurrence = kind;
  if (kind == RecurrenceKind::None) applyToFuture = false;
  emit changed();
}

void TransactionEditState::setTotalInstallmentsText(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (ok) totalInstallments = std::clamp(n, 1, kMaxEditInstallments);
  emit changed();
}

qint64 TransactionEditState::parsedAmountCents() const {
  QString text = amountText;
  text.remove(u'-').remove(u'−');
  const std::optional<money::Money> read = money::Money::fromText(text);
  if (!read || text.trimmed().isEmpty()) return m_row.amountCents;
  return qAbs(read->cents());
}

QList<TransactionRow> TransactionEditState::newInstallments(const QString& recurrenceId, qint64 amountCents,
                                                           std::optional<qint64> accountId,
                                                           const QString& trimmedDescription) const {
  QList<TransactionRow> out;
  for (int i = 1; i <= totalInstallments; ++i) {
    if (i == currentInstallment) continue;
    TransactionRow t;
    t.workspaceId = m_row.workspaceId;
    t.type = type;
    t.amountCents = amountCents;
    t.description = trimmedDescription;
    t.clientName = m_row.clientName;
    t.clientInstanceId = m_row.clientInstanceId;
    t.sourceDocumentId = m_row.sourceDocumentId;
    t.documentType = m_row.documentType;
    t.documentNumber = m_row.documentNumber;
    t.paymentMethod = paymentMethod;
    t.releaseDate = m_row.releaseDate;
    // Each date is counted from the first one and held to the month's last day.
    t.dueDate = series::addMonths(dueDate, i - currentInstallment);
    t.isPaid = false;
    t.isFixed = false;
    t.recurrenceId = recurrenceId;
    t.currentInstallment = i;
    t.totalInstallments = totalInstallments;
    t.installmentInfo = QString::number(i) + u'/' + QString::number(totalInstallments);
    t.fromAccountId = accountId;
    out.append(t);
  }
  return out;
}

QCoro::Task<std::optional<TransactionRow>> TransactionEditState::save() {
  if (m_saving) co_return std::nullopt;
  QPointer self(this);
  FinanceService* service = m_service;
  m_saving = true;
  m_error.clear();
  emit changed();

  const qint64 amount = parsedAmountCents();
  const QString desc = description.trimmed();
  const std::optional<qint64> accountId = account ? std::optional(account->id) : m_row.fromAccountId;

  TransactionChanges c;
  c.type = type;
  c.amountCents = amount;
  c.description = desc;
  c.dueDate = dueDate;
  c.isPaid = isPaid;
  c.paymentMethod = paymentMethod;
  c.fromAccountId = accountId;
  TxColumns clear;
  std::optional<QString> recurrenceId;
  if (recurrence == RecurrenceKind::None) {
    c.isFixed = false;
    // A row taken out of its series stops carrying the series' columns.
    if (m_row.recurrenceId || m_row.installmentInfo || m_row.currentInstallment || m_row.totalInstallments)
      clear |= TxColumn::RecurrenceId | TxColumn::InstallmentInfo | TxColumn::CurrentInstallment |
               TxColumn::TotalInstallments;
  } else {
    recurrenceId = m_row.recurrenceId ? *m_row.recurrenceId : series::newRecurrenceId();
    c.recurrenceId = recurrenceId;
    c.isFixed = recurrence == RecurrenceKind::Fixed;
    if (recurrence == RecurrenceKind::Installments) {
      c.totalInstallments = totalInstallments;
      c.currentInstallment = currentInstallment;
      c.installmentInfo = QString::number(currentInstallment) + u'/' + QString::number(totalInstallments);
    }
  }
  if (isPaid) {
    c.paymentDate = paymentDate.value_or(QDate::currentDate());
  } else {
    c.clearPaymentDate = true;
    clear |= TxColumn::PaymentDate;
  }
  TransactionRow changed = m_row.copyWith(c);
  if (recurrence == RecurrenceKind::None) {
    changed.recurrenceId.reset();
    changed.installmentInfo.reset();
    changed.currentInstallment.reset();
    changed.totalInstallments.reset();
  }

  try {
    const TransactionRow stored = co_await service->updateTransaction(changed, std::nullopt, clear);
    if (!m_row.recurrenceId && recurrence == RecurrenceKind::Installments && totalInstallments > 1) {
      QList<QJsonObject> rows;
      for (const TransactionRow& t : newInstallments(*recurrenceId, amount, accountId, desc)) rows.append(t.toInsertJson());
      if (!rows.isEmpty()) co_await service->insertBatch(rows);
    }
    if (applyToFuture && m_row.recurrenceId && recurrence != RecurrenceKind::None) {
      const std::optional<int> total = recurrence == RecurrenceKind::Installments ? std::optional(totalInstallments)
                                                                                  : m_row.totalInstallments;
      // A series without installment numbers (a launched fixed one) is ordered by due date.
      const bool numbered = m_row.currentInstallment.has_value();
      const int from = numbered ? std::clamp(currentInstallment + 1, 1, 9999) : 1;
      const std::optional<QDate> fromDue = numbered ? std::nullopt : std::optional(m_row.dueDate.addDays(1));
      co_await service->updateFutureTransactions(desc, accountId, from, recurrence == RecurrenceKind::Fixed,
                                                 paymentMethod, amount, *m_row.recurrenceId, total, fromDue);
    }
    if (!self) co_return stored;
    m_saving = false;
    emit this->changed();
    co_return stored;
  } catch (const std::exception& e) {
    if (!self) co_return std::nullopt;
    m_saving = false;
    m_error = u"Erro ao salvar: "_s + messageOf(e);
    emit this->changed();
    co_return std::nullopt;
  }
}

}  // namespace brivanta::finance_launch
