#include "models/workspace_fee.h"

#include "models/json_read.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

WorkspaceFee WorkspaceFee::fromJson(const QJsonObject& row) {
  WorkspaceFee fee;
  fee.id = json::requireString(row, QStringLiteral("id"));
  fee.workspaceId = json::requireString(row, QStringLiteral("workspace_id"));
  fee.name = json::requireString(row, QStringLiteral("name"));
  fee.value = json::requireDouble(row, QStringLiteral("value"));
  fee.feeType = feeTypeFromName(row.value(QStringLiteral("fee_type")).toString());
  return fee;
}

QJsonObject WorkspaceFee::toJson() const {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("value"), value},
                     {QStringLiteral("fee_type"), feeTypeName(feeType)}};
}

money::Fee feeOfRow(const QJsonObject& row) {
  const QJsonValue type = row.value(QStringLiteral("fee_type"));
  const QJsonValue v = row.value(QStringLiteral("value"));
  const double value = v.isDouble() ? v.toDouble() : v.isString() ? money::parsePercent(v.toString()) : 0.0;
  money::Fee fee;
  fee.percent = !type.isString() || type.toString() == QLatin1String("percentual");
  if (fee.percent) fee.percentValue = value;
  else fee.fixedCents = money::toCents(value);
  return fee;
}

}  // namespace brivanta
