#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoroTask>

#include "services/account/auth_session.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The terms a new account accepts, kept with the account.
struct TermsAcceptance {
  QString version;
  QDateTime acceptedAt;
};

// Signing in and out, new accounts, password resets and e-mail links over the backend
// client's own session. Failures come as AppError whose message is the Portuguese text the
// sign-in and password pages show as it is.
class AuthService : public QObject {
  Q_OBJECT
 public:
  explicit AuthService(supabase::Client* client, QObject* parent = nullptr);

  // The client holds the new session and reports it; the gate follows that report.
  QCoro::Task<AuthSession> signIn(QString email, QString password);
  // A null session means the address must be confirmed from its mail first.
  QCoro::Task<AuthSession> signUp(QString email, QString password, QJsonObject data);
  // The same, keeping the accepted terms in the account's metadata.
  QCoro::Task<AuthSession> signUpWithTerms(QString email, QString password, TermsAcceptance terms);
  // The reset mail for `email`, its link leading to `redirectTo`.
  QCoro::Task<void> requestPasswordReset(QString email, QString redirectTo);
  // The signed-in user's new password.
  QCoro::Task<void> updatePassword(QString password);
  // Redeems the one-time token of an e-mail link.
  QCoro::Task<void> verifyEmail(QString tokenHash, EmailLinkKind type);
  // Redeems the 6-digit code of `email`'s password-reset mail: the client then holds a
  // recovery session and reports it, as a followed link does.
  QCoro::Task<void> verifyRecoveryCode(QString email, QString code);
  QCoro::Task<void> signOut();

  std::optional<AuthUser> currentUser() const;

  // The sign-in and sign-up text for a backend message (exact texts the forms show).
  static QString signInErrorText(const QString& backendMessage);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
