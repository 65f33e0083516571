/*
 * Converts financial account rows between backend JSON and AccountRow, with balances held as whole
 * cents in memory and converted by the money helpers on the way in and out. Reading fills gaps
 * with defaults, except for the id and the name, which are required.
 */
#include "models/rows/account.h"

#include "models/json_read.h"
#include "models/rows/finance_json.h"
#include "utils/money_ops.h"

namespace brivanta {

AccountRow AccountRow::fromJson(const QJsonObject& json) {
  AccountRow a;
  a.id = finance_json::requireInt64(json, QStringLiteral("id"));
  a.workspaceId = json::stringOr(json, QStringLiteral("workspace_id"));
  a.name = json::requireString(json, QStringLiteral("name"));
  a.initialBalanceCents = finance_json::optCents(json, QStringLiteral("initial_balance")).value_or(0);
  a.accountType = json::optString(json, QStringLiteral("account_type"));
  a.iconName = json::optString(json, QStringLiteral("icon_name"));
  a.isActive = json::boolOr(json, QStringLiteral("is_active"), true);
  // Taken once, so a row missing both time stamps gets the same instant in each.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  a.createdAt = json::optTimestamp(json, QStringLiteral("created_at")).value_or(now);
  a.updatedAt = json::optTimestamp(json, QStringLiteral("updated_at")).value_or(now);
  return a;
}

QJsonObject AccountRow::toInsertJson() const {
  QJsonObject o{{QStringLiteral("workspace_id"), workspaceId},
                {QStringLiteral("name"), name},
                {QStringLiteral("initial_balance"), money::centsToJson(initialBalanceCents)}};
  // Absent optional texts are left out of the row, not sent as null.
  if (accountType) o.insert(QStringLiteral("account_type"), *accountType);
  if (iconName) o.insert(QStringLiteral("icon_name"), *iconName);
  o.insert(QStringLiteral("is_active"), isActive);
  return o;
}

AccountRow AccountRow::copyWith(qint64 newInitialBalanceCents, const std::optional<QString>& newName) const {
  AccountRow a = *this;
  // The balance is always replaced, so a caller changing only the name must pass the current one.
  // The copy keeps the id and therefore compares equal to the original.
  a.initialBalanceCents = newInitialBalanceCents;
  if (newName) a.name = *newName;
  return a;
}

}  // namespace brivanta
