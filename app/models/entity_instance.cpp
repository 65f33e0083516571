/*
 * Builds a record from its stored row and writes a record out as JSON. The two are not mirror
 * images: fromRow takes a typed row plus the record type its caller holds, while toJson names type
 * and tag by id alone and leaves out updatedAt. Moments go out through toIsoUtc, so their text
 * does not depend on the zone a QDateTime holds.
 */
#include "models/entity_instance.h"

#include <QJsonArray>
#include <QTimeZone>

#include "models/json_read.h"
#include "models/rows/record_rows.h"

namespace brivanta {

QString toIsoUtc(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QJsonObject EntityInstance::toJson() const {
  QJsonArray stockable;
  for (const StockableRelationshipValue& v : stockableRelationshipValues) stockable.append(v.toJson());
  QJsonObject o;
  // The unsaved marker is the lowest 64-bit integer; it goes out as null so that it never passes
  // for a real id.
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

EntityInstance EntityInstance::fromRow(const EntityInstanceRow& row, std::shared_ptr<const CustomEntity> entity) {
  EntityInstance r;
  r.id = row.id == 0 ? kUnsavedId : row.id;
  r.entity = std::move(entity);
  // Looks in r.entity because the parameter was moved from above. Without a type, or with an id
  // its tags lack, the tag stays unset.
  if (row.tagId && r.entity) {
    for (const Tag& t : r.entity->tags)
      if (t.id == *row.tagId) r.tag = t;
  }
  r.fieldValues = row.fieldValues;
  r.stockableRelationshipValues = row.stockableRelationshipValues;
  if (row.stockInfo) r.stockInfo = StockInfo::fromJson(*row.stockInfo);
  if (row.createdAt) r.createdAt = *row.createdAt;
  r.documentNumber = row.documentNumber;
  r.isFinalized = row.isFinalized;
  r.finalizedAt = row.finalizedAt;
  r.updatedAt = row.updatedAt;
  return r;
}

}  // namespace brivanta
