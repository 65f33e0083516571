#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "services/templates/template_merge.h"

class QVBoxLayout;

namespace brivanta::templates {

// The editable choice for one conflict of the merge wizard.
struct ConflictState {
  EntityConflict conflict;
  ConflictResolution resolution = ConflictResolution::skip;
  QString renameText;
  std::optional<QString> error;
  // Field name -> an existing field id (1 or more), -1 create (add the address block), -2 leave out.
  QHash<QString, qint64> fieldChoices;
};

// The merge wizard's choices and the plan they make, apart from its widgets.
class TemplateMergeWizardState {
 public:
  TemplateMergeWizardState(WorkspaceTemplate templ, TemplateMergeAnalysis analysis);

  const WorkspaceTemplate& templ() const { return m_template; }
  const TemplateMergeAnalysis& analysis() const { return m_analysis; }
  QList<ConflictState>& states() { return m_states; }
  const QList<ConflictState>& states() const { return m_states; }

  // True when every rename has an acceptable name; sets or clears each state's error.
  bool validate();
  TemplateMergePlan buildPlan() const;
  // What the choice of conflict `index` means for the template's workflows and agendas: fields
  // a kept page gets so that they link, and those that cannot be linked (what uses them is
  // left out). Empty when every piece links as it is.
  QStringList linkNotes(int index) const;

 private:
  WorkspaceTemplate m_template;
  TemplateMergeAnalysis m_analysis;
  QList<ConflictState> m_states;
};

// The two dialogs of adding a template to a workspace. Neither touches the backend.
class TemplateMergeDialogs {
 public:
  // The wizard for an analysis with conflicts: the plan, or nothing when cancelled.
  static QCoro::Task<std::optional<TemplateMergePlan>> runWizard(QWidget* anchor, WorkspaceTemplate templ,
                                                                 TemplateMergeAnalysis analysis);
  // The confirmation for an analysis without conflicts: true to add.
  static QCoro::Task<bool> confirmAdd(QWidget* anchor, WorkspaceTemplate templ, QList<TemplateEntityDef> newEntities);
};

}  // namespace brivanta::templates
