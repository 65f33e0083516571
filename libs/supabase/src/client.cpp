#include "supabase/client.h"

#include "supabase/functions.h"
#include "supabase/realtime.h"
#include "supabase/storage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cstring>

namespace supabase {

namespace {
// Marks the client's network manager while the client is destroyed: what it still has open
// ends as cancelled and nothing new starts on it.
constexpr char kClosing[] = "supabase_client_closing";
bool closing(const QNetworkAccessManager* network) { return network->property(kClosing).toBool(); }

// The body of a POST, readable once. Qt's HTTP layer sends a request again by itself when its
// connection closes before the answer, rewinding the body to do so, though the server may
// well have done the work: a create would be made twice. A body that cannot be rewound once
// read makes it fail the request instead, and the caller, who knows whether the request
// carries a key that makes a second attempt safe, decides.
class OnceReadBody : public QIODevice {
 public:
  OnceReadBody(QByteArray data, QObject* parent) : QIODevice(parent), m_data(std::move(data)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }
  qint64 size() const override { return m_data.size(); }
  bool reset() override { return m_pos == 0; }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
    if (n <= 0) return -1;
    memcpy(out, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_data;
  qint64 m_pos = 0;
};
}  // namespace

Client::Client(const QUrl& url, const QString& publishableKey, ClientOptions options, QObject* parent)
    : QObject(parent),
      m_url(url),
      m_key(publishableKey),
      m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this)) {
  // The project address may be given with or without a trailing slash or path.
  QString path = m_url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  m_url.setPath(path);
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  m_auth = new Auth(this);
}

Client::~Client() {
  // A reply deleted unfinished never resumes the request awaiting it, which would stay
  // suspended for good: end every open request now, so each caller sees it cancelled.
  m_network->setProperty(kClosing, true);
  QList<QPointer<QNetworkReply>> open;
  for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
    if (reply->isRunning()) open << reply;
  for (const QPointer<QNetworkReply>& reply : open)
    if (reply && reply->isRunning()) reply->abort();
  // Channels hold the socket; close it before the auth object they follow goes away.
  delete m_realtime;
  m_realtime = nullptr;
  delete m_storage;
  delete m_functions;
}

QCoro::Task<void> Client::initialize(const QUrl& launchUrl) { co_await m_auth->initialize(launchUrl); }

Query Client::from(const QString& table) { return Query(this, table); }

Query Client::rpc(const QString& function, const QJsonObject& args) {
  Query q(this, QStringLiteral("rpc/") + function);
  return q.insert(args);
}

Storage& Client::storage() {
  if (!m_storage) m_storage = new Storage(this);
  return *m_storage;
}

Functions& Client::functions() {
  if (!m_functions) m_functions = new Functions(this);
  return *m_functions;
}

Realtime& Client::realtime() {
  if (!m_realtime) m_realtime = new Realtime(this);
  return *m_realtime;
}

RealtimeChannel* Client::channel(const QString& name) { return realtime().channel(name); }

void Client::removeChannel(RealtimeChannel* channel) {
  if (m_realtime) m_realtime->removeChannel(channel);
}

QString Client::projectRef() const { return m_url.host().section(QLatin1Char('.'), 0, 0); }

QUrl Client::serviceUrl(const QString& servicePath) const {
  QUrl u = m_url;
  // Callers pass paths already percent-encoded (names with spaces, accents...).
  u.setPath(m_url.path(QUrl::FullyEncoded) + QLatin1Char('/') + servicePath, QUrl::TolerantMode);
  return u;
}

QCoro::Task<HttpResponse> Client::send(HttpRequest request, CallOptions options) {
  const QPointer<QObject> context = options.context;
  if (closing(m_network)) throw BackendError::cancelled();
  QString token;
  switch (request.auth) {
    case AuthMode::Session:
      token = co_await m_auth->accessTokenForRequest();
      break;
    case AuthMode::ApiKey:
      token = m_key;
      break;
    case AuthMode::Explicit:
      token = request.bearer;
      break;
  }

  if ((options.context && !context) || closing(m_network)) throw BackendError::cancelled();

  QNetworkRequest req(request.url);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setRawHeader("apikey", m_key.toUtf8());
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  req.setRawHeader("X-Client-Info", "brivanta-supabase-cpp/1.0");
  for (auto it = m_options.headers.cbegin(); it != m_options.headers.cend(); ++it)
    req.setRawHeader(it.key(), it.value());
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

  QNetworkReply* reply;
  if (request.method == "GET") reply = m_network->get(req);
  else if (request.method == "HEAD") reply = m_network->head(req);
  else if (request.method == "POST") {
    req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new OnceReadBody(request.body, nullptr);
    reply = m_network->post(req, body);
    body->setParent(reply);
  } else reply = m_network->sendCustomRequest(req, request.method, request.body);

  // Time-out and caller context abort the reply; the flags tell the two apart afterwards.
  const std::chrono::milliseconds timeout = options.timeout.count() < 0 ? m_options.timeout : options.timeout;
  bool timedOut = false;
  bool cancelled = false;
  QTimer* timer = nullptr;
  if (timeout.count() > 0) {
    timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, &timedOut] {
      timedOut = true;
      reply->abort();
    });
    timer->start(timeout);
  }
  QMetaObject::Connection contextConnection;
  if (context) {
    contextConnection = connect(context, &QObject::destroyed, reply, [reply, &cancelled] {
      cancelled = true;
      reply->abort();
    });
  }

  co_await reply;
  if (timer) timer->stop();
  disconnect(contextConnection);
  reply->deleteLater();

  if (cancelled || closing(m_network)) throw BackendError::cancelled();
  if (timedOut) throw BackendError::timeout();

  HttpResponse response;
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (response.status == 0) {
    // No server answered: the hint names the one that was asked ("127.0.0.1:54321"), for people.
    // Refused or not found: no connection was made, so the request was not sent.
    const bool notSent = reply->error() == QNetworkReply::ConnectionRefusedError ||
                         reply->error() == QNetworkReply::HostNotFoundError;
    const BackendError e =
        notSent ? BackendError::unreachable(reply->errorString()) : BackendError::network(reply->errorString());
    throw BackendError(e.status(), e.code(), e.message(), e.details(),
                       request.url.adjusted(QUrl::RemoveUserInfo).authority());
  }
  response.headers = reply->rawHeaderPairs();
  response.body = reply->readAll();
  co_return response;
}

QCoro::Task<HttpResponse> Client::sendChecked(HttpRequest request, CallOptions options) {
  HttpResponse response = co_await send(std::move(request), options);
  if (!response.ok()) throw BackendError::fromReply(response.status, response.body, response.headers);
  co_return response;
}

}  // namespace supabase
