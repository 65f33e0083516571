#pragma once

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/account.h"
#include "models/rows/category.h"

namespace brivanta {

enum class TransactionType { entrada, saida, transferencia };

// "entrada", "saida", "transferencia".
QString transactionTypeName(TransactionType type);
// Exact match of the three names; any other text is an income.
TransactionType transactionTypeFromString(const QString& text);

// Columns an update may clear: named ones are sent as explicit null, whatever the model holds.
enum class TxColumn {
  ClientInstanceId = 0x1,
  ClientName = 0x2,
  CategoryId = 0x4,
  SubcategoryId = 0x8,
  PaymentDate = 0x10,
  RecurrenceId = 0x20,
  InstallmentInfo = 0x40,
  CurrentInstallment = 0x80,
  TotalInstallments = 0x100,
};
Q_DECLARE_FLAGS(TxColumns, TxColumn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TxColumns)

// One (label, cents) entry of a transaction's split by the source document's value fields.
using BreakdownEntry = QPair<QString, qint64>;
using Breakdown = QList<BreakdownEntry>;

struct TransactionRow;

// The fields copyWith may replace; a field left empty keeps its value.
struct TransactionChanges {
  std::optional<qint64> amountCents{};
  bool clearPaymentDate = false;  // wins over paymentDate
  std::optional<QString> clientName{};
  std::optional<int> currentInstallment{};
  std::optional<QString> description{};
  std::optional<QString> documentType{};
  std::optional<QDate> dueDate{};
  std::optional<qint64> fromAccountId{};
  std::optional<QString> installmentInfo{};
  std::optional<bool> isFixed{};
  std::optional<bool> isPaid{};
  std::optional<QDate> paymentDate{};
  std::optional<QString> paymentMethod{};
  std::optional<QString> recurrenceId{};
  std::optional<int> totalInstallments{};
  std::optional<TransactionType> type{};
};

// One row of financial_transactions. Amounts are cents; date-only columns are QDate.
struct TransactionRow {
  qint64 id = 0;  // 0 until stored
  QString workspaceId;
  TransactionType type = TransactionType::entrada;
  qint64 amountCents = 0;
  std::optional<QString> description;
  std::optional<QString> clientName;
  std::optional<qint64> clientInstanceId;
  std::optional<qint64> sourceDocumentId;
  std::optional<QString> documentType;
  std::optional<QString> documentNumber;
  std::optional<QString> paymentMethod;
  std::optional<QString> installmentInfo;  // "3/12"
  std::optional<QString> recurrenceId;
  std::optional<int> currentInstallment;
  std::optional<int> totalInstallments;
  bool isFixed = false;
  QDate releaseDate;
  QDate dueDate;
  std::optional<QDate> paymentDate;
  bool isPaid = false;
  std::optional<qint64> fromAccountId;
  std::optional<qint64> toAccountId;
  std::optional<AccountRow> fromAccount;
  std::optional<AccountRow> toAccount;
  std::optional<Breakdown> fieldBreakdown;
  std::optional<QString> responsibleName;
  std::optional<qint64> categoryId;
  std::optional<qint64> subcategoryId;
  std::optional<CategoryRow> category;
  std::optional<SubcategoryRow> subcategory;
  QDateTime createdAt;
  QDateTime updatedAt;
  // Read from a narrow column list without release_date or is_fixed: those two fields are
  // stand-ins, so writes of this row leave their columns alone.
  bool partial = false;

  // Throws ModelError when id, workspace_id, type or amount is missing or mistyped, or a date
  // does not parse. Absent due and release dates read as today, absent time stamps as now.
  static TransactionRow fromJson(const QJsonObject& json);

  // The columns to insert or update: always workspace_id, type, amount, is_fixed, release_date,
  // due_date and is_paid (a partial row: not is_fixed and release_date), the others only when
  // present; `clear` names columns sent as null. Never id, time stamps or embedded rows.
  QJsonObject toInsertJson(TxColumns clear = {}) const;

  // The row as the change history stores it (account names from the embedded rows).
  QJsonObject toHistorySnapshot() const;

  TransactionRow copyWith(const TransactionChanges& changes) const;

  // "Paid" is the flag alone, everywhere. A row marked paid without a payment date was paid
  // on its due date: the backend stores it so on every write, and this reads it the same way.
  QDate paidDate() const { return paymentDate.value_or(dueDate); }
  // The day it was paid when paid, else its due date.
  QDate effectiveDate() const { return isPaid ? paidDate() : dueDate; }

  bool operator==(const TransactionRow& other) const { return id == other.id; }

  // The lenient reading of field_breakdown: numbers and point-decimal texts are kept, anything
  // else skipped; nothing kept (or not an object) gives no breakdown.
  static std::optional<Breakdown> parseBreakdown(const QJsonValue& value);
};

inline size_t qHash(const TransactionRow& t, size_t seed = 0) { return ::qHash(t.id, seed); }

// The payment methods the finance screens offer, in their order.
const QStringList& paymentMethods();
// A stored method as one of paymentMethods(): exact, else ignoring case ("PIX" -> "Pix"), else
// anything that mentions "transfer" ("Transferência Bancária") -> "Transferência"; else none.
std::optional<QString> canonicalPaymentMethod(const std::optional<QString>& stored);

}  // namespace brivanta
