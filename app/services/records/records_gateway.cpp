/*
 * Reads and writes records and their types through the backend client, the one member used here. A
 * save is turned into columns and then takes one of several routes: a merge of changes, an update
 * of a record already made by the same create, an insert, or a plain update. A list read joins the
 * records with a label context of prefix, client slot and client names, whose failures cost only
 * parts of the labels. Several reads come as a pair: the fetch or read form throws, the get form
 * logs and returns an empty result.
 */
#include "services/records/records_gateway.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

#include <supabase/client.h>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "models/record_label.h"
#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/app_event_bus.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway_internal.h"
#include "services/records/records_gateway_shapes.h"
#include "services/workspace/team_service.h"

namespace brivanta {

using namespace gateway;
// GCC 12 cannot keep a braced initializer list alive across co_await ("array used as
// initializer"), so JSON built with braces is built in a statement of its own first.
using namespace Qt::StringLiterals;

RecordsGateway::RecordsGateway(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

// Builds the columns that go beside field_values. Seen::of and takeWritten use the same function
// for the baseline, so writeMergedChanges compares two objects built alike; a column formatted
// differently in one place would look changed on each save.
QJsonObject recordSaveColumns(const RecordInstanceSave& save) {
  QJsonObject fees;
  // A cleared choice stays in the object as null, which keeps it apart from a field that never had
  // one.
  for (auto it = save.fieldFeeSelections.cbegin(); it != save.fieldFeeSelections.cend(); ++it)
    fees.insert(it.key(), json::orNull(it.value()));
  QJsonArray stockable;
  for (const StockableRelationshipValue& v : save.stockableRelationshipValues) stockable.append(v.toJson());
  // Starts as JSON null, so a save without stock information writes null to the column.
  QJsonValue stock;
  if (save.stockInfo) {
    QJsonObject figures = save.stockInfo->info.toJson();
    figures.insert(u"unit"_s, save.stockInfo->unit);
    stock = figures;
  }
  QJsonObject columns{
      {u"tag_id"_s, json::orNull(save.tagId)},
      {u"stockable_relationship_values"_s, stockable},
      {u"stock_info"_s, stock},
      {u"document_number"_s, json::orNull(save.documentNumber)},
      {u"field_fee_selections"_s, fees},
  };
  // Written only for types with a client field, where null clears a removed client.
  if (save.hasClientField) columns.insert(u"client_instance_id"_s, json::orNull(save.clientInstanceId));
  return columns;
}

// Replaces only the fee part of the baseline. Ids become text keys, field 12 giving "12", because
// JSON objects have text keys and the result is compared with the column built by
// recordSaveColumns.
void RecordInstanceSave::Seen::setFeeSelections(const QHash<qint64, std::optional<QString>>& fees) {
  QJsonObject column;
  for (auto it = fees.cbegin(); it != fees.cend(); ++it) column.insert(QString::number(it.key()), json::orNull(it.value()));
  formColumns.insert(u"field_fee_selections"_s, column);
}

// Keeps the values twice: as the form held them, to tell what the user changed, and as the server
// had them, to send as the base of a changed slot. A value the form merely shows differently from
// its stored text is therefore no change.
RecordInstanceSave::Seen RecordInstanceSave::Seen::of(const RecordInstanceSave& loaded, QStringList storedValues,
                                                      QString updatedAt) {
  return Seen{loaded.fieldValues, std::move(storedValues), recordSaveColumns(loaded), std::move(updatedAt)};
}

// Moves the form's side of the baseline to what was just written, so the next save sends only
// later edits. The stored values and the time are not touched here.
void RecordInstanceSave::Seen::takeWritten(const RecordInstanceSave& written) {
  formValues = written.fieldValues;
  formColumns = recordSaveColumns(written);
}

// Puts the stored figures back over the form's for the parts the caller names. The two parts
// differ when nothing is stored: quantity is then emptied, while the form's cost stays. With 8
// stored and 5 in the form, quantity goes back to 8.
void keepStoredStockFigures(RecordInstanceSave& save, const std::optional<StockInfo>& stored, bool quantity,
                            bool cost) {
  if (!save.stockInfo) return;
  StockInfo& figures = save.stockInfo->info;
  if (quantity) figures.quantityAvailable = stored ? stored->quantityAvailable : std::nullopt;
  if (cost && stored && stored->acquisitionCost) figures.acquisitionCost = stored->acquisitionCost;
}

namespace {

const QString kRecordGone = u"Este registro foi excluído por outra pessoa ou você não tem mais acesso a ele."_s;

// The record a create with this key already made, if any.
QCoro::Task<std::optional<qint64>> recordByClientKey(supabase::Client* client, QString key) {
  const QStringList keys{key};
  const auto workspaceId = QString();
  const QJsonArray rows = co_await backend::rowsByCreateKeys(client, u"entity_instances"_s, workspaceId, keys, u"id"_s);
  if (rows.isEmpty()) co_return std::nullopt;
  co_return requireId(rows.first(), "registro");
}

// Only the slots and columns that differ from what the form was loaded with, merged into the
// stored record by the server in one statement.
QCoro::Task<void> writeMergedChanges(supabase::Client* client, const RecordInstanceSave& save,
                                     const QJsonObject& columns) {
  // Both `seen` and `recordId` must be set; saveRecordInstance checks them before calling. The
  // reference parameters must outlive the awaits, which holds because the caller awaits this task
  // at once and keeps both objects in its own frame.
  const RecordInstanceSave::Seen& seen = *save.seen;
  QJsonObject changedSlots;
  // Slots are compared by position, and one past the end of the loaded form counts as changed.
  // Loaded as "A", "B" and saved as "A", "C", "D", the form sends slots 1 and 2; a slot the stored
  // list does not reach has an empty text as its base.
  for (qsizetype i = 0; i < save.fieldValues.size(); ++i) {
    if (i < seen.formValues.size() && save.fieldValues.at(i) == seen.formValues.at(i)) continue;
    changedSlots.insert(QString::number(i),
                        QJsonObject{{u"base"_s, seen.storedValues.value(i)}, {u"value"_s, save.fieldValues.at(i)}});
  }
  // A column the baseline lacks counts as changed even when its new value is null, as when
  // client_instance_id is written for the first time.
  QJsonObject changed;
  for (auto it = columns.begin(); it != columns.end(); ++it)
    if (!seen.formColumns.contains(it.key()) || seen.formColumns.value(it.key()) != it.value())
      changed.insert(it.key(), it.value());
  const QJsonObject args{{u"p_id"_s, *save.recordId},
                         {u"p_seen"_s, seen.updatedAt.isEmpty() ? QJsonValue() : QJsonValue(seen.updatedAt)},
                         {u"p_slots"_s, changedSlots},
                         {u"p_columns"_s, changed}};
  auto request = client->rpc(u"save_record_changes"_s, args);
  const auto reply = co_await backend::execute(std::move(request));
  const QJsonObject answer = reply.toObject();
  const QString status = answer.value(u"status"_s).toString();
  // Only the three known statuses are acted on. A reply that is no object gives an empty status
  // and ends in the invalid-reply error below, so an unclear answer is never reported as saved.
  if (status == QLatin1String("saved")) co_return;
  if (status == QLatin1String("missing")) throw AppError(AppError::Kind::NotFound, kRecordGone);
  if (status == QLatin1String("conflict")) {
    // The exception carries the other side's text for each clashing slot, and the server's current
    // time for the record.
    QList<RecordSaveConflict::Slot> clashes;
    for (const QJsonValue& c : answer.value(u"conflicts"_s).toArray())
      clashes.append({int(c.toObject().value(u"slot"_s).toInteger()), c.toObject().value(u"theirs"_s).toString()});
    throw RecordSaveConflict(clashes, answer.value(u"updated_at"_s).toString());
  }
  throw backend::invalidReply(u"Resposta inválida do servidor ao salvar o registro."_s);
}

}  // namespace

// Returns the record's id, the new one for a create. The order of the routes matters: the merge
// needs a loaded baseline, the key look-up must come before a document number is taken, and
// whatever is left is an insert or an update of the whole row.
QCoro::Task<qint64> RecordsGateway::saveRecordInstance(RecordInstanceSave save) {
  // Checked after awaits that are followed by another use of the gateway's members.
  const ServiceGuard alive(this);
  try {
    const QJsonObject columns = recordSaveColumns(save);
    qint64 recordId = 0;
    // An edit without a baseline cannot be merged and falls through to the whole-row update at the
    // end.
    if (save.recordId && save.seen) {
      co_await writeMergedChanges(m_client, save, columns);
      alive.check();
      recordId = *save.recordId;
      // Announced only once the write has succeeded; the other routes end with the same two calls.
      AppEventBus::instance().fire(InstanceSavedEvent(save.recordTypeId));
      gateway::markRecordsWritten({recordId});
      co_return recordId;
    }

    if (!save.recordId && !save.clientKey.isEmpty()) {
      // A retry of a create whose answer was lost: the first attempt's record is the answer.
      const std::optional<qint64> made = co_await recordByClientKey(m_client, save.clientKey);
      alive.check();
      if (made) {
        // What the user changed since that attempt is written to it; its number stays.
        QJsonObject values = columns;
        // `columns` still holds the form's provisional number. If the form showed 15 and the first
        // attempt was given 17, writing it back would change the number of a record that already
        // exists.
        values.remove(u"document_number"_s);
        // recordSaveColumns leaves the values out because the merge sends them slot by slot; a
        // whole-row write has to add them.
        values.insert(u"field_values"_s, QJsonArray::fromStringList(save.fieldValues));
        // Asking for the id back is what shows whether a row was touched: an update whose filter
        // matches nothing is no error, it just returns an empty array, which is reported below as
        // a record that is gone.
        auto update = m_client->from(u"entity_instances"_s).update(values).eq(u"id"_s, *made).select(u"id"_s);
        const QJsonValue updated = co_await backend::execute(std::move(update));
        alive.check();
        if (!updated.isArray() || updated.toArray().isEmpty()) throw AppError(AppError::Kind::NotFound, kRecordGone);
        AppEventBus::instance().fire(InstanceSavedEvent(save.recordTypeId));
        gateway::markRecordsWritten({*made});
        co_return *made;
      }
    }

    // The workspace is taken from the record's type, not from the caller, so a record is stored in
    // the same workspace as its type.
    auto read = m_client->from(u"custom_entities"_s).select(u"workspace_id"_s).eq(u"id"_s, save.recordTypeId);
    const QJsonValue type = co_await backend::single(std::move(read));
    alive.check();

    QJsonObject row = columns;
    row.insert(u"workspace_id"_s, type.toObject().value(u"workspace_id"_s));
    row.insert(u"template_id"_s, save.recordTypeId);
    row.insert(u"field_values"_s, QJsonArray::fromStringList(save.fieldValues));

    if (!save.recordId) {
      // Only a save that carries a document number asks for one; other types keep the null from
      // recordSaveColumns.
      if (save.documentNumber) {
        // The form's number was only provisional: the procedure's is the one stored, so members
        // saving documents of one type at once never share a number. It is taken under the
        // create's key: a retry or a second press of this save gets the same number.
        if (save.clientKey.isEmpty()) save.clientKey = backend::newCreateKey();
        const QJsonObject args{{u"p_template_ids"_s, QJsonArray{save.recordTypeId}},
                               {u"p_client_key"_s, save.clientKey}};
        auto numberCall = m_client->rpc(u"allocate_keyed_document_number"_s, args);
        const QJsonValue number = co_await backend::callOnce(std::move(numberCall));
        alive.check();
        // Stops before the insert, so no record is stored with a null or fractional number.
        if (!json::isWholeNumber(number))
          throw backend::invalidReply(u"Número de documento inválido recebido do servidor."_s);
        // Replaces the provisional number that came in with `columns`.
        row.insert(u"document_number"_s, number.toInteger());
      }
      // Two attempts of one create that crossed, or an answer lost: the one that got in is the record.
      const QJsonValue inserted =
          co_await backend::insertOneOnce(m_client, u"entity_instances"_s, row, save.clientKey, u"id"_s);
      // Nothing below reads the gateway's members, so no check of the guard follows the insert.
      recordId = requireId(inserted, "registro");
    } else {
      // Without a baseline the whole row is written, so values another person saved since the form
      // was loaded are overwritten.
      auto request = m_client->from(u"entity_instances"_s).update(row).eq(u"id"_s, *save.recordId).select(u"id"_s);
      const QJsonValue updated = co_await backend::execute(std::move(request));
      if (!updated.isArray() || updated.toArray().isEmpty()) throw AppError(AppError::Kind::NotFound, kRecordGone);
      recordId = *save.recordId;
    }

    AppEventBus::instance().fire(InstanceSavedEvent(save.recordTypeId));
    gateway::markRecordsWritten({recordId});
    co_return recordId;
  } catch (const std::exception& error) {
    // Logged and then rethrown as the same exception, so a caller can still tell a conflict or a
    // missing record from other failures.
    logFailure(u"Erro ao salvar registro: "_s, error);
    throw;
  }
}

// A type the server does not return has no entry in the result, while one whose flag is null or
// not a boolean is entered as false. An empty list sends no request.
QCoro::Task<QHash<qint64, bool>> RecordsGateway::readHasStock(QList<qint64> recordTypeIds) {
  QHash<qint64, bool> hasStock;
  if (recordTypeIds.isEmpty()) co_return hasStock;
  const QString columns = u"id, has_stock"_s;
  const QList<QJsonObject> rows = co_await rowsByIds(gateway::kRecordTypes, std::move(recordTypeIds), columns);
  for (const QJsonObject& o : rows) hasStock.insert(json::toInt64(o.value(u"id"_s)), o.value(u"has_stock"_s).toBool(false));
  co_return hasStock;
}

QCoro::Task<QHash<qint64, bool>> RecordsGateway::getStockFlags(QList<qint64> recordTypeIds) {
  try {
    // The ids are copied, not moved, because the log line in the handler needs them.
    co_return co_await readHasStock(recordTypeIds);
  } catch (const std::exception& error) {
    // Decoration: without the flags a layout falls back to the record's own stockable values.
    logFailure(u"Aviso: estoque dos tipos vinculados %1 indisponível: "_s.arg(idListText(recordTypeIds)), error);
    co_return QHash<qint64, bool>{};
  }
}

// Uses the throwing read, not getStockFlags: a failure reaches the caller instead of giving a
// layout built without the flags.
QCoro::Task<ValueLayout> RecordsGateway::readValueLayout(QList<CustomFieldRow> fields) {
  const auto recordTypeIds = ValueLayout::linkedTypesToCheck(fields).values();
  const QHash<qint64, bool> hasStock = co_await readHasStock(recordTypeIds);
  co_return ValueLayout::build(fields, hasStock);
}

namespace {

// Client ids are sent in the address of a read: pages keep it short and under the row cap.
constexpr int kIdsPerRead = 500;

// The type's records, newest first with the newest id first among equal times, paged by key:
// each page costs the same at any depth, and a record added or removed meanwhile neither
// hides another nor comes twice.
QCoro::Task<QList<EntityInstanceRow>> readRecordRows(supabase::Client* client, qint64 recordTypeId) {
  auto request = client->from(u"entity_instances"_s)
                     .select(u"*"_s)
                     .eq(u"template_id"_s, recordTypeId)
                     .order(u"created_at"_s, supabase::Descending)
                     .order(u"id"_s, supabase::Descending);
  // Handing over "id" as the key matches the last sort column, which makes the order complete:
  // records created at the same instant still have one fixed order across pages.
  QJsonArray list = co_await backend::selectAll(std::move(request), u"id"_s);
  co_return backend::parse([&] {
    QList<EntityInstanceRow> rows;
    rows.reserve(list.size());
    // No exception is caught per row, so a row that fails to convert fails the whole read, unlike
    // parseRecordRows, which skips it.
    for (qsizetype i = 0; i < list.size(); ++i) {
      rows.append(EntityInstanceRow::fromJson(list.at(i).toObject()));
      // Dropped once read, so the list and its rows are not held twice.
      list.replace(i, QJsonValue());
    }
    return rows;
  });
}

// The names of the client records (first value, trimmed), read by id in pages that all go
// out at once.
QCoro::Task<QHash<qint64, QString>> readClientNames(supabase::Client* client, QList<qint64> ids) {
  // A QCoro task starts running when it is created, so filling this vector sends the requests; the
  // loop below only collects the answers.
  std::vector<QCoro::Task<QJsonValue>> pages;
  // 1,200 ids make three pages, starting at 0, 500 and 1,000, the last with 200 ids. No ids make
  // no page and an empty result.
  for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead)
    pages.push_back(backend::execute(client->from(u"entity_instances"_s)
                                         .select(u"id, name:field_values->>0"_s)
                                         .in(u"id"_s, idList(ids.mid(start, kIdsPerRead)))));
  QHash<qint64, QString> names;
  // Awaited in the order sent, whichever answer comes first; the names go into a hash, so order
  // has no effect on the result.
  for (auto& page : pages) {
    const QJsonValue rows = co_await page;
    for (const QJsonValue& row : rows.toArray()) {
      const QJsonObject o = row.toObject();
      const QString name = o.value("name"_L1).toString().trimmed();
      // A blank name gets no entry, so it is treated like a client that was not found.
      if (!name.isEmpty()) names.insert(json::toInt64(o.value("id"_L1)), name);
    }
  }
  co_return names;
}

}  // namespace

// Fills the context in stages and returns early with what it has: nothing without a type, prefix
// and document flag without a possible client field, and the client slot only when the later reads
// succeed. The client names are left for fetchInstancesForTemplate, which knows which clients
// occur.
QCoro::Task<RecordLabelContext> RecordsGateway::recordLabelContext(qint64 recordTypeId,
                                                                    std::optional<CustomEntityRow> type) {
  const ServiceGuard alive(this);
  RecordLabelContext context;
  // A caller that already holds the type passes it in and saves this read.
  if (!type) {
    try {
      auto typeRead =
          m_client->from(u"custom_entities"_s)
              .select(
                  u"id, workspace_id, sigla, name, template_type, "
                  "custom_fields!custom_fields_entity_id_fkey(id, name, type, referenced_entity_id, selection_type)"_s)
              .eq(u"id"_s, recordTypeId);
      const QJsonValue row = co_await backend::maybeSingle(std::move(typeRead));
      // No matching row leaves `type` empty, the same as a failed read, and the context is then
      // returned blank.
      if (row.isObject()) type = backend::parse([&] { return CustomEntityRow::fromJson(row.toObject()); });
    } catch (const std::exception& error) {
      // Labels only: the records still list, under their plain ids.
      logFailure(u"Aviso: não foi possível buscar template %1: "_s.arg(recordTypeId), error);
    }
    alive.check();
  }
  if (!type) co_return context;

  // A missing and an empty sigla are treated alike: a type named "Pedido" without one gets
  // "Pedido" as its prefix.
  const QString sigla = type->sigla.value_or(QString());
  context.prefix = sigla.isEmpty() ? type->name : sigla;
  context.isDocumentType = type->isDocument();

  // A reference into `type`, which lives in this coroutine's frame and is not assigned again, so
  // it stays valid across the awaits below.
  const QList<CustomFieldRow>& fields = type->customFields;
  // Only a relation that holds a single record and names its target type can be the client field.
  // Ruling the others out here spares such types the reads below.
  const bool mayHaveClient = std::any_of(fields.cbegin(), fields.cend(), [](const CustomFieldRow& f) {
    return f.type == FieldType::relacionamento && !f.isMultiple() && f.referencedEntityId;
  });
  if (!mayHaveClient) co_return context;

  // The workspace's client type and the stock flags of linked types, read side by side; any
  // failure here only drops the client part of the labels.
  try {
    QString workspaceId = type->workspaceId.value_or(QString());
    // The type passed in may lack its workspace, and the client type is looked up within one.
    if (workspaceId.isEmpty()) {
      auto request = m_client->from(u"custom_entities"_s).select(u"workspace_id"_s).eq(u"id"_s, recordTypeId);
      const QJsonValue ws = co_await backend::maybeSingle(std::move(request));
      workspaceId = ws.toObject().value(u"workspace_id"_s).toString();
      alive.check();
    }
    // Started before the next await so that both reads run together. Each handles its own read
    // failure, giving an empty hash or no id, so one failing does not stop the other.
    auto flags = getStockFlags(ValueLayout::linkedTypesToCheck(fields).values());
    const std::optional<qint64> clientType = co_await getTemplateIdBySystemCode(workspaceId, kClientSystemCode);
    const QHash<qint64, bool> hasStock = co_await flags;
    // The slot stays empty when the workspace has no client type or no field points to it. It is a
    // position in a record's fieldValues, and the stock flags take part in working it out.
    if (clientType)
      if (const auto clientField = clientFieldId(fields, *clientType))
        context.clientSlot = ValueLayout::build(fields, hasStock).slotOf(*clientField);
  } catch (const std::exception& error) {
    // Labels only: the records still list, without their client part.
    logFailure(u"Aviso: cliente dos registros do template %1 indisponível: "_s.arg(recordTypeId), error);
  }
  co_return context;
}

QCoro::Task<QList<LabelledRecord>> RecordsGateway::getInstancesForTemplate(qint64 recordTypeId,
                                                                            std::optional<CustomEntityRow> type) {
  try {
    // Awaited inside the try block: returning the inner task without awaiting it would let its
    // exceptions pass this handler.
    co_return co_await fetchInstancesForTemplate(recordTypeId, std::move(type));
  } catch (const AppError& error) {
    logFailure(u"Erro em getInstancesForTemplate(%1): "_s.arg(recordTypeId), error);
    throw;
  }
}

QCoro::Task<QList<LabelledRecord>> RecordsGateway::fetchInstancesForTemplate(qint64 recordTypeId,
                                                                              std::optional<CustomEntityRow> type) {
  // The records' read is the long one: it runs while the label context is read.
  supabase::Client* client = m_client;
  auto records = readRecordRows(client, recordTypeId);
  // Read failures inside the context only thin out the labels, whereas a failure of the records'
  // read is thrown by the await on the next line.
  RecordLabelContext context = co_await recordLabelContext(recordTypeId, std::move(type));
  QList<EntityInstanceRow> rows = co_await records;

  if (context.isDocumentType && context.clientSlot) {
    // Only the clients the list refers to.
    QSet<qint64> seen;
    // The set keeps each client once, in order of first appearance: records pointing to 7, 7 and 9
    // ask for 7 and 9. A record too short to have the slot yields an empty text.
    QList<qint64> clientIds;
    for (const EntityInstanceRow& row : rows)
      if (const auto id = clientIdOf(QJsonValue(row.fieldValues.value(*context.clientSlot)));
          id && !seen.contains(*id)) {
        seen.insert(*id);
        clientIds << *id;
      }
    try {
      // `client` is the copy taken before the first await, so the gateway's own member is not read
      // this late.
      context.clientNames = co_await readClientNames(client, clientIds);
    } catch (const std::exception& error) {
      // Labels only: the records still list, without their clients' names.
      logFailure(u"Aviso: nomes dos clientes do template %1 indisponíveis: "_s.arg(recordTypeId), error);
    }
  }

  QList<LabelledRecord> labelled;
  labelled.reserve(rows.size());
  for (EntityInstanceRow& row : rows) {
    // Made before the row is moved into the list on the next line, since the label is read from
    // the row.
    QString label = recordLabel(row, context);
    labelled.append({std::move(row), std::move(label)});
  }
  co_return labelled;
}

// Gives the types as raw JSON with fields and tags, oldest first. Without a workspace it falls
// back to the first one among the signed-in user's memberships.
QCoro::Task<QList<QJsonObject>> RecordsGateway::getAllEntityTemplates(std::optional<QString> workspaceId) {
  const ServiceGuard alive(this);
  if (!workspaceId) {
    const auto user = m_client->auth().user();
    const QString userId = user ? user->id : QString();
    if (userId.isEmpty()) throw AppError::notSignedIn();
    TeamService team(m_client);
    const QList<WorkspaceRow> memberships = co_await team.getMemberships(userId);
    alive.check();
    if (memberships.isEmpty()) throw AppError(AppError::Kind::NotFound, u"Nenhuma empresa encontrada."_s);
    workspaceId = memberships.first().id;
  }
  // The name after the exclamation mark picks the foreign key to follow, so the embedded fields
  // are joined through that key even though custom_fields also has a referenced_entity_id column.
  auto request = m_client->from(u"custom_entities"_s)
                     .select(u"*, custom_fields!custom_fields_entity_id_fkey(*), tags(*)"_s)
                     .eq(u"workspace_id"_s, *workspaceId)
                     .order(u"created_at"_s, supabase::Ascending);
  const QJsonArray rows = co_await backend::selectAll(std::move(request));
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  co_return out;
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::recordTypesWithFields(QString workspaceId) {
  // Wrapped in an optional that is always set, so even an empty id is used as given and never
  // falls back to the user's first workspace.
  const std::optional<QString> workspace = std::move(workspaceId);
  const QList<QJsonObject> rows = co_await getAllEntityTemplates(workspace);
  co_return backend::parse([&] {
    QList<CustomEntityRow> types;
    types.reserve(rows.size());
    for (const QJsonObject& row : rows) types << CustomEntityRow::fromJson(row);
    return types;
  });
}

// Leaves out fields and tags to keep the reply small. A type read this way cannot yield a client
// slot in recordLabelContext, which needs the fields.
QCoro::Task<QList<QJsonObject>> RecordsGateway::getEntityTemplateHeaders(QString workspaceId) {
  auto request = m_client->from(u"custom_entities"_s)
                     .select(u"id, name, template_type, entity_category, system_code, icon_name, sigla"_s)
                     .eq(u"workspace_id"_s, workspaceId)
                     .order(u"created_at"_s, supabase::Ascending);
  const QJsonArray rows = co_await backend::selectAll(std::move(request));
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  co_return out;
}

// No value means either that no type has this code or that the read failed; a caller that must
// tell the two apart cannot use this.
QCoro::Task<std::optional<qint64>> RecordsGateway::getTemplateIdBySystemCode(QString workspaceId, QString systemCode) {
  try {
    auto request = m_client->from(u"custom_entities"_s)
                       .select(u"id"_s)
                       .eq(u"workspace_id"_s, workspaceId)
                       .eq(u"system_code"_s, systemCode);
    const QJsonValue row = co_await backend::maybeSingle(std::move(request));
    if (!row.isObject()) co_return std::nullopt;
    co_return json::toInt64(row.toObject().value(u"id"_s));
  } catch (const std::exception& error) {
    // Callers use the id to decorate (the client label, the client picker's type); the record
    // lists themselves report their own failures.
    logFailure(u"Erro ao buscar template por system_code (%1): "_s.arg(systemCode), error);
    co_return std::nullopt;
  }
}

QCoro::Task<QList<LabelledRecord>> RecordsGateway::getRecordsBySystemCode(QString workspaceId, QString systemCode) {
  const ServiceGuard alive(this);
  try {
    auto request = m_client->from(u"custom_entities"_s)
                       .select(u"id"_s)
                       .eq(u"workspace_id"_s, workspaceId)
                       .eq(u"system_code"_s, systemCode);
    const QJsonValue row = co_await backend::maybeSingle(std::move(request));
    // An unknown code is an ordinary case and gives an empty list. The look-up is done here and
    // not through getTemplateIdBySystemCode, whose swallowed failure would look the same as no
    // such type.
    if (!row.isObject()) co_return QList<LabelledRecord>{};
    // Needed before the next call, which runs on this object.
    alive.check();
    const qint64 templateId = json::toInt64(row.toObject().value(u"id"_s));
    co_return co_await getInstancesForTemplate(templateId);
  } catch (const std::exception& error) {
    logFailure(u"Erro ao buscar registros por system_code (%1): "_s.arg(systemCode), error);
    throw;
  }
}

// The throwing form: a caller can tell a failed read from types that were not found, which
// getTemplatesByIds cannot show.
QCoro::Task<QList<CustomEntityRow>> RecordsGateway::fetchTemplatesByIds(QList<qint64> recordTypeIds) {
  const QList<QJsonObject> rows =
      co_await rowsByIds(gateway::kRecordTypes, std::move(recordTypeIds), record_shapes::kTypeWithFields);
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::recordTypeHeaders(QString workspaceId) {
  const QList<QJsonObject> rows = co_await getEntityTemplateHeaders(std::move(workspaceId));
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<QHash<qint64, qint64>> RecordsGateway::fetchInstanceTemplateIds(QList<qint64> recordIds) {
  const QString columns = u"id, template_id"_s;
  const QList<QJsonObject> rows = co_await rowsByIds(gateway::kRecords, std::move(recordIds), columns);
  QHash<qint64, qint64> out;
  for (const QJsonObject& o : rows) {
    const QJsonValue id = o.value(u"id"_s);
    const QJsonValue type = o.value(u"template_id"_s);
    // A row without a numeric id or type is left out, so callers must expect a requested record to
    // have no entry.
    if (id.isDouble() && type.isDouble()) out.insert(json::toInt64(id), json::toInt64(type));
  }
  co_return out;
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::fetchInstancesByIds(QList<qint64> recordIds) {
  // Only part of the record is read: stock figures, times and fees are not among the columns, so
  // these rows must not be used as the source of a full save.
  const QString columns =
      u"id, workspace_id, template_id, tag_id, field_values, stockable_relationship_values, document_number"_s;
  const QList<QJsonObject> rows = co_await rowsByIds(gateway::kRecords, std::move(recordIds), columns);
  co_return backend::parseRows<EntityInstanceRow>(rows);
}

QCoro::Task<QList<CustomEntityRow>> RecordsGateway::getTemplatesByIds(QList<qint64> recordTypeIds) {
  try {
    // The ids are copied so that the handler can still list them in the log.
    co_return co_await fetchTemplatesByIds(recordTypeIds);
  } catch (const std::exception& error) {
    logFailure(u"Erro getTemplatesByIds %1: "_s.arg(idListText(recordTypeIds)), error);
    co_return QList<CustomEntityRow>{};
  }
}

QCoro::Task<QHash<qint64, qint64>> RecordsGateway::getInstanceTemplateIds(QList<qint64> recordIds) {
  try {
    co_return co_await fetchInstanceTemplateIds(recordIds);
  } catch (const std::exception& error) {
    logFailure(u"Erro getInstanceTemplateIds: "_s, error);
    // An empty hash stands for both a failed read and no match; fetchInstanceTemplateIds keeps
    // them apart by throwing.
    co_return QHash<qint64, qint64>{};
  }
}

QCoro::Task<QList<EntityInstanceRow>> RecordsGateway::getInstancesByIds(QList<qint64> recordIds) {
  try {
    // Passed as a copy, since the handler prints the ids after the read has failed.
    co_return co_await fetchInstancesByIds(recordIds);
  } catch (const std::exception& error) {
    logFailure(u"Erro getInstancesByIds %1: "_s.arg(idListText(recordIds)), error);
    co_return QList<EntityInstanceRow>{};
  }
}

// Throws on failure instead of returning 0, which would read as a type without records.
QCoro::Task<qint64> RecordsGateway::getInstanceCountForTemplate(qint64 recordTypeId) {
  try {
    auto request = m_client->from(u"entity_instances"_s).select(u"id"_s).eq(u"template_id"_s, recordTypeId);
    co_return co_await backend::count(std::move(request));
  } catch (const std::exception& error) {
    logFailure(u"Erro ao contar instâncias do template %1: "_s.arg(recordTypeId), error);
    throw;
  }
}

// One call counts the whole workspace, instead of one getInstanceCountForTemplate per type. A type
// the reply does not mention has no entry, so look it up with a default of 0.
QCoro::Task<QHash<qint64, qint64>> RecordsGateway::getInstanceCountsByTemplate(QString workspaceId) {
  try {
    const QJsonObject args{{u"p_workspace_id"_s, workspaceId}};
    auto request = m_client->rpc(u"record_counts_by_type"_s, args);
    const QJsonValue rows = co_await backend::execute(std::move(request));
    QHash<qint64, qint64> counts;
    for (const QJsonValue& row : rows.toArray()) {
      const QJsonObject o = row.toObject();
      counts.insert(json::toInt64(o.value(u"template_id"_s)), json::toInt64(o.value(u"record_count"_s)));
    }
    co_return counts;
  } catch (const std::exception& error) {
    logFailure(u"Erro ao contar instâncias por template do workspace %1: "_s.arg(workspaceId), error);
    throw;
  }
}

// Failures go to the caller without being logged here. The id is not asked back, so deleting a
// record that no longer exists ends like a successful delete. No InstanceSavedEvent is fired; the
// record is only marked as written, and only after the server has answered.
QCoro::Task<void> RecordsGateway::deleteRecordInstance(qint64 recordId) {
  auto request = m_client->from(u"entity_instances"_s).remove().eq(u"id"_s, recordId);
  co_await backend::execute(std::move(request));
  gateway::markRecordsWritten({recordId});
}

}  // namespace brivanta
