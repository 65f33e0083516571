#include "models/custom_entity.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"

namespace brivanta {

const CustomField* CustomEntity::fieldById(qint64 fieldId) const {
  for (const CustomField& f : fields)
    if (f.id == fieldId) return &f;
  return nullptr;
}

json::OrderedMembers CustomEntity::toJsonMembers() const {
  QJsonArray order;
  for (qint64 entry : fieldOrder) order.append(entry);
  QJsonArray fieldIds;
  for (const CustomField& f : fields) fieldIds.append(isUnsavedId(f.id) ? QJsonValue() : QJsonValue(f.id));
  QJsonArray tagIds;
  for (const Tag& t : tags) tagIds.append(isUnsavedId(t.id) ? QJsonValue() : QJsonValue(t.id));
  return {{QStringLiteral("id"), isUnsavedId(id) ? QJsonValue() : QJsonValue(id)},
          {QStringLiteral("name"), name},
          {QStringLiteral("templateType"), templateTypeName(templateType)},
          {QStringLiteral("hasStock"), hasStock},
          {QStringLiteral("fieldOrder"), order},
          {QStringLiteral("isDeletable"), isDeletable},
          {QStringLiteral("sigla"), json::orNull(sigla)},
          {QStringLiteral("nextDocumentNumber"), nextDocumentNumber},
          {QStringLiteral("iconName"), iconName},
          {QStringLiteral("description"), json::orNull(description)},
          {QStringLiteral("fieldIds"), fieldIds},
          {QStringLiteral("tagIds"), tagIds},
          {QStringLiteral("systemCode"), json::orNull(systemCode)}};
}

QJsonObject CustomEntity::toJson() const {
  QJsonObject o;
  for (const auto& [key, value] : toJsonMembers()) o.insert(key, value);
  return o;
}

QByteArray CustomEntity::toJsonText() const { return json::orderedText(toJsonMembers()); }

CustomEntity CustomEntity::fromRow(const QJsonObject& row) {
  CustomEntity e;
  e.id = json::int64Or(row, QStringLiteral("id"), kUnsavedId);
  e.name = json::stringOr(row, QStringLiteral("name"));
  const auto typeName = json::optString(row, QStringLiteral("template_type"));
  if (typeName) {
    const auto type = templateTypeFromName(*typeName);
    if (!type) throw ModelError(QStringLiteral("Tipo de modelo desconhecido: \"%1\".").arg(*typeName));
    e.templateType = *type;
  }
  e.systemCode = json::optString(row, QStringLiteral("system_code"));
  e.hasStock = json::boolOr(row, QStringLiteral("has_stock"), false);
  e.isService = json::boolOr(row, QStringLiteral("is_service"), false);
  const QJsonValue order = row.value(QStringLiteral("field_order"));
  if (order.isArray()) {
    for (const QJsonValue& entry : order.toArray()) {
      if (entry.isNull()) continue;
      if (!entry.isDouble()) throw ModelError(QStringLiteral("Valor inválido em \"field_order\"."));
      e.fieldOrder.append(json::toInt64(entry));
    }
  }
  e.isDeletable = json::boolOr(row, QStringLiteral("is_deletable"), true);
  e.sigla = json::optString(row, QStringLiteral("sigla"));
  e.nextDocumentNumber = static_cast<int>(json::int64Or(row, QStringLiteral("next_document_number"), 1));
  e.iconName = json::stringOr(row, QStringLiteral("icon_name"), QStringLiteral("category_outlined"));
  e.description = json::optString(row, QStringLiteral("description"));
  for (const QJsonValue& f : row.value(QStringLiteral("custom_fields")).toArray())
    if (f.isObject()) e.fields.append(CustomField::fromRow(f.toObject()));
  for (const QJsonValue& t : row.value(QStringLiteral("tags")).toArray())
    if (t.isObject()) e.tags.append(Tag::fromRow(t.toObject()));
  return e;
}

}  // namespace brivanta
