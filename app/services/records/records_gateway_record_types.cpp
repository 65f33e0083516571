// Record-type persistence: types with their fields, display order, tags and statuses, the
// rewrites of stored records that field and option changes call for, and the client type.
#include <QDebug>

#include <QSet>

#include <exception>

#include <supabase/client.h>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "models/value_layout.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_internal.h"

namespace brivanta {

using namespace gateway;
// GCC 12 cannot keep a braced initializer list alive across co_await ("array used as
// initializer"), so JSON built with braces is built in a statement of its own first.
using namespace Qt::StringLiterals;

// Saves, changes and removes record types with their fields, tags and statuses, and starts the
// rewriting of stored records that such changes need. A template save runs as a series of separate
// requests in a fixed order: type, fields, display order, tags, renamed statuses, then deletions;
// progress is noted on the way so that a failure can report how far it came. Rewrites of field
// values are handed to backend functions, while a record's slot positions are worked out through
// readTypeValueLayout. Methods that use the service again after an await hold a ServiceGuard and
// check it first. The default client type is built apart from this, with its own cleanup.
QCoro::Task<qint64> RecordsGateway::upsertField(qint64 recordTypeId, CustomField field, QString workspaceId,
                                                QString createKey) {
  QJsonObject row = customFieldRow(recordTypeId, field);
  // The id decides between insert and update. The workspace is added only to a new row, so an
  // update leaves that column alone, and createKey plays no part in it.
  if (isUnsavedId(field.id)) {
    row.insert(u"workspace_id"_s, workspaceId);
    const QJsonValue inserted = co_await backend::insertOneOnce(m_client, u"custom_fields"_s, row, createKey, u"id"_s);
    co_return requireId(inserted, "campo");
  }
  // Asking for the id makes the reply list the row that was changed. Without it, an update of a
  // field deleted in the meantime would match nothing and still look like a success.
  auto request = m_client->from(u"custom_fields"_s).update(row).eq(u"id"_s, field.id).select(u"id"_s);
  const QJsonValue updated = co_await backend::execute(std::move(request));
  requireWritten(updated, u"O campo \"%1\" não existe mais."_s.arg(field.name));
  // An edited field returns its own id, so the caller can collect ids in one list without caring
  // which branch ran.
  co_return field.id;
}

// Runs the save and turns an AppError into an EntityTemplateSaveError that also carries the
// progress made. Other exceptions pass through as they are. The written pointer is filled only on
// success and must stay valid until the task ends.
QCoro::Task<qint64> RecordsGateway::saveOrUpdateEntityTemplate(EntityTemplateSave save,
                                                                EntityTemplateSaveProgress* written) {
  EntityTemplateSaveProgress progress;
  std::optional<AppError> failure;
  try {
    const qint64 typeId = co_await writeEntityTemplate(save, progress);
    if (written) *written = progress;
    co_return typeId;
  } catch (const AppError& error) {
    // The error is copied out because the new exception is thrown after the handler, where the
    // caught one no longer exists.
    failure = error;
  }
  throw EntityTemplateSaveError(*failure, progress);
}

QCoro::Task<qint64> RecordsGateway::writeEntityTemplate(const EntityTemplateSave& save,
                                                         EntityTemplateSaveProgress& progress) {
  const ServiceGuard alive(this);
  // Built once before the first await and used by both branches, so a new type and an edited one
  // are written from the same columns.
  const QJsonObject row = save.typeRow();
  // The type and each field it adds are keyed by the save's key: sent again after a lost
  // answer, the save finds what the first attempt made instead of making it twice.
  const QString createKey = save.clientKey.isEmpty() ? backend::newCreateKey() : save.clientKey;
  qint64 typeId = 0;
  if (!save.existingId) {
    const QJsonValue inserted =
        co_await backend::insertOneOnce(m_client, u"custom_entities"_s, row, createKey, u"id"_s);
    alive.check();  // the screen that asked has gone: its answer is dropped unread
    typeId = requireId(inserted, "tipo de registro");
    // Noted at once, since any later step may fail and the caller then needs the id of the type
    // that already exists. For an edited type this member is not set.
    progress.typeId = typeId;
  } else {
    typeId = *save.existingId;
    auto typeUpdate = m_client->from(u"custom_entities"_s).update(row).eq(u"id"_s, typeId).select(u"id"_s);
    const QJsonValue updated = co_await backend::execute(std::move(typeUpdate));
    requireWritten(updated, u"Este tipo de registro não existe mais."_s);
    alive.check();
  }

  // Fields in layout order, address fields included; then the display order, once every
  // field has its id.
  const QList<CustomField> fields = save.fieldsToWrite();
  // Fields are written one at a time, so that fieldIds[i] is the id of fields[i]. The display
  // order below is computed from that list and would be wrong if the two fell out of step.
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const CustomField& field = fields.at(i);
    // The key depends on the field's position: three fields use 1, 2 and 3. A retry with the same
    // client key must therefore keep the fields in the same order, or a new field could be matched
    // with the row of another.
    const QString fieldKey = backend::rowCreateKey(createKey, i + 1);
    auto fieldId = co_await upsertField(typeId, field, save.workspaceId, fieldKey);
    progress.fieldIds.append(std::move(fieldId));
    alive.check();
  }
  // The order refers to fields by id, and new fields have none until the loop has finished, which
  // is why it takes an update of its own.
  const QJsonObject orderUpdate{{u"field_order"_s, save.fieldOrder(progress.fieldIds)}};
  auto update = m_client->from(u"custom_entities"_s).update(orderUpdate).eq(u"id"_s, typeId);
  co_await backend::execute(std::move(update));
  alive.check();

  for (qsizetype i = 0; i < save.tags.size(); ++i) {
    const Tag& tag = save.tags.at(i);
    const QJsonObject tagRow = save.tagRow(typeId, tag);
    // Both branches append to tagIds, so that list follows the order of save.tags, as the field
    // ids follow the fields.
    if (isUnsavedId(tag.id)) {
      // Keyed apart from the fields' keys (those count up from 1).
      const QString tagKey = backend::rowCreateKey(createKey, -(i + 1));
      const QJsonValue inserted = co_await backend::insertOneOnce(m_client, u"tags"_s, tagRow, tagKey, u"id"_s);
      progress.tagIds.append(requireId(inserted, "etiqueta"));
    } else {
      auto tagUpdate = m_client->from(u"tags"_s).update(tagRow).eq(u"id"_s, tag.id);
      co_await backend::execute(std::move(tagUpdate));
      progress.tagIds.append(tag.id);
    }
    alive.check();
  }

  // A type that was just inserted has no records with an old status to move, so only edits come
  // here.
  if (save.existingId && !save.statusRenames.isEmpty()) {
    co_await moveRenamedStatuses(typeId, save.statusRenames);
    alive.check();
  }

  // Deleted fields and the realignment of every stored record go together.
  if (!save.fieldIdsToDelete.isEmpty()) {
    // Deletion waits until the remaining fields and their order are stored, so a failure in an
    // earlier step leaves the old fields and their values in place.
    co_await deleteFieldsAndRealign(typeId, save.fieldIdsToDelete);
    alive.check();
  }

  // Deleted tags.
  if (!save.tagIdsToDelete.isEmpty()) {
    auto request = m_client->from(u"tags"_s).remove().in(u"id"_s, idList(save.tagIdsToDelete));
    co_await backend::execute(std::move(request));
  }
  co_return typeId;
}

// Builds the list of updates first and then sends them one by one. For the swap A -> B and B -> A
// the steps are A -> parking0, B -> parking1, parking0 -> B, parking1 -> A; a lone A -> C needs a
// single step.
QCoro::Task<void> RecordsGateway::moveRenamedStatuses(qint64 typeId, QList<std::pair<QString, QString>> renames) {
  // A chain or swap (A -> B while B -> A) would merge documents if renamed in place, so when
  // a new name is also an old one every rename first goes through a text no status can have.
  QSet<QString> olds;
  for (const auto& [from, to] : renames) olds.insert(from);
  bool crossing = false;
  // One name on both sides is enough to send every real rename by way of the parking text, even
  // those that are not part of the chain.
  for (const auto& [from, to] : renames) crossing = crossing || olds.contains(to);
  const QString parking = u"\u0001renaming\u0001"_s;
  QList<std::pair<QString, QString>> steps;
  for (int i = 0; i < renames.size(); ++i) {
    const auto& [from, to] = renames.at(i);
    // The index gives each rename its own parking text, so the second pass can tell the parked
    // groups apart. Renames to the same name are left out of both passes.
    if (from != to) steps.append({from, crossing ? parking + QString::number(i) : to});
  }
  if (crossing)
    for (int i = 0; i < renames.size(); ++i)
      if (renames.at(i).first != renames.at(i).second)
        steps.append({parking + QString::number(i), renames.at(i).second});
  // The steps must run in this order, one after the other: a new name may be taken only when all
  // records have left the old ones.
  const ServiceGuard alive(this);
  for (const auto& [from, to] : steps) {
    alive.check();
    const QJsonObject values{{u"status"_s, to}};
    // The type id is part of the filter because status names are plain text: another type may use
    // the same word, and its records must stay untouched.
    auto request =
        m_client->from(u"entity_instances"_s).update(values).eq(u"template_id"_s, typeId).eq(u"status"_s, from);
    co_await backend::execute(std::move(request));
  }
}

// Works out which slot of field_values belongs to which field. It reads just the field columns
// that are asked for here and leaves the computing to readValueLayout, which is a member of this
// service, hence the guard before it.
QCoro::Task<ValueLayout> RecordsGateway::readTypeValueLayout(qint64 recordTypeId) {
  const ServiceGuard alive(this);
  auto request = m_client->from(u"custom_fields"_s)
                     .select(u"id, type, selection_type, referenced_entity_id"_s)
                     .eq(u"entity_id"_s, recordTypeId);
  const QJsonValue fieldRows = co_await backend::execute(std::move(request));
  const QList<CustomFieldRow> fields = backend::parse([&fieldRows] {
    QList<CustomFieldRow> read;
    for (const QJsonValue& f : fieldRows.toArray()) read << CustomFieldRow::fromJson(f.toObject());
    return read;
  });
  alive.check();
  co_return co_await readValueLayout(fields);
}

// Looks in the two places where a field can keep data: first the stockable values, then its slot
// in field_values. One matching record is enough, so both reads stop at a single row.
QCoro::Task<bool> RecordsGateway::fieldHasData(qint64 recordTypeId, qint64 fieldId) {
  const ServiceGuard alive(this);
  // Stockable values: an entry of this field whose items hold at least one object.
  const QJsonArray stockEntry{QJsonObject{{u"fieldId"_s, fieldId}, {u"items"_s, QJsonArray{QJsonObject()}}}};
  auto read = m_client->from(u"entity_instances"_s)
                  .select(u"id"_s)
                  .eq(u"template_id"_s, recordTypeId)
                  .contains(u"stockable_relationship_values"_s, QVariant::fromValue(stockEntry))
                  .limit(1);
  const QJsonValue stockRows = co_await backend::execute(std::move(read));
  if (!stockRows.toArray().isEmpty()) co_return true;
  alive.check();

  const ValueLayout layout = co_await readTypeValueLayout(recordTypeId);
  alive.check();
  const std::optional<int> slot = layout.slotOf(fieldId);
  // A field without a slot has no place in field_values, so the stock check above has already
  // given the whole answer.
  if (!slot) co_return false;
  // The double arrow reads the slot as text, so slot 3 gives "field_values->>3". A JSON null
  // becomes a database null that way, and no filter below matches it.
  const QString path = u"field_values->>"_s + QString::number(*slot);
  auto request = m_client->from(u"entity_instances"_s)
                     .select(u"id"_s)
                     .eq(u"template_id"_s, recordTypeId)
                     .filter(path, u"match"_s, u"\\S"_s)
                     .neq(path, u"[]"_s)
                     .neq(path, u"null"_s)
                     .limit(1);
  const QJsonValue valueRows = co_await backend::execute(std::move(request));
  co_return !valueRows.toArray().isEmpty();
}

QCoro::Task<qint64> RecordsGateway::countInstancesWithStatus(qint64 recordTypeId, QString status) {
  auto request =
      m_client->from(u"entity_instances"_s).select(u"id"_s).eq(u"template_id"_s, recordTypeId).eq(u"status"_s, status);
  co_return co_await backend::count(std::move(request));
}

QCoro::Task<void> RecordsGateway::deleteEntityTemplate(qint64 recordTypeId) {
  // The deleted id is asked back so that a type that was already gone is reported instead of
  // passing for a success.
  auto request = m_client->from(u"custom_entities"_s).remove().eq(u"id"_s, recordTypeId).select(u"id"_s);
  const QJsonValue deleted = co_await backend::execute(std::move(request));
  requireWritten(deleted, u"Este tipo de registro não existe mais."_s);
}

QCoro::Task<std::optional<CustomEntityRow>> RecordsGateway::getTemplateBySystemCode(QString workspaceId,
                                                                                     QString systemCode) {
  // Only the id and the name are read, so the returned row is good for finding the type, not for
  // showing its settings.
  auto request = m_client->from(u"custom_entities"_s)
                     .select(u"id, name"_s)
                     .eq(u"workspace_id"_s, workspaceId)
                     .eq(u"system_code"_s, systemCode)
                     .limit(1);
  const QJsonValue row = co_await backend::maybeSingle(std::move(request));
  // Anything but an object means that no type carries this code, which is a normal answer here and
  // not an error.
  if (!row.isObject()) co_return std::nullopt;
  co_return backend::parse([&row] { return CustomEntityRow::fromJson(row.toObject()); });
}

QCoro::Task<int> RecordsGateway::renameFieldOptions(qint64 fieldId, QMap<QString, QString> renames) {
  // Renames that change nothing are dropped. If none are left, the method returns 0 without a
  // request; otherwise the whole map goes out in one call.
  QJsonObject map;
  for (auto it = renames.cbegin(); it != renames.cend(); ++it)
    if (it.key() != it.value()) map.insert(it.key(), it.value());
  if (map.isEmpty()) co_return 0;
  try {
    const QJsonObject args{{u"p_field_id"_s, fieldId}, {u"p_renames"_s, map}};
    auto request = m_client->rpc(u"change_field_option"_s, args);
    const QJsonValue rewritten = co_await backend::execute(std::move(request));
    co_return static_cast<int>(rewritten.toInteger());
  } catch (const AppError& error) {
    logFailure(u"Erro na migração de opções (campo %1): "_s.arg(fieldId), error);
    // A bare throw passes on the very exception that was caught, so the caller sees the original
    // error after it has been logged.
    throw;
  }
}

QCoro::Task<int> RecordsGateway::deleteFieldsAndRealign(qint64 recordTypeId, QList<qint64> fieldIds) {
  // With no fields to delete, no record needs realigning, and the backend is not called.
  if (fieldIds.isEmpty()) co_return 0;
  QJsonArray ids;
  for (qint64 id : fieldIds) ids.append(id);
  try {
    // One call names the type and all the fields together, so records are not realigned once per
    // field. The number that comes back is returned as the count of rewritten records.
    const QJsonObject args{{u"p_entity_id"_s, recordTypeId}, {u"p_field_ids"_s, ids}};
    auto request = m_client->rpc(u"delete_custom_fields"_s, args);
    const QJsonValue rewritten = co_await backend::execute(std::move(request));
    co_return static_cast<int>(rewritten.toInteger());
  } catch (const std::exception& error) {
    logFailure(u"Erro ao realinhar field_values após exclusão: "_s, error);
    throw;
  }
}

QCoro::Task<int> RecordsGateway::propagateSelectionOptionChange(bool multiple, std::optional<QString> newOption,
                                                                 QString oldOption, qint64 recordTypeId, int slot) {
  Q_UNUSED(multiple);  // the backend reads the field's own selection type
  if (slot < 0) co_return 0;
  const ServiceGuard alive(this);
  try {
    // The field that holds the slot; the backend then rewrites every record of the type in
    // one transaction, finding the slot again under the type's lock.
    const ValueLayout layout = co_await readTypeValueLayout(recordTypeId);
    // Valid slots run from 0 to slotCount() - 1: with four slots, 3 is the last and 4 returns 0.
    // The check also keeps at() below within its range.
    if (slot >= layout.slotCount()) co_return 0;
    alive.check();

    // The caller knows a position, but the backend wants a field id, so the slot is translated
    // here. A missing new option is sent as JSON null.
    const QJsonObject args{{u"p_field_id"_s, layout.slotFieldIds().at(slot)},
                           {u"p_old"_s, oldOption},
                           {u"p_new"_s, json::orNull(newOption)}};
    auto request = m_client->rpc(u"change_field_option"_s, args);
    const QJsonValue rewritten = co_await backend::execute(std::move(request));
    co_return static_cast<int>(rewritten.toInteger());
  } catch (const std::exception& error) {
    logFailure(u"Erro ao propagar mudança de opção (template %1): "_s.arg(recordTypeId), error);
    throw;
  }
}

QCoro::Task<void> RecordsGateway::updateFieldOptions(qint64 fieldId, QStringList options) {
  // Replaces the field's list of options and nothing else; values already stored in records stay
  // as they are. changeFieldOption is the one that sends the list together with an old and a new
  // text.
  const QJsonObject values{{u"options"_s, QJsonArray::fromStringList(options)}};
  auto request = m_client->from(u"custom_fields"_s).update(values).eq(u"id"_s, fieldId).select(u"id"_s);
  const QJsonValue updated = co_await backend::execute(std::move(request));
  requireWritten(updated, u"O campo não existe mais."_s);
}

QCoro::Task<int> RecordsGateway::changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                                   std::optional<QString> newText) {
  // All four arguments are always sent, with an empty optional as JSON null. The backend picks a
  // function by its argument names, so leaving out a key would ask for a different one;
  // renameFieldOptions calls the same name with other arguments.
  const QJsonObject args{{u"p_field_id"_s, fieldId},
                         {u"p_old"_s, json::orNull(oldText)},
                         {u"p_new"_s, json::orNull(newText)},
                         {u"p_options"_s, QJsonArray::fromStringList(options)}};
  auto request = m_client->rpc(u"change_field_option"_s, args);
  const QJsonValue rewritten = co_await backend::execute(std::move(request));
  // Every record of the type may have been rewritten.
  noteRecordsWritten();
  co_return static_cast<int>(rewritten.toInteger());
}

QCoro::Task<qint64> RecordsGateway::createDefaultClientEntity(QString workspaceId) {
  // Only the client is used, copied before the first await: it outlives this service, and
  // the type must be completed or removed even when the screen that asked has closed.
  supabase::Client* const client = m_client;
  // Declared outside the try block because the cleanup needs it: an empty value means that no type
  // id was obtained, so there is nothing to remove.
  std::optional<qint64> typeId;
  std::exception_ptr failure;
  try {
    // Inserted deletable and marked required only once complete, so that a failure halfway
    // can remove it and a later attempt is not blocked by a half-built client type.
    const QJsonObject typeRow{
        {u"workspace_id"_s, workspaceId},
        {u"name"_s, u"Cliente"_s},
        {u"description"_s, u"Cadastro de clientes (Obrigatório para Documentos)"_s},
        {u"icon_name"_s, u"group"_s},
        {u"template_type"_s, u"entidade"_s},
        {u"has_stock"_s, false},
        {u"system_code"_s, kClientSystemCode},
        {u"is_deletable"_s, true},
        {u"entity_category"_s, u"contato"_s},
    };
    auto typeInsert = client->from(u"custom_entities"_s).insert(typeRow).select(u"id"_s);
    const QJsonValue inserted = co_await backend::single(std::move(typeInsert));
    typeId = requireId(inserted, "tipo Cliente");

    struct MainField {
      const char* name;
      const char* type;
      bool required;
      bool identifier;
      bool longText;
    };
    // The names also serve as keys further down. A name changed here must be changed in fieldOrder
    // too, or the lookup there gives 0 instead of an id.
    static constexpr MainField kMain[] = {
        {"Nome", "texto", true, true, false},
        {"CPF/CNPJ", "cpfCnpj", false, false, false},
        {"Telefone", "telefone", false, false, false},
        {"E-mail", "email", false, false, false},
        {"Data de Nascimento", "data", false, false, false},
        {"Observações", "texto", false, false, true},
    };
    QJsonArray mainRows;
    for (const MainField& f : kMain)
      mainRows.append(QJsonObject{{u"entity_id"_s, *typeId},
                                  {u"name"_s, QString::fromUtf8(f.name)},
                                  {u"type"_s, QString::fromLatin1(f.type)},
                                  {u"is_required"_s, f.required},
                                  {u"is_identifier"_s, f.identifier},
                                  {u"is_long_text"_s, f.longText}});
    auto fieldsInsert = client->from(u"custom_fields"_s).insert(mainRows).select(u"id, name"_s);
    const QJsonValue mainIds = co_await backend::execute(std::move(fieldsInsert));
    // The new ids are matched by name and not by position, so the result does not depend on the
    // order in which the reply lists the rows.
    QHash<QString, qint64> idByName;
    for (const QJsonValue& row : mainIds.toArray())
      idByName.insert(row.toObject().value(u"name"_s).toString(), json::toInt64(row.toObject().value(u"id"_s)));
    // Six is the number of entries in kMain and has to change with it. Stopping here keeps missing
    // ids out of the display order.
    if (idByName.size() < 6) throw backend::invalidReply(u"Campos do Cliente não foram criados."_s);

    // These fields are inserted without asking for their ids: the display order holds one entry,
    // kAddressBlockOrderId, for the whole address block.
    static constexpr std::pair<const char*, const char*> kAddress[] = {
        {"Rua / Avenida", "texto"}, {"Número", "texto"}, {"Bairro", "texto"},     {"Cidade", "texto"},
        {"Estado", "texto"},        {"CEP", "telefone"}, {"Complemento", "texto"}};
    QJsonArray addressRows;
    for (const auto& [name, type] : kAddress)
      addressRows.append(QJsonObject{{u"entity_id"_s, *typeId},
                                     {u"name"_s, QString::fromUtf8(name)},
                                     {u"type"_s, QString::fromLatin1(type)},
                                     {u"is_required"_s, false},
                                     {u"is_identifier"_s, false}});
    auto insertion = client->from(u"custom_fields"_s).insert(addressRows);
    co_await backend::execute(std::move(insertion));

    const QJsonArray fieldOrder{
        idByName.value(u"Nome"_s),       idByName.value(u"CPF/CNPJ"_s),           idByName.value(u"Telefone"_s),
        idByName.value(u"E-mail"_s),     idByName.value(u"Data de Nascimento"_s), kAddressBlockOrderId,
        idByName.value(u"Observações"_s)};
    // The order and the end of the deletable state go into one update, so the type does not become
    // required before its order is stored.
    const QJsonObject completed{{u"field_order"_s, fieldOrder}, {u"is_deletable"_s, false}};
    auto typeUpdate = client->from(u"custom_entities"_s).update(completed).eq(u"id"_s, *typeId);
    co_await backend::execute(std::move(typeUpdate));
    co_return *typeId;
  } catch (const std::exception& error) {
    logFailure(u"Erro ao criar Cliente padrão: "_s, error);
    // When no type was made, the error goes straight to the caller. Otherwise it is kept, since
    // the removal below has to come first.
    if (!typeId) throw;
    failure = std::current_exception();  // clean up below: no co_await inside a handler
  }
  try {
    auto request = client->from(u"custom_entities"_s).remove().eq(u"id"_s, *typeId);
    co_await backend::execute(std::move(request));
  } catch (const std::exception& cleanup) {
    // A failed removal is only logged: the caller should learn why the creation failed, not why
    // the cleanup did.
    logFailure(u"Erro ao desfazer Cliente padrão incompleto: "_s, cleanup);
  }
  // Reached only after a failure, since the success path has already returned the id; the first
  // error is thrown again unchanged.
  std::rethrow_exception(failure);
}

}  // namespace brivanta
