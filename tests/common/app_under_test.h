#pragma once

// The application's root view over a client of its own, and the local backend's service-key
// calls (mail outbox, profile rows) that the authentication UI tests need.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoroNetworkReply>
#include <QCoroTask>

#include <memory>

#include "screens/auth_gate.h"
#include "screens/login_screen.h"
#include "screens/app_root.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/theme_service.h"
#include "supabase/client.h"
#include "supabase/session_storage.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"

namespace apptest {

inline QString env(const char* name) { return QString::fromUtf8(qgetenv(name)); }

// Types into a field as a user would, replacing what it held.
inline void type(brivanta::widgets::InputField* field, const QString& text) {
  field->lineEdit()->clear();
  QTest::keyClicks(field->lineEdit(), text);
}

// One application window: a client of its own, the services and the root view, started
// with the given launch address.
struct AppUnderTest {
  std::unique_ptr<QWidget> window;
  supabase::Client* client = nullptr;
  brivanta::AppServices* services = nullptr;
  brivanta::screens::AppRoot* app = nullptr;

  // `sessions`: where the client keeps its session (a saved one restores at start); a fresh
  // one in memory when null.
  AppUnderTest(const QString& url, const QString& key, QSize size, bool dark, const QString& prefs,
               const QUrl& launch = QUrl(), std::shared_ptr<supabase::SessionStorage> sessions = nullptr) {
    using namespace brivanta;
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    supabase::ClientOptions options;
    options.sessionStorage = sessions ? sessions : std::make_shared<supabase::MemorySessionStorage>();
    client = new supabase::Client(QUrl(url), key, options, window.get());
    auto* tracker = new AuthStateTracker(&client->auth(), client);
    QCoro::waitFor(client->initialize(launch));
    services = new AppServices(client);
    services->setBackend(client, tracker);
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    if (dark != services->theme()->isDark()) services->theme()->toggleTheme();
    app = new screens::AppRoot(screens::LaunchInfo::fromUrl(launch), services, window.get());
    layout->addWidget(app);
    window->resize(size);
    window->show();
  }

  QWidget* top() const { return app->navigator()->top(); }
  brivanta::screens::LoginScreen* login() const { return app->findChild<brivanta::screens::LoginScreen*>(); }
  brivanta::screens::LoginForm* loginForm() const { return app->findChild<brivanta::screens::LoginForm*>(); }
  brivanta::screens::SignUpForm* signUpForm() const { return app->findChild<brivanta::screens::SignUpForm*>(); }
  // The gate stays the root while the main layout pushes pages over it (workspace creation).
  brivanta::screens::AuthGate* gate() const {
    return qobject_cast<brivanta::screens::AuthGate*>(app->navigator()->root());
  }
  QString gateKey() const { return gate() ? gate()->currentKey() : QString(); }
};

// Calls of the local backend with its service key.
struct ServiceCalls {
  QString url, serviceKey;
  QNetworkAccessManager* network;

  QNetworkRequest request(const QString& path) const {
    QNetworkRequest req(QUrl(url + path));
    req.setRawHeader("apikey", serviceKey.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + serviceKey.toUtf8());
    return req;
  }

  // The mails sent to `email`, oldest first.
  QJsonArray outbox(const QString& email) const {
    std::unique_ptr<QNetworkReply> reply(
        network->get(request("/auth/v1/_outbox?email=" + QUrl::toPercentEncoding(email))));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    return QJsonDocument::fromJson(reply->readAll()).array();
  }

  // Where a mailed link leads (the Location of the auth server's redirect).
  QUrl follow(const QString& link, const QString& anonKey) const {
    QNetworkRequest req{QUrl(link)};
    req.setRawHeader("apikey", anonKey.toUtf8());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network->get(req));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    return QUrl(QString::fromUtf8(reply->rawHeader("Location")));
  }

  bool setOnboarded(const QString& userId, bool done) const {
    QNetworkRequest req = request("/rest/v1/profiles?id=eq." + userId);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(
        network->sendCustomRequest(req, "PATCH", QJsonDocument(QJsonObject{{"onboarding_completed", done}}).toJson()));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
  }
};

// A localbase of the test's own over the shared database (LOCALBASE_BIN and LOCALBASE_DB of
// scripts/test), with its own folders under `dir` and the given settings on top.
struct OwnLocalbase {
  QProcess process;
  QString url;

  // Empty when the server answers, else what went wrong.
  QString start(const QString& dir, const QHash<QString, QString>& settings) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("LOCALBASE_PORT", "0");
    e.insert("LOCALBASE_PORT_FILE", QDir(dir).filePath("port"));
    e.insert("LOCALBASE_STORAGE_DIR", QDir(dir).filePath("storage"));
    e.insert("LOCALBASE_OUTBOX_DIR", QDir(dir).filePath("outbox"));
    for (auto it = settings.begin(); it != settings.end(); ++it) e.insert(it.key(), it.value());
    process.setProcessEnvironment(e);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(e.value("LOCALBASE_BIN"), {});
    if (!process.waitForStarted()) return QStringLiteral("localbase did not start");
    QFile portFile(QDir(dir).filePath("port"));
    if (!QTest::qWaitFor([&portFile] { return portFile.exists() && portFile.size() > 0; }, 10000))
      return QStringLiteral("localbase wrote no port");
    if (!portFile.open(QIODevice::ReadOnly)) return QStringLiteral("port file unreadable");
    url = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromUtf8(portFile.readAll()).trimmed());
    return QString();
  }

  ~OwnLocalbase() {
    process.terminate();
    process.waitForFinished(5000);
  }
};

}  // namespace apptest
