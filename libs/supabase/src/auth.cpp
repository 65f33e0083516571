/*
 * Obtains, stores, renews and drops the session whose access token signs the client's requests.
 * Sign-in, sign-up, verification and session links end in adopt(), which sets m_session, arms the
 * refresh timer, persists the session and then emits authStateChanged; dropSession() is its
 * counterpart. Requests take their token from accessTokenForRequest(), which refreshes first when
 * expiry is near. That path, the timer and refreshSession() meet in refreshShared(), so the
 * current session has at most one refresh in flight. m_session can change during a co_await, so
 * code that needs it afterwards checks it again.
 */
#include "supabase/auth.h"

#include "json_util.h"
#include "supabase/client.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <algorithm>

// Log lines name events and error codes only: tokens never reach a log.
Q_LOGGING_CATEGORY(lcAuth, "supabase.auth")

namespace supabase {

namespace {

// Seconds since the epoch, the unit of expiresAt and of a JWT's exp claim, so they can be compared
// directly.
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Escapes reserved characters so that an address stays one query value: "a?b=1&c" becomes
// "a%3Fb%3D1%26c". call() sets the query in strict mode and relies on this having been done.
QString encodeQueryValue(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }

// Status 0 marks an error raised here, with no HTTP answer behind it.
BackendError sessionMissing() {
  return BackendError(0, QStringLiteral("session_missing"), QStringLiteral("Nenhuma sessão ativa"));
}

// For replies that arrived with a good status but are not JSON or lack the session or user they
// should hold.
BackendError invalidResponse() {
  return BackendError(0, QStringLiteral("invalid_response"),
                      QStringLiteral("Resposta inválida do servidor de autenticação"));
}

}  // namespace

// ---- User / Session ----

User User::fromJson(const QJsonObject& json) {
  // Missing fields become empty values. The whole object is kept in json as well, so
  // Session::toJson() writes back server fields that have no member of their own.
  User u;
  u.id = json.value(QLatin1String("id")).toString();
  u.email = json.value(QLatin1String("email")).toString();
  u.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
  u.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
  u.json = json;
  return u;
}

// Equality counts as expiring: with 60 s left, expiresWithin(60) is true. Passing 0 asks whether
// the token has already expired, and an expiresAt of 0 always reads as expired.
bool Session::expiresWithin(qint64 seconds) const { return expiresAt - nowSeconds() <= seconds; }

// Uses the key names of the server's token reply, so fromJson() reads stored sessions and server
// replies alike.
QJsonObject Session::toJson() const {
  return QJsonObject{{QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("token_type"), tokenType.isEmpty() ? QStringLiteral("bearer") : tokenType},
                     {QStringLiteral("expires_in"), expiresIn},
                     {QStringLiteral("expires_at"), expiresAt},
                     {QStringLiteral("refresh_token"), refreshToken},
                     {QStringLiteral("user"), user.json}};
}

// Gives a default Session, not an exception, when the object is no usable session; callers test
// isNull().
Session Session::fromJson(const QJsonObject& json) {
  Session s;
  const QString access = json.value(QLatin1String("access_token")).toString();
  const QString refresh = json.value(QLatin1String("refresh_token")).toString();
  // Either expiry field is enough. The absent one reads as 0 below, and completeSession() or
  // initialize() then works out expiresAt.
  const bool hasExpiry =
      json.value(QLatin1String("expires_in")).isDouble() || json.value(QLatin1String("expires_at")).isDouble();
  if (access.isEmpty() || refresh.isEmpty() || !hasExpiry) return s;
  s.accessToken = access;
  s.refreshToken = refresh;
  s.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
  s.expiresIn = json.value(QLatin1String("expires_in")).toInteger();
  s.expiresAt = json.value(QLatin1String("expires_at")).toInteger();
  s.user = User::fromJson(json.value(QLatin1String("user")).toObject());
  return s;
}

// ---- Auth ----

Auth::Auth(Client* client) : QObject(client), m_client(client) {
  const ClientOptions& o = client->options();
  m_storageKey = o.storageKey.isEmpty() ? defaultStorageKey(client->url(), client->publishableKey()) : o.storageKey;
  // The old key is looked up only when the application chose no key of its own; otherwise it stays
  // empty and initialize() skips the move.
  if (o.storageKey.isEmpty())
    m_legacyStorageKey = QStringLiteral("sb-") + client->projectRef() + QStringLiteral("-auth-token");
  m_autoRefresh = o.autoRefreshToken;
  // Single shot, because scheduleRefresh() computes a new delay after each refresh or failure.
  m_refreshTimer.setSingleShot(true);
  connect(&m_refreshTimer, &QTimer::timeout, this, [this] { backgroundRefresh(); });
}

Auth::~Auth() = default;

// Gives the "type" value that the verify endpoint expects. A value outside the enum yields an
// empty string.
QString Auth::otpTypeName(OtpType type) {
  switch (type) {
    case OtpType::Signup:
      return QStringLiteral("signup");
    case OtpType::Invite:
      return QStringLiteral("invite");
    case OtpType::MagicLink:
      return QStringLiteral("magiclink");
    case OtpType::Recovery:
      return QStringLiteral("recovery");
    case OtpType::EmailChange:
      return QStringLiteral("email_change");
    case OtpType::Email:
      return QStringLiteral("email");
  }
  return {};
}

QString Auth::defaultStorageKey(const QUrl& url, const QString& publishableKey) {
  // A session belongs to one server, its whole address and key: servers that share a host
  // (127.0.0.1 on two ports) or a first label never read each other's session.
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // Trailing slashes are gone by now, so the same server written with or without one yields the
  // same key.
  QUrl address = url;
  address.setPath(path);
  // The newline keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would give
  // the same digest.
  const QByteArray identity = address.toString(QUrl::FullyEncoded).toUtf8() + '\n' + publishableKey.toUtf8();
  // The first 16 hex digits are 8 bytes of the digest. The publishable key thus enters the storage
  // key in hashed form, while the host's first label stays readable.
  const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("sb-") + url.host().section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token-") +
         QString::fromLatin1(digest);
}

// Moves a session saved under the old key to the new one and gives its text, or nullopt when there
// was none, it belongs to another server or the move failed.
QCoro::Task<std::optional<QString>> Auth::takeLegacySession() {
  const ClientOptions& o = m_client->options();
  std::optional<QString> text;
  try {
    text = co_await o.sessionStorage->getItem(m_legacyStorageKey);
  } catch (const BackendError& e) {
    qCWarning(lcAuth) << "stored session unreadable:" << e.code();
  }
  if (!text) co_return std::nullopt;
  // Kept under the host's first label alone, which every server of that host shared: taken
  // only when its token names this very server as its issuer, and never read again either way.
  const Session stored = Session::fromJson(QJsonDocument::fromJson(text->toUtf8()).object());
  const QString issuer = json::jwtPayload(stored.accessToken).value(QLatin1String("iss")).toString();
  const bool ours =
      !stored.isNull() && !issuer.isEmpty() && issuer == m_client->serviceUrl(QStringLiteral("auth/v1")).toString();
  bool moved = false;
  try {
    // Written under the new key before the old item is removed, so a failed write loses nothing.
    // moved is set between the two steps: if the removal fails, the session is still returned.
    if (ours) co_await o.sessionStorage->setItem(m_storageKey, *text);
    moved = ours;
    co_await o.sessionStorage->removeItem(m_legacyStorageKey);
  } catch (const BackendError& e) {
    qCWarning(lcAuth) << "stored session not moved:" << e.code();
  }
  if (!moved) co_return std::nullopt;
  co_return text;
}

// Gives 0 when the token has no numeric exp claim; callers treat 0 as "unknown".
qint64 Auth::jwtExpiry(const QString& jwt) { return json::jwtPayload(jwt).value(QLatin1String("exp")).toInteger(); }

std::optional<Session> Auth::session() const { return m_session; }

std::optional<User> Auth::user() const {
  if (!m_session) return std::nullopt;
  return m_session->user;
}

// Answers at once without refreshing, so the token may be expired. accessTokenForRequest() is the
// variant that renews it.
QString Auth::currentToken() const { return m_session ? m_session->accessToken : m_client->publishableKey(); }

// An expires_at sent by the server wins. Otherwise the lifetime counts from the arrival of the
// reply: at time 1000, an expires_in of 3600 gives 4600. A null session passes through unchanged,
// for the caller to reject or to read as a pending confirmation.
Session Auth::completeSession(const QJsonObject& json) const {
  Session s = Session::fromJson(json);
  if (!s.isNull() && s.expiresAt == 0) s.expiresAt = nowSeconds() + s.expiresIn;
  if (!s.isNull() && s.expiresAt == 0) s.expiresAt = jwtExpiry(s.accessToken);
  return s;
}

// Sends one request to the auth service and gives its JSON object. body, query and bearer are
// taken by value, so the coroutine owns them while it is suspended. bearer matters with
// AuthMode::Explicit; the ApiKey calls leave it out.
QCoro::Task<QJsonObject> Auth::call(const char* method, const char* path, QJsonObject body, QString query,
                                    AuthMode mode, QString bearer) {
  HttpRequest r;
  r.method = method;
  r.url = m_client->serviceUrl(QStringLiteral("auth/v1/") + QLatin1String(path));
  // Strict mode takes the query as already encoded, so the escapes made by encodeQueryValue() are
  // not encoded a second time.
  if (!query.isEmpty()) r.url.setQuery(query, QUrl::StrictMode);
  // With the version header the server answers errors as {code, message}.
  r.setHeader("X-Supabase-Api-Version", "2024-01-01");
  r.setHeader("Accept", "application/json");
  // A GET carries no body; the other methods send one even when it is empty, as "{}".
  if (qstrcmp(method, "GET") != 0) {
    r.setHeader("Content-Type", "application/json;charset=UTF-8");
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  }
  r.auth = mode;
  r.bearer = bearer;
  // sendChecked() throws a BackendError for an unsuccessful status, so the lines below handle
  // successful replies.
  const HttpResponse response = co_await m_client->sendChecked(std::move(r));
  const std::optional<QJsonValue> data = json::parse(response.body);
  if (!data) throw invalidResponse();
  // Valid JSON that is not an object becomes an empty object, from which fromJson() builds an
  // empty session or user.
  co_return data->toObject();
}

QCoro::Task<void> Auth::adopt(Session session, AuthEvent event) {
  // Memory and timer come before the first suspension, so requests made while the store is writing
  // already use the new token. Listeners are told last, whether or not the write succeeded.
  m_session = session;
  scheduleRefresh();
  const ClientOptions& o = m_client->options();
  if (o.persistSession && o.sessionStorage) {
    const QString text = QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    std::optional<BackendError> error;
    try {
      co_await o.sessionStorage->setItem(m_storageKey, text);
    } catch (const BackendError& e) {
      error = e;
    }
    // The session still works for this run; only the next start will ask to sign in again.
    if (error) qCWarning(lcAuth) << "session not persisted:" << error->code() << error->details();
  }
  emit authStateChanged(event, session);
}

QCoro::Task<void> Auth::dropSession() {
  // Noted before the reset, so SignedOut is emitted just when there was a session to end. The
  // stored item is removed in either case.
  const bool had = m_session.has_value();
  // Cleared before the store is awaited, so requests made in the meantime fall back to the
  // publishable key.
  m_session.reset();
  m_refreshTimer.stop();
  const ClientOptions& o = m_client->options();
  if (o.persistSession && o.sessionStorage) {
    std::optional<BackendError> error;
    try {
      co_await o.sessionStorage->removeItem(m_storageKey);
    } catch (const BackendError& e) {
      error = e;
    }
    if (error) qCWarning(lcAuth) << "stored session not removed:" << error->code() << error->details();
  }
  if (had) emit authStateChanged(AuthEvent::SignedOut, Session());
}

void Auth::startAutoRefresh() {
  m_autoRefresh = true;
  // Arms nothing while signed out; the next adopt() does it, since the flag is now set.
  scheduleRefresh();
}

// Stops the timer-driven refresh alone: accessTokenForRequest() still renews a token that is about
// to expire.
void Auth::stopAutoRefresh() {
  m_autoRefresh = false;
  m_refreshTimer.stop();
}

void Auth::scheduleRefresh() {
  // Replaces a pending timer, so calling this repeatedly leaves one refresh scheduled, or none
  // when signed out or switched off.
  m_refreshTimer.stop();
  if (!m_autoRefresh || !m_session) return;
  const qint64 margin = m_client->options().refreshMargin.count();
  // A token with 3600 s left and a margin of 60 s is refreshed in 3,540,000 ms. The result is
  // negative once the margin has been reached.
  qint64 delayMs = (m_session->expiresAt - margin - nowSeconds()) * 1000;
  // One failure waits 1000 << 1 = 2000 ms and five wait 32,000 ms; from six on, 64,000 is cut to
  // 60,000 ms.
  if (m_refreshFailures > 0) {
    // Server unreachable: try again with a growing pause, whatever the expiry says.
    delayMs = std::min<qint64>(1000LL << std::min(m_refreshFailures, 6), 60000);
  }
  // An overdue refresh gets delay 0 and runs from the event loop. The 24-hour cap, 86,400,000 ms,
  // keeps the value within int; a longer-lived token is simply refreshed after a day.
  m_refreshTimer.start(static_cast<int>(std::clamp<qint64>(delayMs, 0, 24LL * 3600 * 1000)));
}

// Started by the timer with nobody awaiting the task, so exceptions must end here.
// performRefresh() has by then arranged the retry or the sign-out.
QCoro::Task<void> Auth::backgroundRefresh() {
  if (!m_session) co_return;
  try {
    co_await refreshShared();
  } catch (const BackendError& e) {
    qCWarning(lcAuth) << "background refresh failed:" << e.code();
  } catch (...) {
    qCWarning(lcAuth) << "background refresh failed";
  }
}

// The first caller runs the refresh and later ones wait for its outcome. Separate requests would
// present the same refresh token twice, which the server may refuse as reuse and so end the
// session.
QCoro::Task<Session> Auth::refreshShared() {
  if (!m_session) throw sessionMissing();
  if (m_refreshing) {
    co_await qCoro(this, &Auth::refreshFinished);
    if (m_refreshError) std::rethrow_exception(m_refreshError);
    if (!m_refreshResult) throw sessionMissing();
    co_return Session(*m_refreshResult);  // a copy: QCoro moves from non-const lvalues
  }
  // Set before the first suspension, so no other caller can start a second refresh.
  m_refreshing = true;
  std::exception_ptr error;
  std::optional<Session> result;
  // Failures are caught so that the flag is reset and the signal sent in every case; otherwise
  // waiting callers would never resume.
  try {
    result = co_await performRefresh();
  } catch (...) {
    error = std::current_exception();
  }
  // The flag and both outcomes are in place before the signal, because the waiters read them as
  // soon as they resume.
  m_refreshing = false;
  m_refreshError = error;
  m_refreshResult = result;
  emit refreshFinished();
  if (error) std::rethrow_exception(error);
  co_return *result;
}

// Needs a session, which refreshShared() has checked. It renews the tokens and decides what a
// failure means: retry later or sign out.
QCoro::Task<Session> Auth::performRefresh() {
  // A copy, used after the request to tell whether the session is still the one that was
  // refreshed.
  const QString token = m_session->refreshToken;
  // Carried out of the handler because co_await is not allowed inside a catch block, and signing
  // out below needs it.
  std::optional<BackendError> error;
  Session fresh;
  try {
    const QJsonObject body{{QStringLiteral("refresh_token"), token}};
    const QString query = QStringLiteral("grant_type=refresh_token");
    const auto method = "POST";
    const auto path = "token";
    const QJsonObject json = co_await call(method, path, body, query, AuthMode::ApiKey);
    fresh = completeSession(json);
    if (fresh.isNull()) throw invalidResponse();
  } catch (const BackendError& e) {
    error = e;
  }
  // False after a sign-out or a new sign-in during the request. A profile update keeps the refresh
  // token, so it still counts as the same session.
  const bool stillCurrent = m_session && m_session->refreshToken == token;
  if (error) {
    // A transient failure says nothing about the session, so it is kept and tried again after the
    // pause that m_refreshFailures gives.
    if (error->isTransient()) {
      ++m_refreshFailures;
      if (stillCurrent) scheduleRefresh();
    } else if (stillCurrent) {
      // Revoked, reused or expired: the session is over; sign out cleanly.
      m_refreshFailures = 0;
      qCInfo(lcAuth) << "refresh refused, signing out:" << error->code();
      co_await dropSession();
    }
    // Thrown after the retry or sign-out is settled, so callers have just the failure itself to
    // deal with.
    throw *error;
  }
  // Reset before adopt(), whose scheduleRefresh() would otherwise use the retry pause instead of
  // the new expiry.
  m_refreshFailures = 0;
  // A sign-in or sign-out while the refresh ran wins over its result.
  if (stillCurrent) co_await adopt(fresh, AuthEvent::TokenRefreshed);
  co_return fresh;
}

// Gives the bearer token for a request. With a margin of 60 s, a token with 300 s left is returned
// at once and one with 30 s left is refreshed first; if that refresh fails transiently, the old
// token still serves for its last 30 s.
QCoro::Task<QString> Auth::accessTokenForRequest() {
  if (!m_session) co_return m_client->publishableKey();
  // Copies, never the member itself: QCoro's co_return moves from non-const lvalues.
  if (!m_session->expiresWithin(m_client->options().refreshMargin.count())) co_return QString(m_session->accessToken);
  std::optional<BackendError> error;
  try {
    const Session s = co_await refreshShared();
    co_return s.accessToken;
  } catch (const BackendError& e) {
    error = e;
  }
  // Unreachable auth server: the current token still serves until it really expires.
  if (error->isTransient() && m_session && !m_session->expiresWithin(0)) co_return QString(m_session->accessToken);
  // Reached when the refresh was refused, the session went away meanwhile or the token has really
  // expired.
  throw *error;
}

// Picks the session for this run: one carried by the launch link wins over the stored one. A
// refused or incomplete link falls through to storage.
QCoro::Task<void> Auth::initialize(const QUrl& launchUrl) {
  const ClientOptions& o = m_client->options();
  if (o.detectSessionInUrl && urlCarriesSession(launchUrl)) {
    bool taken = false;
    try {
      taken = co_await takeSessionFromUrl(launchUrl);
    } catch (const BackendError& e) {
      qCWarning(lcAuth) << "session link refused:" << e.code();
    }
    // takeSessionFromUrl() has already adopted the session and emitted its event, so
    // InitialSession is not sent as well.
    if (taken) co_return;
  }

  Session stored;
  if (o.persistSession && o.sessionStorage) {
    std::optional<QString> text;
    try {
      text = co_await o.sessionStorage->getItem(m_storageKey);
    } catch (const BackendError& e) {
      qCWarning(lcAuth) << "stored session unreadable:" << e.code();
    }
    // Also tried when reading the new key failed, since text is empty then too.
    if (!text && !m_legacyStorageKey.isEmpty()) text = co_await takeLegacySession();
    if (text) {
      stored = Session::fromJson(QJsonDocument::fromJson(text->toUtf8()).object());
      // Text that is no usable session is deleted, so the next start does not stumble over it
      // again.
      if (stored.isNull()) co_await o.sessionStorage->removeItem(m_storageKey);
    }
  }
  if (!stored.isNull()) {
    if (stored.expiresAt == 0) stored.expiresAt = jwtExpiry(stored.accessToken);
    m_session = stored;
  }
  // Sent with a null Session too, so listeners learn that start-up found nobody signed in.
  // m_session is set first, so a listener can already make requests.
  emit authStateChanged(AuthEvent::InitialSession, stored);
  // An expired stored token is refreshed in the background; start-up does not wait for it.
  scheduleRefresh();
}

// Has two good outcomes: a session, which is adopted at once, or a user without one while
// confirmation is pending. A null session is therefore no error here, unlike in
// signInWithPassword().
QCoro::Task<AuthResponse> Auth::signUp(const QString& email, const QString& password, const QJsonObject& data,
                                       const QString& redirectTo) {
  QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
  if (!data.isEmpty()) body.insert(QStringLiteral("data"), data);
  const QString query =
      redirectTo.isEmpty() ? QString() : QStringLiteral("redirect_to=") + encodeQueryValue(redirectTo);
  const auto method = "POST";
  const auto path = "signup";
  const QJsonObject json = co_await call(method, path, body, query, AuthMode::ApiKey);
  AuthResponse r;
  const Session s = completeSession(json);
  if (!s.isNull()) {
    r.session = s;
    r.user = s.user;
    co_await adopt(s, AuthEvent::SignedIn);
  } else {
    // Confirmation pending: the server answers with the user alone.
    r.user = User::fromJson(json.value(QLatin1String("user")).isObject() ? json.value(QLatin1String("user")).toObject()
                                                                         : json);
  }
  co_return r;
}

QCoro::Task<Session> Auth::signInWithPassword(const QString& email, const QString& password) {
  const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
  const QString query = QStringLiteral("grant_type=password");
  const auto method = "POST";
  const auto path = "token";
  const QJsonObject json = co_await call(method, path, body, query, AuthMode::ApiKey);
  const Session s = completeSession(json);
  if (s.isNull()) throw invalidResponse();
  // Failures counted for an earlier session must not delay the refresh of this one, which adopt()
  // schedules.
  m_refreshFailures = 0;
  co_await adopt(s, AuthEvent::SignedIn);
  co_return s;
}

// Ends the session on the server and, except for Others, here as well. Does nothing when signed
// out.
QCoro::Task<void> Auth::signOut(SignOutScope scope) {
  if (!m_session) co_return;
  QString token;
  try {
    // The logout request needs a token the server accepts, so one near expiry is renewed first. If
    // that fails, the current token is tried as it is.
    token = co_await accessTokenForRequest();
  } catch (const BackendError&) {
    token = m_session ? m_session->accessToken : QString();
  }
  if (!m_session) co_return;  // the refresh found the session already revoked

  const QString scopeName = scope == SignOutScope::Global  ? QStringLiteral("global")
                            : scope == SignOutScope::Local ? QStringLiteral("local")
                                                           : QStringLiteral("others");
  std::optional<BackendError> error;
  try {
    const QString query = QStringLiteral("scope=") + scopeName;
    const QJsonObject noBody;
    const auto method = "POST";
    const auto path = "logout";
    // Explicit sends this very token, so the client does not ask for one again and start another
    // refresh.
    co_await call(method, path, noBody, query, AuthMode::Explicit, token);
  } catch (const BackendError& e) {
    error = e;
  }
  // Others ends the user's sessions elsewhere, so this one stays.
  if (scope != SignOutScope::Others) co_await dropSession();
  // A session the server no longer knows is signed out already; anything else is reported,
  // after the local sign-out, so the user is never stuck signed in.
  if (error && error->status() != 401 && error->status() != 403 && error->status() != 404) {
    qCWarning(lcAuth) << "sign-out not confirmed by the server:" << error->code();
    // For Others nothing changed locally, so the caller must learn of the failure. For the other
    // scopes the user is signed out here and the log line is enough.
    if (scope == SignOutScope::Others) throw *error;
  }
}

// Refreshes even a token that is still fresh, or joins a refresh already running.
QCoro::Task<Session> Auth::refreshSession() { co_return co_await refreshShared(); }

// Trades a refresh token from outside for a session without touching m_session; setSession()
// adopts the result. It stays apart from refreshShared(), which works on the current session's
// token.
QCoro::Task<Session> Auth::exchangeRefreshToken(const QString& refreshToken) {
  const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
  const QString query = QStringLiteral("grant_type=refresh_token");
  const auto method = "POST";
  const auto path = "token";
  const QJsonObject json = co_await call(method, path, body, query, AuthMode::ApiKey);
  const Session s = completeSession(json);
  if (s.isNull()) throw invalidResponse();
  co_return s;
}

QCoro::Task<Session> Auth::setSession(const QString& accessToken, const QString& refreshToken) {
  const qint64 exp = jwtExpiry(accessToken);
  // An expiry of 0 also catches text that is no JWT, before a request is made.
  if (exp == 0 || refreshToken.isEmpty())
    throw BackendError(0, QStringLiteral("invalid_session"), QStringLiteral("Sessão inválida"));
  Session s;
  // An expired access token can still be replaced through its refresh token. A live one is
  // confirmed by fetching its user, which throws if the server refuses it, so a bad pair leaves
  // the current session alone.
  if (exp - nowSeconds() <= 0) {
    s = co_await exchangeRefreshToken(refreshToken);
  } else {
    s.user = co_await getUser(accessToken);
    s.accessToken = accessToken;
    s.refreshToken = refreshToken;
    s.tokenType = QStringLiteral("bearer");
    s.expiresAt = exp;
    s.expiresIn = exp - nowSeconds();
  }
  m_refreshFailures = 0;
  co_await adopt(s, AuthEvent::SignedIn);
  co_return s;
}

QCoro::Task<User> Auth::getUser() {
  if (!m_session) throw sessionMissing();
  const QString token = co_await accessTokenForRequest();
  // The refresh inside accessTokenForRequest() may have taken time, and a sign-out may have
  // happened meanwhile.
  if (!m_session) throw sessionMissing();
  co_return co_await getUser(token);
}

// Asks the server who owns the given token. The session is neither needed nor changed, so this
// also serves tokens not yet adopted.
QCoro::Task<User> Auth::getUser(const QString& accessToken) {
  const QJsonObject noBody;
  const QString noQuery;
  const auto method = "GET";
  const auto path = "user";
  const QJsonObject json = co_await call(method, path, noBody, noQuery, AuthMode::Explicit, accessToken);
  const User u = User::fromJson(json);
  if (u.isNull()) throw invalidResponse();
  co_return u;
}

// Sends just the attributes that are set; an unset one is left out of the body, so it is not
// mistaken for an empty value.
QCoro::Task<User> Auth::updateUser(const UserAttributes& attributes) {
  if (!m_session) throw sessionMissing();
  QJsonObject body;
  if (attributes.email) body.insert(QStringLiteral("email"), *attributes.email);
  if (attributes.password) body.insert(QStringLiteral("password"), *attributes.password);
  if (attributes.data) body.insert(QStringLiteral("data"), *attributes.data);
  const QString token = co_await accessTokenForRequest();
  if (!m_session) throw sessionMissing();
  const QString noQuery;
  const auto method = "PUT";
  const auto path = "user";
  const QJsonObject json = co_await call(method, path, body, noQuery, AuthMode::Explicit, token);
  const User u = User::fromJson(json);
  if (u.isNull()) throw invalidResponse();
  // Starts from the session as it is now, not as it was before the request, so tokens renewed
  // meanwhile are kept and just the user is replaced.
  if (m_session) {
    Session s = *m_session;
    s.user = u;
    co_await adopt(s, AuthEvent::UserUpdated);
  }
  co_return u;
}

// Only asks the server to start the recovery. The session arrives later, through verifyOtp() or a
// link, with the PasswordRecovery event.
QCoro::Task<void> Auth::resetPasswordForEmail(const QString& email, const QString& redirectTo) {
  const QString query =
      redirectTo.isEmpty() ? QString() : QStringLiteral("redirect_to=") + encodeQueryValue(redirectTo);
  const QJsonObject body{{QStringLiteral("email"), email}};
  const auto method = "POST";
  const auto path = "recover";
  co_await call(method, path, body, query, AuthMode::ApiKey);
}

// The token hash identifies the request by itself, so no email is sent with it; the overload below
// pairs a typed code with its email.
QCoro::Task<AuthResponse> Auth::verifyOtp(const QString& tokenHash, OtpType type) {
  QJsonObject body;
  body.insert(QLatin1String("type"), otpTypeName(type));
  body.insert(QLatin1String("token_hash"), tokenHash);
  co_return co_await verifyBody(body, type);
}

QCoro::Task<AuthResponse> Auth::verifyOtp(const QString& email, const QString& code, OtpType type) {
  QJsonObject body;
  body.insert(QLatin1String("type"), otpTypeName(type));
  body.insert(QLatin1String("email"), email);
  body.insert(QLatin1String("token"), code);
  co_return co_await verifyBody(body, type);
}

QCoro::Task<AuthResponse> Auth::verifyBody(QJsonObject body, OtpType type) {
  const QString noQuery;
  const auto method = "POST";
  const auto path = "verify";
  const QJsonObject json = co_await call(method, path, body, noQuery, AuthMode::ApiKey);
  AuthResponse r;
  const Session s = completeSession(json);
  if (!s.isNull()) {
    r.session = s;
    r.user = s.user;
    m_refreshFailures = 0;
    // Recovery signs the user in like the other types, but its own event lets the application ask
    // for a new password.
    const AuthEvent event = type == OtpType::Recovery ? AuthEvent::PasswordRecovery : AuthEvent::SignedIn;
    co_await adopt(s, event);
  } else if (json.value(QLatin1String("user")).isObject()) {
    r.user = User::fromJson(json.value(QLatin1String("user")).toObject());
  }
  // A reply with neither session nor user raises no error; r is then returned as constructed.
  co_return r;
}

// Error parameters count too, so that initialize() passes a failed link on and its reason is
// logged. An ordinary fragment such as "#section" gives false.
bool Auth::urlCarriesSession(const QUrl& url) {
  if (!url.hasFragment()) return false;
  const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
  return fragment.hasQueryItem(QStringLiteral("access_token")) ||
         fragment.hasQueryItem(QStringLiteral("error_description")) ||
         fragment.hasQueryItem(QStringLiteral("error_code"));
}

// Gives true once the link's session is adopted and false when the link holds no complete token
// pair. Throws when it carries an error or its token is refused.
QCoro::Task<bool> Auth::takeSessionFromUrl(const QUrl& url) {
  if (!url.hasFragment()) co_return false;
  const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
  auto item = [&fragment](const char* key) {
    // Fragment values are form-encoded: + stands for a space in the error texts.
    QString v = fragment.queryItemValue(QLatin1String(key), QUrl::FullyEncoded);
    // Done before percent-decoding, so an encoded plus survives: "a+b%2Bc" becomes "a b+c".
    v.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(v.toUtf8());
  };
  const QString errorDescription = item("error_description");
  const QString errorCode = item("error_code");
  if (!errorDescription.isEmpty() || !errorCode.isEmpty()) {
    throw BackendError(0, errorCode.isEmpty() ? item("error") : errorCode,
                       errorDescription.isEmpty() ? item("error") : errorDescription);
  }
  const QString access = item("access_token");
  const QString refresh = item("refresh_token");
  if (access.isEmpty() || refresh.isEmpty()) co_return false;

  Session s;
  s.accessToken = access;
  s.refreshToken = refresh;
  s.tokenType = item("token_type").isEmpty() ? QStringLiteral("bearer") : item("token_type");
  s.expiresIn = item("expires_in").toLongLong();
  s.expiresAt = item("expires_at").toLongLong();
  // Without expires_at, a positive expires_in counts from now, and failing that the token's exp
  // claim decides. Missing or non-numeric text has already become 0 above.
  if (s.expiresAt == 0) s.expiresAt = s.expiresIn > 0 ? nowSeconds() + s.expiresIn : jwtExpiry(access);
  // The link holds no user, so it is fetched. This also proves that the server accepts the token
  // before it replaces the current session.
  s.user = co_await getUser(access);
  m_refreshFailures = 0;
  const AuthEvent event = item("type") == QLatin1String("recovery") ? AuthEvent::PasswordRecovery : AuthEvent::SignedIn;
  co_await adopt(s, event);
  co_return true;
}

}  // namespace supabase
