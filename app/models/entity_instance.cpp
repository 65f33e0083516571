#include "models/entity_instance.h"

#include <QJsonArray>
#include <QTimeZone>

#include "models/json_read.h"

namespace brivanta {

QString toIsoUtc(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QJsonObject EntityInstance::toJson() const {
  QJsonArray stockable;
  for (const StockableRelationshipValue& v : stockableRelationshipValues) stockable.append(v.toJson());
  QJsonObject o;
  o.insert(QStringLiteral("id"), isUnsavedId(id) ? QJsonValue() : QJsonValue(id));
  o.insert(QStringLiteral("fieldValues"), QJsonArray::fromStringList(fieldValues));
  o.insert(QStringLiteral("stockableRelationshipValues"), stockable);
  o.insert(QStringLiteral("stockInfo"), stockInfo ? QJsonValue(stockInfo->toJson()) : QJsonValue());
  o.insert(QStringLiteral("createdAt"), toIsoUtc(createdAt));
  o.insert(QStringLiteral("documentNumber"), json::orNull(documentNumber));
  o.insert(QStringLiteral("isFinalized"), isFinalized);
  o.insert(QStringLiteral("finalizedAt"), finalizedAt ? QJsonValue(toIsoUtc(*finalizedAt)) : QJsonValue());
  o.insert(QStringLiteral("templateId"), entity && !isUnsavedId(entity->id) ? QJsonValue(entity->id) : QJsonValue());
  o.insert(QStringLiteral("tagId"), tag && !isUnsavedId(tag->id) ? QJsonValue(tag->id) : QJsonValue());
  return o;
}

EntityInstance EntityInstance::fromRow(const QJsonObject& row, std::shared_ptr<const CustomEntity> entity) {
  EntityInstance r;
  r.id = json::int64Or(row, QStringLiteral("id"), kUnsavedId);
  r.entity = std::move(entity);
  if (const auto tagId = json::optInt64(row, QStringLiteral("tag_id")); tagId && r.entity) {
    for (const Tag& t : r.entity->tags)
      if (t.id == *tagId) r.tag = t;
  }
  for (const QJsonValue& v : row.value(QStringLiteral("field_values")).toArray()) {
    if (v.isString()) r.fieldValues << v.toString();
    else if (v.isDouble()) r.fieldValues << QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (v.isBool()) r.fieldValues << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    else r.fieldValues << QString();
  }
  for (const QJsonValue& v : row.value(QStringLiteral("stockable_relationship_values")).toArray())
    if (v.isObject()) r.stockableRelationshipValues.append(StockableRelationshipValue::fromJson(v.toObject()));
  const QJsonValue stock = row.value(QStringLiteral("stock_info"));
  if (stock.isObject()) r.stockInfo = StockInfo::fromJson(stock.toObject());
  const QDateTime created = QDateTime::fromString(json::stringOr(row, QStringLiteral("created_at")), Qt::ISODateWithMs);
  if (created.isValid()) r.createdAt = created.toLocalTime();
  r.documentNumber = json::optInt64(row, QStringLiteral("document_number"));
  r.isFinalized = json::boolOr(row, QStringLiteral("is_finalized"), false);
  const QDateTime finalized =
      QDateTime::fromString(json::stringOr(row, QStringLiteral("finalized_at")), Qt::ISODateWithMs);
  if (finalized.isValid()) r.finalizedAt = finalized.toLocalTime();
  r.updatedAt = json::stringOr(row, QStringLiteral("updated_at"));
  return r;
}

}  // namespace brivanta
