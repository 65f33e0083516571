#pragma once

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>

#include <optional>

#include "models/rows/account.h"
#include "models/rows/transaction.h"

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
};
Q_DECLARE_FLAGS(DraftFields, DraftField)
Q_DECLARE_OPERATORS_FOR_FLAGS(DraftFields)

// A change of one stored row: the row as it will be and the columns written as null.
struct DraftChange {
  TransactionRow row;
  TxColumns cleared;
};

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

  bool isEdit() const { return m_stored; }
  const TransactionRow& original() const { return m_row; }
  const QList<AccountRow>& accounts() const { return m_accounts; }
  void setAccounts(QList<AccountRow> accounts);
  DraftFields fields() const { return m_fields; }
  bool shows(DraftField field) const { return m_fields.testFlag(field); }
  // Fields that must be filled before a save (a new row's amount, description and account).
  DraftFields required;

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

  // Messages of the last validate(), empty where the field passed.
  QString amountError, descriptionError, accountError;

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
  // An edited amount without sign; blank or unreadable keeps the stored amount.
  qint64 parsedAmountCents() const;
  // Checks the required fields and sets the messages; true when all pass.
  bool validate();

  // The row a save of a new draft inserts, stamped `now`.
  TransactionRow insertRow(const QDateTime& nowUtc) const;
  // The change a save of a stored draft writes: only the fields shown, with a row taken out of
  // its series losing the series' columns; a row turned recurring joins `freshRecurrenceId`.
  DraftChange change(const QString& freshRecurrenceId = QString(), QDate today = QDate::currentDate()) const;
  // The rows a save adds when it turns a single row into installments.
  QList<TransactionRow> newInstallments(const QString& recurrenceId, qint64 amountCents,
                                        std::optional<qint64> accountId, const QString& trimmedDescription) const;
  // Whether the save also rewrites the later rows of the stored series.
  bool appliesToFuture() const;
  // Whether the save inserts the other installments of a row just turned into installments.
  bool addsInstallments() const;

 private:
  TransactionRow m_row;
  QList<AccountRow> m_accounts;
  DraftFields m_fields;
  bool m_stored = false;
};

}  // namespace brivanta
