#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/workflows_screen_parts.h"
#include "services/app_services.h"
#include "services/backend/create_key.h"

namespace brivanta {
class RealtimeRefreshMixin;
class WorkflowService;
}  // namespace brivanta

namespace brivanta::workflows {

// The executions screen "Atendimentos": it owns the parts of workflows_screen_parts.h (the
// loaded lists, the selection, the filters, the row titles, the run panel beside the list and
// the kanban's actions) and runs what crosses them: loading, choosing a run or a view,
// applying the filters, starting and duplicating runs.
class WorkflowsScreenState : public QObject {
  Q_OBJECT
 public:
  WorkflowsScreenState(AppServices* services, QString workspaceId, std::optional<qint64> initialExecutionId,
                       WorkflowScreenUi ui, QObject* parent = nullptr);
  ~WorkflowsScreenState() override;

  // Starts the first load; the screen calls it once it is built.
  void start();

  const QString& workspaceId() const { return m_workspaceId; }
  WorkflowService* service() const { return m_service.get(); }
  // The services the panels and editors this screen opens build theirs from.
  AppServices* services() const { return m_services; }

  RunLists* lists() const { return m_lists; }
  RunSelection* selection() const { return m_selection; }
  RunFilters* filters() const { return m_filters; }
  RunTitles* titles() const { return m_titles; }
  VisibleRunPanel* panel() const { return m_panel; }
  KanbanActions* kanban() const { return m_kanban; }

  // --- loading ---------------------------------------------------------------------------
  // Reads templates and both run lists; only the newest of overlapping loads applies.
  // Failures are shown, never thrown: the error view on a first load, a snack bar later.
  QCoro::Task<void> loadData();

  // --- filters ---------------------------------------------------------------------------
  void setSearchText(const QString& text);
  // The list again from the lists, the selection and the filters.
  void applyFilters();
  void clearAllFilters();
  void onWorkflowFilterChanged(std::optional<WorkflowRow> workflow);
  // "Aplicar": the step's values fetched when step-field filters exist, then the refilter.
  QCoro::Task<void> applyFilterSheet();

  // --- choosing a run or a view ----------------------------------------------------------
  void tapRow(qint64 executionId);
  QCoro::Task<void> reopenArchived(qint64 executionId);
  void handleArchived();
  void handleUnarchived();
  void closeTemplateManager();
  void chooseKanban(bool kanban);
  void selectView(bool archived, std::optional<int> step);
  // The host opens another run (the main layout's argument changed).
  QCoro::Task<void> openExecution(std::optional<qint64> executionId);
  // The board's edit button: the run in the list.
  void kanbanEditExecution(const WorkflowExecutionRow& run);
  // A failure the board reports, shown as the screen's own.
  void reportFromBoard(const QString& text, SnackKind kind) const { report(text, kind); }

  // --- starting and duplicating ----------------------------------------------------------
  QCoro::Task<void> startNewExecution();
  QCoro::Task<void> duplicateExecution(WorkflowExecutionRow run);
  QCoro::Task<void> duplicateSelected();

 signals:
  void changed();

 private:
  void report(const QString& text, SnackKind kind) const;
  void refilter(bool typing);
  // Back to the list of active or archived runs with none selected, after a run moved between them.
  void showRunList(bool archived);

  QPointer<AppServices> m_services;
  std::unique_ptr<WorkflowService> m_service;
  QString m_workspaceId;
  WorkflowScreenUi m_ui;
  RealtimeRefreshMixin* m_refresh = nullptr;
  backend::PendingCreateKeys m_runKeys;  // a start or copy pressed again after a failure is made once

  RunLists* m_lists = nullptr;
  RunSelection* m_selection = nullptr;
  RunFilters* m_filters = nullptr;
  RunTitles* m_titles = nullptr;
  VisibleRunPanel* m_panel = nullptr;
  KanbanActions* m_kanban = nullptr;
};

}  // namespace brivanta::workflows
