#include "engine/app_entry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>

#include "engine/native_channels.h"
#include "engine/native_services.h"
#include "engine/platform_channels.h"
#include "engine/startup_trace.h"
#include "services/novelty_provider.h"
#include "novelty/whats_new_dialog.h"
#include "screens/account_switcher_dialog.h"
#include "screens/main_layout.h"
#include "screens/app_root.h"
#include "screens/startup_probe.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/build_settings.h"
#include "services/calendar/calendar_service.h"
#include "services/notification_service.h"
#include "services/onboarding_provider.h"
#include "services/backend/realtime_sync_service.h"
#include "services/account/secure_session_storage.h"
#include "services/account/secure_store.h"
#include "services/theme_service.h"
#include "services/update_checker.h"
#include "supabase/client.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/accessibility.h"
#include "widgets/wheel_guard.h"

namespace brivanta {

namespace {

constexpr auto kWindowChannel = engine::channels::kWindowManager;
constexpr auto kUpdaterChannel = engine::channels::kUpdater;

// What start-up creates and shutdown releases.
struct Runtime {
  QPointer<QWidget> rootView;
  QPointer<supabase::Client> client;
  QPointer<AppServices> services;
  QPointer<AuthStateTracker> authState;
  QPointer<QNetworkAccessManager> network;
  QString assetsPath;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

// The product's name, drawn until the root view is built. It measures no text before it is
// painted, so the empty window can be laid out while the fonts are still being read.
class StartupPlaceholder : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    theme::waitForApplicationFonts();
    QPainter p(this);
    p.setFont(theme::AppTheme::textTheme().displaySmall.font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Brivanta"));
  }
};

// The app-wide services, outermost first. Each is created on its first lookup and kept for
// the run; the saved accounts are created at once to follow the client from its first event.
void registerAppWideServices(AppServices& services, supabase::Client* client, AuthStateTracker* authState) {
  services.setBackend(client, authState);  // RecordsGateway, ProfileService, SavedAccountsService
  services.reserve(NotificationService::staticMetaObject.className());
  services.reserve(ThemeService::staticMetaObject.className());
  services.reserve(CalendarService::staticMetaObject.className());
  services.setFactory<OnboardingProvider>(
      [client](QObject* parent) { return new OnboardingProvider(new OnboardingService(client), parent); });
  services.reserve(NoveltyProvider::staticMetaObject.className());
  // The realtime sync follows this client; the main layout starts it per workspace.
  RealtimeSyncService::instance().setClient(client);
  // What the main layout calls in other parts of the app; an unset hook is skipped.
  screens::MainLayoutHooks& hooks = screens::MainLayout::defaultHooks();
  AppServices* app = &services;
  hooks.openAccountSwitcher = [app](QWidget* anchor, QString email, QString fullName) {
    screens::AccountSwitcherDialog::open(anchor, app, email, fullName);
  };
  hooks.whatsNewPending = [app]() -> QCoro::Task<bool> {
    NoveltyProvider* novelty = app->novelty();
    if (!novelty) co_return false;
    co_await novelty->load();
    co_return novelty->hasNews();
  };
  hooks.showWhatsNew = [](QWidget* anchor) -> QCoro::Task<void> { co_await showWhatsNewDialog(anchor); };
  hooks.markWhatsNewShown = [app] {
    // Fire and forget: the provider never throws and notifies through changed().
    if (NoveltyProvider* novelty = app->novelty()) novelty->markWhatsNewShown();
  };
  screens::MainLayout::connectOnboarding(hooks, app);
}

bool hostHas(const char* channel) { return engine::PlatformChannels::instance().has(QString::fromLatin1(channel)); }

QCoro::Task<QUrl> launchAddress() {
  try {
    // Waits one turn of the event loop when the host registers its plugins after the entry point.
    const auto link = co_await engine::AppLinks::getInitialLink();
    co_return link ? QUrl(*link) : QUrl();
  } catch (const engine::PlatformChannels::CallError& e) {
    if (hostHas(engine::channels::kAppLinks)) qWarning().noquote() << "[main] no launch address:" << e.message();
    co_return QUrl();
  }
}

// Links later starts of the app hand over to this one (the host keeps one instance per
// session): the client takes a recovery link's session, then the root view opens the link's
// page. Ends when the host does not offer them or goes away.
QCoro::Task<void> followHandedOverLinks() {
  if (!hostHas(engine::channels::kAppLinks)) co_return;
  for (;;) {
    std::optional<QString> link;
    try {
      link = co_await engine::AppLinks::nextLink();
    } catch (const engine::PlatformChannels::CallError&) {
      co_return;
    }
    Runtime& rt = runtime();
    auto* root = rt.rootView ? rt.rootView->findChild<screens::AppRoot*>() : nullptr;
    if (!link || !rt.client || !root) continue;
    const QUrl url(*link);
    const screens::LaunchInfo info = screens::LaunchInfo::fromUrl(url);
    if (supabase::Auth::urlCarriesSession(url)) {
      try {
        co_await rt.client->auth().takeSessionFromUrl(url);
      } catch (const std::exception& e) {
        qWarning().noquote() << "[main] the link handed over was refused:" << e.what();
        continue;
      }
    } else if (!info.tokenHash) {
      continue;  // nothing to open: the host brought the window to the front
    }
    if (QPointer<screens::AppRoot> still =
            runtime().rootView ? runtime().rootView->findChild<screens::AppRoot*>() : nullptr)
      still->followLink(info);
  }
}

// Resumes once `view` or a widget in it has been painted (the first frame is on screen), or
// after `fallbackMs` when the view is not shown at all (an embedding that never shows it).
class FirstPaint {
 public:
  FirstPaint(QWidget* view, int fallbackMs) : m_watcher(std::make_unique<Watcher>(view, fallbackMs)) {}
  bool await_ready() const noexcept { return !m_watcher->view; }
  void await_suspend(std::coroutine_handle<> h) noexcept { m_watcher->waiter = h; }
  void await_resume() const noexcept {}

 private:
  // Watches the whole application: an opaque child covering the view is painted in its place.
  class Watcher : public QObject {
   public:
    Watcher(QWidget* v, int fallbackMs) : view(v) {
      QCoreApplication::instance()->installEventFilter(this);
      QTimer::singleShot(fallbackMs, this, [this] { resume(); });
    }
    ~Watcher() override {
      if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && view && watched->isWidgetType() &&
          (watched == view || view->isAncestorOf(static_cast<QWidget*>(watched))))
        resume();
      return false;
    }
    // Resumed from the event loop, after the paint has been delivered and outside this
    // object's own slots: the coroutine may end and delete it.
    void resume() {
      QCoreApplication::instance()->removeEventFilter(this);
      if (auto h = std::exchange(waiter, nullptr))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    QPointer<QWidget> view;
    std::coroutine_handle<> waiter;
  };
  std::unique_ptr<Watcher> m_watcher;
};

QCoro::Task<void> askForForegroundCheck() {
  try {
    co_await engine::AutoUpdater::checkForUpdates(false);
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] update check not started:" << e.message();
  }
}

// Points the host's updater at the build's release feed and runs the launch check. A build
// without a feed (every development and test build) checks nothing and contacts no one.
QCoro::Task<void> startUpdates() {
  Runtime& rt = runtime();
  const QUrl feed = UpdateChecker::feedUrl();
  if (feed.isEmpty() || !hostHas(kUpdaterChannel)) co_return;
  if (!engine::feed::isAcceptedFeedUrl(feed)) {
    qWarning().noquote() << "[main] release feed refused: only HTTPS addresses are accepted";
    co_return;
  }
  try {
    const auto url = feed.toString();
    co_await engine::AutoUpdater::setFeedUrl(url);
    co_await engine::AutoUpdater::setScheduledCheckInterval(UpdateChecker::kCheckIntervalSeconds);
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] updater unavailable:" << e.message();
    co_return;
  }
  if (!rt.client) co_return;
  if (!rt.network) rt.network = new QNetworkAccessManager(rt.client);
  const QString installed = UpdateChecker::installedVersionText(QCoreApplication::applicationVersion());
  const auto work = [] { askForForegroundCheck(); };
  co_await UpdateChecker::checkForUpdateOnLaunch(rt.network, feed, installed, work);
}

// Waits until the window can be shown, then: show, focus, minimum size, the updater.
QCoro::Task<void> windowSetup() {
  try {
    if (hostHas(kWindowChannel)) {
      co_await engine::WindowManager::ensureInitialized();
      engine::WindowManager::WindowOptions options;
      options.title = QStringLiteral("Brivanta");
      options.minimumSize = QSize(1000, 640);
      options.center = true;
      co_await engine::WindowManager::waitUntilReadyToShow(options);
      co_await engine::WindowManager::show();
      co_await engine::WindowManager::focus();
      const auto size = QSize(1000, 640);
      co_await engine::WindowManager::setMinimumSize(size);
    }
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] window set-up stopped:" << e.message();
    co_return;
  }
  co_await startUpdates();
}

QCoro::Task<void> startUp(QPointer<QWidget> rootView) {
  Runtime& rt = runtime();
  const QUrl launch = co_await launchAddress();
  engine::startupMark("app: launch address");
  if (!rootView) co_return;
  const screens::LaunchInfo info = screens::LaunchInfo::fromUrl(launch);

  supabase::ClientOptions options;
  // The session holds the refresh token: it lives in the credential store, never in
  // plain preferences.
  options.sessionStorage = std::make_shared<SecureSessionStorage>(defaultSecureStore());
  options.autoRefreshToken = true;
  options.detectSessionInUrl = true;
  rt.client = new supabase::Client(settings::backendUrl(), settings::backendKey(), options);
  rt.authState = new AuthStateTracker(&rt.client->auth(), rt.client);
  rt.services = new AppServices(rt.client);
  registerAppWideServices(*rt.services, rt.client, rt.authState);
  engine::startupMark("app: backend client created");

  theme::waitForApplicationFonts();
  engine::startupMark("app: fonts registered");
  // The first frame comes first: the root view starts signed out and the gate follows the
  // saved session once the credential store has been read.
  auto* app = new screens::AppRoot(info, rt.services, rootView);
  if (auto* splash = rootView->findChild<QWidget*>(QStringLiteral("startupPlaceholder"))) splash->hide();
  rootView->layout()->addWidget(app);
  app->show();
  engine::startupMark("app: root view built");
  // A start measured to the signed-in window reports once the main layout has settled.
  screens::reportSettledPage(rootView, screens::MainLayout::staticMetaObject.className());

  // The window set-up runs beside the first frames of the root view.
  QCoro::Task<void> setup = windowSetup();

  co_await FirstPaint(rootView, 1000);
  if (!rt.client) co_return;
  engine::startupMark("app: first frame painted, reading the saved session");
  try {
    co_await rt.client->initialize(launch);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[main] backend client initialisation failed:" << e.what();
  }
  engine::startupMark("app: saved session read");
  followHandedOverLinks();
  co_await setup;
  // Everything the start asked for has been asked: tests that check what a start sends wait on it.
  if (rootView) rootView->setProperty("startupSettled", true);
}

}  // namespace

bool runApplication(const QStringList& arguments, const QString& assetsPath, QWidget* rootView) {
  Q_UNUSED(arguments);  // the application takes no command-line arguments
  if (!rootView || !rootView->layout()) return false;
  engine::startupMark("app: entry point");
  widgets::installAccessibility();
  widgets::installWheelGuard();
  // The fonts are read beside the set-up below, which measures no text.
  theme::startRegisteringApplicationFonts(assetsPath);
  theme::setAssetsRoot(assetsPath);
  // Until the root view is built the window shows the theme's page colour.
  rootView->setAutoFillBackground(true);
  rootView->setPalette(theme::AppTheme::light().palette);
  // The product's name stands in the window until the root view is built.
  auto* splash = new StartupPlaceholder(rootView);
  splash->setObjectName(QStringLiteral("startupPlaceholder"));
  rootView->layout()->addWidget(splash);
  runtime().rootView = rootView;
  runtime().assetsPath = assetsPath;
  startUp(QPointer<QWidget>(rootView));
  return true;
}

void shutdownApplication() {
  Runtime& rt = runtime();
  // A start cut short may leave the fonts' worker running; it must not outlive the toolkit.
  theme::waitForApplicationFonts();
  // The root view (and the screens in it) belongs to the host; the client owns the services.
  delete rt.client.data();
  rt = Runtime();
}


}  // namespace brivanta
