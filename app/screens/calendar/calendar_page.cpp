/*
 * Runs the calendar page in a wide and a narrow form over one CalendarPageState and one entry
 * model, choosing the form by window width. Buttons and taps change the state or move the view;
 * the dates the view then reports set the store's range and the period label. Store notifications
 * refill the model when its entries changed, and syncControls copies state into labels, mode
 * buttons and overlays. CalendarView and ThreeDayView share the model, so entry indexes mean the
 * same in both. On a narrow page ViewMode::week stands for the three-day view, which many methods
 * branch on first.
 */
#include "screens/calendar/calendar_page.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/calendar/calendar_dialogs.h"
#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/calendar_sidebar.h"
#include "screens/calendar/calendar_tiles.h"
#include "screens/calendar/calendar_view.h"
#include "screens/calendar/entry_popups.h"
#include "screens/calendar/event_editor.h"
#include "screens/calendar/three_day_view.h"
#include "services/backend/load_status.h"
#include "services/calendar/calendar_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/load_status_view.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/segmented_choice.h"
#include "widgets/spinner.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;
using widgets::AppButton;
using widgets::IconButton;

namespace {

constexpr char32_t kCaretLeft = theme::icons::kCaretLeft;
constexpr char32_t kCaretRight = theme::icons::kCaretRight;

CalendarView::View viewOf(ViewMode mode) {
  switch (mode) {
    case ViewMode::day:
      return CalendarView::View::Day;
    case ViewMode::week:
      return CalendarView::View::Week;
    case ViewMode::month:
      return CalendarView::View::Month;
    case ViewMode::agenda:
      return CalendarView::View::Schedule;
  }
  // Reached by a value outside the enumerators, which the casts from a button index to ViewMode
  // could produce.
  return CalendarView::View::Month;
}

// The round "Novo Evento" button of the narrow layout.
class Fab : public QAbstractButton {
 public:
  explicit Fab(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("newEventFab"));
    setToolTip(QStringLiteral("Novo Evento"));
    setAccessibleName(QStringLiteral("Novo Evento"));
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    p.setPen(Qt::NoPen);
    // The shadow is drawn first and sits 2 px lower than the button face, so just its lower rim
    // shows once the face covers it.
    p.setBrush(AppTheme::withOpacity(t.scheme.shadow, 40 / 255.0));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, 0), 16, 16);
    p.setBrush(t.scheme.primary);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
    theme::paintIcon(p, QRectF(rect()), theme::icons::kAdd, t.scheme.onPrimary, 26);
  }
};

// A one-line label cut with an ellipsis that acts on a click (the narrow title); Tab, Return,
// Space and a reader's press act the same.
class ClickLabel : public QLabel {
 public:
  ClickLabel(std::function<void()> onClick, const QString& action, QWidget* parent)
      : QLabel(parent), m_onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(action);
    widgets::makePressable(this, [this] {
      if (m_onClick) m_onClick();
    });
    widgets::setFocusRing(this, 8);
  }
  // Keeps the whole text in m_full, because the label's own text is the shortened one and could
  // not be restored from it when the label widens.
  void setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    // Read whole, not as cut to fit.
    setAccessibleName(text);
    elide();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && m_onClick) m_onClick();
  }
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    elide();
  }

 private:
  // Works from m_full on each resize. The floor of 20 px gives the elision a usable width before
  // the layout has sized the label.
  void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(20, width()))); }
  std::function<void()> m_onClick;
  QString m_full;
};

// Rows of the day sheet: a bar in the entry's colour, the time, the title and subtitle.
class DayRowDelegate : public QAbstractItemDelegate {
 public:
  using QAbstractItemDelegate::QAbstractItemDelegate;
  // showDayEventsSheet computes the list's height from this same 56 px row, so the two have to
  // change together.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, 56); }
  // Reads what showDayEventsSheet stores in each item: the title as display text, the colour as
  // decoration, the time under UserRole and the subtitle under UserRole + 1. The delegate's parent
  // has to be a widget inside the page's theme, as the colours are looked up from it.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = qobject_cast<const QWidget*>(parent());
    const theme::ThemeData& t = AppTheme::current(view);
    const QRectF r = option.rect;
    const QColor colour = index.data(Qt::DecorationRole).value<QColor>();
    // The view uses one painter for its rows, so pen, brush, font and hints are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    p->drawRoundedRect(QRectF(r.left() + 16, r.top() + 10, 4, r.height() - 20), 2, 2);
    p->setPen(theme::legibleOn(colour, t));
    p->setFont(AppTheme::textTheme().labelMedium.font());
    p->drawText(QRectF(r.left() + 28, r.top(), 64, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(Qt::UserRole).toString());
    const QString subtitle = index.data(Qt::UserRole + 1).toString();
    // The text begins at 96 px, after the bar and the time column, and stops 16 px short of the
    // right edge, hence the 112. In a 56 px row it is 40 px high: the title takes all of it, or
    // the upper 20 px when a subtitle fills the lower half.
    const QRectF text(r.left() + 96, r.top() + 8, r.width() - 112, r.height() - 16);
    p->setPen(t.scheme.onSurface);
    p->setFont(AppTheme::textTheme().bodyMedium.font());
    const QFontMetricsF fm(p->font());
    p->drawText(QRectF(text.left(), subtitle.isEmpty() ? text.top() : text.top(), text.width(),
                       subtitle.isEmpty() ? text.height() : text.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    if (!subtitle.isEmpty()) {
      p->setPen(t.scheme.onSurfaceVariant);
      p->setFont(AppTheme::textTheme().bodySmall.font());
      p->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(p->font()).elidedText(subtitle, Qt::ElideRight, text.width()));
    }
    p->setPen(QPen(t.scheme.outlineVariant, 1));
    p->drawLine(QPointF(r.left() + 16, r.bottom()), QPointF(r.right() - 16, r.bottom()));
    p->restore();
  }
};

}  // namespace

// Creates the parts in the order they depend on each other: the view before the three-day view
// that borrows its model, both forms' widgets before the layouts that place them, and everything
// syncLayout and syncControls touch before their first call. A null store is accepted and leaves
// the page without entries, load status or banner.
CalendarScreen::CalendarScreen(CalendarService* store, std::optional<QString> workspaceId,
                                               QWidget* parent)
    : QWidget(parent), m_store(store), m_state(new CalendarPageState(store, std::move(workspaceId), this)) {
  setObjectName(QStringLiteral("CalendarScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  m_view = new CalendarView(this);
  // The view calls back here for each box, so the wide or narrow drawing is decided at paint time
  // and a change of form needs no new painter.
  m_view->setEntryPainter([this](QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, BoxKind kind) {
    paintEntry(p, r, e, int(kind));
  });
  m_view->setCellPainter([this](QPainter& p, const QRectF& r, const QDate& day, const QDate& month) {
    paintMonthCell(p, r, day, month, AppTheme::current(this));
  });
  m_threeDay = new ThreeDayView(m_view->model(), this);

  buildWide();
  buildNarrow();

  auto* main = new QWidget(this);
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  mainColumn->addWidget(m_narrowHeader);
  mainColumn->addWidget(m_pills);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(m_sidebarBox);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  column->addWidget(m_toolbar);
  m_body = new QStackedWidget(this);
  m_body->addWidget(m_view);
  m_body->addWidget(m_threeDay);
  column->addWidget(m_body, 1);
  row->addLayout(column, 1);
  mainColumn->addLayout(row, 1);
  outer->addWidget(m_headerCard);
  // The views, toolbar and sidebar sit inside the load status widget, while the header card stays
  // outside it. The error banner, spinner and round button belong to the page itself and float
  // above both.
  outer->addWidget(new widgets::LoadStatusView(m_store ? m_store->loadStatus() : nullptr, main, this), 1);

  m_fab = new Fab(this);
  connect(static_cast<Fab*>(m_fab), &QAbstractButton::clicked, this, [this] { openEventModal(); });
  m_loading = new widgets::Spinner(this, 22);
  m_loading->setObjectName(QStringLiteral("calendarLoading"));
  m_banner = new QWidget(this);
  m_banner->setObjectName(QStringLiteral("calendarErrorBanner"));
  m_banner->setAttribute(Qt::WA_StyledBackground, true);
  auto* bannerRow = new QHBoxLayout(m_banner);
  bannerRow->setContentsMargins(16, 8, 8, 8);
  bannerRow->addWidget(theme::decorativeIcon(theme::icons::kError, 20, m_banner));
  m_bannerText = new QLabel(m_banner);
  m_bannerText->setObjectName(QStringLiteral("calendarErrorText"));
  m_bannerText->setWordWrap(true);
  // Caps the message at two lines of text plus 2 px, so a long error cannot cover the calendar.
  m_bannerText->setMaximumHeight(m_bannerText->fontMetrics().lineSpacing() * 2 + 2);
  bannerRow->addWidget(m_bannerText, 1);
  auto* bannerClose = new IconButton(theme::icons::kClose, m_banner, 18);
  bannerClose->setObjectName(QStringLiteral("calendarErrorClose"));
  bannerClose->setToolTip(QStringLiteral("Fechar"));
  connect(bannerClose, &QAbstractButton::clicked, this, [this] {
    if (m_store) m_store->clearError();
  });
  bannerRow->addWidget(bannerClose);

  m_sidebarAnim.setDuration(240);
  m_sidebarAnim.setEasingCurve(QEasingCurve::InOutCubic);
  m_sidebarAnim.setStartValue(0.0);
  m_sidebarAnim.setEndValue(1.0);
  // The animation carries a fraction of the sidebar's width, from 0 for hidden to 1 for full;
  // toggleSidebar just picks the direction.
  connect(&m_sidebarAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_sidebarBox->setFixedWidth(qRound(CalendarSidebar::kWidth * v.toDouble()));
  });
  m_sidebarBox->setFixedWidth(CalendarSidebar::kWidth);

  connect(m_view, &CalendarView::visibleDatesChanged, this, [this](const QList<QDate>& dates) {
    if (dates.isEmpty()) return;
    if (m_store) m_store->setVisibleRange(dates.first(), dates.last());
    // The period is taken from the middle date, index 3 of a seven-day week, because the first
    // date of a month grid can belong to the month before. The three-day view keeps its own
    // period, so reports from the other view must not overwrite it while a narrow page is in that
    // mode.
    if (m_state->viewMode != ViewMode::week || !m_narrow) m_state->setPeriodFrom(QDateTime(dates.at(dates.size() / 2), QTime(12, 0)));
  });
  // An entry under the pointer wins over the empty slot, and of several the first is opened. A tap
  // on free space selects that moment, which openEventModal later uses as its default date; in the
  // narrow month it also lists the day.
  connect(m_view, &CalendarView::tapped, this, [this](const QDateTime& when, const QList<int>& entries) {
    if (!entries.isEmpty()) {
      if (const UnifiedCalendarEvent* e = m_view->model()->entry(entries.first())) handleTap(*e);
      return;
    }
    if (!when.isValid()) return;
    m_state->selectedDate = when;
    // selectedDate is a plain field, so the change has to be announced by hand for the controls
    // and views to follow.
    emit m_state->changed();
    if (m_narrow && m_state->viewMode == ViewMode::month) showDayEventsSheet(when.date());
  });
  // A day opened from the keyboard opens what a click on it would: its one entry, or the list of
  // its entries to choose from; an empty day is selected.
  connect(m_view, &CalendarView::dayOpened, this, [this](const QDate& day) {
    // A narrow page shows the list even for a single entry, as a tap on its month does.
    const QList<int> entries = m_view->model()->entriesOn(day);
    if (entries.size() == 1 && !m_narrow) {
      if (const UnifiedCalendarEvent* e = m_view->model()->entry(entries.first())) handleTap(*e);
      return;
    }
    m_state->selectedDate = QDateTime(day, QTime(0, 0));
    emit m_state->changed();
    if (m_narrow || !entries.isEmpty()) showDayEventsSheet(day);
  });
  connect(m_view, &CalendarView::longPressed, this, [this](const QDateTime& when) { openEventModal(when); });
  connect(m_threeDay, &ThreeDayView::entryTapped, this, [this](int i) {
    // The index counts in the shared model, which is why the other view's model can resolve it.
    if (const UnifiedCalendarEvent* e = m_view->model()->entry(i)) handleTap(*e);
  });
  connect(m_threeDay, &ThreeDayView::dayLongPressed, this,
          [this](const QDate& day) { openEventModal(QDateTime(day, QTime(0, 0))); });
  connect(m_state, &CalendarPageState::changed, this, &CalendarScreen::syncControls);
  if (m_store)
    connect(m_store, &CalendarService::changed, this, [this] {
      updateDataSource();
      syncControls();
    });

  applyModeToView();
  updateDataSource();
  syncLayout();
  syncControls();
  // Series are expanded over the dates this page shows.
  const QList<QDate> dates = m_view->visibleDates();
  if (m_store && !dates.isEmpty()) m_store->setVisibleRange(dates.first(), dates.last());
}

CalendarScreen::~CalendarScreen() = default;

CalendarService* CalendarScreen::store() const { return m_store; }

// Creates the header card, the sidebar box and the toolbar as children of the page; the
// constructor puts them into layouts afterwards. syncLayout hides all three on a narrow page.
void CalendarScreen::buildWide() {
  // Header card.
  m_headerCard = new QWidget(this);
  m_headerCard->setObjectName(QStringLiteral("calendarHeaderCard"));
  auto* header = new QHBoxLayout(m_headerCard);
  header->setContentsMargins(24, 18, 24, 12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("Calendário"), m_headerCard);
  title->setObjectName(QStringLiteral("calendarTitle"));
  title->setFont(AppTheme::textTheme().headlineSmall.font());
  titles->addWidget(title);
  auto* crumbs = new QLabel(QStringLiteral("Início › Calendário"), m_headerCard);
  crumbs->setObjectName(QStringLiteral("calendarBreadcrumb"));
  crumbs->setFont(AppTheme::textTheme().bodySmall.font());
  crumbs->setForegroundRole(QPalette::Dark);
  titles->addWidget(crumbs);
  header->addLayout(titles, 1);
  auto* add = new AppButton(QStringLiteral("Novo Evento"), AppButton::Variant::Filled, m_headerCard);
  add->setObjectName(QStringLiteral("newEventButton"));
  add->setIcon(theme::icons::kAdd);
  connect(add, &QAbstractButton::clicked, this, [this] { openEventModal(); });
  header->addWidget(add, 0, Qt::AlignVCenter);

  // Sidebar.
  m_sidebarBox = new QWidget(this);
  m_sidebarBox->setObjectName(QStringLiteral("calendarSidebarBox"));
  m_sidebar = new CalendarSidebar(m_store,
                                  {[this] { showAddCategoryDialog(); }, [this] { showAddEntitySourceDialog(); }}, true,
                                  m_sidebarBox);
  // Placed by hand with no layout in the box, since a layout would squeeze the sidebar as the box
  // narrows. The height of 400 holds until the first resize of the box, which eventFilter answers.
  m_sidebar->setGeometry(8, 0, CalendarSidebar::kWidth - 16, 400);
  m_sidebarBox->installEventFilter(this);

  // Toolbar.
  m_toolbar = new QWidget(this);
  m_toolbar->setObjectName(QStringLiteral("calendarToolbar"));
  auto* bar = new QHBoxLayout(m_toolbar);
  bar->setContentsMargins(8, 4, 16, 0);
  bar->setSpacing(6);
  m_sidebarButton = new IconButton(theme::IconMap::iconNameToData(QStringLiteral("menu")), m_toolbar);
  m_sidebarButton->setObjectName(QStringLiteral("sidebarToggle"));
  connect(m_sidebarButton, &QAbstractButton::clicked, this, &CalendarScreen::toggleSidebar);
  bar->addWidget(m_sidebarButton);
  m_periodLabel = new QLabel(m_toolbar);
  m_periodLabel->setObjectName(QStringLiteral("periodLabel"));
  m_periodLabel->setFont(AppTheme::textTheme().titleLarge.font());
  m_periodLabel->setMinimumWidth(170);
  bar->addWidget(m_periodLabel);
  auto* prev = new IconButton(kCaretLeft, m_toolbar);
  prev->setObjectName(QStringLiteral("previousButton"));
  prev->setToolTip(QStringLiteral("Anterior"));
  connect(prev, &QAbstractButton::clicked, this, &CalendarScreen::previous);
  bar->addWidget(prev);
  auto* next = new IconButton(kCaretRight, m_toolbar);
  next->setObjectName(QStringLiteral("nextButton"));
  next->setToolTip(QStringLiteral("Próximo"));
  connect(next, &QAbstractButton::clicked, this, &CalendarScreen::next);
  bar->addWidget(next);
  auto* todayButton = new AppButton(QStringLiteral("Hoje"), AppButton::Variant::Outlined, m_toolbar);
  todayButton->setObjectName(QStringLiteral("todayButton"));
  todayButton->setCompact(true);
  connect(todayButton, &QAbstractButton::clicked, this, &CalendarScreen::today);
  bar->addWidget(todayButton);
  bar->addStretch(1);
  m_modes = new widgets::SegmentedChoice({QStringLiteral("Dia"), QStringLiteral("Semana"), QStringLiteral("Mês"),
                                          QStringLiteral("Agenda")},
                                         m_toolbar);
  m_modes->setObjectName(QStringLiteral("viewModes"));
  // The index is cast straight to ViewMode, so the labels have to stay in the order of its values;
  // syncControls relies on the same match in the other direction.
  connect(m_modes, &widgets::SegmentedChoice::chosen, this, [this](int i) { chooseMode(ViewMode(i)); });
  bar->addWidget(m_modes);
}

// Creates the compact header and the row of mode pills that replace the toolbar below the width
// limit. They drive the same slots as the wide buttons, so both forms act on one state.
void CalendarScreen::buildNarrow() {
  m_narrowHeader = new QWidget(this);
  m_narrowHeader->setObjectName(QStringLiteral("calendarNarrowHeader"));
  auto* row = new QHBoxLayout(m_narrowHeader);
  row->setContentsMargins(4, 6, 8, 2);
  row->setSpacing(2);
  auto* sidebar = new IconButton(theme::IconMap::iconNameToData(QStringLiteral("menu")), m_narrowHeader);
  sidebar->setObjectName(QStringLiteral("narrowSidebarButton"));
  sidebar->setToolTip(QStringLiteral("Agendas e filtros"));
  connect(sidebar, &QAbstractButton::clicked, this, &CalendarScreen::showMobileSidebar);
  row->addWidget(sidebar);
  m_narrowTitle = new ClickLabel([this] { today(); }, QStringLiteral("Voltar para hoje"), m_narrowHeader);
  m_narrowTitle->setObjectName(QStringLiteral("narrowPeriodLabel"));
  m_narrowTitle->setFont(AppTheme::textTheme().titleMedium.font());
  m_narrowTitle->setMinimumWidth(40);
  // Ignoring the text's width lets the label shrink to its 40 px minimum. Otherwise a long period
  // name would claim room from the buttons beside it, and the elided text would feed back into the
  // layout.
  m_narrowTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(m_narrowTitle, 1);
  auto* prev = new IconButton(kCaretLeft, m_narrowHeader);
  prev->setObjectName(QStringLiteral("narrowPrevious"));
  prev->setAccessibleName(QStringLiteral("Período anterior"));
  connect(prev, &QAbstractButton::clicked, this, &CalendarScreen::previous);
  row->addWidget(prev);
  auto* next = new IconButton(kCaretRight, m_narrowHeader);
  next->setObjectName(QStringLiteral("narrowNext"));
  next->setAccessibleName(QStringLiteral("Próximo período"));
  connect(next, &QAbstractButton::clicked, this, &CalendarScreen::next);
  row->addWidget(next);
  auto* todayButton = new AppButton(QStringLiteral("Hoje"), AppButton::Variant::Text, m_narrowHeader);
  todayButton->setObjectName(QStringLiteral("narrowToday"));
  todayButton->setCompact(true);
  connect(todayButton, &QAbstractButton::clicked, this, &CalendarScreen::today);
  row->addWidget(todayButton);

  m_pills = new QWidget(this);
  m_pills->setObjectName(QStringLiteral("calendarPills"));
  auto* pills = new QHBoxLayout(m_pills);
  pills->setContentsMargins(8, 0, 8, 4);
  pills->setSpacing(4);
  // "3 Dias" takes the place that "Semana" has in the wide toolbar, so its index casts to
  // ViewMode::week; chooseMode turns that into the three-day view when the page is narrow.
  const QStringList labels{QStringLiteral("Dia"), QStringLiteral("3 Dias"), QStringLiteral("Mês"), QStringLiteral("Agenda")};
  for (int i = 0; i < labels.size(); ++i) {
    auto* pill = new AppButton(labels.at(i), AppButton::Variant::Text, m_pills);
    pill->setObjectName(QStringLiteral("pill%1").arg(i));
    pill->setCompact(true);
    pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(pill, &QAbstractButton::clicked, this, [this, i] { chooseMode(ViewMode(i)); });
    pills->addWidget(pill, 1);
    // Kept in the order of the modes, so that syncControls can underline the current one by its
    // index.
    m_pillButtons << pill;
  }
}

// `kind` is a BoxKind passed as an int and cast back here. Month entries depend on the form: a bar
// on a narrow page, a chip on a wide one.
void CalendarScreen::paintEntry(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, int kind) const {
  const theme::ThemeData& t = AppTheme::current(this);
  switch (BoxKind(kind)) {
    case BoxKind::Schedule:
      paintAgendaCard(p, r, e, t);
      break;
    case BoxKind::Month:
      if (m_narrow) paintMonthBar(p, r, e);
      else paintMonthChip(p, r, e, t);
      break;
    case BoxKind::Grid:
      paintGridCard(p, r, e, t);
      break;
  }
}

QString CalendarScreen::shownPeriod() const { return cap(m_state->periodLabel); }

int CalendarScreen::dataSourceResets() const { return m_view->model()->resetCount(); }

// Compares the store's generation with the last one loaded. m_fed lets the first call through even
// if that generation equals the starting value of m_generation.
void CalendarScreen::updateDataSource() {
  if (!m_store) return;
  // The index is rebuilt only when the store's entries changed, not on every notification.
  if (m_fed && m_store->entriesGeneration() == m_generation) return;
  m_fed = true;
  m_generation = m_store->entriesGeneration();
  m_view->model()->setEntries(m_store->unifiedEvents());
}

// Shows the widget that belongs to the current mode and form. It reads m_narrow and viewMode, so
// callers set both beforehand; syncLayout calls it again when the form changes, which swaps a week
// for three days or back.
void CalendarScreen::applyModeToView() {
  if (m_narrow && m_state->viewMode == ViewMode::week) {
    m_body->setCurrentWidget(m_threeDay);
    m_threeDay->setStart(m_state->threeDayStart);
    return;
  }
  m_body->setCurrentWidget(m_view);
  m_view->setView(viewOf(m_state->viewMode));
}

void CalendarScreen::chooseMode(ViewMode mode) {
  if (m_narrow && mode == ViewMode::week) {
    m_state->enterThreeDay();
    applyModeToView();
    scrollThreeDayToCurrentTime();
    return;
  }
  // Set before the view is switched, because the handler for visible dates reads it. The signal
  // comes last, when the new view is in place.
  m_state->viewMode = mode;
  applyModeToView();
  // Opens the hour grid one hour before the present, but no earlier than 06:00: at 15:20 it
  // scrolls to 14, at 05:00 to 6.
  if (mode == ViewMode::day || mode == ViewMode::week) m_view->scrollToHour(std::max(6, QTime::currentTime().hour() - 1));
  emit m_state->changed();
}

void CalendarScreen::next() { step(1); }

void CalendarScreen::previous() { step(-1); }

// Moves by one period in the direction of +1 or -1. The three-day view moves through the state and
// is then given the new start, while the other views step by themselves and report their dates
// back.
void CalendarScreen::step(int direction) {
  if (m_narrow && m_state->viewMode == ViewMode::week) {
    m_state->moveThreeDay(direction);
    m_threeDay->setStart(m_state->threeDayStart);
    return;
  }
  if (m_state->viewMode == ViewMode::agenda) {
    // The agenda has no period of its own: the month view takes the step once it is shown.
    m_state->viewMode = ViewMode::month;
    applyModeToView();
    emit m_state->changed();
    QPointer<CalendarView> view(m_view);
    // The step waits for the next pass of the event loop, after the switch to the month has been
    // handled. The guarded pointer covers a view destroyed in between.
    QTimer::singleShot(0, this, [view, direction] {
      if (!view) return;
      if (direction > 0) view->forward();
      else view->backward();
    });
    return;
  }
  if (direction > 0) m_view->forward();
  else m_view->backward();
}

// The state moves first, since the three-day branch reads its new threeDayStart. In the other
// views the period is set once more from the current moment after the display date, so the label
// follows today rather than the middle of the dates shown.
void CalendarScreen::today() {
  m_state->goToday();
  if (m_narrow && m_state->viewMode == ViewMode::week) {
    m_threeDay->setStart(m_state->threeDayStart);
    scrollThreeDayToCurrentTime();
    return;
  }
  m_view->setDisplayDate(QDate::currentDate());
  m_state->setPeriodFrom(QDateTime::currentDateTime());
}

void CalendarScreen::scrollThreeDayToCurrentTime() {
  const int target = threeDayScrollTarget(QTime::currentTime());
  QPointer<ThreeDayView> view(m_threeDay);
  // The scroll is put off until pending layout work has run, as a view that has just been brought
  // to the front may not have its scroll range yet.
  QTimer::singleShot(0, this, [view, target] {
    if (view) view->animateScrollTo(target);
  });
}

void CalendarScreen::toggleSidebar() {
  m_state->sidebarCollapsed = !m_state->sidebarCollapsed;
  // Running backward takes the width from full to 0. A second toggle during the 240 ms turns the
  // running animation round where it stands, so the width does not jump.
  m_sidebarAnim.setDirection(m_state->sidebarCollapsed ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
  if (m_sidebarAnim.state() != QAbstractAnimation::Running) m_sidebarAnim.start();
  emit m_state->changed();
}

// Opens the editor for a new event when `existing` is empty, on the selected date unless the
// caller names one. For an existing event, `occurrenceStart` tells which occurrence of a series
// was meant.
void CalendarScreen::openEventModal(std::optional<QDateTime> initialDate, std::optional<CalendarEventRow> existing,
                                            std::optional<QDateTime> occurrenceStart) {
  EventEditor::open(this, m_store, initialDate.value_or(m_state->selectedDate), std::move(existing), occurrenceStart);
}

// Each source has its own popup, and the event's one can lead on to the editor. `entry` may refer
// into the model, so what the later callback needs is copied first: a reload could replace the
// entries while the popup is open.
void CalendarScreen::handleTap(const UnifiedCalendarEvent& entry) {
  switch (entry.source) {
    case CalendarEventSource::event: {
      QPointer<CalendarScreen> self(this);
      const CalendarEventRow event = entry.data.value<CalendarEventRow>();
      // The row describes the event as stored, while the entry's start belongs to the occurrence
      // that was tapped; the editor receives both.
      const QDateTime occurrence = entry.startTime;
      showEventPopup(this, m_store, entry, [self, event, occurrence] {
        if (self) self->openEventModal(std::nullopt, event, occurrence);
      });
      break;
    }
    case CalendarEventSource::transaction:
      showTransactionPopup(this, entry);
      break;
    case CalendarEventSource::document:
      showDocumentPopup(this, entry);
      break;
  }
}

void CalendarScreen::showAddCategoryDialog() {
  // The namespace is spelled out because this method has the same name and would hide the free
  // function.
  if (m_store) calendar_ui::showAddCategoryDialog(this, m_store);
}

void CalendarScreen::showAddEntitySourceDialog() {
  if (!m_store) return;
  // A QCoro task starts running when called and carries on after the task object is gone, so the
  // dialog can be left to itself and nothing waits for its end.
  auto task = calendar_ui::showAddEntitySourceDialog(this, m_store);
  Q_UNUSED(task);
}

// Shows the sidebar in a bottom sheet for the narrow page. Each of its actions first closes the
// sheet and then opens its own dialog from the page, so a dialog is not stacked on the sheet.
void CalendarScreen::showMobileSidebar() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("mobileSidebarSheet"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 4, 12, 12);
  auto* add = new AppButton(QStringLiteral("Novo evento"), AppButton::Variant::Filled, content);
  add->setObjectName(QStringLiteral("sheetNewEvent"));
  add->setIcon(theme::icons::kAdd);
  add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(add);
  auto* line = new QFrame(content);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  column->addWidget(line);
  QPointer<CalendarScreen> self(this);
  QPointer<widgets::BottomSheet> sheet;
  // Finds the sheet through `content` when it runs, because the sheet does not exist yet while
  // these callbacks are being made.
  auto closeThen = [self, content](std::function<void(CalendarScreen*)> then) {
    // The sheet and this slot may go with the close: work from copies on the stack.
    const QPointer<CalendarScreen> page = self;
    if (auto* s = widgets::BottomSheet::current(content)) s->close();
    if (page) then(page);
  };
  auto* sidebar = new CalendarSidebar(
      m_store,
      {[closeThen] {
         // The copy keeps the captures alive: closing can destroy the sidebar, and with it the
         // callback that is still executing.
         const auto run = closeThen;
         run([](CalendarScreen* s) { s->showAddCategoryDialog(); });
       },
       [closeThen] {
         const auto run = closeThen;
         run([](CalendarScreen* s) { s->showAddEntitySourceDialog(); });
       }},
      false, content);
  column->addWidget(sidebar, 1);
  connect(add, &QAbstractButton::clicked, content, [closeThen] {
    const auto run = closeThen;
    run([](CalendarScreen* s) { s->openEventModal(); });
  });
  widgets::BottomSheet::open(this, content, {0.38, 0.92, 0.62, false});
}

// Returns copies, so a sheet built from them stays usable when the model is refilled. The indexes
// come from the same model in the same call, so each one resolves to an entry.
QList<UnifiedCalendarEvent> CalendarScreen::dayEntries(const QDate& day) const {
  QList<UnifiedCalendarEvent> out;
  for (int i : m_view->model()->entriesOn(day)) out << *m_view->model()->entry(i);
  return out;
}

// Builds the list of one day from a snapshot of its entries. Adding or choosing an entry closes
// the sheet before the editor or popup opens, and the list does not follow later changes in the
// store.
void CalendarScreen::showDayEventsSheet(const QDate& day) {
  const QList<UnifiedCalendarEvent> entries = dayEntries(day);
  const theme::ThemeData& t = AppTheme::current(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("dayEventsSheet"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 0, 16, 16);
  auto* header = new QHBoxLayout;
  auto* circle = new QLabel(QString::number(day.day()), content);
  circle->setFixedSize(40, 40);
  circle->setAlignment(Qt::AlignCenter);
  // A radius of 20 px on a 40 px square makes the circle.
  circle->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:20px;font-weight:600;")
                            .arg(t.scheme.primary.name(), t.scheme.onPrimary.name()));
  header->addWidget(circle);
  auto* titles = new QVBoxLayout;
  // The quotes keep "de" from being read as a date pattern. The locale writes weekdays in lower
  // case, so cap turns "sábado, 5 de dezembro" into "Sábado, 5 de dezembro".
  auto* title = new QLabel(cap(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(day, QStringLiteral("dddd, d 'de' MMMM"))),
                           content);
  title->setObjectName(QStringLiteral("daySheetTitle"));
  title->setFont(AppTheme::textTheme().titleMedium.font());
  titles->addWidget(title);
  auto* count = new QLabel(eventCountText(int(entries.size())), content);
  count->setObjectName(QStringLiteral("daySheetCount"));
  count->setForegroundRole(QPalette::Dark);
  titles->addWidget(count);
  header->addLayout(titles, 1);
  auto* add = new IconButton(theme::icons::kAdd, content);
  add->setObjectName(QStringLiteral("daySheetAdd"));
  add->setToolTip(QStringLiteral("Novo evento"));
  add->setColor(t.scheme.primary);
  header->addWidget(add);
  column->addLayout(header);
  auto* line = new QFrame(content);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  column->addWidget(line);
  QPointer<CalendarScreen> self(this);
  connect(add, &QAbstractButton::clicked, content, [self, content, day] {
    // Page and date are copied to the stack before the close, which can destroy `content` and the
    // captures of this slot with it.
    const QPointer<CalendarScreen> page = self;
    const QDate when = day;
    if (auto* s = widgets::BottomSheet::current(content)) s->close();
    if (page) page->openEventModal(QDateTime(when, QTime(0, 0)));
  });
  if (entries.isEmpty()) {
    column->addWidget(theme::decorativeIcon(theme::IconMap::iconNameToData(QStringLiteral("event")), 36, content), 0,
                      Qt::AlignHCenter);
    auto* none = new QLabel(QStringLiteral("Nenhum evento neste dia"), content);
    none->setObjectName(QStringLiteral("daySheetEmpty"));
    none->setAlignment(Qt::AlignCenter);
    none->setForegroundRole(QPalette::Dark);
    column->addWidget(none);
  } else {
    auto* list = new QListView(content);
    list->setObjectName(QStringLiteral("daySheetList"));
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    auto* model = new QStandardItemModel(list);
    // One item per entry in the order of `entries`, so a clicked row is also the index into that
    // list. The roles are the ones DayRowDelegate reads.
    for (const UnifiedCalendarEvent& e : entries) {
      auto* item = new QStandardItem(e.title);
      item->setData(e.color, Qt::DecorationRole);
      item->setData(e.isAllDay ? QStringLiteral("Dia todo") : e.startTime.toString(QStringLiteral("HH:mm")), Qt::UserRole);
      item->setData(e.subtitle, Qt::UserRole + 1);
      item->setEditable(false);
      model->appendRow(item);
    }
    list->setModel(model);
    list->setItemDelegate(new DayRowDelegate(list));
    // Tall enough for its rows up to 360 px, then the list scrolls: three entries give 3 * 56 + 2
    // = 170, seven would need 394 and get 360.
    list->setFixedHeight(std::min(360, int(entries.size()) * 56 + 2));
    connect(list, &QListView::clicked, content, [self, content, entries](const QModelIndex& index) {
      if (index.row() >= entries.size()) return;
      const QPointer<CalendarScreen> page = self;
      // A copy rather than a reference, because the captured list can disappear with the sheet
      // before handleTap uses the entry.
      const UnifiedCalendarEvent tapped = entries.at(index.row());
      if (auto* s = widgets::BottomSheet::current(content)) s->close();
      if (page) page->handleTap(tapped);
    });
    column->addWidget(list);
  }
  column->addStretch(1);
  widgets::BottomSheet::open(this, content, {0.25, 0.9, 0.5, true});
}

// Decides the form from the width of the whole window, not of the page, and shows the matching set
// of widgets. It runs on each resize, so it has to be cheap to repeat and leave an unchanged form
// as it is.
void CalendarScreen::syncLayout() {
  const QWidget* w = window();
  const bool narrow = (w ? w->width() : width()) < kNarrowBelow;
  // Until the first show every call counts as a change, so the mode is applied even if the width
  // agrees with the initial m_narrow.
  const bool changed = narrow != m_narrow || !m_started;
  m_narrow = narrow;
  m_headerCard->setVisible(!narrow);
  m_sidebarBox->setVisible(!narrow);
  m_toolbar->setVisible(!narrow);
  m_narrowHeader->setVisible(narrow);
  m_pills->setVisible(narrow);
  m_fab->setVisible(narrow);
  m_view->setNarrow(narrow);
  // Applied on a change alone, so that dragging the window edge does not set the view again at
  // each step.
  if (changed) applyModeToView();
  placeOverlays();
}

// Copies the state into the controls of both forms, hidden ones included, so a change of form
// finds them up to date. It emits no state change itself, which lets it serve as the slot for that
// signal.
void CalendarScreen::syncControls() {
  const QString label = cap(m_state->periodLabel);
  m_periodLabel->setText(label);
  static_cast<ClickLabel*>(m_narrowTitle)->setFullText(label);
  m_modes->setCurrent(int(m_state->viewMode));
  for (int i = 0; i < m_pillButtons.size(); ++i) m_pillButtons.at(i)->setUnderlined(i == int(m_state->viewMode));
  m_sidebarButton->setToolTip(m_state->sidebarCollapsed ? QStringLiteral("Expandir painel") : QStringLiteral("Recolher painel"));
  if (m_store) {
    m_loading->setVisible(m_store->isLoading());
    // A failed read shows in the load status' place; the banner keeps the other failures.
    m_banner->setVisible(m_store->error().has_value() && !m_store->loadStatus()->failing());
    m_bannerText->setText(m_store->error().value_or(QString()));
  } else {
    m_loading->hide();
    m_banner->hide();
  }
  m_threeDay->refresh();
  m_view->refresh();
  // Comes last because the banner's height and the round button's position depend on the text and
  // visibility set above.
  placeOverlays();
}

// Positions the widgets that no layout manages, so it has to run after each change of size, banner
// or theme. Raising them keeps them above the calendar, with the round button on top.
void CalendarScreen::placeOverlays() {
  const theme::ThemeData& t = AppTheme::current(this);
  // The background is bound to the banner's object name, so its child widgets do not each paint it
  // as well.
  m_banner->setStyleSheet(QStringLiteral("#calendarErrorBanner{background:%1;} QLabel{color:%2;}")
                              .arg(t.scheme.errorContainer.name(), t.scheme.onErrorContainer.name()));
  m_loading->move(width() - m_loading->width() - 16, 16);
  m_loading->raise();
  const int bh = m_banner->sizeHint().height();
  m_banner->setGeometry(0, height() - bh, width(), bh);
  m_banner->raise();
  // The button sits 16 px from the corner and moves up by the banner's height while that shows:
  // with a 40 px banner its top is at height - 56 - 16 - 40.
  m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16 - (m_banner->isVisible() ? bh : 0));
  m_fab->raise();
}

void CalendarScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  syncLayout();
  syncControls();
}

// The first show alone starts the page; coming back to it later does not reload it or reset the
// mode.
void CalendarScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_started) return;
  // Set before the timer fires, so a second show in the meantime does not queue the start twice.
  m_started = true;
  QPointer<CalendarScreen> self(this);
  // Waits one pass of the event loop so that the window's width is settled before the form is
  // chosen from it.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->syncLayout();
    // Narrow windows open on the agenda.
    if (self->m_narrow && self->m_state->viewMode != ViewMode::agenda) self->chooseMode(ViewMode::agenda);
    // Loading begins after the form and mode are chosen, so the store is asked once the page knows
    // what it shows.
    self->m_state->initLoad();
  });
}

bool CalendarScreen::eventFilter(QObject* watched, QEvent* e) {
  // The sidebar keeps its full width inside a box that narrows: it slides out of sight.
  if (watched == m_sidebarBox && e->type() == QEvent::Resize && m_sidebar)
    m_sidebar->setGeometry(8, 0, CalendarSidebar::kWidth - 16, m_sidebarBox->height());
  // The resize is observed, not consumed, so the box still handles it.
  return QWidget::eventFilter(watched, e);
}

// placeOverlays writes theme colours into the banner's style sheet as fixed values, so a palette
// change has to rebuild them; syncControls does that and repaints the views too.
void CalendarScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) {
    syncControls();
  }
}

}  // namespace brivanta::calendar_ui
