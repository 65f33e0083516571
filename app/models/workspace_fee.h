#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/field_type.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

// A fee defined for a workspace (a `workspace_fees` row). Its stored "value" is a percentage
// for a percentage fee and an amount in reais for a fixed one; the amount is held in cents.
struct WorkspaceFee {
  QString id;
  QString workspaceId;
  QString name;
  double percent = 0.0;   // a percentage fee's value
  qint64 fixedCents = 0;  // a fixed fee's value
  FeeType feeType = FeeType::percentual;

  // Throws ModelError when "id", "workspace_id", "name" or "value" is missing or mistyped.
  static WorkspaceFee fromJson(const QJsonObject& row);
  // The insert form, without the id.
  QJsonObject toJson() const;

  void setPercent(double value);
  void setFixed(money::Money amount);
  // Sets the type and the value as typed: a percentage (comma or point), or an amount by the
  // money rule. False, leaving the fee as it was, when the text does not read as above zero.
  bool setTypedValue(FeeType type, const QString& text);
  // The "value" as stored: the percentage, or the amount in reais.
  QJsonValue valueJson() const;
  // What the fee does to an amount.
  money::Fee rule() const;
  bool isPercent() const { return feeType != FeeType::fixo; }

  bool operator==(const WorkspaceFee&) const = default;
};

}  // namespace brivanta
