/*
 * Reads a financial transaction from backend JSON, writes it back for saving, and condenses it
 * into a snapshot for the history. Amounts are held as integer cents and converted only at the
 * JSON boundary. A row read without some of its columns is marked partial, and the save writer
 * uses that mark to keep made-up defaults out of its output. An edit runs through copyWith, which
 * can set values, while emptying a stored column is asked of toInsertJson through its set of
 * columns to clear. The end of the code maps stored payment method texts onto one fixed list.
 */
#include "models/rows/transaction.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/rows/finance_json.h"
#include "utils/money_ops.h"

namespace brivanta {

namespace {

// Keeps a missing value missing, so an absent installment number never turns into 0.
std::optional<int> optInt(const QJsonObject& o, const QString& key) {
  const auto v = json::optInt64(o, key);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

QString transactionTypeName(TransactionType type) {
  switch (type) {
    case TransactionType::entrada:
      return QStringLiteral("entrada");
    case TransactionType::saida:
      return QStringLiteral("saida");
    case TransactionType::transferencia:
      return QStringLiteral("transferencia");
  }
  // Reached only by a value outside the enumerators; it gives the same fallback as
  // transactionTypeFromString.
  return QStringLiteral("entrada");
}

// Matching is exact and case-sensitive. Any other text, "Saida" included, reads as entrada and
// raises no error, so a new type has to be added both here and in transactionTypeName.
TransactionType transactionTypeFromString(const QString& text) {
  if (text == QLatin1String("saida")) return TransactionType::saida;
  if (text == QLatin1String("transferencia")) return TransactionType::transferencia;
  return TransactionType::entrada;
}

// Collects the label and cents pairs of an object. An entry that is neither number nor text, or
// whose amount can't be read, is dropped while the others stay: {"a": 10, "b": true} keeps only
// "a". When nothing is left the result is nullopt, so callers see an empty object and a missing
// one alike.
std::optional<Breakdown> TransactionRow::parseBreakdown(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  Breakdown entries;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue v = it.value();
    if (v.isDouble() || v.isString()) {
      if (const auto cents = money::centsFromJson(v)) entries.append({it.key(), *cents});
    }
  }
  if (entries.isEmpty()) return std::nullopt;
  return entries;
}

// Identity, workspace, type and amount go through the require readers because a transaction has no
// sensible default for them. The other columns may be missing and end up empty, false or set to a
// current date.
TransactionRow TransactionRow::fromJson(const QJsonObject& json) {
  using namespace finance_json;
  TransactionRow t;
  t.id = requireInt64(json, QStringLiteral("id"));
  t.workspaceId = json::requireString(json, QStringLiteral("workspace_id"));
  t.type = transactionTypeFromString(json::requireString(json, QStringLiteral("type")));
  t.amountCents = requireCents(json, QStringLiteral("amount"));
  t.description = json::optString(json, QStringLiteral("description"));
  t.clientName = json::optString(json, QStringLiteral("client_name"));
  t.clientInstanceId = json::optInt64(json, QStringLiteral("client_instance_id"));
  t.sourceDocumentId = json::optInt64(json, QStringLiteral("source_document_id"));
  t.documentType = json::optString(json, QStringLiteral("document_type"));
  t.documentNumber = json::optString(json, QStringLiteral("document_number"));
  t.paymentMethod = json::optString(json, QStringLiteral("payment_method"));
  t.installmentInfo = json::optString(json, QStringLiteral("installment_info"));
  t.recurrenceId = json::optString(json, QStringLiteral("recurrence_id"));
  t.currentInstallment = optInt(json, QStringLiteral("current_installment"));
  t.totalInstallments = optInt(json, QStringLiteral("total_installments"));
  t.isFixed = json::boolOr(json, QStringLiteral("is_fixed"), false);
  // Today is asked for only when a date is missing: the call reads the time zone, and a long
  // read would pay for it on every row.
  const std::optional<QDate> release = optDate(json, QStringLiteral("release_date"));
  const std::optional<QDate> due = optDate(json, QStringLiteral("due_date"));
  t.releaseDate = release ? *release : QDate::currentDate();
  t.dueDate = due ? *due : QDate::currentDate();
  t.paymentDate = optDate(json, QStringLiteral("payment_date"));
  t.isPaid = json::boolOr(json, QStringLiteral("is_paid"), false);
  t.fromAccountId = json::optInt64(json, QStringLiteral("from_account_id"));
  t.toAccountId = json::optInt64(json, QStringLiteral("to_account_id"));
  // The account is embedded only when the read joined it. Null or a missing key leaves it empty,
  // while the id above can still be set.
  if (const QJsonValue v = json.value(QStringLiteral("from_account")); v.isObject())
    t.fromAccount = AccountRow::fromJson(v.toObject());
  if (const QJsonValue v = json.value(QStringLiteral("to_account")); v.isObject())
    t.toAccount = AccountRow::fromJson(v.toObject());
  t.fieldBreakdown = parseBreakdown(json.value(QStringLiteral("field_breakdown")));
  t.responsibleName = json::optString(json, QStringLiteral("responsible_name"));
  t.categoryId = json::optInt64(json, QStringLiteral("category_id"));
  t.subcategoryId = json::optInt64(json, QStringLiteral("subcategory_id"));
  if (const QJsonValue v = json.value(QStringLiteral("category")); v.isObject())
    t.category = CategoryRow::fromJson(v.toObject());
  if (const QJsonValue v = json.value(QStringLiteral("subcategory")); v.isObject())
    t.subcategory = SubcategoryRow::fromJson(v.toObject());
  // One clock reading serves both fallbacks, so a row without either timestamp gets two equal
  // ones.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  t.createdAt = json::optTimestamp(json, QStringLiteral("created_at")).value_or(now);
  t.updatedAt = json::optTimestamp(json, QStringLiteral("updated_at")).value_or(now);
  // Tests for the key, not its value: a column present with null counts as read. Either key
  // missing marks the row, since releaseDate or isFixed then holds a default that was never
  // stored.
  t.partial = !json.contains(QStringLiteral("release_date")) || !json.contains(QStringLiteral("is_fixed"));
  return t;
}

// Builds the object in two passes: first the values the row has, then a null for each column named
// in `clear`. An optional without a value is left out altogether, so absence alone never asks for
// a column to be emptied. The row's id and its timestamps are not part of the object.
QJsonObject TransactionRow::toInsertJson(TxColumns clear) const {
  using finance_json::dateText;
  QJsonObject o;
  o.insert(QStringLiteral("workspace_id"), workspaceId);
  o.insert(QStringLiteral("type"), transactionTypeName(type));
  o.insert(QStringLiteral("amount"), money::centsToJson(amountCents));
  // In a partial row at least one of these two is a default from fromJson, such as today's date.
  // Writing them would replace the stored values with it.
  if (!partial) {
    o.insert(QStringLiteral("is_fixed"), isFixed);
    o.insert(QStringLiteral("release_date"), dateText(releaseDate));
  }
  o.insert(QStringLiteral("due_date"), dateText(dueDate));
  o.insert(QStringLiteral("is_paid"), isPaid);

  // Skips an empty optional. The dates and the breakdown don't go through it because they need
  // their own conversion to JSON.
  auto put = [&o](const char* key, const auto& value) {
    if (value) o.insert(QLatin1String(key), QJsonValue(*value));
  };
  put("description", description);
  put("client_name", clientName);
  put("client_instance_id", clientInstanceId);
  put("source_document_id", sourceDocumentId);
  put("document_type", documentType);
  put("document_number", documentNumber);
  put("payment_method", paymentMethod);
  put("installment_info", installmentInfo);
  put("recurrence_id", recurrenceId);
  put("current_installment", currentInstallment);
  put("total_installments", totalInstallments);
  if (paymentDate) o.insert(QStringLiteral("payment_date"), dateText(*paymentDate));
  put("from_account_id", fromAccountId);
  put("to_account_id", toAccountId);
  // Cents are converted back for each label. Labels become object keys, so if a list built
  // elsewhere repeats one, the last amount wins.
  if (fieldBreakdown) {
    QJsonObject breakdown;
    for (const auto& [label, cents] : *fieldBreakdown) breakdown.insert(label, money::centsToJson(cents));
    o.insert(QStringLiteral("field_breakdown"), breakdown);
  }
  put("responsible_name", responsibleName);
  put("category_id", categoryId);
  put("subcategory_id", subcategoryId);

  // The columns that can be emptied by request. A column flag without an entry here has no effect,
  // so a newly clearable column needs its line in this table. Static, so the list is built once.
  static const QList<QPair<TxColumn, QString>> clearable{
      {TxColumn::ClientInstanceId, QStringLiteral("client_instance_id")},
      {TxColumn::ClientName, QStringLiteral("client_name")},
      {TxColumn::CategoryId, QStringLiteral("category_id")},
      {TxColumn::SubcategoryId, QStringLiteral("subcategory_id")},
      {TxColumn::PaymentDate, QStringLiteral("payment_date")},
      {TxColumn::RecurrenceId, QStringLiteral("recurrence_id")},
      {TxColumn::InstallmentInfo, QStringLiteral("installment_info")},
      {TxColumn::CurrentInstallment, QStringLiteral("current_installment")},
      {TxColumn::TotalInstallments, QStringLiteral("total_installments")},
  };
  // Must come after the values: insert replaces an existing key, so a column that has a value and
  // is also named in `clear` goes out as null.
  for (const auto& [column, key] : clearable)
    if (clear.testFlag(column)) o.insert(key, QJsonValue::Null);
  return o;
}

// Records names next to ids for the accounts, so an entry stays readable on its own. A name
// appears only when the account was embedded in the read; the id appears whenever it is set.
// Missing values are left out instead of written as null.
QJsonObject TransactionRow::toHistorySnapshot() const {
  using finance_json::dateText;
  QJsonObject s;
  s.insert(QStringLiteral("type"), transactionTypeName(type));
  s.insert(QStringLiteral("amount"), money::centsToJson(amountCents));
  if (description) s.insert(QStringLiteral("description"), *description);
  s.insert(QStringLiteral("is_paid"), isPaid);
  s.insert(QStringLiteral("due_date"), dateText(dueDate));
  if (paymentDate) s.insert(QStringLiteral("payment_date"), dateText(*paymentDate));
  if (paymentMethod) s.insert(QStringLiteral("payment_method"), *paymentMethod);
  if (fromAccount) s.insert(QStringLiteral("from_account_name"), fromAccount->name);
  if (fromAccountId) s.insert(QStringLiteral("from_account_id"), *fromAccountId);
  if (toAccount) s.insert(QStringLiteral("to_account_name"), toAccount->name);
  if (toAccountId) s.insert(QStringLiteral("to_account_id"), *toAccountId);
  if (responsibleName) s.insert(QStringLiteral("responsible_name"), *responsibleName);
  if (installmentInfo) s.insert(QStringLiteral("installment_info"), *installmentInfo);
  return s;
}

// An unset member of the changes means "keep", so this can't empty a field, with the payment date
// as the one exception. The receiver is left as it was, and updatedAt is carried over unchanged.
TransactionRow TransactionRow::copyWith(const TransactionChanges& c) const {
  TransactionRow t = *this;
  if (c.amountCents) t.amountCents = *c.amountCents;
  if (c.clientName) t.clientName = c.clientName;
  if (c.currentInstallment) t.currentInstallment = c.currentInstallment;
  if (c.description) t.description = c.description;
  if (c.documentType) t.documentType = c.documentType;
  if (c.dueDate) t.dueDate = *c.dueDate;
  if (c.fromAccountId) t.fromAccountId = c.fromAccountId;
  if (c.installmentInfo) t.installmentInfo = c.installmentInfo;
  if (c.isFixed) t.isFixed = *c.isFixed;
  if (c.isPaid) t.isPaid = *c.isPaid;
  if (c.paymentDate) t.paymentDate = c.paymentDate;
  // Comes after the assignment above, so clearing wins when both a date and the flag are given.
  if (c.clearPaymentDate) t.paymentDate.reset();
  if (c.paymentMethod) t.paymentMethod = c.paymentMethod;
  if (c.recurrenceId) t.recurrenceId = c.recurrenceId;
  if (c.totalInstallments) t.totalInstallments = c.totalInstallments;
  if (c.type) t.type = *c.type;
  return t;
}

// The exact spellings canonicalPaymentMethod returns. The reference stays valid for the whole run
// because the list is static.
const QStringList& paymentMethods() {
  static const QStringList methods{QStringLiteral("Pix"),
                                   QStringLiteral("Dinheiro"),
                                   QStringLiteral("Cartão de Crédito"),
                                   QStringLiteral("Cartão de Débito"),
                                   QStringLiteral("Boleto"),
                                   QStringLiteral("Transferência")};
  return methods;
}

// Tries the strictest match first: the exact text, then the same text in another case, then a
// looser test for transfers. "PIX" gives "Pix" in the second pass, and a text that matches
// nothing, such as "Cheque", gives nullopt, as does a missing one.
std::optional<QString> canonicalPaymentMethod(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  for (const QString& method : paymentMethods())
    if (method == *stored) return method;
  for (const QString& method : paymentMethods())
    if (method.compare(*stored, Qt::CaseInsensitive) == 0) return method;
  // Ignoring case doesn't ignore accents, so "Transferencia" fails both passes above and is caught
  // here, as is "transferência bancária". The returned text has to stay equal to its entry in
  // paymentMethods.
  if (stored->contains(QLatin1String("transfer"), Qt::CaseInsensitive)) return QStringLiteral("Transferência");
  return std::nullopt;
}

}  // namespace brivanta
