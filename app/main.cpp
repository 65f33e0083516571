#include "app_main.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <QCoroTask>

#include "engine/native_channels.h"
#include "engine/native_services.h"
#include "engine/platform_channels.h"
#include "screens/my_app.h"
#include "services/app_services.h"
#include "services/auth_state.h"
#include "services/build_settings.h"
#include "services/notification_service.h"
#include "services/release_updater.h"
#include "services/secure_store.h"
#include "services/theme_service.h"
#include "services/update_checker.h"
#include "supabase/client.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "theme/assets.h"

namespace brivanta {

namespace {

constexpr auto kWindowChannel = engine::channels::kWindowManager;
constexpr auto kAppLinksChannel = engine::channels::kAppLinks;

// What start-up creates and shutdown releases.
struct Runtime {
  QPointer<QWidget> rootView;
  QPointer<supabase::Client> client;
  QPointer<AppServices> services;
  QPointer<AuthStateTracker> authState;
  QPointer<QNetworkAccessManager> network;
  QPointer<ReleaseUpdater> updater;
  QJsonArray templates;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

// The template model comes with the templates subsystem; until then the catalogue is kept
// as the raw JSON array.
QJsonArray loadOfficialTemplates(const QString& assetsPath) {
  QFile file(QDir(assetsPath).filePath(QStringLiteral("templates/official_templates.json")));
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << "[OfficialTemplates] could not open the catalogue:" << file.errorString();
    return {};
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (!doc.isArray()) {
    qWarning().noquote() << "[OfficialTemplates] catalogue unreadable:" << error.errorString();
    return {};
  }
  return doc.array();
}

// The app-wide services, outermost first. Each is created on its first lookup and kept for
// the run; the saved accounts are created at once to follow the client from its first event.
void registerAppWideServices(AppServices& services, supabase::Client* client, AuthStateTracker* authState) {
  services.setBackend(client, authState);  // SupabaseService, ProfileService, SavedAccountsService
  services.reserve(NotificationService::staticMetaObject.className());
  services.reserve(ThemeService::staticMetaObject.className());
  // TODO: CalendarSupabaseService (calendar store)
  services.reserve(QByteArrayLiteral("brivanta::CalendarSupabaseService"));
  // TODO: OnboardingProvider (onboarding tasks)
  services.reserve(QByteArrayLiteral("brivanta::OnboardingProvider"));
  // TODO: NoveltyProvider (what's new)
  services.reserve(QByteArrayLiteral("brivanta::NoveltyProvider"));
}

bool hostHas(const char* channel) { return engine::PlatformChannels::instance().has(QString::fromLatin1(channel)); }

QCoro::Task<QUrl> launchAddress() {
  if (!hostHas(kAppLinksChannel)) co_return QUrl();
  try {
    const auto link = co_await engine::AppLinks::getInitialLink();
    co_return link ? QUrl(*link) : QUrl();
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] no launch address:" << e.message;
    co_return QUrl();
  }
}

// The platform installer is not part of this build: a verified release is kept in the cache
// folder for it.
bool keepVerifiedRelease(const QByteArray& installer, const ReleaseOffer& offer) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
  QDir().mkpath(dir);
  QSaveFile file(QDir(dir).filePath(QStringLiteral("Brivanta-%1.bin").arg(QString(offer.version).replace('+', '_'))));
  if (!file.open(QIODevice::WriteOnly) || file.write(installer) != installer.size() || !file.commit()) return false;
  qInfo().noquote() << "[ReleaseUpdater] verified release" << offer.version << "kept at" << file.fileName();
  // TODO: hand the verified file to the platform installer.
  return true;
}

// Waits until the window can be shown, then: show, focus, minimum size, the updater.
QCoro::Task<void> windowSetup() {
  Runtime& rt = runtime();
  try {
    if (hostHas(kWindowChannel)) {
      engine::WindowManager::WindowOptions options;
      options.title = QStringLiteral("Brivanta");
      options.minimumSize = QSize(1000, 640);
      options.center = true;
      co_await engine::WindowManager::waitUntilReadyToShow(options);
      co_await engine::WindowManager::show();
      co_await engine::WindowManager::focus();
      co_await engine::WindowManager::setMinimumSize(QSize(1000, 640));
    }
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] window set-up stopped:" << e.message;
    co_return;
  }
  if (!rt.network) co_return;
  const QString installed = UpdateChecker::installedVersionText(QCoreApplication::applicationVersion());
  rt.updater =
      new ReleaseUpdater(rt.network, ReleaseUpdater::buildPublicKey(), installed, keepVerifiedRelease, rt.network);
  rt.updater->setFeedUrl(UpdateChecker::feedUrl());
  rt.updater->setScheduledCheckInterval(UpdateChecker::kCheckIntervalSeconds);
  UpdateChecker::checkForUpdateOnLaunch(rt.network, UpdateChecker::feedUrl(), installed, rt.updater);
}

QCoro::Task<void> startUp(QString assetsPath, QPointer<QWidget> rootView) {
  Runtime& rt = runtime();
  rt.templates = loadOfficialTemplates(assetsPath);

  const QUrl launch = co_await launchAddress();
  const screens::LaunchInfo info = screens::LaunchInfo::fromUrl(launch);

  supabase::ClientOptions options;
  // The session holds the refresh token: it lives in the credential store, never in
  // plain preferences.
  options.sessionStorage = std::make_shared<SecureSessionStorage>(defaultSecureStore());
  options.autoRefreshToken = true;
  options.detectSessionInUrl = true;
  rt.client = new supabase::Client(settings::backendUrl(), settings::backendKey(), options);
  rt.authState = new AuthStateTracker(&rt.client->auth(), rt.client);
  try {
    co_await rt.client->initialize(launch);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[main] backend client initialisation failed:" << e.what();
  }
  if (!rootView) co_return;

  if (hostHas(kWindowChannel)) {
    try {
      co_await engine::WindowManager::ensureInitialized();
    } catch (const engine::PlatformChannels::CallError& e) {
      qWarning().noquote() << "[main] window manager unavailable:" << e.message;
    }
  }

  rt.network = new QNetworkAccessManager(rt.client);
  rt.services = new AppServices(rt.client);
  registerAppWideServices(*rt.services, rt.client, rt.authState);
  auto* app = new screens::MyApp(info, rt.services, rootView);
  if (auto* splash = rootView->findChild<QWidget*>(QStringLiteral("startupPlaceholder"))) splash->hide();
  rootView->layout()->addWidget(app);
  app->show();

  // The window set-up runs beside the first frames of the root view.
  windowSetup();
}

}  // namespace

bool runApplication(const QStringList& arguments, const QString& assetsPath, QWidget* rootView) {
  Q_UNUSED(arguments);  // the application takes no command-line arguments
  if (!rootView || !rootView->layout()) return false;
  theme::registerApplicationFonts(assetsPath);
  theme::setAssetsRoot(assetsPath);
  // Until the root view is built the window shows the theme's page colour.
  rootView->setAutoFillBackground(true);
  rootView->setPalette(theme::AppTheme::light().palette);
  // The product's name stands in the window until the root view is built.
  auto* splash = new QLabel(QStringLiteral("Brivanta"), rootView);
  splash->setObjectName(QStringLiteral("startupPlaceholder"));
  splash->setAlignment(Qt::AlignCenter);
  splash->setFont(theme::AppTheme::textTheme().displaySmall.font());
  rootView->layout()->addWidget(splash);
  runtime().rootView = rootView;
  startUp(assetsPath, QPointer<QWidget>(rootView));
  return true;
}

void shutdownApplication() {
  Runtime& rt = runtime();
  // The root view (and the screens in it) belongs to the host; the client owns the services.
  delete rt.client.data();
  rt = Runtime();
}

const QJsonArray& officialTemplateCatalogue() { return runtime().templates; }

}  // namespace brivanta
