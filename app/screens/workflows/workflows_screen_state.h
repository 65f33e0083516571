#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "services/backend/create_key.h"
#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/execution_filters.h"
#include "screens/workflows/run_panel_handle.h"
#include "screens/workflows/workflow_common.h"
#include "screens/workflows/workflow_run_state.h"
#include "services/app_services.h"

class QTimer;

namespace brivanta {
class RealtimeRefreshMixin;
class WorkflowService;
}  // namespace brivanta

namespace brivanta::workflows {

// What the state asks of the screen it belongs to: dialogs, messages and the off-screen run
// panel. Tests give doubles.
struct WorkflowScreenUi {
  // "Selecione o Fluxo"; none when closed without a choice.
  std::function<QCoro::Task<std::optional<WorkflowRow>>(QList<WorkflowRow>)> chooseWorkflow;
  // The record picker over a record type; none when cancelled.
  std::function<QCoro::Task<std::optional<qint64>>(qint64 typeId)> pickRecord;
  std::function<void(const QString& text, SnackKind kind)> snack;
  // The modal progress indicator that a tap outside does not close.
  std::function<void()> openProgress;
  std::function<void()> closeProgress;
  // "Preencher próxima etapa?"; true only on "Preencher".
  std::function<QCoro::Task<bool>()> confirmCopyMapped;
  // Builds the off-screen run panel for a run (none when panels cannot be built); the state
  // deletes it when the action ends.
  std::function<RunPanelHandle*(qint64 executionId, std::optional<int> displayStep)> buildOffscreenPanel;
  // What the run panels the screen makes open (tests answer their dialogs).
  RunPanelUi runPanel;
};

// The executions screen "Atendimentos": the loaded runs and templates, what is selected, the
// filters, the row titles and the operations of the list, the pipeline and the kanban.
class WorkflowsScreenState : public QObject {
  Q_OBJECT
 public:
  // Waits of the off-screen panel's readiness before a kanban action gives up.
  static constexpr int kPanelReadyTimeoutMs = 10000;

  WorkflowsScreenState(AppServices* services, QString workspaceId, std::optional<qint64> initialExecutionId,
                              WorkflowScreenUi ui, QObject* parent = nullptr);
  ~WorkflowsScreenState() override;

  // Starts the first load; the screen calls it once it is built.
  void start();

  const QString& workspaceId() const { return m_workspaceId; }
  WorkflowService* service() const { return m_service.get(); }
  // The services the panels and editors this screen opens build theirs from.
  AppServices* services() const { return m_services; }

  // --- loaded data and selection ---------------------------------------------------------
  const QList<WorkflowExecutionRow>& executions() const { return m_executions; }
  const QList<WorkflowExecutionRow>& archivedExecutions() const { return m_archivedExecutions; }
  const QList<WorkflowRow>& workflows() const { return m_workflows; }
  const QList<WorkflowExecutionRow>& filteredExecutions() const { return m_filteredExecutions; }
  const std::optional<WorkflowRow>& selectedWorkflow() const { return m_selectedWorkflow; }
  std::optional<qint64> selectedExecutionId() const { return m_selectedExecutionId; }
  std::optional<int> selectedStepIndex() const { return m_selectedStepIndex; }
  bool showArchived() const { return m_showArchived; }
  bool isKanban() const { return m_isKanban; }
  bool showTemplateManager() const { return m_showTemplateManager; }
  bool isLoading() const { return m_isLoading; }
  // The first load failed and nothing was ever shown: the error view with "Tentar novamente".
  std::optional<QString> loadError() const { return m_loadError; }
  std::optional<qint64> clientTemplateId() const { return m_clientTemplateId; }
  bool isSelectedArchived() const;
  std::optional<WorkflowExecutionRow> findExecution(qint64 id) const;

  // --- filters ---------------------------------------------------------------------------
  ExecutionFilters& filters() { return m_filters; }
  const ExecutionFilters& filters() const { return m_filters; }
  FilterView filterView() const;
  int activeFilterCount() const { return m_filters.activeFilterCount(filterView()); }
  std::optional<qint64> currentStepTemplateId() const;
  void setSearchText(const QString& text);
  void applyFilters();
  void clearAllFilters();
  void onWorkflowFilterChanged(std::optional<WorkflowRow> workflow);
  QCoro::Task<void> ensureStepSchema();
  QCoro::Task<void> ensureStepDocValues(int stepIndex);
  // Opening the filter dialog: the maps of another step dropped, the step's type fetched.
  QCoro::Task<void> prepareFilterSheet();
  // The step label of the filter dialog's title; none with all steps shown.
  std::optional<QString> filterSheetStepLabel() const;
  // "Aplicar": the step's values fetched when step-field filters exist, then the refilter.
  QCoro::Task<void> applyFilterSheet();
  // The label of a picked record; a failed read throws.
  QCoro::Task<QString> pickedRecordLabel(qint64 id);
  // Edits of the open dialog reach the screen at once (its count), the list only on "Aplicar".
  void notifyFiltersEdited() { emit changed(); }

  // --- rows ------------------------------------------------------------------------------
  // The row title: read for the rows shown and those about them, a block of rows in one read,
  // the pending form while the read runs or after it failed.
  QString titleFor(const WorkflowExecutionRow& run) const;
  // The rows of the filtered list the view shows, first and last (until the view says, the
  // first block). Titles are read for the blocks they fall in, never for the whole list.
  void setVisibleRows(int first, int last);
  static constexpr int kTitleBlock = 50;
  // After a search keystroke the rows' titles are read once typing pauses this long.
  static constexpr int kTitleDebounceMs = 150;
  // The start time as shown, in local time.
  static QString startedText(const WorkflowExecutionRow& run);
  QString currentStepLabel(const WorkflowExecutionRow& run) const { return stepLabelAt(run, run.currentStepIndex); }

  // --- selection operations --------------------------------------------------------------
  void tapRow(qint64 executionId);
  QCoro::Task<void> reopenArchived(qint64 executionId);
  void triggerClose();
  void handleArchived();
  void handleUnarchived();
  void openTemplateManager();
  void closeTemplateManager();
  void chooseKanban(bool kanban);
  void setDisplayStep(int stepIndex);
  // The host opens another run (the main layout's argument changed).
  QCoro::Task<void> openExecution(std::optional<qint64> executionId);
  void flushAutoSave();

  // --- pipeline --------------------------------------------------------------------------
  PipelineCounts pipelineCounts() const;
  // The current step of the selected run, looked for in the active view only.
  std::optional<int> selectedCurrentStep() const;
  InlineScenario inlineScenario() const;
  bool inlineIsLastStep() const;
  void selectView(bool archived, std::optional<int> step);
  QCoro::Task<void> runInlineConclude();
  QCoro::Task<void> runInlineReopen();
  QCoro::Task<void> runInlineFinalize();

  // --- the run panel beside the list -----------------------------------------------------
  void setRunPanel(RunPanelHandle* panel);
  RunPanelHandle* runPanel() const { return m_runPanel; }
  QString headerSubtitle() const;
  QString narrowSubtitle() const;

  // --- loading ---------------------------------------------------------------------------
  // Reads templates and both run lists; only the newest of overlapping loads applies.
  // Failures are shown, never thrown: the error view on a first load, a snack bar later.
  QCoro::Task<void> loadData();
  int loadsApplied() const { return m_loadsApplied; }

  // --- starting, duplicating, kanban -----------------------------------------------------
  QCoro::Task<void> startNewExecution();
  QCoro::Task<void> duplicateExecution(WorkflowExecutionRow run);
  QCoro::Task<void> duplicateSelected();
  using PanelAction = std::function<QCoro::Task<void>(RunPanelHandle*)>;
  // Drives an off-screen panel built for the run; an error is handed on after the cleanup.
  QCoro::Task<void> runKanbanAction(WorkflowExecutionRow run, PanelAction action,
                                    std::optional<int> displayStepIndex = std::nullopt);
  QCoro::Task<void> kanbanAdvanceToNextStep(WorkflowExecutionRow run, std::optional<QString> status);
  QCoro::Task<void> kanbanReopenToStep(WorkflowExecutionRow run, int stepIndex, std::optional<QString> status);
  QCoro::Task<void> kanbanArchiveExecution(WorkflowExecutionRow run);
  void kanbanEditExecution(const WorkflowExecutionRow& run);
  std::optional<qint64> kanbanActionExecutionId() const { return m_kanbanActionExecutionId; }
  std::optional<int> kanbanActionStepIndex() const { return m_kanbanActionStepIndex; }
  bool kanbanActionRunning() const { return m_kanbanActionRunning; }
  // A failure the board reports, shown as the screen's own.
  void reportFromBoard(const QString& text, SnackKind kind) const { report(text, kind); }
  // The runs of the selected workflow's archive, unfiltered (the board's archive lane).
  QList<WorkflowExecutionRow> kanbanArchived() const;

 signals:
  void changed();

 private:
  QCoro::Task<void> loadTitles(QList<WorkflowExecutionRow> runs);
  void requestTitles();
  void report(const QString& text, SnackKind kind) const;
  void flushVisiblePanel();
  // Back to the list of active or archived runs with none selected, after a run moved between them.
  void showRunList(bool archived);
  void clearKanbanAction();
  QCoro::Task<void> advanceOnPanel(QPointer<RunPanelHandle> panel, int noted, std::optional<QString> status);
  QCoro::Task<void> reopenOnPanel(QPointer<RunPanelHandle> panel, int stepIndex, std::optional<QString> status,
                                  QList<qint64> documents);
  static QCoro::Task<void> finalizeOnPanel(QPointer<RunPanelHandle> panel);

  QPointer<WorkflowsScreenState> self() { return this; }

  QPointer<AppServices> m_services;
  std::unique_ptr<WorkflowService> m_service;
  QString m_workspaceId;
  WorkflowScreenUi m_ui;
  RealtimeRefreshMixin* m_refresh = nullptr;

  QList<WorkflowExecutionRow> m_executions, m_archivedExecutions, m_filteredExecutions;
  QList<WorkflowRow> m_workflows;
  std::optional<WorkflowRow> m_selectedWorkflow;
  std::optional<qint64> m_selectedExecutionId;
  std::optional<int> m_selectedStepIndex;
  std::optional<qint64> m_initialExecutionId;
  bool m_showArchived = false;
  bool m_isKanban = false;
  backend::PendingCreateKeys m_runKeys;  // a start or copy pressed again after a failure is made once
  bool m_showTemplateManager = false;
  bool m_isLoading = true;
  bool m_everLoaded = false;
  std::optional<QString> m_loadError;
  std::optional<qint64> m_clientTemplateId;
  ExecutionFilters m_filters;

  quint64 m_loadGeneration = 0;
  int m_loadsApplied = 0;

  // Row titles by run, for the first document they were read from.
  struct Title {
    std::optional<qint64> firstDocument;
    QString text;
  };
  QHash<qint64, Title> m_titles, m_staleTitles;
  QSet<qint64> m_titlesInFlight;
  quint64 m_titleGeneration = 0;
  int m_visibleFirst = 0;
  int m_visibleLast = kTitleBlock - 1;
  bool m_typing = false;
  QTimer* m_titleDebounce = nullptr;

  QPointer<RunPanelHandle> m_runPanel;
  std::optional<qint64> m_kanbanActionExecutionId;
  std::optional<int> m_kanbanActionStepIndex;
  bool m_kanbanActionRunning = false;
  QPointer<RunPanelHandle> m_offscreenPanel;
};

}  // namespace brivanta::workflows
