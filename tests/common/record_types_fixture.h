#pragma once

// Record types and their fields, made through the record gateway as the designer saves them.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <variant>

#include <supabase/client.h>

#include "services/records/records_gateway.h"
#include "task_wait.h"

namespace records_testing {

// A layout item holding one field (camelCase field object).
inline QJsonObject fieldItem(const QJsonObject& field) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}};
}

// A layout written compactly as JSON items ("field" with a camelCase field object,
// "stock_block", "address_block" with its "fields"), as the designer would hand it over.
inline QList<brivanta::LayoutItem> layout(const QJsonArray& items) {
  QList<brivanta::LayoutItem> out;
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString kind = item.value(QStringLiteral("type")).toString();
    if (kind == QLatin1String("stock_block")) {
      out.emplaceBack(std::in_place_type<brivanta::LayoutStockBlock>);
    } else if (kind == QLatin1String("address_block")) {
      // Built in its place in the list: GCC 12 takes a moved-from block's list for unset.
      auto& block =
          std::get<brivanta::LayoutAddressBlock>(out.emplaceBack(std::in_place_type<brivanta::LayoutAddressBlock>));
      for (const QJsonValue& f : item.value(QStringLiteral("fields")).toArray())
        block.fields.append(brivanta::CustomField::fromJson(f.toObject()));
    } else if (kind == QLatin1String("field")) {
      out.append(brivanta::CustomField::fromJson(item.value(QStringLiteral("field")).toObject()));
    }
  }
  return out;
}

// Tags written as camelCase JSON objects.
inline QList<brivanta::Tag> tags(const QJsonArray& items) {
  QList<brivanta::Tag> out;
  for (const QJsonValue& v : items) out.append(brivanta::Tag::fromJson(v.toObject()));
  return out;
}

struct RecordTypeSpec {
  QString name;
  QString templateType = QStringLiteral("entidade");  // or "documento"
  QString category = QStringLiteral("geral");
  QJsonArray items;  // layout items: fields, "stock_block", "address_block"
  std::optional<QString> sigla;
  bool hasStock = false;
  bool isService = false;
};

inline qint64 createRecordType(brivanta::RecordsGateway& gateway, const QString& workspaceId,
                               const RecordTypeSpec& spec) {
  brivanta::EntityTemplateSave save;
  save.workspaceId = workspaceId;
  save.name = spec.name;
  save.iconName = QStringLiteral("category");
  save.templateType = brivanta::templateTypeFromName(spec.templateType).value_or(brivanta::TemplateType::entidade);
  save.entityCategory = brivanta::entityCategoryFromName(spec.category);
  save.sigla = spec.sigla;
  save.hasStock = spec.hasStock;
  save.isService = spec.isService;
  save.layoutItems = layout(spec.items);
  return testing::wait(gateway.saveOrUpdateEntityTemplate(save));
}

// The type's field ids, ascending.
inline QList<qint64> fieldIdsOf(supabase::Client& client, qint64 typeId) {
  QList<qint64> ids;
  const QJsonValue rows = testing::wait(client.from(QStringLiteral("custom_fields"))
                                            .select(QStringLiteral("id"))
                                            .eq(QStringLiteral("entity_id"), typeId)
                                            .execute());
  for (const QJsonValue& r : rows.toArray()) ids << r.toObject().value(QStringLiteral("id")).toInteger();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The workspace's stored record types as the backend holds them, with their fields and tags,
// oldest first: what the designer saved, read past the app.
inline QList<QJsonObject> storedTypeRows(supabase::Client& client, const QString& workspaceId) {
  const QJsonArray rows = testing::wait(client.from(QStringLiteral("custom_entities"))
                                            .select(QStringLiteral("*, custom_fields!custom_fields_entity_id_fkey(*), tags(*)"))
                                            .eq(QStringLiteral("workspace_id"), workspaceId)
                                            .order(QStringLiteral("created_at"), supabase::Ascending)
                                            .selectAll());
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  return out;
}

// A `entity_instances` row of the type with its field values.
inline QJsonObject recordRow(const QString& workspaceId, qint64 typeId, const QJsonArray& values) {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("template_id"), typeId},
                     {QStringLiteral("field_values"), values}};
}

}  // namespace records_testing
