#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "services/templates/template_definition.h"
#include "services/templates/template_merge.h"

// What adding a template to a workspace will do, worked out before anything is written: each
// template page is created, merged into an existing page or kept as it is, and every workflow
// mapping and calendar source is tied to the field of the page it names, or left out with the
// reason. The server writes the plan in one transaction; the report says what it did.
namespace brivanta::templates {

enum class PageFate { created, merged, kept };

struct PlannedField {
  TemplateFieldDef def;
  std::optional<qint64> existingId;  // the page's own field; else the field is added
};

struct PlannedPage {
  TemplateEntityDef entity;
  PageFate fate = PageFate::created;
  std::optional<ExistingEntity> existing;
  QList<PlannedField> fields;  // the simple fields linked or added, in template order
  int addressBlocks = 0;       // address blocks added
  QStringList addedForLinks;   // a kept page's fields added because a workflow or agenda needs them
  QMap<QString, QString> unlinkable;  // needed field -> why it cannot be linked

  const PlannedField* field(const QString& name) const;
};

struct TemplateApplyPlan {
  QString templateName;
  QList<PlannedPage> pages;
  QList<TemplateWorkflowDef> workflows;         // the mappings that cannot be linked taken out
  QList<TemplateCalendarSourceDef> sources;     // those whose date field is linked
  QStringList leftOut;                          // each piece left out, with why

  const PlannedPage* page(const QString& name) const;
  // The procedure's argument (see supabase/migrations: apply_workspace_template).
  QJsonObject toJson(bool samples = true) const;
};

// `existing`: the workspace's record types with their fields. Without a merge plan a page that
// exists (by name, or the client page) is kept. A kept page is matched field by field on name
// and kind; a field a workflow or agenda needs and the page lacks is added to it.
TemplateApplyPlan resolveApplyPlan(const WorkspaceTemplate& templ, const QList<ExistingEntity>& existing,
                                   const std::optional<TemplateMergePlan>& mergePlan);

// What one apply did, from its plan and the server's answer.
struct TemplateApplyReport {
  QString templateName;
  // `kept`: pages left as they were; `keptExtended`: pages kept that still gained the fields a
  // workflow or agenda links to.
  QStringList created, merged, kept, keptExtended;
  int fieldsAdded = 0;
  QStringList workflowsCreated, workflowsUpdated, workflowsUnchanged;
  QStringList sourcesCreated, sourcesExisting;
  QStringList leftOut;

  static TemplateApplyReport from(const TemplateApplyPlan& plan, const QJsonObject& answer);
  // Whether everything the template offers is in the workspace now.
  bool complete() const { return leftOut.isEmpty(); }
  bool wroteSomething() const;
  // One paragraph in the user's words: pages, workflows and agendas, and what was left out.
  QString message() const;
};

// The message of an apply that failed: nothing of it is in the workspace.
QString applyFailureMessage(const QString& templateName, const QString& reason);

}  // namespace brivanta::templates
