#pragma once

#include "supabase/auth.h"
#include "supabase/backend_error.h"
#include "supabase/http.h"
#include "supabase/query.h"
#include "supabase/session_storage.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace supabase {

class Functions;
class Realtime;
class RealtimeChannel;
class Storage;
class StorageBucket;

struct ClientOptions {
  // Where the session is kept between runs; null keeps it in memory only.
  std::shared_ptr<SessionStorage> sessionStorage;
  // Storage key; empty = Auth::defaultStorageKey(url, key), one per server.
  QString storageKey;
  bool persistSession = true;
  bool autoRefreshToken = true;
  bool detectSessionInUrl = true;
  // Refresh this long before the access token expires (also before a request).
  std::chrono::seconds refreshMargin{90};
  // Default time-out of every HTTP request; zero = none.
  std::chrono::milliseconds timeout{30000};
  QString schema = QStringLiteral("public");
  // Extra headers sent with every HTTP request.
  QHash<QByteArray, QByteArray> headers;
  // Realtime: heartbeat period and the reconnect delays (the last one repeats).
  std::chrono::milliseconds heartbeatInterval{25000};
  QList<std::chrono::milliseconds> reconnectDelays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                   std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
};

// The backend client: one per process, shared by every service, used on the UI thread.
//   supabase::Client client(url, key, options);
//   co_await client.initialize();
//   QJsonValue rows = co_await client.from("tags").select("*").eq("workspace_id", ws).execute();
class Client : public QObject {
  Q_OBJECT
 public:
  Client(const QUrl& url, const QString& publishableKey, ClientOptions options = {}, QObject* parent = nullptr);
  ~Client() override;

  // Restores the stored session (or takes one from launchUrl) and starts the auto refresh.
  QCoro::Task<void> initialize(const QUrl& launchUrl = {});

  Query from(const QString& table);
  Query rpc(const QString& function, const QJsonObject& args = {});
  Auth& auth() { return *m_auth; }
  Storage& storage();
  Functions& functions();
  Realtime& realtime();
  // The channel named `name` (topic "realtime:" + name), created on first use; owned by the
  // client until removeChannel().
  RealtimeChannel* channel(const QString& name);
  void removeChannel(RealtimeChannel* channel);

  // Sends one request with `apikey`, `Authorization` and the configured headers. Throws
  // BackendError only for failures without an answer (network, time-out, cancelled); the
  // caller reads the status.
  QCoro::Task<HttpResponse> send(HttpRequest request, CallOptions options = {});
  // As send(), throwing BackendError for any non-2xx answer.
  QCoro::Task<HttpResponse> sendChecked(HttpRequest request, CallOptions options = {});

  QUrl url() const { return m_url; }
  QString publishableKey() const { return m_key; }
  QString projectRef() const;
  const ClientOptions& options() const { return m_options; }
  QUrl serviceUrl(const QString& servicePath) const;  // percent-encoded, e.g. "rest/v1/tags"
  QNetworkAccessManager* network() const { return m_network; }

 private:
  QUrl m_url;
  QString m_key;
  ClientOptions m_options;
  QNetworkAccessManager* m_network;
  Auth* m_auth;
  Storage* m_storage = nullptr;
  Functions* m_functions = nullptr;
  Realtime* m_realtime = nullptr;
};

}  // namespace supabase
