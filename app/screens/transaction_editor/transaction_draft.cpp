/*
 * Holds one transaction while it is being edited and turns it into the rows or changes a save
 * writes; nothing here stores anything. A stored row is copied into the editable members while
 * m_row keeps the original, against which the builders compare. The field mask decides what is
 * checked and written. A caller fills the members, runs validate(), then builds: insertRow() or
 * seriesRows() for a new draft, change() with newInstallments() or seriesRewrite() for a stored
 * one. The builders do not check again, so an unreadable amount in a new draft comes out as 0.
 */
#include "screens/transaction_editor/transaction_draft.h"

#include <algorithm>

#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/transaction_series.h"
#include "utils/number_input.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// Limits only setTotalInstallmentsText(); the plan of a new series has its own limit of 700 in
// validate().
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

DraftMessages DraftMessages::ledger() {
  DraftMessages m;
  // Blank and zero amounts share one message here; it is copied from the default set by the member
  // initializer.
  m.amountNotPositive = m.amountMissing;
  m.descriptionMissing = u"A descrição é obrigatória"_s;
  m.noAccount = u"Selecione a conta."_s;
  m.noFromAccount = u"Selecione a conta de origem."_s;
  m.noToAccount = u"Selecione a conta de destino."_s;
  m.sameAccounts = u"Contas devem ser diferentes."_s;
  m.firstTooLow = u"Mín 1"_s;
  m.firstAboveCount = u"Inválido"_s;
  m.countTooLow = u"Mín 2"_s;
  m.countTooHigh = u"Máx 700"_s;
  return m;
}

// A date before the range, or an invalid one, opens at 2000-01-01, and one after it at 2100-01-01.
QDate pickerInitialDay(const QDateTime& value) { return std::clamp(value.date(), kFirstPickerDay, kLastPickerDay); }

QDateTime withPickedDay(const QDateTime& value, QDate picked) {
  // Seconds are dropped on purpose of the rule: 14:35:20 on the old day becomes 14:35:00 on the
  // picked one.
  return QDateTime(picked, QTime(value.time().hour(), value.time().minute()));
}

int seriesRowOffset(const TransactionRow& edited, const TransactionRow& row) {
  const int k = edited.currentInstallment.value_or(0);
  // Installment numbers are preferred because due dates may have been moved by hand: edited 3 and
  // row 5 give 2.
  if (row.currentInstallment && k != 0) return *row.currentInstallment - k;
  // Without numbers on both rows whole calendar months count and days are ignored: from November
  // 2024 to February 2025 is 12 + 2 - 11 = 3.
  return (row.dueDate.year() - edited.dueDate.year()) * 12 + row.dueDate.month() - edited.dueDate.month();
}

// No account is chosen until setAccounts() is called, and `required` starts empty, so validate()
// demands no amount, description or account until the caller sets it.
TransactionDraft::TransactionDraft(QString workspaceId, TransactionType type, DraftFields fields, QDate today)
    : type(type), dueDate(today), releaseDate(today), m_fields(fields) {
  m_row.workspaceId = std::move(workspaceId);
  m_row.type = type;
  m_row.dueDate = today;
}

TransactionDraft::TransactionDraft(TransactionRow stored, QList<AccountRow> accounts, DraftFields fields)
    : m_row(std::move(stored)), m_accounts(std::move(accounts)), m_fields(fields), m_stored(true) {
  type = m_row.type;
  // A row without a description shows its client name instead, and a save then writes that text as
  // the description when the field is shown.
  description = m_row.description.value_or(m_row.clientName.value_or(QString()));
  amountText = money::formatMoney(m_row.amountCents);
  dueDate = m_row.dueDate;
  isPaid = m_row.isPaid;
  paymentDate = m_row.paymentDate;
  paymentMethod = m_row.paymentMethod;
  releaseDate = m_row.releaseDate;
  clientName = m_row.clientName;
  clientInstanceId = m_row.clientInstanceId;
  sourceDocumentId = m_row.sourceDocumentId;
  categoryId = m_row.categoryId;
  subcategoryId = m_row.subcategoryId;
  breakdown = m_row.fieldBreakdown;
  // m_stored is already true at this point, so the accounts are matched by the row's own ids
  // instead of taking the first in the list.
  setAccounts(m_accounts);
  // The series id alone decides whether the row recurs; isFixed counts only when there is one.
  // Missing totals fall back to 12 for a fixed series and 2 for installments.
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

DraftFields TransactionDraft::ledgerFields(TransactionType type) {
  // Type and Recurrence are left out, so with this mask change() keeps the stored type and series
  // columns, and both addsInstallments() and appliesToFuture() are false.
  const DraftFields common = DraftFields(DraftField::Amount) | DraftField::Description | DraftField::Account |
                             DraftField::DueDate | DraftField::PaymentMethod | DraftField::Paid |
                             DraftField::PaymentDate | DraftField::ReleaseDate | DraftField::Links |
                             DraftField::Composition;
  // A transfer moves money between two accounts: no category, no series.
  if (type == TransactionType::transferencia) return common | DraftField::ToAccount;
  return common | DraftField::Category | DraftField::SeriesPlan;
}

void TransactionDraft::followLedgerRules() {
  // Account is not required, so validate() leaves accountError empty; a caller that wants that
  // check asks accountProblem() itself.
  required = DraftField::Amount | DraftField::Description;
  messages = DraftMessages::ledger();
  amountReading = AmountReading::CurrencyMask;
  trimsDescription = false;
}

void TransactionDraft::setAccounts(QList<AccountRow> accounts) {
  m_accounts = std::move(accounts);
  // A new list drops the current choice. A stored draft then looks for the accounts of its
  // original row, and one that is not in the list stays empty.
  account.reset();
  toAccount.reset();
  if (m_stored) {
    for (const AccountRow& a : m_accounts) {
      if (m_row.fromAccountId && a.id == *m_row.fromAccountId && !account) account = a;
      if (m_row.toAccountId && a.id == *m_row.toAccountId && !toAccount) toAccount = a;
    }
  } else if (!m_accounts.isEmpty()) {
    account = m_accounts.first();
  }
}

void TransactionDraft::setDueAt(const QDateTime& at) {
  dueDate = at.date();
  dueTime = at.time();
}

void TransactionDraft::setReleaseAt(const QDateTime& at) {
  releaseDate = at.date();
  releaseTime = at.time();
}

void TransactionDraft::setPaymentAt(const QDateTime& at) {
  paymentDate = at.date();
  paymentTime = at.time();
}

void TransactionDraft::setPaid(bool paid, QDate today) {
  isPaid = paid;
  // A date already set is kept, and marking the row unpaid does not erase it here, so switching
  // back to paid brings it back. The writers ignore it while the row is unpaid.
  if (paid && !paymentDate) paymentDate = today;
}

void TransactionDraft::setRecurrence(RecurrenceKind kind) {
  recurrence = kind;
  if (kind == RecurrenceKind::None) applyToFuture = false;
}

void TransactionDraft::setTotalInstallmentsText(const QString& text) {
  // Clamped as 64 bits before the cast, so a huge number cannot wrap around: a reading of 0
  // becomes 1 and 5000 becomes 999.
  if (const auto n = numbers::readTyped(numbers::Kind::Whole, text).units)
    totalInstallments = int(std::clamp<qint64>(*n, 1, kMaxInstallments));
}

std::optional<qint64> TransactionDraft::typedAmountCents(const QString& text) {
  const numbers::Reading typed = numbers::readTyped(numbers::Kind::Money, text);
  // Zero and negative amounts are treated like unreadable text, so callers need only test for a
  // value.
  if (!typed.units || *typed.units <= 0) return std::nullopt;
  return typed.units;
}

QString TransactionDraft::amountProblem(const QString& text) {
  // Being static, this uses the default words and not the draft's own `messages`.
  if (text.trimmed().isEmpty()) return DraftMessages().amountMissing;
  if (!typedAmountCents(text)) return DraftMessages().amountNotPositive;
  return QString();
}

QString TransactionDraft::descriptionProblem(const QString& text) {
  return text.trimmed().isEmpty() ? DraftMessages().descriptionMissing : QString();
}

QString TransactionDraft::noAccountMessage() { return DraftMessages().noAccount; }

QString TransactionDraft::accountProblem() const {
  // The shown destination field marks a transfer, not `type`. The source is reported before the
  // destination, and the comparison comes last because it needs both.
  const bool transfer = shows(DraftField::ToAccount);
  if (!account) return transfer ? messages.noFromAccount : messages.noAccount;
  if (transfer) {
    if (!toAccount) return messages.noToAccount;
    if (toAccount->id == account->id) return messages.sameAccounts;
  }
  return QString();
}

qint64 TransactionDraft::typedCents() const {
  if (amountReading == AmountReading::CurrencyMask)
    return numbers::readTyped(numbers::Kind::Money, amountText).units.value_or(0);
  return typedAmountCents(amountText).value_or(0);
}

qint64 TransactionDraft::parsedAmountCents() const {
  // Under the currency mask the text counts as it stands: an unreadable one gives 0 even for a
  // stored row, and validate() rejects 0 when the amount is required.
  if (amountReading == AmountReading::CurrencyMask) return typedCents();
  if (!m_stored) return typedAmountCents(amountText).value_or(0);
  QString text = amountText;
  // Both the hyphen and the typographic minus are removed, so a stored negative amount shown with
  // its sign reads back without it.
  text.remove(u'-').remove(u'−');
  const std::optional<qint64> read = numbers::readTypedUnits(numbers::Kind::Money, text, std::nullopt);
  // Blank or unreadable text leaves the stored amount unchanged, so saving another field does not
  // zero it.
  if (!read) return m_row.amountCents;
  return qAbs(*read);
}

bool TransactionDraft::validate() {
  // Each error is set or cleared on every call, so no message survives from an earlier attempt.
  amountError.clear();
  if (required.testFlag(DraftField::Amount)) {
    if (amountText.trimmed().isEmpty()) amountError = messages.amountMissing;
    else if (typedCents() <= 0) amountError = messages.amountNotPositive;
  }
  // The test trims even when the description is kept as typed, so text made only of spaces fails.
  descriptionError = required.testFlag(DraftField::Description) && description.trimmed().isEmpty()
                         ? messages.descriptionMissing
                         : QString();
  accountError = required.testFlag(DraftField::Account) ? accountProblem() : QString();
  firstInstallmentError.clear();
  installmentCountError.clear();
  // The plan is checked whenever it is shown and set to installments, whatever `required` holds.
  if (shows(DraftField::SeriesPlan) && recurrence == RecurrenceKind::Installments) {
    // Text that does not read counts as 0 for its own check; the first is held to the count
    // the plan takes (the typed one, else the plan's).
    const int first = numbers::readTypedCount(firstInstallmentText).value_or(0);
    const std::optional<int> typedCount = numbers::readTypedCount(installmentCountText);
    const bool countRead = typedCount.has_value();
    const int count = typedCount.value_or(0);
    // With no plan, a first of 7 and an unreadable count, the limit is 2: the first is reported as
    // above the count, and the count, read as 0, as too low.
    const int planned = plan ? plan->count : countRead ? count : 2;
    if (first < 1) firstInstallmentError = messages.firstTooLow;
    else if (first > planned) firstInstallmentError = messages.firstAboveCount;
    // Both limits are included: 2 and 700 pass, 1 and 701 fail.
    if (count < 2) installmentCountError = messages.countTooLow;
    else if (count > 700) installmentCountError = messages.countTooHigh;
  }
  return amountError.isEmpty() && descriptionError.isEmpty() && accountError.isEmpty() &&
         firstInstallmentError.isEmpty() && installmentCountError.isEmpty();
}

// Shared by insertRow(), seriesRows() and change(). A part that is not shown is left alone, so in
// change() the value copied from the stored row survives.
void TransactionDraft::writeLedgerParts(TransactionRow& t) const {
  if (shows(DraftField::ReleaseDate)) t.releaseDate = releaseDate;
  if (shows(DraftField::ToAccount)) t.toAccountId = toAccount ? std::optional(toAccount->id) : std::nullopt;
  if (shows(DraftField::Links)) {
    t.clientName = clientName;
    t.clientInstanceId = clientInstanceId;
    t.sourceDocumentId = sourceDocumentId;
  }
  if (shows(DraftField::Category)) {
    t.categoryId = categoryId;
    t.subcategoryId = subcategoryId;
  }
}

TransactionRow TransactionDraft::insertRow(const QDateTime& nowUtc) const {
  // The day is taken in local time: at 01:30 UTC on the 11th, a user three hours behind UTC still
  // gets the 10th.
  const QDate today = nowUtc.toLocalTime().date();
  TransactionRow t;
  t.workspaceId = m_row.workspaceId;
  t.type = type;
  t.amountCents = parsedAmountCents();
  t.description = shownDescription();
  t.isFixed = false;
  // Only a default: writeLedgerParts() below replaces it when the release date is shown, so it has
  // to be set before that call.
  t.releaseDate = today;
  t.dueDate = dueDate;
  t.isPaid = isPaid;
  // An unpaid row gets no payment date, even if the draft still holds one.
  if (isPaid) t.paymentDate = paymentDate.value_or(today);
  if (account) t.fromAccountId = account->id;
  if (shows(DraftField::PaymentMethod)) t.paymentMethod = paymentMethod;
  writeLedgerParts(t);
  if (shows(DraftField::Composition)) t.fieldBreakdown = breakdown;
  t.createdAt = t.updatedAt = nowUtc;
  return t;
}

QList<TransactionRow> TransactionDraft::seriesRows(const QString& recurrenceId) const {
  QList<TransactionRow> rows;
  if (!plan) return rows;
  // A fixed plan ignores `first` and `count` and gives rows 1 to 12; installments from 3 of 5 give
  // rows 3, 4 and 5.
  const int first = plan->fixed ? 1 : plan->first;
  const int last = plan->fixed ? 12 : plan->count;
  const qint64 cents = parsedAmountCents();
  // A total is split in whole cents over the plan, the remainder on the last installment.
  const QList<qint64> shares =
      !plan->fixed && plan->amountIsTotal && last > 0 ? money::splitCents(cents, last) : QList<qint64>();
  for (int i = first; i <= last; ++i) {
    // Months are counted from the first row written, not from installment 1: when a plan starts at
    // 3, row 3 keeps the typed dates and row 4 falls a month later.
    const int d = i - first;
    TransactionRow t;
    t.workspaceId = m_row.workspaceId;
    t.type = type;
    // The split covers the whole plan, including installments before `first`. With 10000 cents
    // over 3 the shares are 3333, 3333 and 3334, so a plan starting at 2 writes only the last two.
    t.amountCents = shares.isEmpty() ? cents : shares.value(i - 1);
    t.description = shownDescription();
    if (shows(DraftField::PaymentMethod)) t.paymentMethod = paymentMethod;
    writeLedgerParts(t);
    if (account) t.fromAccountId = account->id;
    t.isFixed = plan->fixed;
    t.recurrenceId = recurrenceId;
    t.currentInstallment = i;
    t.totalInstallments = last;
    if (!plan->fixed) t.installmentInfo = installmentInfo(i, last);
    // Replaces the release date that writeLedgerParts() set, so this must stay after it.
    t.releaseDate = series::addMonths(releaseDate, d);
    t.dueDate = series::addMonths(dueDate, d);
    // Series rows start unpaid, whatever the draft's paid mark says.
    t.isPaid = false;
    rows << t;
  }
  return rows;
}

DraftChange TransactionDraft::change(const QString& freshRecurrenceId, QDate today) const {
  // `c` holds the values to set and `clear` the columns to write as null. A field that is not
  // shown enters neither from its own branch, so its stored value stays.
  TransactionChanges c;
  TxColumns clear;
  if (shows(DraftField::Type)) c.type = type;
  if (shows(DraftField::Amount)) c.amountCents = parsedAmountCents();
  if (shows(DraftField::Description)) c.description = shownDescription();
  if (shows(DraftField::DueDate)) c.dueDate = dueDate;
  if (shows(DraftField::PaymentMethod)) c.paymentMethod = paymentMethod;
  // When the row's account is not among those offered, its stored id is kept, so an unrelated edit
  // does not detach the row from it.
  if (shows(DraftField::Account)) c.fromAccountId = account ? std::optional(account->id) : m_row.fromAccountId;
  const bool recurrenceShown = shows(DraftField::Recurrence);
  if (recurrenceShown && recurrence == RecurrenceKind::None) {
    c.isFixed = false;
    // A row taken out of its series stops carrying the series' columns.
    if (m_row.recurrenceId || m_row.installmentInfo || m_row.currentInstallment || m_row.totalInstallments)
      clear |= TxColumn::RecurrenceId | TxColumn::InstallmentInfo | TxColumn::CurrentInstallment |
               TxColumn::TotalInstallments;
  } else if (recurrenceShown) {
    // A row already in a series keeps its id; the fresh one serves only a row that just became
    // recurring.
    c.recurrenceId = m_row.recurrenceId ? *m_row.recurrenceId : freshRecurrenceId;
    c.isFixed = recurrence == RecurrenceKind::Fixed;
    // Turning a row into a fixed one sets no numbers here; only installments carry the total, the
    // position and the "3/12" text.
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
      // The flag empties the date in the copied row and the column flag has it written as null;
      // both are set together.
      c.clearPaymentDate = true;
      clear |= TxColumn::PaymentDate;
    }
  }
  TransactionRow row = m_row.copyWith(c);
  writeLedgerParts(row);
  if (shows(DraftField::Links) || shows(DraftField::Category)) {
    clear |= clearedLinks;
    // What the ledger writes stands alone: the rows embedded at reading and the document and
    // responsible read with them are not sent back.
    row.fromAccount.reset();
    row.toAccount.reset();
    row.category.reset();
    row.subcategory.reset();
    row.documentType.reset();
    row.documentNumber.reset();
    row.responsibleName.reset();
  }
  if (shows(DraftField::Category)) {
    // An empty category in the row is also named in `clear`, so that the column is written as
    // null.
    if (!categoryId) clear |= TxColumn::CategoryId;
    if (!subcategoryId) clear |= TxColumn::SubcategoryId;
  }
  // Without the composition open the stored breakdown stays.
  if (shows(DraftField::Composition)) row.fieldBreakdown = breakdown;
  if (recurrenceShown && recurrence == RecurrenceKind::None) {
    // Emptied in the row too, so it agrees with the columns named in `clear`.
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
  // Earlier installments are made as well as later ones: a row marked 3 of 5 and due 10 May gets
  // rows for 10 March, 10 April, 10 June and 10 July. Since each is counted from the edited date,
  // 31 January gives the end of February and then 31 March, not the 28th.
  for (int i = 1; i <= totalInstallments; ++i) {
    // The edited row is itself this installment and is written through change(), so adding it here
    // would duplicate it.
    if (i == currentInstallment) continue;
    TransactionRow t;
    t.workspaceId = m_row.workspaceId;
    t.type = type;
    t.amountCents = amountCents;
    t.description = trimmedDescription;
    // Links and document data come from the stored row, while the amount, account and description
    // are those the caller passes.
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
    // Must be the id given to change() as `freshRecurrenceId`, or the edited row and its new
    // siblings end up in different series.
    t.recurrenceId = recurrenceId;
    t.currentInstallment = i;
    t.totalInstallments = totalInstallments;
    t.installmentInfo = installmentInfo(i, totalInstallments);
    t.fromAccountId = accountId;
    out.append(t);
  }
  return out;
}

std::optional<SeriesRewrite> TransactionDraft::seriesRewrite(SeriesScope scope,
                                                            const QList<TransactionRow>& rows) const {
  if (!m_stored || !m_row.recurrenceId || scope == SeriesScope::Single) return std::nullopt;
  const int k = m_row.currentInstallment.value_or(0);
  const bool future = scope == SeriesScope::Future;
  SeriesRewrite out;
  // Editing installment 3 with the future scope starts at 4; the whole series starts at 1. Without
  // a number it also stays at 1, and the due date below sets the limit instead.
  out.fromInstallment = future && k >= 1 ? k + 1 : 1;
  // A series without numbers counts "later" from the day after the edited row's due date.
  if (future && k == 0) out.fromDueDate = m_row.dueDate.addDays(1);
  // Release dates move only along with the due date, so a changed release date alone shifts no
  // other row.
  if (dueDate != m_row.dueDate) {
    for (const TransactionRow& r : rows) {
      if (r.id == m_row.id) continue;
      // Offsets are measured from the stored row and then applied to the new date: if installment
      // 3 moves from 10 to 15 May, installment 5 goes to 15 July.
      const int m = seriesRowOffset(m_row, r);
      if (future && m < 0) continue;
      out.shifts.append({r.id, series::addMonths(dueDate, m), series::addMonths(releaseDate, m)});
    }
  }
  out.changes.amountCents = parsedAmountCents();
  out.changes.description = shownDescription();
  // The series keeps its stored kind and total, so a recurrence changed in the draft does not
  // spread to the other rows.
  out.changes.isFixed = m_row.isFixed;
  out.changes.paymentMethod = paymentMethod;
  // With no account chosen the change carries none, instead of passing an empty choice to the
  // other rows.
  if (account) out.changes.fromAccountId = account->id;
  out.changes.totalInstallments = m_row.totalInstallments;
  return out;
}

bool TransactionDraft::addsInstallments() const {
  // Only a row outside any series qualifies, and a total of 1 would leave no other installment to
  // add.
  return shows(DraftField::Recurrence) && !m_row.recurrenceId && recurrence == RecurrenceKind::Installments &&
         totalInstallments > 1;
}

bool TransactionDraft::appliesToFuture() const {
  // The kind is tested again because `applyToFuture` and `recurrence` are public and can be set
  // without setRecurrence(), which clears the mark.
  return shows(DraftField::Recurrence) && applyToFuture && m_row.recurrenceId && recurrence != RecurrenceKind::None;
}

}  // namespace brivanta
