/*
 * Maps a record's fields to positions in its plain list of values and reads names, values and
 * totals through that map. The list carries no field ids, so a position follows from the sorted
 * ids of the fields that are not stockable; stockable relationships keep their items in a separate
 * list. load() fetches the stock flags of the linked types and hands them to build(), which
 * settles which fields are stockable before it numbers the rest.
 */
#include "utils/field_value_index.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include <supabase/client.h>

#include "utils/money.h"

namespace brivanta {

namespace {

bool isMultipleRelationship(const SbCustomField& field) {
  return field.type == SbFieldType::relacionamento && field.isMultiple();
}

}  // namespace

// The entity and the record are taken by value so that the coroutine owns them across the await;
// the client is only referenced and must outlive the task.
QCoro::Task<FieldValueIndex> FieldValueIndex::load(supabase::Client& client, SbCustomEntity entity,
                                                   SbEntityInstance instance) {
  QList<qint64> linked;
  for (const SbCustomField& field : entity.customFields) {
    // Several fields may link to the same type; its id is asked for once.
    if (isMultipleRelationship(field) && field.referencedEntityId && !linked.contains(*field.referencedEntityId)) {
      linked << *field.referencedEntityId;
    }
  }
  // Stays empty when nothing is linked or the query fails, and a type missing from it counts as
  // not keeping stock.
  QHash<qint64, bool> hasStock;
  if (!linked.isEmpty()) {
    try {
      const QJsonValue rows = co_await client.from(QStringLiteral("custom_entities"))
                                  .select(QStringLiteral("id, has_stock"))
                                  .in(QStringLiteral("id"), linked)
                                  .execute();
      for (const QJsonValue& row : rows.toArray()) {
        const QJsonObject o = row.toObject();
        hasStock.insert(o.value(QStringLiteral("id")).toInteger(), o.value(QStringLiteral("has_stock")).toBool(false));
      }
    } catch (const std::exception& e) {
      // Without the flags, only the record's own stockable values mark fields as stockable.
      qWarning().noquote() << "[FieldValueIndex] stock flags not read:" << e.what();
    }
  }
  co_return build(std::move(entity), std::move(instance), hasStock);
}

FieldValueIndex FieldValueIndex::build(SbCustomEntity entity, SbEntityInstance instance,
                                       const QHash<qint64, bool>& hasStockByTypeId) {
  FieldValueIndex index;
  index.m_entity = std::move(entity);
  index.m_instance = std::move(instance);
  index.m_hasStock = hasStockByTypeId;
  // Has to be filled, like the flags above, before the loop over the fields below, because
  // isStockable() reads both.
  for (const auto& value : index.m_instance.stockableRelationshipValues) {
    if (value.fieldId) index.m_stockableIdsInRecord.insert(*value.fieldId);
  }
  QList<qint64> slotted;
  for (const SbCustomField& field : index.m_entity.customFields) {
    if (!index.isStockable(field)) slotted << field.id;
  }
  std::sort(slotted.begin(), slotted.end());
  // With fields 12, 5 and 9, of which 9 is stockable, the slots are 5 at 0 and 12 at 1, whatever
  // order the entity lists them in. Were 9 taken for a plain field, 12 would move to slot 2 and
  // read another value, so the classification must match the one the record was written with.
  for (int i = 0; i < slotted.size(); ++i) index.m_slots.insert(slotted[i], i);
  return index;
}

bool FieldValueIndex::isStockable(const SbCustomField& field) const {
  if (!isMultipleRelationship(field)) return false;
  // A record is read the way it was written, even after its linked type stopped keeping stock.
  if (m_stockableIdsInRecord.contains(field.id)) return true;
  return field.referencedEntityId && m_hasStock.value(*field.referencedEntityId, false);
}

std::optional<int> FieldValueIndex::slotOf(qint64 fieldId) const {
  const auto it = m_slots.constFind(fieldId);
  if (it == m_slots.constEnd()) return std::nullopt;
  return *it;
}

QString FieldValueIndex::rawValueById(qint64 fieldId) const {
  const auto slot = slotOf(fieldId);
  // A stockable or unknown field has no slot, and a record may hold fewer values than the entity
  // has fields; both read as a null string.
  if (!slot || *slot >= m_instance.fieldValues.size()) return QString();
  return m_instance.fieldValues.at(*slot);
}

std::optional<SbCustomField> FieldValueIndex::fieldByName(const QString& name) const {
  const QString wanted = name.trimmed().toLower();
  // Case and surrounding spaces are ignored, and the first match in the entity's order wins when
  // names repeat.
  for (const SbCustomField& field : m_entity.customFields) {
    if (field.name.trimmed().toLower() == wanted) return field;
  }
  return std::nullopt;
}

double FieldValueIndex::parseMoney(const QString& text) { return money::parseMoney(text); }

double FieldValueIndex::parsePercent(const QString& text) { return money::parsePercent(text); }

// Adds the fields of type valor to the stockable items, each as quantity times captured price: 3
// at 2.50 adds 7.50. An item lacking either number adds nothing. The price is the one held in the
// record, not one looked up from the linked type.
double FieldValueIndex::documentTotal() const {
  double total = 0;
  for (const SbCustomField& field : m_entity.customFields) {
    if (field.type == SbFieldType::valor) total += parseMoney(rawValue(field));
  }
  for (const auto& value : m_instance.stockableRelationshipValues) {
    for (const auto& item : value.items) {
      total += item.quantity.value_or(0) * item.capturedPrice.value_or(0);
    }
  }
  return total;
}

}  // namespace brivanta
