#include "models/custom_field.h"

#include <QJsonArray>

#include "models/json_read.h"

namespace brivanta {

namespace {

std::optional<QStringList> readOptions(const QJsonValue& v) {
  if (!v.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (e.isString()) out << e.toString();
    else if (e.isDouble()) out << QString::number(e.toDouble(), 'g', QLocale::FloatingPointShortest);
  }
  return out;
}

enum class KeyForm { camel, snake };

// "isLongText" in the designer's JSON form, "is_long_text" in a `custom_fields` row.
QString keyIn(KeyForm form, const char* camel) {
  QString key = QString::fromLatin1(camel);
  if (form == KeyForm::camel) return key;
  for (qsizetype i = key.size() - 1; i > 0; --i)
    if (key.at(i).isUpper()) key.replace(i, 1, QLatin1Char('_') + key.at(i).toLower());
  return key;
}

// The two forms hold the same field under differently spelled keys; `discountType` lives
// in the JSON form only.
CustomField read(const QJsonObject& o, KeyForm form) {
  const auto key = [form](const char* camel) { return keyIn(form, camel); };
  CustomField f;
  f.id = json::int64Or(o, key("id"), kUnsavedId);
  f.name = json::stringOr(o, key("name"));
  f.type = fieldTypeFromName(json::stringOr(o, key("type")));
  f.isRequired = json::boolOr(o, key("isRequired"), false);
  f.isIdentifier = json::boolOr(o, key("isIdentifier"), false);
  f.isLongText = json::optBool(o, key("isLongText"));
  if (form == KeyForm::camel) f.discountType = json::optString(o, key("discountType"));
  f.options = readOptions(o.value(key("options")));
  f.selectionType = json::optString(o, key("selectionType"));
  f.referencedEntity = json::optString(o, key("referencedEntity"));
  f.referencedEntityId = json::optInt64(o, key("referencedEntityId"));
  f.financialType = json::stringOr(o, key("financialType"), QStringLiteral("nenhum"));
  f.contributesToTotal = json::boolOr(o, key("contributesToTotal"), false);
  return f;
}

}  // namespace

QJsonObject CustomField::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), isUnsavedId(id) ? QJsonValue() : QJsonValue(id));
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("type"), fieldTypeName(type));
  o.insert(QStringLiteral("isRequired"), isRequired);
  o.insert(QStringLiteral("isIdentifier"), isIdentifier);
  o.insert(QStringLiteral("isLongText"), json::orNull(isLongText));
  o.insert(QStringLiteral("discountType"), json::orNull(discountType));
  o.insert(QStringLiteral("options"), options ? QJsonValue(QJsonArray::fromStringList(*options)) : QJsonValue());
  o.insert(QStringLiteral("selectionType"), json::orNull(selectionType));
  o.insert(QStringLiteral("referencedEntity"), json::orNull(referencedEntity));
  o.insert(QStringLiteral("referencedEntityId"), json::orNull(referencedEntityId));
  o.insert(QStringLiteral("financialType"), financialType);
  o.insert(QStringLiteral("contributesToTotal"), contributesToTotal);
  return o;
}

CustomField CustomField::fromJson(const QJsonObject& o) { return read(o, KeyForm::camel); }

CustomField CustomField::fromRow(const QJsonObject& row) { return read(row, KeyForm::snake); }

}  // namespace brivanta
