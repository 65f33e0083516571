// Record-type persistence: types with their fields, display order, tags and statuses, the
// rewrites of stored records that field and option changes call for, and the client type.
#include <QDebug>

#include <exception>

#include <supabase/client.h>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "services/supabase_service.h"
#include "services/supabase_service_internal.h"

namespace brivanta {

using namespace gateway;

namespace {

// Whether an object has an id decides between insert and update for the type row, its fields and
// its tags.
bool hasId(const QJsonObject& o) {
  const QJsonValue id = o.value(QStringLiteral("id"));
  return !json::isAbsent(id);
}

// A value that is present goes through with its own JSON type, so the row gets what the caller put
// there.
QJsonValue valueOr(const QJsonObject& o, const char* key, const QJsonValue& fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return json::isAbsent(v) ? fallback : v;
}

}  // namespace

QCoro::Task<qint64> SupabaseService::upsertField(qint64 recordTypeId, QJsonObject field) {
  // The same full row serves insert and update, so a key missing from an edited field resets its
  // column instead of keeping the stored value. For example {"id": 12, "name": "Cor"} gives field
  // 12 the type "texto", an empty options array and a null selection_type. Callers must therefore
  // pass the complete field.
  const QJsonObject row{
      {QStringLiteral("entity_id"), recordTypeId},
      {QStringLiteral("name"), field.value(QStringLiteral("name")).toString()},
      {QStringLiteral("type"), valueOr(field, "type", QStringLiteral("texto"))},
      {QStringLiteral("is_required"), valueOr(field, "isRequired", false)},
      {QStringLiteral("is_identifier"), valueOr(field, "isIdentifier", false)},
      {QStringLiteral("is_long_text"), valueOr(field, "isLongText", QJsonValue())},
      {QStringLiteral("options"), valueOr(field, "options", QJsonArray())},
      {QStringLiteral("selection_type"), valueOr(field, "selectionType", QJsonValue())},
      {QStringLiteral("referenced_entity_id"), valueOr(field, "referencedEntityId", QJsonValue())},
      {QStringLiteral("financial_type"), valueOr(field, "financialType", QStringLiteral("nenhum"))},
      {QStringLiteral("contributes_to_total"), valueOr(field, "contributesToTotal", false)},
  };
  if (!hasId(field)) {
    const QJsonValue inserted =
        co_await m_client->from(QStringLiteral("custom_fields")).insert(row).select(QStringLiteral("id")).single();
    co_return requireId(inserted, "campo");
  }
  // An update whose filter matches no row is not an error in itself. Asking for the ids of the
  // changed rows gives requireWritten the means to notice a field that is gone.
  const qint64 fieldId = json::toInt64(field.value(QStringLiteral("id")));
  const QJsonValue updated = co_await m_client->from(QStringLiteral("custom_fields"))
                                 .update(row)
                                 .eq(QStringLiteral("id"), fieldId)
                                 .select(QStringLiteral("id"))
                                 .execute();
  requireWritten(updated, QStringLiteral("O campo \"%1\" não existe mais.").arg(row.value(QStringLiteral("name")).toString()));
  co_return fieldId;
}

// Saves a type in dependent steps: the type row first, because fields and tags carry its id, then
// the fields, whose ids make up field_order, then the tags, with deletions last. The awaits run
// one after another, and an exception in one step skips those after it.
QCoro::Task<qint64> SupabaseService::saveOrUpdateEntityTemplate(EntityTemplateSave save) {
  // 1. The type row. system_code, is_deletable and next_document_number are never written
  // here: an update keeps them, a new type takes the backend's defaults.
  QJsonObject row{
      {QStringLiteral("workspace_id"), save.workspaceId},
      {QStringLiteral("name"), save.name},
      {QStringLiteral("description"), json::orNull(save.description)},
      {QStringLiteral("icon_name"), save.iconName},
      {QStringLiteral("template_type"), save.templateType},
      {QStringLiteral("has_stock"), save.hasStock},
      {QStringLiteral("is_service"), save.isService},
      {QStringLiteral("sigla"), json::orNull(save.sigla)},
      {QStringLiteral("entity_category"), save.entityCategory},
  };
  // With no statuses given the key stays out of the row, so an update leaves the stored
  // document_statuses alone.
  if (save.documentStatuses) row.insert(QStringLiteral("document_statuses"), *save.documentStatuses);

  qint64 typeId = 0;
  // An existing entity without an id counts as new, just like none at all.
  if (!save.existingEntity || !hasId(*save.existingEntity)) {
    const QJsonValue inserted =
        co_await m_client->from(QStringLiteral("custom_entities")).insert(row).select(QStringLiteral("id")).single();
    typeId = requireId(inserted, "tipo de registro");
  } else {
    typeId = json::toInt64(save.existingEntity->value(QStringLiteral("id")));
    const QJsonValue updated = co_await m_client->from(QStringLiteral("custom_entities"))
                                   .update(row)
                                   .eq(QStringLiteral("id"), typeId)
                                   .select(QStringLiteral("id"))
                                   .execute();
    requireWritten(updated, QStringLiteral("Este tipo de registro não existe mais."));
  }

  // 3. Fields in layout order, building the display order: -1 the stock block, -2 the address
  // block (whose fields are stored but not listed).
  QJsonArray fieldOrder;
  // Awaiting each upsert in turn keeps fieldOrder in layout order. A layout of field 7, the stock
  // block, the address block and a new field stored as 31 gives [7, -1, -2, 31]. An item of
  // another kind adds nothing.
  for (const QJsonValue& itemValue : save.layoutItems) {
    const QJsonObject item = itemValue.toObject();
    const QString kind = item.value(QStringLiteral("type")).toString();
    if (kind == QLatin1String("stock_block")) {
      fieldOrder.append(kStockBlockOrderId);
    } else if (kind == QLatin1String("address_block")) {
      fieldOrder.append(kAddressBlockOrderId);
      for (const QJsonValue& f : item.value(QStringLiteral("fields")).toArray())
        co_await upsertField(typeId, f.toObject());
    } else if (kind == QLatin1String("field")) {
      // A new field has no id until this call returns, which is why field_order needs a second
      // update of the type row after the loop.
      fieldOrder.append(co_await upsertField(typeId, item.value(QStringLiteral("field")).toObject()));
    }
  }

  // 4.
  co_await m_client->from(QStringLiteral("custom_entities"))
      .update(QJsonObject{{QStringLiteral("field_order"), fieldOrder}})
      .eq(QStringLiteral("id"), typeId)
      .execute();

  // 5. Tags.
  for (const QJsonValue& tagValue : save.tags) {
    const QJsonObject tag = tagValue.toObject();
    // A tag is also written whole: one edited without colorValue gets the colour of a default Tag,
    // not the one it had.
    const QJsonObject tagRow{
        {QStringLiteral("entity_id"), typeId},
        {QStringLiteral("workspace_id"), save.workspaceId},
        {QStringLiteral("name"), tag.value(QStringLiteral("name")).toString()},
        {QStringLiteral("color_value"), valueOr(tag, "colorValue", static_cast<qint64>(Tag().colorValue))},
        {QStringLiteral("icon_name"), valueOr(tag, "iconName", QStringLiteral("label_outline"))},
    };
    if (!hasId(tag)) {
      co_await m_client->from(QStringLiteral("tags")).insert(tagRow).execute();
    } else {
      co_await m_client->from(QStringLiteral("tags"))
          .update(tagRow)
          .eq(QStringLiteral("id"), json::toInt64(tag.value(QStringLiteral("id"))))
          .execute();
    }
  }

  // 6-7. Deleted fields and the realignment of every stored record go together.
  if (!save.fieldIdsToDelete.isEmpty()) co_await deleteFieldsAndRealign(typeId, save.fieldIdsToDelete);

  // 8.
  if (!save.tagIdsToDelete.isEmpty()) {
    // Deleting after the tag loop means that an id found in both save.tags and tagIdsToDelete ends
    // up removed.
    co_await m_client->from(QStringLiteral("tags"))
        .remove()
        .in(QStringLiteral("id"), idList(save.tagIdsToDelete))
        .execute();
  }
  co_return typeId;
}

// Leaves the work to one database function, so that the field rows and the values stored in
// records change in a single transaction. An empty list returns 0 without a call.
QCoro::Task<int> SupabaseService::deleteFieldsAndRealign(qint64 recordTypeId, QList<qint64> fieldIds) {
  if (fieldIds.isEmpty()) co_return 0;
  QJsonArray ids;
  for (qint64 id : fieldIds) ids.append(id);
  try {
    const QJsonValue rewritten =
        co_await m_client
            ->rpc(QStringLiteral("records_delete_fields"),
                  QJsonObject{{QStringLiteral("p_entity_id"), recordTypeId}, {QStringLiteral("p_field_ids"), ids}})
            .execute();
    co_return static_cast<int>(rewritten.toInteger());
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao realinhar field_values após exclusão: "), error);
    // Rethrown unchanged after logging, so saveOrUpdateEntityTemplate stops before it deletes
    // tags.
    throw;
  }
}

// Passes the old and new option to one database function that rewrites the stored records. The
// field's own options list is not sent here; updateFieldOptions replaces that in a separate call.
QCoro::Task<int> SupabaseService::propagateSelectionOptionChange(bool multiple, std::optional<QString> newOption,
                                                                 QString oldOption, qint64 recordTypeId,
                                                                 int slot) {
  // A negative slot, such as the -1 of a failed index search, points at no position, so nothing is
  // sent.
  if (slot < 0) co_return 0;
  try {
    const QJsonValue rewritten =
        co_await m_client
            ->rpc(QStringLiteral("records_propagate_option"),
                  QJsonObject{{QStringLiteral("p_template_id"), recordTypeId},
                              {QStringLiteral("p_slot"), slot},
                              {QStringLiteral("p_multiple"), multiple},
                              {QStringLiteral("p_old"), oldOption},
                              {QStringLiteral("p_new"), json::orNull(newOption)}})
            .execute();
    co_return static_cast<int>(rewritten.toInteger());
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao propagar mudança de opção (template %1): ").arg(recordTypeId), error);
    throw;
  }
}

// Replaces the whole options array, so the caller must pass the complete list and not just the
// changed entry.
QCoro::Task<void> SupabaseService::updateFieldOptions(qint64 fieldId, QStringList options) {
  const QJsonValue updated = co_await m_client->from(QStringLiteral("custom_fields"))
                                 .update(QJsonObject{{QStringLiteral("options"), QJsonArray::fromStringList(options)}})
                                 .eq(QStringLiteral("id"), fieldId)
                                 .select(QStringLiteral("id"))
                                 .execute();
  requireWritten(updated, QStringLiteral("O campo não existe mais."));
}

// Builds the client type in stages: the type row, six main fields, seven address fields, then the
// display order. Success returns from inside the try; a failure after the first stage falls
// through to the removal at the end, and the first error is then rethrown.
QCoro::Task<qint64> SupabaseService::createDefaultClientEntity(QString workspaceId) {
  // Declared outside the try because it also tells the handler whether there is a row to remove.
  std::optional<qint64> typeId;
  std::exception_ptr failure;
  try {
    // Inserted deletable and marked required only once complete, so that a failure halfway
    // can remove it and a later attempt is not blocked by a half-built client type.
    const QJsonValue inserted =
        co_await m_client->from(QStringLiteral("custom_entities"))
            .insert(QJsonObject{
                {QStringLiteral("workspace_id"), workspaceId},
                {QStringLiteral("name"), QStringLiteral("Cliente")},
                {QStringLiteral("description"), QStringLiteral("Cadastro de clientes (Obrigatório para Documentos)")},
                {QStringLiteral("icon_name"), QStringLiteral("group")},
                {QStringLiteral("template_type"), QStringLiteral("entidade")},
                {QStringLiteral("has_stock"), false},
                {QStringLiteral("system_code"), kClientSystemCode},
                {QStringLiteral("is_deletable"), true},
                {QStringLiteral("entity_category"), QStringLiteral("contato")},
            })
            .select(QStringLiteral("id"))
            .single();
    typeId = requireId(inserted, "tipo Cliente");

    struct MainField {
      const char* name;
      const char* type;
      bool required;
      bool identifier;
      bool longText;
    };
    // Entries read name, type, required, identifier, long text. Names hold accented letters and
    // are decoded as UTF-8, while the type codes are plain ASCII, for which fromLatin1 is enough.
    static constexpr MainField kMain[] = {
        {"Nome", "texto", true, true, false},       {"CPF/CNPJ", "cpfCnpj", false, false, false},
        {"Telefone", "telefone", false, false, false}, {"E-mail", "email", false, false, false},
        {"Data de Nascimento", "data", false, false, false}, {"Observações", "texto", false, false, true},
    };
    QJsonArray mainRows;
    for (const MainField& f : kMain)
      mainRows.append(QJsonObject{{QStringLiteral("entity_id"), *typeId},
                                  {QStringLiteral("name"), QString::fromUtf8(f.name)},
                                  {QStringLiteral("type"), QString::fromLatin1(f.type)},
                                  {QStringLiteral("is_required"), f.required},
                                  {QStringLiteral("is_identifier"), f.identifier},
                                  {QStringLiteral("is_long_text"), f.longText}});
    // Names come back with the ids so that the two can be paired without relying on the order of
    // the returned rows. This needs the names in kMain to be distinct and spelled the same way in
    // fieldOrder below.
    const QJsonValue mainIds = co_await m_client->from(QStringLiteral("custom_fields"))
                                   .insert(mainRows)
                                   .select(QStringLiteral("id, name"))
                                   .execute();
    QHash<QString, qint64> idByName;
    for (const QJsonValue& row : mainIds.toArray())
      idByName.insert(row.toObject().value(QStringLiteral("name")).toString(),
                      json::toInt64(row.toObject().value(QStringLiteral("id"))));
    // Six is the number of entries in kMain and must change with it. QHash::value gives 0 for a
    // missing name, so without this test a 0 could land in field_order in place of an id.
    if (idByName.size() < 6)
      throw supabase::BackendError(0, QString(), QStringLiteral("Campos do Cliente não foram criados."));

    static constexpr std::pair<const char*, const char*> kAddress[] = {
        {"Rua / Avenida", "texto"}, {"Número", "texto"}, {"Bairro", "texto"},     {"Cidade", "texto"},
        {"Estado", "texto"},        {"CEP", "telefone"}, {"Complemento", "texto"}};
    QJsonArray addressRows;
    for (const auto& [name, type] : kAddress)
      addressRows.append(QJsonObject{{QStringLiteral("entity_id"), *typeId},
                                     {QStringLiteral("name"), QString::fromUtf8(name)},
                                     {QStringLiteral("type"), QString::fromLatin1(type)},
                                     {QStringLiteral("is_required"), false},
                                     {QStringLiteral("is_identifier"), false}});
    // No ids are requested here, since the display order refers to these fields through
    // kAddressBlockOrderId alone.
    co_await m_client->from(QStringLiteral("custom_fields")).insert(addressRows).execute();

    // A field added to kMain appears in the display order only if it is named here too.
    const QJsonArray fieldOrder{idByName.value(QStringLiteral("Nome")),
                                idByName.value(QStringLiteral("CPF/CNPJ")),
                                idByName.value(QStringLiteral("Telefone")),
                                idByName.value(QStringLiteral("E-mail")),
                                idByName.value(QStringLiteral("Data de Nascimento")),
                                kAddressBlockOrderId,
                                idByName.value(QStringLiteral("Observações"))};
    // One update sets the order and clears is_deletable, so the type cannot become required while
    // its order is still missing.
    co_await m_client->from(QStringLiteral("custom_entities"))
        .update(QJsonObject{{QStringLiteral("field_order"), fieldOrder}, {QStringLiteral("is_deletable"), false}})
        .eq(QStringLiteral("id"), *typeId)
        .execute();
    co_return *typeId;
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao criar Cliente padrão: "), error);
    if (!typeId) throw;
    failure = std::current_exception();  // clean up below: no co_await inside a handler
  }
  // The removal has its own try so that an error in it is logged and does not replace the first
  // one, which the caller receives.
  try {
    co_await m_client->from(QStringLiteral("custom_entities")).remove().eq(QStringLiteral("id"), *typeId).execute();
  } catch (const std::exception& cleanup) {
    logFailure(QStringLiteral("Erro ao desfazer Cliente padrão incompleto: "), cleanup);
  }
  std::rethrow_exception(failure);
}

}  // namespace brivanta
