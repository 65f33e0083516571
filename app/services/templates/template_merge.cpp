/*
 * Compares a template with the record types a workspace already has and rewrites it to fit the
 * user's choices. The analyzer loads the existing types and sorts each template type into new or
 * conflicting; the field functions then say what a merge may do with a single field and where its
 * choice starts. Once a plan holds the decisions, rewriteTemplateForPlan applies the renames and
 * planForRewrittenTemplate gives the plan that goes with the result, so both must be fed the same
 * original plan.
 */
#include "services/templates/template_merge.h"

#include <QHash>
#include <QJsonArray>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/model_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"

using namespace Qt::StringLiterals;

namespace brivanta::templates {

// The client is not owned: the QPointer turns null if it is destroyed, and it is checked only when
// analyze runs.
TemplateMergeAnalyzer::TemplateMergeAnalyzer(supabase::Client* client) : m_client(client) {}

namespace {

// The byte-order mark needs its own test because QChar::isSpace does not count it as a space.
bool isBlankChar(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

bool isMoneyKind(const QString& kind) { return kind == u"valor"_s || kind == u"taxa"_s || kind == u"desconto"_s; }

}  // namespace

// For example " Clientes " becomes "clientes". A name of blanks only lets begin run up to end and
// gives an empty key.
QString nameKey(const QString& name) {
  qsizetype begin = 0, end = name.size();
  while (begin < end && isBlankChar(name.at(begin))) ++begin;
  while (end > begin && isBlankChar(name.at(end - 1))) --end;
  return name.mid(begin, end - begin).toLower();
}

// Field kinds are turned into their text names here, because candidateFields compares them
// directly with the template's fieldType text. A type stored without a category counts as "geral".
ExistingEntity ExistingEntity::fromRow(const CustomEntityRow& row) {
  ExistingEntity e;
  e.id = row.id;
  e.name = row.name;
  e.systemCode = row.systemCode;
  e.entityCategory = row.entityCategory.value_or(u"geral"_s);
  e.fieldOrder = row.fieldOrder;
  for (const CustomFieldRow& field : row.customFields) e.customFields.append({field.id, field.name, fieldTypeName(field.type)});
  return e;
}

void TemplateMergePlan::insert(const QString& name, const EntityMergeDecision& decision) {
  for (auto& entry : m_decisions)
    if (entry.first == name) {
      entry.second = decision;
      return;
    }
  m_decisions.append({name, decision});
}

// The pointer refers into the plan's own list, so a later insert may invalidate it. The comparison
// is exact: case and blanks matter, unlike with nameKey.
const EntityMergeDecision* TemplateMergePlan::decisionFor(const QString& name) const {
  for (const auto& entry : m_decisions)
    if (entry.first == name) return &entry.second;
  return nullptr;
}

// The parameters are taken by value so that they live in the coroutine frame; references could
// dangle once the caller moves on while the read is suspended.
QCoro::Task<TemplateMergeAnalysis> TemplateMergeAnalyzer::analyze(WorkspaceTemplate templ, QString workspaceId) {
  QList<ExistingEntity> existing;
  RecordsGateway gateway(requireClient(m_client));
  // Ordered by id so that "the later one wins" means the newer record type.
  const QList<CustomEntityRow> rows = co_await gateway.recordTypeSummaries(std::move(workspaceId));
  for (const CustomEntityRow& row : rows) existing.append(ExistingEntity::fromRow(row));
  co_return analyzeRows(templ, existing);
}

TemplateMergeAnalysis TemplateMergeAnalyzer::analyzeRows(const WorkspaceTemplate& templ,
                                                         const QList<ExistingEntity>& existing) {
  TemplateMergeAnalysis analysis;
  analysis.existing = existing;
  QHash<QString, int> index;
  std::optional<int> client;
  for (int i = 0; i < existing.size(); ++i) {
    // A later insert overwrites an equal key: if ids 3 and 8 are both called "Vendas", the index
    // ends up on 8. The client page below follows the opposite rule and keeps the first one found.
    index.insert(nameKey(existing.at(i).name), i);
    if (!client && existing.at(i).isClient()) client = i;
  }
  for (const TemplateEntityDef& entity : templ.entities) {
    // The client test comes before the name test, so a client type called "Pacientes" meets the
    // workspace's client page even if that is called "Clientes". If the workspace has no client
    // page, the type is compared by name like the others.
    if (entity.isClientEntity && client) {
      analysis.conflicts.append({entity, existing.at(*client), true});
      continue;
    }
    const auto hit = index.constFind(nameKey(entity.name));
    if (hit != index.constEnd()) analysis.conflicts.append({entity, existing.at(*hit), false});
    else analysis.newEntities.append(entity);
  }
  return analysis;
}

QString fieldKindLabel(const QString& kind) {
  static const QHash<QString, QString> labels{
      {u"texto"_s, u"Texto"_s},       {u"numerico"_s, u"Número"_s},     {u"valor"_s, u"Valor"_s},
      {u"taxa"_s, u"Taxa"_s},         {u"desconto"_s, u"Desconto"_s},   {u"data"_s, u"Data"_s},
      {u"hora"_s, u"Hora"_s},         {u"telefone"_s, u"Telefone"_s},   {u"cpfCnpj"_s, u"CPF/CNPJ"_s},
      {u"email"_s, u"E-mail"_s},      {u"url"_s, u"URL"_s},             {u"booleano"_s, u"Sim/Não"_s},
      {u"selecao"_s, u"Seleção"_s},   {u"relacionamento"_s, u"Relacionamento"_s},
      {u"estoque"_s, u"Estoque"_s},   {u"endereco"_s, u"Endereço"_s},   {u"imagem"_s, u"Imagem"_s},
  };
  return labels.value(kind, kind);
}

// The first matching rule wins, so order matters: an address reaches rule 4 only after rule 2 has
// ruled out an existing block. A "valor" field gets rule 3 in a "catalogo" type and rule 5
// elsewhere. The -2 looked up in fieldOrder marks the address block and is unrelated to the -2
// that defaultFieldChoice returns.
FieldRule fieldRuleFor(const TemplateFieldDef& field, const ExistingEntity& existing) {
  const QString& kind = field.fieldType;
  if (kind == u"estoque"_s) return {1, u"Bloco de estoque — não é mesclado automaticamente."_s};
  const bool hasAddress = existing.fieldOrder.contains(-2);
  if (kind == u"endereco"_s && hasAddress) return {2, u"A página já possui bloco de endereço."_s};
  if (existing.entityCategory == u"catalogo"_s && isMoneyKind(kind))
    return {3, u"Campos de "_s + fieldKindLabel(kind) + u" não são permitidos no catálogo."_s};
  if (kind == u"endereco"_s) return {4, {}};
  return {5, {}};
}

// An address is a block and not a custom field, so it has nothing to map onto and the list is
// empty.
QList<ExistingField> candidateFields(const TemplateFieldDef& field, const ExistingEntity& existing) {
  QList<ExistingField> out;
  if (field.fieldType == u"endereco"_s) return out;
  for (const ExistingField& f : existing.customFields)
    if (f.type == field.fieldType) out.append(f);
  return out;
}

// Starts on an existing field only if both kind and name key agree, taking the first such field. A
// template "Telefone" of kind "telefone" picks an existing "telefone " of that kind, but gives -1
// when the only namesake is of kind "texto".
qint64 defaultFieldChoice(const TemplateFieldDef& field, const ExistingEntity& existing) {
  const FieldRule rule = fieldRuleFor(field, existing);
  if (!rule.offersChoice()) return -2;
  if (rule.rule == 4) return -1;
  const QString key = nameKey(field.name);
  for (const ExistingField& f : candidateFields(field, existing))
    if (nameKey(f.name) == key) return f.id;
  return -1;
}

WorkspaceTemplate rewriteTemplateForPlan(const WorkspaceTemplate& templ, const TemplateMergePlan& plan) {
  QHash<QString, QString> renames;
  for (const auto& [key, decision] : plan.decisions()) {
    if (decision.resolution != ConflictResolution::rename) continue;
    // A new name that is blank after trimming is not recorded, so that record type keeps its name.
    const QString name = decision.newName.trimmed();
    if (!name.isEmpty()) renames.insert(key, name);
  }
  if (renames.isEmpty()) return templ;
  // Each name is looked up once, against the template's own spelling, so renames do not chain:
  // with A to B and B to C, a reference to A becomes B, not C.
  const auto pass = [&renames](const QString& name) { return renames.value(name, name); };

  QList<TemplateEntityDef> entities;
  // The loops here take copies by value, which leaves the caller's template unchanged while names
  // are replaced.
  for (TemplateEntityDef entity : templ.entities) {
    entity.name = pass(entity.name);
    for (TemplateFieldDef& field : entity.fields)
      if (field.referencedEntity) field.referencedEntity = pass(*field.referencedEntity);
    entities.append(entity);
  }
  QList<TemplateWorkflowDef> workflows;
  for (TemplateWorkflowDef workflow : templ.workflows) {
    for (TemplateWorkflowStepDef& step : workflow.steps) {
      step.documentEntityName = pass(step.documentEntityName);
      for (TemplateFieldMappingDef& mapping : step.mappings) mapping.sourceEntityName = pass(mapping.sourceEntityName);
    }
    workflows.append(workflow);
  }
  QList<TemplateCalendarSourceDef> sources;
  for (TemplateCalendarSourceDef source : templ.calendarSources) {
    source.entityName = pass(source.entityName);
    sources.append(source);
  }
  WorkspaceTemplate::Changes changes;
  changes.entities = entities;
  changes.workflows = workflows;
  changes.calendarSources = sources;
  return templ.copyWith(changes);
}

// Rename decisions are keyed by the old name, which the rewritten template no longer uses for a
// renamed type. Merge and skip decisions keep their keys and their order.
TemplateMergePlan planForRewrittenTemplate(const TemplateMergePlan& plan) {
  TemplateMergePlan out;
  for (const auto& [key, decision] : plan.decisions())
    if (decision.resolution != ConflictResolution::rename) out.insert(key, decision);
  return out;
}

}  // namespace brivanta::templates
