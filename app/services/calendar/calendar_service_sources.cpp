// The record dates of the calendar: each linked record source read as entries, and the sources'
// rows the dashboard shows beside them.
#include <QJsonArray>
#include <QSet>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/rows/record_rows.h"
#include "models/value_layout.h"
#include "services/backend/backend_request.h"
#include "services/calendar/calendar_record_dates.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_service_internal.h"
#include "services/records/records_gateway_shapes.h"
#include "services/records/records_gateway.h"
#include "services/backend/service_errors.h"

namespace brivanta {

using namespace calendar_db;

namespace {

bool isRelationship(const CustomFieldRow& field) { return field.type == FieldType::relacionamento; }

// Despite its name, it is applied to record rows: it reads a record's own id, or 0 when the row
// has no usable one.
qint64 fieldId(const QJsonObject& row) { return json::int64Or(row, QStringLiteral("id"), 0); }

// The whole trimmed text must be a number: " 42 " gives 42, while "42a" and an empty value give
// nothing. An empty relationship therefore never turns into id 0.
std::optional<qint64> idFromText(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The source's record type and where, in its records' values, each part of an entry sits.
struct SourceShape {
  QJsonObject type;
  std::optional<QString> prefix;
  bool isDocument = false;
  QList<CustomFieldRow> fieldRows;
  ValueLayout layout;
  // Slots into a record's list of values, empty when the source names no such field or the layout
  // has no place for it. Only datePos is required: sourceEntries stops without it, and
  // recordEntries dereferences it unchecked.
  std::optional<int> datePos, endPos, timePos;
  // The identifier names an entry; without one, the client (a single relationship, a contact
  // type first).
  std::optional<CustomFieldRow> identifier, clientField;
  std::optional<int> identifierPos, clientPos;
};

// The types the fields link to: whether each keeps stock (it moves the slots) and its category.
struct LinkedTypes {
  QHash<qint64, bool> hasStock;
  QHash<qint64, QString> categoryOf;
};

// Covers multiple relationships as well as single ones, each type once in field order: fields
// linking to types 5, 9 and 5 give 5, 9.
QList<qint64> linkedTypeIds(const QList<CustomFieldRow>& fields) {
  QList<qint64> referenced;
  for (const CustomFieldRow& f : fields) {
    const auto ref = f.referencedEntityId;
    if (isRelationship(f) && ref && !referenced.contains(*ref)) referenced.append(*ref);
  }
  return referenced;
}

// The gateway is held by reference across the await, so the caller must keep it alive until the
// task ends. With no linked types, no request is made.
QCoro::Task<LinkedTypes> readLinkedTypes(RecordsGateway& gateway, QList<qint64> referenced) {
  LinkedTypes linked;
  if (referenced.isEmpty()) co_return linked;
  const QList<CustomEntityRow> types = co_await gateway.recordTypeSettings(referenced);
  for (const CustomEntityRow& t : types) {
    linked.hasStock.insert(t.id, t.hasStock);
    // A type without a category is stored with an empty one, which the search for a contact in
    // shapeOf then does not match.
    linked.categoryOf.insert(t.id, t.entityCategory.value_or(QString()));
  }
  co_return linked;
}

// Positions of the source's fields in the layout its records were written with.
SourceShape shapeOf(const EntityCalendarSourceRow& source, QJsonObject type, QList<CustomFieldRow> fields,
                    const LinkedTypes& linked) {
  SourceShape shape;
  shape.prefix = json::optString(type, QStringLiteral("sigla"));
  shape.isDocument = type.value(QStringLiteral("template_type")).toString() == QLatin1String("documento");
  // The type is moved away here, so the prefix and the document flag have to be read from it
  // first. Likewise, everything below reads the fields from shape.fieldRows, since the parameter
  // has been moved from.
  shape.type = std::move(type);
  shape.fieldRows = std::move(fields);

  QList<LayoutField> layoutFields;
  for (const CustomFieldRow& f : std::as_const(shape.fieldRows))
    layoutFields.append({f.id, isRelationship(f), f.isMultiple(), f.referencedEntityId});
  // The layout depends on the stock flags of the linked types, so those must be read before this
  // point; every position below is looked up in this one layout.
  shape.layout = ValueLayout::build(layoutFields, linked.hasStock);
  shape.datePos = shape.layout.slotOf(source.dateFieldId);
  shape.endPos = source.endDateFieldId ? shape.layout.slotOf(*source.endDateFieldId) : std::nullopt;
  shape.timePos = source.timeFieldId ? shape.layout.slotOf(*source.timeFieldId) : std::nullopt;

  // When several fields are flagged as identifier, the first in the list wins.
  for (const CustomFieldRow& f : std::as_const(shape.fieldRows))
    if (f.isIdentifier) {
      shape.identifier = f;
      break;
    }
  const qint64 identifierId = shape.identifier ? shape.identifier->id : 0;
  // Leaves the identifier out, so that an identifier which is itself a relationship is not taken
  // again as the fallback name. The 0 in identifierId is never compared, because the missing
  // identifier is tested first.
  auto isSimpleNonId = [&](const CustomFieldRow& f) {
    return isRelationship(f) && !f.isMultiple() && (!shape.identifier || f.id != identifierId);
  };
  // First pass, contacts only: with single relationships to a product type and then to a type of
  // category "contato", the second is chosen although it comes later.
  for (const CustomFieldRow& f : std::as_const(shape.fieldRows)) {
    const auto ref = f.referencedEntityId;
    if (isSimpleNonId(f) && ref && linked.categoryOf.value(*ref) == QLatin1String("contato")) {
      shape.clientField = f;
      break;
    }
  }
  // No contact found: the first single relationship stands in, whatever its category.
  if (!shape.clientField)
    for (const CustomFieldRow& f : std::as_const(shape.fieldRows))
      if (isSimpleNonId(f)) {
        shape.clientField = f;
        break;
      }
  shape.identifierPos = shape.identifier ? shape.layout.slotOf(identifierId) : std::nullopt;
  shape.clientPos = shape.clientField ? shape.layout.slotOf(shape.clientField->id) : std::nullopt;
  return shape;
}

// The type and its fields (by id), or none when the type is gone.
QCoro::Task<std::optional<SourceShape>> readSourceShape(RecordsGateway& gateway, EntityCalendarSourceRow source) {
  // The prefix and document flag in shapeOf come from sigla and template_type; the row as a whole
  // also travels in each entry's data under "template".
  const QString typeColumns = QStringLiteral("id, name, sigla, field_order, template_type");
  const std::optional<QJsonObject> type = co_await gateway.recordTypeRow(source.templateId, typeColumns);
  if (!type) co_return std::nullopt;
  QList<CustomFieldRow> fields = co_await gateway.fieldsOfType(source.templateId);
  // The reads depend on each other: the fields name the linked types, and the linked types' stock
  // flags are needed to place the fields. The ids are also taken before the fields are moved into
  // shapeOf.
  const QList<qint64> referenced = linkedTypeIds(fields);
  const LinkedTypes linked = co_await readLinkedTypes(gateway, referenced);
  co_return shapeOf(source, *type, std::move(fields), linked);
}

// The names of the records that single relationships point at: their first value that is not
// empty. Names are a nicety: when they cannot be read, the dates still show, unnamed.
QCoro::Task<QHash<qint64, QString>> readRelationNames(RecordsGateway& gateway, const SourceShape& shape,
                                                      const QList<QStringList>& valuesOf) {
  // Multiple relationships are left out, and so are fields the layout gives no slot.
  QList<int> relPositions;
  for (const CustomFieldRow& f : shape.fieldRows) {
    if (!isRelationship(f) || f.isMultiple()) continue;
    if (const auto pos = shape.layout.slotOf(f.id)) relPositions.append(*pos);
  }
  QHash<qint64, QString> names;
  if (relPositions.isEmpty()) co_return names;
  // The set drops repeats and the list keeps the order of first sight. Values "12", "", "12" and
  // "7" ask for 12 and 7 only, so many records sharing one client cost one lookup.
  QSet<qint64> seen;
  QList<qint64> ids;
  for (const QStringList& values : valuesOf)
    for (int pos : relPositions)
      if (const auto id = idFromText(ValueLayout::valueAt(values, pos)); id && !seen.contains(*id)) {
        seen.insert(*id);
        ids.append(*id);
      }
  if (ids.isEmpty()) co_return names;
  // Only this read is allowed to fail quietly; errors from the type, field and record reads leave
  // sourceEntries as exceptions.
  try {
    const QList<EntityInstanceRow> rows = co_await gateway.recordValues(ids);
    // Values "", "Ana", "Rua 1" give the name "Ana". A record whose values are all empty is stored
    // with an empty name, which nameAt returns just as it does for an unknown id.
    for (const EntityInstanceRow& r : rows) {
      QString name;
      for (const QString& t : r.fieldValues)
        if (!t.isEmpty()) {
          name = t;
          break;
        }
      names.insert(r.id, name);
    }
  } catch (...) {
    names.clear();  // names are a nicety; the dates still show
  }
  co_return names;
}

// One entry per occurrence of each record's date (a yearly source repeats it).
QList<UnifiedCalendarEvent> recordEntries(const EntityCalendarSourceRow& source, const SourceShape& shape,
                                          const QJsonArray& records, const QList<QStringList>& valuesOf,
                                          const QHash<qint64, QString>& relNames) {
  // A QVariantMap has text keys, so record id 12 is filed under "12"; code reading "relNames" from
  // an entry's data has to look it up that way.
  QVariantMap relNamesMap;
  for (auto it = relNames.begin(); it != relNames.end(); ++it) relNamesMap.insert(QString::number(it.key()), it.value());
  QVariantList fieldOrder;
  for (qint64 id : shape.layout.slotFieldIds()) fieldOrder << id;

  // A relationship that names its type holds a record id, which is exchanged for that record's
  // name; other fields give their text as it stands. A missing slot, empty value, unreadable id or
  // unknown record all give an empty string, which the caller takes as a sign to try the next
  // field.
  auto nameAt = [&](std::optional<int> pos, const std::optional<CustomFieldRow>& field, const QStringList& values) {
    if (!pos || !field) return QString();
    const QString raw = ValueLayout::valueAt(values, *pos);
    if (raw.isEmpty()) return QString();
    if (isRelationship(*field) && field->referencedEntityId) {
      const auto id = idFromText(raw);
      return id ? relNames.value(*id) : QString();
    }
    return raw;
  };

  QList<UnifiedCalendarEvent> out;
  // Read once, so that all records of this run repeat around the same year even if the run crosses
  // midnight at New Year.
  const int currentYear = QDate::currentDate().year();
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QJsonObject record = records.at(i).toObject();
    // valuesOf runs parallel to records: entry i holds the values of record i, so neither list may
    // be filtered or sorted alone.
    const QStringList& values = valuesOf.at(i);
    const qint64 recordId = fieldId(record);
    const QString dateText = ValueLayout::valueAt(values, *shape.datePos);
    // A record without a date is normal and passes silently; one whose date text cannot be read is
    // logged before it is skipped.
    if (dateText.isEmpty()) continue;
    const auto date = calendar::parseFieldDate(dateText);
    if (!date) {
      calendarLog(QStringLiteral("could not parse date \"%1\" for instance %2").arg(dateText).arg(recordId));
      continue;
    }
    // An end date that is empty or unreadable leaves this unset and the entry is still made from
    // its start date.
    std::optional<QDate> endDate;
    if (shape.endPos)
      if (const QString t = ValueLayout::valueAt(values, *shape.endPos); !t.isEmpty())
        endDate = calendar::parseFieldDate(t);
    std::optional<QTime> time;
    if (shape.timePos) time = calendar::parseFieldTime(ValueLayout::valueAt(values, *shape.timePos));

    const QJsonValue numberValue = record.value(QStringLiteral("document_number"));
    // An absent number stays distinct from an empty one, so recordTitle can tell that the record
    // has none.
    const std::optional<QString> number =
        json::isAbsent(numberValue) ? std::nullopt : std::optional<QString>(calendarValueText(numberValue));
    QString name = nameAt(shape.identifierPos, shape.identifier, values);
    // The client's name is used only when the identifier gave no text, and only if the field names
    // the type it links to; otherwise nameAt would return the bare id as a name.
    if (name.isEmpty() && shape.clientField && shape.clientField->referencedEntityId)
      name = nameAt(shape.clientPos, shape.clientField, values);
    const QString title = calendar::recordTitle(shape.prefix, number, recordId, name, shape.isDocument);

    // Built once per record and given to each of its occurrences. Qt containers share their
    // contents until changed, so the repeated copies are cheap.
    const QVariantMap data{{QStringLiteral("instance"), record},
                           {QStringLiteral("template"), shape.type},
                           {QStringLiteral("source"), QVariant::fromValue(source)},
                           {QStringLiteral("fieldValues"), values},
                           {QStringLiteral("fields"), QVariant::fromValue(shape.fieldRows)},
                           {QStringLiteral("fieldOrder"), fieldOrder},
                           {QStringLiteral("relNames"), relNamesMap}};
    // Occurrences of one record differ only in start, end and the all-day flag; title, colour and
    // data are the same for all of them.
    for (const calendar::RecordOccurrence& o :
         calendar::recordOccurrences(*date, endDate, time, source.isAnnual(), currentYear)) {
      UnifiedCalendarEvent entry;
      entry.title = title;
      entry.subtitle = source.displayName;
      entry.startTime = o.start;
      entry.endTime = o.end;
      entry.color = source.color();
      entry.isAllDay = o.isAllDay;
      entry.source = CalendarEventSource::document;
      entry.data = data;
      out.append(entry);
    }
  }
  return out;
}

}  // namespace

// Works in stages: the shape of the type, its records, their values as text, the names they point
// at, and finally the entries. A type that is gone or a date field without a slot gives an empty
// list rather than an error.
QCoro::Task<QList<UnifiedCalendarEvent>> CalendarService::sourceEntries(EntityCalendarSourceRow source) {
  RecordsGateway gateway(requireClient(m_client));
  const std::optional<SourceShape> shape = co_await readSourceShape(gateway, source);
  if (!shape) co_return QList<UnifiedCalendarEvent>{};
  // Checked before the records are read: it spares a useless request and guards the unchecked use
  // of datePos in recordEntries. The log lists the fields that do have slots, to compare with the
  // one the source asks for.
  if (!shape->datePos) {
    QStringList ids;
    for (qint64 id : shape->layout.slotFieldIds()) ids << QString::number(id);
    calendarLog(QStringLiteral("date field %1 not in dataStorageIds of template %2: [%3]")
                    .arg(source.dateFieldId)
                    .arg(source.templateId)
                    .arg(ids.join(QStringLiteral(", "))));
    co_return QList<UnifiedCalendarEvent>{};
  }

  RowsRead recordsRead(QStringLiteral("id, field_values, document_number"));
  recordsRead.where(QStringLiteral("template_id"), source.templateId)
      .where(QStringLiteral("workspace_id"), source.workspaceId)
      .orderBy(QStringLiteral("created_at"), true)
      .everyRow();
  auto rows = co_await gateway.recordRows(std::move(recordsRead));
  const QJsonArray records = jsonArray(std::move(rows));
  // One list per record, in record order. A record without field_values still adds an empty list,
  // which keeps the indexes in step with records.
  QList<QStringList> valuesOf;
  valuesOf.reserve(records.size());
  for (const QJsonValue& v : records) {
    QStringList values;
    for (const QJsonValue& x : v.toObject().value(QStringLiteral("field_values")).toArray())
      values << calendarValueText(x);
    valuesOf.append(values);
  }

  const QHash<qint64, QString> relNames = co_await readRelationNames(gateway, *shape, valuesOf);
  co_return backend::parse([&] { return recordEntries(source, *shape, records, valuesOf, relNames); });
}

// Hidden sources are returned too: is_visible is selected but not filtered on, so the caller has
// to look at it. The literal ends in a comma because kSourceTypeFields is joined straight onto it.
QCoro::Task<QJsonArray> CalendarService::sourceRowsWithTypes(supabase::Client* client, QString workspaceId) {
  auto query = requireClient(client)
                   ->from(kSources)
                   .select(QStringLiteral("id, template_id, date_field_id, display_name, is_visible, ") +
                           record_shapes::kSourceTypeFields)
                   .eq(QStringLiteral("workspace_id"), workspaceId);
  query.order(QStringLiteral("id"), supabase::Ascending);
  co_return co_await backend::selectAll(query);
}

}  // namespace brivanta
