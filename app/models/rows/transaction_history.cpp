/*
 * Turns rows of transaction_history into entries for the feed and works out which author label to
 * show. One table pairs actions with their stored texts and serves both directions.
 * TransactionHistoryEntry::fromJson reads the row's own columns, then the snapshot and diff, which
 * it passes over when they are not objects. It leaves userFullName empty, so displayUser can use
 * the profile name only after that field is filled.
 */
#include "models/rows/transaction_history.h"

#include "models/json_read.h"
#include "models/rows/finance_json.h"

namespace brivanta {

namespace {

struct ActionText {
  TxHistoryAction action;
  const char* text;
};

// Both lookups scan this table, so a new action needs a row here: without one it is stored as
// "updated" and its own text reads back as `updated`.
constexpr ActionText kActions[] = {
    {TxHistoryAction::created, "created"},
    {TxHistoryAction::updated, "updated"},
    {TxHistoryAction::paid, "paid"},
    {TxHistoryAction::unpaid, "unpaid"},
    {TxHistoryAction::deleted, "deleted"},
    {TxHistoryAction::imported, "imported"},
    {TxHistoryAction::batchCreated, "batch_created"},
};

// A missing key, a null or a value of another type gives none, so the row still loads without that
// part.
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isObject()) return std::nullopt;
  return v.toObject();
}

bool looksLikeEmail(const std::optional<QString>& text) {
  return text && text->contains(QLatin1Char('@')) && text->contains(QLatin1Char('.'));
}

}  // namespace

QString txHistoryActionToDb(TxHistoryAction action) {
  for (const auto& a : kActions)
    if (a.action == action) return QString::fromLatin1(a.text);
  return QStringLiteral("updated");
}

TxHistoryAction txHistoryActionFromDb(const QString& text) {
  for (const auto& a : kActions)
    if (text == QLatin1String(a.text)) return a.action;
  return TxHistoryAction::updated;
}

TransactionSnapshot TransactionSnapshot::fromJson(const QJsonObject& json) {
  TransactionSnapshot s;
  const QJsonValue description = json.value(QStringLiteral("description"));
  if (description.isString()) s.description = description.toString();
  // From here the presence of the key counts, not its type: a null from_account_name gives an
  // empty name and a null is_paid gives false, while a missing key leaves the field unset.
  if (json.contains(QStringLiteral("from_account_name")))
    s.fromAccountName = json.value(QStringLiteral("from_account_name")).toString();
  if (json.contains(QStringLiteral("is_paid"))) s.isPaid = json.value(QStringLiteral("is_paid")).toBool();
  if (json.contains(QStringLiteral("due_date"))) s.dueDate = json.value(QStringLiteral("due_date")).toString();
  if (json.contains(QStringLiteral("amount"))) s.amount = json.value(QStringLiteral("amount"));
  s.type = json.value(QStringLiteral("type")).toString();
  return s;
}

TransactionHistoryEntry TransactionHistoryEntry::fromJson(const QJsonObject& json) {
  finance_json::requireId(json, QStringLiteral("id"));
  finance_json::requireId(json, QStringLiteral("transaction_id"));
  json::optString(json, QStringLiteral("workspace_id"));
  TransactionHistoryEntry e;
  e.action = txHistoryActionFromDb(json::requireString(json, QStringLiteral("action")));
  e.changedBy = json::optString(json, QStringLiteral("changed_by"));
  e.changedById = json::optString(json, QStringLiteral("changed_by_id"));
  e.changedAt = json::requireTimestamp(json, QStringLiteral("changed_at"));
  if (const auto snapshot = optObject(json, QStringLiteral("snapshot")))
    e.snapshot = TransactionSnapshot::fromJson(*snapshot);
  if (const auto diff = optObject(json, QStringLiteral("diff")))
    for (auto it = diff->begin(); it != diff->end(); ++it) {
      // A change that is not an object still gives an entry, with both of its values undefined.
      const QJsonObject change = it.value().toObject();
      e.diff.append({it.key(), change.value(QStringLiteral("from")), change.value(QStringLiteral("to"))});
    }
  return e;
}

// The profile name wins over changedBy. When changedBy looks like an e-mail it fills only the
// e-mail part, so profile name "Ana" gives "Ana (e-mail)"; otherwise it stands in for a missing or
// blank profile name.
QString TransactionHistoryEntry::displayUser() const {
  const QString fullName = userFullName ? userFullName->trimmed() : QString();
  const bool byEmail = looksLikeEmail(changedBy);
  const QString name = !fullName.isEmpty() ? fullName : (byEmail || !changedBy ? QString() : changedBy->trimmed());
  const QString email = byEmail ? changedBy->trimmed() : QString();
  // The comparison avoids showing an e-mail twice when the profile name is that same text. Passing
  // both texts to one arg call keeps a "%2" inside the name from being replaced.
  if (!name.isEmpty() && !email.isEmpty() && name != email) return QStringLiteral("%1 (%2)").arg(name, email);
  if (!name.isEmpty()) return name;
  if (!email.isEmpty()) return email;
  return QStringLiteral("Desconhecido");
}

}  // namespace brivanta
