#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/field_type.h"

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

  // Sets the type and the value as read from a number (stored or typed): a percentage, or an
  // amount in reais taken to cents.
  void setValue(FeeType type, double value);
  // The "value" as stored: the percentage, or the amount in reais.
  QJsonValue valueJson() const;

  bool operator==(const WorkspaceFee&) const = default;
};

}  // namespace brivanta
