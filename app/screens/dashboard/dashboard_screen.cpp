/*
 * Builds the dashboard as a tree of widgets from what DashboardState holds, and replaces that tree
 * whole when the data, the layout width or the theme changes. The state's changed signal is folded
 * into one queued rebuild(), which shows the spinner, the error panel or freshly built content in
 * a stacked layout. The wide and the narrow layout share the card builders: each fills a body,
 * wraps it in cardFrame and sends taps to the callbacks in m_args or to a popup. Sizes and colours
 * are fixed while building, so resizeEvent and changeEvent compare the present ones with the
 * m_built values to see whether a rebuild is due. The help button, its menu and the pull indicator
 * lie outside the layout and are positioned by placeOverlays().
 */
#include "screens/dashboard/dashboard_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

#include "models/json_read.h"
#include "models/record_label.h"
#include "novelty/whats_new_dialog.h"
#include "screens/dashboard/dashboard_dialogs.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "services/app_services.h"
#include "services/onboarding_provider.h"
#include "theme/app_icons.h"
#include "widgets/figure_label.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/flow_layout.h"
#include "widgets/network_image.h"
#include "widgets/retry_panel.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using namespace dashboard;
using theme::AppTheme;

namespace {

// Takes the place of a figure while values are hidden. Its length is fixed, so it tells nothing
// about how large the figure is.
const QString kMaskLong = u"• • • •"_s;
// The shorter mask, for stat subtitles and the amounts in the rows of the financial card.
const QString kMaskShort = u"• • •"_s;

QFont fontOf(const theme::TextStyle& style) { return style.font(); }

// Gives the style's font at another size. A weight of 0 or less keeps the style's own weight, so
// sized(bodySmall, 12) changes the size alone.
QFont sized(const theme::TextStyle& style, qreal size, int weight = -1) {
  theme::TextStyle s = style.withSize(size);
  if (weight > 0) s = s.withWeight(weight);
  return s.font();
}

// Puts a vertical layout on the widget, which must not have one yet: Qt refuses a second. Margins
// and spacing are set even when left out, to zero, because a fresh Qt layout takes them from the
// platform style.
QVBoxLayout* column(QWidget* w, int spacing = 0, QMargins margins = {}) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margins);
  l->setSpacing(spacing);
  return l;
}

// The horizontal counterpart of column(), under the same conditions.
QHBoxLayout* row(QWidget* w, int spacing = 0, QMargins margins = {}) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(margins);
  l->setSpacing(spacing);
  return l;
}

// The frame of every titled card: icon chip, title, optional subtitle and count, "Ver todos".
QWidget* cardFrame(const CardPalette& palette, QWidget* body, char32_t icon, std::function<void()> viewAll,
                   const QString& title, std::optional<int> count, const QString& subtitle, bool dark,
                   const theme::ColorScheme& scheme) {
  // Made without a parent. The card belongs to nobody until the calling builder's layout adds it,
  // so a caller that drops the result leaks it.
  auto* card = new widgets::Card;
  card->setObjectName(u"dashCard"_s);
  card->setProperty("title", title);
  card->setContentsMargins(3, 2, 3, 4);
  auto* v = column(card);
  auto* head = new QWidget(card);
  auto* h = row(head, 10, {14, 12, 10, 12});
  h->addWidget(iconChip(icon, palette, 15, 28, head));
  auto* texts = new QWidget(head);
  auto* tv = column(texts, 1);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* titleLabel = textLabel(title, sized(AppTheme::textTheme().titleSmall, 14, 700), scheme.onSurface, texts);
  titleLabel->setObjectName(u"cardTitle"_s);
  titleRow->addWidget(titleLabel);
  // A count of zero shows no pill, the same as no count at all: an empty card has its empty-state
  // text to say so.
  if (count && *count > 0) {
    auto* pill = new TintBox(texts);
    pill->setObjectName(u"cardCount"_s);
    pill->setPill(true);
    pill->setColors(QColor::fromRgba(palette.bright));
    auto* pl = row(pill, 0, {8, 1, 8, 1});
    auto* n = textLabel(QString::number(*count), sized(AppTheme::textTheme().labelSmall, 11, 700),
                        QColor::fromRgba(palette.deep), pill);
    n->setObjectName(u"cardCountText"_s);
    pl->addWidget(n);
    titleRow->addWidget(pill);
  }
  // Takes the spare width, which keeps the pill right beside the title instead of at the far edge.
  titleRow->addStretch(1);
  tv->addLayout(titleRow);
  if (!subtitle.isEmpty()) {
    auto* sub = textLabel(subtitle, sized(AppTheme::textTheme().bodySmall, 10.5), scheme.onSurfaceVariant, texts);
    sub->setObjectName(u"cardSubtitle"_s);
    tv->addWidget(sub);
  }
  h->addWidget(texts, 1);
  auto* more = new widgets::IconButton(glyph::kArrow, head, 16);
  more->setObjectName(u"viewAll"_s);
  more->setToolTip(u"Ver todos"_s);
  more->setAccessibleName(u"Ver todos: "_s + title);  // one per card: a reader hears which
  more->setColor(palette.accent(dark));
  // The lambda keeps its own copy of the function, and the button is the context of the
  // connection, so both go away together. An empty function leaves a button that does nothing.
  QObject::connect(more, &QAbstractButton::clicked, more, [viewAll] {
    if (viewAll) viewAll();
  });
  h->addWidget(more);
  v->addWidget(head);
  v->addWidget(rule(scheme.outlineVariant, card));
  auto* bodyHost = new QWidget(card);
  auto* bl = column(bodyHost, 0, {14, 14, 14, 14});
  // The body arrives without a parent; from here the card owns it and deletes it along with
  // itself.
  body->setParent(bodyHost);
  bl->addWidget(body);
  v->addWidget(bodyHost);
  return card;
}

// The body of a card with nothing to list: a faint glyph above a centred text that may wrap. It is
// returned without a parent, and cardFrame or the body's layout takes it over.
QWidget* emptyState(const QString& text, char32_t icon, const theme::ColorScheme& scheme) {
  auto* w = new QWidget;
  w->setObjectName(u"emptyState"_s);
  auto* v = column(w, 8, {0, 20, 0, 20});
  auto* g = new GlyphView(icon, AppTheme::withOpacity(scheme.onSurfaceVariant, 0.3), 32, w);
  v->addWidget(g, 0, Qt::AlignHCenter);
  auto* label = textLabel(text, sized(AppTheme::textTheme().bodySmall, 12), scheme.onSurfaceVariant, w);
  label->setObjectName(u"emptyText"_s);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  v->addWidget(label);
  return w;
}

}  // namespace

DashboardScreen::DashboardScreen(DashboardArgs args, AppServices* services, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_services(services) {
  setObjectName(u"DashboardScreen"_s);
  // The state is a child of the screen and is deleted with it. It has to exist before the
  // rebuild() at the end of the constructor, which reads it at once.
  m_state = new DashboardState(m_args.workspaceId, services, this);
  QPointer<DashboardScreen> self(this);
  // Runs when a load is over, by which time the screen may be gone; the QPointer is null then and
  // the hook returns.
  m_state->setAfterLoad([self] {
    if (!self) return;
    // The services are looked up again at this moment. With no services object or no onboarding
    // provider the refresh is skipped.
    if (AppServices* s = self->services())
      if (OnboardingProvider* onboarding = s->get<OnboardingProvider>()) onboarding->refresh();
  });
  // Holds three pages, of which one is visible: spinner, error and scrolled content. Only
  // rebuild() switches between them.
  m_stack = new QStackedLayout(this);
  m_spinnerPage = new QWidget(this);
  auto* sv = column(m_spinnerPage);
  auto* spinner = new widgets::Spinner(m_spinnerPage, 36);
  spinner->setObjectName(u"dashboardSpinner"_s);
  sv->addWidget(spinner, 0, Qt::AlignCenter);
  m_stack->addWidget(m_spinnerPage);
  widgets::RetryPanel::Look errorLook;
  errorLook.margins = QMargins(32, 32, 32, 32);
  errorLook.spacing = 16;
  auto* errorPage = new widgets::RetryPanel(this, errorLook);
  m_errorPage = errorPage;
  m_errorPage->setObjectName(u"dashboardError"_s);
  m_errorText = errorPage->message();
  m_errorText->setObjectName(u"dashboardErrorText"_s);
  m_errorText->setFont(AppTheme::textTheme().bodyLarge.font());
  errorPage->button()->setObjectName(u"dashboardRetry"_s);
  connect(errorPage, &widgets::RetryPanel::retryRequested, this, [this] { m_state->loadAll(); });
  m_stack->addWidget(m_errorPage);
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(u"dashboardScroll"_s);
  // The content follows the width of the viewport, so together with the hidden horizontal bar
  // below, the page scrolls up and down only.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  // Mouse events of a scroll area are delivered to its viewport, so the pull gesture has to be
  // watched there. A press that a widget inside the content accepts does not travel up to it.
  m_scroll->viewport()->installEventFilter(this);
  m_stack->addWidget(m_scroll);

  // A child of the screen but not a page of the stack, so no layout moves it; it stays hidden
  // until a pull goes far enough.
  m_pullIndicator = new widgets::Spinner(this, 28);
  m_pullIndicator->setObjectName(u"pullRefreshIndicator"_s);
  m_pullIndicator->hide();

  auto* fab = new TintBox(this);
  fab->setObjectName(u"helpFab"_s);
  fab->setFixedSize(56, 56);
  fab->setPill(true);
  fab->setToolTip(u"Ajuda"_s);
  fab->setAccessibleName(u"Ajuda"_s);
  fab->setOnTap([this] { toggleHelpMenu(); });
  // Kept under a more general pointer type, which is why rebuild() casts it back to TintBox.
  // Whatever is stored here must be a TintBox.
  m_helpFab = fab;

  connect(m_state, &DashboardState::changed, this, [this] {
    // Three signals in one turn of the event loop give one rebuild: the first sets the flag and
    // starts the timer, and the other two return here.
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    // One rebuild for the burst of changes a load ends with.
    QTimer::singleShot(0, this, [this] {
      // Cleared before the rebuild, so that a change signalled while it runs queues another one
      // instead of being lost.
      m_rebuildQueued = false;
      rebuild();
    });
  });
  // Comes after the pages, the overlays and the connection are set up, since rebuild() touches
  // them without null checks. The load started next reports back through the changed signal.
  rebuild();
  m_state->loadAll();
}

DashboardScreen::~DashboardScreen() = default;

AppServices* DashboardScreen::services() const { return AppServices::of(this); }

bool DashboardScreen::dark() const { return AppTheme::current(this).isDark(); }

// Takes new arguments while keeping the widget and its state. Both comparisons have to come before
// the move, which overwrites the old values they need.
void DashboardScreen::setArguments(DashboardArgs args) {
  // Any difference counts, not just a higher number: the tick is a way to ask for a reload.
  const bool reload = args.refreshTick != m_args.refreshTick;
  // Covers the arguments that are drawn as text or image. The callbacks are left out because the
  // tap handlers read them from m_args when they run, so a replaced callback works without a
  // rebuild.
  const bool headerChanged = args.workspaceName != m_args.workspaceName || args.logoUrl != m_args.logoUrl ||
                             args.userFullName != m_args.userFullName;
  m_args = std::move(args);
  // With both flags set the new names appear right away through the rebuild below, and the
  // reloaded data follows when the state signals it.
  if (reload) m_state->loadAll();
  if (headerChanged) rebuild();
}

// Whether the stat cards need two rows. The amounts subtracted are the side margins of the two
// layouts, 16 + 16 and 28 + 28, and the builders pass the same differences to buildStatsRow. A
// wide layout of 1000 px compares 944. If a margin changes in one place, the others must follow,
// or resizeEvent would test another threshold than the row was built with.
bool DashboardScreen::statsCompact() const {
  const int content = isNarrow() ? width() - 32 : width() - 56;
  return content < kCompactStatsBelow;
}

// The flag lives in the state and no rebuild is asked for here, so the masked figures appear
// through the state's changed signal.
void DashboardScreen::toggleHideValues() { m_state->setHideValues(!m_state->hideValues()); }

// The menu and the glyph on the button are both made in rebuild(), so flipping the flag alone
// would show nothing.
void DashboardScreen::toggleHelpMenu() {
  m_helpMenuOpen = !m_helpMenuOpen;
  rebuild();
}

void DashboardScreen::refresh() { m_state->loadAll(); }

void DashboardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize within the same breakpoints needs no rebuild, as the layouts stretch by themselves;
  // only crossing one does. During a load there is no content to adapt, and the rebuild that ends
  // the load measures the width afresh.
  if (!m_state->loading() && (isNarrow() != m_builtNarrow || statsCompact() != m_builtCompact)) rebuild();
  placeOverlays();
}

void DashboardScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change can come for other reasons than a switch between light and dark, so the theme
  // is compared with the one last built for. Testing m_content first skips events that arrive
  // before there is any content, for instance while the constructor runs.
  if (event->type() == QEvent::PaletteChange && m_content && dark() != m_builtDark) rebuild();
}

// Places the floating widgets by hand, measured from the bottom right corner. On a screen of 1000
// by 700 the 56 px button lands at x = 1000 - 56 - 20 = 924 and y = 624, and the menu ends 12 px
// above it. Each is raised as well, since it shares its parent with the pages and could otherwise
// lie beneath them.
void DashboardScreen::placeOverlays() {
  const int margin = 20;
  m_helpFab->move(width() - m_helpFab->width() - margin, height() - m_helpFab->height() - margin);
  m_helpFab->raise();
  if (m_helpMenu) {
    // The size is read on the next line, and a newly built menu has not been laid out yet, so it
    // must take its natural size first.
    m_helpMenu->adjustSize();
    m_helpMenu->move(width() - m_helpMenu->width() - margin, m_helpFab->y() - m_helpMenu->height() - 12);
    m_helpMenu->raise();
  }
  m_pullIndicator->move((width() - m_pullIndicator->width()) / 2, 12);
  m_pullIndicator->raise();
}

// Pull to refresh: a drag down from the top of the scrolled content.
bool DashboardScreen::eventFilter(QObject* watched, QEvent* event) {
  // The filter watches without consuming: control reaches the base class at the end, so scrolling
  // and taps go on as usual.
  if (watched == m_scroll->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A pull can begin only at the top of the content; elsewhere the same drag leaves
        // m_pullStart empty. That optional doubles as the sign that a pull is under way.
        if (e->button() == Qt::LeftButton && m_scroll->verticalScrollBar()->value() == 0)
          m_pullStart = e->position().toPoint();
        break;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves are ignored while a pulled refresh is loading, so dragging again cannot hide the
        // indicator that belongs to it.
        if (m_pullStart && !m_pullLoading) {
          // Only the vertical distance counts and it must exceed 60 px: from y = 10 the indicator
          // appears at 71, not at 70. Going back above that line before letting go hides it again
          // and so cancels the refresh.
          const bool pulled = e->position().toPoint().y() - m_pullStart->y() > 60;
          // Acts on the crossing alone, so the stream of move events does not place the overlays
          // again each time.
          if (pulled != m_pullShown) {
            m_pullShown = pulled;
            m_pullIndicator->setVisible(pulled);
            placeOverlays();
          }
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        if (m_pullStart && m_pullShown && !m_pullLoading) {
          // Set before the coroutine is started, because its body runs at once up to the first
          // suspension and may even finish there, clearing the flag again.
          m_pullLoading = true;
          QPointer<DashboardScreen> self(this);
          // The lambda captures nothing and receives the pointer as a parameter on purpose.
          // Parameters are copied into the coroutine's frame, while captures would live in the
          // lambda object, a temporary that is gone once the coroutine first suspends.
          [](QPointer<DashboardScreen> self) -> QCoro::Task<void> {
            // No check is needed before this line, as the caller is the screen itself. After the
            // wait the screen may have been closed, hence the test that follows.
            co_await self->m_state->loadAll();
            if (!self) co_return;
            self->m_pullLoading = false;
            self->m_pullShown = false;
            self->m_pullIndicator->hide();
          }(self);
        }
        // The gesture ends with the release, whatever it led to; without this, later moves would
        // still be measured from the old start.
        m_pullStart.reset();
        // While the refresh is loading the indicator stays, and the coroutine hides it when the
        // load is done.
        if (!m_pullLoading && m_pullShown) {
          m_pullShown = false;
          m_pullIndicator->hide();
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Brings the whole screen in line with the state. Loading is tested first, then an error, then
// content; the first two return before the scroll area is touched, so the content built earlier
// remains in it behind the other page.
void DashboardScreen::rebuild() {
  const auto& scheme = AppTheme::current(this).scheme;
  m_helpFab->setVisible(!m_state->loading());
  // Colours and glyph are set on each pass because the button outlives the rebuilds, while the
  // theme and the open state of the menu may have changed since.
  static_cast<TintBox*>(m_helpFab)->setColors(scheme.primary);
  static_cast<TintBox*>(m_helpFab)
      ->setGlyph(m_helpMenuOpen ? named("close") : named("local_library"), scheme.onPrimary, 24);
  if (m_state->loading()) {
    m_stack->setCurrentWidget(m_spinnerPage);
    return;
  }
  // An error wins over content from an earlier load, which stays out of sight until a load
  // succeeds.
  if (!m_state->loadError().isEmpty()) {
    m_errorText->setText(m_state->loadError());
    widgets::setTextColour(m_errorText, scheme.onSurfaceVariant);
    m_stack->setCurrentWidget(m_errorPage);
    return;
  }
  // Recorded just before building: these three describe the content that is about to be made, and
  // resizeEvent and changeEvent compare against them.
  m_builtNarrow = isNarrow();
  m_builtCompact = statsCompact();
  m_builtDark = dark();
  // Read before the old content is taken out and put back once the new content is in, so that
  // hiding values or a refresh does not throw the user back to the top. A scroll bar keeps its
  // value within its range, so shorter content cannot be scrolled past its end.
  const int scrollValue = m_scroll->verticalScrollBar()->value();
  QWidget* content = m_builtNarrow ? buildMobileContent() : buildDesktopContent();
  content->setObjectName(m_builtNarrow ? u"dashboardMobile"_s : u"dashboardDesktop"_s);
  // setWidget() would delete the previous content on the spot. Taking it out first hands it back,
  // and deleteLater() lets handlers still running in one of its widgets finish; hiding it avoids a
  // glimpse of it until then.
  if (QWidget* old = m_scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  m_scroll->setWidget(content);
  m_content = content;
  m_stack->setCurrentWidget(m_scroll);
  m_scroll->verticalScrollBar()->setValue(scrollValue);

  // The menu is built anew on each pass or dropped. Deferring the deletion matters here: a help
  // option calls rebuild() from its own tap handler, which sits inside this menu.
  if (m_helpMenu) {
    m_helpMenu->hide();
    m_helpMenu->deleteLater();
  }
  if (m_helpMenuOpen) {
    m_helpMenu = buildHelpMenu();
    // Qt does not show a child that is added to a parent already visible, so this call is needed.
    m_helpMenu->show();
  }
  // Comes last, when the new menu exists to be measured and the new content exists to be covered.
  placeOverlays();
}

// --- layouts ---------------------------------------------------------------------------------------

QWidget* DashboardScreen::buildDesktopContent() {
  auto* content = new QWidget;
  // The 28 px on either side make up the 56 taken off the width for the stat row two lines below
  // and in statsCompact().
  auto* v = column(content, 20, {28, 24, 28, 32});
  v->addWidget(buildHeader());
  v->addWidget(buildStatsRow(width() - 56));
  v->addWidget(buildQuickActions());
  auto* columns = new QHBoxLayout;
  columns->setSpacing(20);
  auto* left = new QWidget(content);
  auto* lv = column(left, 16);
  lv->addWidget(buildAtendimentosCard());
  auto* pair = new QHBoxLayout;
  pair->setSpacing(16);
  // The flag selects records (false) or documents (true). Both cards get half the width, and
  // aligning them to the top lets each keep its own height instead of stretching to the taller
  // one.
  pair->addWidget(buildInstancesCard(false), 1, Qt::AlignTop);
  pair->addWidget(buildInstancesCard(true), 1, Qt::AlignTop);
  lv->addLayout(pair);
  lv->addStretch(1);
  auto* right = new QWidget(content);
  // The right column is fixed, so a change of window width goes entirely to the left one, whose
  // stretch factor is 1.
  right->setFixedWidth(320);
  auto* rv = column(right, 16);
  rv->addWidget(buildFinancialCard());
  rv->addWidget(buildCalendarCard());
  rv->addWidget(buildTomorrowCard());
  rv->addWidget(buildWeekCard());
  rv->addStretch(1);
  columns->addWidget(left, 1, Qt::AlignTop);
  columns->addWidget(right, 0, Qt::AlignTop);
  v->addLayout(columns);
  v->addStretch(1);
  return content;
}

QWidget* DashboardScreen::buildMobileContent() {
  auto* content = new QWidget;
  // One column with 16 px at the sides, the 32 that statsCompact() takes off. The 100 px at the
  // bottom let the last card scroll clear of the help button, which covers 20 + 56 = 76 px there.
  auto* v = column(content, 16, {16, 16, 16, 100});
  v->addWidget(buildMobileGreeting());
  // Repeats the conditions of the two chips in buildAlertBanner. Without it a banner with no chips
  // would still take a place in the column and leave a double gap.
  if (!m_state->money().dueToday().isEmpty() || (!m_state->money().overdue().isEmpty() && !m_state->hideValues()))
    v->addWidget(buildAlertBanner());
  v->addWidget(buildStatsRow(width() - 32));
  v->addWidget(buildMobileQuickActions());
  v->addWidget(buildFinancialCard());
  v->addWidget(buildCalendarCard());
  v->addWidget(buildTomorrowCard());
  v->addWidget(buildWeekCard());
  v->addWidget(buildAtendimentosCard());
  v->addWidget(buildInstancesCard(false));
  v->addWidget(buildInstancesCard(true));
  v->addStretch(1);
  return content;
}

// --- header ------------------------------------------------------------------------------------------

namespace {

// Count and sum of the overdue transactions. There is no mask in it, so callers must not use it
// while values are hidden, and both of them test that first.
QString overdueText(const DashboardState& s) {
  return QString::number(s.money().overdue().size()) + u" em atraso · "_s + compactMoney(s.money().totalOverdue());
}

QString dueTodayText(const DashboardState& s) {
  // With values hidden the count goes as well as the sum; only the bare statement that something
  // is due remains.
  if (s.hideValues()) return u"vencem hoje"_s;
  return QString::number(s.money().dueToday().size()) + u" vencem hoje · "_s + compactMoney(s.money().totalDueToday());
}

}  // namespace

// Builds the header of the wide layout: workspace mark, greeting with date, up to two alert badges
// and the two buttons. The texts are fixed at build time, so the greeting changes with the hour
// only when a rebuild comes.
QWidget* DashboardScreen::buildHeader() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  auto* header = new TintBox;
  header->setObjectName(u"dashboardHeader"_s);
  header->setRadius(16);
  header->setColors(scheme.surfaceContainerLow, scheme.outlineVariant);
  auto* h = row(header, 14, {18, 14, 14, 14});

  // The workspace mark.
  if (m_args.logoUrl && !m_args.logoUrl->isEmpty()) {
    auto* logo = new widgets::NetworkImage(40, widgets::NetworkImage::Shape::Rounded, 0, header);
    logo->setObjectName(u"workspaceMark"_s);
    // These colours serve while there is no picture to draw, which keeps the mark from being an
    // empty gap.
    logo->setFallback(scheme.surfaceContainerHighest, scheme.onSurfaceVariant);
    logo->setUrl(m_args.logoUrl);
    h->addWidget(logo);
  } else {
    auto* mark = new TintBox(header);
    mark->setObjectName(u"workspaceMark"_s);
    mark->setFixedSize(40, 40);
    mark->setRadius(10);
    mark->setColors(scheme.surfaceContainerHighest, scheme.outlineVariant);
    auto* ml = row(mark);
    // Without a logo the mark is the first letter of the name: "oficina" gives "O", and an empty
    // name gives a question mark.
    const QString initial = m_args.workspaceName.isEmpty() ? u"?"_s : m_args.workspaceName.left(1).toUpper();
    auto* letter = textLabel(initial, sized(AppTheme::textTheme().titleMedium, 18, 700), scheme.onSurface, mark);
    letter->setObjectName(u"workspaceInitial"_s);
    letter->setAlignment(Qt::AlignCenter);
    ml->addWidget(letter);
    h->addWidget(mark);
  }

  auto* texts = new QWidget(header);
  auto* tv = column(texts, 2);
  // The hour comes from the state's clock, the same one that the ages in the record lists are
  // measured against.
  const QString hello = greeting(m_state->now().time().hour()) + u", "_s + firstName(m_args.userFullName) + u"!"_s;
  auto* greet = elided(hello, fontOf(AppTheme::textTheme().headlineSmall), scheme.onSurface, texts);
  greet->setObjectName(u"greeting"_s);
  tv->addWidget(greet);
  const QString date = ptDate(m_state->today(), u"dddd, d 'de' MMMM 'de' yyyy"_s);
  auto* sub = elided(m_args.workspaceName + u"  •  "_s + date, sized(AppTheme::textTheme().bodySmall, 12),
                     scheme.onSurfaceVariant, texts);
  sub->setObjectName(u"headerDate"_s);
  tv->addWidget(sub);
  // The stretch gives the texts the room that is left over; they are elided, so a long name
  // shortens instead of pushing the badges out.
  h->addWidget(texts, 1);

  // Makes a badge and appends it to the header, so the order of the calls is the order on screen.
  // It captures by reference, which is fine as long as it is called only within this function; the
  // tap handler is moved in and must hold its own copies.
  auto badge = [&](const QString& name, const QColor& accent, char32_t icon, const QString& text,
                   std::function<void()> tap) {
    auto* b = new TintBox(header);
    b->setObjectName(name);
    b->setPill(true);
    b->setColors(AppTheme::withOpacity(accent, 0.10), AppTheme::withOpacity(accent, 0.30));
    b->setHoverTint(AppTheme::withOpacity(accent, 0.08), AppTheme::withOpacity(accent, 0.16));
    b->setAccessibleName(text);
    b->setOnTap(std::move(tap));
    auto* bl = row(b, 6, {12, 6, 14, 6});
    bl->addWidget(new GlyphView(icon, accent, 14, b));
    auto* label = textLabel(text, sized(AppTheme::textTheme().labelMedium, 12, 700), accent, b);
    label->setObjectName(u"badgeText"_s);
    bl->addWidget(label);
    h->addWidget(b, 0, Qt::AlignVCenter);
  };
  QPointer<DashboardScreen> self(this);
  // Hidden values remove the overdue badge completely, whereas the one for today stays and merely
  // loses its figures.
  if (!m_state->money().overdue().isEmpty() && !m_state->hideValues())
    badge(u"overdueBadge"_s, negativeAccent(isDark), named("error"), overdueText(*m_state), [self, isDark] {
      // The list is fetched from the state at the moment of the tap, so the popup shows the
      // current transactions and not those from when the badge was made.
      if (self)
        self->showTransactionPopup(self->m_state->money().overdue(), u"Transações em Atraso"_s, negativeAccent(isDark));
    });
  if (!m_state->money().dueToday().isEmpty())
    badge(u"dueTodayBadge"_s, warningAccent(isDark), named("schedule"), dueTodayText(*m_state), [self, isDark] {
      if (self)
        self->showTransactionPopup(self->m_state->money().dueToday(), u"Vencimentos de Hoje"_s, warningAccent(isDark));
    });

  // The glyph shows how things are now, while the tool tip names what a click will do.
  auto* eye = new widgets::IconButton(m_state->hideValues() ? named("visibility_off") : named("visibility"), header);
  eye->setObjectName(u"hideValuesToggle"_s);
  eye->setToolTip(m_state->hideValues() ? u"Mostrar valores"_s : u"Ocultar valores"_s);
  connect(eye, &QAbstractButton::clicked, this, [this] { toggleHideValues(); });
  h->addWidget(eye);
  auto* reload = new widgets::IconButton(glyph::kRefresh, header);
  reload->setObjectName(u"refreshButton"_s);
  reload->setToolTip(u"Atualizar dashboard"_s);
  connect(reload, &QAbstractButton::clicked, this, [this] { refresh(); });
  h->addWidget(reload);
  return header;
}

// The narrow counterpart of buildHeader. It leaves out the mark, the workspace name, the year and
// the badges; the badges' role falls to buildAlertBanner. Object names such as "greeting" and
// "refreshButton" are shared with the wide header, and a build makes only one of the two.
QWidget* DashboardScreen::buildMobileGreeting() {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* w = new QWidget;
  w->setObjectName(u"mobileGreeting"_s);
  auto* h = row(w, 4);
  auto* texts = new QWidget(w);
  auto* tv = column(texts, 2);
  const QString hello = greeting(m_state->now().time().hour()) + u", "_s + firstName(m_args.userFullName) + u"!"_s;
  auto* greet = elided(hello, sized(AppTheme::textTheme().titleMedium, 16, 600), scheme.onSurface, texts);
  greet->setObjectName(u"greeting"_s);
  tv->addWidget(greet);
  auto* date = elided(ptDate(m_state->today(), u"dddd, d 'de' MMMM"_s), fontOf(AppTheme::textTheme().bodySmall),
                      scheme.onSurfaceVariant, texts);
  date->setObjectName(u"headerDate"_s);
  tv->addWidget(date);
  h->addWidget(texts, 1);
  auto* eye = new widgets::IconButton(m_state->hideValues() ? named("visibility_off") : named("visibility"), w);
  eye->setObjectName(u"hideValuesToggle"_s);
  eye->setToolTip(m_state->hideValues() ? u"Mostrar valores"_s : u"Ocultar valores"_s);
  connect(eye, &QAbstractButton::clicked, this, [this] { toggleHideValues(); });
  h->addWidget(eye);
  auto* reload = new widgets::IconButton(glyph::kRefresh, w);
  reload->setObjectName(u"refreshButton"_s);
  reload->setToolTip(u"Atualizar"_s);
  connect(reload, &QAbstractButton::clicked, this, [this] { refresh(); });
  h->addWidget(reload);
  return w;
}

// The narrow layout's form of the header badges: full-width chips, one beneath the other, the
// overdue one first. The caller makes sure that at least one of them applies.
QWidget* DashboardScreen::buildAlertBanner() {
  const bool isDark = dark();
  auto* w = new QWidget;
  w->setObjectName(u"alertBanner"_s);
  auto* v = column(w, 8);
  QPointer<DashboardScreen> self(this);
  // Adds a chip to the column right away, as the badge helper of the wide header does, and
  // likewise must be called only while this function runs.
  auto chip = [&](const QString& name, const QString& text, const QColor& accent, char32_t icon,
                  std::function<void()> tap) {
    auto* c = new TintBox(w);
    c->setObjectName(name);
    c->setRadius(12);
    c->setColors(AppTheme::withOpacity(accent, 0.08), AppTheme::withOpacity(accent, 0.25));
    c->setHoverTint(AppTheme::withOpacity(accent, 0.06), AppTheme::withOpacity(accent, 0.14));
    c->setAccessibleName(text);
    c->setOnTap(std::move(tap));
    auto* h = row(c, 10, {14, 12, 12, 12});
    h->addWidget(new GlyphView(icon, accent, 18, c));
    auto* label = elided(text, sized(AppTheme::textTheme().bodyMedium, 13, 600), accent, c);
    label->setObjectName(u"chipText"_s);
    // The stretch pushes the arrow to the right edge, and an elided text gives way before the
    // arrow does.
    h->addWidget(label, 1);
    h->addWidget(new GlyphView(glyph::kArrow, AppTheme::withOpacity(accent, 0.6), 16, c));
    v->addWidget(c);
  };
  if (!m_state->money().overdue().isEmpty() && !m_state->hideValues())
    chip(u"overdueChip"_s, overdueText(*m_state), negativeAccent(isDark), named("error"), [self, isDark] {
      if (self)
        self->showTransactionPopup(self->m_state->money().overdue(), u"Transações em Atraso"_s, negativeAccent(isDark));
    });
  if (!m_state->money().dueToday().isEmpty())
    chip(u"dueTodayChip"_s, dueTodayText(*m_state), warningAccent(isDark), named("schedule"), [self, isDark] {
      if (self)
        self->showTransactionPopup(self->m_state->money().dueToday(), u"Vencimentos de Hoje"_s, warningAccent(isDark));
    });
  return w;
}

// --- help --------------------------------------------------------------------------------------------

QWidget* DashboardScreen::buildHelpMenu() {
  const auto& scheme = AppTheme::current(this).scheme;
  // The parent is the screen itself and no layout holds the menu, so it floats; rebuild() shows it
  // and placeOverlays() gives it its place.
  auto* menu = new widgets::Card(this);
  menu->setObjectName(u"helpMenu"_s);
  menu->setContentsMargins(12, 12, 12, 12);
  auto* v = column(menu, 12);
  QPointer<DashboardScreen> self(this);
  auto option = [&](const QString& label, char32_t icon, std::function<void()> action) {
    auto* r = new QWidget(menu);
    r->setObjectName(u"helpOption"_s);
    r->setProperty("label", label);
    auto* h = row(r, 10);
    // Moves the label and the round button to the right, which lines the options up above the help
    // button.
    h->addStretch(1);
    // Closes the menu first and acts afterwards. rebuild() only schedules this menu for deletion,
    // so the action, a copy held by the handler, can still be called after it. Acting first would
    // leave the menu open beneath whatever the action opens.
    auto run = [self, action] {
      if (!self) return;
      self->m_helpMenuOpen = false;
      self->rebuild();
      action();
    };
    auto* pill = new TintBox(r);
    pill->setObjectName(u"helpOptionLabel"_s);
    pill->setPill(true);
    pill->setColors(scheme.surfaceContainerHigh);
    // The label and the round button share one handler, so a tap on either does the same.
    pill->setOnTap(run);
    auto* pl = row(pill, 0, {14, 6, 14, 6});
    pl->addWidget(textLabel(label, sized(AppTheme::textTheme().labelLarge, 13, 600), scheme.onSurface, pill));
    h->addWidget(pill);
    auto* button = new TintBox(r);
    button->setObjectName(u"helpOptionButton"_s);
    button->setFixedSize(36, 36);
    button->setPill(true);
    button->setColors(scheme.primaryContainer);
    button->setGlyph(icon, scheme.primary, 18);
    button->setOnTap(run);
    h->addWidget(button);
    v->addWidget(r);
  };
  option(u"Tutoriais em vídeo"_s, named("movie"), [self] {
    // A host that sets no callback leaves the option visible; choosing it then just closes the
    // menu.
    if (self && self->m_args.onOpenTutorials) self->m_args.onOpenTutorials();
  });
  option(u"O que há de novo"_s, named("notifications"), [self] {
    if (self) showWhatsNewDialog(self);
  });
  option(u"Ajuda e Tutoriais"_s, named("local_library"), [self] {
    if (self && self->m_args.onOpenHelp) self->m_args.onOpenHelp();
  });
  return menu;
}

// --- stat cards ------------------------------------------------------------------------------------

namespace {

// What one stat card shows, gathered first so that buildStatsRow can decide on the number of rows
// before any widget is made.
struct StatSpec {
  QString title;
  CardPalette palette;
  char32_t icon;
  QString value;
  // An invalid colour, as QColor() makes, means the theme's normal text colour for a figure.
  QColor valueColor;
  QString subtitle;
  // Works like valueColor, except that the fallback is the dimmer colour of secondary text.
  QColor subColor;
  // True draws a rising arrow, false a falling one, and no value draws none.
  std::optional<bool> trendUp;
  // Left empty when there is nothing to open, as for a card whose count is zero.
  std::function<void()> tap;
};

// One stat card: icon and trend on top, then the figure, its title and a line under it; `hidden`
// masks the figures.
QWidget* statCard(const StatSpec& s, bool compact, bool hidden, bool isDark, const theme::ColorScheme& scheme,
                  QWidget* parent) {
  auto* card = new TintBox(parent);
  card->setObjectName(u"statCard"_s);
  card->setProperty("title", s.title);
  // Read as its title and then its figure, as the card shows them; masked, it says so.
  card->setAccessibleName(s.title + u": "_s + (hidden ? u"valor oculto"_s : s.value));
  // The subtitle can carry amounts, so a screen reader must not get it while the values are masked
  // on screen.
  if (!hidden) card->setAccessibleDescription(s.subtitle);
  card->setCardLook(true);
  card->setRadius(14);
  card->setOnTap(s.tap);
  card->setHoverTint(AppTheme::withOpacity(QColor::fromRgba(s.palette.bright), 0.15),
                     AppTheme::withOpacity(QColor::fromRgba(s.palette.bright), 0.25));
  const int pad = compact ? 12 : 16;
  // Gives 14, 13, 14 and 15 px from left round to bottom in a compact card, and 18, 17, 18 and 19
  // in a wide one.
  auto* v = column(card, 0, {pad + 2, pad + 1, pad + 2, pad + 3});
  auto* top = new QHBoxLayout;
  top->addWidget(iconChip(s.icon, s.palette, compact ? 14 : 17, compact ? 28 : 34, card));
  top->addStretch(1);
  // The arrow would give away whether the balance is positive, so it is left out along with the
  // figures.
  if (s.trendUp && !hidden) {
    const QColor accent = *s.trendUp ? positiveAccent(isDark) : negativeAccent(isDark);
    auto* trend = new TintBox(card);
    trend->setObjectName(*s.trendUp ? u"trendUp"_s : u"trendDown"_s);
    trend->setFixedSize(24, 24);
    trend->setPill(true);
    trend->setColors(AppTheme::withOpacity(accent, 0.12));
    // One arrow glyph serves for both directions and is only turned.
    trend->setGlyph(glyph::kArrow, accent, 14, *s.trendUp ? -45 : 45);
    // The small box lies on top of the card; without this it would take the hover and the tap
    // meant for the card.
    trend->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(trend, 0, Qt::AlignTop);
  }
  v->addLayout(top);
  v->addSpacing(compact ? 8 : 12);
  const QColor faint = AppTheme::withOpacity(scheme.onSurfaceVariant, 0.4);
  QFont valueFont = AppTheme::textTheme().displaySmall.withSize(compact ? 18 : 22).withWeight(700).font();
  valueFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  // A figure too wide for its card takes a smaller size, then is cut with its whole value in the
  // tool tip and the accessible name; the card's width stays the row's share, as before.
  auto* value = widgets::figureLabel(hidden ? kMaskLong : s.value, valueFont, card,
                                     hidden ? faint : (s.valueColor.isValid() ? s.valueColor : scheme.onSurface),
                                     widgets::kSmallestFigurePx);
  // The layout disregards how wide the figure would like to be. With its normal size hint a long
  // amount would widen its card at the expense of its neighbours.
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value->setObjectName(u"statValue"_s);
  v->addWidget(value);
  v->addSpacing(2);
  auto* title = textLabel(s.title, sized(AppTheme::textTheme().bodySmall, compact ? 11 : 12),
                          scheme.onSurfaceVariant, card);
  title->setObjectName(u"statTitle"_s);
  v->addWidget(title);
  v->addSpacing(4);
  auto* sub = textLabel(hidden ? kMaskShort : s.subtitle, sized(AppTheme::textTheme().bodySmall, compact ? 9.5 : 10.5),
                        hidden ? faint : (s.subColor.isValid() ? s.subColor : scheme.onSurfaceVariant), card);
  sub->setObjectName(u"statSubtitle"_s);
  sub->setWordWrap(true);
  v->addWidget(sub);
  // Cards in a row share the height of the tallest; the stretch keeps the contents at the top in
  // the others.
  v->addStretch(1);
  return card;
}

}  // namespace

// Makes the row of summary cards. The width passed in is that of the content without the side
// margins, and it must be worked out as in statsCompact() for the rebuild on resize to fit.
QWidget* DashboardScreen::buildStatsRow(int width) {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const bool compact = width < kCompactStatsBelow;
  const bool hidden = m_state->hideValues();
  QPointer<DashboardScreen> self(this);

  QList<StatSpec> specs;
  // May be negative. Income of 15000 and expense of 20000 give -5000, shown in the negative colour
  // with a falling arrow. Equal sums give 0 with a neutral colour and no arrow, yet the subtitle
  // still names both; the text for a day without movement needs both sums to be zero.
  const qint64 balance = m_state->money().todayIncome() - m_state->money().todayExpense();
  specs << StatSpec{u"Saldo do Dia"_s,
                    kGreen,
                    named("account_balance_wallet"),
                    fullMoney(balance),
                    balance > 0   ? positiveAccent(isDark)
                    : balance < 0 ? negativeAccent(isDark)
                                  : QColor(),
                    m_state->money().todayIncome() == 0 && m_state->money().todayExpense() == 0
                        ? u"Nenhuma movimentação hoje"_s
                        : u"Entrou "_s + compactMoney(m_state->money().todayIncome()) + u" · Saiu "_s +
                              compactMoney(m_state->money().todayExpense()),
                    QColor(),
                    balance > 0   ? std::optional<bool>(true)
                    : balance < 0 ? std::optional<bool>(false)
                                  : std::nullopt,
                    [self] {
                      if (self && self->m_args.onOpenTransactions) self->m_args.onOpenTransactions();
                    }};
  // The open-run count is also the number in the title of the running list, so the card and the
  // list agree even if the list holds fewer rows.
  const qint64 runs = m_state->runs().openRunCount();
  specs << StatSpec{u"Em Andamento"_s,
                    kAmber,
                    named("work"),
                    QString::number(runs),
                    QColor(),
                    runs == 1 ? u"atendimento"_s : u"atendimentos"_s,
                    QColor(),
                    std::nullopt,
                    [self] {
                      // Passes 0 where a row of the running list passes the id of its run.
                      if (self && self->m_args.onOpenWorkflows) self->m_args.onOpenWorkflows(0);
                    }};
  // With nothing due the card stays, showing 0 and a reassuring line, but it gets no tap handler,
  // as the popup would be empty.
  const bool anyDue = !m_state->money().dueToday().isEmpty();
  specs << StatSpec{u"Vencem Hoje"_s,
                    kAmber,
                    named("schedule"),
                    QString::number(m_state->money().dueToday().size()),
                    QColor(),
                    anyDue ? compactMoney(m_state->money().totalDueToday()) : u"nada para hoje"_s,
                    anyDue ? warningAccent(isDark) : QColor(),
                    std::nullopt,
                    anyDue ? std::function<void()>([self, isDark] {
                      if (self)
                        self->showTransactionPopup(self->m_state->money().dueToday(), u"Vencimentos de Hoje"_s,
                                                   warningAccent(isDark));
                    })
                           : std::function<void()>()};
  // The overdue card is dropped rather than masked, in keeping with the badge and the chip, so
  // hiding the values leaves three cards instead of four.
  if (!hidden) {
    const bool anyOverdue = !m_state->money().overdue().isEmpty();
    specs << StatSpec{u"Em Atraso"_s,
                      kRed,
                      named("error"),
                      QString::number(m_state->money().overdue().size()),
                      anyOverdue ? negativeAccent(isDark) : QColor(),
                      anyOverdue ? compactMoney(m_state->money().totalOverdue()) : u"tudo em dia"_s,
                      anyOverdue ? negativeAccent(isDark) : QColor(),
                      std::nullopt,
                      anyOverdue ? std::function<void()>([self, isDark] {
                        if (self)
                          self->showTransactionPopup(self->m_state->money().overdue(), u"Transações em Atraso"_s,
                                                     negativeAccent(isDark));
                      })
                                 : std::function<void()>()};
  }


  auto* w = new QWidget;
  w->setObjectName(u"statsRow"_s);
  w->setProperty("compact", compact);
  auto* v = column(w, 12);
  auto buildRow = [&](const QList<StatSpec>& cards) {
    auto* r = new QHBoxLayout;
    r->setSpacing(12);
    // Equal stretch factors give the cards of a row the same share of its width.
    for (const StatSpec& s : cards) r->addWidget(statCard(s, compact, hidden, isDark, scheme, w), 1);
    v->addLayout(r);
  };
  if (!compact) buildRow(specs);
  else {
    // Four cards split into two and two. With values hidden the second row has a single card,
    // which then takes the full width.
    buildRow(specs.mid(0, 2));
    buildRow(specs.mid(2));
  }
  return w;
}

// --- quick actions ---------------------------------------------------------------------------------

namespace {
// A shortcut for creating something, independent of how it is drawn: the wide layout makes chips
// of these and the narrow one tiles.
struct Action {
  QString label;
  char32_t icon;
  CardPalette palette;
  // Empty when the action has nothing to work with, as for a new client without a client template.
  std::function<void()> tap;
};
}  // namespace

// Lists the shortcuts. With both flags false it gives the four fixed ones followed by the extras,
// fixedOnly gives the four alone and extrasOnly the rest; setting both gives an empty list. The
// handlers hold a QPointer because they live on in widgets after this function returns.
static QList<Action> actionsOf(DashboardScreen* screen, bool extrasOnly, bool fixedOnly) {
  QPointer<DashboardScreen> self(screen);
  DashboardState* s = screen->state();
  QList<Action> out;
  if (!extrasOnly) {
    out << Action{u"Novo Atendimento"_s, named("work"), kAmber, [self] {
                    if (self) self->showNewExecutionFlow();
                  }};
    out << Action{u"Nova Transação"_s, named("attach_money"), kGreen, [self] {
                    if (self) self->showQuickTransactionDialog();
                  }};
    out << Action{u"Novo Evento"_s, named("event"), kAmber, [self] {
                    if (self) self->showQuickEventDialog();
                  }};
    // There may be no client template. The action is listed all the same, without a handler, so
    // the fixed row has four entries either way. When there is one, the handler keeps a copy of
    // it, which a later reload of the state cannot pull away.
    const auto client = s->records().clientTemplate();
    out << Action{u"Novo Cliente"_s, named("person"), kBlue,
                  client ? std::function<void()>([self, row = *client] {
                    if (self) self->showQuickCreateRecordDialog(row);
                  })
                         : std::function<void()>()};
  }
  if (fixedOnly) return out;
  // A type without a name shows a dash in the title instead of leaving a hole.
  auto nameOf = [](const CustomEntityRow& type) { return newRecordTitle(type.name.isEmpty() ? u"—"_s : type.name); };
  // Entity types come before document types. As with the client template, each handler holds a
  // copy of its row.
  for (const CustomEntityRow& row : s->records().extraEntityTpls())
    out << Action{nameOf(row), named("task"), kBlue, [self, row] {
                    if (self) self->showQuickCreateRecordDialog(row);
                  }};
  for (const CustomEntityRow& row : s->records().extraDocTpls())
    out << Action{nameOf(row), named("description"), kBlue, [self, row] {
                    if (self) self->showQuickCreateRecordDialog(row);
                  }};
  return out;
}

QWidget* DashboardScreen::buildQuickActions() {
  const bool isDark = dark();
  auto* w = new QWidget;
  w->setObjectName(u"quickActions"_s);
  // Wraps the chips onto further lines when they do not fit, since the number of extra types
  // depends on the workspace's data.
  auto* flow = new widgets::FlowLayout(w, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const Action& a : actionsOf(this, false, false)) {
    auto* chip = new TintBox(w);
    chip->setObjectName(u"quickAction"_s);
    chip->setProperty("label", a.label);
    chip->setAccessibleName(a.label);
    chip->setRadius(12);
    const QColor bright = QColor::fromRgba(a.palette.bright);
    // On a dark theme the chip is a thin veil of the bright shade with bright text; on a light one
    // it is the soft shade with deep text. The label below makes the same choice, and the two must
    // be changed together.
    chip->setColors(isDark ? AppTheme::withOpacity(bright, 0.14) : QColor::fromRgba(a.palette.soft));
    chip->setHoverTint(AppTheme::withOpacity(bright, 0.35), AppTheme::withOpacity(bright, 0.40));
    chip->setOnTap(a.tap);
    auto* h = row(chip, 8, {6, 6, 12, 6});
    auto* square = new TintBox(chip);
    square->setFixedSize(22, 22);
    square->setRadius(6);
    square->setColors(bright);
    square->setGlyph(a.icon, QColor::fromRgba(a.palette.deep), 13);
    // The square and the label cover most of the chip, so both let the mouse through for the chip
    // to receive it.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(square);
    QFont f = AppTheme::textTheme().labelLarge.withSize(12.5).withWeight(600).font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
    auto* label = textLabel(u"+ "_s + a.label, f, isDark ? bright : QColor::fromRgba(a.palette.deep), chip);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label);
    flow->addWidget(chip);
  }
  return w;
}

// Splits the shortcuts in two: the fixed ones share a row of equal tiles, and the extras go into a
// strip that scrolls sideways.
QWidget* DashboardScreen::buildMobileQuickActions() {
  const bool isDark = dark();
  auto* w = new QWidget;
  w->setObjectName(u"mobileQuickActions"_s);
  auto* v = column(w, 10);
  // The parent is a parameter because tiles go into two places, the fixed row and the strip. The
  // height of 80 px is the same in both.
  auto tile = [&](const Action& a, QWidget* parent) {
    auto* card = new TintBox(parent);
    card->setObjectName(u"quickAction"_s);
    card->setProperty("label", a.label);
    card->setAccessibleName(a.label);
    card->setRadius(8);
    card->setFixedHeight(80);
    const QColor bright = QColor::fromRgba(a.palette.bright);
    card->setColors(isDark ? AppTheme::withOpacity(bright, 0.14) : QColor::fromRgba(a.palette.soft));
    card->setHoverTint(AppTheme::withOpacity(bright, 0.30), AppTheme::withOpacity(bright, 0.40));
    card->setOnTap(a.tap);
    auto* cv = column(card, 5, {4, 8, 4, 8});
    cv->addStretch(1);
    auto* square = new TintBox(card);
    square->setFixedSize(28, 28);
    square->setRadius(8);
    square->setColors(bright);
    square->setGlyph(a.icon, QColor::fromRgba(a.palette.deep), 16);
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    cv->addWidget(square, 0, Qt::AlignHCenter);
    auto* label = textLabel(a.label, sized(AppTheme::textTheme().labelSmall, 10, 600),
                            isDark ? bright : QColor::fromRgba(a.palette.deep), card);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    cv->addWidget(label);
    cv->addStretch(1);
    return card;
  };
  auto* fixed = new QHBoxLayout;
  fixed->setSpacing(10);
  for (const Action& a : actionsOf(this, false, true)) fixed->addWidget(tile(a, w), 1);
  v->addLayout(fixed);
  const QList<Action> extras = actionsOf(this, true, false);
  // Without extras no scroll area is made, so no empty band of 90 px remains.
  if (!extras.isEmpty()) {
    auto* scroll = new QScrollArea(w);
    scroll->setObjectName(u"extraActions"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A tile is 80 px high, which leaves 10 px for the horizontal scroll bar.
    scroll->setFixedHeight(90);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    auto* h = row(strip, 10);
    for (const Action& a : extras) {
      QWidget* t = tile(a, strip);
      // The strip is resized to the viewport but not below its minimum. The fixed width sets that
      // minimum, so five tiles need 5 * 88 + 4 * 10 = 480 px and scroll on a narrower screen
      // instead of being squeezed.
      t->setFixedWidth(88);
      h->addWidget(t);
    }
    // Keeps a few tiles at the left when they do not fill the strip.
    h->addStretch(1);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    v->addWidget(scroll);
  }
  return w;
}

// --- financial card ----------------------------------------------------------------------------------

QWidget* DashboardScreen::buildFinancialCard() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const bool hidden = m_state->hideValues();
  auto* body = new QWidget;
  auto* v = column(body, 8);
  // A coloured line with a label and a total. Hidden values mask the total only; the count is part
  // of the label and stays readable.
  auto finChip = [&](const QString& name, const QString& label, const QColor& accent, qint64 cents) {
    auto* c = new TintBox(body);
    c->setObjectName(name);
    c->setRadius(10);
    c->setColors(AppTheme::withOpacity(accent, 0.08), AppTheme::withOpacity(accent, 0.20));
    auto* h = row(c, 8, {12, 8, 12, 8});
    h->addWidget(textLabel(label, sized(AppTheme::textTheme().bodySmall, 12, 600), accent, c), 1);
    auto* amount = textLabel(hidden ? kMaskLong : fullMoney(cents), sized(AppTheme::textTheme().bodySmall, 12.5, 700),
                             accent, c);
    amount->setObjectName(u"finChipAmount"_s);
    h->addWidget(amount);
    v->addWidget(c);
  };
  // References to the lists inside the state. The rows below point into them, so these pointers
  // must not be kept beyond this function, as a reload may replace the lists.
  const auto& overdue = m_state->money().overdue();
  const auto& due = m_state->money().dueToday();
  if (!overdue.isEmpty())
    finChip(u"overdueTotal"_s, u"Atrasadas ("_s + QString::number(overdue.size()) + u')', negativeAccent(isDark),
            m_state->money().totalOverdue());
  if (!due.isEmpty())
    finChip(u"dueTodayTotal"_s, u"Vencem hoje ("_s + QString::number(due.size()) + u')', warningAccent(isDark),
            m_state->money().totalDueToday());
  if (overdue.isEmpty() && due.isEmpty()) {
    v->addWidget(emptyState(u"Sem vencimentos pendentes"_s, named("check_circle"), scheme));
  } else {
    v->addWidget(rule(scheme.outlineVariant, body));
    // The first six are shown, the overdue first: only they are gathered (thousands may be late).
    constexpr qsizetype kShown = 6;
    // Each entry pairs a transaction with whether it is late, because the transaction's own type
    // tells only income from expense. Four overdue and five due today give 4 + 2 rows; with eight
    // overdue, none of today's appears, though its total above still counts them.
    QList<std::pair<const TransactionRow*, bool>> rows;
    for (qsizetype i = 0; i < overdue.size() && rows.size() < kShown; ++i) rows << std::pair{&overdue.at(i), true};
    for (qsizetype i = 0; i < due.size() && rows.size() < kShown; ++i) rows << std::pair{&due.at(i), false};
    for (const auto& [shown, late] : rows) {
      const TransactionRow& t = *shown;
      auto* r = new QWidget(body);
      r->setObjectName(u"finRow"_s);
      auto* h = row(r, 10, {0, 2, 0, 2});
      const bool income = t.type == TransactionType::entrada;
      const QColor kind = income ? positiveAccent(isDark) : negativeAccent(isDark);
      auto* circle = new TintBox(r);
      circle->setFixedSize(22, 22);
      circle->setPill(true);
      circle->setColors(AppTheme::withOpacity(kind, 0.12));
      circle->setGlyph(glyph::kArrow, kind, 12, income ? -45 : 45);
      h->addWidget(circle);
      auto* mid = new QWidget(r);
      auto* mv = column(mid, 0);
      // The client's name is preferred, then the description, then a dash. An empty text counts as
      // missing, just like an absent one.
      const QString who = t.clientName && !t.clientName->isEmpty()   ? *t.clientName
                          : t.description && !t.description->isEmpty() ? *t.description
                                                                        : u"—"_s;
      auto* name = elided(who, sized(AppTheme::textTheme().bodySmall, 12.5, 500), scheme.onSurface, mid);
      name->setObjectName(u"finRowName"_s);
      mv->addWidget(name);
      mv->addWidget(textLabel(income ? u"Entrada"_s : u"Saída"_s, sized(AppTheme::textTheme().bodySmall, 10.5), kind, mid));
      h->addWidget(mid, 1);
      auto* right = new QWidget(r);
      auto* rv = column(right, 0);
      // Two independent meanings of colour meet in a row: the circle and the type text tell income
      // from expense, the amount tells late from due today. Late income therefore has a positive
      // circle and a negative amount.
      const QColor amountColour = late ? negativeAccent(isDark) : warningAccent(isDark);
      auto* amount = textLabel(hidden ? kMaskShort : fullMoney(t.amountCents),
                               sized(AppTheme::textTheme().bodySmall, 12.5, 700), amountColour, right);
      amount->setObjectName(u"finRowAmount"_s);
      amount->setAlignment(Qt::AlignRight);
      rv->addWidget(amount);
      // Day and month only; a late row puts "Venceu" in front.
      const QString dd = t.dueDate.toString(u"dd/MM"_s);
      auto* when = textLabel(late ? u"Venceu "_s + dd : dd, sized(AppTheme::textTheme().bodySmall, 10.5),
                             late ? negativeAccent(isDark) : scheme.onSurfaceVariant, right);
      when->setAlignment(Qt::AlignRight);
      rv->addWidget(when);
      h->addWidget(right);
      v->addWidget(r);
    }
  }
  QPointer<DashboardScreen> self(this);
  // No count is passed, as the two total lines already carry theirs.
  return cardFrame(kGreen, body, named("account_balance_wallet"),
                   [self] {
                     if (self && self->m_args.onOpenTransactions) self->m_args.onOpenTransactions();
                   },
                   u"Vencimentos"_s, std::nullopt, QString(), isDark, scheme);
}

// --- latest records and documents --------------------------------------------------------------------

QWidget* DashboardScreen::buildInstancesCard(bool documents) {
  // Serves both the records and the documents card: the flag picks the list, the icon, the title
  // and the callback, and the rest is shared. The pill counts the rows listed here.
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const bool narrow = isNarrow();
  const QList<EntityInstanceRow>& rows =
      documents ? m_state->records().recentDocuments() : m_state->records().recentRecords();
  const char32_t icon = documents ? named("description") : named("task");
  // Taken once, so that the ages of the rows are measured from the same instant.
  const QDateTime now = m_state->now();
  auto* body = new QWidget;
  auto* v = column(body, 0);
  if (rows.isEmpty()) {
    v->addWidget(emptyState(u"Nenhum item recente"_s, icon, scheme));
  } else if (!narrow) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    const QFont eyebrow = AppTheme::eyebrow(scheme.onSurfaceVariant).withSize(10).font();
    // Puts the heading above the names: in a row the 6 px dot and the 8 px gap come first, 14
    // together.
    head->addSpacing(14);
    // The stretch factors 3 and 2 and the fixed 60 px recur in the rows below. The heading and
    // each row are separate layouts, so the columns line up only while these numbers match.
    head->addWidget(textLabel(u"NOME"_s, eyebrow, scheme.onSurfaceVariant, body), 3);
    head->addWidget(textLabel(u"TIPO"_s, eyebrow, scheme.onSurfaceVariant, body), 2);
    auto* ago = textLabel(u"HÁ"_s, eyebrow, scheme.onSurfaceVariant, body);
    ago->setFixedWidth(60);
    ago->setAlignment(Qt::AlignCenter);
    head->addWidget(ago);
    v->addLayout(head);
    v->addSpacing(6);
    v->addWidget(rule(scheme.outlineVariant, body));
    v->addSpacing(4);
    for (const EntityInstanceRow& r : rows) {
      auto* line = new QWidget(body);
      line->setObjectName(u"instanceRow"_s);
      auto* h = row(line, 8, {0, 5, 0, 5});
      h->addWidget(dot(QColor::fromRgba(kBlue.bright), 6, line));
      const QString name = instanceLabel(r, m_state->records().documentClients());
      auto* label = elided(name, sized(AppTheme::textTheme().bodySmall, 12.5, 500), scheme.onSurface, line);
      label->setObjectName(u"instanceLabel"_s);
      // The label may be cut short, so the whole name is kept within reach here.
      label->setToolTip(name);
      h->addWidget(label, 3);
      // A type's name is short and says what the row is: it keeps its width, the record's name
      // (free text) gives way.
      h->addWidget(textLabel(instanceTypeName(r), sized(AppTheme::textTheme().bodySmall, 12), scheme.onSurfaceVariant, line),
                   2);
      auto* age = textLabel(timeAgo(r.createdAt, now),
                            sized(AppTheme::textTheme().bodySmall, 11.5), scheme.onSurfaceVariant, line);
      age->setFixedWidth(60);
      age->setAlignment(Qt::AlignCenter);
      h->addWidget(age);
      v->addWidget(line);
    }
  } else {
    // On a narrow screen the columns are given up: type and age go on a second line under the
    // name, and no heading is needed.
    for (const EntityInstanceRow& r : rows) {
      auto* line = new QWidget(body);
      line->setObjectName(u"instanceRow"_s);
      auto* h = row(line, 10, {0, 5, 0, 5});
      h->addWidget(dot(kBlue.accent(isDark), 6, line), 0, Qt::AlignVCenter);
      auto* texts = new QWidget(line);
      auto* tv = column(texts, 1);
      const QString name = instanceLabel(r, m_state->records().documentClients());
      auto* label = elided(name, sized(AppTheme::textTheme().bodySmall, 13, 500), scheme.onSurface, texts);
      label->setObjectName(u"instanceLabel"_s);
      label->setToolTip(name);
      tv->addWidget(label);
      tv->addWidget(elided(instanceTypeName(r) + u" · "_s + timeAgo(r.createdAt, now),
                           sized(AppTheme::textTheme().bodySmall, 11), scheme.onSurfaceVariant, texts));
      h->addWidget(texts, 1);
      v->addWidget(line);
    }
  }
  QPointer<DashboardScreen> self(this);
  return cardFrame(kBlue, body, icon,
                   [self, documents] {
                     if (!self) return;
                     // The callback is chosen and read at the moment of the tap, so one replaced
                     // by setArguments() takes effect without a rebuild.
                     const auto& cb = documents ? self->m_args.onOpenFirstDocumentType : self->m_args.onOpenRecords;
                     if (cb) cb();
                   },
                   documents ? u"Últimos Documentos"_s : u"Últimos Registros"_s, int(rows.size()), QString(), isDark,
                   scheme);
}

// --- running services --------------------------------------------------------------------------------

QWidget* DashboardScreen::buildAtendimentosCard() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const bool narrow = isNarrow();
  const auto& runs = m_state->runs().runningExecutions();
  auto* body = new QWidget;
  auto* v = column(body, 6);
  QPointer<DashboardScreen> self(this);
  if (runs.isEmpty()) v->addWidget(emptyState(u"Nenhum atendimento em andamento"_s, named("work"), scheme));
  for (const WorkflowExecutionRow& run : runs) {
    // A total below 1 means there are no steps to count. The row then shows a dash without a bar,
    // and the accessible name leaves the step out.
    const WorkflowProgress p = workflowProgress(run);
    auto* box = new TintBox(body);
    box->setObjectName(u"workflowRow"_s);
    box->setProperty("executionId", run.id);
    box->setRadius(10);
    box->setColors(scheme.surface, scheme.outlineVariant);
    // Copied out because the handler outlives this loop, and the run it refers to may be gone
    // after a reload.
    const qint64 id = run.id;
    // Read as what the row shows: client, service and step.
    box->setAccessibleName(
        (run.clientName && !run.clientName->isEmpty() ? *run.clientName : u"Sem cliente"_s) + u", "_s +
        (run.workflow && !run.workflow->name.isEmpty() ? run.workflow->name : u"serviço sem nome"_s) +
        (p.total < 1 ? QString() : u", passo %1 de %2"_s.arg(p.step).arg(p.total)));
    box->setOnTap([self, id] {
      if (self && self->m_args.onOpenWorkflows) self->m_args.onOpenWorkflows(id);
    });
    auto* h = row(box, 12, {10, 8, 12, 8});
    auto* badge = new TintBox(box);
    badge->setFixedHeight(40);
    // A minimum and not a fixed width: a short number keeps the badge square, and a longer
    // document label widens it.
    badge->setMinimumWidth(40);
    badge->setRadius(10);
    badge->setColors(QColor::fromRgba(kAmber.bright));
    // The badge, the middle and the right part cover the row, so each lets the mouse through and a
    // tap anywhere reaches the box.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* bl = row(badge, 0, {8, 0, 8, 0});
    // The run's first document as every screen labels it; a run without one by its own id.
    const QString number = m_state->runs().executionDocLabels().value(run.id, u"#"_s + QString::number(run.id));
    auto* numberLabel =
        textLabel(number, sized(AppTheme::textTheme().labelMedium, 12, 700), QColor::fromRgba(kAmber.deep), badge);
    numberLabel->setObjectName(u"runBadge"_s);
    numberLabel->setAlignment(Qt::AlignCenter);
    bl->addWidget(numberLabel);
    h->addWidget(badge);
    auto* mid = new QWidget(box);
    mid->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* mv = column(mid, 1);
    mv->addWidget(elided(run.clientName && !run.clientName->isEmpty() ? *run.clientName : u"Sem cliente"_s,
                         sized(AppTheme::textTheme().bodyMedium, 13, 600), scheme.onSurface, mid));
    auto* wfRow = new QHBoxLayout;
    wfRow->setSpacing(4);
    wfRow->addWidget(new GlyphView(named("work"), scheme.onSurfaceVariant, 12, mid));
    // A missing service is a dash on screen but is spelled out in the accessible name, where a
    // dash would say nothing.
    const QString wfName = run.workflow && !run.workflow->name.isEmpty() ? run.workflow->name : u"—"_s;
    wfRow->addWidget(elided(wfName, sized(AppTheme::textTheme().bodySmall, 11.5), scheme.onSurfaceVariant, mid), 1);
    mv->addLayout(wfRow);
    // Converted to local time before the date is cut out: 23:30 UTC already belongs to the next
    // day one hour further east.
    mv->addWidget(textLabel(u"Iniciado em "_s + run.startedAt.toLocalTime().toString(u"dd/MM/yyyy"_s),
                            sized(AppTheme::textTheme().bodySmall, 11.5), scheme.onSurfaceVariant, mid));
    h->addWidget(mid, 1);
    auto* right = new QWidget(box);
    right->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The same width in each row lines the progress bars up, however long the texts beside them
    // are.
    right->setFixedWidth(narrow ? 72 : 96);
    auto* rv = column(right, 4);
    // Step 2 of 5 reads "Passo 2/5".
    auto* step = textLabel(p.total < 1 ? u"—"_s : u"Passo %1/%2"_s.arg(p.step).arg(p.total),
                           sized(AppTheme::textTheme().labelMedium, 12, 700), warningAccent(isDark), right);
    step->setObjectName(u"runStep"_s);
    step->setAlignment(Qt::AlignRight);
    rv->addWidget(step);
    if (p.total >= 1) {
      rv->addWidget(new ProgressBar(p.fraction, warningAccent(isDark),
                                    AppTheme::withOpacity(QColor::fromRgba(kAmber.bright), 0.35), right));
      // At 11.5 px its strokes reach their colour; at 10.5 they stayed under 4.5:1 on the row.
      auto* percent = textLabel(QString::number(p.percent) + u'%', sized(AppTheme::textTheme().bodySmall, 11.5),
                                scheme.onSurfaceVariant, right);
      percent->setObjectName(u"runPercent"_s);
      percent->setAlignment(Qt::AlignRight);
      rv->addWidget(percent);
    }
    h->addWidget(right);
    v->addWidget(box);
  }
  return cardFrame(
      kAmber, body, named("work"),
      [self] {
        if (self && self->m_args.onOpenWorkflows) self->m_args.onOpenWorkflows(0);
      },
      u"Atendimentos em Andamento"_s, int(m_state->runs().openRunCount()), QString(), isDark, scheme);
}

// --- agenda --------------------------------------------------------------------------------------------

namespace {

// One colour for each kind of agenda entry. The deep shades are kept here, and kindColour() turns
// them into what the theme needs.
constexpr QRgb kIncomeDeep = kGreen.deep, kExpenseDeep = kRed.deep, kRecordDeep = kBlue.deep, kEventDeep = kAmber.deep;

// The deep shade is used as it is on a light theme and exchanged for its bright partner on a dark
// one, where it would hardly stand out.
QColor kindColour(QRgb deep, bool dark) {
  const QColor d = QColor::fromRgba(deep);
  return dark ? brightFor(d) : d;
}

// Draws one line of an agenda: a time or an icon, the title, an optional kind and an optional
// amount. Both the day lists and the week card use it.
QWidget* eventTile(const AgendaItem& item, bool dark, const theme::ColorScheme& scheme, QWidget* parent) {
  QColor colour;
  char32_t icon;
  qreal rotation = 0;
  QString label;
  // The order decides for an item with both flags set: financial comes first, so it gets the arrow
  // and the amount. What is neither financial nor a document counts as an event.
  if (item.isFinancial) {
    colour = kindColour(item.isIncome ? kIncomeDeep : kExpenseDeep, dark);
    icon = glyph::kArrow;
    rotation = item.isIncome ? -45 : 45;
    label = item.isIncome ? u"A receber"_s : u"A pagar"_s;
  } else if (item.isDocument) {
    colour = kindColour(kRecordDeep, dark);
    icon = named("description");
    label = u"Documento"_s;
  } else {
    colour = kindColour(kEventDeep, dark);
    icon = named("event");
    label = u"Dia inteiro"_s;
  }
  auto* tile = new QWidget(parent);
  tile->setObjectName(u"eventTile"_s);
  tile->setProperty("itemId", item.id);
  auto* h = row(tile, 10, {0, 4, 0, 4});
  auto* left = new QWidget(tile);
  // A fixed width for the time or the icon, so the titles start at the same place in either case.
  left->setFixedWidth(44);
  auto* ll = row(left);
  // Has no value for an item without a time of day. That decides two things: an icon instead of a
  // clock time on the left, and whether the kind is written under the title.
  const auto time = clockTime(item);
  if (time) {
    QFont f = AppTheme::textTheme().labelLarge.withSize(12.5).withWeight(700).font();
    f.setFamily(u"Geist Mono"_s);
    auto* t = textLabel(time->toString(u"HH:mm"_s), f, colour, left);
    t->setObjectName(u"eventTime"_s);
    ll->addWidget(t);
  } else {
    auto* square = new TintBox(left);
    square->setFixedSize(28, 28);
    square->setRadius(8);
    square->setColors(brightFor(colour));
    square->setGlyph(icon, colour, 15, rotation);
    ll->addWidget(square);
  }
  ll->addStretch(1);
  h->addWidget(left);
  auto* mid = new QWidget(tile);
  auto* mv = column(mid, 0);
  // Only an absent title gets the placeholder; an empty one is shown as it is.
  auto* title = elided(item.title ? *item.title : u"Sem título"_s, sized(AppTheme::textTheme().bodySmall, 12.5, 500),
                       scheme.onSurface, mid);
  title->setObjectName(u"eventTitle"_s);
  mv->addWidget(title);
  // An event or document with a time shows just its title, so the label for a whole day cannot
  // appear beside a clock time. Financial items keep theirs, since it says which way the money
  // goes.
  if (item.isFinancial || !time)
    mv->addWidget(textLabel(label, sized(AppTheme::textTheme().bodySmall, 10.5), scheme.onSurfaceVariant, mid));
  h->addWidget(mid, 1);
  if (item.isFinancial && !item.subtitle.isEmpty()) {
    auto* pill = new TintBox(tile);
    pill->setPill(true);
    pill->setColors(AppTheme::withOpacity(colour, 0.10));
    auto* pl = row(pill, 0, {8, 2, 8, 2});
    auto* amount = textLabel(item.subtitle, sized(AppTheme::textTheme().labelSmall, 11, 600), colour, pill);
    amount->setObjectName(u"eventAmount"_s);
    pl->addWidget(amount);
    h->addWidget(pill, 0, Qt::AlignVCenter);
  }
  return tile;
}

// Groups the items by time of day under small headings. An item is drawn only if getPeriod()
// returns one of the four keys below, so a new period needs an entry here too.
QWidget* eventList(const QList<AgendaItem>& items, const QColor& accent, bool dark, const theme::ColorScheme& scheme) {
  auto* w = new QWidget;
  auto* v = column(w, 0);
  struct Section {
    QString key;
    QString label;
    char32_t icon;
    QColor colour;
  };
  // Gives the order on screen. The first section has no label and hence no heading, which is why
  // its icon can be 0.
  const QList<Section> sections{{u"allday"_s, QString(), 0, accent},
                                {u"morning"_s, u"Manhã"_s, named("lightbulb"), theme::legibleOn(QColor::fromRgba(theme::kMorningColor), AppTheme::of(dark))},
                                {u"afternoon"_s, u"Tarde"_s, named("event"), accent},
                                {u"evening"_s, u"Noite"_s, named("star"), theme::legibleOn(QColor::fromRgba(theme::kEveningColor), AppTheme::of(dark))}};
  bool first = true;
  for (const Section& s : sections) {
    // Collected by one pass over the items for each section, which keeps the order in which they
    // were passed in.
    QList<AgendaItem> in;
    for (const AgendaItem& item : items)
      if (getPeriod(item) == s.key) in << item;
    if (in.isEmpty()) continue;
    // The gap goes between sections that have items, so none appears above the first one,
    // whichever that is.
    if (!first) v->addSpacing(8);
    first = false;
    if (!s.label.isEmpty()) {
      auto* head = new QWidget(w);
      head->setObjectName(u"periodHeader"_s);
      head->setProperty("label", s.label);
      auto* h = row(head, 6, {0, 2, 0, 4});
      h->addWidget(new GlyphView(s.icon, AppTheme::withOpacity(s.colour, 0.8), 12, head));
      h->addWidget(textLabel(s.label.toUpper(), AppTheme::eyebrow(s.colour).withSize(10).font(), s.colour, head));
      h->addWidget(rule(scheme.outlineVariant, head), 1, Qt::AlignVCenter);
      v->addWidget(head);
    }
    for (const AgendaItem& item : in) v->addWidget(eventTile(item, dark, scheme, w));
  }
  return w;
}

}  // namespace

QWidget* DashboardScreen::buildCalendarCard() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const QList<AgendaItem> agenda = m_state->agenda().todayAgenda();
  // At most twelve items are drawn, while the pill counts the whole agenda: with fifteen, the list
  // ends after twelve and the pill says 15.
  QWidget* body = agenda.isEmpty() ? emptyState(u"Nenhum evento ou vencimento hoje"_s, named("event"), scheme)
                                   : eventList(agenda.mid(0, 12), kAmber.accent(isDark), isDark, scheme);
  QPointer<DashboardScreen> self(this);
  return cardFrame(kAmber, body, named("event"),
                   [self] {
                     if (self && self->m_args.onOpenCalendar) self->m_args.onOpenCalendar();
                   },
                   u"Agenda de Hoje"_s, int(agenda.size()), capitalised(ptDate(m_state->today(), u"ddd, d 'de' MMM"_s)),
                   isDark, scheme);
}

// The same card for the day after the state's today, cut off at ten items.
QWidget* DashboardScreen::buildTomorrowCard() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const QList<AgendaItem> agenda = m_state->agenda().tomorrowAgenda();
  QWidget* body = agenda.isEmpty() ? emptyState(u"Nenhum evento ou vencimento amanhã"_s, named("event"), scheme)
                                   : eventList(agenda.mid(0, 10), kAmber.accent(isDark), isDark, scheme);
  QPointer<DashboardScreen> self(this);
  return cardFrame(kAmber, body, named("date_range"),
                   [self] {
                     if (self && self->m_args.onOpenCalendar) self->m_args.onOpenCalendar();
                   },
                   u"Amanhã"_s, int(agenda.size()),
                   capitalised(ptDate(m_state->today().addDays(1), u"ddd, d 'de' MMM"_s)), isDark, scheme);
}

QWidget* DashboardScreen::buildWeekCard() {
  const auto& scheme = AppTheme::current(this).scheme;
  const bool isDark = dark();
  const QColor accent = kAmber.accent(isDark);
  const QList<AgendaItem> agenda = m_state->agenda().weekAgenda();
  QWidget* body = nullptr;
  if (agenda.isEmpty()) {
    body = emptyState(u"Nada previsto para os próximos dias"_s, named("calendar_month"), scheme);
  } else {
    body = new QWidget;
    auto* v = column(body, 0);
    // The map keeps its days in ascending order, so the loop below needs no sorting. A day without
    // items has no entry and leaves no empty heading. An item whose start cannot be read as a
    // local time joins no day.
    std::map<QDate, QList<AgendaItem>> byDay;
    for (const AgendaItem& item : agenda)
      if (const auto start = localStart(item.startTime)) byDay[start->date()] << item;
    int shown = 0;
    for (const auto& [day, items] : byDay) {
      // Counts the days drawn, not the days of the calendar, so days without items do not use up
      // the seven.
      if (shown == 7) break;
      // Spacing goes before each day but the first.
      if (shown > 0) v->addSpacing(12);
      ++shown;
      auto* head = new QWidget(body);
      head->setObjectName(u"weekDay"_s);
      auto* h = row(head, 10, {0, 0, 0, 4});
      auto* badge = new TintBox(head);
      badge->setFixedSize(38, 42);
      badge->setRadius(9);
      badge->setColors(AppTheme::withOpacity(accent, 0.08), AppTheme::withOpacity(accent, 0.20));
      auto* bv = column(badge, 0, {0, 3, 0, 3});
      auto* dayNumber = textLabel(QString::number(day.day()), sized(AppTheme::textTheme().titleSmall, 14, 700), accent, badge);
      dayNumber->setAlignment(Qt::AlignCenter);
      bv->addWidget(dayNumber);
      auto* abbrev = textLabel(weekBadgeDay(day), sized(AppTheme::textTheme().labelSmall, 8.5, 700), accent, badge);
      abbrev->setObjectName(u"weekBadgeDay"_s);
      abbrev->setAlignment(Qt::AlignCenter);
      bv->addWidget(abbrev);
      h->addWidget(badge);
      auto* texts = new QWidget(head);
      auto* tv = column(texts, 0);
      tv->addWidget(textLabel(capitalised(ptDate(day, u"dddd"_s)), sized(AppTheme::textTheme().bodyMedium, 13, 600),
                              scheme.onSurface, texts));
      tv->addWidget(textLabel(items.size() == 1 ? u"1 compromisso"_s
                                                : QString::number(items.size()) + u" compromissos"_s,
                              sized(AppTheme::textTheme().bodySmall, 10.5), scheme.onSurfaceVariant, texts));
      h->addWidget(texts, 1);
      v->addWidget(head);
      // Sorted before the cut, so the four tiles shown are the first in that order and not the
      // first that happened to arrive.
      const QList<AgendaItem> sorted = sortEvents(items);
      for (const AgendaItem& item : sorted.mid(0, 4)) v->addWidget(eventTile(item, isDark, scheme, body));
      // Seven items on a day give four tiles and then "+ 3 mais neste dia"; the line is plain text
      // and opens nothing.
      if (sorted.size() > 4) {
        auto* more = textLabel(u"+ %1 mais neste dia"_s.arg(sorted.size() - 4),
                               sized(AppTheme::textTheme().bodySmall, 11, 500), scheme.onSurfaceVariant, body);
        more->setObjectName(u"moreThisDay"_s);
        v->addWidget(more);
      }
    }
  }
  QPointer<DashboardScreen> self(this);
  return cardFrame(kAmber, body, named("calendar_month"),
                   [self] {
                     if (self && self->m_args.onOpenCalendar) self->m_args.onOpenCalendar();
                   },
                   u"Próxima Semana"_s, int(agenda.size()), u"Próximos 7 dias"_s, isDark, scheme);
}

}  // namespace brivanta
