/*
 * Builds the page on which the records of one type are listed and edited: a list panel beside a
 * form, a header, and a floating notice about unsaved changes. A shared state object holds the
 * list, the selection and the form; clicks and typing go to it, and its signals come back to
 * refresh the list, the header, the layout and the client tabs. Questions to the user travel the
 * other way, as prompt callbacks the state is given before it starts. The widgets must exist
 * before the signals are connected, and loading begins last. A coroutine at the end shows the same
 * screen as a form-only dialog and hands back a record id.
 */
#include "screens/record_editor/record_instance_screen.h"

#include <QAction>
#include <QCoroSignal>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "screens/client_panel/client_detail_tabs.h"
#include "screens/document_studio/document_studio_screen.h"
#include "screens/record_editor/finance_launch_hooks.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/record_editor/calendar_link_dialog.h"
#include "screens/record_editor/record_action_bars.h"
#include "screens/record_editor/record_action_dialogs.h"
#include "screens/record_editor/record_filter_dialog.h"
#include "screens/record_editor/checkout_summary.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_list_view.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_image_cache.h"
#include "services/records/relations_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/load_status_view.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/page_stack.h"
#include "widgets/popup_menu.h"
#include "theme/screen_colors.h"

namespace brivanta {

using namespace record_editor;
using theme::AppTheme;
using widgets::AppButton;

namespace {

constexpr int kNarrowBelow = 700;
// Applies to wide windows; on a narrow one relayout() lifts this width so that the list can fill
// the page.
constexpr int kListPanelWidth = 300;
constexpr char32_t kSortDescending = theme::icons::kSortDescending;
constexpr char32_t kSortAscending = theme::icons::kSortAscending;
constexpr char32_t kSortByName = theme::icons::kTextAa;  // text-aa, both name orders
constexpr char32_t kFunnel = theme::icons::kFunnel;
constexpr char32_t kCheck = theme::icons::kCheck;

// The switch has no default, so a compiler can warn when a new sort order lacks a glyph. The
// return after it covers a value outside the enumerators.
char32_t sortGlyph(SortOption sort) {
  switch (sort) {
    case SortOption::dateNewest:
      return kSortDescending;
    case SortOption::dateOldest:
      return kSortAscending;
    case SortOption::nameAZ:
    case SortOption::nameZA:
      return kSortByName;
  }
  return kSortDescending;
}

QIcon glyphIcon(char32_t glyph, const QColor& colour) {
  QPixmap pixmap(36, 36);
  // A new QPixmap holds undefined pixels, so it is cleared first; otherwise they would show around
  // the glyph.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  theme::paintIcon(p, QRectF(0, 0, 36, 36), glyph, colour, 30);
  return QIcon(pixmap);
}

// Maps the stored category key to its breadcrumb text. An unknown or empty key falls through to
// "Registros", which refreshHeader() relies on while the type is still loading.
QString categoryLabel(const QString& category) {
  if (category == QLatin1String("contato")) return QStringLiteral("Contatos");
  if (category == QLatin1String("catalogo")) return QStringLiteral("Catálogo");
  if (category == QLatin1String("documento")) return QStringLiteral("Documentos");
  return QStringLiteral("Registros");
}

// A card tap: the switch saves pending edits first; on a narrow window the form then
// replaces the list.
QCoro::Task<void> openRecord(QPointer<RecordInstanceScreen> screen, EntityInstance record) {
  // The record was passed by value, so it stays in the coroutine frame while the list it came from
  // may be replaced during the wait.
  if (!screen) co_return;
  QPointer<RecordInstanceScreenState> state = screen->state();
  co_await state->selectInstanceWithAutosave(record);
  // The autosave can take long enough for the window to close, so both guarded pointers are
  // checked again before use.
  if (!screen || !state) co_return;
  // The ids are compared because the switch may end with another record selected, or none. In that
  // case the list stays in view and the user is not taken to a form they did not ask for.
  if (state->selectedInstance() && state->selectedInstance()->id == record.id && screen->isNarrow())
    state->list()->setListPanelVisible(false);
}

// The screen's dialogs, as coroutines of their own: nothing they await may outlive them.
QCoro::Task<std::optional<FinalizeOptions>> askFinalizeOver(QPointer<QWidget> anchor, FinalizeRequest request) {
  // A vanished anchor gives the empty answer instead of a dialog. The request is a by-value
  // parameter, so this frame keeps it until the dialog is done.
  if (!anchor) co_return std::nullopt;
  co_return co_await askFinalizeOptions(anchor, request);
}

QCoro::Task<bool> confirmDeletionOver(QPointer<QWidget> anchor, QString name) {
  // A window that is gone counts as a refusal, so no deletion is confirmed on its behalf.
  if (!anchor) co_return false;
  co_return co_await confirmRecordDeletion(anchor, name);
}

QCoro::Task<bool> workflowBlockedOver(QPointer<QWidget> anchor, std::optional<qint64> runId, bool canOpen) {
  if (!anchor) co_return false;
  co_return co_await showWorkflowBlocked(anchor, runId, canOpen);
}

// The designer pushed over `anchor` for the type's row; completes when its page closes.
QCoro::Task<void> editTemplateOver(QPointer<QWidget> anchor, CustomEntityRow row, std::function<void()> onTypeChanged) {
  AppServices* services = anchor ? AppServices::of(anchor) : nullptr;
  // Without an anchor or its services the task completes at once: no designer is shown and
  // onTypeChanged is not called.
  if (!services) co_return;
  screens::MyObjectsScreen::Args args;
  args.onChanged = [onTypeChanged](qint64) {
    // Calling an empty std::function throws, and the caller may have given no callback.
    if (onTypeChanged) onTypeChanged();
  };
  args.workspaceId = row.workspaceId.value_or(QString());
  args.templateType = row.isDocument() ? QStringLiteral("documento") : QStringLiteral("entidade");
  args.category = entityCategoryFromName(row.entityCategory.value_or(QString()));
  // The row is moved last because the lines above still read its workspace, category and kind.
  args.templateRow = std::move(row);
  auto* page = new screens::MyObjectsScreen(services, std::move(args));
  widgets::PageRoute* route = widgets::PageStack::push(anchor, page);
  if (!route) {
    // No route took the page, so it is still owned here and has to be deleted.
    delete page;
    co_return;
  }
  // A route that has already closed would not announce it again, and the wait below would have
  // nothing to end it.
  if (route->isClosed()) co_return;
  // The route is deleted once it closes, or with its navigator when that goes first (the
  // window closed over the designer), so waiting for its end always ends.
  widgets::DialogResultRelay gone;
  gone.follow(route);
  co_await qCoro(&gone, &widgets::DialogResultRelay::finished);
}

}  // namespace

// Creates the record service and delegates to the constructor below. m_services is set after that
// constructor's whole body has run, so a call to services() made during it uses the lookup through
// the widget tree.
RecordInstanceScreen::RecordInstanceScreen(RecordEditorArgs args, AppServices* services,
                                           NotificationService* notifications, QString userId, QWidget* parent)
    : RecordInstanceScreen(std::move(args),
                           std::shared_ptr<RecordEditorService>(AppServices::create<RecordEditorService>(services)),
                           notifications, std::move(userId), parent) {
  m_services = services;
}

AppServices* RecordInstanceScreen::services() const { return m_services ? m_services.data() : AppServices::of(this); }

// The state is created in the initialiser list because the build methods read it. The connections
// come after the widgets since their handlers use them unchecked: refreshHeader(), for example,
// writes to m_narrowTitle and m_tabs without a null test.
RecordInstanceScreen::RecordInstanceScreen(RecordEditorArgs args, std::shared_ptr<RecordEditorService> service,
                                           NotificationService* notifications, QString userId, QWidget* parent)
    : QWidget(parent),
      m_state(
          new RecordInstanceScreenState(std::move(args), std::move(service), notifications, std::move(userId), this)),
      m_pages(new QStackedWidget(this)),
      m_main(new QWidget(this)) {
  setObjectName(QStringLiteral("RecordInstanceScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(m_pages);
  // The order of these two pages matters: the loadingChanged handler picks index 0 for the spinner
  // and index 1 for the content.
  m_pages->addWidget(new screens::SpinnerPage(this));
  m_pages->addWidget(m_main);
  m_main->setAutoFillBackground(true);
  m_main->setBackgroundRole(QPalette::Base);

  auto* column = new QVBoxLayout(m_main);
  const RecordEditorArgs& a = m_state->args();
  m_narrowBar = buildNarrowBar();
  column->addWidget(m_narrowBar);
  // Without a header the card, its title and its breadcrumb stay null, which is why
  // refreshHeader() and relayout() test them before use.
  if (a.header) {
    m_headerCard = static_cast<widgets::Card*>(buildHeaderCard());
    column->addWidget(m_headerCard);
  }
  m_layoutBanner = new QLabel(m_main);
  m_layoutBanner->setObjectName(QStringLiteral("layoutErrorBanner"));
  m_layoutBanner->setWordWrap(true);
  m_layoutBanner->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 10px;")
                                    .arg(QColor::fromRgba(theme::records::kBannerFill).name(),
                                         QColor::fromRgba(theme::kAuthErrorColor).name()));
  m_layoutBanner->hide();
  column->addWidget(m_layoutBanner);

  auto* area = new QHBoxLayout;
  area->setSpacing(24);
  m_listPanel = buildListPanel();
  area->addWidget(m_listPanel);
  m_form = new RecordFormPanel(m_state, m_main);
  area->addWidget(m_form, 1);
  // Kept so that placeClientPanel() can later exchange the form and the client tabs within this
  // same layout.
  m_formArea = area;
  column->addLayout(area, 1);

  // The unsaved-changes notice floats over the bottom right of the page.
  m_notice = new UnsavedNotice(m_main);
  auto* opacity = new QGraphicsOpacityEffect(m_notice);
  opacity->setOpacity(0.0);
  m_notice->setGraphicsEffect(opacity);
  m_notice->hide();
  m_noticeAnimation = new QVariantAnimation(this);
  m_noticeAnimation->setDuration(250);
  // m_noticeShown is the position of the fade, from 0 to 1, and opacity, visibility and placement
  // follow it. At 0 the notice is hidden outright, since a merely transparent widget would still
  // take mouse clicks meant for what lies beneath.
  connect(m_noticeAnimation, &QVariantAnimation::valueChanged, this, [this, opacity](const QVariant& v) {
    m_noticeShown = v.toReal();
    opacity->setOpacity(m_noticeShown);
    m_notice->setVisible(m_noticeShown > 0.0);
    placeNotice();
  });

  RecordInstanceScreenState* s = m_state;
  connect(s, &RecordInstanceScreenState::loadingChanged, this, [this](bool loading) {
    m_pages->setCurrentIndex(loading ? 0 : 1);
    refreshHeader();
    relayout();
    // A load makes a fresh set of inputs even when no record is selected.
    if (!loading) m_form->rebuild();
  });
  connect(s->type(), &EditorType::loadedChanged, this, &RecordInstanceScreen::refreshHeader);
  connect(s->list(), &RecordList::listChanged, this, &RecordInstanceScreen::refreshList);
  // The form is rebuilt for the new record before placeClientPanel() may move that same form into
  // the client tabs. Repainting the viewport lets the cards be drawn for the new selection.
  connect(s, &RecordInstanceScreenState::selectionChanged, this, [this] {
    m_form->rebuild();
    placeClientPanel();
    m_list->viewport()->update();
  });
  connect(s, &RecordInstanceScreenState::selectedRecordChanged, this, &RecordInstanceScreen::placeClientPanel);
  connect(s, &RecordInstanceScreenState::selectedRecordChanged, this, [this] { m_list->viewport()->update(); });
  connect(s->selection(), &RecordInForm::showFormChanged, this, &RecordInstanceScreen::relayout);
  connect(s->list(), &RecordList::listPanelVisibleChanged, this, &RecordInstanceScreen::relayout);
  connect(s->type(), &EditorType::layoutErrorChanged, this, &RecordInstanceScreen::refreshHeader);
  connect(s->form(), &RecordFormModel::unsavedChangesChanged, this, [this](bool dirty) {
    if (isNarrow()) {
      m_notice->hide();
      return;
    }
    // The fade restarts from where it stands, so a quick change of mind does not make the notice
    // jump. If a save comes 125 ms into the 250 ms fade-in, m_noticeShown is about 0.5 and the
    // notice fades from 0.5 to 0.
    m_noticeAnimation->stop();
    m_noticeAnimation->setStartValue(m_noticeShown);
    m_noticeAnimation->setEndValue(dirty ? 1.0 : 0.0);
    m_noticeAnimation->start();
  });
  connect(s, &RecordInstanceScreenState::closeRequested, this, [this] {
    // The dialog host closes the dialog; here only pending input is let go.
    if (QWidget* focus = focusWidget()) focus->clearFocus();
  });

  if (QWidget* bar = m_form->floatingBar()) bar->installEventFilter(this);
  installPrompts();
  if (m_state->service()) m_state->service()->takePicturesFromThisBackend();
  // A new list view tries pictures that failed before once more.
  RecordImageCache::instance().forgetFailures();
  // The viewport is the connection's context, so the connection ends with it. qOverload picks the
  // update() without arguments from its several overloads.
  connect(&RecordImageCache::instance(), &RecordImageCache::settled, m_list->viewport(), qOverload<>(&QWidget::update));
  m_delegate->onTitleMiss = [this](const EntityInstance& record) { resolveTitle(record); };

  m_pages->setCurrentIndex(0);
  // Started last, so that signals raised while loading find their handlers connected and prompts
  // asked for find their callbacks installed.
  m_state->start();
}

// Gives the state its ways to reach the user. The callbacks hold the screen through a QPointer and
// answer for a vanished one with nullopt, false or nothing, so a flow that was waiting can run to
// its end without a window.
void RecordInstanceScreen::installPrompts() {
  RecordEditorPrompts& p = m_state->prompts;
  QPointer<QWidget> self(this);
  p.askFinalize = [self](FinalizeRequest request) { return askFinalizeOver(self, request); };
  p.confirmDelete = [self](QString name) { return confirmDeletionOver(self, name); };
  // A coroutine lambda keeps its captures in the closure stored in the prompts, not in its own
  // frame. That is why self is read before the wait begins; code added after the co_await must not
  // count on the captures.
  p.resolveConflict = [self](QList<FieldConflict> fields) -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    co_return co_await askConflictChoice(self, std::move(fields));
  };
  p.recordGone = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await askGoneRecordChoice(self);
  };
  p.showWorkflowBlocked = [self](std::optional<qint64> runId, bool canOpen) {
    return workflowBlockedOver(self, runId, canOpen);
  };
  p.launchTransaction = [self, this]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await record_editor::launchForSelectedRecord(self, m_state);
  };
  p.showDocumentTransactions = [self, this](qint64 id, QString workspaceId, QString title,
                                            qint64 total) -> QCoro::Task<void> {
    if (!self) co_return;
    // The check of self just above makes it valid to use `this` here. The result goes into a
    // local, which the coroutine frame keeps through the wait.
    const auto windowServices = services();
    co_await record_editor::showDocumentTransactions(self, windowServices, id, workspaceId, title, total);
  };
  p.openStudio = [self](EntityInstanceRow document, QString workspaceId) {
    if (self) DocumentStudioScreen::open(self, document, workspaceId);
  };
  // The callback is copied out of the arguments now, so the designer can still report a change to
  // the type after this screen has gone.
  p.editTemplate = [self, onTypeChanged = m_state->args().onTypeChanged](CustomEntityRow row) {
    return editTemplateOver(self, std::move(row), onTypeChanged);
  };
}

// Takes the services from the parent and fills in the rest from them. Without services the
// notifications pointer is null, and the user id stays empty, as it also does when there is no
// sign-in state.
RecordInstanceScreen* RecordInstanceScreen::create(RecordEditorArgs args, QWidget* parent) {
  AppServices* services = AppServices::of(parent);
  QString userId;
  if (services && services->authState()) userId = services->authState()->currentSession().user.id;
  return new RecordInstanceScreen(std::move(args), services, services ? services->notifications() : nullptr, userId,
                                  parent);
}

// Measures the top-level window, not this widget: a screen that gets 500 px of a 900 px window
// still counts as wide. At 699 px the window is narrow, at 700 px it is not.
bool RecordInstanceScreen::isNarrow() const { return window()->width() < kNarrowBelow; }

QWidget* RecordInstanceScreen::buildHeaderCard() {
  auto* card = new widgets::Card(m_main);
  card->setObjectName(QStringLiteral("headerCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 16, 20, 16);
  auto* texts = new QVBoxLayout;
  m_headerTitle = new QLabel(card);
  m_headerTitle->setFont(AppTheme::textTheme().headlineSmall.font());
  m_breadcrumb = new QLabel(card);
  QFont crumb = AppTheme::textTheme().bodySmall.font();
  crumb.setFamily(QStringLiteral("Geist"));
  crumb.setPixelSize(11);
  m_breadcrumb->setFont(crumb);
  // Long names are cut rather than widening the window's minimum.
  m_headerTitle->setMinimumWidth(1);
  m_breadcrumb->setMinimumWidth(1);
  m_headerTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_breadcrumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(m_headerTitle);
  texts->addWidget(m_breadcrumb);
  row->addLayout(texts, 1);
  auto* calendar = new AppButton(QStringLiteral("Vincular ao Calendário"), AppButton::Variant::Outlined, card);
  calendar->setObjectName(QStringLiteral("linkCalendarButton"));
  calendar->setToolTip(QStringLiteral("Vincular ao Calendário"));
  calendar->setIcon(theme::icons::kCalendar);
  // The link needs a loaded type, so the button starts in the present state and follows
  // loadedChanged. The button is the connection's context, so the lambda cannot run after the
  // button is deleted.
  calendar->setEnabled(m_state->typeLoaded());
  connect(m_state->type(), &EditorType::loadedChanged, calendar,
          [this, calendar] { calendar->setEnabled(m_state->typeLoaded()); });
  connect(calendar, &QAbstractButton::clicked, this, &RecordInstanceScreen::openCalendarLink);
  row->addWidget(calendar);
  auto* edit = new AppButton(QStringLiteral("Editar Template"), AppButton::Variant::Outlined, card);
  edit->setObjectName(QStringLiteral("editTemplateButton"));
  edit->setIcon(theme::icons::kEdit);
  connect(edit, &QAbstractButton::clicked, this, [this] { m_state->editTemplate(); });
  row->addWidget(edit);
  auto* add = new AppButton(QStringLiteral("Novo Registro"), AppButton::Variant::Filled, card);
  add->setObjectName(QStringLiteral("newRecordButton"));
  add->setIcon(theme::icons::kAdd);
  // Selecting no record stands for a new one. The narrow list header has a button that does the
  // same and also hides the list, which there would cover the form.
  connect(add, &QAbstractButton::clicked, this, [this] { m_state->selectInstance(std::nullopt); });
  row->addWidget(add);
  return card;
}

void RecordInstanceScreen::openCalendarLink() {
  // The store is made at the first opening and kept, so later openings of the dialog work with the
  // same one. A missing service is passed on as a null calendar.
  if (!m_calendarStore) {
    AppServices* services = AppServices::of(this);
    m_calendarStore = record_editor::calendarLinkStore(services ? services->calendar() : nullptr);
  }
  record_editor::showLinkToCalendarDialog(this, m_state, m_calendarStore);
}

// The bar that stands in for the header card while a narrow window shows the form. Its back button
// makes the list panel visible, and relayout(), run by that change, hides the bar again.
QWidget* RecordInstanceScreen::buildNarrowBar() {
  auto* bar = new QWidget(m_main);
  bar->setObjectName(QStringLiteral("narrowBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 8);
  auto* back = new AppButton(QString(), AppButton::Variant::Text, bar);
  back->setObjectName(QStringLiteral("showListButton"));
  back->setIcon(theme::icons::kArrowBack);
  connect(back, &QAbstractButton::clicked, this, [this] { m_state->list()->setListPanelVisible(true); });
  m_narrowTitle = new QLabel(bar);
  m_narrowTitle->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  row->addWidget(back);
  row->addWidget(m_narrowTitle, 1);
  auto* calendar = new widgets::IconButton(theme::icons::kCalendar, bar);
  calendar->setObjectName(QStringLiteral("narrowLinkCalendarButton"));
  calendar->setToolTip(QStringLiteral("Vincular ao Calendário"));
  calendar->setEnabled(m_state->typeLoaded());
  connect(m_state->type(), &EditorType::loadedChanged, calendar,
          [this, calendar] { calendar->setEnabled(m_state->typeLoaded()); });
  connect(calendar, &QAbstractButton::clicked, this, &RecordInstanceScreen::openCalendarLink);
  row->addWidget(calendar);
  if (m_state->args().header) {
    auto* edit = new widgets::IconButton(theme::icons::kEdit, bar);
    edit->setObjectName(QStringLiteral("narrowEditTemplateButton"));
    edit->setToolTip(QStringLiteral("Editar Template"));
    connect(edit, &QAbstractButton::clicked, this, [this] { m_state->editTemplate(); });
    row->addWidget(edit);
  }
  return bar;
}

QWidget* RecordInstanceScreen::buildListPanel() {
  auto* panel = new QWidget(m_main);
  panel->setObjectName(QStringLiteral("recordListPanel"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const auto& scheme = AppTheme::current(this).scheme;

  m_narrowListHeader = new QWidget(panel);
  auto* headerRow = new QHBoxLayout(m_narrowListHeader);
  headerRow->setContentsMargins(0, 0, 0, 0);
  m_narrowListTitle = new QLabel(m_narrowListHeader);
  m_narrowListTitle->setFont(AppTheme::textTheme().titleMedium.withWeight(700).font());
  auto* add = new AppButton(QStringLiteral("Novo"), AppButton::Variant::Filled, m_narrowListHeader);
  add->setIcon(theme::icons::kAdd);
  add->setMinimumHeight(38);
  // This header is shown on narrow windows, where the form stays hidden while the list is visible,
  // so the list has to give way for the new record to be seen.
  connect(add, &QAbstractButton::clicked, this, [this] {
    m_state->selectInstance(std::nullopt);
    m_state->list()->setListPanelVisible(false);
  });
  headerRow->addWidget(m_narrowListTitle, 1);
  headerRow->addWidget(add);
  layout->addWidget(m_narrowListHeader);

  m_search = new QLineEdit(panel);
  m_search->setObjectName(QStringLiteral("searchBox"));
  m_search->setPlaceholderText(QStringLiteral("Pesquisar..."));
  m_search->setAccessibleName(QStringLiteral("Pesquisar registros"));
  m_search->setMinimumHeight(40);
  m_search->addAction(glyphIcon(theme::icons::kSearch, scheme.onSurfaceVariant), QLineEdit::LeadingPosition);
  auto* clear =
      m_search->addAction(glyphIcon(theme::icons::kClose, scheme.onSurfaceVariant), QLineEdit::TrailingPosition);
  clear->setToolTip(QStringLiteral("Limpar pesquisa"));
  // An empty field sends no textChanged when it is created, so the button has to be hidden by hand
  // at the start.
  clear->setVisible(false);
  connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
  // Typing and the clear button take the same path: clearing also changes the text, so the filter
  // runs again with an empty string and the button hides itself.
  connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
    clear->setVisible(!text.isEmpty());
    m_state->list()->filterInstances(text);
  });
  m_search->installEventFilter(this);
  layout->addWidget(m_search);

  m_tabs = new ArchiveTabs(m_state, panel);
  layout->addWidget(m_tabs);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(8);
  m_filterButton = new AppButton(QStringLiteral("Filtro"), AppButton::Variant::Outlined, panel);
  m_filterButton->setObjectName(QStringLiteral("filterButton"));
  m_filterButton->setIcon(kFunnel);
  connect(m_filterButton, &QAbstractButton::clicked, this, [this] { showFilterDialog(); });
  m_sortButton = new AppButton(QStringLiteral("Ordenar"), AppButton::Variant::Outlined, panel);
  m_sortButton->setObjectName(QStringLiteral("sortButton"));
  connect(m_sortButton, &QAbstractButton::clicked, this, [this] { showSortMenu(); });
  refreshSortButton();
  tools->addWidget(m_filterButton, 1);
  tools->addWidget(m_sortButton, 1);
  layout->addLayout(tools);

  // The list and its empty line, in whose place a failed read shows.
  auto* listArea = new QWidget(panel);
  auto* listColumn = new QVBoxLayout(listArea);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  auto* list = new RecordListWidget(listArea);
  m_list = list;
  m_list->setObjectName(QStringLiteral("recordList"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Items are laid out 200 at a time with the event loop running in between, so a long list does
  // not freeze the window. A list of 1000 records takes five passes.
  m_list->setLayoutMode(QListView::Batched);
  m_list->setBatchSize(200);
  m_list->setMouseTracking(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel's width changes between its fixed size and the whole narrow page, so the cards must
  // be laid out again when the view is resized.
  m_list->setResizeMode(QListView::Adjust);
  m_model = new RecordListModel(m_state, m_list);
  m_delegate = new RecordCardDelegate(m_state, m_list);
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  // A click, Return, Space and a reader's press on a card open its record alike.
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) { onRecordClicked(index); });
  m_list->setAccessibleName(QStringLiteral("Registros"));
  listColumn->addWidget(m_list, 1);

  m_empty = new QLabel(listArea);
  m_empty->setObjectName(QStringLiteral("emptyListLabel"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setForegroundRole(QPalette::PlaceholderText);
  listColumn->addWidget(m_empty, 1);
  m_empty->hide();
  layout->addWidget(new widgets::LoadStatusView(m_state->list()->listStatus(), listArea, panel), 1);
  return panel;
}

void RecordInstanceScreen::onRecordClicked(const QModelIndex& index) {
  const QList<EntityInstance>& shown = m_state->list()->filteredInstances();
  // Model rows are positions in the filtered list. The check drops an activation that no longer
  // matches it: with 5 records shown the last row is 4, and row 5 is ignored.
  if (!index.isValid() || index.row() >= shown.size()) return;
  // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
  // handle. openRecord() guards itself against the screen closing meanwhile.
  openRecord(this, shown.at(index.row()));
}

// Shows the sort orders under the sort button, with a check at the one in use. The menu deletes
// itself when it closes, so the returned pointer must not be kept beyond that.
widgets::PopupMenu* RecordInstanceScreen::showSortMenu() {
  auto* menu = new widgets::PopupMenu(this);
  menu->setObjectName(QStringLiteral("sortMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setRowHeights(48, 16);
  const SortOption current = m_state->list()->sortOption();
  const QList<std::pair<SortOption, QString>> entries{{SortOption::dateNewest, QStringLiteral("Mais recentes")},
                                                      {SortOption::dateOldest, QStringLiteral("Mais antigos")},
                                                      {SortOption::nameAZ, QStringLiteral("Nome (A-Z)")},
                                                      {SortOption::nameZA, QStringLiteral("Nome (Z-A)")}};
  QPointer<RecordInstanceScreen> self(this);
  for (const auto& [sort, text] : entries) {
    // The separator stands before the first name order and so divides the two date orders from the
    // two name orders.
    if (sort == SortOption::nameAZ) menu->addSeparator();
    // A blank glyph keeps the texts aligned with the checked one.
    menu->addItem(
        text,
        [self, sort = sort] {
          // Compares with the order in force at the moment of the choice, and picking that one
          // again does not sort the list anew.
          if (!self || sort == self->m_state->list()->sortOption()) return;
          self->m_state->list()->setSortOption(sort);
          self->refreshSortButton();
        },
        sort == current ? kCheck : char32_t(' '));
  }
  // The menu opens 4 px below the button's lower left corner; with a button 40 px high that is y =
  // 44 in the button's own coordinates.
  menu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height() + 4)));
  return menu;
}

QCoro::Task<void> RecordInstanceScreen::showFilterDialog() {
  QPointer<RecordInstanceScreen> self(this);
  // Created at the first opening and reused by later ones. The loader holds it through a QPointer,
  // so a field opened after the service has gone gets an empty list.
  if (!m_relations) m_relations = m_state->service()->createBeside<RelationsService>(this);
  QPointer<RelationsService> relations(m_relations);
  // Supplies the choices for one field: a selection field brings its own, a relation field reads
  // the records of the type it refers to, and other fields get none. The field is taken by value
  // so that it lasts through the read.
  FilterOptionLoader loader = [relations](CustomField field) -> QCoro::Task<QList<FilterOption>> {
    if (field.type == FieldType::selecao) co_return selectionFilterOptions(field);
    if (field.type != FieldType::relacionamento || !field.referencedEntityId || !relations)
      co_return QList<FilterOption>{};
    // A failed read throws: the dialog says so under the field.
    auto records = co_await relations->readRecordsOfType(*field.referencedEntityId);
    co_return relatedFilterOptions(std::move(records));
  };
  // The type info and the current filters are copied, so the dialog works on values that do not
  // change while it is open.
  const auto info = m_state->info();
  const auto applied = m_state->list()->filters();
  const std::optional<ListFilters> chosen =
      co_await record_editor::showFilterDialog(this, info, applied, std::move(loader));
  // Closing the dialog without a choice gives no value and leaves the filters as they were. An
  // empty set of filters is a choice and is applied.
  if (self && chosen) m_state->list()->setFilters(*chosen);
}

void RecordInstanceScreen::refreshSortButton() { m_sortButton->setIcon(sortGlyph(m_state->list()->sortOption())); }

void RecordInstanceScreen::resolveTitle(const EntityInstance& record) {
  // Painting can ask for the same missing title many times before the answer arrives. The set of
  // ids lets one request through until refreshList() clears it.
  if (m_titleRequests.contains(record.id)) return;
  m_titleRequests.insert(record.id);
  // The lambda captures nothing and takes what it needs as parameters. Parameters are stored in
  // the coroutine's frame, while captures would die with this temporary lambda at the end of the
  // statement, with the read still under way. The shared pointer also keeps the service alive
  // until then.
  [](QPointer<RecordInstanceScreen> self, std::shared_ptr<RecordEditorService> service, RecordTypeInfo info,
     EntityInstance r) -> QCoro::Task<void> {
    const QString title = co_await documentDisplayName(service, info, r);
    if (!self) co_return;
    // The title is stored by record id, not by row, so an answer that arrives after a sort or
    // filter still reaches its own record.
    self->m_state->list()->setDocumentDisplayName(r.id, title);
    self->m_list->viewport()->update();
  }(this, m_state->service(), m_state->info(), record);
}

void RecordInstanceScreen::refreshList() {
  // Forgetting the earlier requests lets titles be asked for again after the list has changed.
  m_titleRequests.clear();
  m_model->refresh();
  m_tabs->recount();
  const bool empty = m_state->list()->filteredInstances().isEmpty();
  // The wording depends on the search text alone: a list emptied by filters with nothing typed
  // reads "Nenhum registro encontrado.".
  m_empty->setText(m_state->list()->searchText().isEmpty() ? QStringLiteral("Nenhum registro encontrado.")
                                                           : QStringLiteral("Nenhum resultado encontrado."));
  m_empty->setVisible(empty);
  m_list->setVisible(!empty);
  // The button tells that filters are in force even while the dialog is closed: two of them give a
  // filled "Filtro (2)", none the outlined "Filtro".
  const int count = m_state->list()->activeFilterCount();
  m_filterButton->setText(count == 0 ? QStringLiteral("Filtro") : QStringLiteral("Filtro (%1)").arg(count));
  m_filterButton->setVariant(count == 0 ? AppButton::Variant::Outlined : AppButton::Variant::Filled);
}

void RecordInstanceScreen::refreshHeader() {
  // The record type is dereferenced unchecked, so the screen's arguments must carry one.
  const CustomEntity& type = *m_state->args().recordType;
  if (m_headerTitle) m_headerTitle->setText(type.name);
  if (m_breadcrumb) {
    // The row is read only once the type is loaded. Until then the empty category makes the path
    // "Início › Registros › " followed by the type's name.
    m_breadcrumb->setText(
        QStringLiteral("Início › %1 › %2")
            .arg(categoryLabel(m_state->typeLoaded() ? m_state->info().row->entityCategory.value_or(QString()) : QString()),
                 type.name));
    QPalette palette = m_breadcrumb->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(AppTheme::current(this).scheme.onSurface, 0.55));
    m_breadcrumb->setPalette(palette);
  }
  m_narrowTitle->setText(type.name);
  m_narrowListTitle->setText(type.name);
  m_tabs->setVisible(type.isDocument());
  m_layoutBanner->setText(m_state->type()->layoutError());
  m_layoutBanner->setVisible(!m_state->type()->layoutError().isEmpty());
}

// Works out margins and visibility afresh from the window width, the arguments and the state, so
// it can be called after a change to whichever of them. A wide window can show list and form side
// by side. A narrow one shows the list with its header, or the form under the narrow bar.
void RecordInstanceScreen::relayout() {
  const bool narrow = isNarrow();
  const RecordEditorArgs& a = m_state->args();
  const bool listShown = m_state->list()->isListPanelVisible() && !a.formOnly;
  auto* column = static_cast<QVBoxLayout*>(m_main->layout());
  if (narrow) column->setContentsMargins(12, 12, 12, 24);
  else column->setContentsMargins(16, 24, 32, 24);
  // Set after the width-based margins so that it replaces them: an embedded or dialog form gets 8
  // px at every width.
  if (a.embedded || a.dialog) column->setContentsMargins(8, 8, 8, 8);

  if (m_headerCard) m_headerCard->setVisible(!narrow);
  // Below the wide class the calendar link keeps only its icon, so the header fits.
  if (auto* calendar = findChild<AppButton*>(QStringLiteral("linkCalendarButton")))
    calendar->setText(window()->width() >= 1100 ? QStringLiteral("Vincular ao Calendário") : QString());
  m_narrowBar->setVisible(narrow && !a.formOnly && !listShown);
  m_narrowListHeader->setVisible(narrow && a.header && listShown);
  m_listPanel->setVisible(listShown);
  // setFixedWidth() sets both the minimum and the maximum, so going narrow has to undo both;
  // otherwise the panel would stay 300 px wide on a page it should fill.
  if (narrow) {
    m_listPanel->setMinimumWidth(0);
    m_listPanel->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    m_listPanel->setFixedWidth(kListPanelWidth);
  }
  // On narrow windows the form stays alive under the list, so an autosave can validate it.
  QWidget* formArea = m_clientTabs ? static_cast<QWidget*>(m_clientTabs) : m_form;
  // While the client tabs exist the form lives inside them, so the tabs are what gets shown or
  // hidden. On a narrow window this also requires the list to be hidden.
  formArea->setVisible(m_state->selection()->showForm() && (!narrow || !listShown));
  if (narrow) m_notice->hide();
  else if (m_noticeShown > 0) m_notice->show();
  placeNotice();
}

// Null while the plain form is in use.
ClientDetailTabs* RecordInstanceScreen::clientPanel() const { return m_clientTabs; }

// Puts the form inside the client tabs when a saved contact or client is selected, and back into
// the page otherwise. There is one form for both places; it is moved, not rebuilt. Going from
// client 42 to client 57 takes down the tabs of 42 and builds new ones around the same form.
void RecordInstanceScreen::placeClientPanel() {
  const RecordEditorArgs& a = m_state->args();
  const auto& selected = m_state->selectedInstance();
  const std::optional<CustomEntityRow>& row = m_state->info().row;
  const bool contactType = row && ((row->templateType == QLatin1String("entidade") &&
                                    row->entityCategory == QLatin1String("contato")) ||
                                   row->systemCode == kClientSystemCode);
  // 0 stands for the plain form. Dialogs, embedded screens, types still loading, other kinds of
  // type and records without a positive id end up there.
  const qint64 clientId =
      (!a.dialog && !a.embedded && m_state->typeLoaded() && contactType && selected && selected->id > 0) ? selected->id
                                                                                                          : 0;
  // Nothing to place or replace: the plain form stays as it is.
  if (!m_clientTabs && clientId == 0) return;
  // The tabs already belong to this record, so they are kept along with whatever the user has open
  // in them.
  if (m_clientTabs && m_clientTabs->state()->instanceId() == clientId) return;
  if (m_clientTabs) {
    ClientDetailTabs* old = m_clientTabs;
    // Cleared before the tabs are taken apart, so that clientPanel() and relayout() no longer see
    // them.
    m_clientTabs = nullptr;
    old->takeFormView();
    // The form must leave the old tabs before they are deleted: a Qt parent deletes its children,
    // and m_form would be left dangling.
    m_form->setParent(m_main);
    m_formArea->addWidget(m_form, 1);
    old->hide();
    // Deletion waits for the event loop, so a handler of the old tabs that is still on the call
    // stack can return first.
    old->deleteLater();
  }
  if (clientId > 0) {
    m_clientTabs = new ClientDetailTabs(clientId, m_state->info().workspaceId(), m_form, services(), m_main);
    m_formArea->addWidget(m_clientTabs, 1);
  }
  m_form->summary()->setSuppressed(clientId > 0);
  // Qt hides a widget when its parent changes, so the form has to be shown again after the move.
  m_form->show();
  relayout();
}

// Called for each step of the fade, when the floating bar moves or appears, and from relayout(),
// so the notice keeps its place beside a bar that may shift. The cast holds because the
// constructor creates m_notice as an UnsavedNotice.
void RecordInstanceScreen::placeNotice() {
  static_cast<UnsavedNotice*>(m_notice)->place(m_form->floatingBar(), m_state->args().embedded, m_noticeShown);
}

void RecordInstanceScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Watches the form's floating bar, to keep the notice in step with it, and the search field. The
// events are passed on to the base class, so both widgets still handle them as usual.
bool RecordInstanceScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_form->floatingBar() && (event->type() == QEvent::Move || event->type() == QEvent::Show))
    placeNotice();
  // Reaching the search field by keyboard or click opens the list, so its results have somewhere
  // to appear.
  if (watched == m_search && event->type() == QEvent::FocusIn) m_state->list()->setListPanelVisible(true);
  return QWidget::eventFilter(watched, event);
}

// Shows the screen in a dialog with the form alone, no list or header, and completes when the
// dialog closes. The result is the id given with the close request, or nullopt when the dialog
// ends without one.
QCoro::Task<std::optional<qint64>> openRecordFormDialog(QWidget* anchor, std::shared_ptr<CustomEntity> recordType,
                                                        bool embedded, AppServices* services,
                                                        NotificationService* notifications, QString userId) {
  RecordEditorArgs args;
  // Copied before recordType is moved into the arguments on the next line, after which the pointer
  // is empty.
  const QString title = recordType->name;
  args.recordType = std::move(recordType);
  args.formOnly = true;
  args.header = false;
  args.dialog = true;
  args.embedded = embedded;
  auto* dialog = new widgets::AppDialog(title);
  dialog->setPreferredWidth(720);
  auto* screen = new RecordInstanceScreen(std::move(args), services, notifications, std::move(userId));
  screen->setObjectName(QStringLiteral("RecordInstanceDialogForm"));
  screen->setMinimumHeight(480);
  dialog->setBody(screen);
  // Shared between this coroutine and the handler, so the handler still has a valid place to write
  // even if the coroutine's frame has gone.
  auto saved = std::make_shared<std::optional<qint64>>();
  // The id is stored before done() ends the dialog, because the coroutine reads it once the wait
  // is over. Record 42 gives the dialog code 1 and the result 42; a close without an id gives 0
  // and nullopt.
  QObject::connect(screen->state(), &RecordInstanceScreenState::closeRequested, dialog,
                   [dialog, saved](std::optional<qint64> id) {
                     *saved = id;
                     dialog->done(id ? 1 : 0);
                   });
  co_await widgets::showAppDialog(anchor, dialog, false);
  co_return *saved;
}

}  // namespace brivanta
