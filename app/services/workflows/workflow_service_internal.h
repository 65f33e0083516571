#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "models/entity_instance.h"
#include "models/model_error.h"
#include "models/rows/workflow.h"
#include "services/backend/app_error.h"
#include "services/backend/realtime_sync_service.h"
#include "services/records/records_gateway_shapes.h"

// Helpers shared by the workflow gateway's source files.
namespace brivanta::workflow_gateway {

inline const QString kRunColumns = QStringLiteral("*, workflows(*)");
// Collects the "linked" flags of a type row read with record_shapes::kTypeWithFieldsAndLinkedStock.
inline void collectLinkedStock(const QJsonObject& typeRow, QHash<qint64, bool>& hasStock) {
  for (const QJsonValue& field : typeRow.value(QStringLiteral("custom_fields")).toArray()) {
    const QJsonObject linked = field.toObject().value(QStringLiteral("linked")).toObject();
    if (const auto id = wholeId(linked.value(QStringLiteral("id"))))
      hasStock.insert(*id, linked.value(QStringLiteral("has_stock")).toBool(false));
  }
}

// Timestamps the service writes: UTC with "Z" (the backend's clock sets the run's own times).
inline QString now() { return toIsoUtc(QDateTime::currentDateTimeUtc()); }

// This client's own writes. Rows named are marked, so their realtime echoes do not reload the
// screens a second time; writes whose rows are not known here (server functions) are only noted,
// and their echoes reload like any change, so another member's change is never hidden.
inline void noteLocalWrites(const QStringList& tables) {
  for (const QString& table : tables) RealtimeSyncService::instance().noteLocalWrite(table);
}
inline void markLocalRows(const QString& table, const QList<qint64>& ids) {
  RealtimeSyncService::instance().markLocalWrite(table, ids);
}

inline const QString kRuns = QStringLiteral("workflow_executions");
inline const QString kRecords = QStringLiteral("entity_instances");

}  // namespace brivanta::workflow_gateway
