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
  const double value = json::requireDouble(row, QStringLiteral("value"));
  fee.setValue(feeTypeFromName(row.value(QStringLiteral("fee_type")).toString()), value);
  return fee;
}

QJsonObject WorkspaceFee::toJson() const {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("value"), valueJson()},
                     {QStringLiteral("fee_type"), feeTypeName(feeType)}};
}

void WorkspaceFee::setValue(FeeType type, double value) {
  feeType = type;
  percent = 0.0;
  fixedCents = 0;
  if (type == FeeType::fixo) fixedCents = money::toCents(value);
  else percent = value;
}

QJsonValue WorkspaceFee::valueJson() const {
  return feeType == FeeType::fixo ? money::centsToJson(fixedCents) : QJsonValue(percent);
}

}  // namespace brivanta
