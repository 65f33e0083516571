#pragma once

#include <QJsonObject>
#include <QString>

#include "models/workspace_fee.h"

namespace testing {

// A workspace fee as the gateway reads its stored row; no type stored reads as a percentage.
inline brivanta::WorkspaceFee storedFee(const QString& id, const QString& name, double value,
                                        const QString& type = QString()) {
  QJsonObject row{{"id", id}, {"workspace_id", "ws"}, {"name", name}, {"value", value}};
  if (!type.isEmpty()) row.insert("fee_type", type);
  return brivanta::WorkspaceFee::fromJson(row);
}

}  // namespace testing
