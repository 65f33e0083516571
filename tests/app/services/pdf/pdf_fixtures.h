/*
 * Builds small record types, fields, records and fees in memory, so a document test can state its
 * input in a few lines. The helpers nest: fields go into a type, the type goes into a record, and
 * the record's values are lined up with the type's fields by ascending id. All of them return
 * plain values and keep no state between calls.
 */
#pragma once

// Hand-made record types and records for the document PDF tests.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "fee_fixture.h"
#include "models/rows/record_rows.h"

namespace pdf_fixtures {

using namespace brivanta;

inline CustomFieldRow field(qint64 id, const QString& name, FieldType type, bool identifier = false,
                           std::optional<QString> selection = std::nullopt) {
  CustomFieldRow f;
  f.id = id;
  f.name = name;
  f.type = type;
  f.isIdentifier = identifier;
  f.selectionType = selection;
  return f;
}

inline CustomFieldRow multiple(qint64 id, const QString& name) {
  return field(id, name, FieldType::relacionamento, false, QStringLiteral("multipla"));
}

// fieldOrder repeats the order of the list as passed, which may differ from the slot order that
// record() derives by sorting the ids.
inline CustomEntityRow type(qint64 id, const QString& name, const QList<CustomFieldRow>& fields) {
  CustomEntityRow t;
  t.id = id;
  t.name = name;
  t.customFields = fields;
  for (const CustomFieldRow& f : fields) t.fieldOrder << f.id;
  return t;
}

// A record whose values are given by field id; the slots follow the layout (ascending ids,
// less the record's stockable fields).
inline EntityInstanceRow record(qint64 id, const CustomEntityRow& t, const QHash<qint64, QString>& values,
                               const QList<StockableRelationshipValue>& stockable = {}) {
  EntityInstanceRow r;
  r.id = id;
  r.customEntity = t;
  r.stockableRelationshipValues = stockable;
  QSet<qint64> skip;
  for (const auto& v : stockable)
    if (v.fieldId) skip.insert(*v.fieldId);
  QList<qint64> ids;
  for (const CustomFieldRow& f : t.customFields)
    if (!skip.contains(f.id)) ids << f.id;
  std::sort(ids.begin(), ids.end());
  // A field with no entry in values still takes a slot, as a null string, so later values keep
  // their position. Fields 3, 1, 2 with values for 1 and 3 give three slots: the first value, a
  // null one, the third.
  for (qint64 fid : ids) r.fieldValues << values.value(fid);
  return r;
}

// Each line is instance id, price, quantity; the last two are both doubles, so swapped arguments
// still compile.
inline StockableRelationshipValue items(qint64 fieldId, const QList<std::tuple<qint64, double, double>>& lines) {
  StockableRelationshipValue v;
  v.fieldId = fieldId;
  for (const auto& [id, price, quantity] : lines) {
    RelatedItemWithValue item;
    item.instanceId = id;
    item.capturedPrice = money::Money::fromJson(QJsonValue(price));
    item.quantity = quantity;
    v.items << item;
  }
  return v;
}

inline brivanta::WorkspaceFee fee(const QString& id, const QString& type, double value) {
  return testing::storedFee(id, QStringLiteral("Taxa"), value, type);
}

}  // namespace pdf_fixtures
