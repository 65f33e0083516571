#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/execution_filters.h"
#include "screens/workflows/run_panel_handle.h"
#include "screens/workflows/workflow_common.h"
#include "screens/workflows/workflow_run_state.h"

class QTimer;

namespace brivanta {
class WorkflowService;
}  // namespace brivanta

// The executions screen's state by concern: each part below holds one, and WorkflowsScreenState
// owns them all and runs what crosses them (a load, a run chosen, started or moved, the filters
// applied). A part calls `notify` after each change the view must draw.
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

using Report = std::function<void(const QString& text, SnackKind kind)>;

// The workflow templates and both run lists as last read, and how that read went.
class RunLists : public QObject {
 public:
  RunLists(WorkflowService* service, QString workspaceId, Report report, std::function<void()> notify, QObject* parent);

  const QList<WorkflowExecutionRow>& executions() const { return m_executions; }
  const QList<WorkflowExecutionRow>& archivedExecutions() const { return m_archivedExecutions; }
  const QList<WorkflowRow>& workflows() const { return m_workflows; }
  bool isLoading() const { return m_isLoading; }
  // The first load failed and nothing was ever shown: the error view with "Tentar novamente".
  std::optional<QString> loadError() const { return m_loadError; }
  std::optional<qint64> clientTemplateId() const { return m_clientTemplateId; }
  // Raised by each load whose lists were applied.
  int loadsApplied() const { return m_loadsApplied; }
  // The load now running, or the last one.
  quint64 generation() const { return m_generation; }
  std::optional<WorkflowExecutionRow> findExecution(qint64 id) const;
  std::optional<WorkflowExecutionRow> findActive(qint64 id) const;
  bool isArchived(qint64 id) const;
  std::optional<WorkflowRow> workflowById(std::optional<qint64> id) const;
  // The runs of a workflow's archive, unfiltered (the board's archive lane).
  QList<WorkflowExecutionRow> archivedOf(qint64 workflowId) const;

  // Reads templates and both run lists, with the client type beside them until it is known.
  // True once this read's lists stand; false when a newer load overtook it or it failed, the
  // failure shown (see showFailure).
  QCoro::Task<bool> load();
  // A failed load: the error view while nothing was ever shown, a snack bar later.
  void showFailure(const QString& message);

 private:
  WorkflowService* m_service;
  QString m_workspaceId;
  Report m_report;
  std::function<void()> m_notify;
  QList<WorkflowExecutionRow> m_executions, m_archivedExecutions;
  QList<WorkflowRow> m_workflows;
  bool m_isLoading = true;
  bool m_everLoaded = false;
  std::optional<QString> m_loadError;
  std::optional<qint64> m_clientTemplateId;
  quint64 m_generation = 0;
  int m_loadsApplied = 0;
};

// What the screen shows: the workflow, run and step chosen, active or archived runs, the list
// or the kanban, the template manager; and what the loaded lists say about that choice.
class RunSelection : public QObject {
 public:
  RunSelection(const RunLists* lists, std::optional<qint64> initialExecutionId, std::function<void()> notify,
               QObject* parent);

  const std::optional<WorkflowRow>& workflow() const { return m_workflow; }
  std::optional<qint64> executionId() const { return m_executionId; }
  std::optional<int> stepIndex() const { return m_stepIndex; }
  bool showArchived() const { return m_showArchived; }
  bool isKanban() const { return m_isKanban; }
  bool showTemplateManager() const { return m_showTemplateManager; }
  FilterView filterView() const;

  // A run and the step shown of it.
  void select(std::optional<qint64> executionId, std::optional<int> stepIndex);
  void setWorkflow(std::optional<WorkflowRow> workflow) { m_workflow = std::move(workflow); }
  void setShowArchived(bool archived) { m_showArchived = archived; }
  void setKanban(bool kanban) { m_isKanban = kanban; }
  // After a load: the chosen workflow as now read; with none chosen, that of the run asked for,
  // else the first.
  void keepWorkflow();
  // Whether `executionId` is another run than the one the screen opened on last; notes it.
  bool takeOpening(qint64 executionId);
  // The run panel's close button.
  void closeRun();
  // The run panel shows another step.
  void setDisplayStep(int stepIndex);
  void openTemplateManager();
  void closeTemplateManager() { m_showTemplateManager = false; }

  bool isSelectedArchived() const;
  // The current step of the selected run, looked for in the active view only.
  std::optional<int> selectedCurrentStep() const;
  InlineScenario inlineScenario() const;
  bool inlineIsLastStep() const;
  PipelineCounts pipelineCounts() const;
  // The record type of the focused step.
  std::optional<qint64> currentStepTemplateId() const;
  // The step label of the filter dialog's title; none with all steps shown.
  std::optional<QString> filterSheetStepLabel() const;
  // The runs of the chosen workflow's archive (none chosen: none).
  QList<WorkflowExecutionRow> kanbanArchived() const;

 private:
  const RunLists* m_lists;
  std::function<void()> m_notify;
  std::optional<WorkflowRow> m_workflow;
  std::optional<qint64> m_executionId;
  std::optional<int> m_stepIndex;
  std::optional<qint64> m_openedExecutionId;
  bool m_showArchived = false;
  bool m_isKanban = false;
  bool m_showTemplateManager = false;
};

// The filters and the runs that pass them, with what the step-field filters need read: the
// focused step's record type and its documents' values.
class RunFilters : public QObject {
 public:
  RunFilters(WorkflowService* service, const RunLists* lists, const RunSelection* selection,
             std::function<void()> notify, QObject* parent);

  ExecutionFilters& criteria() { return m_criteria; }
  const ExecutionFilters& criteria() const { return m_criteria; }
  const QList<WorkflowExecutionRow>& filteredExecutions() const { return m_filtered; }
  int activeFilterCount() const { return m_criteria.activeFilterCount(m_selection->filterView()); }
  // The shown list again from the lists and the selection.
  void refilter();
  // A new workflow chosen: the step schema, maps and values go.
  void dropStepData();
  // After a load the values read of the steps' documents are stale.
  void forgetStepValues() { m_criteria.stepDocValues.clear(); }
  // The focused step has step-field filters made for it (the values must be read to apply).
  bool stepFiltersApply() const;
  QCoro::Task<void> ensureStepSchema();
  QCoro::Task<void> ensureStepDocValues(int stepIndex);
  // Opening the filter dialog: the maps of another step dropped, the step's type fetched.
  QCoro::Task<void> prepareSheet();
  // "Aplicar": the step's values fetched when step-field filters exist.
  QCoro::Task<void> readForSheet();
  // The label of a picked record; a failed read throws.
  QCoro::Task<QString> pickedRecordLabel(qint64 id);
  // Edits of the open dialog reach the screen at once (its count), the list only on "Aplicar".
  void notifyEdited() { m_notify(); }

 private:
  WorkflowService* m_service;
  const RunLists* m_lists;
  const RunSelection* m_selection;
  std::function<void()> m_notify;
  ExecutionFilters m_criteria;
  QList<WorkflowExecutionRow> m_filtered;
};

// The list rows' titles: read for the rows shown and those about them, a block of rows in one
// read, the pending form while the read runs or after it failed.
class RunTitles : public QObject {
 public:
  static constexpr int kTitleBlock = 50;
  // After a search keystroke the rows' titles are read once typing pauses this long.
  static constexpr int kTitleDebounceMs = 150;

  // `rows`: the list rows shown (none while the kanban shows).
  RunTitles(WorkflowService* service, std::function<const QList<WorkflowExecutionRow>*()> rows,
            std::function<void()> notify, QObject* parent);

  QString titleFor(const WorkflowExecutionRow& run) const;
  // The rows of the filtered list the view shows, first and last (until the view says, the
  // first block). Titles are read for the blocks they fall in, never for the whole list.
  void setVisibleRows(int first, int last);
  // The rows listed changed; after a keystroke (`typing`) the read waits for a pause.
  void rowsChanged(bool typing);
  // A load replaced the lists: this load's titles replace the last's, which show until then.
  void renew();
  // The start time as shown, in local time.
  static QString startedText(const WorkflowExecutionRow& run);

 private:
  void requestTitles();
  QCoro::Task<void> loadTitles(QList<WorkflowExecutionRow> runs);

  // A row's title, for the first document it was read from.
  struct Title {
    std::optional<qint64> firstDocument;
    QString text;
  };
  WorkflowService* m_service;
  std::function<const QList<WorkflowExecutionRow>*()> m_rows;
  std::function<void()> m_notify;
  QHash<qint64, Title> m_titles, m_staleTitles;
  QSet<qint64> m_inFlight;
  quint64 m_generation = 0;
  int m_visibleFirst = 0;
  int m_visibleLast = kTitleBlock - 1;
  QTimer* m_debounce = nullptr;
};

// The run panel beside the list: the header's subtitles and the pipeline's inline buttons.
class VisibleRunPanel : public QObject {
 public:
  VisibleRunPanel(const RunSelection* selection, std::function<void()> notify, QObject* parent);

  RunPanelHandle* panel() const { return m_panel; }
  void setPanel(RunPanelHandle* panel);
  // Starts a save of the panel's unsaved edits.
  void flush();
  QString headerSubtitle() const;
  QString narrowSubtitle() const;
  QCoro::Task<void> conclude();
  QCoro::Task<void> reopen();
  QCoro::Task<void> finalize();

 private:
  const RunSelection* m_selection;
  std::function<void()> m_notify;
  QPointer<RunPanelHandle> m_panel;
};

// The kanban's moves, each driven through a run panel built off-screen for the run, and the
// lists read again after it.
class KanbanActions : public QObject {
 public:
  // Waits of the off-screen panel's readiness before an action gives up.
  static constexpr int kPanelReadyTimeoutMs = 10000;
  using PanelAction = std::function<QCoro::Task<void>(RunPanelHandle*)>;

  KanbanActions(WorkflowService* service, const WorkflowScreenUi* ui, Report report,
                std::function<QCoro::Task<void>()> reload, std::function<void()> notify, QObject* parent);
  ~KanbanActions() override;

  std::optional<qint64> executionId() const { return m_executionId; }
  std::optional<int> stepIndex() const { return m_stepIndex; }
  bool running() const { return m_running; }

  QCoro::Task<void> advanceToNextStep(WorkflowExecutionRow run, std::optional<QString> status);
  QCoro::Task<void> reopenToStep(WorkflowExecutionRow run, int stepIndex, std::optional<QString> status);
  QCoro::Task<void> archive(WorkflowExecutionRow run);
  // Drives an off-screen panel built for the run; an error is handed on after the cleanup.
  QCoro::Task<void> drive(WorkflowExecutionRow run, PanelAction action,
                          std::optional<int> displayStepIndex = std::nullopt);

 private:
  void clear();
  QCoro::Task<void> advanceOnPanel(QPointer<RunPanelHandle> panel, int noted, std::optional<QString> status);
  QCoro::Task<void> reopenOnPanel(QPointer<RunPanelHandle> panel, int stepIndex, std::optional<QString> status,
                                  QList<qint64> documents);
  static QCoro::Task<void> finalizeOnPanel(QPointer<RunPanelHandle> panel);

  WorkflowService* m_service;
  const WorkflowScreenUi* m_ui;
  Report m_report;
  std::function<QCoro::Task<void>()> m_reload;
  std::function<void()> m_notify;
  std::optional<qint64> m_executionId;
  std::optional<int> m_stepIndex;
  bool m_running = false;
  QPointer<RunPanelHandle> m_offscreenPanel;
};

}  // namespace brivanta::workflows
