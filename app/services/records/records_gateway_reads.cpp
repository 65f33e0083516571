// The gateway's named reads and writes: each chooses its columns here and hands out rows.
#include <QDateTime>

#include <algorithm>

#include <supabase/client.h>

#include "models/entity_instance.h"
#include "models/json_read.h"
#include "services/backend/backend_request.h"
#include "services/records/record_list_rows.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_internal.h"
#include "services/records/records_gateway_shapes.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using gateway::kRecords;
using gateway::kRecordTypes;

namespace {

// Reads and writes stored records and record types through the gateway's shared helpers, choosing
// the columns for each use. A read either passes ids to rowById or rowsByIds, or builds a RowsRead
// filter and moves it into rowsWhere or rowWhere; the JSON that returns mostly becomes typed rows
// by way of backend::parse or parseRows. Because each read names its own columns, a returned row
// says something only about the columns that were asked for. Record writes first call
// markRecordsWritten and then send one updateRow with just the columns to change.
const QString kValues = u"id, field_values"_s;
const QString kHeads = u"id, workspace_id, template_id, document_number"_s;
const QString kBoard =
    u"id, status, document_number, template_id, field_values, stockable_relationship_values, field_fee_selections"_s;
const QString kOfType = u"id, field_values, template_id, workspace_id, created_at, document_number"_s;
const QString kTypeHeader = u"id, name, template_type, entity_category, system_code, icon_name, sigla"_s;
const QString kTypeSettings = u"id, has_stock, entity_category, document_statuses"_s;
const QString kDateTypes = u"id, name, field_order"_s;
const QString kDateTypeFields = u"id, name, type, is_identifier, entity_id"_s;

// Ids travel in the address of a read: pages keep it short.
constexpr qsizetype kTypesPerFieldRead = 200;
// The record list's page: what the record form has always read per request.
constexpr int kListPageSize = 1000;

// The "linked" flags of a type row read with kTypeWithFieldsAndLinkedStock.
void collectLinkedStock(const QJsonObject& typeRow, QHash<qint64, bool>& hasStock) {
  // A type row without custom_fields yields an empty array here, so it adds no flags and needs no
  // check of its own.
  for (const QJsonValue& field : typeRow.value(u"custom_fields"_s).toArray()) {
    const QJsonObject linked = field.toObject().value(u"linked"_s).toObject();
    const QJsonValue id = linked.value(u"id"_s);
    // A field that links to nothing has no whole-number id and is skipped. The hash is keyed by
    // the linked type, so two fields pointing at type 7 leave one entry, and a missing has_stock
    // counts as false.
    if (json::isWholeNumber(id)) hasStock.insert(id.toInteger(), linked.value(u"has_stock"_s).toBool(false));
  }
}

template <typename Row>
std::optional<Row> parseOne(const std::optional<QJsonObject>& row) {
  // A row that was not found stays an empty optional and never reaches fromJson, so callers can
  // tell "no such row" from a row that could not be read.
  if (!row) return std::nullopt;
  return backend::parse([&] { return Row::fromJson(*row); });
}

// A value read alone from a slot, as text: numbers in their plain form, nothing for null.
QString slotText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // The whole-number test comes first so that an id or a count prints as an integer: 12 becomes
  // "12", while 12.5 takes the second branch and becomes "12.5".
  if (v.isDouble()) return json::isWholeNumber(v) ? QString::number(v.toInteger()) : QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  // Null, a missing key, arrays and objects all end here as a null string.
  return {};
}

QString nowText() { return toIsoUtc(QDateTime::currentDateTimeUtc()); }

}  // namespace

// --- records -----------------------------------------------------------------------------------

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::recordValues(QList<qint64> recordIds) {
  // Only the id and the values are fetched. The other members of these rows were not read, so they
  // must not be shown or written back as if they were the record's.
  const QList<QJsonObject> rows = co_await rowsByIds(kRecords, std::move(recordIds), kValues);
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::recordHeads(QList<qint64> recordIds) {
  const QList<QJsonObject> rows = co_await rowsByIds(kRecords, std::move(recordIds), kHeads);
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::stockItems(QList<qint64> recordIds) {
  const QList<QJsonObject> rows = co_await rowsByIds(kRecords, std::move(recordIds), record_shapes::kStockItem);
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::boardRecords(QList<qint64> recordIds) {
  const QList<QJsonObject> rows = co_await rowsByIds(kRecords, std::move(recordIds), kBoard);
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<RecordsWithTypes> RecordsGateway::recordsWithTypes(QList<qint64> recordIds) {
  // The type's shape is nested inside the record's, so a single request brings each record, its
  // type, the type's fields and the stock flag of the types they link to.
  const QString columns = record_shapes::recordWithType(record_shapes::kTypeWithFieldsAndLinkedStock);
  const QList<QJsonObject> rows = co_await rowsByIds(kRecords, std::move(recordIds), columns);
  // Records and flags are built in one parse step: if a row throws, the half-filled result is
  // dropped with it.
  co_return backend::parse([&] {
    RecordsWithTypes read;
    for (const QJsonObject& row : rows) {
      // The type sits under custom_entities in each record's row. Records of one type repeat the
      // same flags, which simply overwrite equal entries in the hash.
      collectLinkedStock(row.value(u"custom_entities"_s).toObject(), read.linkedHasStock);
      read.records << EntityInstanceRow::fromJson(row);
    }
    return read;
  });
}

QCoro::Task<std::optional<EntityInstanceRow>> RecordsGateway::recordWithTypeAndFields(qint64 recordId) {
  const std::optional<QJsonObject> row =
      co_await rowById(kRecords, recordId, record_shapes::kRecordWithTypeAndFields);
  co_return parseOne<EntityInstanceRow>(row);
}

QCoro::Task<std::optional<StoredRecord>> RecordsGateway::recordWithTags(qint64 recordId) {
  const std::optional<QJsonObject> row = co_await rowById(kRecords, recordId, record_shapes::kRecordWithTags);
  if (!row) co_return std::nullopt;
  QString why;
  // parseRecordRow reports a bad row through an empty result and a text. Turning that into an
  // exception leaves the empty optional with one meaning, that the record was not found.
  std::optional<ParsedRow> parsed = parseRecordRow(*row, &why);
  if (!parsed) throw AppError(AppError::Kind::InvalidInput, why);
  StoredRecord stored{std::move(*parsed), {}};
  // The fee selections are taken from the raw row, next to the parsed record. A null or missing
  // column becomes an empty object, and the loop does not run.
  const QJsonObject fees = row->value(u"field_fee_selections"_s).toObject();
  for (auto it = fees.begin(); it != fees.end(); ++it) {
    bool ok = false;
    // JSON keys are text, so the field id has to be converted back: "42" gives 42, while a key
    // that is not a number leaves ok false and is passed over.
    const qint64 fieldId = it.key().toLongLong(&ok);
    // A value that is not text is stored as an empty optional instead of being skipped, so the
    // caller can still see that the field had an entry.
    if (ok)
      stored.feeSelections.insert(fieldId, it.value().isString() ? std::optional(it.value().toString()) : std::nullopt);
  }
  co_return stored;
}

QCoro::Task<QJsonArray> RecordsGateway::recordListRows(qint64 recordTypeId, bool reduced) {
  // The flag changes only the columns; filter, order and page size are the same for both shapes.
  RowsRead read(reduced ? record_shapes::kRecordListReduced : record_shapes::kRecordList);
  read.where(u"template_id"_s, recordTypeId).orderBy(u"created_at"_s, true).everyRow(u"id"_s, kListPageSize);
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  // The rows go out as raw JSON, unlike the typed reads around this one, so parsing them is left
  // to the caller.
  co_return jsonArray(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::stockCandidates(QString workspaceId) {
  RowsRead read(record_shapes::kStockCandidate);
  // The null test is part of the query, so records without stock_info are never sent over.
  read.where(u"workspace_id"_s, workspaceId).whereNotNull(u"stock_info"_s).everyRow();
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::newestRecordsOfTypes(QString workspaceId,
                                                                          QList<qint64> recordTypeIds, int count) {
  RowsRead read(record_shapes::kRecentRecordWithType);
  // The limit covers all the types together, not each one: with three types and a count of 10, at
  // most 10 rows come back, and they may all be of one type.
  read.where(u"workspace_id"_s, workspaceId)
      .whereIn(u"template_id"_s, recordTypeIds)
      .orderBy(u"created_at"_s, true)
      .first(count);
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::recordsOfTypeNewestFirst(QString workspaceId,
                                                                              qint64 recordTypeId) {
  RowsRead read(kOfType);
  read.where(u"template_id"_s, recordTypeId)
      .where(u"workspace_id"_s, workspaceId)
      .orderBy(u"created_at"_s, true)
      .everyRow();
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<RecordDateTexts>> RecordsGateway::recordSlotTexts(QString workspaceId, qint64 recordTypeId,
                                                                    QList<int> slotIndexes) {
  // Builds a select list that pulls single slots out of field_values, so the whole array need not
  // travel. For slots 2 and 5 it reads "id, document_number, d0:field_values->2,
  // d1:field_values->5".
  QString columns = u"id, document_number"_s;
  QStringList keys;
  for (qsizetype i = 0; i < slotIndexes.size(); ++i) {
    // The alias counts positions in the request, not slots. A slot asked for twice therefore gets
    // two keys, and neither answer hides the other.
    keys << u"d%1"_s.arg(i);
    columns += u", %1:field_values->%2"_s.arg(keys.last()).arg(slotIndexes.at(i));
  }
  RowsRead read(columns);
  read.where(u"template_id"_s, recordTypeId)
      .where(u"workspace_id"_s, workspaceId)
      .orderBy(u"id"_s, false)
      .everyRow();
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  co_return backend::parse([&] {
    QList<RecordDateTexts> out;
    out.reserve(rows.size());
    for (const QJsonObject& row : rows) {
      RecordDateTexts d;
      d.id = json::int64Or(row, u"id"_s, 0);
      const QJsonValue number = row.value(u"document_number"_s);
      // An absent number leaves documentNumber as it was constructed; anything else is turned to
      // text, since the column may arrive as a number or as a string.
      if (!json::isAbsent(number)) d.documentNumber = slotText(number);
      // One text is added per requested slot, even when the record has nothing there. dateTexts[i]
      // thus belongs to slotIndexes[i], and skipping an empty slot would shift the ones after it.
      for (const QString& key : keys) d.dateTexts << slotText(row.value(key));
      out << d;
    }
    return out;
  });
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::clientRecordsOfType(qint64 recordTypeId, qint64 clientId) {
  RowsRead read(record_shapes::kRecordDateSources);
  read.where(u"template_id"_s, recordTypeId).where(u"client_instance_id"_s, clientId);
  const QList<QJsonObject> rows = co_await rowsWhere(kRecords, std::move(read));
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<void> RecordsGateway::setRecordStatus(qint64 recordId, QString status) {
  const QJsonObject values{{u"status"_s, status}, {u"updated_at"_s, nowText()}};
  // The mark is set before the request is sent, so it also stands when the update fails or its
  // answer is lost.
  gateway::markRecordsWritten({recordId});
  const QString nothingBack;
  co_await updateRow(kRecords, recordId, values, nothingBack);
}

QCoro::Task<void> RecordsGateway::unfinalizeInstance(qint64 recordId) {
  // Flag and time change in one update, so no record is left open with an old finalizing time. The
  // explicit null clears the column; leaving the key out would keep its value.
  const QJsonObject values{{u"is_finalized"_s, false}, {u"finalized_at"_s, QJsonValue::Null}};
  gateway::markRecordsWritten({recordId});
  const QString nothingBack;
  co_await updateRow(kRecords, recordId, values, nothingBack);
}

QCoro::Task<void> RecordsGateway::setRecordClient(qint64 recordId, QStringList fieldValues, qint64 clientId) {
  // field_values is replaced as a whole, so the caller must pass the complete list in slot order.
  // The client link goes in the same update, so that values and link cannot part halfway.
  const QJsonObject values{{u"field_values"_s, QJsonArray::fromStringList(fieldValues)},
                           {u"client_instance_id"_s, clientId},
                           {u"updated_at"_s, nowText()}};
  gateway::markRecordsWritten({recordId});
  const QString nothingBack;
  co_await updateRow(kRecords, recordId, values, nothingBack);
}

QCoro::Task<void> RecordsGateway::writeCopiedValues(qint64 recordId, QStringList fieldValues,
                                                    QJsonArray stockableValues,
                                                    std::optional<QJsonObject> feeSelections) {
  QJsonObject values{{u"field_values"_s, QJsonArray::fromStringList(fieldValues)},
                     {u"stockable_relationship_values"_s, stockableValues},
                     {u"updated_at"_s, nowText()}};
  // An empty optional leaves the key out, and the stored fee selections stay as they are. An empty
  // object is different: it is sent and overwrites them.
  if (feeSelections) values.insert(u"field_fee_selections"_s, *feeSelections);
  gateway::markRecordsWritten({recordId});
  const QString nothingBack;
  co_await updateRow(kRecords, recordId, values, nothingBack);
}

// --- record types ------------------------------------------------------------------------------

QCoro::Task<std::optional<CustomEntityRow>> RecordsGateway::recordTypeHeader(qint64 recordTypeId) {
  const std::optional<QJsonObject> row = co_await rowById(kRecordTypes, recordTypeId, kTypeHeader);
  co_return parseOne<CustomEntityRow>(row);
}

QCoro::Task<std::optional<CustomEntityRow>> RecordsGateway::recordTypeWithFields(qint64 recordTypeId) {
  const std::optional<QJsonObject> row = co_await rowById(kRecordTypes, recordTypeId, record_shapes::kTypeWithFields);
  co_return parseOne<CustomEntityRow>(row);
}

QCoro::Task<std::optional<CustomEntityRow>> RecordsGateway::recordTypeWithFieldsAndTags(qint64 recordTypeId) {
  const std::optional<QJsonObject> row =
      co_await rowById(kRecordTypes, recordTypeId, record_shapes::kTypeWithFieldsAndTags);
  co_return parseOne<CustomEntityRow>(row);
}

QCoro::Task<std::optional<CustomEntityRow>> RecordsGateway::recordTypeWithFieldsByCode(QString workspaceId,
                                                                                       QString systemCode) {
  RowsRead read(record_shapes::kTypeWithFields);
  // The code is looked up together with the workspace, so a type carrying the same code in another
  // workspace does not match.
  read.where(u"workspace_id"_s, workspaceId).where(u"system_code"_s, systemCode);
  const std::optional<QJsonObject> row = co_await rowWhere(kRecordTypes, std::move(read));
  co_return parseOne<CustomEntityRow>(row);
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::documentTypesWithFields(QString workspaceId) {
  RowsRead read(record_shapes::kTypeWithFields);
  read.where(u"workspace_id"_s, workspaceId)
      .where(u"template_type"_s, u"documento"_s)
      .orderBy(u"name"_s, true)
      .everyRow();
  const QList<QJsonObject> rows = co_await rowsWhere(kRecordTypes, std::move(read));
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<RecordTypesWithLinks> RecordsGateway::recordTypesWithLinks(QList<qint64> recordTypeIds) {
  const QList<QJsonObject> rows =
      co_await rowsByIds(kRecordTypes, std::move(recordTypeIds), record_shapes::kTypeWithFieldsAndLinkedStock);
  co_return backend::parse([&] {
    RecordTypesWithLinks read;
    // Here the type is the row itself, so collectLinkedStock gets it directly instead of through
    // custom_entities. The result is keyed by type id: the order of the reply is lost, and an id
    // that matched no row has no entry.
    for (const QJsonObject& row : rows) {
      collectLinkedStock(row, read.linkedHasStock);
      CustomEntityRow type = CustomEntityRow::fromJson(row);
      read.types.insert(type.id, std::move(type));
    }
    return read;
  });
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::recordTypeSettings(QList<qint64> recordTypeIds) {
  const QList<QJsonObject> rows = co_await rowsByIds(kRecordTypes, std::move(recordTypeIds), kTypeSettings);
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::recordTypeSummaries(QString workspaceId) {
  RowsRead read(record_shapes::kTypeMergeSummary);
  read.where(u"workspace_id"_s, workspaceId).orderBy(u"id"_s, false);
  const QList<QJsonObject> rows = co_await rowsWhere(kRecordTypes, std::move(read));
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::recordTypesWithDateFields(QString workspaceId) {
  // Types and fields are read separately and joined here by entity_id, after which only types that
  // have a date field are kept.
  RowsRead typesRead(kDateTypes);
  typesRead.where(u"workspace_id"_s, workspaceId).orderBy(u"name"_s, true).everyRow();
  const QList<QJsonObject> typeRows = co_await rowsWhere(kRecordTypes, std::move(typesRead));
  QList<CustomEntityRow> types = backend::parseRows<CustomEntityRow>(typeRows);
  QList<qint64> ids;
  for (const CustomEntityRow& type : std::as_const(types)) ids << type.id;
  QHash<qint64, QList<CustomFieldRow>> fieldsOf;
  // Each round asks for the fields of at most 200 types: 450 ids make three reads, of 200, 200 and
  // the last 50. With no types the loop does not run and no field read is sent.
  for (qsizetype start = 0; start < ids.size(); start += kTypesPerFieldRead) {
    RowsRead read(kDateTypeFields);
    read.whereIn(u"entity_id"_s, ids.mid(start, kTypesPerFieldRead)).everyRow();
    const QList<QJsonObject> rows = co_await rowsWhere(gateway::kFields, std::move(read));
    for (const CustomFieldRow& field : backend::parseRows<CustomFieldRow>(rows))
      fieldsOf[field.entityId.value_or(0)] << field;
  }
  QList<CustomEntityRow> out;
  for (CustomEntityRow& type : types) {
    // A type without fields gets an empty list, so it fails the date test below. A kept type
    // carries all its fields, not just the date ones.
    type.customFields = fieldsOf.value(type.id);
    const bool hasDate = std::any_of(type.customFields.cbegin(), type.customFields.cend(),
                                     [](const CustomFieldRow& f) { return f.type == FieldType::data; });
    // Types are moved out in the order of the first read, so the requested ordering by name
    // survives the filter.
    if (hasDate) out << std::move(type);
  }
  co_return out;
}

QCoro::Task<QList<CustomFieldRow>> RecordsGateway::fieldsOfType(qint64 recordTypeId) {
  RowsRead read(u"*"_s);
  read.where(u"entity_id"_s, recordTypeId).orderBy(u"id"_s, true).everyRow();
  const QList<QJsonObject> rows = co_await rowsWhere(gateway::kFields, std::move(read));
  co_return backend::parseRows<CustomFieldRow>(rows);
}

QCoro::Task<std::optional<QJsonValue>> RecordsGateway::pdfSettingsOf(qint64 recordTypeId) {
  const std::optional<QJsonObject> row = co_await rowById(kRecordTypes, recordTypeId, u"pdf_settings"_s);
  // Three answers are possible: an empty optional when the type was not found, a null value when
  // it has no settings, and otherwise the settings as stored.
  if (!row) co_return std::nullopt;
  co_return row->value(u"pdf_settings"_s);
}

QCoro::Task<void> RecordsGateway::savePdfSettings(qint64 recordTypeId, QJsonObject settings) {
  const QJsonObject values{{u"pdf_settings"_s, settings}};
  // The id is asked back only to learn whether a row was changed; the settings object replaces the
  // stored one entirely.
  const QList<QJsonObject> rows = co_await updateRow(kRecordTypes, recordTypeId, values, u"id"_s);
  // An update that matches no visible row succeeds with nothing written: that is a failure.
  if (rows.isEmpty()) throw backend::notFound(u"Tipo de registro não encontrado."_s);
}

}  // namespace brivanta
