/*
 * Lays out the fixed parts of the runs screen once, in the constructor, and from then on redraws
 * them from a single WorkflowsScreenState whose changed signal leads to sync(). That method
 * decides which bars, columns and stack pages show, and it makes or drops the parts that come and
 * go: the template editor, the run panel, the kanban board and the pipeline's chevrons. Input runs
 * the other way, as buttons, search fields, rows and chevrons call the state or one of its
 * sub-objects. The window's width picks between a wide layout, with list and detail side by side
 * or the kanban, and a narrow one that shows either the list or the open run.
 */
#include "screens/workflows/workflows_screen.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/document_studio/document_studio_screen.h"
#include "screens/workflows/create_workflow_screen.h"
#include "screens/workflows/workflow_dialogs.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "screens/workflows/workflow_run_screen.h"
#include "screens/workflows/workflow_widgets.h"
#include "services/app_services.h"
#include "services/workflows/workflow_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/retry_panel.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;
using brivanta::widgets::AppButton;
using brivanta::widgets::IconButton;

namespace brivanta::workflows {

namespace {

// A rounded box that takes the presses on it (a pressable one runs its press); its labels let
// the presses through.
class TapBox : public QWidget {
 public:
  // Both start as invalid colours, which paintEvent() reads as no fill and no outline, so a box
  // draws only what its builder sets.
  QColor fill, border;
  qreal radius = 10;
  using QWidget::QWidget;

 protected:
  // A press that is not accepted travels on to the parent. The compact trigger sits inside the
  // first chevron, so without this a press on the trigger would reach that chevron too.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill.isValid() ? fill : Qt::transparent);
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    // The 1 px pen is centred on the path, so the path is moved in by half a pixel. In a box 100
    // wide it runs from 0.5 to 99.5 and the stroke covers 0 to 100, with nothing cut off at the
    // edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
};

// Takes every click over the kanban while an action runs.
class Veil : public QWidget {
 public:
  // No background is filled, so the kanban stays visible under the translucent scrim that
  // paintEvent() lays over it. The two stretches keep the spinner in the middle at any size.
  explicit Veil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* spinner = new widgets::Spinner(this, 36);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addStretch();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::withOpacity(AppTheme::current(this).scheme.scrim, 0.25));
  }
  // Press, release and double click are each accepted, because an ignored one would pass on to the
  // kanban body underneath.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

QLabel* passLabel(const QString& text, QWidget* parent, const QFont& font, const QColor& colour) {
  auto* label = colouredLabel(text, font, colour, parent);
  // Its own sheet too: on the pipeline's dark chevron the palette alone gave way to the
  // theme's text colour, dark on dark in the light theme.
  label->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
  // Clicks fall through to the widget below, so the count and caption on a chevron press the
  // chevron itself.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// An empty page of `stack` that holds, edge to edge, a widget made later.
void addPlacePage(QStackedWidget* stack, const QString& name) {
  auto* page = new QWidget(stack);
  page->setObjectName(name);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  // The page is later found by its number, so the moment of this call among the stack's other
  // addWidget() calls matters: it becomes page 1 of the detail stack and page 2 of the kanban
  // stack.
  stack->addWidget(page);
}

// One choice of the view toggle: the chosen one filled in the primary colour, so it shows in
// either theme (the platform's sunken bevel all but vanishes on a dark card).
QToolButton* segment(const QString& text, char32_t glyph, QWidget* parent) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setCheckable(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QIcon icon;
  // One pixmap for each checked state: the icon swaps its glyph colour together with the sheet's
  // checked fill, with no code run on a toggle.
  icon.addPixmap(theme::glyphIcon(glyph, s.onSurface, 18).pixmap(18), QIcon::Normal, QIcon::Off);
  icon.addPixmap(theme::glyphIcon(glyph, s.onPrimary, 18).pixmap(18), QIcon::Normal, QIcon::On);
  b->setIcon(icon);
  b->setIconSize(QSize(18, 18));
  // HexArgb keeps the alpha channel in the colour names. Without it the hover tint, 8 percent of
  // the text colour, would come out as a solid fill.
  b->setStyleSheet(u"QToolButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                   u" padding: 0 12px; }"
                   u"QToolButton:hover { background: %3; }"
                   u"QToolButton:checked { background: %4; color: %5; border-color: %4; }"_s.arg(
                       s.onSurface.name(QColor::HexArgb), s.outline.name(QColor::HexArgb),
                       AppTheme::withOpacity(s.onSurface, 0.08).name(QColor::HexArgb),
                       s.primary.name(QColor::HexArgb), s.onPrimary.name(QColor::HexArgb)));
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(36);
  return b;
}

}  // namespace

// The order here is binding. The state comes before the build methods, which connect to it and
// hand it to the list's model and delegate; sync() comes after all of them, since it uses their
// widgets without null checks; start() comes last, so that whatever it reports finds a finished
// screen.
WorkflowsScreen::WorkflowsScreen(AppServices* services, QString workspaceId,
                                               std::optional<qint64> initialExecutionId, QWidget* parent,
                                               WorkflowScreenUi ui)
    : QWidget(parent) {
  setObjectName(u"WorkflowsScreen"_s);
  // A caller may replace single callbacks: an empty std::function tests false and leaves the
  // default in place. Passing only snack, for example, keeps the real dialogs and the real
  // off-screen panel.
  WorkflowScreenUi merged = defaultUi();
  if (ui.chooseWorkflow) merged.chooseWorkflow = ui.chooseWorkflow;
  if (ui.pickRecord) merged.pickRecord = ui.pickRecord;
  if (ui.snack) merged.snack = ui.snack;
  if (ui.openProgress) merged.openProgress = ui.openProgress;
  if (ui.closeProgress) merged.closeProgress = ui.closeProgress;
  if (ui.confirmCopyMapped) merged.confirmCopyMapped = ui.confirmCopyMapped;
  if (ui.buildOffscreenPanel) merged.buildOffscreenPanel = ui.buildOffscreenPanel;
  // Not merged with defaults like the others: it is kept aside and handed to both kinds of run
  // panel, the visible one and the off-screen one.
  m_runPanelUi = std::move(ui.runPanel);
  m_state =
      new WorkflowsScreenState(services, std::move(workspaceId), initialExecutionId, std::move(merged), this);

  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(16, 16, 16, 16);
  m_column->setSpacing(12);

  // The template editor's place: the editor itself is made each time it opens.
  m_templatePage = new QWidget(this);
  m_templatePage->setObjectName(u"templatePage"_s);
  auto* templateColumn = new QVBoxLayout(m_templatePage);
  templateColumn->setContentsMargins(0, 0, 0, 0);
  // With the template manager open, sync() hides the other entries of this column, so the editor
  // gets the full height although it has no stretch.
  m_column->addWidget(m_templatePage);

  buildHeader();
  buildNarrowBars();
  m_pipeline = new QWidget(this);
  m_pipeline->setObjectName(u"pipeline"_s);
  m_pipeline->setFixedHeight(86);
  m_pipelineRow = new QHBoxLayout(m_pipeline);
  m_pipelineRow->setContentsMargins(0, 0, 0, 0);
  m_pipelineRow->setSpacing(4);
  m_column->addWidget(m_pipeline);

  m_body = new QWidget(this);
  auto* bodyRow = new QHBoxLayout(m_body);
  bodyRow->setContentsMargins(0, 0, 0, 0);
  bodyRow->setSpacing(12);
  buildListColumn();
  bodyRow->addWidget(m_leftColumn);
  buildDetail();
  bodyRow->addWidget(m_detail, 1);
  // The body and the kanban body both stretch in the same column. That works because the
  // conditions in sync() exclude each other, so at most one of the two is visible.
  m_column->addWidget(m_body, 1);
  buildKanban();
  m_column->addWidget(m_kanbanBody, 1);

  connect(m_state, &WorkflowsScreenState::changed, this, [this] { sync(); });
  sync();
  m_state->start();
}

// Runs in the constructor before m_state and the off-screen holder exist, so the lambdas reach
// members through self when they are called, not when they are made. The guarded pointer covers
// calls that arrive after the screen is gone: they answer with nullopt, false or null, or do
// nothing.
WorkflowScreenUi WorkflowsScreen::defaultUi() {
  QPointer<WorkflowsScreen> self(this);
  WorkflowScreenUi ui;
  ui.chooseWorkflow = [self](QList<WorkflowRow> list) -> QCoro::Task<std::optional<WorkflowRow>> {
    if (!self) co_return std::nullopt;
    co_return co_await chooseWorkflowDialog(self, std::move(list));
  };
  ui.pickRecord = [self](qint64 typeId) -> QCoro::Task<std::optional<qint64>> {
    if (!self) co_return std::nullopt;
    co_return co_await relations::RelationshipSelectionDialog::pick(self, typeId);
  };
  ui.snack = snackOver(this);
  ui.openProgress = [self] {
    // While m_progress is set a further open does nothing, so overlapping actions share one dialog
    // and the first close ends it. Nothing counts the opens.
    if (self && !self->m_progress) self->m_progress = openProgressDialog(self);
  };
  ui.closeProgress = [self] {
    if (self && self->m_progress) self->m_progress->done(1);
  };
  ui.confirmCopyMapped = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await confirmCopyMappedDialog(self);
  };
  // Returns the panel's state as the handle, while the widget itself belongs to the holder through
  // its parent. The result is null once the screen is gone, so the caller has to check it.
  ui.buildOffscreenPanel = [self](qint64 executionId, std::optional<int> step) -> RunPanelHandle* {
    if (!self) return nullptr;
    RunPanelArgs args;
    // The arguments carry no callbacks, unlike those in syncRunPanel(): this panel is not wired to
    // report changes, closing or archiving back to the screen's state.
    args.executionId = executionId;
    args.workspaceId = self->m_state->workspaceId();
    args.displayStepIndex = step;
    // Its dialogs open over the window it belongs to; the holder keeps it out of sight.
    auto* panel = new WorkflowRunScreen(self->m_state->services(), std::move(args), self->m_offscreenHolder,
                                                self->m_runPanelUi);
    panel->setObjectName(u"offscreenRunPanel"_s);
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->setFocusPolicy(Qt::NoFocus);
    // The holder has no layout and is 0 by 0, so the size is set by hand; the panel then lays
    // itself out as if it had 900 by 700 to fill.
    panel->setGeometry(0, 0, 900, 700);
    panel->show();
    return panel->state();
  };
  return ui;
}

void WorkflowsScreen::buildHeader() {
  const auto& text = AppTheme::textTheme();
  auto* card = new widgets::Card(this);
  card->setObjectName(u"workflowsHeader"_s);
  m_header = card;
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 14, 20, 14);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(u"Atendimentos"_s, card);
  title->setFont(text.headlineSmall.font());
  titles->addWidget(title);
  m_subtitle = new QLabel(card);
  m_subtitle->setObjectName(u"headerSubtitle"_s);
  m_subtitle->setFont(text.bodySmall.font());
  titles->addWidget(m_subtitle);
  row->addLayout(titles, 1);
  m_viewGroup = new QButtonGroup(card);
  m_viewGroup->setExclusive(true);
  auto* listButton = segment(u"Lista"_s, glyphs::list(), card);
  listButton->setObjectName(u"viewList"_s);
  auto* kanbanButton = segment(u"Kanban"_s, glyphs::kanban(), card);
  kanbanButton->setObjectName(u"viewKanban"_s);
  // The ids are a contract: 0 is the list and 1 the kanban. The click handler, listToggle(),
  // kanbanToggle() and the setChecked() call in sync() rely on them.
  m_viewGroup->addButton(listButton, 0);
  m_viewGroup->addButton(kanbanButton, 1);
  listButton->setChecked(true);
  // idClicked comes from clicks and not from setChecked(), so sync() can move the check mark to
  // match the state without sending the choice back to it.
  connect(m_viewGroup, &QButtonGroup::idClicked, m_state, [this](int id) { m_state->chooseKanban(id == 1); });
  row->addWidget(listButton);
  row->addWidget(kanbanButton);
  row->addSpacing(8);
  auto* manage = new AppButton(u"Gerenciar Modelos"_s, AppButton::Variant::Outlined, card);
  manage->setObjectName(u"manageTemplates"_s);
  manage->setIcon(glyphs::kSettings);
  connect(manage, &QAbstractButton::clicked, m_state, [this] { m_state->selection()->openTemplateManager(); });
  row->addWidget(manage);
  m_newWide = new AppButton(u"Novo Atendimento"_s, AppButton::Variant::Filled, card);
  m_newWide->setObjectName(u"newExecution"_s);
  m_newWide->setIcon(glyphs::kAdd);
  connect(m_newWide, &QAbstractButton::clicked, m_state, [this] { m_state->startNewExecution(); });
  row->addWidget(m_newWide);
  m_column->addWidget(card);
}

// Builds two bars for the narrow layout, which take turns: the back bar while a run is open and
// the title bar while the list is. sync() hides both on a wide window and while the template
// manager is open.
void WorkflowsScreen::buildNarrowBars() {
  const auto& text = AppTheme::textTheme();
  m_backBar = new QWidget(this);
  m_backBar->setObjectName(u"narrowBackBar"_s);
  auto* back = new QHBoxLayout(m_backBar);
  back->setContentsMargins(0, 0, 0, 0);
  auto* backButton = new IconButton(glyphs::kBack, m_backBar);
  backButton->setObjectName(u"narrowBack"_s);
  backButton->setToolTip(u"Voltar"_s);
  connect(backButton, &QAbstractButton::clicked, m_state, [this] { m_state->selection()->closeRun(); });
  back->addWidget(backButton);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = new QLabel(u"Atendimentos"_s, m_backBar);
  title->setFont(text.titleMedium.font());
  titles->addWidget(title);
  m_backSubtitle = new QLabel(m_backBar);
  m_backSubtitle->setFont(text.bodySmall.font());
  titles->addWidget(m_backSubtitle);
  back->addLayout(titles, 1);
  m_column->addWidget(m_backBar);

  m_narrowTop = new QWidget(this);
  m_narrowTop->setObjectName(u"narrowTop"_s);
  auto* top = new QHBoxLayout(m_narrowTop);
  top->setContentsMargins(0, 0, 0, 0);
  auto* t = new QLabel(u"Atendimentos"_s, m_narrowTop);
  t->setFont(text.headlineSmall.font());
  top->addWidget(t);
  top->addStretch();
  auto* manage = new IconButton(glyphs::kSettings, m_narrowTop);
  manage->setObjectName(u"narrowManage"_s);
  manage->setToolTip(u"Gerenciar Modelos"_s);
  connect(manage, &QAbstractButton::clicked, m_state, [this] { m_state->selection()->openTemplateManager(); });
  top->addWidget(manage);
  m_newNarrow = new AppButton(u"Novo"_s, AppButton::Variant::Filled, m_narrowTop);
  m_newNarrow->setObjectName(u"narrowNew"_s);
  connect(m_newNarrow, &QAbstractButton::clicked, m_state, [this] { m_state->startNewExecution(); });
  top->addWidget(m_newNarrow);
  m_column->addWidget(m_narrowTop);
}

// Called twice, for the list column and for the kanban head, and hands the new field and button
// back through the two out parameters. Both fields edit the one search text in the state, and
// sync() copies that text into whichever field differs.
QWidget* WorkflowsScreen::buildSearchRow(QWidget* parent, QLineEdit** edit, FilterButton** button) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* search = new QLineEdit(row);
  search->setObjectName(u"executionSearch"_s);
  search->setPlaceholderText(u"Pesquisar cliente..."_s);
  search->setMinimumHeight(44);
  search->addAction(theme::glyphIcon(glyphs::kSearch, s.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  auto* clear = search->addAction(theme::glyphIcon(glyphs::kClear, s.onSurfaceVariant, 16), QLineEdit::TrailingPosition);
  clear->setToolTip(u"Limpar pesquisa"_s);
  clear->setObjectName(u"clearSearch"_s);
  clear->setVisible(false);
  connect(clear, &QAction::triggered, search, [search] { search->clear(); });
  // The pill keeps its fill; its outline is the fields' own, so it reads as a field on the page.
  const auto& fields = AppTheme::current(parent).components;
  search->setStyleSheet(
      u"QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; padding: 0 8px; }"_s.arg(
          s.surfaceContainerHigh.name(QColor::HexArgb), fields.inputBorder.name(QColor::HexArgb)));
  // textChanged also fires on setText(), so the clear mark stays right in the field that sync()
  // fills. Typing "an" in one field sets the criteria, sync() then writes "an" into the other, and
  // this handler passes the same text on again; a nested sync() is stopped by m_syncing.
  connect(search, &QLineEdit::textChanged, m_state, [this, clear](const QString& text) {
    clear->setVisible(!text.isEmpty());
    m_state->setSearchText(text);
  });
  h->addWidget(search, 1);
  auto* filter = new FilterButton(row);
  filter->setObjectName(u"filterButton"_s);
  connect(filter, &QAbstractButton::clicked, this, [this] { showFilterSheet(); });
  h->addWidget(filter);
  *edit = search;
  *button = filter;
  return row;
}

void WorkflowsScreen::buildListColumn() {
  m_leftColumn = new QWidget(this);
  auto* col = new QVBoxLayout(m_leftColumn);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(buildSearchRow(m_leftColumn, &m_search, &m_filter));
  // The order of the pages is fixed: 0 loading, 1 error, 2 empty, 3 list. sync() switches by these
  // numbers and listPage() turns them into names, so a new page belongs at the end, or both must
  // change with it.
  m_listStack = new QStackedWidget(m_leftColumn);
  // loading
  m_listStack->addWidget(loadingPage(m_listStack, 32));
  // error
  auto* error = new widgets::RetryPanel(m_listStack);
  m_errorText = error->message();
  m_errorText->setObjectName(u"loadError"_s);
  error->button()->setObjectName(u"retryLoad"_s);
  connect(error, &widgets::RetryPanel::retryRequested, m_state, [this] { m_state->loadData(); });
  m_listStack->addWidget(error);
  // empty
  auto* empty = new QWidget(m_listStack);
  auto* mc = new QVBoxLayout(empty);
  mc->addStretch();
  mc->addWidget(theme::decorativeIcon(glyphs::kSearch, 32, empty), 0, Qt::AlignHCenter);
  auto* nothing = new QLabel(u"Nada encontrado."_s, empty);
  nothing->setObjectName(u"nothingFound"_s);
  mc->addWidget(nothing, 0, Qt::AlignHCenter);
  mc->addStretch();
  m_listStack->addWidget(empty);
  // list
  m_list = new QListView(m_listStack);
  m_list->setObjectName(u"executionList"_s);
  m_list->setFrameShape(QFrame::NoFrame);
  // The view measures one row and takes that size for the others, so the delegate has to give each
  // row the same height.
  m_list->setUniformItemSizes(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Which run is open is held by the state, not by the view's selection model, so there are not
  // two selections to keep in step.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setMouseTracking(true);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
  m_model = new ExecutionListModel(m_state, m_list);
  m_delegate = new ExecutionRowDelegate(m_state, m_list);
  m_delegate->onReopen = [this](qint64 id) { m_state->reopenArchived(id); };
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  m_list->setAccessibleName(u"Atendimentos"_s);
  // A click, Return, Space and a reader's press on a row open the run alike.
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) {
    // The reopen button is painted on the row and is no widget, so a click on it arrives here as a
    // row click as well. Taking the flag also resets it, which lets the next click open its row
    // normally.
    if (m_delegate->takeReopenClick()) return;
    // The index is turned into a run at the moment of the click, and a row the model no longer has
    // yields null and is passed over.
    if (const WorkflowExecutionRow* run = m_model->runAt(index.row())) m_state->tapRow(run->id);
  });
  // An archived run's ↻, drawn on its row, by Ctrl+R and by a reader's action as well.
  widgets::addRowAction(
      m_list, u"Reabrir atendimento"_s, QKeySequence(Qt::CTRL | Qt::Key_R),
      [](const QModelIndex& index) { return index.data(ExecutionListModel::ArchivedRole).toBool(); },
      [this](const QModelIndex& index) {
        if (const WorkflowExecutionRow* run = m_model->runAt(index.row())) m_state->reopenArchived(run->id);
      });
  // Titles follow what is in view: a scroll, a resize or a new list reports the rows shown.
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportVisibleRows(); });
  connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reportVisibleRows(); });
  m_listStack->addWidget(m_list);
  col->addWidget(m_listStack, 1);
}

void WorkflowsScreen::reportVisibleRows() {
  const int rows = m_model->rowCount();
  // A list not laid out yet shows nothing: the state keeps its first block until it does.
  if (rows == 0 || !m_list->isVisible()) return;
  // Probed one pixel inside the corner, which finds the topmost row even when it is partly
  // scrolled out of view.
  const QModelIndex top = m_list->indexAt(QPoint(1, 1));
  if (!top.isValid()) return;
  // In a viewport 500 high with rows of 88, unscrolled, y 498 lies in row 5 and the report is 0 to
  // 5. With three rows in all nothing is found there, and the report ends at row 2.
  const QModelIndex bottom = m_list->indexAt(QPoint(1, m_list->viewport()->height() - 2));
  // No row at the bottom: the list ends inside the view.
  m_state->titles()->setVisibleRows(top.row(), bottom.isValid() ? bottom.row() : rows - 1);
}

void WorkflowsScreen::buildDetail() {
  m_detail = new QWidget(this);
  auto* col = new QVBoxLayout(m_detail);
  col->setContentsMargins(0, 0, 0, 0);
  // Page 0 is the hint shown without a selection and page 1 the place of the run panel; sync() and
  // syncRunPanel() use these numbers.
  m_detailStack = new QStackedWidget(m_detail);
  auto* empty = new TapBox(m_detailStack);
  empty->setObjectName(u"emptyDetail"_s);
  empty->border = AppTheme::current(this).scheme.outline;
  empty->radius = 14;
  auto* ec = new QVBoxLayout(empty);
  ec->addStretch();
  ec->addWidget(theme::decorativeIcon(glyphs::empty(), 56, empty), 0, Qt::AlignHCenter);
  auto* hint = new QLabel(u"Selecione um atendimento\npara ver os detalhes"_s, empty);
  hint->setAlignment(Qt::AlignCenter);
  hint->setFont(AppTheme::textTheme().bodyLarge.font());
  ec->addWidget(hint, 0, Qt::AlignHCenter);
  ec->addStretch();
  m_detailStack->addWidget(empty);
  // The selected run's panel is made in sync() and lives here.
  addPlacePage(m_detailStack, u"runPanelPlace"_s);
  col->addWidget(m_detailStack);
}

void WorkflowsScreen::buildKanban() {
  m_kanbanBody = new QWidget(this);
  m_kanbanBody->setObjectName(u"kanbanBody"_s);
  auto* col = new QVBoxLayout(m_kanbanBody);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  m_kanbanTriggerHost = new QWidget(m_kanbanBody);
  m_kanbanTriggerHost->setFixedWidth(280);
  auto* th = new QHBoxLayout(m_kanbanTriggerHost);
  th->setContentsMargins(0, 0, 0, 0);
  head->addWidget(m_kanbanTriggerHost);
  head->addWidget(buildSearchRow(m_kanbanBody, &m_kanbanSearch, &m_kanbanFilter), 1);
  col->addLayout(head);
  // Page order again matters: 0 loading, 1 no workflow chosen, 2 the board's place, 3 the failure.
  // sync() switches by number, and syncBoard() puts the board into page 2.
  m_kanbanStack = new QStackedWidget(m_kanbanBody);
  auto* loading = new QWidget(m_kanbanStack);
  auto* lc = new QVBoxLayout(loading);
  lc->addWidget(new widgets::Spinner(loading, 32), 0, Qt::AlignCenter);
  m_kanbanStack->addWidget(loading);
  auto* none = new QLabel(u"Selecione um fluxo para ver o Kanban."_s, m_kanbanStack);
  none->setObjectName(u"kanbanNoWorkflow"_s);
  none->setAlignment(Qt::AlignCenter);
  m_kanbanStack->addWidget(none);
  // The board of the selected workflow is made in sync(), one per workflow.
  addPlacePage(m_kanbanStack, u"kanbanBoardPlace"_s);
  // The lists' failure, as the list beside shows it: "Todos os fluxos" has nothing to wait for.
  auto* kanbanError = new widgets::RetryPanel(m_kanbanStack);
  m_kanbanErrorText = kanbanError->message();
  m_kanbanErrorText->setObjectName(u"kanbanLoadError"_s);
  connect(kanbanError, &widgets::RetryPanel::retryRequested, m_state, [this] { m_state->loadData(); });
  m_kanbanStack->addWidget(kanbanError);
  col->addWidget(m_kanbanStack, 1);
  // A child of the body but in none of its layouts, so it can cover the search row and the board
  // together. Its geometry must therefore be kept up by hand, in eventFilter(), resizeEvent() and
  // sync().
  m_veil = new Veil(m_kanbanBody);
  m_veil->setObjectName(u"kanbanVeil"_s);
  m_veil->hide();
  m_kanbanBody->installEventFilter(this);
  // The off-screen run panel of the kanban actions lives here: shown and laid out at its size,
  // clipped to nothing, so it is neither painted nor takes taps nor room, while its editor loads
  // and its dialogs open over the window as the visible panel's do.
  m_offscreenHolder = new QWidget(this);
  // The holder is a child of the screen, not of the kanban body, so a panel in it is not hidden
  // along with the kanban when the view changes.
  m_offscreenHolder->setObjectName(u"offscreenPanelHolder"_s);
  m_offscreenHolder->setGeometry(0, 0, 0, 0);
  m_offscreenHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_offscreenHolder->setFocusPolicy(Qt::NoFocus);
}

// The body can change size while the screen does not, for instance when a bar above it appears, so
// the veil follows the body's own resize events. The event is only watched and goes on to its
// receiver.
bool WorkflowsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_kanbanBody && event->type() == QEvent::Resize && m_veil) m_veil->setGeometry(m_kanbanBody->rect());
  return QWidget::eventFilter(watched, event);
}

// These three are null while the widget in question does not exist, which is the normal case for
// most views, so callers have to test the result.
CreateWorkflowScreen* WorkflowsScreen::templateEditor() const { return m_templateEditor; }
WorkflowRunScreen* WorkflowsScreen::runPanel() const { return m_runPanel; }
WorkflowKanbanBoard* WorkflowsScreen::board() const { return m_board; }

// Measures the whole window rather than this widget, so whatever else shares the window does not
// change the layout. A width exactly equal to kNarrowBelow counts as wide.
bool WorkflowsScreen::isNarrow() const {
  const QWidget* w = window();
  return (w ? w->width() : width()) < kNarrowBelow;
}

QAbstractButton* WorkflowsScreen::listToggle() const { return m_viewGroup->button(0); }
QAbstractButton* WorkflowsScreen::kanbanToggle() const { return m_viewGroup->button(1); }

QString WorkflowsScreen::listPage() const {
  static const char* pages[] = {"loading", "error", "empty", "list"};
  return QString::fromLatin1(pages[m_listStack->currentIndex()]);
}

// The frame around the inline actions is a ChevronButton too and is left out by its name, while
// the cast drops the hint box. A workflow with two steps gives four entries: the first chevron,
// the two steps and the archive.
QList<ChevronButton*> WorkflowsScreen::chevrons() const {
  QList<ChevronButton*> out;
  for (int i = 0; i < m_pipelineRow->count(); ++i)
    if (auto* c = qobject_cast<ChevronButton*>(m_pipelineRow->itemAt(i)->widget());
        c && c->objectName() != u"inlineBox"_s)
      out << c;
  return out;
}

// Finds the frame by name, which works because syncPipeline() takes the name from old frames that
// still await deletion. The list is empty when the focused step offers no actions.
QList<QAbstractButton*> WorkflowsScreen::inlineActions() const {
  QList<QAbstractButton*> out;
  if (auto* box = m_pipeline->findChild<QWidget*>(u"inlineBox"_s))
    for (auto* b : box->findChildren<QAbstractButton*>()) out << b;
  return out;
}

// Makes one of two forms: the compact one for the first chevron, where onDark picks colours for a
// dark fill, and the full one for the kanban head. Neither updates itself; when the workflow
// changes, the caller builds a new box.
QWidget* WorkflowsScreen::buildWorkflowTrigger(bool compact, bool onDark, QWidget* parent) {
  const theme::ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  const std::optional<WorkflowRow>& chosen = m_state->selection()->workflow();
  const QString label = chosen ? chosen->name : u"Todos os fluxos"_s;
  auto* box = new TapBox(parent);
  box->setObjectName(compact ? u"workflowTriggerCompact"_s : u"workflowTrigger"_s);
  // Keeps the whole name, as the visible label may be cut short with an ellipsis.
  box->setProperty("label", label);
  // Opens the chooser by a click, Enter, Space or the accessible press; read as the choice it shows.
  widgets::makeClickable(
      box, [this] { showWorkflowFilterSheet(); }, QAccessible::ComboBox);
  box->setAccessibleName(u"Fluxo"_s);
  widgets::setAccessibleValue(box, label);
  widgets::setFocusRing(box, compact ? 8 : 12);
  auto* row = new QHBoxLayout(box);
  if (compact) {
    const QColor fg = onDark ? QColor::fromRgba(theme::kOnMeaningColor) : s.onSurface;
    box->border = onDark ? AppTheme::withOpacity(ScreenColors::get().light, 0.45) : s.outline;
    box->radius = 8;
    row->setContentsMargins(8, 2, 6, 2);
    QFont f = text.labelMedium.font();
    f.setBold(chosen.has_value());
    // Made empty and filled afterwards, so that the width is measured with the label's own font,
    // which is bold when a workflow is chosen. Longer names are cut to 150 pixels.
    auto* l = passLabel(QString(), box, f, fg);
    l->setText(l->fontMetrics().elidedText(label, Qt::ElideRight, 150));
    row->addWidget(l, 1);
    auto* caret = theme::decorativeIcon(glyphs::kCaretDown, 14, box);
    caret->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = caret->palette();
    pal.setColor(QPalette::WindowText, onDark ? AppTheme::withOpacity(ScreenColors::get().light, 0.7) : s.outline);
    caret->setPalette(pal);
    row->addWidget(caret);
    return box;
  }
  box->fill = chosen ? AppTheme::withOpacity(s.primaryContainer, 0.10) : s.surfaceContainerLow;
  box->border = chosen ? s.primary : s.outline;
  box->radius = 12;
  box->setMinimumHeight(48);
  row->setContentsMargins(10, 4, 6, 4);
  auto* icon = theme::decorativeIcon(chosen ? glyphs::workflow() : glyphs::workflowAlt(), 18, box);
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  // The caption's grey darkened (or lightened) just enough to read on the chosen box's tint.
  const qreal a = box->fill.alphaF();
  // Works out the colour the eye sees where the translucent fill lies on the surface, channel by
  // channel. With alpha 0.1, a surface value of 1.0 and a fill value of 0.5 give 0.9 + 0.05 =
  // 0.95. With alpha 1 the surface term vanishes and the fill itself remains.
  const QColor under = QColor::fromRgbF(s.surface.redF() * (1 - a) + box->fill.redF() * a,
                                        s.surface.greenF() * (1 - a) + box->fill.greenF() * a,
                                        s.surface.blueF() * (1 - a) + box->fill.blueF() * a);
  texts->addWidget(passLabel(u"ATENDIMENTO ATUAL"_s, box, text.labelSmall.font(),
                             theme::toneAgainst(s.onSurfaceVariant, under, 5.0)));
  auto* l = passLabel(QString(), box, text.titleSmall.font(), s.onSurface);
  l->setText(l->fontMetrics().elidedText(label, Qt::ElideRight, 170));
  texts->addWidget(l);
  row->addLayout(texts, 1);
  auto* caret = theme::decorativeIcon(glyphs::kCaretDown, 14, box);
  caret->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(caret);
  // Offered only while a workflow is chosen; nullopt stands for all workflows. As a button of its
  // own it takes its click, so the chooser of the surrounding box does not open.
  if (chosen) {
    auto* clear = new IconButton(glyphs::kClear, box, 14);
    clear->setObjectName(u"clearWorkflow"_s);
    clear->setToolTip(u"Todos os fluxos"_s);
    connect(clear, &QAbstractButton::clicked, m_state, [this] { m_state->onWorkflowFilterChanged(std::nullopt); });
    row->addWidget(clear);
  }
  return box;
}

// Builds the whole row anew on each call instead of updating it, so nothing may keep a pointer to
// a chevron across a sync().
void WorkflowsScreen::syncPipeline() {
  while (QLayoutItem* item = m_pipelineRow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Nameless until deleted: lookups by name find only the new boxes.
      w->setObjectName(QString());
      w->hide();
      // Deleted later, not at once: the rebuild can be running inside the click of one of these
      // very chevrons, and a button must not be destroyed while its own signal is still being
      // delivered. Until then hide() keeps it off the screen.
      w->deleteLater();
    }
    delete item;
  }
  const theme::ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  const ScreenColors colors = ScreenColors::get();
  const PipelineCounts counts = m_state->selection()->pipelineCounts();
  // Runs never read are no count: a dash, not a zero, beside the lists' failure.
  const bool unread = m_state->lists()->isLoading();
  const auto count = [unread](int n) { return unread ? u"—"_s : QString::number(n); };
  const bool archived = m_state->selection()->showArchived();
  // The step in view and the selected run's current step are separate: they may differ, coincide
  // or be missing. With the run at step 2 and step 0 in view, step 2 gets the dark fill and step 0
  // the dark outline.
  const std::optional<int> focused = m_state->selection()->stepIndex();
  const std::optional<int> current = m_state->selection()->selectedCurrentStep();

  // The first chevron: the active count and the compact chooser.
  const bool firstSelected = !archived && !focused;
  auto* first = new ChevronButton(m_pipeline);
  first->setObjectName(u"chevronAll"_s);
  first->setShape(false, true, 13);
  first->setMinimumWidth(148);
  first->setMaximumWidth(240);
  const QColor firstText = firstSelected ? colors.light : s.onSurface;
  if (firstSelected) first->setLook(colors.dark, QColor(), 0, firstText, firstText);
  else first->setLook(s.surfaceContainerLow, s.outline, 1, firstText, s.onSurfaceVariant);
  // Holds the plain number even while the label shows a dash.
  first->setProperty("count", counts.active);
  first->setAccessibleName(u"ATENDIMENTO ATUAL %1"_s.arg(count(counts.active)));
  auto* fc = new QVBoxLayout(first);
  fc->setContentsMargins(12, 6, 22, 6);
  fc->setSpacing(0);
  QFont big = AppTheme::textTheme().titleLarge.font();
  big.setWeight(QFont::Bold);
  fc->addWidget(passLabel(count(counts.active), first, big, firstText));
  auto* caption = passLabel(u"ATENDIMENTO ATUAL"_s, first, AppTheme::textTheme().labelSmall.font(),
                           firstSelected ? AppTheme::withOpacity(colors.light, 0.75) : s.onSurfaceVariant);
  fc->addWidget(caption);
  // Never narrower than its caption: the row's stretch gives it less at the window's smallest.
  first->setMinimumWidth(std::max(148, caption->sizeHint().width() + 12 + 22 + 2));
  fc->addWidget(buildWorkflowTrigger(true, firstSelected, first), 0, Qt::AlignLeft);
  // Leaves the archive but passes on the step in view, read at the time of the click. The archive
  // chevron below passes an empty step instead.
  connect(first, &QAbstractButton::clicked, m_state,
          [this] { m_state->selectView(false, m_state->selection()->stepIndex()); });
  m_pipelineRow->addWidget(first, 2);

  const QColor dark = archived ? colors.darkArchived : colors.dark;
  const std::optional<WorkflowRow>& workflow = m_state->selection()->workflow();
  if (!workflow) {
    // Takes the place of the step chevrons in the row, between the first chevron and the archive,
    // as there are no steps to show without a workflow.
    auto* hint = new TapBox(m_pipeline);
    hint->setObjectName(u"stepsHint"_s);
    hint->border = s.outline;
    auto* hr = new QHBoxLayout(hint);
    hr->addStretch();
    hr->addWidget(theme::decorativeIcon(glyphs::workflow(), 18, hint));
    hr->addWidget(new QLabel(u"Selecione um fluxo para ver as etapas"_s, hint));
    hr->addStretch();
    m_pipelineRow->addWidget(hint, 6);
  } else {
    for (int i = 0; i < workflow->steps.size(); ++i) {
      auto* chevron = new ChevronButton(m_pipeline);
      chevron->setObjectName(u"chevronStep"_s);
      chevron->setProperty("step", i);
      chevron->setShape(true, true, 13);
      chevron->setMinimumWidth(96);
      // value() gives 0 for a step that has no entry in perStep, so no bounds check is needed
      // here.
      chevron->setLines(u"%1 nessa etapa"_s.arg(counts.perStep.value(i)), stepLabel(workflow->steps, i));
      const bool isCurrent = current && *current == i;
      const bool isFocused = focused == i;
      // The current step wins the dark fill, and being in view as well only adds a border of 2. A
      // step that is merely in view keeps the light fill with a dark border, and the rest get the
      // plain outline. Comparing an empty optional with i is false, so no step is marked when
      // nothing is in view.
      if (isCurrent) chevron->setLook(dark, colors.light, isFocused ? 2 : 0, colors.light, colors.light);
      else if (!isFocused) chevron->setLook(s.surfaceContainerLow, s.outline, 1, s.onSurface, s.onSurfaceVariant);
      else chevron->setLook(s.surfaceContainerLow, colors.dark, 2, s.onSurface, s.onSurfaceVariant);
      chevron->setProperty("current", isCurrent);
      chevron->setProperty("focused", isFocused);
      connect(chevron, &QAbstractButton::clicked, m_state,
              [this, i] { m_state->selectView(m_state->selection()->showArchived(), i); });
      m_pipelineRow->addWidget(chevron, 3);
      if (isFocused) {
        const InlineScenario scenario = m_state->selection()->inlineScenario();
        if (scenario == InlineScenario::None) continue;
        auto* box = new ChevronButton(m_pipeline);
        box->setObjectName(u"inlineBox"_s);
        box->setShape(true, true, 10);
        box->setLook(s.surfaceContainerHighest, s.outline, 1, s.onSurface, s.onSurface);
        box->setFixedWidth(scenario == InlineScenario::PastStep ? 64 : 56);
        box->setFocusPolicy(Qt::NoFocus);
        // Only a frame around the step's actions, but a button to assistive technology.
        box->setAccessibleName(u"Ações da etapa"_s);
        auto* bc = new QVBoxLayout(box);
        bc->setContentsMargins(12, 6, 8, 6);
        bc->setSpacing(2);
        bc->addStretch();
        // The reference captures are fine because the helper is called only within this block. The
        // function it is given is copied into the connection and outlives the block.
        const auto action = [&](char32_t glyph, const QString& tip, std::function<void()> run) {
          auto* b = new IconButton(glyph, box, 18);
          b->setToolTip(tip);
          b->setAccessibleName(tip);
          connect(b, &QAbstractButton::clicked, m_state, run);
          bc->addWidget(b, 0, Qt::AlignHCenter);
        };
        // A past step offers reopening and nothing else. Any other scenario that gets this far
        // offers concluding, and finalizing too unless the step is the last one.
        if (scenario == InlineScenario::PastStep) {
          action(glyphs::kReopen, u"Reabrir Etapa"_s, [this] { m_state->panel()->reopen(); });
        } else {
          action(glyphs::kCheckCircle, u"Concluir etapa"_s, [this] { m_state->panel()->conclude(); });
          if (!m_state->selection()->inlineIsLastStep())
            action(glyphs::kFinish, u"Finalizar e arquivar atendimento"_s, [this] { m_state->panel()->finalize(); });
        }
        bc->addStretch();
        m_pipelineRow->addWidget(box);
      }
    }
  }
  auto* archive = new ChevronButton(m_pipeline);
  archive->setObjectName(u"chevronArchived"_s);
  archive->setShape(true, false, 13);
  archive->setMinimumWidth(120);
  archive->setLines(count(counts.archived), u"Arquivados"_s, glyphs::kArchive);
  if (archived) archive->setLook(dark, QColor(), 0, colors.light, colors.light);
  else archive->setLook(s.surfaceContainerLow, s.outline, 1, s.onSurface, s.onSurfaceVariant);
  archive->setProperty("selected", archived);
  // Works as a toggle: a second click returns from the archive to the active runs. Both directions
  // drop the step in view.
  connect(archive, &QAbstractButton::clicked, m_state,
          [this] { m_state->selectView(!m_state->selection()->showArchived(), {}); });
  m_pipelineRow->addWidget(archive, 2);
}

// Brings the whole screen in line with the state and can be called at any time. Steps in it may
// change the state and raise the signal again, such as filling a search field or setting the
// panel; the flag makes such a nested call return at once. It is dropped, not queued.
void WorkflowsScreen::sync() {
  if (m_syncing) return;
  m_syncing = true;
  const bool narrow = isNarrow();
  const bool manager = m_state->selection()->showTemplateManager();
  const bool selected = m_state->selection()->executionId().has_value();
  // A narrow window has no kanban, but the state keeps the choice, so the kanban comes back when
  // the window is widened.
  const bool kanban = m_state->selection()->isKanban() && !narrow;
  const bool narrowList = narrow && !selected;

  m_templatePage->setVisible(manager);
  if (manager && !m_templateEditor) {
    m_templateEditor = new CreateWorkflowScreen(
        m_state->services(), m_state->workspaceId(), [this] { m_state->closeTemplateManager(); }, m_templatePage);
    m_templatePage->layout()->addWidget(m_templateEditor);
  } else if (!manager && m_templateEditor) {
    // The request to close comes from the editor's own callback, so it may still be running when
    // this line is reached; deleteLater() lets it finish first. Clearing the pointer makes the
    // next opening start with a fresh editor.
    m_templateEditor->hide();
    m_templateEditor->deleteLater();
    m_templateEditor = nullptr;
  }
  m_header->setVisible(!manager && !narrow);
  m_backBar->setVisible(!manager && narrow && selected);
  m_narrowTop->setVisible(!manager && narrowList);
  // Shown above the list in both layouts, and hidden for the kanban and for a run opened in a
  // narrow window.
  m_pipeline->setVisible(!manager && (narrowList || (!narrow && !kanban)));
  m_kanbanBody->setVisible(!manager && !narrow && kanban);
  m_body->setVisible(!manager && !(!narrow && kanban));
  // Together with the line for m_detail this gives three cases: a wide window shows both columns,
  // a narrow one the list while nothing is selected and the run alone once something is.
  m_leftColumn->setVisible(!narrow || narrowList);
  // setFixedWidth() sets both the minimum and the maximum, so both have to be lifted before the
  // list can fill a narrow window.
  if (narrow) m_leftColumn->setMaximumWidth(QWIDGETSIZE_MAX), m_leftColumn->setMinimumWidth(0);
  else m_leftColumn->setFixedWidth(260);
  m_detail->setVisible(!narrow || selected);

  m_viewGroup->button(m_state->selection()->isKanban() ? 1 : 0)->setChecked(true);
  m_subtitle->setText(m_state->panel()->headerSubtitle());
  m_subtitle->setVisible(selected);
  const QString narrowSub = m_state->panel()->narrowSubtitle();
  m_backSubtitle->setText(m_backSubtitle->fontMetrics().elidedText(narrowSub, Qt::ElideRight, 400));
  m_backSubtitle->setVisible(!narrowSub.isEmpty());

  const int count = m_state->filters()->activeFilterCount();
  m_filter->setCount(count);
  m_kanbanFilter->setCount(count);
  // Written only when the text differs, because setText() moves the cursor to the end and would do
  // so in the middle of the user's typing.
  for (QLineEdit* edit : {m_search, m_kanbanSearch})
    if (edit->text() != m_state->filters()->criteria().searchText)
      edit->setText(m_state->filters()->criteria().searchText);

  // An error counts only while the lists still report loading. Once they do not, a failed reload
  // leaves the rows already read on show.
  const bool listsFailed = m_state->lists()->loadError() && m_state->lists()->isLoading();
  if (listsFailed) {
    m_errorText->setText(u"Não foi possível carregar os atendimentos.\n"_s + *m_state->lists()->loadError());
    m_listStack->setCurrentIndex(1);
  } else if (m_state->lists()->isLoading()) {
    m_listStack->setCurrentIndex(0);
  } else if (m_state->filters()->filteredExecutions().isEmpty()) {
    m_listStack->setCurrentIndex(2);
  } else {
    m_listStack->setCurrentIndex(3);
  }
  // The list is not shown beside the kanban: it follows the filters once it shows again.
  if (!m_body->isHidden()) {
    // The page has been switched above and the model takes its rows here, both before the report,
    // because reportVisibleRows() gives up on a list that is hidden or has no rows.
    m_model->sync();
    m_list->viewport()->update();
    reportVisibleRows();
  }

  if (selected) {
    m_detailStack->setCurrentIndex(1);
  } else {
    m_detailStack->setCurrentIndex(0);
  }

  // The panel exists only while it can be seen as a selected run's detail: opening the kanban or
  // the template manager drops it, and coming back makes a new one.
  syncRunPanel(selected && !manager && !kanban);
  // isHidden() reads the flag that setVisible() set above. isVisible() would be false until the
  // window itself is shown, and the constructor's sync() would build no chevrons.
  if (!m_pipeline->isHidden()) syncPipeline();

  if (kanban) {
    // Made again only when what it shows changed: a search keystroke builds no widgets.
    const std::optional<WorkflowRow>& chosen = m_state->selection()->workflow();
    const auto& scheme = AppTheme::current(this).scheme;
    // The id and name are part of the key, so a renamed workflow gets a new box. The colours are
    // part of it because the box takes them over when it is built and would keep the old ones
    // after a theme change.
    const QString triggerKey = (chosen ? u"%1\n%2"_s.arg(chosen->id).arg(chosen->name) : QString()) + u'\n' +
                               scheme.surface.name() + scheme.primary.name() + scheme.onSurface.name();
    QLayout* l = m_kanbanTriggerHost->layout();
    if (l && (triggerKey != m_kanbanTriggerKey || l->count() == 0)) {
      m_kanbanTriggerKey = triggerKey;
      while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete item;
      }
      l->addWidget(buildWorkflowTrigger(false, false, m_kanbanTriggerHost));
    }
    if (listsFailed) {
      m_kanbanErrorText->setText(m_errorText->text());
      m_kanbanStack->setCurrentIndex(3);
    } else if (m_state->lists()->isLoading()) m_kanbanStack->setCurrentIndex(0);
    else if (!m_state->selection()->workflow()) m_kanbanStack->setCurrentIndex(1);
    else {
      m_kanbanStack->setCurrentIndex(2);
      syncBoard();
    }
    m_veil->setGeometry(m_kanbanBody->rect());
    m_veil->setVisible(m_state->kanban()->running());
    m_veil->raise();
  } else {
    m_veil->hide();
  }
  // The board lives while the kanban shows a workflow: hidden it would follow changes for nobody.
  if (m_board && (!kanban || !m_state->selection()->workflow())) dropBoard();
  // No branch above returns early. A return added after the flag is set would leave it on, and
  // later calls would then do nothing.
  m_syncing = false;
}

// Needs an existing board, which both callers test for first. Clearing the signature makes sure
// the next board is given its data even when the runs are the same as before.
void WorkflowsScreen::dropBoard() {
  m_board->hide();
  m_board->deleteLater();
  m_board = nullptr;
  m_boardSignature.clear();
}

void WorkflowsScreen::syncBoard() {
  // Takes the workflow without a test, because sync() calls this only in the branch where one is
  // chosen.
  const WorkflowRow workflow = *m_state->selection()->workflow();
  // Keyed by the workflow: another workflow gets a board of its own.
  if (m_board && m_board->property("workflowId").toLongLong() != workflow.id) dropBoard();
  if (!m_board) {
    QPointer<WorkflowsScreenState> state(m_state);
    KanbanCallbacks callbacks;
    // The run and the status are taken by value, so they live in the coroutine's frame and survive
    // its suspension. The captured state does not: it belongs to the lambda, which may go away
    // with the board, so it must not be used after the first co_await.
    callbacks.onAdvanceToNextStep = [state](WorkflowExecutionRow run, QString status) -> QCoro::Task<void> {
      if (!state) co_return;
      const std::optional<QString> lane = status;
      co_await state->kanban()->advanceToNextStep(run, lane);
    };
    callbacks.onReopenToStep = [state](WorkflowExecutionRow run, int step, QString status) -> QCoro::Task<void> {
      if (!state) co_return;
      const std::optional<QString> lane = status;
      co_await state->kanban()->reopenToStep(run, step, lane);
    };
    callbacks.onArchiveExecution = [state](WorkflowExecutionRow run) -> QCoro::Task<void> {
      if (!state) co_return;
      co_await state->kanban()->archive(run);
    };
    callbacks.onEditExecution = [state](WorkflowExecutionRow run) {
      if (state) state->kanbanEditExecution(run);
    };
    QPointer<WorkflowsScreen> self(this);
    callbacks.snack = [state](const QString& text, SnackKind kind) {
      if (state) state->reportFromBoard(text, kind);
    };
    // Guards the screen rather than the state, because the studio is opened from this widget.
    callbacks.openStudio = [self](EntityInstanceRow record, QString workspaceId) {
      if (self) DocumentStudioScreen::open(self, record, workspaceId);
    };
    QWidget* place = m_kanbanStack->widget(2);
    m_board = new WorkflowKanbanBoard(m_state->services(), std::move(callbacks), place);
    m_board->setObjectName(u"kanban-%1"_s.arg(workflow.id));
    // Read back at the top of this method to tell whether the board still fits the chosen
    // workflow.
    m_board->setProperty("workflowId", workflow.id);
    place->layout()->addWidget(m_board);
    m_boardSignature.clear();
  }
  // The board hears of a list only when what it shows changed; a new load of the screen counts
  // (the documents may have changed with the runs).
  const int version = m_state->lists()->loadsApplied();
  const QList<WorkflowExecutionRow> archived = m_state->selection()->kanbanArchived();
  // The signature lists the workflow, the load number and three numbers per run. Workflow 7 at
  // load 3 with one listed run 12, at step 1 with two documents, and nothing archived gives 7, 3,
  // -1, 12, 1, 2, -1. Other changes to a run, such as its title, reach the board only through a
  // new load number.
  QList<qint64> signature{workflow.id, version};
  signature.reserve(2 + 3 * (m_state->filters()->filteredExecutions().size() + archived.size()) + 2);
  for (const auto* list : {&m_state->filters()->filteredExecutions(), &archived}) {
    // Without the marker a lone run that moves from the listed to the archived runs would leave
    // the signature unchanged, and the board would not hear of it.
    signature << -1;  // between the lists
    for (const WorkflowExecutionRow& r : *list) signature << r.id << r.currentStepIndex << r.documentInstanceIds.size();
  }
  if (signature == m_boardSignature) return;
  m_boardSignature = signature;
  m_board->setData(workflow, m_state->filters()->filteredExecutions(), archived, version);
}

// Ends in one of four ways: a foreign panel is left alone, an unwanted one is dropped, an existing
// one gets new arguments, or a new one is made and registered with the state.
void WorkflowsScreen::syncRunPanel(bool wanted) {
  const std::optional<qint64> id = m_state->selection()->executionId();
  // A panel the host set itself (tests) is left alone.
  RunPanelHandle* current = m_state->panel()->panel();
  if (current && (!m_runPanel || current != m_runPanel->state())) return;
  if (!wanted || !id) {
    if (m_runPanel) {
      // The state lets go of the handle before the widget is scheduled for deletion, so it does
      // not keep a pointer into a panel that is about to vanish. The deletion is deferred because
      // the close request may come from the panel itself.
      m_state->panel()->setPanel(nullptr);
      m_runPanel->hide();
      m_runPanel->deleteLater();
      m_runPanel = nullptr;
    }
    return;
  }
  RunPanelArgs args;
  args.executionId = *id;
  args.workspaceId = m_state->workspaceId();
  QPointer<WorkflowsScreenState> state(m_state);
  // Each callback holds a guarded pointer to the state, since the panel can still call one while
  // the screen is being taken down.
  args.onChanged = [state] {
    if (state) state->loadData();
  };
  args.onClose = [state] {
    if (state) state->selection()->closeRun();
  };
  args.onArchived = [state] {
    if (state) state->handleArchived();
  };
  args.onUnarchived = [state] {
    if (state) state->handleUnarchived();
  };
  args.readOnly = m_state->selection()->isSelectedArchived();
  args.onDuplicate = [state] {
    if (state) state->duplicateSelected();
  };
  args.displayStepIndex = m_state->selection()->stepIndex();
  args.onDisplayStepChanged = [state](int step) {
    if (state) state->selection()->setDisplayStep(step);
  };
  if (m_runPanel) {
    // The widget stays even when another run is selected and merely receives the new arguments, on
    // every sync(), so the arguments must hold the full current picture each time.
    m_runPanel->setArgs(std::move(args));
    return;
  }
  QWidget* place = m_detailStack->widget(1);
  m_runPanel = new WorkflowRunScreen(m_state->services(), std::move(args), place, m_runPanelUi);
  place->layout()->addWidget(m_runPanel);
  // m_runPanel is set before this, so the check at the top of the next call recognises the
  // registered handle as the screen's own.
  m_state->panel()->setPanel(m_runPanel->state());
}

void WorkflowsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = isNarrow();
  // A full sync() is run only when the width crosses the limit, not for each pixel of a drag. The
  // validity test covers the first event: an unset property reads as false, so a first narrow
  // reading differs anyway, but a first wide one would pass as no change.
  if (narrow != property("narrow").toBool() || !property("narrow").isValid()) {
    setProperty("narrow", narrow);
    sync();
  }
  if (m_veil) m_veil->setGeometry(m_kanbanBody->rect());
}

void WorkflowsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The widget may have been built before it was placed in its final window, so the width is
  // measured again on showing. Storing it first keeps a following resize of the same kind from
  // running sync() once more.
  setProperty("narrow", isNarrow());
  sync();
}

void WorkflowsScreen::setInitialExecutionId(std::optional<qint64> executionId) {
  m_state->openExecution(executionId);
}

void WorkflowsScreen::flushAutoSave() { m_state->panel()->flush(); }

// The click handlers drop the returned task. A QCoro task starts running at once and goes on after
// its handle is destroyed, so the sheet still opens and finishes.
QCoro::Task<void> WorkflowsScreen::showFilterSheet() { co_await workflows::showFilterSheet(this, m_state); }

QCoro::Task<void> WorkflowsScreen::showWorkflowFilterSheet() {
  // The screen can be destroyed while the chooser is open, so after the co_await members may be
  // touched only once self has been tested.
  QPointer<WorkflowsScreen> self(this);
  const std::optional<qint64> chosen =
      m_state->selection()->workflow() ? std::optional<qint64>(m_state->selection()->workflow()->id) : std::nullopt;
  // Copied before the wait: a reload while the chooser is open may replace the state's own list.
  const auto workflows = m_state->lists()->workflows();
  const std::optional<WorkflowRow> workflow = co_await showWorkflowChooser(this, workflows, chosen);
  // An empty answer leaves the filter as it was.
  if (!self || !workflow) co_return;
  m_state->onWorkflowFilterChanged(*workflow);
}

}  // namespace brivanta::workflows
