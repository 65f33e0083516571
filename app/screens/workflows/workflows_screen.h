#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "screens/workflows/workflow_run_state.h"
#include "screens/workflows/workflows_screen_state.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class AppDialog;
class IconButton;
}  // namespace brivanta::widgets

namespace brivanta::workflows {

class ChevronButton;
class CreateWorkflowScreen;
class WorkflowRunScreen;
class WorkflowKanbanBoard;
class ExecutionListModel;
class ExecutionRowDelegate;
class FilterButton;

// "Atendimentos": the workspace's runs beside the run panel of the selected one, under the
// step pipeline; or the kanban of one workflow. Narrow below 700 logical pixels of window.
class WorkflowsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNarrowBelow = 700;

  // `ui` replaces the screen's own dialogs where a member is set (tests).
  WorkflowsScreen(AppServices* services, QString workspaceId, std::optional<qint64> initialExecutionId,
                         QWidget* parent = nullptr, WorkflowScreenUi ui = {});

  WorkflowsScreenState* state() const { return m_state; }
  // The host shows the screen again with another run to open.
  void setInitialExecutionId(std::optional<qint64> executionId);
  // Before the host leaves the screen: the visible run panel saves its edits.
  void flushAutoSave();
  bool isNarrow() const;

  QListView* listView() const { return m_list; }
  QLineEdit* searchEdit() const { return m_search; }
  FilterButton* filterButton() const { return m_filter; }
  QWidget* pipeline() const { return m_pipeline; }
  QAbstractButton* listToggle() const;
  QAbstractButton* kanbanToggle() const;
  widgets::AppButton* newButton() const { return m_newWide; }
  widgets::AppButton* narrowNewButton() const { return m_newNarrow; }
  QWidget* kanbanBody() const { return m_kanbanBody; }
  QWidget* veil() const { return m_veil; }
  // The template editor while "Gerenciar Modelos" is open.
  CreateWorkflowScreen* templateEditor() const;
  // The selected run's panel beside the list.
  WorkflowRunScreen* runPanel() const;
  // The kanban board of the selected workflow.
  WorkflowKanbanBoard* board() const;
  // The chevrons of the pipeline in order: the first, the steps, the archive.
  QList<ChevronButton*> chevrons() const;
  // The inline actions shown after the focused step, by tooltip.
  QList<QAbstractButton*> inlineActions() const;
  // What the list area shows: "loading", "error", "empty" or "list".
  QString listPage() const;
  // Opens the dialogs, as their buttons do.
  QCoro::Task<void> showFilterSheet();
  QCoro::Task<void> showWorkflowFilterSheet();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tells the state which rows of the list are in view (their titles are read).
  void reportVisibleRows();
  void buildHeader();
  void buildNarrowBars();
  void buildListColumn();
  void buildDetail();
  void buildKanban();
  void sync();
  void syncPipeline();
  void syncRunPanel(bool wanted);
  void syncBoard();
  void dropBoard();
  QWidget* buildWorkflowTrigger(bool compact, bool onDark, QWidget* parent);
  QWidget* buildSearchRow(QWidget* parent, QLineEdit** edit, FilterButton** button);
  WorkflowScreenUi defaultUi();

  WorkflowsScreenState* m_state = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_templatePage = nullptr;
  QPointer<CreateWorkflowScreen> m_templateEditor;
  QPointer<WorkflowRunScreen> m_runPanel;
  RunPanelUi m_runPanelUi;
  QPointer<WorkflowKanbanBoard> m_board;
  // What the board was last handed: the workflow, the load, and each run's id, step and documents.
  QList<qint64> m_boardSignature;
  QString m_kanbanTriggerKey;  // what the kanban's workflow chooser shows
  QWidget* m_offscreenHolder = nullptr;
  QWidget* m_header = nullptr;
  QLabel* m_subtitle = nullptr;
  QButtonGroup* m_viewGroup = nullptr;
  widgets::AppButton* m_newWide = nullptr;
  QWidget* m_backBar = nullptr;
  QLabel* m_backSubtitle = nullptr;
  QWidget* m_narrowTop = nullptr;
  widgets::AppButton* m_newNarrow = nullptr;
  QWidget* m_pipeline = nullptr;
  QHBoxLayout* m_pipelineRow = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_leftColumn = nullptr;
  QLineEdit* m_search = nullptr;
  FilterButton* m_filter = nullptr;
  QStackedWidget* m_listStack = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_errorText = nullptr;
  ExecutionListModel* m_model = nullptr;
  ExecutionRowDelegate* m_delegate = nullptr;
  QWidget* m_detail = nullptr;
  QStackedWidget* m_detailStack = nullptr;
  QWidget* m_kanbanBody = nullptr;
  QWidget* m_kanbanTriggerHost = nullptr;
  QLineEdit* m_kanbanSearch = nullptr;
  FilterButton* m_kanbanFilter = nullptr;
  QStackedWidget* m_kanbanStack = nullptr;
  QLabel* m_kanbanErrorText = nullptr;
  QWidget* m_veil = nullptr;
  bool m_syncing = false;
  QPointer<widgets::AppDialog> m_progress;
};

}  // namespace brivanta::workflows
