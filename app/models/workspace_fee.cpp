/*
 * Turns a workspace fee from its stored row or typed text into one of two values, a percentage or
 * a number of cents, and back into JSON or a money rule. Reading and typing both end in setPercent
 * or setFixed, which set the type and zero the other value, so equal fees compare equal whatever
 * they held before.
 */
#include "models/workspace_fee.h"

#include "utils/number_input.h"

#include "models/json_read.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

WorkspaceFee WorkspaceFee::fromJson(const QJsonObject& row) {
  WorkspaceFee fee;
  fee.id = json::requireString(row, QStringLiteral("id"));
  fee.workspaceId = json::requireString(row, QStringLiteral("workspace_id"));
  fee.name = json::requireString(row, QStringLiteral("name"));
  // Read for both types, so a missing or mistyped "value" throws for a fixed fee too.
  const double percent = json::requireDouble(row, QStringLiteral("value"));
  if (feeTypeFromName(row.value(QStringLiteral("fee_type")).toString()) == FeeType::fixo)
    fee.setFixed(money::Money::fromJson(row.value(QStringLiteral("value"))).value_or(money::Money()));
  else fee.setPercent(percent);
  return fee;
}

QJsonObject WorkspaceFee::toJson() const {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("value"), valueJson()},
                     {QStringLiteral("fee_type"), feeTypeName(feeType)}};
}

void WorkspaceFee::setPercent(double value) {
  feeType = FeeType::percentual;
  percent = value;
  fixedCents = 0;
}

void WorkspaceFee::setFixed(money::Money amount) {
  feeType = FeeType::fixo;
  percent = 0.0;
  fixedCents = amount.cents();
}

bool WorkspaceFee::setTypedValue(FeeType type, const QString& text) {
  const numbers::Kind kind = type == FeeType::fixo ? numbers::Kind::Money : numbers::Kind::Percent;
  const numbers::Reading typed = numbers::readTyped(kind, text);
  // Nothing has been written yet, so refused text keeps the old type and value.
  if (!typed.units || *typed.units <= 0) return false;
  // Money units are cents: 1250 units become 12.50.
  if (type == FeeType::fixo) setFixed(money::Money::fromCents(*typed.units));
  else setPercent(numbers::valueOf(kind, *typed.units));
  return true;
}

QJsonValue WorkspaceFee::valueJson() const {
  return feeType == FeeType::fixo ? money::centsToJson(fixedCents) : QJsonValue(percent);
}

money::Fee WorkspaceFee::rule() const {
  money::Fee fee;
  fee.percent = isPercent();
  if (fee.percent) fee.percentValue = percent;
  else fee.fixedCents = fixedCents;
  return fee;
}

}  // namespace brivanta
