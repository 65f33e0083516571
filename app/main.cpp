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

#include "engine/platform_channels.h"
#include "screens/my_app.h"
#include "services/app_services.h"
#include "services/auth_state.h"
#include "services/build_settings.h"
#include "services/release_updater.h"
#include "services/secure_store.h"
#include "services/update_checker.h"
#include "supabase/client.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"
#include "theme/assets.h"

namespace brivanta {

namespace {

constexpr auto kWindowChannel = "brivanta/window_manager";
constexpr auto kAppLinksChannel = "brivanta/app_links";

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

QJsonValue callHost(const char* channel, const char* method, const QJsonValue& args = {}) {
  return engine::PlatformChannels::instance().invoke(QString::fromLatin1(channel), QString::fromLatin1(method), args);
}

bool hostHas(const char* channel) { return engine::PlatformChannels::instance().has(QString::fromLatin1(channel)); }

QUrl launchAddress() {
  if (!hostHas(kAppLinksChannel)) return {};
  try {
    const QJsonValue link = callHost(kAppLinksChannel, "getInitialLink");
    return link.isString() ? QUrl(link.toString()) : QUrl();
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] no launch address:" << e.message;
    return {};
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

// Runs once the window is ready to be shown: show, focus, minimum size, then the updater.
void finishWindowSetup() {
  Runtime& rt = runtime();
  try {
    if (hostHas(kWindowChannel)) {
      callHost(kWindowChannel, "show");
      callHost(kWindowChannel, "focus");
      callHost(kWindowChannel, "setMinimumSize", QJsonObject{{"width", 1000}, {"height", 640}});
    }
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[main] window set-up stopped:" << e.message;
    return;
  }
  if (!rt.network) return;
  const QString installed = UpdateChecker::installedVersionText(QCoreApplication::applicationVersion());
  rt.updater = new ReleaseUpdater(rt.network, ReleaseUpdater::buildPublicKey(), installed, keepVerifiedRelease,
                                  rt.network);
  rt.updater->setFeedUrl(UpdateChecker::feedUrl());
  rt.updater->setScheduledCheckInterval(UpdateChecker::kCheckIntervalSeconds);
  UpdateChecker::checkForUpdateOnLaunch(rt.network, UpdateChecker::feedUrl(), installed, rt.updater);
}

QCoro::Task<void> startUp(QString assetsPath, QPointer<QWidget> rootView) {
  Runtime& rt = runtime();
  rt.templates = loadOfficialTemplates(assetsPath);

  const QUrl launch = launchAddress();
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
      callHost(kWindowChannel, "ensureInitialized");
    } catch (const engine::PlatformChannels::CallError& e) {
      qWarning().noquote() << "[main] window manager unavailable:" << e.message;
    }
  }

  rt.network = new QNetworkAccessManager(rt.client);
  rt.services = new AppServices(rt.client);
  rt.services->setBackend(rt.client, rt.authState);
  // TODO: register SupabaseService, CalendarSupabaseService, OnboardingProvider and
  // NoveltyProvider factories here as their subsystems land.
  auto* app = new screens::MyApp(info, rt.services, rootView);
  if (auto* splash = rootView->findChild<QWidget*>(QStringLiteral("startupPlaceholder"))) splash->hide();
  rootView->layout()->addWidget(app);
  app->show();

  if (hostHas(kWindowChannel)) {
    QTimer::singleShot(0, rootView, [] {
      try {
        callHost(kWindowChannel, "waitUntilReadyToShow",
                 QJsonObject{{"title", "Brivanta"},
                             {"minimumSize", QJsonObject{{"width", 1000}, {"height", 640}}},
                             {"center", true}});
      } catch (const engine::PlatformChannels::CallError& e) {
        qWarning().noquote() << "[main] window not readied:" << e.message;
        return;
      }
      finishWindowSetup();
    });
  } else {
    QTimer::singleShot(0, rootView, [] { finishWindowSetup(); });
  }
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
