#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "services/account/auth_session.h"
#include "services/account/multi_account_service.h"

namespace brivanta {

class AuthStateTracker;
class ProfileService;

// The one owner of the accounts saved on this computer: it follows the backend client's
// authentication states and keeps the stored tokens of saved accounts current, and it records
// an account after a sign-in. Screens hand it a session and never read its tokens.
// Failures reach callers as AppError (kind CredentialStore for the secure store).
class SavedAccountsService : public QObject {
  Q_OBJECT
 public:
  // Starts following `authState` at once, beginning with the session the client holds now.
  SavedAccountsService(AuthStateTracker* authState, ProfileService* profiles, QObject* parent = nullptr);

  // Adds or replaces the account of a session just signed in, named after its profile
  // ("Usuário" without a name).
  QCoro::Task<void> rememberSignIn(AuthSession session);
  // Rewrites the stored tokens of the session's account when that account is saved; never
  // adds one. Nothing without a refresh token or an e-mail.
  QCoro::Task<bool> persistUpdatedTokens(AuthSession session);

  QCoro::Task<QList<SavedAccount>> accounts();
  QCoro::Task<void> forget(QString email);
  // Keeps the account a session belongs to switchable before leaving it: rewrites its saved
  // tokens (an empty refresh token included), which also moves it to the end of the list.
  // Nothing when the e-mail is empty or not saved.
  QCoro::Task<bool> keepSwitchable(AuthSession session);
  // Stores `account` (e-mail, name, picture) with a new session text, or without one when
  // its session is dead.
  QCoro::Task<void> storeSession(SavedAccount account, std::optional<QString> sessionJson);

 signals:
  // A write the service started on its own failed (the user is not told; logged).
  void persistFailed(const QString& message);

 private:
  void onAuthState(AuthChange event, const AuthSession& session);

  QPointer<ProfileService> m_profiles;
};

}  // namespace brivanta
