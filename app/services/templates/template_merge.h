#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"
#include "services/templates/template_definition.h"

namespace supabase {
class Client;
}

// Adding a template to a workspace that already has record types: what meets what (the
// analysis), what the user decided (the plan) and the template renamed to match the plan.
namespace brivanta::templates {

// The key both sides of a record-type or field-name comparison use: blanks (the byte-order mark
// included) cut at both ends, Unicode lower case. Accents and inner blanks still count.
QString nameKey(const QString& name);

struct ExistingField {
  qint64 id = 0;
  QString name;
  QString type = QStringLiteral("texto");
};

struct ExistingEntity {
  qint64 id = 0;
  QString name;
  std::optional<QString> systemCode;
  QString entityCategory = QStringLiteral("geral");
  QList<qint64> fieldOrder;
  QList<ExistingField> customFields;

  bool isClient() const { return systemCode == QStringLiteral("CLIENTE_PADRAO"); }
  // From a type read with its fields (id, name and kind of each).
  static ExistingEntity fromRow(const CustomEntityRow& row);
};

struct EntityConflict {
  TemplateEntityDef templateEntity;
  ExistingEntity existing;
  bool isClientAlias = false;
};

struct TemplateMergeAnalysis {
  QList<TemplateEntityDef> newEntities;
  QList<EntityConflict> conflicts;
  QList<ExistingEntity> existing;

  bool hasConflicts() const { return !conflicts.isEmpty(); }
};

enum class ConflictResolution { merge, rename, skip };
enum class FieldAction { createNew, mapExisting, skip };

struct FieldDecision {
  FieldAction action = FieldAction::skip;
  std::optional<qint64> existingFieldId;
};

struct EntityMergeDecision {
  ConflictResolution resolution = ConflictResolution::skip;
  QString newName;                        // rename
  std::optional<ExistingEntity> existing;  // merge, skip
  QMap<QString, FieldDecision> fieldDecisions;
};

// Decisions keyed by the template record type's name exactly as the template spells it, in
// insertion order; inserting under a known key replaces that decision in its place.
class TemplateMergePlan {
 public:
  void insert(const QString& name, const EntityMergeDecision& decision);
  const EntityMergeDecision* decisionFor(const QString& name) const;
  const QList<QPair<QString, EntityMergeDecision>>& decisions() const { return m_decisions; }
  bool isEmpty() const { return m_decisions.isEmpty(); }

 private:
  QList<QPair<QString, EntityMergeDecision>> m_decisions;
};

// Reads the workspace's record types with their fields; writes nothing.
class TemplateMergeAnalyzer {
 public:
  explicit TemplateMergeAnalyzer(supabase::Client* client);
  // Failures are AppError.
  QCoro::Task<TemplateMergeAnalysis> analyze(WorkspaceTemplate templ, QString workspaceId);
  // The sorting on rows already read (in id order).
  static TemplateMergeAnalysis analyzeRows(const WorkspaceTemplate& templ, const QList<ExistingEntity>& existing);

 private:
  QPointer<supabase::Client> m_client;
};

// What may happen to template field F against existing record type E.
struct FieldRule {
  int rule = 5;  // 1 stock block, 2 address present, 3 money kind in a catalogue, 4 address absent, 5 other
  QString note;  // rules 1-3: why there is no choice
  bool offersChoice() const { return rule >= 4; }
};
FieldRule fieldRuleFor(const TemplateFieldDef& field, const ExistingEntity& existing);
// The choice a merge starts on: an existing field id, -1 create (add the address block), -2 leave out.
qint64 defaultFieldChoice(const TemplateFieldDef& field, const ExistingEntity& existing);
// The existing fields a template field may map onto (same kind), in the record type's order.
QList<ExistingField> candidateFields(const TemplateFieldDef& field, const ExistingEntity& existing);
// The kind as the merge screens name it; the stored name for a kind outside the table.
QString fieldKindLabel(const QString& kind);

// The template with the record types chosen for a new name renamed, and every reference to them.
WorkspaceTemplate rewriteTemplateForPlan(const WorkspaceTemplate& templ, const TemplateMergePlan& plan);
// The plan without its rename decisions, for the rewritten template.
TemplateMergePlan planForRewrittenTemplate(const TemplateMergePlan& plan);

}  // namespace brivanta::templates
