/*
 * Shows the runs of one workflow as a board of cards that move by drag, keyboard or accessibility
 * action. The state object holds the runs and reads document statuses, record types and fees, then
 * emits changed(). The board answers by building a new row of columns or by refilling the lanes it
 * has. A drop or key move goes back to the state, which writes a status itself or hands the step
 * change to the host's callbacks. setData() has to come first, since retries and realtime
 * refreshes do nothing until a workflow is set.
 */
#include "screens/workflows/workflow_kanban_board.h"
#include <QAccessible>
#include <QAccessibleWidget>

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <vector>

#include "screens/workflows/workflow_widgets.h"
#include "services/backend/load_status.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/records/field_value_index.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/painted_cache.h"
#include "theme/luminance.h"
#include "utils/money.h"
#include "widgets/load_status_view.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;

namespace brivanta::workflows {

namespace {

// The delegate's size hint, the lane's size hint and the drag picture share this height. The views
// use uniform item sizes, so a card of another height would be laid out wrongly.
constexpr int kCardHeight = 96;

// The drag payload is the run id as decimal text, so run 42 travels as "42".
// KanbanDropTarget::runOf() parses it back, and the two must change together.
QByteArray runMime(qint64 id) { return QByteArray::number(id); }

// "dd/MM/yyyy", written by hand: a pattern-driven date text costs a board of a thousand cards
// more than all its other texts together.
QString dayText(const QDate& day) {
  // A run without a valid start gives an empty text, which the card's spoken description then
  // leaves out.
  if (!day.isValid()) return {};
  // Writes exactly two digits, so 7 becomes "07" and 31 becomes "31". It holds for 0 to 99, which
  // covers days and months.
  const auto two = [](QString& out, int n) {
    out += QChar(u'0' + n / 10);
    out += QChar(u'0' + n % 10);
  };
  QString out;
  out.reserve(10);
  two(out, day.day());
  out += u'/';
  two(out, day.month());
  out += u'/';
  // The year is padded to four digits, so the text has the ten characters reserved above for years
  // up to 9999.
  out += QString::number(day.year()).rightJustified(4, u'0');
  return out;
}

}  // namespace

// --- state -------------------------------------------------------------------------------------

WorkflowKanbanBoardState::WorkflowKanbanBoardState(AppServices* services, KanbanCallbacks callbacks, QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<WorkflowService>(services)),
      m_callbacks(std::move(callbacks)),
      m_status(new LoadStatus(u"o quadro"_s, this)) {
  // A retry before the first setData() has no workflow to read for, so it is ignored.
  connect(m_status, &LoadStatus::retryRequested, this, [this] {
    if (m_hasWorkflow) loadBoardData();
  });
  // Statuses and totals changed elsewhere (another board, the run panel, the record type's
  // statuses) reach this board.
  QPointer<WorkflowKanbanBoardState> guard(this);
  // The guard is tested when the refresh runs, because the state may have been destroyed by then.
  m_refresh = new RealtimeRefreshMixin(this, {DataKind::Records, DataKind::RecordTypes}, [guard]() -> QCoro::Task<void> {
    if (guard && guard->m_hasWorkflow) co_await guard->loadBoardData();
  });
}

WorkflowKanbanBoardState::~WorkflowKanbanBoardState() = default;

// Takes the host's new lists and decides between a full read and a plain redraw. It reads again
// for another workflow, another data version, or a document whose info is not held yet. Otherwise
// changed() is enough, because statuses and totals already in memory still apply.
void WorkflowKanbanBoardState::setData(WorkflowRow workflow, QList<WorkflowExecutionRow> active,
                                       QList<WorkflowExecutionRow> archived, int dataVersion) {
  // Compared before the members are overwritten below. After the moves the old and the new id
  // would be the same.
  const bool otherWorkflow = !m_hasWorkflow || workflow.id != m_workflow.id;
  // Another load of the host: the documents may have changed with the runs (a status written
  // by a move, a reopened step).
  const bool otherLoad = dataVersion != m_dataVersion;
  m_dataVersion = dataVersion;
  m_workflow = std::move(workflow);
  m_hasWorkflow = true;
  m_active = std::move(active);
  m_archived = std::move(archived);
  bool unknown = false;
  // If info is held for documents 10 and 11 and a run now brings 12, the board has no status or
  // total for 12, so a read is started.
  for (qint64 id : kanban::documentsToRead(m_active, m_archived))
    if (!m_kanbanInfo.contains(id)) unknown = true;
  if (otherWorkflow || otherLoad || unknown) loadBoardData();
  else emit changed();
}

// Reads what the cards need and puts it in place in one go. Several loads may overlap, and the
// generation number decides whose result counts. The guard is tested after each wait, because the
// state can be destroyed while the coroutine is suspended.
QCoro::Task<void> WorkflowKanbanBoardState::loadBoardData() {
  QPointer<WorkflowKanbanBoardState> guard(this);
  // With two loads running, the first holds 1 and the second 2. When the first ends it sees 1
  // against a current 2 and leaves the statuses, totals and loading flag to the second.
  const quint64 generation = ++m_loadGeneration;
  ++m_loadsStarted;
  m_loading = true;
  // Sent with the loading flag already set, so the board switches to its spinner page before the
  // reads begin.
  emit changed();
  try {
    QList<qint64> typeIds;
    // Steps may share a record type, and a step may have none. Each type is asked for once.
    for (const WorkflowStepRow& step : m_workflow.steps)
      if (step.documentTemplateId && !typeIds.contains(*step.documentTemplateId)) typeIds << *step.documentTemplateId;
    const QList<qint64> documents = kanban::documentsToRead(m_active, m_archived);
    // Record types not yet cached are read with their statuses and the stock flags of the
    // types their fields link to, in one read beside the documents; cached ones only have
    // their statuses read again (another screen may have changed them).
    bool missing = false;
    for (qint64 id : typeIds)
      if (!m_templates.contains(id)) missing = true;
    // One of the two tasks is started, depending on whether a type is missing. The optional lets
    // the other stay unstarted.
    std::optional<QCoro::Task<WorkflowService::BoardTypes>> typesTask;
    std::optional<QCoro::Task<QHash<qint64, QList<DocumentStatusRow>>>> statusesTask;
    if (missing) typesTask.emplace(m_service->getBoardTypes(typeIds));
    else statusesTask.emplace(m_service->getDocumentStatusesForTemplates(typeIds));
    // QCoro tasks start running when they are created, so these two reads are under way before the
    // first co_await below. Awaiting each at its creation would make them run one after the other.
    auto infoTask = m_service->getInstancesKanbanInfo(documents);
    auto feesTask = m_service->getWorkspaceFees(m_workflow.workspaceId);
    QHash<qint64, QList<DocumentStatusRow>> statuses;
    if (typesTask) {
      WorkflowService::BoardTypes types = co_await std::move(*typesTask);
      if (!guard) co_return;
      // Types and stock flags are merged before the generation check, so even an overtaken load
      // adds to these caches. The statuses wait in a local until the check has passed.
      for (auto it = types.types.cbegin(); it != types.types.cend(); ++it) m_templates.insert(it.key(), it.value());
      for (auto it = types.hasStock.cbegin(); it != types.hasStock.cend(); ++it) m_hasStockMap.insert(it.key(), it.value());
      statuses = std::move(types.statuses);
    } else {
      statuses = co_await std::move(*statusesTask);
      if (!guard) co_return;
    }
    QHash<qint64, KanbanInfo> info = co_await std::move(infoTask);
    if (!guard) co_return;
    QList<WorkspaceFee> fees = co_await std::move(feesTask);
    if (!guard) co_return;
    // The newest load wins: an older one that ends later leaves its result.
    if (generation != m_loadGeneration) co_return;
    // There is no wait between here and changed(), so listeners see statuses, documents and fees
    // from the same load.
    m_statusesByTemplate = std::move(statuses);
    // The records move in, not copied: each holds its whole row.
    if (m_kanbanInfo.isEmpty()) m_kanbanInfo = std::move(info);
    else
      for (auto it = info.begin(); it != info.end(); ++it) m_kanbanInfo.insert(it.key(), std::move(it.value()));
    m_workspaceFees = std::move(fees);
    // Totals are computed from the documents, types and fees just replaced, so the old ones cannot
    // stay. docTotalCentsFor() fills the cache again on demand.
    m_totals.clear();
    // Must be cleared before changed() is sent. The board's rebuild() looks at the loading flag
    // first and would otherwise stay on the spinner.
    m_loading = false;
    m_status->succeeded();
    emit changed();
  } catch (...) {
    // The failure of an overtaken load is dropped. The newer load still owns the loading flag and
    // will report its own outcome.
    if (!guard || generation != m_loadGeneration) co_return;
    m_loading = false;
    // Without the documents' statuses every card would stand in the first lane: the board says
    // it could not read them instead.
    m_status->failed(std::current_exception());
    emit changed();
  }
}

// Gives the lanes of a step, in order. The default statuses stand in for a step index out of
// range, a step without a record type and a type whose statuses were not read. A type read with no
// statuses gives an empty list, so callers check for that.
QList<DocumentStatusRow> WorkflowKanbanBoardState::statusesForStep(int step) const {
  if (step < 0 || step >= m_workflow.steps.size()) return WorkflowService::defaultDocumentStatuses();
  const auto& id = m_workflow.steps.at(step).documentTemplateId;
  if (!id || !m_statusesByTemplate.contains(*id)) return WorkflowService::defaultDocumentStatuses();
  return m_statusesByTemplate.value(*id);
}

// A run's lane comes from the status of the document at its current step. If the index is out of
// range or the document was not read, no status is passed and laneFor() chooses from the step's
// lanes alone.
QString WorkflowKanbanBoardState::laneOf(const WorkflowExecutionRow& run) const {
  std::optional<QString> status;
  if (run.currentStepIndex >= 0 && run.currentStepIndex < run.documentInstanceIds.size()) {
    const auto it = m_kanbanInfo.constFind(run.documentInstanceIds.at(run.currentStepIndex));
    if (it != m_kanbanInfo.constEnd()) status = it->status;
  }
  return kanban::laneFor(statusesForStep(run.currentStepIndex), status);
}

// The accent is the colour of the lane the card stands in, found by name. If no status has that
// name, the first status of the step gives its colour.
QColor WorkflowKanbanBoardState::cardAccent(const WorkflowExecutionRow& run) const {
  const QList<DocumentStatusRow> statuses = statusesForStep(run.currentStepIndex);
  if (statuses.isEmpty()) return kanban::laneColor(std::nullopt);
  const QString lane = laneOf(run);
  for (const DocumentStatusRow& s : statuses)
    if (s.name == lane) return kanban::laneColor(s.color);
  return kanban::laneColor(statuses.first().color);
}

// Uses the run's first document and not the one of the current step, so advancing the run does not
// change which document numbers it.
std::optional<qint64> WorkflowKanbanBoardState::docNumberFor(const WorkflowExecutionRow& run) const {
  if (run.documentInstanceIds.isEmpty()) return std::nullopt;
  const auto it = m_kanbanInfo.constFind(run.documentInstanceIds.first());
  if (it == m_kanbanInfo.constEnd()) return std::nullopt;
  return it->documentNumber;
}

// Computes a document's total once and keeps it until the next successful load. Nothing is
// returned when the run has no document for the total, or when its record or record type is not
// held.
std::optional<qint64> WorkflowKanbanBoardState::docTotalCentsFor(const WorkflowExecutionRow& run) const {
  const std::optional<qint64> document = kanban::totalDocument(run);
  if (!document) return std::nullopt;
  // A missing total is cached as well. The outer find tells "not computed yet" from "computed, and
  // there is none", so a document without a total is not indexed again on each redraw.
  if (const auto cached = m_totals.constFind(*document); cached != m_totals.constEnd()) return *cached;
  std::optional<qint64> total;
  const auto it = m_kanbanInfo.constFind(*document);
  if (it != m_kanbanInfo.constEnd() && it->instance.templateId) {
    const auto type = m_templates.constFind(*it->instance.templateId);
    if (type != m_templates.constEnd()) {
      FieldValueIndex index = FieldValueIndex::build(*type, it->instance, m_hasStockMap);
      // The fees must be handed over before the total is asked for, or the total would be computed
      // without them.
      index.setWorkspaceFees(m_workspaceFees);
      total = index.documentTotalCents();
    }
  }
  m_totals.insert(*document, total);
  return total;
}

// Turns a run into the plain values a card shows. The painter, the accessible text and the details
// dialog read these values, so they agree with one another. Archived cards carry no age or
// progress and take the confirm colour in place of the lane's.
KanbanCard WorkflowKanbanBoardState::cardFor(const WorkflowExecutionRow& run, bool archived,
                                             const QDateTime& now) const {
  KanbanCard card;
  card.runId = run.id;
  card.title = kanban::cardTitle(run, docNumberFor(run));
  card.totalCents = docTotalCentsFor(run);
  card.ageDays = archived ? 0 : kanban::ageInDays(run.startedAt, now);
  // The instant is the cache's check value. The text is written again when the run's start
  // changes, and a run without a valid start counts as 0.
  const qint64 instant = run.startedAt.isValid() ? run.startedAt.toMSecsSinceEpoch() : 0;
  // The day text is kept by run id between redraws, since fill() makes the cards of the whole
  // board again on each change.
  auto started = m_startedTexts.find(run.id);
  if (started == m_startedTexts.end() || started->first != instant)
    started = m_startedTexts.insert(run.id, {instant, dayText(run.startedAt.toLocalTime().date())});
  card.startedText = started->second;
  // Shown from one, so step index 1 of a run with 4 documents reads "2/4".
  card.progressText =
      archived ? QString()
               : QString::number(run.currentStepIndex + 1) + u'/' + QString::number(run.documentInstanceIds.size());
  card.accent = archived ? QColor::fromRgba(theme::kConfirmColor) : cardAccent(run);
  card.archived = archived;
  return card;
}

// Looks through the active runs first and then the archived ones. The result is a copy, so it
// stays usable after setData() replaces the lists.
std::optional<WorkflowExecutionRow> WorkflowKanbanBoardState::findRun(qint64 id) const {
  for (const WorkflowExecutionRow& r : m_active)
    if (r.id == id) return r;
  for (const WorkflowExecutionRow& r : m_archived)
    if (r.id == id) return r;
  return std::nullopt;
}

QList<WorkflowExecutionRow> WorkflowKanbanBoardState::runsIn(int step, const QString& status) const {
  QList<WorkflowExecutionRow> out;
  for (const WorkflowExecutionRow& r : m_active)
    if (r.currentStepIndex == step && laneOf(r) == status) out << r;
  return out;
}

// Carries out a move onto a lane, and the target step picks the route. For a run at step 2, a lane
// of step 2 writes a status, one of step 3 advances the run, and one of step 0 or 1 reopens it.
// The run and the status are taken by value because the coroutine outlives the caller's arguments
// once it suspends.
QCoro::Task<void> WorkflowKanbanBoardState::onDropInLane(WorkflowExecutionRow run, int step, QString status) {
  QPointer<WorkflowKanbanBoardState> guard(this);
  if (!kanban::laneAccepts(step, run)) co_return;
  if (step == run.currentStepIndex) {
    if (run.currentStepIndex < 0 || run.currentStepIndex >= run.documentInstanceIds.size()) co_return;
    // A drop on the card's own lane writes nothing.
    if (laneOf(run) == status) co_return;
    const qint64 document = run.documentInstanceIds.at(run.currentStepIndex);
    try {
      // The service is written first and the local status after it. If the write fails, the card
      // stays in the lane it came from and the user gets a message.
      co_await m_service->updateInstanceStatus(document, status);
      if (!guard) co_return;
      // This single entry is enough for laneOf() to give the new lane, so changed() moves the card
      // without reading the board again.
      m_kanbanInfo[document].status = status;
      emit changed();
    } catch (...) {
      if (guard && m_callbacks.snack)
        m_callbacks.snack(u"Erro ao atualizar status: "_s + errorText(std::current_exception()), SnackKind::Failure);
    }
    co_return;
  }
  // Step changes belong to the host. The chosen status goes along, so the run can arrive in the
  // lane it was dropped on.
  if (step == run.currentStepIndex + 1) {
    if (m_callbacks.onAdvanceToNextStep) co_await m_callbacks.onAdvanceToNextStep(run, status);
    co_return;
  }
  // What is left is a step other than the current or the next one that laneAccepts() let through.
  if (m_callbacks.onReopenToStep) co_await m_callbacks.onReopenToStep(run, step, status);
}

// Archiving is left to the host's callback. The state's own lists change when the host calls
// setData() again.
QCoro::Task<void> WorkflowKanbanBoardState::onDropInArchive(WorkflowExecutionRow run) {
  if (m_callbacks.onArchiveExecution) co_await m_callbacks.onArchiveExecution(run);
}

// Translates a key press into the same drop a drag would make, so both follow the same rules. A
// step move takes precedence over a lane move when both deltas are given. Archived runs are not
// found here and so do not move.
QCoro::Task<void> WorkflowKanbanBoardState::moveByKeyboard(qint64 runId, int stepDelta, int laneDelta) {
  std::optional<WorkflowExecutionRow> found;
  for (const WorkflowExecutionRow& r : m_active)
    if (r.id == runId) found = r;
  // While a load is running, the lanes may be about to change, so the key is ignored.
  if (!found || m_loading) co_return;
  const WorkflowExecutionRow run = *found;
  const int steps = int(m_workflow.steps.size());
  if (stepDelta != 0) {
    // With 4 steps, a run at index 3 moved by +1 gives 4 and goes to the archive. A run at index 0
    // moved by -1 gives -1 and stays.
    const int target = run.currentStepIndex + stepDelta;
    if (target < 0) co_return;
    // Right of the last step lies the archive column.
    if (target >= steps) {
      co_await onDropInArchive(run);
      co_return;
    }
    const QList<DocumentStatusRow> statuses = statusesForStep(target);
    if (statuses.isEmpty()) co_return;
    // A move sideways lands in the first lane of the target step, whatever lane the card came
    // from.
    const QString lane = statuses.first().name;
    co_await onDropInLane(run, target, lane);
    co_return;
  }
  const QList<DocumentStatusRow> statuses = statusesForStep(run.currentStepIndex);
  const QString current = laneOf(run);
  // If the card's lane is not among the statuses, the move counts from the first one.
  int at = 0;
  for (int i = 0; i < statuses.size(); ++i)
    if (statuses.at(i).name == current) at = i;
  // Lanes do not wrap around. In a step with 3 statuses, a card at position 2 moved by +1 gives 3
  // and stays where it is.
  const int target = at + laneDelta;
  if (target < 0 || target >= statuses.size() || target == at) co_return;
  const QString lane = statuses.at(target).name;
  co_await onDropInLane(run, run.currentStepIndex, lane);
}

void WorkflowKanbanBoardState::editExecution(const WorkflowExecutionRow& run) const {
  if (m_callbacks.onEditExecution) m_callbacks.onEditExecution(run);
}

// Reads the full record of the document that carries the run's total and hands it to the host's
// studio. A run without such a document, or a record the service no longer finds, ends quietly,
// while a failed read shows a message.
QCoro::Task<void> WorkflowKanbanBoardState::openPdfForExecution(WorkflowExecutionRow run) {
  QPointer<WorkflowKanbanBoardState> guard(this);
  const std::optional<qint64> document = kanban::totalDocument(run);
  if (!document) co_return;
  try {
    const qint64 id = *document;
    const std::optional<EntityInstanceRow> record = co_await m_service->getEntityInstance(id);
    if (!guard || !record || !m_callbacks.openStudio) co_return;
    // The run's own workflow names the workspace when it is loaded, and the run's copy of the id
    // serves otherwise.
    const QString workspaceId = run.workflow ? run.workflow->workspaceId : run.workspaceId;
    m_callbacks.openStudio(*record, workspaceId);
  } catch (...) {
    if (guard && m_callbacks.snack)
      m_callbacks.snack(u"Erro ao abrir o PDF: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

// --- cards ---------------------------------------------------------------------------------

void KanbanCardModel::setCards(QList<KanbanCard> cards) {
  // A lane the change left as it was is neither reset nor laid out and painted again.
  if (cards == m_cards) return;
  // A reset makes the view drop its current index. That is why the board notes the focused run
  // before filling and looks for it again afterwards.
  beginResetModel();
  m_cards = std::move(cards);
  endResetModel();
}

// Gives null for a row out of range, including the -1 of an invalid index, and callers rely on
// that. The pointer holds until the next setCards(), so code that may trigger a refill copies the
// run id first.
const KanbanCard* KanbanCardModel::cardAt(int row) const {
  return row >= 0 && row < m_cards.size() ? &m_cards.at(row) : nullptr;
}

// The list is flat, so an item reports no children of its own.
int KanbanCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

// Offers the title and the run id to standard item view code. The delegate draws from cardAt() and
// does not go through these roles.
QVariant KanbanCardModel::data(const QModelIndex& index, int role) const {
  const KanbanCard* card = cardAt(index.row());
  if (!card) return {};
  if (role == Qt::DisplayRole) return card->title;
  if (role == Qt::UserRole) return card->runId;
  return {};
}

namespace {

// Draws one card for both the lane and the drag picture. The lines go from top to bottom: the
// title, an optional line with total and age, and then the date with the progress. Colours come
// from the view's theme. A faded card is the one being dragged, left in place as a pale copy.
void paintCard(QPainter& p, const QRect& rect, const KanbanCard& card, const QWidget* view, bool faded) {
  const auto& s = AppTheme::current(view).scheme;
  const auto& text = AppTheme::textTheme();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (faded) p.setOpacity(0.35);
  // The inset leaves a gap between neighbouring cards and room for the shadow. A card 96 high gets
  // a box of 90, with 3 free above and below.
  const QRectF box = QRectF(rect).adjusted(2, 3, -2, -3);
  // The card's box is the same few antialiased shapes on every card of a colour: one picture.
  const QColor fill = card.archived ? s.surfaceContainerLow : s.surfaceContainerLowest;
  const QColor shadow = AppTheme::withOpacity(s.shadow, 0.10);
  // The text is the key of the cached picture and names the flag and the four colours used in
  // drawing it. Something new that alters the box has to be added here too, or cards would get a
  // picture made for another look.
  theme::paintCached(p, QRectF(rect), u"kanban card %1 %2 %3 %4 %5"_s.arg(card.archived).arg(fill.rgba(), 0, 16).arg(s.outlineVariant.rgba(), 0, 16).arg(card.accent.rgba(), 0, 16).arg(shadow.rgba(), 0, 16),
                     [&](QPainter& b) {
                       if (!card.archived) {
                         b.setPen(Qt::NoPen);
                         b.setBrush(shadow);
                         b.drawRoundedRect(box.translated(0, 1.5), 10, 10);
                       }
                       b.setBrush(fill);
                       b.setPen(QPen(s.outlineVariant, 1));
                       b.drawRoundedRect(box, 10, 10);
                       b.setPen(Qt::NoPen);
                       b.setBrush(card.accent);
                       // The accent is a strip 3 wide along the left edge, drawn last so that the
                       // box's border does not cover it.
                       b.drawRoundedRect(QRectF(box.left(), box.top(), 3, box.height()), 1.5, 1.5);
                     });
  // For a card at the origin the box runs from 3 to 93. The text area starts at 11 and is 74 high,
  // and the wider left margin keeps the text off the accent strip.
  const QRect inner = box.toRect().adjusted(12, 8, -10, -8);
  QFont title = text.titleSmall.font();
  p.setFont(title);
  p.setPen(s.onSurface);
  const QFontMetrics fm(title);
  p.drawText(QRect(inner.left(), inner.top(), inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(card.title, Qt::ElideRight, inner.width()));
  // y is the top of the next line. It moves down as lines are drawn, so a missing line leaves no
  // gap.
  int y = inner.top() + fm.height() + 6;
  const QFont small = text.bodySmall.font();
  const QFontMetrics sm(small);
  // A zero or negative total is treated like a missing one and not shown.
  // KanbanCardAccessible::text() uses the same tests and should be changed along with these.
  const bool total = card.totalCents && *card.totalCents > 0;
  const bool age = !card.archived && card.ageDays > 0;
  if (total || age) {
    if (total) {
      p.setFont(text.labelLarge.font());
      p.setPen(s.onSurface);
      p.drawText(QRect(inner.left(), y, inner.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 money::formatCurrency(*card.totalCents));
    }
    if (age) {
      const QString badge = u"%1d"_s.arg(card.ageDays);
      // The badge is as wide as its text plus 6 on each side, and it is placed against the right
      // edge, opposite the total.
      const int w = sm.horizontalAdvance(badge) + 12;
      const QRectF r(inner.right() - w, y, w, sm.height());
      p.setPen(Qt::NoPen);
      p.setBrush(s.surfaceContainerHigh);
      p.drawRoundedRect(r, 6, 6);
      p.setFont(small);
      p.setPen(s.onSurfaceVariant);
      p.drawText(r, Qt::AlignCenter, badge);
    }
    y += sm.height() + 6;
  }
  p.setFont(small);
  p.setPen(s.onSurfaceVariant);
  theme::paintIcon(p, QRectF(inner.left(), y, 14, sm.height()), glyphs::kDate, s.onSurfaceVariant, 12);
  // The date starts 18 in: 14 for the icon and 4 of space.
  p.drawText(QRect(inner.left() + 18, y, inner.width() - 18, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             card.startedText);
  if (card.archived) {
    // The confirm colour is adjusted to be readable in the current theme, since here it is used
    // for text and not as a fill.
    const QColor done = theme::legibleOn(QColor::fromRgba(theme::kConfirmColor), AppTheme::current(view));
    p.setPen(done);
    const int w = sm.horizontalAdvance(u"Concluído"_s);
    p.drawText(QRect(inner.right() - w, y, w, sm.height()), Qt::AlignRight | Qt::AlignVCenter, u"Concluído"_s);
    theme::paintIcon(p, QRectF(inner.right() - w - 16, y, 14, sm.height()), glyphs::kCheck, done, 12);
  } else {
    // The progress shares the date's line and is aligned to the right, in the font and pen set for
    // the date.
    p.drawText(QRect(inner.left(), y, inner.width(), sm.height()), Qt::AlignRight | Qt::AlignVCenter,
               card.progressText);
  }
  p.restore();
}

// Draws the lane's rows through paintCard() and adds the focus ring. It works with a
// KanbanCardView, because it takes the card and the dragged run straight from the view, and it
// draws nothing for another kind of widget.
class CardDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = qobject_cast<const KanbanCardView*>(option.widget);
    const KanbanCard* card = view ? view->cards()->cardAt(index.row()) : nullptr;
    if (!card) return;
    // draggedRun() is empty when nothing is dragged and then equals no id, so no card is faded.
    paintCard(*p, option.rect, *card, view, view->draggedRun() == card->runId);
    // The keyboard's current card.
    if (option.state & QStyle::State_HasFocus) {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(AppTheme::current(view).scheme.primary, 2));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(QRectF(option.rect).adjusted(1, 2, -1, -2), 11, 11);
      p->restore();
    }
  }
  // The size does not depend on the row, which is what the view's uniform item sizes require.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(150, kCardHeight); }
};

// These texts are both the names shown to the user and the keys compared in doAction() and
// keyBindingsForAction(). Each action needs the same constant in all of those places.
const QString kMoveNext = u"Mover para a próxima etapa"_s;
const QString kMovePrevious = u"Mover para a etapa anterior"_s;
const QString kMoveUp = u"Mover para o status acima"_s;
const QString kMoveDown = u"Mover para o status abaixo"_s;

// One card of a lane as assistive technology sees it: what the card shows, opened by the
// press action and moved between steps and statuses by actions that do what its drag does.
class KanbanCardAccessible : public widgets::DrawnPartAccessible {
 public:
  // Holds a row and not a card, so the card is looked up afresh on each call and a refill cannot
  // leave a stale pointer here.
  KanbanCardAccessible(KanbanCardView* view, int row) : DrawnPartAccessible(view), m_view(view), m_row(row) {}
  // Turns false when the view is gone or the lane has shrunk below this row. The other methods
  // answer with empty values then.
  bool isValid() const override { return m_view && card(); }
  // The name joins the parts the card shows, in reading order: title, total, age, date, and then
  // progress or "Concluído". A card without total or age leaves those parts out.
  QString text(QAccessible::Text t) const override {
    const KanbanCard* c = card();
    if (!c) return QString();
    if (t == QAccessible::Name) {
      QStringList parts{c->title};
      if (c->totalCents && *c->totalCents > 0) parts << money::formatCurrency(*c->totalCents);
      if (!c->archived && c->ageDays > 0) parts << u"há %1 dias na etapa"_s.arg(c->ageDays);
      if (!c->startedText.isEmpty()) parts << c->startedText;
      parts << (c->archived ? u"Concluído"_s : u"etapa "_s + c->progressText);
      return parts.join(u", "_s);
    }
    return QString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_view->visualRect(m_view->cards()->index(m_row, 0));
    // visualRect() is relative to the viewport, while accessibility clients expect screen
    // coordinates.
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || !m_view->isVisible()) {
      s.invisible = true;
      return s;
    }
    s.focusable = true;
    s.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row;
    return s;
  }
  // The cast moves the pointer to the action interface base before it becomes a void pointer.
  // Returning this directly could hand Qt the address of another base.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid()) return {};
    QStringList names{pressAction()};
    // Moves are offered where a drag would be possible, so archived cards can be opened but not
    // moved.
    if (m_view->isDraggable() && !card()->archived) names << kMoveNext << kMovePrevious << kMoveUp << kMoveDown;
    return names;
  }
  QString localizedActionName(const QString& name) const override {
    return name == pressAction() ? u"Abrir"_s : name;
  }
  QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
  void doAction(const QString& name) override {
    const KanbanCard* c = card();
    if (!c) return;
    // The id is copied before a callback runs, because the callback may refill the lane and leave
    // the card pointer dangling.
    const qint64 run = c->runId;
    if (name == pressAction()) {
      if (m_view->onTap) m_view->onTap(run);
      return;
    }
    if (!m_view->isDraggable() || !m_view->onKeyMove) return;
    // The two numbers are the step change and the lane change, the same pairs keyPressEvent()
    // sends for Ctrl with an arrow.
    if (name == kMoveNext) m_view->onKeyMove(run, 1, 0);
    else if (name == kMovePrevious) m_view->onKeyMove(run, -1, 0);
    else if (name == kMoveUp) m_view->onKeyMove(run, 0, -1);
    else if (name == kMoveDown) m_view->onKeyMove(run, 0, 1);
  }
  // Must match the keys handled in KanbanCardView::keyPressEvent(), as assistive technology
  // announces these to the user.
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {u"Return"_s};
    if (name == kMoveNext) return {u"Ctrl+Right"_s};
    if (name == kMovePrevious) return {u"Ctrl+Left"_s};
    if (name == kMoveUp) return {u"Ctrl+Up"_s};
    if (name == kMoveDown) return {u"Ctrl+Down"_s};
    return {};
  }

 private:
  const KanbanCard* card() const { return m_view ? m_view->cards()->cardAt(m_row) : nullptr; }
  QPointer<KanbanCardView> m_view;
  int m_row;
};

// A lane: its cards as list items, named and described by the lane.
class KanbanCardViewAccessible : public QAccessibleWidget {
 public:
  // A card's accessible stands for a row: after the lane reloads it reads the row's new card.
  explicit KanbanCardViewAccessible(KanbanCardView* view) : QAccessibleWidget(view, QAccessible::List) {}
  // Gives null once the widget is gone, and the methods below test for that.
  KanbanCardView* view() const { return qobject_cast<KanbanCardView*>(object()); }
  int childCount() const override { return view() ? view()->cards()->rowCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    // The lambda makes the interface for a row when DrawnParts needs one. Indexes are rows of the
    // card model, as in childCount().
    return m_cards.at(index, childCount(), [&] { return new KanbanCardAccessible(view(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_cards.indexOf(child); }
  QAccessibleInterface* childAt(int x, int y) const override { return widgets::DrawnParts::under(this, x, y); }
  // Reports the current card as the focused child, so a screen reader follows the arrow keys
  // although the focus itself stays on the list widget.
  QAccessibleInterface* focusChild() const override {
    KanbanCardView* v = view();
    return v && v->hasFocus() && v->currentIndex().isValid() ? child(v->currentIndex().row()) : nullptr;
  }

 private:
  widgets::DrawnParts m_cards;
};

// Answers for the exact class name and gives null for others, which lets Qt go on to the next
// installed factory.
QAccessibleInterface* kanbanFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(KanbanCardView::staticMetaObject.className()))
    if (auto* view = qobject_cast<KanbanCardView*>(object)) return new KanbanCardViewAccessible(view);
  return nullptr;
}

}  // namespace

KanbanCardView::KanbanCardView(bool draggable, QWidget* parent)
    : QListView(parent), m_model(new KanbanCardModel(this)), m_draggable(draggable) {
  setModel(m_model);
  setItemDelegate(new CardDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the view measure one row for the whole lane. This holds because the delegate's size hint
  // is constant.
  setUniformItemSizes(true);
  // The list and its viewport refuse drops, so drag events pass up to the KanbanDropTarget around
  // them, which knows the step and the status.
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  // The cards sit on their lane's fill, which the view paints itself (paintEvent) over an
  // opaque viewport: a see-through item view makes every repaint composite the widgets below
  // it, several times the cost of the cards themselves.
  viewport()->setAutoFillBackground(false);
  setLaneBackdrop(true);
  // Asked before the app's and the toolkit's factories, which are installed earlier.
  static const bool installed = [] {
    widgets::installAccessibility();
    QAccessible::installFactory(kanbanFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

// Switches between a lane that paints its own fill and one that lets the widget behind show
// through. The viewport attribute is also the flag paintEvent() reads, so there is no second state
// to keep in step.
void KanbanCardView::setLaneBackdrop(bool on) {
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, on);
  viewport()->update();
}

// An opaque viewport promises Qt that the widget covers each pixel of the repainted area. The fill
// therefore has to come before the cards, or old pixels would stay in the gaps between them.
void KanbanCardView::paintEvent(QPaintEvent* event) {
  if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) {
    QPainter p(viewport());
    p.fillRect(event->rect(), AppTheme::current(this).scheme.surfaceContainerLow);
  }
  QListView::paintEvent(event);
}

// Tall enough for its cards and a margin of 4, so 3 cards give 292. An empty lane asks for the
// height of one card, which gives 100.
QSize KanbanCardView::sizeHint() const { return QSize(150, std::max(1, m_model->rowCount()) * kCardHeight + 4); }

QPixmap KanbanCardView::dragPixmap(int row, int width) const {
  const KanbanCard* card = m_model->cardAt(row);
  const qreal dpr = devicePixelRatioF();
  // The pixmap is sized in device pixels. At a ratio of 2, a width of 200 gives 400 by 192, and
  // setting the ratio lets the drawing go on in logical units.
  QPixmap pixmap(QSize(width, kCardHeight) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  if (!card) return pixmap;
  QPainter p(&pixmap);
  p.setOpacity(0.85);
  // Drawn without fading, because paintCard() would then set its own opacity in place of the 0.85
  // above.
  paintCard(p, QRect(0, 0, width, kCardHeight), *card, this, false);
  return pixmap;
}

// Replaces the base class's handling, so the view starts no selection or drag of its own. The row
// noted here decides whether the moves and the release that follow become a drag or a tap. It is
// -1 over empty space.
void KanbanCardView::mousePressEvent(QMouseEvent* event) {
  m_pressAt = event->position().toPoint();
  m_pressRow = indexAt(m_pressAt).row();
  // The pressed card becomes the keyboard's: Ctrl with an arrow then moves this card, not the
  // lane's first.
  if (m_pressRow >= 0) {
    setCurrentIndex(m_model->index(m_pressRow, 0));
    setFocus(Qt::MouseFocusReason);
  }
  event->accept();
}

// Starts a drag once the left button has moved far enough from the press. The view then stays
// inside exec() until the drag ends, so the press state and the copied id are settled beforehand.
void KanbanCardView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_draggable || m_pressRow < 0 || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  const KanbanCard* card = m_model->cardAt(m_pressRow);
  if (!card) return;
  const int row = m_pressRow;
  // Cleared before the drag, so that a release arriving later is not taken as a tap on the card.
  m_pressRow = -1;
  // Marks the card as dragged, and the repaint below draws it faded in its lane.
  m_dragged = card->runId;
  viewport()->update();
  auto* drag = new QDrag(this);
  // The drag takes ownership of the mime data, and Qt disposes of the drag object, so neither is
  // deleted here.
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kMimeType), runMime(card->runId));
  drag->setMimeData(mime);
  const int width = std::max(60, viewport()->width() - 12);
  drag->setPixmap(dragPixmap(row, width));
  // The pointer holds the picture at its centre.
  drag->setHotSpot(QPoint(width / 2, kCardHeight / 2));
  QPointer<KanbanCardView> self(this);
  // Runs an event loop of its own, in which the board may be rebuilt and this view deleted. The
  // guard is tested before a member is touched again.
  drag->exec(Qt::MoveAction);
  if (!self) return;
  m_dragged.reset();
  viewport()->update();
}

// Without a current index the row is -1, cardAt() gives null and there is no run.
std::optional<qint64> KanbanCardView::currentRun() const {
  const KanbanCard* card = m_model->cardAt(currentIndex().row());
  return card ? std::optional<qint64>(card->runId) : std::nullopt;
}

// Makes the run's card current, scrolls to it and takes the keyboard focus. It returns false when
// the run is not in this lane, so the board can try the next one.
bool KanbanCardView::focusRun(qint64 runId) {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    if (m_model->cardAt(row)->runId != runId) continue;
    setCurrentIndex(m_model->index(row, 0));
    scrollTo(currentIndex());
    setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

// Enter, Return and Space open the current card. Keys not handled here go to the list, which moves
// the current row with plain arrows.
void KanbanCardView::keyPressEvent(QKeyEvent* event) {
  const std::optional<qint64> run = currentRun();
  if (run && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    if (onTap) onTap(*run);
    event->accept();
    return;
  }
  // Ctrl with the arrows moves the card as a drag would; plain arrows walk the lane.
  if (run && m_draggable && (event->modifiers() & Qt::ControlModifier)) {
    int step = 0, lane = 0;
    switch (event->key()) {
      case Qt::Key_Left: step = -1; break;
      case Qt::Key_Right: step = 1; break;
      case Qt::Key_Up: lane = -1; break;
      case Qt::Key_Down: lane = 1; break;
      default: break;
    }
    if (step != 0 || lane != 0) {
      if (onKeyMove) onKeyMove(*run, step, lane);
      // The key counts as handled even when the card cannot move further, so the list does not
      // walk on instead.
      event->accept();
      return;
    }
  }
  QListView::keyPressEvent(event);
}

// A tap is a press and a release on the same row. Sliding onto another card, or a press that
// became a drag, opens nothing.
void KanbanCardView::mouseReleaseEvent(QMouseEvent* event) {
  const int row = indexAt(event->position().toPoint()).row();
  if (m_pressRow >= 0 && row == m_pressRow && onTap)
    if (const KanbanCard* card = m_model->cardAt(row)) onTap(card->runId);
  m_pressRow = -1;
  event->accept();
}

// --- drop targets ----------------------------------------------------------------------------

KanbanDropTarget::KanbanDropTarget(WorkflowKanbanBoardState* state, int step, QString status, QColor colour,
                                   QWidget* parent)
    : QWidget(parent), m_state(state), m_step(step), m_status(std::move(status)), m_colour(std::move(colour)) {
  // A negative step marks the archive column, which has no status. The other methods of this class
  // tell the two kinds of target apart by that sign.
  setAcceptDrops(true);
}

// Reads the run id from a drag. Foreign drags lack the format and damaged text fails to parse, and
// both count as no run.
std::optional<qint64> KanbanDropTarget::runOf(const QMimeData* mime) const {
  if (!mime || !mime->hasFormat(QString::fromLatin1(KanbanCardView::kMimeType))) return std::nullopt;
  bool ok = false;
  const qint64 id = mime->data(QString::fromLatin1(KanbanCardView::kMimeType)).toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Decides whether a drop here would be taken. The archive column takes a run the state knows,
// while a lane also asks that the run is active and that laneAccepts() agrees.
bool KanbanDropTarget::accepts(qint64 runId) const {
  if (!m_state) return false;
  const std::optional<WorkflowExecutionRow> run = m_state->findRun(runId);
  if (!run) return false;
  if (m_step < 0) return true;
  // Archived runs are not dragged; a lane takes active runs up to one step ahead.
  bool active = false;
  // findRun() also searches the archived runs, so being found is not yet proof that the run is
  // active.
  for (const WorkflowExecutionRow& r : m_state->executions())
    if (r.id == runId) active = true;
  return active && kanban::laneAccepts(m_step, *run);
}

void KanbanDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<qint64> run = runOf(event->mimeData());
  if (!run || !accepts(*run)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovered(true);
}

// Checked again on each move, because the board's runs can change while the drag is still in
// progress.
void KanbanDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  const std::optional<qint64> run = runOf(event->mimeData());
  if (!run || !accepts(*run)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

// Sets the highlight and switches the backdrop of the card views directly inside this target.
// Enter turns it on, and both leave and drop must turn it off, or the lane would stay tinted.
void KanbanDropTarget::setHovered(bool hovered) {
  m_hovered = hovered;
  // A hovered lane is tinted over what lies behind it: its cards let that show through.
  for (KanbanCardView* view : findChildren<KanbanCardView*>(Qt::FindDirectChildrenOnly)) view->setLaneBackdrop(!hovered);
  update();
}

void KanbanDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setHovered(false);
  QWidget::dragLeaveEvent(event);
}

void KanbanDropTarget::dropEvent(QDropEvent* event) {
  // A drop does not send a leave event as well, so the highlight is cleared here.
  setHovered(false);
  const std::optional<qint64> id = runOf(event->mimeData());
  if (!id || !accepts(*id) || !m_state) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // accepts() has just found this run and nothing has run in between, so the lookup gives a value.
  // The copy keeps the run as it was at the moment of the drop.
  const WorkflowExecutionRow run = *m_state->findRun(*id);
  // Leave the drag's event before the action runs (it may open dialogs).
  QPointer<WorkflowKanbanBoardState> state = m_state;
  const int step = m_step;
  const QString status = m_status;
  // The call is queued on this target, so it runs only if the target still exists when the event
  // loop reaches it. The lambda works on copies and a guarded state pointer, because the event and
  // its mime data are gone by then.
  QMetaObject::invokeMethod(
      this,
      [state, run, step, status] {
        if (!state) return;
        if (step < 0) state->onDropInArchive(run);
        else state->onDropInLane(run, step, status);
      },
      Qt::QueuedConnection);
}

// The archive takes the theme's primary colour and a lane takes its status colour. Hovering turns
// that colour into a 12 percent fill and a thicker border.
void KanbanDropTarget::paintEvent(QPaintEvent*) {
  const auto& s = AppTheme::current(this).scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor edge = m_step < 0 ? s.primary : m_colour;
  const QColor fill = m_hovered ? AppTheme::withOpacity(edge, 0.12) : s.surfaceContainerLow;
  const QPen pen = m_hovered ? QPen(edge, 2) : QPen(s.outlineVariant, 1);
  // A lane is a large antialiased rounded fill that grows with its cards: one small picture
  // per look, stretched to the lane.
  theme::paintCachedFrame(p, rect(), 1, 10, fill, pen);
}

// --- board -----------------------------------------------------------------------------------

WorkflowKanbanBoard::WorkflowKanbanBoard(AppServices* services, KanbanCallbacks callbacks, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"WorkflowKanbanBoard"_s);
  m_state = new WorkflowKanbanBoardState(services, std::move(callbacks), this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  auto* loading = new QWidget(m_pages);
  auto* lc = new QVBoxLayout(loading);
  lc->addWidget(new widgets::Spinner(loading, 32), 0, Qt::AlignCenter);
  // The order in which pages are added matters, because rebuild() picks them by number: 0 for
  // loading, 1 for no steps and 2 for the board.
  m_pages->addWidget(loading);
  auto* none = new QLabel(u"Este fluxo não tem etapas."_s, m_pages);
  none->setObjectName(u"noSteps"_s);
  none->setAlignment(Qt::AlignCenter);
  m_pages->addWidget(none);
  m_scroll = new QScrollArea(m_pages);
  m_scroll->setObjectName(u"kanbanScroll"_s);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row grows with the viewport but not below its minimum width. applyWidths() sets that
  // minimum, which is what makes the board scroll sideways.
  m_scroll->setWidgetResizable(true);
  m_scroll->viewport()->setAutoFillBackground(false);
  // Touch drags the row; mouse drags move cards.
  QScroller::grabGesture(m_scroll->viewport(), QScroller::TouchGesture);
  // Sends the viewport's wheel events through eventFilter(), which turns vertical turning into
  // sideways scrolling.
  m_scroll->viewport()->installEventFilter(this);
  m_pages->addWidget(m_scroll);
  // The status view wraps the pages and gets the state's load status, through which a failed load
  // is reported and retried.
  col->addWidget(new widgets::LoadStatusView(m_state->loadStatus(), m_pages, this));
  connect(m_state, &WorkflowKanbanBoardState::changed, this, [this] { rebuild(); });
  rebuild();
}

// The board scrolls sideways, so an ordinary wheel moves the horizontal bar. With the bar at 300,
// a turn of -120 moves it to 420, kept within the bar's range. A purely horizontal turn, or a
// board that fits, is left to normal handling.
bool WorkflowKanbanBoard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const int dy = wheel->angleDelta().y();
    if (dy != 0 && bar->maximum() > 0) {
      bar->setValue(std::clamp(bar->value() - dy, bar->minimum(), bar->maximum()));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Lists the step lanes first and the archive column last. The list is empty until the first row
// has been built.
QList<KanbanDropTarget*> WorkflowKanbanBoard::lanes() const {
  QList<KanbanDropTarget*> out;
  if (!m_row) return out;
  for (KanbanDropTarget* t : m_row->findChildren<KanbanDropTarget*>())
    if (t->step() >= 0) out << t;
  if (KanbanDropTarget* a = archiveColumn()) out << a;
  return out;
}

KanbanDropTarget* WorkflowKanbanBoard::lane(int step, const QString& status) const {
  for (KanbanDropTarget* t : lanes())
    if (t->step() == step && t->status() == status) return t;
  return nullptr;
}

KanbanDropTarget* WorkflowKanbanBoard::archiveColumn() const {
  if (!m_row) return nullptr;
  for (KanbanDropTarget* t : m_row->findChildren<KanbanDropTarget*>())
    if (t->step() < 0) return t;
  return nullptr;
}

// Brings the widgets in line with the state after each changed(). It picks a page and then takes
// the cheap way when the lanes are the same as before, which is to refill the cards. Otherwise it
// builds a new row, and the order of the steps below matters for that.
void WorkflowKanbanBoard::rebuild() {
  if (m_state->loading()) {
    m_pages->setCurrentIndex(0);
    return;
  }
  if (m_state->workflow().steps.isEmpty()) {
    m_pages->setCurrentIndex(1);
    return;
  }
  m_pages->setCurrentIndex(2);
  const int scrollAt = m_scroll->horizontalScrollBar()->value();
  // The keyboard's card keeps the focus across the rebuild (it may have moved lane).
  const std::optional<qint64> focusedRun = focusedCardRun();
  const QString shape = shapeKey();
  if (m_row && shape == m_shape) {
    // The lanes, scroll position and widths stay as they are, so the focus is restored without
    // scrolling the board.
    fill();
    if (focusedRun) refocus(*focusedRun, false);
    return;
  }
  m_shape = shape;
  buildRow();
  fill();
  // The scroll area takes ownership of the row here. buildRow() makes it without a parent, so the
  // one has to follow the other.
  m_scroll->setWidget(m_row);
  // setWidget fills the row from its palette; the page behind shows through instead.
  m_row->setAutoFillBackground(false);
  applyWidths();
  // The new row starts at the left edge. The old position is put back after the widths are set,
  // since the row's width limits how far the bar can go.
  m_scroll->horizontalScrollBar()->setValue(scrollAt);
  if (focusedRun) refocus(*focusedRun, true);
}

// Asks the window for its focus widget and counts it only if it is a card view inside the current
// row. Focus elsewhere gives nothing, so a rebuild does not pull the focus away from another
// control.
std::optional<qint64> WorkflowKanbanBoard::focusedCardRun() const {
  if (auto* focused = qobject_cast<KanbanCardView*>(window()->focusWidget());
      focused && m_row && m_row->isAncestorOf(focused))
    return focused->currentRun();
  return std::nullopt;
}

// Tries the visible lanes until one holds the run, which may be a different lane from before. If
// the run is gone, the focus is left alone. It needs an existing row.
void WorkflowKanbanBoard::refocus(qint64 runId, bool scrollTo) {
  for (KanbanCardView* view : m_row->findChildren<KanbanCardView*>())
    if (!view->isHidden() && view->focusRun(runId)) {
      if (scrollTo) m_scroll->ensureWidgetVisible(view);
      return;
    }
}

// Connects a view's callbacks to the board. They hold a guarded pointer because a replaced row has
// left the board's widget tree and waits for its deletion, so its views may outlast the board.
void WorkflowKanbanBoard::wireCards(KanbanCardView* view, bool movable) {
  QPointer<WorkflowKanbanBoard> self(this);
  view->onTap = [self](qint64 runId) {
    if (self) self->showCardDetails(runId);
  };
  // The archive's view gets no key handler, in line with its cards not being draggable.
  if (movable)
    view->onKeyMove = [self](qint64 runId, int stepDelta, int laneDelta) {
      if (self) self->m_state->moveByKeyboard(runId, stepDelta, laneDelta);
    };
}

// Replaces the whole row of columns. The lists of labels, lanes and columns are emptied first, as
// they refer to widgets of the old row. The new widgets hold no cards or counts until fill() runs.
void WorkflowKanbanBoard::buildRow() {
  m_laneParts.clear();
  m_stepCounts.clear();
  // Taken out first: setWidget would delete the old row at once, under a pending deleteLater.
  if (QWidget* old = m_scroll->takeWidget()) {
    // The old row is hidden at once but deleted later, so that a handler of one of its card views
    // still on the stack can finish.
    old->hide();
    old->deleteLater();
  }
  m_archive = nullptr;
  m_stepColumns.clear();
  m_row = new QWidget;
  m_row->setObjectName(u"kanbanRow"_s);
  auto* row = new QHBoxLayout(m_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(int(kanban::kColumnGap));
  for (int step = 0; step < m_state->workflow().steps.size(); ++step) {
    QWidget* column = buildStepColumn(step);
    m_stepColumns << column;
    row->addWidget(column);
  }
  m_archive = buildArchiveColumn();
  row->addWidget(m_archive);
  // The stretch takes up spare width, so the columns stay together on the left.
  row->addStretch();
}

// Builds a step's header and one lane per status, side by side. The number in the header stays
// empty here and is written by fill().
QWidget* WorkflowKanbanBoard::buildStepColumn(int step) {
  const auto& text = AppTheme::textTheme();
  const ScreenColors colors = ScreenColors::get();
  const WorkflowRow& workflow = m_state->workflow();
  auto* column = new QWidget(m_row);
  column->setObjectName(u"stepColumn"_s);
  auto* cl = new QVBoxLayout(column);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(8);
  auto* header = new QWidget(column);
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, colors.dark);
  hp.setColor(QPalette::WindowText, colors.light);
  header->setPalette(hp);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(10, 8, 10, 8);
  auto* badge = new QLabel(QString::number(step + 1), header);
  badge->setFont(text.labelLarge.font());
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumSize(22, 22);
  badge->setStyleSheet(u"QLabel { background: %1; border-radius: 11px; padding: 0 6px; }"_s.arg(
      AppTheme::withOpacity(colors.light, 0.16).name(QColor::HexArgb)));
  widgets::setTextColour(badge, colors.light);
  hl->addWidget(badge);
  auto* name = new QLabel(header);
  name->setFont(text.titleSmall.font());
  widgets::setTextColour(name, colors.light);
  // The text is shortened to 200 pixels by the label's own metrics, so the font has to be set
  // before this line.
  name->setText(name->fontMetrics().elidedText(kanban::stepLabel(workflow, step), Qt::ElideRight, 200));
  hl->addWidget(name, 1);
  auto* number = new QLabel(header);
  // fill() finds this label by step index. That works because the columns are built in step order
  // and each adds one label.
  m_stepCounts << number;
  widgets::setTextColour(number, colors.light);
  number->setObjectName(u"stepCount"_s);
  hl->addWidget(number);
  cl->addWidget(header);
  auto* lanesRow = new QHBoxLayout;
  lanesRow->setSpacing(int(kanban::kLaneGap));
  for (const DocumentStatusRow& status : m_state->statusesForStep(step))
    lanesRow->addWidget(buildLane(column, step, status));
  cl->addLayout(lanesRow, 1);
  return column;
}

// Builds a lane: a title line with dot, name and count, then either the drop hint or the card
// list. The step and status name given to the drop target identify it for drops and for lane().
QWidget* WorkflowKanbanBoard::buildLane(QWidget* column, int step, const DocumentStatusRow& status) {
  const auto& s = AppTheme::current(this).scheme;
  const WorkflowRow& workflow = m_state->workflow();
  const QColor colour = kanban::laneColor(status.color);
  auto* lane = new KanbanDropTarget(m_state, step, status.name, colour, column);
  lane->setObjectName(u"kanbanLane"_s);
  auto* ll = new QVBoxLayout(lane);
  ll->setContentsMargins(6, 8, 6, 6);
  auto* lh = new QHBoxLayout;
  auto* dot = new QLabel(u"●"_s, lane);
  QPalette dp = dot->palette();
  // A status colour a user chose may be pale: its dot takes the nearest tone that shows on the lane.
  dp.setColor(QPalette::WindowText, theme::toneAgainst(colour, s.surfaceContainerLow, 3.0));
  dot->setPalette(dp);
  lh->addWidget(dot);
  auto* title = new QLabel(lane);
  title->setFont(AppTheme::textTheme().labelMedium.font());
  widgets::setTextColour(title, s.onSurface);
  // The capitals and the shortening are for display. Drops and lookups use the status name as it
  // is stored.
  title->setText(title->fontMetrics().elidedText(status.name.toUpper(), Qt::ElideRight, 140));
  lh->addWidget(title, 1);
  auto* n = new QLabel(lane);
  widgets::setTextColour(n, s.onSurfaceVariant);
  n->setObjectName(u"laneCount"_s);
  lh->addWidget(n);
  ll->addLayout(lh);
  // Both made once; fill() shows the one that applies.
  auto* empty = new QLabel(u"Solte aqui"_s, lane);
  empty->setObjectName(u"dropHere"_s);
  empty->setAlignment(Qt::AlignCenter);
  QPalette ep = empty->palette();
  ep.setColor(QPalette::WindowText, s.onSurfaceVariant);
  empty->setPalette(ep);
  ll->addWidget(empty, 1);
  auto* view = new KanbanCardView(true, lane);
  view->setObjectName(u"laneCards"_s);
  wireCards(view, true);
  view->setAccessibleName(u"%1: %2"_s.arg(kanban::stepLabel(workflow, step), status.name));
  view->setAccessibleDescription(u"Enter abre o atendimento; Ctrl e as setas movem o card entre etapas e status."_s);
  ll->addWidget(view, 1);
  // The key is the step, a line break and the status name, the same form fill() builds from
  // laneOf(). If the two differ, the cards find no lane and are not shown.
  m_laneParts.insert(QString::number(step) + QLatin1Char('\n') + status.name, LaneParts{n, empty, view});
  return lane;
}

// Builds the last column, a drop target with step -1 and no status. Its cards open the details
// like the others, but they can be neither dragged nor moved by key.
KanbanDropTarget* WorkflowKanbanBoard::buildArchiveColumn() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  const ScreenColors colors = ScreenColors::get();
  auto* archive = new KanbanDropTarget(m_state, -1, QString(), s.primary, m_row);
  archive->setObjectName(u"archiveColumn"_s);
  auto* al = new QVBoxLayout(archive);
  al->setContentsMargins(6, 0, 6, 6);
  auto* ah = new QWidget(archive);
  ah->setAutoFillBackground(true);
  QPalette ap = ah->palette();
  ap.setColor(QPalette::Window, colors.darkArchived);
  ap.setColor(QPalette::WindowText, colors.light);
  ah->setPalette(ap);
  auto* ahl = new QHBoxLayout(ah);
  ahl->setContentsMargins(10, 8, 10, 8);
  auto* archiveIcon = theme::decorativeIcon(glyphs::kArchive, 16, ah);
  widgets::setTextColour(archiveIcon, colors.light);
  ahl->addWidget(archiveIcon);
  auto* archiveTitle = new QLabel(u"Arquivados"_s, ah);
  archiveTitle->setFont(text.titleSmall.font());
  widgets::setTextColour(archiveTitle, colors.light);
  ahl->addWidget(archiveTitle, 1);
  auto* archivedCount = new QLabel(ah);
  m_archivedCount = archivedCount;
  widgets::setTextColour(archivedCount, colors.light);
  archivedCount->setObjectName(u"archivedCount"_s);
  ahl->addWidget(archivedCount);
  al->addWidget(ah);
  auto* hint = new QLabel(u"Solte um card aqui para finalizar e arquivar o atendimento."_s, archive);
  hint->setFont(text.bodySmall.font());
  widgets::setTextColour(hint, s.onSurfaceVariant);
  hint->setWordWrap(true);
  al->addWidget(hint);
  auto* archivedView = new KanbanCardView(false, archive);
  archivedView->setObjectName(u"archivedCards"_s);
  m_archivedView = archivedView;
  wireCards(archivedView, false);
  archivedView->setAccessibleName(u"Arquivados"_s);
  al->addWidget(archivedView, 1);
  return archive;
}

// Sums up what is fixed when the widgets are built: the workflow, step labels, status names and
// colours, and two theme colours. While the text stays the same, rebuild() keeps the row. A new
// value fixed at build time belongs here too, or changing it would not show. Counts and cards are
// left out because fill() writes them.
QString WorkflowKanbanBoard::shapeKey() const {
  const WorkflowRow& workflow = m_state->workflow();
  QStringList parts{QString::number(workflow.id)};
  for (int step = 0; step < workflow.steps.size(); ++step) {
    parts << kanban::stepLabel(workflow, step);
    for (const DocumentStatusRow& status : m_state->statusesForStep(step))
      parts << status.name + QLatin1Char('=') + kanban::laneColor(status.color).name();
  }
  // The colours were taken from the theme when the widgets were made.
  const auto& scheme = AppTheme::current(this).scheme;
  parts << scheme.onSurface.name() << scheme.primary.name();
  return parts.join(QLatin1Char('\n'));
}

// Writes counts and cards into the widgets that exist, without creating or removing lanes. It is
// used both for a fresh row and for one that is kept.
void WorkflowKanbanBoard::fill() {
  // Taken once, so that the ages of the cards are measured from the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The active runs by step and lane, in list order, from one pass.
  QHash<QString, QList<KanbanCard>> byLane;
  QList<int> perStep(m_stepCounts.size(), 0);
  for (const WorkflowExecutionRow& r : m_state->executions()) {
    // A run counts for its step's header even if its lane is not found below. An index outside the
    // steps is skipped, since it has no label.
    if (r.currentStepIndex >= 0 && r.currentStepIndex < perStep.size()) ++perStep[r.currentStepIndex];
    const QString key = QString::number(r.currentStepIndex) + QLatin1Char('\n') + m_state->laneOf(r);
    if (m_laneParts.contains(key)) byLane[key] << m_state->cardFor(r, false, now);
  }
  for (int step = 0; step < m_stepCounts.size(); ++step)
    if (m_stepCounts.at(step)) m_stepCounts.at(step)->setText(QString::number(perStep.at(step)));
  for (auto it = m_laneParts.begin(); it != m_laneParts.end(); ++it) {
    // A lane without runs gets an empty list here, which clears the cards it showed before.
    QList<KanbanCard> cards = byLane.take(it.key());
    // Noted before the list is moved into the model, because the moved list can no longer tell.
    const bool empty = cards.isEmpty();
    if (it->count) it->count->setText(QString::number(cards.size()));
    if (it->view) it->view->cards()->setCards(std::move(cards));
    // The hint and the card list take turns. A lane with 3 cards shows "3" and its list, and an
    // empty one shows "0" and the hint.
    if (it->empty) it->empty->setHidden(!empty);
    if (it->view) it->view->setHidden(empty);
  }
  if (m_archivedCount) m_archivedCount->setText(QString::number(m_state->archivedExecutions().size()));
  if (m_archivedView) {
    QList<KanbanCard> archivedCards;
    for (const WorkflowExecutionRow& r : m_state->archivedExecutions()) archivedCards << m_state->cardFor(r, true, now);
    m_archivedView->cards()->setCards(std::move(archivedCards));
  }
}

// Finds the card view of a lane, or of the archive for a negative step. An empty lane gives null
// because its view is hidden, while the archive's view is returned even when it has no cards.
KanbanCardView* WorkflowKanbanBoard::cardsOf(int step, const QString& status) const {
  if (step < 0) return m_archive ? m_archive->findChild<KanbanCardView*>() : nullptr;
  KanbanDropTarget* target = lane(step, status);
  KanbanCardView* view = target ? target->findChild<KanbanCardView*>() : nullptr;
  return view && !view->isHidden() ? view : nullptr;
}

// Shares the board's width among the columns according to their number of lanes, so steps with 3
// and 2 statuses pass 3 and 2 to the calculation. It runs on each resize and after a new row is
// set.
void WorkflowKanbanBoard::applyWidths() {
  QList<int> laneCounts;
  for (int step = 0; step < m_state->workflow().steps.size(); ++step)
    laneCounts << int(m_state->statusesForStep(step).size());
  m_widths = kanban::computeColumnWidths(width(), laneCounts);
  // A resize can come before the first row exists. The widths are stored then, and rebuild()
  // applies fresh ones later.
  if (!m_row) return;
  for (int i = 0; i < m_stepColumns.size() && i < m_widths.stepWidths.size(); ++i)
    m_stepColumns.at(i)->setFixedWidth(int(m_widths.stepWidths.at(i)));
  for (KanbanDropTarget* lane : lanes())
    if (lane->step() >= 0) lane->setFixedWidth(int(m_widths.laneWidth));
  if (m_archive) m_archive->setFixedWidth(int(m_widths.archiveWidth));
  // If the columns need more than the viewport offers, this makes the scroll area scroll and not
  // squeeze them.
  m_row->setMinimumWidth(int(m_widths.totalWidth));
}

void WorkflowKanbanBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidths();
}

// Opens a dialog with the run's details and then follows the button chosen. The run is copied
// first, because the state's lists may be replaced while the dialog is open, and the PDF and edit
// actions use that copy.
QCoro::Task<void> WorkflowKanbanBoard::showCardDetails(qint64 runId) {
  QPointer<WorkflowKanbanBoard> self(this);
  const std::optional<WorkflowExecutionRow> found = m_state->findRun(runId);
  if (!found) co_return;
  const WorkflowExecutionRow run = *found;
  bool archived = false;
  for (const WorkflowExecutionRow& r : m_state->archivedExecutions())
    if (r.id == runId) archived = true;
  const KanbanCard card = m_state->cardFor(run, archived);
  auto* dialog = new widgets::AppDialog(card.title);
  dialog->setObjectName(u"cardDetails"_s);
  dialog->setPreferredWidth(380);
  auto* body = new QWidget(dialog);
  auto* grid = new QVBoxLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  const auto line = [&](const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(label, body);
    l->setFont(AppTheme::textTheme().labelMedium.font());
    row->addWidget(l);
    row->addStretch();
    row->addWidget(new QLabel(value, body));
    grid->addLayout(row);
  };
  line(u"Fluxo"_s, run.workflow ? run.workflow->name : m_state->workflow().name);
  // Both numbers are for reading, so step index 1 of 4 documents shows as "(2/4)" after the step's
  // name.
  line(u"Etapa"_s, u"%1 (%2/%3)"_s.arg(kanban::stepLabel(m_state->workflow(), run.currentStepIndex))
                       .arg(run.currentStepIndex + 1)
                       .arg(run.documentInstanceIds.size()));
  // An archived run has left the lanes, so its lane is not listed.
  if (!archived) line(u"Status"_s, m_state->laneOf(run));
  if (card.totalCents && *card.totalCents > 0) line(u"Valor"_s, money::formatCurrency(*card.totalCents));
  line(u"Início"_s, run.startedAt.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s));
  if (run.completedAt) line(u"Concluído"_s, run.completedAt->toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s));
  dialog->setBody(body);
  // The numbers are the answers compared after the dialog closes: 2 opens the PDF and 3 edits.
  // Other answers, such as the 0 of "Fechar", do nothing.
  dialog->addAction(u"Fechar"_s, 0);
  dialog->addAction(u"PDF"_s, 2);
  dialog->addAction(u"Editar"_s, 3, true);
  const int answer = co_await widgets::showAppDialog(this, dialog);
  // The board may have been destroyed while the dialog was open, and its state, being its child,
  // would have gone with it.
  if (!self) co_return;
  if (answer == 2) co_await m_state->openPdfForExecution(run);
  else if (answer == 3) m_state->editExecution(run);
}

}  // namespace brivanta::workflows
