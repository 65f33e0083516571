/*
 * Turns backend JSON for record types, their fields, their statuses and their records into typed
 * rows, and those rows back into JSON under the same column names. Reading runs from the outside
 * in: a record hands its embedded type to the type reader, which hands the embedded fields and
 * statuses to theirs. Two policies for bad list entries sit side by side: some lists drop an entry
 * they can't use, others throw ModelError and so fail the whole row. The writers cover fewer
 * columns than the readers, so writing a row and reading it back does not restore everything.
 */
#include "models/rows/record_rows.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"

namespace brivanta {

namespace {

// The shortest digits that read back as the same double, so 0.1 becomes "0.1" and not a run of
// rounding digits.
QString numberText(const QJsonValue& v) { return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); }

// Rows hold values as strings, so each JSON value needs a text form: 12 gives "12", 2.5 gives
// "2.5". Null, lists and objects become the empty text; field_values keeps such an entry in its
// place, while a field's options filter it out before calling this.
QString valueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    // Whole numbers keep all their digits, ids beyond 2^53 included.
    return json::isWholeNumber(v) ? QString::number(v.toInteger()) : numberText(v);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

// Unreadable text gives nothing instead of a default date, so the rest of the record is still
// read. The instant stays the same; only its zone changes to the machine's.
std::optional<QDateTime> localTime(const QString& text) {
  const QDateTime t = json::isoInstant(text);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

// Takes an id as a number or as text: 12 and " 12 " both give 12. Text such as "12a", a flag, a
// list or an object throws, because an entry dropped here would be gone from the order a later
// toJson writes. Null would throw too, so the caller filters it first.
qint64 orderEntry(const QJsonValue& v) {
  if (v.isDouble()) return json::toInt64(v);
  if (v.isString()) {
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (ok) return id;
  }
  throw ModelError(QStringLiteral("Valor inválido em \"field_order\"."));
}

// Ids go out as JSON numbers, also those that were read from text.
QJsonArray idArray(const QList<qint64>& ids) {
  QJsonArray a;
  for (qint64 id : ids) a.append(id);
  return a;
}

}  // namespace

DocumentStatusRow DocumentStatusRow::fromJson(const QJsonObject& o) {
  DocumentStatusRow s;
  s.name = json::stringOr(o, QStringLiteral("name"));
  s.order = static_cast<int>(json::int64Or(o, QStringLiteral("order"), 0));
  s.color = json::optString(o, QStringLiteral("color"));
  return s;
}

// A missing or null column gives an empty list, since toArray returns an empty array for any value
// that isn't one. Errors inside an entry that is an object still reach the caller through
// fromJson.
QList<DocumentStatusRow> DocumentStatusRow::listFromJson(const QJsonValue& json) {
  QList<DocumentStatusRow> out;
  for (const QJsonValue& v : json.toArray())
    if (v.isObject()) out << fromJson(v.toObject());
  return out;
}

QJsonObject DocumentStatusRow::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("order"), order}};
  // Without a color the key is left out, unlike the optional columns of the other writers here,
  // which go through json::orNull.
  if (color) o.insert(QStringLiteral("color"), *color);
  return o;
}

CustomFieldRow CustomFieldRow::fromJson(const QJsonObject& o) {
  CustomFieldRow f;
  const QJsonValue options = o.value(QStringLiteral("options"));
  if (options.isArray()) {
    f.hasOptions = true;
    // Entries that are neither text nor number are left out and the rest close up: ["a", null, 3]
    // becomes "a", "3". An empty list still sets hasOptions.
    for (const QJsonValue& v : options.toArray())
      if (v.isString() || v.isDouble()) f.options << valueText(v);
  }
  f.id = json::int64Or(o, QStringLiteral("id"), 0);
  f.entityId = json::optInt64(o, QStringLiteral("entity_id"));
  f.name = json::stringOr(o, QStringLiteral("name"));
  f.type = fieldTypeFromName(json::stringOr(o, QStringLiteral("type")));
  f.isRequired = json::boolOr(o, QStringLiteral("is_required"), false);
  f.isIdentifier = json::boolOr(o, QStringLiteral("is_identifier"), false);
  // Kept optional, unlike the two flags above, so a row that never stored the flag stays distinct
  // from one that stored false.
  f.isLongText = json::optBool(o, QStringLiteral("is_long_text"));
  f.selectionType = json::optString(o, QStringLiteral("selection_type"));
  f.referencedEntityId = json::optInt64(o, QStringLiteral("referenced_entity_id"));
  f.referencedEntity = json::optString(o, QStringLiteral("referenced_entity"));
  f.financialType = json::stringOr(o, QStringLiteral("financial_type"), QStringLiteral("nenhum"));
  f.contributesToTotal = json::boolOr(o, QStringLiteral("contributes_to_total"), false);
  return f;
}

// The financial type, the contributes_to_total flag and the referenced entity's text are read by
// fromJson but not part of this object.
QJsonObject CustomFieldRow::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("entity_id"), json::orNull(entityId)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("type"), fieldTypeName(type)},
                     {QStringLiteral("is_required"), isRequired},
                     {QStringLiteral("is_identifier"), isIdentifier},
                     {QStringLiteral("is_long_text"), json::orNull(isLongText)},
                     {QStringLiteral("selection_type"), json::orNull(selectionType)},
                     {QStringLiteral("options"), QJsonArray::fromStringList(options)},
                     {QStringLiteral("referenced_entity_id"), json::orNull(referencedEntityId)}};
}

CustomEntityRow CustomEntityRow::fromJson(const QJsonObject& o) {
  CustomEntityRow e;
  e.id = json::int64Or(o, QStringLiteral("id"), 0);
  e.workspaceId = json::optString(o, QStringLiteral("workspace_id"));
  e.name = json::stringOr(o, QStringLiteral("name"));
  e.description = json::optString(o, QStringLiteral("description"));
  e.iconName = json::optString(o, QStringLiteral("icon_name"));
  e.templateType = json::optString(o, QStringLiteral("template_type"));
  e.hasStock = json::boolOr(o, QStringLiteral("has_stock"), false);
  e.isService = json::boolOr(o, QStringLiteral("is_service"), false);
  const QJsonValue order = o.value(QStringLiteral("field_order"));
  // Nulls are skipped, while any other entry that isn't an id stops the read of the whole type:
  // [3, null, "7"] gives 3, 7.
  if (order.isArray()) {
    for (const QJsonValue& v : order.toArray())
      if (!v.isNull()) e.fieldOrder << orderEntry(v);
  }
  // The one flag here that defaults to true: a row without the column counts as deletable.
  e.isDeletable = json::boolOr(o, QStringLiteral("is_deletable"), true);
  e.sigla = json::optString(o, QStringLiteral("sigla"));
  e.nextDocumentNumber = json::optInt64(o, QStringLiteral("next_document_number"));
  e.systemCode = json::optString(o, QStringLiteral("system_code"));
  e.entityCategory = json::optString(o, QStringLiteral("entity_category"));
  const QJsonValue fields = o.value(QStringLiteral("custom_fields"));
  // Stays empty when the read did not embed the fields. A bad entry throws instead of being
  // skipped, so no caller gets a type that lacks one of its fields without knowing it.
  if (fields.isArray()) {
    for (const QJsonValue& v : fields.toArray()) {
      if (!v.isObject()) throw ModelError(QStringLiteral("Valor inválido em \"custom_fields\"."));
      e.customFields << CustomFieldRow::fromJson(v.toObject());
    }
  }
  e.documentStatuses = DocumentStatusRow::listFromJson(o.value(QStringLiteral("document_statuses")));
  // Lenient, unlike custom_fields: an entry that isn't an object is passed over.
  for (const QJsonValue& t : o.value(QStringLiteral("tags")).toArray())
    if (t.isObject()) e.tags << Tag::fromRow(t.toObject());
  return e;
}

// Builds from the finished row, so there is a single parser. Being implicit, it also runs wherever
// a QJsonObject is passed for a row, and each such call parses the whole object again.
CustomEntityRow::CustomEntityRow(const QJsonObject& json) : CustomEntityRow(fromJson(json)) {}

QJsonObject CustomEntityRow::toJson() const {
  QJsonArray statuses;
  for (const DocumentStatusRow& s : documentStatuses) statuses.append(s.toJson());
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("workspace_id"), json::orNull(workspaceId)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("description"), json::orNull(description)},
                     {QStringLiteral("icon_name"), json::orNull(iconName)},
                     {QStringLiteral("template_type"), json::orNull(templateType)},
                     {QStringLiteral("has_stock"), hasStock},
                     {QStringLiteral("is_service"), isService},
                     {QStringLiteral("field_order"), idArray(fieldOrder)},
                     {QStringLiteral("is_deletable"), isDeletable},
                     {QStringLiteral("sigla"), json::orNull(sigla)},
                     {QStringLiteral("next_document_number"), json::orNull(nextDocumentNumber)},
                     {QStringLiteral("system_code"), json::orNull(systemCode)},
                     {QStringLiteral("entity_category"), json::orNull(entityCategory)},
                     {QStringLiteral("document_statuses"), statuses}};
}

EntityInstanceRow EntityInstanceRow::fromJson(const QJsonObject& o) {
  EntityInstanceRow r;
  const QJsonValue values = o.value(QStringLiteral("field_values"));
  // Each entry is kept, null included, because a value is found by its position: ["a", null, 3]
  // becomes "a", "", "3". Dropping the null would move 3 into the second slot.
  if (values.isArray())
    for (const QJsonValue& v : values.toArray()) r.fieldValues << valueText(v);
  const QJsonValue stockable = o.value(QStringLiteral("stockable_relationship_values"));
  if (stockable.isArray()) {
    for (const QJsonValue& v : stockable.toArray()) {
      if (!v.isObject()) throw ModelError(QStringLiteral("Valor inválido em \"stockable_relationship_values\"."));
      r.stockableRelationshipValues << StockableRelationshipValue::fromJson(v.toObject());
    }
  }
  const QJsonValue type = o.value(QStringLiteral("custom_entities"));
  if (type.isObject()) r.customEntity = CustomEntityRow::fromJson(type.toObject());
  const QJsonValue fees = o.value(QStringLiteral("field_fee_selections"));
  if (fees.isObject()) {
    const QJsonObject map = fees.toObject();
    // JSON keys are text, so the field id is parsed back from the key. Entries with a key that
    // isn't a number or a value that isn't text are skipped without an error: {"12": "x", "abc":
    // "y"} keeps only 12.
    for (auto it = map.begin(); it != map.end(); ++it) {
      bool ok = false;
      const qint64 fieldId = it.key().toLongLong(&ok);
      if (ok && it.value().isString()) r.fieldFeeSelections.insert(fieldId, it.value().toString());
    }
  }
  const QJsonValue stock = o.value(QStringLiteral("stock_info"));
  // The unit is lifted out so that readers who need only that don't have to parse the figures; the
  // object itself is kept unparsed beside it.
  if (stock.isObject()) {
    r.unit = json::optString(stock.toObject(), QStringLiteral("unit"));
    r.stockInfo = stock.toObject();
  }
  r.id = json::int64Or(o, QStringLiteral("id"), 0);
  r.workspaceId = json::optString(o, QStringLiteral("workspace_id"));
  r.templateId = json::optInt64(o, QStringLiteral("template_id"));
  r.tagId = json::optInt64(o, QStringLiteral("tag_id"));
  r.documentNumber = json::optInt64(o, QStringLiteral("document_number"));
  r.status = json::optString(o, QStringLiteral("status"));
  r.createdAt = localTime(json::stringOr(o, QStringLiteral("created_at")));
  r.isFinalized = json::boolOr(o, QStringLiteral("is_finalized"), false);
  r.finalizedAt = localTime(json::stringOr(o, QStringLiteral("finalized_at")));
  r.updatedAt = json::stringOr(o, QStringLiteral("updated_at"));
  return r;
}

// Leaves out the embedded type, the fee selections, the stock info, the finalized state and the
// timestamps. Field values go out as text, so a value read as the number 3 is written as "3".
QJsonObject EntityInstanceRow::toJson() const {
  QJsonArray stockable;
  for (const StockableRelationshipValue& v : stockableRelationshipValues) stockable.append(v.toJson());
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("workspace_id"), json::orNull(workspaceId)},
                     {QStringLiteral("template_id"), json::orNull(templateId)},
                     {QStringLiteral("tag_id"), json::orNull(tagId)},
                     {QStringLiteral("field_values"), QJsonArray::fromStringList(fieldValues)},
                     {QStringLiteral("stockable_relationship_values"), stockable},
                     {QStringLiteral("document_number"), json::orNull(documentNumber)},
                     {QStringLiteral("status"), json::orNull(status)}};
}

}  // namespace brivanta
