#pragma once

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

#include "models/rows/account.h"
#include "models/rows/transaction.h"
#include "services/finance/finance_service.h"

namespace brivanta {

// The recurrence kinds a single row's editor offers.
enum class RecurrenceKind { None, Installments, Fixed };
QString recurrenceKindText(RecurrenceKind kind);

// The parts of a row an editor shows; what is not shown is neither checked nor written.
enum class DraftField {
  Type = 1 << 0,
  Amount = 1 << 1,
  Description = 1 << 2,
  Account = 1 << 3,
  DueDate = 1 << 4,
  PaymentMethod = 1 << 5,
  Paid = 1 << 6,
  PaymentDate = 1 << 7,
  Recurrence = 1 << 8,
  // The ledger's own parts: the release date, the destination account of a transfer, the
  // client or payee link, the category, the composition and the plan of a new series.
  ReleaseDate = 1 << 9,
  ToAccount = 1 << 10,
  Links = 1 << 11,
  Category = 1 << 12,
  Composition = 1 << 13,
  SeriesPlan = 1 << 14,
};
Q_DECLARE_FLAGS(DraftFields, DraftField)
Q_DECLARE_OPERATORS_FOR_FLAGS(DraftFields)

// A change of one stored row: the row as it will be and the columns written as null.
struct DraftChange {
  TransactionRow row;
  TxColumns cleared;
};

// The words a caller shows under its fields; each dialog keeps its own.
struct DraftMessages {
  QString amountMissing = QStringLiteral("Informe o valor");
  QString amountNotPositive = QStringLiteral("Informe um valor maior que zero");
  QString descriptionMissing = QStringLiteral("Informe a descrição");
  QString noAccount = QStringLiteral("Cadastre uma conta ativa");
  // A transfer's accounts.
  QString noFromAccount, noToAccount, sameAccounts;
  // A new series' plan.
  QString firstTooLow, firstAboveCount, countTooLow, countTooHigh;
  // The ledger's: its amount field is a currency mask, its description is kept as typed.
  static DraftMessages ledger();
};

// How a caller's amount text reads: by the money rule, or as the cents of a currency mask.
enum class AmountReading { MoneyRule, CurrencyMask };

// Which rows of a stored series a save rewrites besides the edited one.
enum class SeriesScope { Single, Future, All };

// The plan of a new series: fixed (twelve months) or installments `first`..`count`, the amount
// typed either as each installment's or as the total split over the plan.
struct SeriesPlan {
  bool fixed = false;
  int first = 1;
  int count = 2;
  bool amountIsTotal = false;
};

// What a save of a stored row in a series writes to its other rows: the values, from which
// installment (or, without numbers, from which due date) on, and the rows a moved due date moves.
struct SeriesRewrite {
  int fromInstallment = 1;
  std::optional<QDate> fromDueDate;
  SeriesChanges changes;
  QList<TransactionDateShift> shifts;
};

// Where each other row of a series moves when one row's due date changes: offsets in months
// from the edited row (k its installment, 0 when it has none).
int seriesRowOffset(const TransactionRow& edited, const TransactionRow& row);

// The days a date picker offers, and its first day for `value`: the day limited to them.
inline const QDate kFirstPickerDay(2000, 1, 1), kLastPickerDay(2100, 1, 1);
QDate pickerInitialDay(const QDateTime& value);
// A picked day keeps the hour and minute of the date it replaces.
QDateTime withPickedDay(const QDateTime& value, QDate picked);

// One row of financial_transactions being typed, apart from any widget: its values, the checks
// of the fields an editor requires, and what a save writes (the new row, or the change of the
// stored one). Every editor of a single row goes through it, so a row edited anywhere is read,
// checked and written by the same rules.
class TransactionDraft {
 public:
  // A new row of `type`, due today.
  TransactionDraft(QString workspaceId, TransactionType type, DraftFields fields, QDate today);
  // A stored row; `accounts` are those the account field offers.
  TransactionDraft(TransactionRow stored, QList<AccountRow> accounts, DraftFields fields);

  // The parts the ledger's dialog shows for a row of `type`, and its rules: amount and
  // description required, its words, the currency mask, the description kept as typed.
  static DraftFields ledgerFields(TransactionType type);
  void followLedgerRules();

  bool isEdit() const { return m_stored; }
  const TransactionRow& original() const { return m_row; }
  const QList<AccountRow>& accounts() const { return m_accounts; }
  void setAccounts(QList<AccountRow> accounts);
  DraftFields fields() const { return m_fields; }
  bool shows(DraftField field) const { return m_fields.testFlag(field); }
  // Fields that must be filled before a save (a new row's amount, description and account).
  DraftFields required;
  DraftMessages messages;
  AmountReading amountReading = AmountReading::MoneyRule;
  bool trimsDescription = true;

  TransactionType type = TransactionType::entrada;
  QString description;
  QString amountText;
  QDate dueDate;
  bool isPaid = false;
  std::optional<QDate> paymentDate;
  // The stored method until another is chosen (a legacy spelling stays when not changed).
  std::optional<QString> paymentMethod;
  std::optional<AccountRow> account;
  RecurrenceKind recurrence = RecurrenceKind::None;
  int totalInstallments = 1;
  int currentInstallment = 1;
  bool applyToFuture = false;

  // The ledger's parts (written only when shown).
  QDate releaseDate;
  std::optional<AccountRow> toAccount;
  std::optional<QString> clientName;
  std::optional<qint64> clientInstanceId, sourceDocumentId;
  std::optional<qint64> categoryId, subcategoryId;
  std::optional<Breakdown> breakdown;
  // Link and category columns the user emptied, written as null by an edit.
  TxColumns clearedLinks;
  // A new series' plan as typed.
  QString firstInstallmentText = QStringLiteral("1"), installmentCountText = QStringLiteral("2");
  std::optional<SeriesPlan> plan;

  // The hour and minute a caller keeps beside each day (the ledger's date fields carry them);
  // rows store days only, so nothing written reads them.
  QTime dueTime, releaseTime, paymentTime;
  QDateTime dueAt() const { return QDateTime(dueDate, dueTime); }
  QDateTime releaseAt() const { return QDateTime(releaseDate, releaseTime); }
  QDateTime paymentAt() const { return QDateTime(paymentDate.value_or(QDate()), paymentTime); }
  void setDueAt(const QDateTime& at);
  void setReleaseAt(const QDateTime& at);
  void setPaymentAt(const QDateTime& at);

  // Messages of the last validate(), empty where the field passed.
  QString amountError, descriptionError, accountError, firstInstallmentError, installmentCountError;

  // The method a drop-down shows: one of paymentMethods(), or none.
  std::optional<QString> shownPaymentMethod() const { return canonicalPaymentMethod(paymentMethod); }
  // Paid without a date yet takes `today`.
  void setPaid(bool paid, QDate today = QDate::currentDate());
  void setRecurrence(RecurrenceKind kind);
  // Text that does not read keeps the last total; the total is held to 1..999.
  void setTotalInstallmentsText(const QString& text);
  bool hasExistingRecurrence() const { return m_row.recurrenceId.has_value(); }

  // A new row's amount: readable by the money rule and above zero, else none.
  static std::optional<qint64> typedAmountCents(const QString& text);
  // The message under a required amount or description, empty when it passes.
  static QString amountProblem(const QString& text);
  static QString descriptionProblem(const QString& text);
  static QString noAccountMessage();
  // The caller's message for the accounts chosen, empty when they are fine.
  QString accountProblem() const;
  // The amount as the caller's field reads it, without sign; 0 when it does not read.
  qint64 typedCents() const;
  // An edited amount without sign; blank or unreadable keeps the stored amount.
  qint64 parsedAmountCents() const;
  // Checks the required fields and sets the messages; true when all pass.
  bool validate();

  // The row a save of a new draft inserts, stamped `now`.
  TransactionRow insertRow(const QDateTime& nowUtc) const;
  // The rows a save of a new draft inserts when `plan` is set, all in series `recurrenceId`.
  QList<TransactionRow> seriesRows(const QString& recurrenceId) const;
  // The change a save of a stored draft writes: only the fields shown, with a row taken out of
  // its series losing the series' columns; a row turned recurring joins `freshRecurrenceId`.
  DraftChange change(const QString& freshRecurrenceId = QString(), QDate today = QDate::currentDate()) const;
  // The rows a save adds when it turns a single row into installments.
  QList<TransactionRow> newInstallments(const QString& recurrenceId, qint64 amountCents,
                                        std::optional<qint64> accountId, const QString& trimmedDescription) const;
  // What a save of a stored row in a series writes to the `scope` of the series' `rows`
  // (read when the due date moved), or none when it touches no other row.
  std::optional<SeriesRewrite> seriesRewrite(SeriesScope scope, const QList<TransactionRow>& rows) const;
  // Whether the save also rewrites the later rows of the stored series.
  bool appliesToFuture() const;
  // Whether the save inserts the other installments of a row just turned into installments.
  bool addsInstallments() const;

 private:
  TransactionRow m_row;
  QList<AccountRow> m_accounts;
  DraftFields m_fields;
  bool m_stored = false;
  // The release date, transfer destination, links and category, where the caller shows them.
  void writeLedgerParts(TransactionRow& t) const;
  QString shownDescription() const { return trimsDescription ? description.trimmed() : description; }
};

}  // namespace brivanta
