#pragma once

#include "supabase/backend_error.h"
#include "supabase/http.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>

namespace supabase {

class Client;

struct User {
  QString id;
  QString email;
  QJsonObject userMetadata;
  QJsonObject appMetadata;
  QJsonObject json;  // the whole user object as the server sent it

  bool isNull() const { return id.isEmpty(); }
  static User fromJson(const QJsonObject& json);
};

// The signed-in state. Stored as the server's session JSON, so the stored form is the one
// every client of the backend understands.
struct Session {
  QString accessToken;
  QString refreshToken;
  QString tokenType;
  qint64 expiresIn = 0;
  qint64 expiresAt = 0;  // unix seconds
  User user;

  bool isNull() const { return accessToken.isEmpty(); }
  bool expiresWithin(qint64 seconds) const;
  QJsonObject toJson() const;
  // A null Session when the object lacks access_token, refresh_token or expires_in/at.
  static Session fromJson(const QJsonObject& json);
};

enum class AuthEvent {
  InitialSession,  // after initialize(): the stored session, or a null one
  SignedIn,
  SignedOut,
  TokenRefreshed,
  UserUpdated,
  PasswordRecovery,  // signed in through a password-recovery link or token
};

enum class SignOutScope { Global, Local, Others };

// One-time-token kinds of verifyOtp().
enum class OtpType { Signup, Invite, MagicLink, Recovery, EmailChange, Email };

struct AuthResponse {
  User user;
  Session session;  // null when the server answered without one (e.g. confirmation pending)
};

struct UserAttributes {
  std::optional<QString> email;
  std::optional<QString> password;
  std::optional<QJsonObject> data;  // merged into user_metadata; a key set to null is removed
};

// The auth half of the client: `client.auth()`. The current session lives here; every other
// service asks it for the access token, which it refreshes shortly before expiry.
class Auth : public QObject {
  Q_OBJECT
 public:
  explicit Auth(Client* client);
  ~Auth() override;

  // Loads the stored session (emitting InitialSession) unless launchUrl carries session tokens
  // in its fragment, which are then taken (SignedIn / PasswordRecovery). A stored session
  // whose token has expired is refreshed in the background.
  QCoro::Task<void> initialize(const QUrl& launchUrl = {});

  QCoro::Task<AuthResponse> signUp(const QString& email, const QString& password, const QJsonObject& data = {},
                                   const QString& redirectTo = {});
  QCoro::Task<Session> signInWithPassword(const QString& email, const QString& password);
  // Revokes the session on the server (ignoring a session the server no longer knows) and,
  // except for Others, drops it locally even when the server cannot be reached.
  QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global);
  // Rotates the current refresh token. A token the server refuses (revoked, reused, expired
  // session) signs out and throws the server's error.
  QCoro::Task<Session> refreshSession();
  // Exchanges a refresh token for a new session without touching the current one (saved
  // accounts refresh their own sessions).
  QCoro::Task<Session> exchangeRefreshToken(const QString& refreshToken);
  // Adopts the given tokens: refreshes when the access token has expired, else reads the user.
  QCoro::Task<Session> setSession(const QString& accessToken, const QString& refreshToken);
  QCoro::Task<User> getUser();                            // with the current access token
  QCoro::Task<User> getUser(const QString& accessToken);  // with the given one
  QCoro::Task<User> updateUser(const UserAttributes& attributes);
  QCoro::Task<void> resetPasswordForEmail(const QString& email, const QString& redirectTo = {});
  QCoro::Task<AuthResponse> verifyOtp(const QString& tokenHash, OtpType type);
  // The code a mail carries, typed by the user: the backend counts the wrong ones per address.
  QCoro::Task<AuthResponse> verifyOtp(const QString& email, const QString& code, OtpType type);
  // Takes the session of an incoming authentication link (implicit flow: tokens in the
  // fragment). Returns false when the link carries none; throws the link's error
  // (error_code / error_description) when it carries one.
  QCoro::Task<bool> takeSessionFromUrl(const QUrl& url);
  static bool urlCarriesSession(const QUrl& url);

  std::optional<Session> session() const;
  std::optional<User> user() const;
  QString storageKey() const { return m_storageKey; }

  // The token for a request: the access token, refreshed first when it expires within the
  // refresh margin, or the publishable key when signed out.
  QCoro::Task<QString> accessTokenForRequest();
  // The token services authorise with right now, without refreshing.
  QString currentToken() const;

  void startAutoRefresh();
  void stopAutoRefresh();

  static QString otpTypeName(OtpType type);
  static qint64 jwtExpiry(const QString& jwt);  // `exp` claim, 0 when unreadable
  // Where a client of `url` with `publishableKey` keeps its session unless told otherwise:
  // "sb-" + the host's first label + "-auth-token-" + a digest of the whole address and key.
  static QString defaultStorageKey(const QUrl& url, const QString& publishableKey);

 signals:
  void authStateChanged(supabase::AuthEvent event, const supabase::Session& session);

 private:
  QCoro::Task<AuthResponse> verifyBody(QJsonObject body, OtpType type);
  QCoro::Task<QJsonObject> call(const char* method, const char* path, QJsonObject body, QString query, AuthMode mode,
                                QString bearer = {});
  QCoro::Task<Session> refreshShared();
  QCoro::Task<Session> performRefresh();
  QCoro::Task<void> adopt(Session session, AuthEvent event);
  QCoro::Task<void> dropSession();
  QCoro::Task<void> backgroundRefresh();
  void scheduleRefresh();
  Session completeSession(const QJsonObject& json) const;
  // The session under the key of earlier versions (the host's first label alone), moved to
  // this server's key when it is this server's; none otherwise.
  QCoro::Task<std::optional<QString>> takeLegacySession();

  Client* m_client;
  QString m_storageKey;
  QString m_legacyStorageKey;
  std::optional<Session> m_session;
  QTimer m_refreshTimer;
  bool m_autoRefresh = true;
  bool m_refreshing = false;
  int m_refreshFailures = 0;
  std::exception_ptr m_refreshError;
  std::optional<Session> m_refreshResult;

 signals:
  void refreshFinished();  // internal: wakes callers waiting on a shared refresh
};

}  // namespace supabase

Q_DECLARE_METATYPE(supabase::Session)
Q_DECLARE_METATYPE(supabase::AuthEvent)
