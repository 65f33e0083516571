/*
 * Draws the main window's frame: a menu column beside one content page, plus a second menu that
 * slides over a scrim when the window is narrow. MainLayoutState holds what is shown, and its
 * `changed` signal runs rebuild(), which saves outgoing edits, places the menus, swaps or
 * refreshes the page and matches the lock overlay. Menu choices go to that state directly or
 * through the dialogs opened here. init() wires everything up, while loading waits for the first
 * showEvent(). Dialogs and coroutines can outlast the layout, so their callbacks hold guarded
 * pointers and check them before use.
 */
#include "screens/main_layout.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>

#include "screens/create_workspace_screen.h"
#include "screens/main_views.h"
#include "screens/placeholder_screen.h"
#include "screens/settings/screen_lock.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/registry_lookups.h"
#include "services/onboarding_provider.h"
#include "services/account/profile_service.h"
#include "services/backend/realtime_sync_service.h"
#include "services/records/record_type_lists.h"
#include "services/records/records_gateway.h"
#include "services/workspace/team_service.h"
#include "services/theme_service.h"
#include "services/user_settings_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/dialog_host.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/network_image.h"
#include "widgets/page_stack.h"
#include "widgets/tap_row.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using State = MainLayoutState;

namespace {

using theme::IconMap::iconNameToData;

// Translucent dark layer over the content while the narrow panel is out; a tap closes it.
class Scrim : public QWidget {
 public:
  // The panel's rectangle is passed as a function because the panel is created after the scrim and
  // moves during a slide; each paint asks for the current one.
  Scrim(std::function<void()> onTap, std::function<QRect()> panel, QWidget* parent)
      : QWidget(parent), m_onTap(std::move(onTap)), m_panel(std::move(panel)) {
    setObjectName(u"menuScrim"_s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::withOpacity(QColor::fromRgba(kMenuColor), 0.4));
    // The panel's shadow, cast on the content to its right.
    const QRect panel = m_panel();
    // QRect::right() is the last column inside the panel. With a panel 300 wide at x 0 it is 299,
    // so the strip filled below covers x 300 to 315; halfway through a slide, at x -100, it covers
    // 200 to 215.
    QLinearGradient shade(panel.right(), 0, panel.right() + 16, 0);
    shade.setColorAt(0, QColor::fromRgba(theme::menu::kShade));
    shade.setColorAt(1, QColor::fromRgba(theme::menu::kShadeEnd));
    p.fillRect(QRect(panel.right() + 1, 0, 16, height()), shade);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
  std::function<QRect()> m_panel;
};

// A tappable row of the two dialogs: leading picture or glyph, title, optional subtitle and
// trailing glyph.
class DialogRow : public widgets::TapRow {
 public:
  // `leading` is handed over to the row, and a `trailing` of 0 means no glyph at the end. The
  // theme is read from `parent`, so that must not be null.
  DialogRow(QWidget* leading, const QString& title, bool bold, const QString& subtitle, char32_t trailing,
            std::function<void()> onTap, QWidget* parent)
      : TapRow(title, std::move(onTap), parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    // The badges and icons passed in are made without a parent; from here the row owns and deletes
    // them.
    leading->setParent(this);
    row->addWidget(leading);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const auto& tt = AppTheme::textTheme();
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"rowTitle"_s);
    titleLabel->setFont((bold ? tt.bodyLarge.withWeight(700) : tt.bodyLarge).font());
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
      auto* sub = new QLabel(subtitle, this);
      sub->setFont(tt.bodySmall.font());
      sub->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
      auto* mark = theme::decorativeIcon(trailing, 20, this);
      mark->setObjectName(u"rowCheck"_s);
      QPalette pal = mark->palette();
      pal.setColor(QPalette::WindowText, AppTheme::current(parent).scheme.primary);
      mark->setPalette(pal);
      row->addWidget(mark);
    }
  }
};

// Returns a badge without a parent, so the caller has to pass it on to an owner, as the dialogs do
// by giving it to a DialogRow.
QWidget* glyphBadge(char32_t glyph, const QColor& background, const QColor& colour, int size) {
  auto* badge = new widgets::NetworkImage(size, widgets::NetworkImage::Shape::Circle, glyph);
  badge->setFallback(background, colour);
  return badge;
}

QWidget* divider(QWidget* parent) {
  return lineWidget(parent, QSize(0, 1), AppTheme::current(parent).scheme.outlineVariant);
}

}  // namespace

// One mutable set for the whole process, returned by reference. A layout takes its hooks by value,
// so a change made here reaches only the layouts constructed after it.
MainLayoutHooks& MainLayout::defaultHooks() {
  static MainLayoutHooks hooks;
  return hooks;
}

// Builds the default reads over the application's services. The services are looked up from the
// layout on each call, not here, as the layout is still under construction when this runs. Once
// the layout is gone the lookup gives null: `user` then answers with nothing, while the other
// reads throw notSignedIn.
MainLayoutReads MainLayout::serviceReads(QWidget* layout) {
  QPointer<QWidget> anchor(layout);
  auto services = [anchor]() -> AppServices* { return anchor ? AppServices::of(anchor) : nullptr; };
  MainLayoutReads reads;
  reads.user = [services]() -> std::optional<SignedInUser> {
    AppServices* s = services();
    AuthService* auth = s ? s->auth() : nullptr;
    const auto user = auth ? auth->currentUser() : std::nullopt;
    if (!user) return std::nullopt;
    return SignedInUser{user->id, user->email};
  };
  // A plain function that returns a task, not a coroutine itself: notSignedIn is thrown at the
  // call, before there is a task to await. A caller needs the call itself inside its try block.
  // The two reads below behave the same way.
  reads.profile = [services](QString userId) -> QCoro::Task<std::optional<UserProfile>> {
    AppServices* s = services();
    if (!s || !s->profiles()) throw AppError::notSignedIn();
    return s->profiles()->getUserProfile(std::move(userId));
  };
  reads.memberships = [services](QString userId) -> QCoro::Task<QList<WorkspaceRow>> {
    AppServices* s = services();
    if (!s) throw AppError::notSignedIn();
    // The service goes with the read.
    std::shared_ptr<TeamService> reader(AppServices::create<TeamService>(s));
    // The reader and the id are parameters, not captures, because a coroutine copies its
    // parameters into its own frame. Captures would live in this temporary lambda, which is
    // destroyed at the end of the statement while the read may still be suspended.
    return [](std::shared_ptr<TeamService> r, QString id) -> QCoro::Task<QList<WorkspaceRow>> {
      co_return co_await r->getMemberships(std::move(id));
    }(reader, std::move(userId));
  };
  reads.recordTypes = [services](QString workspaceId) -> QCoro::Task<QList<CustomEntityRow>> {
    AppServices* s = services();
    if (!s || !s->records()) throw AppError::notSignedIn();
    return record_type_lists::headers(s->records(), std::move(workspaceId));
  };
  return reads;
}

MainLayout::MainLayout(MainLayoutHooks hooks, QWidget* parent)
    : MainLayout(std::move(hooks), &RealtimeSyncService::instance(), QString(), std::nullopt, parent) {}

MainLayout::MainLayout(MainLayoutHooks hooks, RealtimeSyncService* sync, const QString& settingsFile,
                       std::optional<MainLayoutReads> reads, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_settingsFile(settingsFile) {
  // Must come before init(), which hands m_reads to the state it creates.
  m_reads = reads ? std::move(*reads) : serviceReads(this);
  init(std::move(hooks));
}

// The realtime sync stops by itself when its owner, this layout, goes; the lock overlay lives
// on the window's layer and goes with the layout.
MainLayout::~MainLayout() { delete m_lockOverlay.data(); }

// Only a found service container is kept. A null result is asked for again at the next call, so
// calling this before the layout has its place in the window does no lasting harm.
AppServices* MainLayout::services() {
  if (!m_services) m_services = AppServices::of(this);
  return m_services;
}

// The order matters: the state comes first because both menus are built on it, and the closing
// rebuild() touches the menus, scrim, panel and content host, so all of them must exist by then.
void MainLayout::init(MainLayoutHooks hooks) {
  setObjectName(u"MainLayout"_s);
  // Copied before the move below empties `hooks`: the layout calls some of them itself, for the
  // account switcher and the what's new dialog.
  m_hooks = hooks;
  m_state = new MainLayoutState(m_reads, std::move(hooks), m_sync, this, m_settingsFile, this);

  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);
  SideMenuActions actions;
  actions.openUserMenu = [this] { showUserMenuDialog(); };
  actions.openWorkspaceSwitcher = [this] { showWorkspaceSwitcher(); };
  actions.showRailMenu = [this](const QString& title, const QList<RailItem>& items, const QString& empty) {
    showRailMenu(title, items, empty);
  };
  actions.toggleTheme = [this] {
    if (AppServices* s = services()) s->theme()->toggleTheme();
  };
  actions.isDark = [this] {
    AppServices* s = services();
    return s && s->theme()->isDark();
  };
  // Two menus share one state and one set of actions. This one sits in the row and takes up width;
  // the panel created further down stays out of the row, so it floats over the content and
  // placeOverlay() has to size it.
  m_menu = new SideMenu(m_state, actions, SideMenu::Mode::Column, this);
  m_row->addWidget(m_menu);
  m_contentHost = new QWidget(this);
  m_contentHost->setObjectName(u"contentArea"_s);
  m_contentLayout = new QVBoxLayout(m_contentHost);
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  m_row->addWidget(m_contentHost, 1);

  m_scrim =
      new Scrim([this] { m_state->frame()->toggleMenu(); }, [this] { return m_panel ? m_panel->geometry() : QRect(); }, this);
  m_scrim->hide();
  m_panel = new SideMenu(m_state, actions, SideMenu::Mode::Panel, this);
  m_panel->hide();
  // The animation is a member that also has a parent. Members are destroyed before the QWidget
  // base deletes its children, and the animation then removes itself from that list, so it is not
  // deleted twice.
  m_slide.setParent(this);
  m_slide.setDuration(250);
  m_slide.setEasingCurve(QEasingCurve::InOutCubic);
  // The scrim is repainted with each step because the shadow it draws follows the panel's right
  // edge.
  connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_panel->move(v.toInt(), 0);
    m_scrim->update();
  });
  // The same handler ends slides in both directions, so it asks the frame: after sliding in the
  // menu is expanded and the panel stays, after sliding out it is hidden.
  connect(&m_slide, &QVariantAnimation::finished, this, [this] {
    if (!m_state->frame()->isMenuExpanded()) m_panel->hide();
  });

  // Presses, drags and releases inside the layout hold the idle lock off.
  QPointer<MainLayoutState> lockState(m_state);
  m_idleFilter = new IdleActivityFilter(
      this,
      [lockState] {
        if (lockState) lockState->lock()->handleUserInteraction();
      },
      this);
  QPointer<MainLayout> shown(this);
  m_state->lock()->setShownCheck([shown] { return shown && shown->isVisible(); });
  connect(m_state, &MainLayoutState::changed, this, &MainLayout::rebuild);
  // Asked for by the state, not chosen in the switcher, hence `false`: the state is told when this
  // page closes.
  connect(m_state, &MainLayoutState::createWorkspaceRequested, this, [this] { pushWorkspaceCreation(false); });
  connect(m_state, &MainLayoutState::whatsNewDue, this, [this] {
    // After the next frame, so the dialog opens over the applied layout.
    QTimer::singleShot(0, this, [this] { showWhatsNew(); });
  });
  rebuild();
}

// Runs its setup on the first show only, since a widget can be shown many times. It waits for the
// show because the window's width and the services are looked up through the widget's place in the
// window.
void MainLayout::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_started) return;
  m_started = true;
  if (AppServices* s = services()) {
    connect(s->theme(), &ThemeService::changed, this, [this] {
      m_menu->sync();
      m_panel->sync();
    });
    // Set before the loads below are started, so the origin is in place when they bring in picture
    // addresses. An empty origin leaves the current setting as it is.
    if (const QUrl origin = backendOrigin(s); !origin.isEmpty()) widgets::NetworkImage::setAllowedOrigin(origin);
  }
  m_state->frame()->syncLayoutState(window()->width());
  // The loads start once the first frame is up.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) return;
    m_state->frame()->loadSectionStates();
    m_state->loadLastWorkspaceAndProfile();
  });
}

// Resizes that arrive before the first show skip the frame, which takes its first width in
// showEvent(). The width used is the window's, not this widget's own.
void MainLayout::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (m_started) m_state->frame()->syncLayoutState(window()->width());
  placeOverlay();
}

// The scrim and the panel are in no layout, so they follow the size by hand. Collapsed, the panel
// is parked at x = -kExpandedWidth, which puts its last column at -1, just out of sight. During a
// slide only its size is set; moving it too would make it jump away from the animated position.
void MainLayout::placeOverlay() {
  m_scrim->setGeometry(rect());
  m_panel->resize(int(LayoutFrame::kExpandedWidth), height());
  if (m_slide.state() != QAbstractAnimation::Running)
    m_panel->move(m_state->frame()->isMenuExpanded() ? 0 : -int(LayoutFrame::kExpandedWidth), 0);
}

// Brings the menus in line with the frame. Narrow, the column shrinks to a rail and the panel
// slides in or out; wide, the column is the whole menu and panel and scrim are hidden.
void MainLayout::syncFrame() {
  const bool narrow = m_state->frame()->isNarrow();
  m_menu->setRailOnly(narrow);
  const bool out = narrow && m_state->frame()->isMenuExpanded();
  m_scrim->setVisible(out);
  if (narrow) {
    const int target = out ? 0 : -int(LayoutFrame::kExpandedWidth);
    // Shown before the slide so that it is seen coming in. On the way out it has to stay visible
    // until the `finished` handler hides it.
    if (out) m_panel->show();
    // Starts a slide only if the panel is not at its target and no running slide is heading there;
    // otherwise each rebuild would restart the 250 ms. If the menu is reopened while closing at x
    // -100, the running end value differs from 0, so a new slide goes from -100 to 0. The end
    // value counts only while running, as a stopped animation keeps its old one.
    if (m_panel->x() != target && (m_slide.state() != QAbstractAnimation::Running || m_slide.endValue() != target)) {
      if (isVisible()) {
        m_slide.stop();
        m_slide.setStartValue(m_panel->x());
        m_slide.setEndValue(target);
        m_slide.start();
      } else {
        m_panel->move(target, 0);
      }
    } else if (!out && m_slide.state() != QAbstractAnimation::Running) {
      m_panel->hide();
    }
    // The panel is raised last so that it lies above the scrim; the other way round the scrim
    // would dim it and take its taps.
    m_scrim->raise();
    m_panel->raise();
  } else {
    m_slide.stop();
    m_panel->hide();
  }
}

// Steps in here can change the state, whose signal calls this again. Such a nested call only sets
// a flag, and the loop makes another pass once the current one is complete: three changes during
// one pass cost one extra pass. A step must therefore settle; one that reports a change on every
// pass would keep the loop going for good.
void MainLayout::rebuild() {
  if (m_rebuilding) {
    m_rebuildAgain = true;
    return;
  }
  m_rebuilding = true;
  do {
    m_rebuildAgain = false;
    m_state->workspace()->syncRealtimeForWorkspace();
    // The outgoing editor or workflows view saves its edits while it still exists.
    const FlushPlan plan = m_state->navigation()->autoSaveOutgoingRecord();
    // An unknown token gives an empty entry, which flush() ignores. Both flushes have to come
    // before replaceContent(), which discards the page and may overwrite m_leaving.
    if (plan.editorToken) flush(m_editors.value(*plan.editorToken));
    if (plan.leftView && m_leaving.view && m_leaving.row && m_leaving.row->id == *plan.leftView) flush(m_leaving);
    syncFrame();
    m_menu->sync();
    // The panel is brought up to date only while narrow. Wide it is hidden, and the rebuild that
    // makes the frame narrow syncs it here.
    if (m_state->frame()->isNarrow()) m_panel->sync();
    const QString key = m_state->navigation()->contentKey();
    // While the key stays the same the page widget is kept and only refreshed, so what it holds
    // survives a state change. A new key, or having no page yet, builds a new one.
    if (key != m_contentKey || !m_content) replaceContent(key);
    else refreshContent();
    syncLock();
  } while (m_rebuildAgain);
  m_rebuilding = false;
}

void MainLayout::replaceContent(const QString& key) {
  if (m_content) {
    m_contentLayout->removeWidget(m_content);
    m_content->hide();
    // Deleted later, not at once, because the change may come from a click inside this very page,
    // whose handler is still running.
    m_content->deleteLater();
  }
  m_contentKey = key;
  m_content = buildContent(m_state->navigation()->effectiveView());
  m_contentRow = findView(m_state->navigation()->effectiveView());
  m_contentLayout->addWidget(m_content);
  m_content->show();
}

// A view without a row in the table is either the spinner or the hint to pick a menu item; with a
// row, that row's build function makes the page. Only pages that have something to save on leaving
// are remembered for flush().
QWidget* MainLayout::buildContent(int view) {
  const ViewRow* row = findView(view);
  if (!row) {
    if (view == State::kSpinner) return new SpinnerPage(m_contentHost);
    auto* nothing = new QLabel(u"Selecione um item no menu."_s, m_contentHost);
    nothing->setObjectName(u"nothingSelected"_s);
    nothing->setAlignment(Qt::AlignCenter);
    nothing->setFont(AppTheme::textTheme().bodyLarge.font());
    return nothing;
  }
  QWidget* content = row->build(ViewContext{m_state, services(), m_contentHost});
  // Views of one record are kept by their editor's token, others while they are shown.
  if (row->flushOnLeave) {
    // An open editor alone is not enough: the view must also need a record type to be filed under
    // the editor's token. Other views share the single m_leaving slot, where each newly built one
    // replaces the last.
    if (const auto key = m_state->navigation()->currentEditorKey(); key && row->needsRecordType)
      m_editors.insert(m_state->navigation()->editorToken(*key), Kept{content, row});
    else m_leaving = Kept{content, row};
  }
  return content;
}

void MainLayout::refreshContent() {
  if (m_content && m_contentRow && m_contentRow->refresh) m_contentRow->refresh(m_content, m_state);
}

// Does nothing for an empty entry or a view with nothing to save, so callers need not check first.
void MainLayout::flush(const Kept& kept) {
  if (kept.view && kept.row && kept.row->flushOnLeave) kept.row->flushOnLeave(kept.view);
}

// The provider never throws: its calls run without being awaited.
void MainLayout::connectOnboarding(MainLayoutHooks& hooks, AppServices* services) {
  // The hooks may be called after the services are gone. The provider is looked up through the
  // guarded pointer on each call, and without one the hook does nothing.
  QPointer<AppServices> app(services);
  const auto provider = [app]() -> OnboardingProvider* { return app ? app->get<OnboardingProvider>() : nullptr; };
  hooks.onboardingSetWorkspace = [provider](std::optional<QString> workspaceId) {
    if (OnboardingProvider* onboarding = provider()) onboarding->setWorkspace(std::move(workspaceId));
  };
  hooks.onboardingRefresh = [provider] {
    if (OnboardingProvider* onboarding = provider()) onboarding->refresh();
  };
  hooks.onboardingMarkExploreHelp = [provider] {
    if (OnboardingProvider* onboarding = provider()) onboarding->markExploreHelp();
  };
}

// --- screen lock -------------------------------------------------------------------------

LockOverlay* MainLayout::lockOverlay() const { return m_lockOverlay; }

// Makes the overlay match the lock state and can be called on every rebuild: it creates an overlay
// only when locked without one and removes it once unlocked.
void MainLayout::syncLock() {
  if (!m_state->lock()->locked()) {
    // The tap that unlocks may still be running inside the overlay.
    if (m_lockOverlay) {
      m_lockOverlay->hide();
      m_lockOverlay->deleteLater();
      // Cleared right away, so that locking again before the old overlay is deleted creates a new
      // one.
      m_lockOverlay = nullptr;
    }
    return;
  }
  if (!m_lockOverlay) {
    m_lockOverlay =
        new LockOverlay(widgets::overlayHostFor(this), m_state->workspace()->workspaceName(), m_state->workspace()->workspaceLogoUrl());
    connect(m_lockOverlay, &LockOverlay::tapped, this, [this] { unlockScreen(); });
  } else {
    // The workspace's name and logo can change while the screen is locked, so an overlay already
    // there is updated.
    m_lockOverlay->setWorkspace(m_state->workspace()->workspaceName(), m_state->workspace()->workspaceLogoUrl());
  }
}

// Started by a tap and not awaited; a QCoro task begins at once and runs on by itself. The flag
// makes further taps do nothing while the PIN dialog is open.
QCoro::Task<void> MainLayout::unlockScreen() {
  if (m_unlocking || !m_state->lock()->locked()) co_return;
  const std::optional<QString> pin = m_state->lock()->storedPin();
  // With the lock switched off, or no PIN stored, there is nothing to ask for, and a tap alone
  // unlocks.
  if (!m_state->lock()->lockEnabled() || !pin || pin->isEmpty()) {
    m_state->lock()->unlockWithoutPin();
    co_return;
  }
  QPointer<MainLayout> self(this);
  m_unlocking = true;
  if (!m_userSettings) {
    m_userSettings = AppServices::create<UserSettingsService>(services(), this);
  }
  const auto user = m_reads.user ? m_reads.user() : std::nullopt;
  // The dialog writes through this address while the coroutine is suspended. The variable lives in
  // the coroutine's frame, so it stays valid until the dialog returns.
  std::optional<QString> upgraded;
  const QString userId = user ? user->id : QString();
  const bool ok = co_await showUnlockDialog(this, *pin, userId, m_userSettings, m_settingsFile, &upgraded);
  // The layout may have been deleted while the dialog was open, so no member may be touched before
  // this check.
  if (!self) co_return;
  m_unlocking = false;
  // A dialog that ends without the right PIN leaves the screen locked; as the flag is already
  // cleared, the next tap asks again.
  if (ok) m_state->lock()->unlockWithPin(upgraded);
}

// --- workspace creation, joining, what's new ---------------------------------------------

void MainLayout::pushWorkspaceCreation(bool leavingAllowed) {
  // `leavingAllowed` is true when the user picks creation in the switcher and false when the state
  // asks for it. Only in the second case does the state wait to hear that the page has closed.
  QPointer<MainLayoutState> state(m_state);
  auto* page = new CreateWorkspaceScreen(
      services(),
      [state](QString workspaceId) {
        if (state) state->adoptWorkspace(workspaceId);
      },
      !leavingAllowed, true);
  widgets::PageRoute* route = widgets::PageStack::push(this, page);
  // Without a page stack nothing took the page over, so it is deleted here. No route will signal
  // its closing either, so the state is told directly.
  if (!route) {
    qWarning().noquote() << "[MainLayout] workspace creation needs a page stack";
    delete page;
    if (!leavingAllowed) m_state->workspace()->createWorkspacePageClosed();
    return;
  }
  if (!leavingAllowed)
    connect(route, &widgets::PageRoute::closed, m_state, [state] {
      if (state) state->workspace()->createWorkspacePageClosed();
    });
}

QCoro::Task<void> MainLayout::joinWorkspace() {
  QPointer<MainLayout> self(this);
  AppServices* s = services();
  const std::optional<QString> joined = co_await widgets::showJoinWorkspaceDialog(this, s);
  // Ends here both when the layout went away during the dialog and when the dialog returned no
  // workspace.
  if (!self || !joined) co_return;
  m_state->adoptWorkspace(*joined);
}

QCoro::Task<void> MainLayout::showWhatsNew() {
  // The call arrives through a timer, so the layout may be hidden by now; the flag keeps a second
  // request from opening the dialog twice.
  if (m_whatsNewShowing || !m_hooks.showWhatsNew || !isVisible()) co_return;
  m_whatsNewShowing = true;
  QPointer<MainLayout> self(this);
  co_await m_hooks.showWhatsNew(this);
  if (!self) co_return;
  m_whatsNewShowing = false;
  // Marked as shown only after the dialog has finished and the layout is still there.
  if (m_hooks.markWhatsNewShown) m_hooks.markWhatsNewShown();
}

// --- dialogs and the rail pop-up ---------------------------------------------------------

void MainLayout::showWorkspaceSwitcher() {
  auto* dialog = new widgets::AppDialog(u"Meus Workspaces"_s);
  dialog->setObjectName(u"WorkspaceSwitcher"_s);
  dialog->setPreferredWidth(300);
  AppTheme::applyTo(dialog, AppTheme::current(this));
  const auto& scheme = AppTheme::current(this).scheme;
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QPointer<MainLayoutState> state(m_state);
  QPointer<widgets::AppDialog> guard(dialog);
  for (const WorkspaceRow& membership : m_state->workspace()->memberships()) {
    const bool current = m_state->workspace()->workspaceId() == membership.id;
    auto* avatar = new widgets::NetworkImage(36, widgets::NetworkImage::Shape::Circle, iconNameToData(u"apartment"_s));
    avatar->setFallback(scheme.primaryContainer, scheme.onPrimaryContainer);
    avatar->setUrl(membership.logoUrl.isEmpty() ? std::nullopt : std::optional<QString>(membership.logoUrl));
    // The row's callback keeps its own copy of the membership, because the state's list can change
    // while the dialog is open.
    auto* row = new DialogRow(
        avatar, membership.name.value_or(QString()), current, QString(), current ? iconNameToData(u"check_circle"_s) : char32_t(0),
        [state, guard, membership] {
          if (state) state->chooseWorkspace(membership);
          if (guard) guard->done(1);
        },
        body);
    row->setObjectName(u"workspaceRow"_s);
    row->setProperty("workspaceId", membership.id);
    column->addWidget(row);
  }
  column->addSpacing(4);
  column->addWidget(divider(body));
  column->addSpacing(4);
  QPointer<MainLayout> self(this);
  auto* create = new DialogRow(
      glyphBadge(iconNameToData(u"store"_s), scheme.secondaryContainer, scheme.onSecondaryContainer, 36),
      u"Criar Nova Empresa"_s, false, u"Configurar do zero"_s, 0,
      [self, guard] {
        // The switcher is closed before the creation page is pushed, so it does not stay open over
        // the new page. The join row below keeps the same order.
        if (guard) guard->done(2);
        if (self) self->pushWorkspaceCreation(true);
      },
      body);
  create->setObjectName(u"createWorkspaceRow"_s);
  column->addWidget(create);
  auto* join = new DialogRow(
      glyphBadge(iconNameToData(u"key"_s), scheme.secondaryContainer, scheme.onSecondaryContainer, 36),
      u"Entrar em Equipe"_s, false, u"Usar código de convite"_s, 0,
      [self, guard] {
        if (guard) guard->done(3);
        if (self) self->joinWorkspace();
      },
      body);
  join->setObjectName(u"joinWorkspaceRow"_s);
  column->addWidget(join);
  dialog->setBody(body);
  m_dialog = dialog;
  widgets::ModalHost::open(this, dialog, true);
}

void MainLayout::showUserMenuDialog() {
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(u"UserMenu"_s);
  dialog->setPreferredWidth(320);
  if (auto* title = dialog->findChild<QLabel*>(u"dialogTitle"_s)) title->hide();
  AppTheme::applyTo(dialog, AppTheme::current(this));
  const auto& scheme = AppTheme::current(this).scheme;
  const auto& tt = AppTheme::textTheme();
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* avatar = new widgets::NetworkImage(48, widgets::NetworkImage::Shape::Circle, iconNameToData(u"person"_s), body);
  avatar->setFallback(scheme.secondaryContainer, scheme.onSecondaryContainer);
  avatar->setUrl(m_state->workspace()->userAvatarUrl());
  header->addWidget(avatar);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* name = new QLabel(m_state->workspace()->userFullName(), body);
  name->setObjectName(u"userMenuName"_s);
  name->setFont(tt.titleMedium.withWeight(700).font());
  names->addWidget(name);
  auto* email = new QLabel(body);
  // Cut to 220 pixels so that a long address cannot widen the dialog: an address 300 pixels long
  // loses its end to an ellipsis, and the tooltip carries it in full.
  email->setText(QFontMetrics(tt.bodySmall.font()).elidedText(m_state->workspace()->userEmail(), Qt::ElideRight, 220));
  email->setToolTip(m_state->workspace()->userEmail());
  email->setObjectName(u"userMenuEmail"_s);
  email->setFont(tt.bodySmall.font());
  email->setForegroundRole(QPalette::PlaceholderText);
  names->addWidget(email);
  header->addLayout(names, 1);
  column->addLayout(header);
  column->addSpacing(8);
  column->addWidget(divider(body));
  column->addSpacing(4);
  QPointer<MainLayoutState> state(m_state);
  QPointer<MainLayout> self(this);
  QPointer<widgets::AppDialog> guard(dialog);
  auto* settings = new DialogRow(
      theme::decorativeIcon(iconNameToData(u"settings"_s), 22, nullptr), u"Configurações do Perfil"_s, false, QString(),
      0,
      [state, guard] {
        if (guard) guard->done(1);
        if (state) state->navigation()->openSettingsSection(SettingsSection::profile);
      },
      body);
  settings->setObjectName(u"profileSettingsRow"_s);
  column->addWidget(settings);
  auto* switcher = new DialogRow(
      theme::decorativeIcon(iconNameToData(u"receipt_long"_s), 22, nullptr), u"Trocar de Conta"_s, false, QString(), 0,
      [self, guard] {
        if (guard) guard->done(2);
        // The account switcher is an optional hook; without it the row only closes the menu.
        if (!self || !self->m_hooks.openAccountSwitcher) return;
        self->m_hooks.openAccountSwitcher(self, self->m_state->workspace()->userEmail(), self->m_state->workspace()->userFullName());
      },
      body);
  switcher->setObjectName(u"switchAccountRow"_s);
  column->addWidget(switcher);
  dialog->setBody(body);
  m_dialog = dialog;
  widgets::ModalHost::open(this, dialog, true);
}

void MainLayout::showRailMenu(const QString& sectionTitle, const QList<RailItem>& items, const QString& emptyMessage) {
  // At most one rail pop-up is open: an earlier one is closed first, and WA_DeleteOnClose then
  // disposes of it.
  if (m_railMenu) m_railMenu->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(u"railMenu"_s);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto& scheme = AppTheme::current(this).scheme;
  auto* header = menu->addAction(sectionTitle.toUpper());
  // The title is an ordinary menu action, disabled so that it cannot be chosen; the message for an
  // empty section is handled the same way.
  header->setEnabled(false);
  QFont bold = AppTheme::textTheme().labelSmall.withWeight(700).font();
  header->setFont(bold);
  if (items.isEmpty()) {
    auto* empty = menu->addAction(emptyMessage);
    empty->setEnabled(false);
  }
  QPointer<MainLayout> self(this);
  for (const RailItem& item : items) {
    auto* action =
        menu->addAction(glyphIcon(item.icon, item.selected ? scheme.primary : scheme.onSurfaceVariant), item.label);
    if (item.selected) {
      QFont f = AppTheme::textTheme().bodyMedium.withWeight(600).font();
      action->setFont(f);
    }
    // Copied because `item` refers into the caller's list, which may be gone by the time the user
    // chooses.
    const auto run = item.action;
    connect(action, &QAction::triggered, this, [self, run] {
      // The choice runs once the menu has closed.
      QTimer::singleShot(0, self, [self, run] {
        if (self && self->isVisible() && run) run();
      });
    });
  }
  m_railMenu = menu;
  // Only the anchor's height is used; the left edge is fixed at 44 within the window. An anchor at
  // window height 200 opens the menu at (44, 184), which is then turned back into screen
  // coordinates for popup().
  const QPoint anchor = window()->mapFromGlobal(m_state->frame()->railMenuAnchor().toPoint());
  menu->popup(window()->mapToGlobal(QPoint(44, anchor.y() - 16)));
}

}  // namespace brivanta::screens
