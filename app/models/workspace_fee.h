#pragma once

#include <QJsonObject>
#include <QString>

#include "models/field_type.h"

namespace brivanta::money {
struct Fee;
}

namespace brivanta {

// A fee defined for a workspace (a `workspace_fees` row).
struct WorkspaceFee {
  QString id;
  QString workspaceId;
  QString name;
  double value = 0.0;
  FeeType feeType = FeeType::percentual;

  // Throws ModelError when "id", "workspace_id", "name" or "value" is missing or mistyped.
  static WorkspaceFee fromJson(const QJsonObject& row);
  // The insert form, without the id.
  QJsonObject toJson() const;

  bool operator==(const WorkspaceFee&) const = default;
};

// What a workspace_fees row does to an amount, read leniently: a missing "fee_type" is a
// percentage, and "value" may be a number or its text.
money::Fee feeOfRow(const QJsonObject& row);

}  // namespace brivanta
