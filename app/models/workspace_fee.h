#pragma once

#include <QJsonObject>
#include <QString>

#include "models/field_type.h"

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

}  // namespace brivanta
