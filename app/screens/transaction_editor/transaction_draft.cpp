#include "screens/transaction_editor/transaction_draft.h"

#include <algorithm>

#include "utils/money.h"
#include "utils/transaction_series.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxInstallments = 999;

QString installmentInfo(int current, int total) { return QString::number(current) + u'/' + QString::number(total); }

}  // namespace

QString recurrenceKindText(RecurrenceKind kind) {
  switch (kind) {
    case RecurrenceKind::Installments: return u"Parcelada"_s;
    case RecurrenceKind::Fixed: return u"Fixa mensal"_s;
    case RecurrenceKind::None: break;
  }
  return u"Não recorrente"_s;
}

TransactionDraft::TransactionDraft(QString workspaceId, TransactionType type, DraftFields fields, QDate today)
    : type(type), dueDate(today), m_fields(fields) {
  m_row.workspaceId = std::move(workspaceId);
  m_row.type = type;
  m_row.dueDate = today;
}

TransactionDraft::TransactionDraft(TransactionRow stored, QList<AccountRow> accounts, DraftFields fields)
    : m_row(std::move(stored)), m_accounts(std::move(accounts)), m_fields(fields), m_stored(true) {
  type = m_row.type;
  description = m_row.description.value_or(m_row.clientName.value_or(QString()));
  amountText = money::formatMoney(m_row.amountCents);
  dueDate = m_row.dueDate;
  isPaid = m_row.isPaid;
  paymentDate = m_row.paymentDate;
  paymentMethod = m_row.paymentMethod;
  setAccounts(m_accounts);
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

void TransactionDraft::setAccounts(QList<AccountRow> accounts) {
  m_accounts = std::move(accounts);
  account.reset();
  if (m_stored) {
    for (const AccountRow& a : m_accounts)
      if (m_row.fromAccountId && a.id == *m_row.fromAccountId) {
        account = a;
        break;
      }
  } else if (!m_accounts.isEmpty()) {
    account = m_accounts.first();
  }
}

void TransactionDraft::setPaid(bool paid, QDate today) {
  isPaid = paid;
  if (paid && !paymentDate) paymentDate = today;
}

void TransactionDraft::setRecurrence(RecurrenceKind kind) {
  recurrence = kind;
  if (kind == RecurrenceKind::None) applyToFuture = false;
}

void TransactionDraft::setTotalInstallmentsText(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (ok) totalInstallments = std::clamp(n, 1, kMaxInstallments);
}

std::optional<qint64> TransactionDraft::typedAmountCents(const QString& text) {
  const auto value = money::Money::fromText(text);
  if (!value || value->cents() <= 0) return std::nullopt;
  return value->cents();
}

QString TransactionDraft::amountProblem(const QString& text) {
  if (text.trimmed().isEmpty()) return u"Informe o valor"_s;
  if (!typedAmountCents(text)) return u"Informe um valor maior que zero"_s;
  return QString();
}

QString TransactionDraft::descriptionProblem(const QString& text) {
  return text.trimmed().isEmpty() ? u"Informe a descrição"_s : QString();
}

QString TransactionDraft::noAccountMessage() { return u"Cadastre uma conta ativa"_s; }

qint64 TransactionDraft::parsedAmountCents() const {
  if (!m_stored) return typedAmountCents(amountText).value_or(0);
  QString text = amountText;
  text.remove(u'-').remove(u'−');
  const std::optional<money::Money> read = money::Money::fromText(text);
  if (!read || text.trimmed().isEmpty()) return m_row.amountCents;
  return qAbs(read->cents());
}

bool TransactionDraft::validate() {
  amountError = required.testFlag(DraftField::Amount) ? amountProblem(amountText) : QString();
  descriptionError = required.testFlag(DraftField::Description) ? descriptionProblem(description) : QString();
  accountError = required.testFlag(DraftField::Account) && !account ? noAccountMessage() : QString();
  return amountError.isEmpty() && descriptionError.isEmpty() && accountError.isEmpty();
}

TransactionRow TransactionDraft::insertRow(const QDateTime& nowUtc) const {
  const QDate today = nowUtc.toLocalTime().date();
  TransactionRow t;
  t.workspaceId = m_row.workspaceId;
  t.type = type;
  t.amountCents = parsedAmountCents();
  t.description = description.trimmed();
  t.isFixed = false;
  t.releaseDate = today;
  t.dueDate = dueDate;
  t.isPaid = isPaid;
  if (isPaid) t.paymentDate = paymentDate.value_or(today);
  if (account) t.fromAccountId = account->id;
  if (shows(DraftField::PaymentMethod)) t.paymentMethod = paymentMethod;
  t.createdAt = t.updatedAt = nowUtc;
  return t;
}

DraftChange TransactionDraft::change(const QString& freshRecurrenceId, QDate today) const {
  TransactionChanges c;
  TxColumns clear;
  if (shows(DraftField::Type)) c.type = type;
  if (shows(DraftField::Amount)) c.amountCents = parsedAmountCents();
  if (shows(DraftField::Description)) c.description = description.trimmed();
  if (shows(DraftField::DueDate)) c.dueDate = dueDate;
  if (shows(DraftField::PaymentMethod)) c.paymentMethod = paymentMethod;
  if (shows(DraftField::Account)) c.fromAccountId = account ? std::optional(account->id) : m_row.fromAccountId;
  const bool recurrenceShown = shows(DraftField::Recurrence);
  if (recurrenceShown && recurrence == RecurrenceKind::None) {
    c.isFixed = false;
    // A row taken out of its series stops carrying the series' columns.
    if (m_row.recurrenceId || m_row.installmentInfo || m_row.currentInstallment || m_row.totalInstallments)
      clear |= TxColumn::RecurrenceId | TxColumn::InstallmentInfo | TxColumn::CurrentInstallment |
               TxColumn::TotalInstallments;
  } else if (recurrenceShown) {
    c.recurrenceId = m_row.recurrenceId ? *m_row.recurrenceId : freshRecurrenceId;
    c.isFixed = recurrence == RecurrenceKind::Fixed;
    if (recurrence == RecurrenceKind::Installments) {
      c.totalInstallments = totalInstallments;
      c.currentInstallment = currentInstallment;
      c.installmentInfo = installmentInfo(currentInstallment, totalInstallments);
    }
  }
  if (shows(DraftField::Paid)) {
    c.isPaid = isPaid;
    if (isPaid) {
      c.paymentDate = paymentDate.value_or(today);
    } else {
      c.clearPaymentDate = true;
      clear |= TxColumn::PaymentDate;
    }
  }
  TransactionRow row = m_row.copyWith(c);
  if (recurrenceShown && recurrence == RecurrenceKind::None) {
    row.recurrenceId.reset();
    row.installmentInfo.reset();
    row.currentInstallment.reset();
    row.totalInstallments.reset();
  }
  return {row, clear};
}

QList<TransactionRow> TransactionDraft::newInstallments(const QString& recurrenceId, qint64 amountCents,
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
    t.installmentInfo = installmentInfo(i, totalInstallments);
    t.fromAccountId = accountId;
    out.append(t);
  }
  return out;
}

bool TransactionDraft::addsInstallments() const {
  return shows(DraftField::Recurrence) && !m_row.recurrenceId && recurrence == RecurrenceKind::Installments &&
         totalInstallments > 1;
}

bool TransactionDraft::appliesToFuture() const {
  return shows(DraftField::Recurrence) && applyToFuture && m_row.recurrenceId && recurrence != RecurrenceKind::None;
}

}  // namespace brivanta
