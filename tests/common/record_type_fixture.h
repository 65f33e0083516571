#pragma once

// Record types and their field ids for the record editor's integration tests: the layout item
// of one field, a type saved through the gateway, and its field ids in slot order.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

#include <supabase/client.h>

#include "services/supabase_service.h"
#include "task_wait.h"

namespace record_fixture {

inline QJsonObject fieldItem(const QJsonObject& field) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}};
}

struct TypeSpec {
  QString name;
  QString templateType = QStringLiteral("entidade");
  QString category = QStringLiteral("geral");
  QJsonArray items;
  std::optional<QString> sigla;
  bool hasStock = false;
  bool isService = false;
};

inline qint64 createType(brivanta::SupabaseService& gateway, const QString& workspaceId, const TypeSpec& spec) {
  brivanta::EntityTemplateSave save;
  save.workspaceId = workspaceId;
  save.name = spec.name;
  save.iconName = QStringLiteral("category");
  save.templateType = spec.templateType;
  save.entityCategory = spec.category;
  save.sigla = spec.sigla;
  save.hasStock = spec.hasStock;
  save.isService = spec.isService;
  save.layoutItems = spec.items;
  return testing::wait(gateway.saveOrUpdateEntityTemplate(save));
}

// Ascending, which is the order of their slots in `field_values`.
inline QList<qint64> fieldIds(supabase::Client& client, qint64 typeId) {
  QList<qint64> ids;
  const QJsonValue rows = testing::wait(client.from(QStringLiteral("custom_fields"))
                                            .select(QStringLiteral("id"))
                                            .eq(QStringLiteral("entity_id"), typeId)
                                            .execute());
  for (const QJsonValue& r : rows.toArray()) ids << r.toObject().value(QStringLiteral("id")).toInteger();
  std::sort(ids.begin(), ids.end());
  return ids;
}

inline QJsonObject recordRow(const QString& workspaceId, qint64 typeId, const QJsonArray& values) {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("template_id"), typeId},
                     {QStringLiteral("field_values"), values}};
}

}  // namespace record_fixture
