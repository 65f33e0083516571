/*
 * Reads and writes records and record types through the supabase client, largely as raw JSON rows.
 * Saving, counting, deleting, listing all types and reading stock flags let a failure reach the
 * caller; the other reads log it and return an empty result, so there an empty answer can also
 * mean a failed read. getInstancesForTemplate() is the central read: it works out how records are
 * labelled, fetches them in one procedure call and adds the label to each, and
 * getRecordsBySystemCode() leads into it. A successful save is announced on AppEventBus.
 */
#include "services/supabase_service.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>

#include <supabase/client.h>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "models/record_label.h"
#include "models/value_layout.h"
#include "services/app_event_bus.h"
#include "services/supabase_service_internal.h"

namespace brivanta {

using namespace gateway;

SupabaseService::SupabaseService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

// Creates the record when save.recordId is unset, otherwise overwrites it, and returns its id. The
// order is fixed: read the type's workspace, build one row for both cases, draw a number for a new
// document, write, then announce.
QCoro::Task<qint64> SupabaseService::saveRecordInstance(RecordInstanceSave save) {
  try {
    // The workspace is taken from the record type and not from the caller, so a record gets the
    // same workspace as its type.
    const QJsonValue type = co_await m_client->from(QStringLiteral("custom_entities"))
                                .select(QStringLiteral("workspace_id"))
                                .eq(QStringLiteral("id"), save.recordTypeId)
                                .single();

    QJsonObject fees;
    for (auto it = save.fieldFeeSelections.cbegin(); it != save.fieldFeeSelections.cend(); ++it)
      fees.insert(it.key(), json::orNull(it.value()));
    // An update writes the same columns as an insert, so a tag, number or stock information
    // missing from `save` clears the stored value. Callers have to pass the whole record, not just
    // what changed.
    QJsonObject row{
        {QStringLiteral("workspace_id"), type.toObject().value(QStringLiteral("workspace_id"))},
        {QStringLiteral("template_id"), save.recordTypeId},
        {QStringLiteral("tag_id"), json::orNull(save.tagId)},
        {QStringLiteral("field_values"), QJsonArray::fromStringList(save.fieldValues)},
        {QStringLiteral("stockable_relationship_values"), save.stockableRelationshipValues},
        {QStringLiteral("stock_info"), save.stockInfo ? QJsonValue(*save.stockInfo) : QJsonValue()},
        {QStringLiteral("document_number"), json::orNull(save.documentNumber)},
        {QStringLiteral("field_fee_selections"), fees},
    };
    // Written only for types with a client field, where null clears a removed client.
    if (save.hasClientField)
      row.insert(QStringLiteral("client_instance_id"), json::orNull(save.clientInstanceId));

    qint64 recordId = 0;
    if (!save.recordId) {
      // Only a new record draws a number, and only when the form supplied one; an update writes
      // save.documentNumber as given.
      if (save.documentNumber) {
        // The form's number was only provisional: the procedure's is the one stored, so members
        // saving documents of one type at once never share a number.
        const QJsonValue number =
            co_await m_client
                ->rpc(QStringLiteral("allocate_document_number"),
                      QJsonObject{{QStringLiteral("p_template_id"), save.recordTypeId}})
                .execute();
        // toInteger() returns its default for a number that is not whole, so asking with two
        // defaults exposes it: 12.5 yields 0 and 1 and is refused, a real 0 yields 0 and 0, and a
        // real 1 yields 1 and 1.
        if (!number.isDouble() || (number.toInteger(0) == 0 && number.toInteger(1) == 1))
          throw supabase::BackendError(0, QString(),
                                       QStringLiteral("Número de documento inválido recebido do servidor."));
        // Replaces the provisional number already placed in the row.
        row.insert(QStringLiteral("document_number"), number.toInteger());
      }
      const QJsonValue inserted = co_await m_client->from(QStringLiteral("entity_instances"))
                                      .insert(row)
                                      .select(QStringLiteral("id"))
                                      .single();
      recordId = requireId(inserted, "registro");
    } else {
      // Asking for the id back makes a vanished record visible: an update that matches no row is
      // no error to the server, it just returns an empty list.
      const QJsonValue updated = co_await m_client->from(QStringLiteral("entity_instances"))
                                     .update(row)
                                     .eq(QStringLiteral("id"), *save.recordId)
                                     .select(QStringLiteral("id"))
                                     .execute();
      requireWritten(updated, QStringLiteral("O registro não existe mais ou você não tem acesso a ele."));
      recordId = *save.recordId;
    }

    // Fired only after the write has been confirmed, so a listener that reloads finds the new
    // state; a failed save announces nothing.
    AppEventBus::instance().fire(InstanceSavedEvent(save.recordTypeId));
    co_return recordId;
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao salvar registro: "), error);
    // Rethrown unchanged, so the caller can still tell a BackendError from other failures.
    throw;
  }
}

// Ids without a row get no entry, and a null `has_stock` is stored as false. Failures are not
// caught here; getInstancesForTemplate() handles them for its own call.
QCoro::Task<QHash<qint64, bool>> SupabaseService::readHasStock(QList<qint64> recordTypeIds) {
  QHash<qint64, bool> hasStock;
  if (recordTypeIds.isEmpty()) co_return hasStock;
  const QJsonValue rows = co_await m_client->from(QStringLiteral("custom_entities"))
                              .select(QStringLiteral("id, has_stock"))
                              .in(QStringLiteral("id"), idList(recordTypeIds))
                              .execute();
  for (const QJsonValue& row : rows.toArray()) {
    const QJsonObject o = row.toObject();
    hasStock.insert(json::toInt64(o.value(QStringLiteral("id"))),
                    o.value(QStringLiteral("has_stock")).toBool(false));
  }
  co_return hasStock;
}

// Lists a type's records, each with its display label. A failed read before the procedure call
// costs only part of the labels and the list still comes; a failure of the call itself gives an
// empty list. `templateData`, when given, replaces the read of the type, so it should carry the
// same columns, and one it lacks weakens the labels.
QCoro::Task<QList<QJsonObject>> SupabaseService::getInstancesForTemplate(
    qint64 recordTypeId, std::optional<QJsonObject> templateData) {
  try {
    // The type's prefix, kind and fields, unless the caller has them.
    std::optional<QJsonObject> type = templateData;
    if (!type) {
      try {
        const QJsonValue row =
            co_await m_client->from(QStringLiteral("custom_entities"))
                .select(QStringLiteral(
                    "id, workspace_id, sigla, name, template_type, "
                    "custom_fields!custom_fields_entity_id_fkey(id, name, type, referenced_entity_id, selection_type)"))
                .eq(QStringLiteral("id"), recordTypeId)
                .maybeSingle();
        // When no row matches, `type` stays empty and the records are labelled from a default
        // context.
        if (row.isObject()) type = row.toObject();
      } catch (const std::exception& error) {
        logFailure(QStringLiteral("Aviso: não foi possível buscar template %1: ").arg(recordTypeId), error);
      }
    }

    RecordLabelContext context;
    if (type) {
      const QString sigla = type->value(QStringLiteral("sigla")).toString();
      // A missing `sigla` reads as an empty string, so it gives way to the name just as an empty
      // one does.
      context.prefix = sigla.isEmpty() ? type->value(QStringLiteral("name")).toString() : sigla;
      context.isDocumentType = type->value(QStringLiteral("template_type")).toString() == QLatin1String("documento");

      QList<SbCustomField> fields;
      const QJsonValue fieldRows = type->value(QStringLiteral("custom_fields"));
      for (const QJsonValue& f : fieldRows.toArray())
        if (f.isObject()) fields << SbCustomField::fromJson(f.toObject());
      // Only a single-valued relationship that points to another type can hold the client. Without
      // such a field the lookups below are skipped.
      const bool mayHaveClient = std::any_of(fields.cbegin(), fields.cend(), [](const SbCustomField& f) {
        return f.type == SbFieldType::relacionamento && !f.isMultiple() && f.referencedEntityId;
      });

      if (fieldRows.isArray() && mayHaveClient) {
        // The workspace's client type; any failure here only drops the client part of labels.
        try {
          QString workspaceId = type->value(QStringLiteral("workspace_id")).toString();
          // Type data passed in by a caller may lack the workspace, which then costs one more
          // read.
          if (workspaceId.isEmpty()) {
            const QJsonValue ws = co_await m_client->from(QStringLiteral("custom_entities"))
                                      .select(QStringLiteral("workspace_id"))
                                      .eq(QStringLiteral("id"), recordTypeId)
                                      .maybeSingle();
            workspaceId = ws.toObject().value(QStringLiteral("workspace_id")).toString();
          }
          const QJsonValue client = co_await m_client->from(QStringLiteral("custom_entities"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("workspace_id"), workspaceId)
                                        .eq(QStringLiteral("system_code"), kClientSystemCode)
                                        .maybeSingle();
          if (client.isObject()) {
            const qint64 clientTypeId = json::toInt64(client.toObject().value(QStringLiteral("id")));
            // The earlier test only showed that some suitable link exists; this one asks for the
            // field with the client type's id.
            if (const auto clientField = clientFieldId(fields, clientTypeId)) {
              QList<LayoutField> plain;
              for (const SbCustomField& f : fields) plain << ValueLayout::layoutField(f);
              QHash<qint64, bool> hasStock;
              try {
                // The slot comes from the value layout, not from the field's index in `fields`,
                // and the layout is built from which linked types keep stock. That is why these
                // flags are read before build() runs.
                hasStock = co_await readHasStock(ValueLayout::linkedTypesToCheck(plain).values());
              } catch (const std::exception&) {
                // Unreadable links count as not keeping stock.
              }
              context.clientSlot = ValueLayout::build(plain, hasStock).slotOf(*clientField);
            }
          }
        } catch (const std::exception& error) {
          logFailure(QStringLiteral("Aviso: cliente dos registros do template %1 indisponível: ").arg(recordTypeId),
                     error);
        }
      }
    }

    // Every record and its clients' names in one answer, past the 1000-row cap of a read.
    QJsonObject args{{QStringLiteral("p_template_id"), recordTypeId}};
    // The slot is sent only for a document type that has a client field; in other cases the
    // argument is left out of the call.
    if (context.isDocumentType && context.clientSlot)
      args.insert(QStringLiteral("p_client_slot"), *context.clientSlot);
    const QJsonValue answer = co_await m_client->rpc(QStringLiteral("records_list_instances"), args).execute();
    const QJsonObject names = answer.toObject().value(QStringLiteral("clientNames")).toObject();
    // JSON object keys are text, so each id is parsed back into a number: "42" becomes 42.
    for (auto it = names.begin(); it != names.end(); ++it)
      context.clientNames.insert(it.key().toLongLong(), it.value().toString());

    QList<QJsonObject> rows;
    const QJsonArray list = answer.toObject().value(QStringLiteral("rows")).toArray();
    rows.reserve(list.size());
    for (const QJsonValue& value : list) {
      QJsonObject row = value.toObject();
      // insert() replaces a value already stored under `header_value`, so the computed label wins
      // over one sent by the server.
      row.insert(QStringLiteral("header_value"), recordLabel(row, context));
      rows.append(std::move(row));
    }
    co_return rows;
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro em getInstancesForTemplate(%1): ").arg(recordTypeId), error);
    co_return QList<QJsonObject>{};
  }
}

// Failures reach the caller, including the one raised below when nobody is signed in. Without a
// workspace id, the workspace of one of the user's memberships is used.
QCoro::Task<QList<QJsonObject>> SupabaseService::getAllEntityTemplates(std::optional<QString> workspaceId) {
  if (!workspaceId) {
    const auto user = m_client->auth().user();
    const QString userId = user ? user->id : QString();
    // Raised without asking the server, but as the BackendError type that callers already handle
    // for refused requests.
    if (userId.isEmpty())
      throw supabase::BackendError(401, QStringLiteral("28000"), QStringLiteral("Usuário não autenticado."));
    // limit(1) goes with single(), which expects exactly one row: a user with two memberships
    // would otherwise make the read fail.
    const QJsonValue member = co_await m_client->from(QStringLiteral("workspace_members"))
                                  .select(QStringLiteral("workspace_id"))
                                  .eq(QStringLiteral("profile_id"), userId)
                                  .limit(1)
                                  .single();
    workspaceId = member.toObject().value(QStringLiteral("workspace_id")).toString();
  }
  // The embed names its foreign key, which PostgREST needs when two tables are linked in more than
  // one way. The oldest types come first.
  const QJsonArray rows =
      co_await m_client->from(QStringLiteral("custom_entities"))
          .select(QStringLiteral("*, custom_fields!custom_fields_entity_id_fkey(*), tags(*)"))
          .eq(QStringLiteral("workspace_id"), *workspaceId)
          .order(QStringLiteral("created_at"), supabase::Ascending)
          .selectAll();
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  co_return out;
}

// An unknown code and a failed read both give nothing; only the failure leaves a log line.
QCoro::Task<std::optional<qint64>> SupabaseService::getTemplateIdBySystemCode(QString workspaceId,
                                                                             QString systemCode) {
  try {
    const QJsonValue row = co_await m_client->from(QStringLiteral("custom_entities"))
                               .select(QStringLiteral("id"))
                               .eq(QStringLiteral("workspace_id"), workspaceId)
                               .eq(QStringLiteral("system_code"), systemCode)
                               .maybeSingle();
    if (!row.isObject()) co_return std::nullopt;
    co_return json::toInt64(row.toObject().value(QStringLiteral("id")));
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao buscar template por system_code (%1): ").arg(systemCode), error);
    co_return std::nullopt;
  }
}

// Finds the type by its code, then lets getInstancesForTemplate() list the records. Only the id is
// handed on, so that method reads the type's label data itself.
QCoro::Task<QList<QJsonObject>> SupabaseService::getRecordsBySystemCode(QString workspaceId, QString systemCode) {
  try {
    const QJsonValue row = co_await m_client->from(QStringLiteral("custom_entities"))
                               .select(QStringLiteral("id"))
                               .eq(QStringLiteral("workspace_id"), workspaceId)
                               .eq(QStringLiteral("system_code"), systemCode)
                               .maybeSingle();
    if (!row.isObject()) co_return QList<QJsonObject>{};
    co_return co_await getInstancesForTemplate(json::toInt64(row.toObject().value(QStringLiteral("id"))));
  } catch (const std::exception& error) {
    // This covers the type lookup; a failed listing has already been logged and turned into an
    // empty list by getInstancesForTemplate().
    logFailure(QStringLiteral("Erro ao buscar registros por system_code (%1): ").arg(systemCode), error);
    co_return QList<QJsonObject>{};
  }
}

// No order is requested and unknown ids are simply absent, so match the results by id, not by
// their position in `recordTypeIds`.
QCoro::Task<QList<SbCustomEntity>> SupabaseService::getTemplatesByIds(QList<qint64> recordTypeIds) {
  if (recordTypeIds.isEmpty()) co_return QList<SbCustomEntity>{};
  try {
    const QJsonValue rows = co_await m_client->from(QStringLiteral("custom_entities"))
                                .select(QStringLiteral("*, custom_fields!custom_fields_entity_id_fkey(*)"))
                                .in(QStringLiteral("id"), idList(recordTypeIds))
                                .execute();
    QList<SbCustomEntity> out;
    for (const QJsonValue& row : rows.toArray()) out << SbCustomEntity::fromJson(row.toObject());
    co_return out;
  } catch (const std::exception& error) {
    // An exception while converting one row lands here too and discards the types already read.
    logFailure(QStringLiteral("Erro getTemplatesByIds %1: ").arg(idListText(recordTypeIds)), error);
    co_return QList<SbCustomEntity>{};
  }
}

// Maps each record id found to the id of its type; ids that match no record have no entry.
QCoro::Task<QHash<qint64, qint64>> SupabaseService::getInstanceTemplateIds(QList<qint64> recordIds) {
  QHash<qint64, qint64> out;
  if (recordIds.isEmpty()) co_return out;
  try {
    const QJsonValue rows = co_await m_client->from(QStringLiteral("entity_instances"))
                                .select(QStringLiteral("id, template_id"))
                                .in(QStringLiteral("id"), idList(recordIds))
                                .execute();
    for (const QJsonValue& row : rows.toArray()) {
      const QJsonObject o = row.toObject();
      const QJsonValue id = o.value(QStringLiteral("id"));
      const QJsonValue type = o.value(QStringLiteral("template_id"));
      // A row whose `template_id` is null is left out, so the caller sees no entry instead of a
      // made-up type id.
      if (id.isDouble() && type.isDouble()) out.insert(json::toInt64(id), json::toInt64(type));
    }
    co_return out;
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro getInstanceTemplateIds: "), error);
    co_return QHash<qint64, qint64>{};
  }
}

// Only the columns named below are requested. Stock information, the client link and the fee
// selections are not among them, so do not save a record back from this result.
QCoro::Task<QList<SbEntityInstance>> SupabaseService::getInstancesByIds(QList<qint64> recordIds) {
  if (recordIds.isEmpty()) co_return QList<SbEntityInstance>{};
  try {
    const QJsonValue rows =
        co_await m_client->from(QStringLiteral("entity_instances"))
            .select(QStringLiteral(
                "id, workspace_id, template_id, tag_id, field_values, stockable_relationship_values, document_number"))
            .in(QStringLiteral("id"), idList(recordIds))
            .execute();
    QList<SbEntityInstance> out;
    for (const QJsonValue& row : rows.toArray()) out << SbEntityInstance::fromJson(row.toObject());
    co_return out;
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro getInstancesByIds %1: ").arg(idListText(recordIds)), error);
    co_return QList<SbEntityInstance>{};
  }
}

QCoro::Task<qint64> SupabaseService::getInstanceCountForTemplate(qint64 recordTypeId) {
  try {
    co_return co_await m_client->from(QStringLiteral("entity_instances"))
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("template_id"), recordTypeId)
        .count();
  } catch (const std::exception& error) {
    logFailure(QStringLiteral("Erro ao contar instâncias do template %1: ").arg(recordTypeId), error);
    // Thrown on instead of answering 0, which would read as a type without records.
    throw;
  }
}

// The server's answer is not examined, so an id that matches nothing ends like a completed delete.
// Failures reach the caller without a log line from here, and no event is fired.
QCoro::Task<void> SupabaseService::deleteRecordInstance(qint64 recordId) {
  co_await m_client->from(QStringLiteral("entity_instances"))
      .remove()
      .eq(QStringLiteral("id"), recordId)
      .execute();
}

}  // namespace brivanta
