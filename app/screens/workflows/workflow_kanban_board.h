#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/kanban_board_logic.h"
#include "screens/workflows/workflow_common.h"
#include "services/workflows/workflow_service.h"

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace brivanta {
class AppServices;
class LoadStatus;
class RealtimeRefreshMixin;
}

namespace brivanta::workflows {

// What the board hands back to the executions screen.
struct KanbanCallbacks {
  std::function<QCoro::Task<void>(WorkflowExecutionRow run, QString status)> onAdvanceToNextStep;
  std::function<QCoro::Task<void>(WorkflowExecutionRow run, int step, QString status)> onReopenToStep;
  std::function<QCoro::Task<void>(WorkflowExecutionRow run)> onArchiveExecution;
  std::function<void(WorkflowExecutionRow run)> onEditExecution;
  std::function<void(const QString& text, SnackKind kind)> snack;
  std::function<void(EntityInstanceRow record, QString workspaceId)> openStudio;
};

// What one card shows.
struct KanbanCard {
  qint64 runId = 0;
  QString title;
  std::optional<qint64> totalCents;
  int ageDays = 0;
  QString startedText;
  QString progressText;  // "2/3", or empty for an archived card
  QColor accent;
  bool archived = false;
  bool operator==(const KanbanCard&) const = default;
};

// The runs of one workflow by step and document status: the statuses of the steps' record
// types, what the board knows of each run's documents, and the drops.
class WorkflowKanbanBoardState : public QObject {
  Q_OBJECT
 public:
  WorkflowKanbanBoardState(AppServices* services, KanbanCallbacks callbacks, QObject* parent = nullptr);
  ~WorkflowKanbanBoardState() override;

  // Reloads when the workflow changes, when a run or document appears that the board has not
  // read, or when the host hands lists of another load of its own (`dataVersion`): a narrower
  // list of the same load (a search) costs no request.
  void setData(WorkflowRow workflow, QList<WorkflowExecutionRow> active, QList<WorkflowExecutionRow> archived,
               int dataVersion = 0);
  QCoro::Task<void> loadBoardData();

  const WorkflowRow& workflow() const { return m_workflow; }
  const QList<WorkflowExecutionRow>& executions() const { return m_active; }
  const QList<WorkflowExecutionRow>& archivedExecutions() const { return m_archived; }
  bool loading() const { return m_loading; }
  // Whether the lanes shown are the documents' statuses as read.
  LoadStatus* loadStatus() const { return m_status; }
  int loadsStarted() const { return m_loadsStarted; }
  const QHash<qint64, KanbanInfo>& kanbanInfo() const { return m_kanbanInfo; }

  QList<DocumentStatusRow> statusesForStep(int step) const;
  QString laneOf(const WorkflowExecutionRow& run) const;
  QColor cardAccent(const WorkflowExecutionRow& run) const;
  std::optional<qint64> docNumberFor(const WorkflowExecutionRow& run) const;
  std::optional<qint64> docTotalCentsFor(const WorkflowExecutionRow& run) const;
  // `now` in UTC, taken once per pass: a local clock per card costs a time-zone lookup each.
  KanbanCard cardFor(const WorkflowExecutionRow& run, bool archived,
                     const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
  std::optional<WorkflowExecutionRow> findRun(qint64 id) const;
  // The active runs of a step's lane, in list order.
  QList<WorkflowExecutionRow> runsIn(int step, const QString& status) const;

  QCoro::Task<void> onDropInLane(WorkflowExecutionRow run, int step, QString status);
  QCoro::Task<void> onDropInArchive(WorkflowExecutionRow run);
  // The keyboard's move of a card: a step to the left or right (past the last step, the archive),
  // or a lane up or down within its step. Goes where a drop would, and only where one may.
  QCoro::Task<void> moveByKeyboard(qint64 runId, int stepDelta, int laneDelta);
  void editExecution(const WorkflowExecutionRow& run) const;
  QCoro::Task<void> openPdfForExecution(WorkflowExecutionRow run);

 signals:
  void changed();

 private:
  std::unique_ptr<WorkflowService> m_service;
  KanbanCallbacks m_callbacks;
  LoadStatus* m_status = nullptr;
  WorkflowRow m_workflow;
  bool m_hasWorkflow = false;
  QList<WorkflowExecutionRow> m_active, m_archived;
  QHash<qint64, QList<DocumentStatusRow>> m_statusesByTemplate;
  QHash<qint64, KanbanInfo> m_kanbanInfo;
  QHash<qint64, CustomEntityRow> m_templates;
  QHash<qint64, bool> m_hasStockMap;
  QList<WorkspaceFee> m_workspaceFees;  // for the card totals of documents that chose fees
  bool m_loading = true;
  int m_loadsStarted = 0;
  quint64 m_loadGeneration = 0;
  int m_dataVersion = 0;
  // Card totals by document, computed once per load rather than once per rebuild.
  mutable QHash<qint64, std::optional<qint64>> m_totals;
  // A run's start date as shown, by run id with the instant it was made from: the local-time
  // conversion is done once per run, not once per card in every rebuild.
  mutable QHash<qint64, std::pair<qint64, QString>> m_startedTexts;
  RealtimeRefreshMixin* m_refresh = nullptr;
};

// The cards of one lane (or of the archive) as an item view; a card is dragged with the mouse.
class KanbanCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setCards(QList<KanbanCard> cards);
  const KanbanCard* cardAt(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  QList<KanbanCard> m_cards;
};

class KanbanCardView : public QListView {
  Q_OBJECT
 public:
  static constexpr const char* kMimeType = "application/x-brivanta-workflow-run";
  KanbanCardView(bool draggable, QWidget* parent = nullptr);
  KanbanCardModel* cards() const { return m_model; }
  // The run whose card is being dragged (drawn faded).
  std::optional<qint64> draggedRun() const { return m_dragged; }
  bool isDraggable() const { return m_draggable; }
  std::function<void(qint64 runId)> onTap;
  // Ctrl with an arrow key on the current card.
  std::function<void(qint64 runId, int stepDelta, int laneDelta)> onKeyMove;
  // The run of the current card, if any.
  std::optional<qint64> currentRun() const;
  // Makes the card of a run the current one; false when the lane does not hold it.
  bool focusRun(qint64 runId);
  // The picture a drag carries: the card at `width`, slightly transparent.
  QPixmap dragPixmap(int row, int width) const;
  QSize sizeHint() const override;
  // Whether the view paints its lane's fill under the cards (an opaque viewport) or lets the
  // lane show through (while a drag tints it).
  void setLaneBackdrop(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  KanbanCardModel* m_model;
  bool m_draggable;
  QPoint m_pressAt;
  int m_pressRow = -1;
  std::optional<qint64> m_dragged;
};

// One status lane of a step, or the archive column: takes dropped cards.
class KanbanDropTarget : public QWidget {
  Q_OBJECT
 public:
  KanbanDropTarget(WorkflowKanbanBoardState* state, int step, QString status, QColor colour, QWidget* parent);
  int step() const { return m_step; }  // -1 for the archive
  QString status() const { return m_status; }
  bool isHovered() const { return m_hovered; }
  // Whether a dragged run may land here.
  bool accepts(qint64 runId) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovered(bool hovered);
  std::optional<qint64> runOf(const QMimeData* mime) const;
  QPointer<WorkflowKanbanBoardState> m_state;
  int m_step;
  QString m_status;
  QColor m_colour;
  bool m_hovered = false;
};

// The board of one workflow: a column per step split into status lanes, and the archive.
class WorkflowKanbanBoard : public QWidget {
  Q_OBJECT
 public:
  WorkflowKanbanBoard(AppServices* services, KanbanCallbacks callbacks, QWidget* parent = nullptr);
  WorkflowKanbanBoardState* state() const { return m_state; }
  void setData(WorkflowRow workflow, QList<WorkflowExecutionRow> active, QList<WorkflowExecutionRow> archived,
               int dataVersion = 0) {
    m_state->setData(std::move(workflow), std::move(active), std::move(archived), dataVersion);
  }
  QScrollArea* scrollArea() const { return m_scroll; }
  // The lanes in board order, the archive last.
  QList<KanbanDropTarget*> lanes() const;
  KanbanDropTarget* lane(int step, const QString& status) const;
  KanbanDropTarget* archiveColumn() const;
  // The card list of a lane (none for a lane without cards), and of the archive.
  KanbanCardView* cardsOf(int step, const QString& status) const;
  const kanban::ColumnWidths& widths() const { return m_widths; }
  // The card details dialog of a run.
  QCoro::Task<void> showCardDetails(qint64 runId);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the page that applies; refills the lanes in place, or builds the row when the
  // board's make-up changed.
  void rebuild();
  std::optional<qint64> focusedCardRun() const;
  void refocus(qint64 runId, bool scrollTo);
  void buildRow();
  QWidget* buildStepColumn(int step);
  QWidget* buildLane(QWidget* column, int step, const DocumentStatusRow& status);
  KanbanDropTarget* buildArchiveColumn();
  void wireCards(KanbanCardView* view, bool movable);
  // The board's make-up (steps, their lanes and colours): while it stays, a rebuild only
  // refills the lanes' cards and counts in place, so a search keystroke builds no widgets.
  QString shapeKey() const;
  void fill();
  void applyWidths();

  struct LaneParts {
    QPointer<QLabel> count;
    QPointer<QLabel> empty;
    QPointer<KanbanCardView> view;
  };

  WorkflowKanbanBoardState* m_state;
  QString m_shape;
  QHash<QString, LaneParts> m_laneParts;  // by lane: "<step>\n<status>"
  QList<QPointer<QLabel>> m_stepCounts;
  QPointer<QLabel> m_archivedCount;
  QPointer<KanbanCardView> m_archivedView;
  QStackedWidget* m_pages = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_row = nullptr;
  QList<QWidget*> m_stepColumns;
  QWidget* m_archive = nullptr;
  kanban::ColumnWidths m_widths;
};

}  // namespace brivanta::workflows
