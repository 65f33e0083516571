#include "models/workspace_fee.h"

#include "models/json_read.h"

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

}  // namespace brivanta
