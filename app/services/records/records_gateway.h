#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/record_label.h"
#include "models/record_type_draft.h"
#include "models/stock_write_off_result.h"
#include "models/rows/record_date_texts.h"
#include "models/rows/record_rows.h"
#include "models/stock_info.h"
#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/backend/rows_read.h"

namespace supabase {
class Client;
}

namespace brivanta {

// A catalogue item's stock block as a save writes it (the `stock_info` column): the figures
// and the unit of measure.
struct StockFigures {
  StockInfo info;
  QString unit;
};

// What saveRecordInstance writes. Formats follow the record value layout.
struct RecordInstanceSave {
  qint64 recordTypeId = 0;
  std::optional<qint64> recordId;  // none for a new record
  QStringList fieldValues;
  QList<StockableRelationshipValue> stockableRelationshipValues;  // one entry per stockable field
  std::optional<StockFigures> stockInfo;
  std::optional<qint64> tagId;
  // For a new document: the provisional number the form showed; the stored number comes from
  // allocate_document_number. For an update: the record's number, written back unchanged.
  std::optional<qint64> documentNumber;
  QHash<QString, std::optional<QString>> fieldFeeSelections;  // field id text -> fee id or null
  std::optional<qint64> clientInstanceId;
  bool hasClientField = false;

  // For an update from a form: what the form showed when it was loaded. Only the values that
  // differ from it are written, merged by field into the stored record, so two people editing
  // different fields both keep their work.
  struct Seen {
    QStringList formValues;    // the slots as the loaded form would have saved them
    QStringList storedValues;  // the slots as read from the server
    QJsonObject formColumns;   // recordSaveColumns() of the loaded form
    QString updatedAt;         // the record's updated_at as read

    // What a form loaded from a record would save, beside the record's stored slots.
    static Seen of(const RecordInstanceSave& loaded, QStringList storedValues, QString updatedAt);
    // The form after `written` was saved: its values and columns are what the form has seen.
    void takeWritten(const RecordInstanceSave& written);
    // The fee choices read with the record (field id -> fee id, none where cleared) as what the
    // form was loaded with.
    void setFeeSelections(const QHash<qint64, std::optional<QString>>& fees);
  };
  std::optional<Seen> seen;
  // For a create: a key of the client's making, repeated by every retry of the same create, so
  // a retry after a lost answer gets the record the first attempt made.
  QString clientKey;
};

// The record's columns besides its values and type that a save writes.
QJsonObject recordSaveColumns(const RecordInstanceSave& save);

// Movements change a stock item's quantity and cost on the server at any time: the figures the
// form did not change are written as stored, not as the form read them.
void keepStoredStockFigures(RecordInstanceSave& save, const std::optional<StockInfo>& stored, bool quantity,
                            bool cost);

// A merged save found values another person changed since the form read them: nothing was
// written. Each conflict names the slot and the value stored now.
class RecordSaveConflict : public AppError {
 public:
  struct Slot {
    int slot = 0;
    QString theirs;
  };
  RecordSaveConflict(QList<Slot> clashes, QString updatedAt)
      : AppError(Kind::InvalidInput, QStringLiteral("Outra pessoa alterou os mesmos campos deste registro.")),
        m_clashes(std::move(clashes)),
        m_updatedAt(std::move(updatedAt)) {}
  const QList<Slot>& clashes() const { return m_clashes; }
  const QString& updatedAt() const { return m_updatedAt; }

 private:
  QList<Slot> m_clashes;
  QString m_updatedAt;
};

// One stock movement of a catalogue record, as the stock dialog asks for it.
struct RecordStockMovement {
  qint64 recordId = 0;
  bool entry = true;
  double quantity = 0.0;
  std::optional<qint64> unitCost;  // cents
  QString note;
  std::optional<qint64> expenseAccountId;
  QString createKey;  // the user action's, kept across its retries; a fresh one when empty
};

// What saveOrUpdateEntityTemplate writes, as the record-type designer hands it over.
using EntityTemplateSave = RecordTypeDraft;

// What a record-type save had written when it failed: the type's id once inserted, the ids of
// the fields written (layout order, address fields included) and of the tags written (in
// order). The designer keeps them so that a retry updates those rows instead of adding more.
struct EntityTemplateSaveProgress {
  std::optional<qint64> typeId;
  QList<qint64> fieldIds;
  QList<qint64> tagIds;
};

class EntityTemplateSaveError : public AppError {
 public:
  EntityTemplateSaveError(const AppError& error, EntityTemplateSaveProgress progress)
      : AppError(error), m_progress(std::move(progress)) {}
  const EntityTemplateSaveProgress& progress() const { return m_progress; }

 private:
  EntityTemplateSaveProgress m_progress;
};

struct StoredRecord;  // services/records/record_list_rows.h

// Rows read with their types' fields, and `has_stock` of every type those fields link to (the
// flags decide the value layout of each type).
struct RecordsWithTypes {
  QList<EntityInstanceRow> records;  // each with its customEntity and its fields
  QHash<qint64, bool> linkedHasStock;
};
struct RecordTypesWithLinks {
  QHash<qint64, CustomEntityRow> types;  // with their fields
  QHash<qint64, bool> linkedHasStock;
};

// The application's gateway to record types, fields, records and tags. Holds only the backend
// client, so instances are interchangeable. Reads that feed lists and pickers log and give an
// empty result; writes and counts pass the backend's error on.
class RecordsGateway : public QObject {
  Q_OBJECT

 public:
  explicit RecordsGateway(supabase::Client* client, QObject* parent = nullptr);

  supabase::Client* client() const { return m_client; }

  // --- records ---------------------------------------------------------------------------

  // Inserts (numbering a new document) or updates a record; gives its id and fires
  // InstanceSavedEvent. Throws the backend's error; a merged update throws RecordSaveConflict
  // when another person changed the same values, and AppError NotFound when the record is gone.
  QCoro::Task<qint64> saveRecordInstance(RecordInstanceSave save);

  // Every record of the type (all columns, newest first) with its label; `type`, when the
  // caller holds it with its fields, spares reading it. A fixed handful of requests whatever
  // the number of records. Throws AppError: a list that cannot be read is an error, never an
  // empty list.
  QCoro::Task<QList<LabelledRecord>> fetchInstancesForTemplate(qint64 recordTypeId,
                                                               std::optional<CustomEntityRow> type = std::nullopt);
  // The same, logging a failure before passing it on as AppError.
  QCoro::Task<QList<LabelledRecord>> getInstancesForTemplate(qint64 recordTypeId,
                                                             std::optional<CustomEntityRow> type = std::nullopt);

  // The workspace's record types with their fields and tags, oldest first. Throws AppError.
  QCoro::Task<QList<CustomEntityRow>> recordTypesWithFields(QString workspaceId);
  QCoro::Task<std::optional<qint64>> getTemplateIdBySystemCode(QString workspaceId, QString systemCode);
  // The records of the type with that system code (none such: an empty list). Throws AppError.
  QCoro::Task<QList<LabelledRecord>> getRecordsBySystemCode(QString workspaceId, QString systemCode);
  // Reads by id, paged by id. The get* forms log a failure and give what they
  // have (nothing), as the screens that only decorate with them expect; the fetch* forms throw
  // AppError, for callers that must tell a failure from "none".
  QCoro::Task<QList<CustomEntityRow>> getTemplatesByIds(QList<qint64> recordTypeIds);
  QCoro::Task<QHash<qint64, qint64>> getInstanceTemplateIds(QList<qint64> recordIds);
  QCoro::Task<QList<EntityInstanceRow>> getInstancesByIds(QList<qint64> recordIds);
  QCoro::Task<QList<CustomEntityRow>> fetchTemplatesByIds(QList<qint64> recordTypeIds);
  // The workspace's record types without fields and tags, oldest first, as lists and menus show
  // them: id, name, kind, category, code, icon and prefix. Throws AppError.
  QCoro::Task<QList<CustomEntityRow>> recordTypeHeaders(QString workspaceId);
  QCoro::Task<QHash<qint64, qint64>> fetchInstanceTemplateIds(QList<qint64> recordIds);
  QCoro::Task<QList<EntityInstanceRow>> fetchInstancesByIds(QList<qint64> recordIds);

  // Records by id with their number and their type's name and code (`customEntity`), as a
  // message offers a run's documents; ids not found are absent. Throws AppError.
  QCoro::Task<QList<EntityInstanceRow>> documentsWithNumbers(QList<qint64> recordIds);

  // Free-form rows with the caller's columns (embeds included), for the few readers that hand a
  // stored row on as it is (the record form, the document studio, a run's copies); every other
  // reader takes a named read below. Throw AppError.
  // Records by id: each id once, in pages of ids, in the backend's order; ids not found or
  // hidden are absent.
  QCoro::Task<QList<QJsonObject>> recordRowsByIds(QList<qint64> recordIds, QString columns);
  // One record's or record type's row, none when it is gone or hidden.
  QCoro::Task<std::optional<QJsonObject>> recordRow(qint64 recordId, QString columns);
  QCoro::Task<std::optional<QJsonObject>> recordTypeRow(qint64 recordTypeId, QString columns);
  // Records narrowed, ordered and paged as `read` says, in one request (one per page with
  // everyRow()).
  QCoro::Task<QList<QJsonObject>> recordRows(RowsRead read);
  // The one record type `read` matches, none when nothing does; an error when several match.
  QCoro::Task<std::optional<QJsonObject>> recordTypeRowWhere(RowsRead read);

  // Deletes records by id. Throws AppError.
  QCoro::Task<void> deleteRecordRows(QList<qint64> recordIds);

  // The number of records of the type, counted by the backend without reading rows.
  // Throws on failure: a count that cannot be read is unknown, never 0.
  QCoro::Task<qint64> getInstanceCountForTemplate(qint64 recordTypeId);
  // The number of records of each type of the workspace, in one grouped count; a type without
  // records is absent. Throws on failure, like the count of one type.
  QCoro::Task<QHash<qint64, qint64>> getInstanceCountsByTemplate(QString workspaceId);

  QCoro::Task<void> deleteRecordInstance(qint64 recordId);

  // --- named reads of records ----------------------------------------------------------
  // By id: each id once, read in pages of ids; ids not found or hidden are absent. All throw
  // AppError, also when a row does not read.

  // Their values (`id`, `fieldValues`).
  QCoro::Task<QList<EntityInstanceRow>> recordValues(QList<qint64> recordIds);
  // Where they belong: id, workspace, type and document number.
  QCoro::Task<QList<EntityInstanceRow>> recordHeads(QList<qint64> recordIds);
  // Stock items: values, type, `stock_info` and, in customEntity, whether the type is a service.
  QCoro::Task<QList<EntityInstanceRow>> stockItems(QList<qint64> recordIds);
  // What a run's board shows of its records: status, number, type, values, stock items and fees.
  QCoro::Task<QList<EntityInstanceRow>> boardRecords(QList<qint64> recordIds);
  // Whole records with their types and fields, and the flags of the types those fields link to.
  QCoro::Task<RecordsWithTypes> recordsWithTypes(QList<qint64> recordIds);
  // One whole record with its type and the type's fields; none when gone or hidden.
  QCoro::Task<std::optional<EntityInstanceRow>> recordWithTypeAndFields(qint64 recordId);
  // One whole record with its tag and fee choices, as the record form reads it; none when gone
  // or hidden. AppError InvalidInput, with the reason, when the row does not read.
  QCoro::Task<std::optional<StoredRecord>> recordWithTags(qint64 recordId);
  // Every record of the type, newest first (id as tie-break, so pages neither overlap nor skip),
  // paged past the row cap, as stored: the list cache keeps these rows as they are and
  // parseRecordRows reads them. `reduced` leaves out the finalising and run columns, for a
  // backend without them.
  QCoro::Task<QJsonArray> recordListRows(qint64 recordTypeId, bool reduced);

  // Every record of the workspace with stock information, of any type, with its type's
  // name and service flag (customEntity). Paged past the row cap.
  QCoro::Task<QList<EntityInstanceRow>> stockCandidates(QString workspaceId);
  // The newest `count` records of the types, each with the type it is shown under.
  QCoro::Task<QList<EntityInstanceRow>> newestRecordsOfTypes(QString workspaceId, QList<qint64> recordTypeIds,
                                                             int count);
  // Every record of the type in the workspace, newest first: values, type, workspace, creation
  // and document number. Paged past the row cap.
  QCoro::Task<QList<EntityInstanceRow>> recordsOfTypeNewestFirst(QString workspaceId, qint64 recordTypeId);
  // Every record of the type in the workspace (by id) with only the texts at `slotIndexes`: the rest
  // of the values never travels.
  QCoro::Task<QList<RecordDateTexts>> recordSlotTexts(QString workspaceId, qint64 recordTypeId, QList<int> slotIndexes);
  // The records of the type linked to the client, with what their dates are read from.
  QCoro::Task<QList<EntityInstanceRow>> clientRecordsOfType(qint64 recordTypeId, qint64 clientId);

  // --- named writes of records ------------------------------------------------------------
  // Each writes one record by id and marks it for the change feed. Throw AppError.

  QCoro::Task<void> setRecordStatus(qint64 recordId, QString status);
  QCoro::Task<void> unfinalizeInstance(qint64 recordId);
  // The record's values with the client at its slot, and the client column.
  QCoro::Task<void> setRecordClient(qint64 recordId, QStringList fieldValues, qint64 clientId);
  // Values a step copied from the previous one: values, stock items and, when given, fee choices.
  QCoro::Task<void> writeCopiedValues(qint64 recordId, QStringList fieldValues, QJsonArray stockableValues,
                                      std::optional<QJsonObject> feeSelections);

  // --- named reads of record types --------------------------------------------------------

  // A type's header (id, name, kind, category, code, icon, prefix); none when gone or hidden.
  QCoro::Task<std::optional<CustomEntityRow>> recordTypeHeader(qint64 recordTypeId);
  // A type with its fields; none when gone or hidden.
  QCoro::Task<std::optional<CustomEntityRow>> recordTypeWithFields(qint64 recordTypeId);
  // The same with its tags.
  QCoro::Task<std::optional<CustomEntityRow>> recordTypeWithFieldsAndTags(qint64 recordTypeId);
  // The workspace's type with this system code, with its fields; none when there is none.
  QCoro::Task<std::optional<CustomEntityRow>> recordTypeWithFieldsByCode(QString workspaceId, QString systemCode);
  // The workspace's document types with their fields, by name descending. Paged past the row cap.
  QCoro::Task<QList<CustomEntityRow>> documentTypesWithFields(QString workspaceId);
  // Types by id with their fields, and the flags of the types those fields link to.
  QCoro::Task<RecordTypesWithLinks> recordTypesWithLinks(QList<qint64> recordTypeIds);
  // Types by id with their settings only: id, `has_stock`, category and statuses.
  QCoro::Task<QList<CustomEntityRow>> recordTypeSettings(QList<qint64> recordTypeIds);
  // What a template merge compares the workspace's types by: name, code, kind, category, field
  // order and each field's id, name and kind; by id.
  QCoro::Task<QList<CustomEntityRow>> recordTypeSummaries(QString workspaceId);
  // The workspace's types (id, name, field order), by name descending, that have a date field,
  // each with its fields (id, name, kind, identifier flag).
  QCoro::Task<QList<CustomEntityRow>> recordTypesWithDateFields(QString workspaceId);
  // A type's fields, by id descending. Paged past the row cap.
  QCoro::Task<QList<CustomFieldRow>> fieldsOfType(qint64 recordTypeId);

  // A type's stored document layout (`pdf_settings`, null when never saved); none when the type
  // is gone or hidden.
  QCoro::Task<std::optional<QJsonValue>> pdfSettingsOf(qint64 recordTypeId);
  // Writes it; AppError NotFound when no visible type was written.
  QCoro::Task<void> savePdfSettings(qint64 recordTypeId, QJsonObject settings);

  // --- record types ----------------------------------------------------------------------

  // Saves a type with its fields, display order, tags and statuses; gives its id. Fields to
  // delete go together with the realignment of every stored record, all or nothing. Throws
  // EntityTemplateSaveError with the ids written before the failure; `written`, when given,
  // receives the same ids after a success.
  QCoro::Task<qint64> saveOrUpdateEntityTemplate(EntityTemplateSave save,
                                                 EntityTemplateSaveProgress* written = nullptr);

  // Deletes a record type; the backend refuses a required type or one another type's field
  // links to. Throws AppError.
  QCoro::Task<void> deleteEntityTemplate(qint64 recordTypeId);

  // The workspace's type with this system code, its id and name only, or nothing. Throws.
  QCoro::Task<std::optional<CustomEntityRow>> getTemplateBySystemCode(QString workspaceId, QString systemCode);

  // Carries renamed option texts (stored text -> current text, applied all at once) into the
  // field's slot of every record of its type, in one transaction on the backend; gives the
  // number of records rewritten. Throws AppError.
  QCoro::Task<int> renameFieldOptions(qint64 fieldId, QMap<QString, QString> renames);

  // Whether any record of the type holds a value for the field: a non-empty item list in its
  // stockable values, or a slot text that is neither blank, "[]" nor "null". Each read stops
  // at the first such record, so the cost does not follow the number of records. Throws.
  QCoro::Task<bool> fieldHasData(qint64 recordTypeId, qint64 fieldId);

  // The number of the type's records whose status is `status`. Throws.
  QCoro::Task<qint64> countInstancesWithStatus(qint64 recordTypeId, QString status);

  // Inserts (an unsaved id) or updates one field of the type; gives its id.
  // A new field is inserted keyed by `createKey`; a stored one is updated.
  QCoro::Task<qint64> upsertField(qint64 recordTypeId, CustomField field, QString workspaceId, QString createKey);

  // Deletes fields of the type and drops their slots from every record, in one transaction.
  // Gives the number of records rewritten. Throws.
  QCoro::Task<int> deleteFieldsAndRealign(qint64 recordTypeId, QList<qint64> fieldIds);

  // Renames (newOption set) or removes an option in the slot of every record of the type, in
  // one transaction. Logs and throws on failure.
  QCoro::Task<int> propagateSelectionOptionChange(bool multiple, std::optional<QString> newOption, QString oldOption,
                                                  qint64 recordTypeId, int slot);

  QCoro::Task<void> updateFieldOptions(qint64 fieldId, QStringList options);
  // Replaces the field's options and renames (or, with no new text, clears) the old option in
  // every record of the type, in one transaction. Gives how many records were rewritten.
  QCoro::Task<int> changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                     std::optional<QString> newText);

  // Creates the workspace's client record type ("Cliente") with its fields; gives its id.
  QCoro::Task<qint64> createDefaultClientEntity(QString workspaceId);

  // --- finalising and stock --------------------------------------------------------------

  QCoro::Task<void> finalizeInstance(qint64 recordId);

  // Lowers the stock of every item picked in a document's stockable relationship values, in
  // one transaction that queues behind concurrent write-offs of the same items. Never
  // throws: items that could not be written off are listed in failedInstanceIds.
  QCoro::Task<StockWriteOff> writeOffStockItems(QList<StockableRelationshipValue> stockableRelationshipValues);

  // One movement in one transaction on the server: the quantity and the cost by the
  // workspace's strategy, the `stock_entries` row and, for a priced entry with an account, the
  // paid purchase expense. Made once per create key. Refused below zero stock. Throws AppError.
  QCoro::Task<void> recordStockMovement(RecordStockMovement movement);

  // --- value layout ----------------------------------------------------------------------

  // `has_stock` of the given record types. Throws.
  QCoro::Task<QHash<qint64, bool>> readHasStock(QList<qint64> recordTypeIds);
  // The same, logging a failure and giving the flags it has (none): unreadable linked types
  // then count as not keeping stock.
  QCoro::Task<QHash<qint64, bool>> getStockFlags(QList<qint64> recordTypeIds);
  // The value layout of a type's current fields, with the stock flags of its linked types.
  // Throws when the flags cannot be read: a write must not guess a slot.
  QCoro::Task<ValueLayout> readValueLayout(QList<CustomFieldRow> fields);

 private:
  QCoro::Task<qint64> writeEntityTemplate(const EntityTemplateSave& save, EntityTemplateSaveProgress& progress);
  // The value layout of a stored type's current fields (one read of the fields, one of the
  // linked types' stock flags).
  QCoro::Task<ValueLayout> readTypeValueLayout(qint64 recordTypeId);
  QCoro::Task<void> moveRenamedStatuses(qint64 typeId, QList<std::pair<QString, QString>> renames);
  // What the labels of a type's list need: prefix, kind, client slot (names come later).
  QCoro::Task<QList<QJsonObject>> rowsByIds(QString table, QList<qint64> ids, QString columns);
  QCoro::Task<std::optional<QJsonObject>> rowById(QString table, qint64 id, QString columns);
  QCoro::Task<QList<QJsonObject>> rowsWhere(QString table, RowsRead read);
  QCoro::Task<std::optional<QJsonObject>> rowWhere(QString table, RowsRead read);
  QCoro::Task<QList<QJsonObject>> updateRow(QString table, qint64 id, QJsonObject values, QString returning);
  QCoro::Task<void> deleteRows(QString table, QString column, QList<qint64> ids);
  // The rows recordTypesWithFields and recordTypeHeaders read; without a workspace id, the
  // signed-in user's first workspace.
  QCoro::Task<QList<QJsonObject>> getAllEntityTemplates(std::optional<QString> workspaceId);
  QCoro::Task<QList<QJsonObject>> getEntityTemplateHeaders(QString workspaceId);
  QCoro::Task<RecordLabelContext> recordLabelContext(qint64 recordTypeId, std::optional<CustomEntityRow> type);

  supabase::Client* m_client;
};

}  // namespace brivanta
