/*
 * Creates record types with their fields, inserts records of them and builds workflow steps, using
 * the client the caller passes. createType comes first, because the ids it returns are what
 * insertRecord and stepsOf take and what a later relation field refers to. The two functions that
 * write wait for their insert's answer before returning, so a fixture can be set up in plain
 * sequence. stepsOf reaches no backend; it only builds rows in memory.
 */
#pragma once

// Record types, records and workflow templates written straight to the local backend, for the
// workflow service's integration tests and its benchmark.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <supabase/client.h>

#include "models/rows/workflow.h"
#include "records_backend.h"

namespace workflow_testing {

using records_testing::wait;

// The constructor is not explicit, so a list of fields can name a plain "texto" field by its
// QString alone.
struct FieldSpec {
  FieldSpec(QString name, QString type = QStringLiteral("texto"), std::optional<qint64> referencedType = std::nullopt,
            bool multiple = false)
      : name(std::move(name)), type(std::move(type)), referencedType(referencedType), multiple(multiple) {}
  QString name;
  QString type;
  // Written to the row only when set; the type it names must have been created before, since its
  // id comes from that insert.
  std::optional<qint64> referencedType;
  // Read only for "relacionamento" and "selecao" fields, where it picks "multipla" or "unica"; on
  // other types it has no effect.
  bool multiple = false;
};

struct TypeIds {
  qint64 id = 0;
  QList<qint64> fields;  // in the order given
};

// Two inserts in a fixed order: the type first, then its fields in a single batch, since every
// field row carries the new type's id.
inline TypeIds createType(supabase::Client& client, const QString& workspaceId, const QString& name,
                          const QString& templateType, const QList<FieldSpec>& fields, int nextNumber = 1,
                          bool hasStock = false) {
  const QJsonObject type{{"workspace_id", workspaceId},
                         {"name", name},
                         {"template_type", templateType},
                         {"next_document_number", nextNumber},
                         {"has_stock", hasStock}};
  TypeIds ids;
  ids.id = wait(client.from("custom_entities").insert(type).select("id").single()).toObject().value("id").toInteger();
  if (fields.isEmpty()) return ids;
  QJsonArray rows;
  for (const FieldSpec& f : fields) {
    QJsonObject row{{"entity_id", ids.id}, {"workspace_id", workspaceId}, {"name", f.name}, {"type", f.type}};
    if (f.referencedType) row.insert("referenced_entity_id", *f.referencedType);
    if (f.type == QLatin1String("relacionamento") || f.type == QLatin1String("selecao"))
      row.insert("selection_type", f.multiple ? "multipla" : "unica");
    rows.append(row);
  }
  // The ids are appended in the order the answer lists them, which callers rely on to match
  // fields[i] with the i-th spec.
  for (const QJsonValue& r : wait(client.from("custom_fields").insert(rows).select("id").execute()).toArray())
    ids.fields << r.toObject().value("id").toInteger();
  return ids;
}

// The values are stored as one array of strings with no field ids beside them, so callers must
// keep them in a deliberate order.
inline qint64 insertRecord(supabase::Client& client, const QString& workspaceId, qint64 typeId,
                           const QStringList& values) {
  const QJsonObject row{
      {"workspace_id", workspaceId}, {"template_id", typeId}, {"field_values", QJsonArray::fromStringList(values)}};
  return wait(client.from("entity_instances").insert(row).select("id").single()).toObject().value("id").toInteger();
}

// A nullopt id is passed on as it is, giving a step with no type id.
inline QList<brivanta::WorkflowStepRow> stepsOf(const QList<std::optional<qint64>>& typeIds) {
  QList<brivanta::WorkflowStepRow> steps;
  for (const auto& id : typeIds) steps << brivanta::WorkflowStepRow{id, std::nullopt, {}};
  return steps;
}

}  // namespace workflow_testing
