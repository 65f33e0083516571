/*
 * Reads a field definition from its JSON form or from a stored row, and writes the JSON form back.
 * Both readers pass the type through editorFieldType, so the editor sees the same types whatever
 * the source. Absent options and an empty list of options are kept apart in every direction.
 */
#include "models/custom_field.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/rows/record_rows.h"

namespace brivanta {

namespace {

// Anything but an array gives nullopt, while an empty array gives an empty list. Numbers become
// their shortest text that reads back as the same value, and other elements are dropped: ["A",
// 2.5, true] gives "A" and "2.5".
std::optional<QStringList> readOptions(const QJsonValue& v) {
  if (!v.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (e.isString()) out << e.toString();
    else if (e.isDouble()) out << QString::number(e.toDouble(), 'g', QLocale::FloatingPointShortest);
  }
  return out;
}

// The keys must match those toJson() writes, since a renamed key would quietly read as its
// fallback here.
CustomField readCamel(const QJsonObject& o) {
  CustomField f;
  f.id = json::int64Or(o, QStringLiteral("id"), kUnsavedId);
  f.name = json::stringOr(o, QStringLiteral("name"));
  f.type = editorFieldType(fieldTypeFromName(json::stringOr(o, QStringLiteral("type"))));
  f.isRequired = json::boolOr(o, QStringLiteral("isRequired"), false);
  f.isIdentifier = json::boolOr(o, QStringLiteral("isIdentifier"), false);
  f.isLongText = json::optBool(o, QStringLiteral("isLongText"));
  f.discountType = json::optString(o, QStringLiteral("discountType"));
  f.options = readOptions(o.value(QStringLiteral("options")));
  f.selectionType = json::optString(o, QStringLiteral("selectionType"));
  f.referencedEntity = json::optString(o, QStringLiteral("referencedEntity"));
  f.referencedEntityId = json::optInt64(o, QStringLiteral("referencedEntityId"));
  f.financialType = json::stringOr(o, QStringLiteral("financialType"), QStringLiteral("nenhum"));
  f.contributesToTotal = json::boolOr(o, QStringLiteral("contributesToTotal"), false);
  return f;
}

}  // namespace

// Every key is written even when its value is absent, as null, so readers find a fixed set of
// keys.
QJsonObject CustomField::toJson() const {
  QJsonObject o;
  // An unsaved id is an editor-side marker and leaves as null instead of a number.
  o.insert(QStringLiteral("id"), isUnsavedId(id) ? QJsonValue() : QJsonValue(id));
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("type"), fieldTypeName(type));
  o.insert(QStringLiteral("isRequired"), isRequired);
  o.insert(QStringLiteral("isIdentifier"), isIdentifier);
  o.insert(QStringLiteral("isLongText"), json::orNull(isLongText));
  o.insert(QStringLiteral("discountType"), json::orNull(discountType));
  // Null stands for no options and [] for an empty list; readOptions() turns them back into
  // nullopt and an empty list.
  o.insert(QStringLiteral("options"), options ? QJsonValue(QJsonArray::fromStringList(*options)) : QJsonValue());
  o.insert(QStringLiteral("selectionType"), json::orNull(selectionType));
  o.insert(QStringLiteral("referencedEntity"), json::orNull(referencedEntity));
  o.insert(QStringLiteral("referencedEntityId"), json::orNull(referencedEntityId));
  o.insert(QStringLiteral("financialType"), financialType);
  o.insert(QStringLiteral("contributesToTotal"), contributesToTotal);
  return o;
}

CustomField CustomField::fromJson(const QJsonObject& o) { return readCamel(o); }

CustomField CustomField::fromRow(const CustomFieldRow& row) {
  CustomField f;
  // A row without an id was never stored.
  f.id = row.id == 0 ? kUnsavedId : row.id;
  f.name = row.name;
  f.type = editorFieldType(row.type);
  f.isRequired = row.isRequired;
  f.isIdentifier = row.isIdentifier;
  f.isLongText = row.isLongText;
  // The row keeps a plain list beside a flag, so without this check a field with no options would
  // look like one with an empty list.
  if (row.hasOptions) f.options = row.options;
  f.selectionType = row.selectionType;
  f.referencedEntity = row.referencedEntity;
  f.referencedEntityId = row.referencedEntityId;
  f.financialType = row.financialType;
  f.contributesToTotal = row.contributesToTotal;
  return f;
}

}  // namespace brivanta
