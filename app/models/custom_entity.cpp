/*
 * Turns a stored record type into the editor's model and writes that model as JSON. Both JSON
 * forms come from one ordered member list, so a key added there appears in the object and in the
 * text alike. Reading a row fills in defaults for absent values and converts the embedded fields
 * through CustomField.
 */
#include "models/custom_entity.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/rows/record_rows.h"

namespace brivanta {

// The pointer refers into `fields`, so it must not be kept across a change to that list; null
// means no field has the id.
const CustomField* CustomEntity::fieldById(qint64 fieldId) const {
  for (const CustomField& f : fields)
    if (f.id == fieldId) return &f;
  return nullptr;
}

// Fields and tags are written as ids only. An unsaved one becomes null rather than being skipped,
// which keeps positions: ids 7, unsaved, 9 give [7,null,9].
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

CustomEntity CustomEntity::fromRow(const CustomEntityRow& row) {
  CustomEntity e;
  // A zero id marks a row that was never stored.
  e.id = row.id == 0 ? kUnsavedId : row.id;
  e.name = row.name;
  // An absent name keeps the model's default type; only a name that is present but unknown throws.
  if (row.templateType) {
    const auto type = templateTypeFromName(*row.templateType);
    if (!type) throw ModelError(QStringLiteral("Tipo de modelo desconhecido: \"%1\".").arg(*row.templateType));
    e.templateType = *type;
  }
  e.systemCode = row.systemCode;
  e.hasStock = row.hasStock;
  e.isService = row.isService;
  e.fieldOrder = row.fieldOrder;
  e.isDeletable = row.isDeletable;
  e.sigla = row.sigla;
  // A type without a stored counter starts numbering its documents at 1.
  e.nextDocumentNumber = static_cast<int>(row.nextDocumentNumber.value_or(1));
  e.iconName = row.iconName.value_or(QStringLiteral("category_outlined"));
  e.description = row.description;
  e.fields.reserve(row.customFields.size());
  for (const CustomFieldRow& f : row.customFields) e.fields.append(CustomField::fromRow(f));
  e.tags = row.tags;
  return e;
}

}  // namespace brivanta
