/*
 * Keeps the tokens of saved accounts in step with the current session and gives the app its
 * operations on the list. States from the tracker go through onAuthState to persistUpdatedTokens,
 * which changes only an account already saved; rememberSignIn and storeSession can also add one.
 * MultiAccountService does the storing and its lock puts overlapping calls in order.
 */
#include "services/account/saved_accounts_service.h"

#include <QDebug>

#include "services/backend/app_error.h"
#include "services/account/auth_state.h"
#include "services/account/profile_service.h"

namespace brivanta {

namespace {

// Runs a store operation, turning a credential-store failure into the app's error.
template <typename T>
QCoro::Task<T> storeCall(QCoro::Task<T> call) {
  // A task's exception surfaces where it is awaited, so the await must sit inside this try, while
  // callers may create the task outside it.
  try {
    co_return co_await std::move(call);
  } catch (const SecureStoreError& e) {
    throw AppError(
        AppError::Kind::CredentialStore,
        QStringLiteral("Não foi possível acessar o armazenamento seguro de credenciais: %1").arg(e.message()));
  }
}

}  // namespace

SavedAccountsService::SavedAccountsService(AuthStateTracker* authState, ProfileService* profiles, QObject* parent)
    : QObject(parent), m_profiles(profiles) {
  if (!authState) return;
  // The client's session now, once; then every reported state. Replaying the tracker's last
  // state as well would store the same tokens twice.
  const AuthSession current = authState->currentSession();
  // onAuthState ignores the event, so only the session matters here.
  if (!current.isNull()) onAuthState(AuthChange::InitialSession, current);
  connect(authState, &AuthStateTracker::stateChanged, this, &SavedAccountsService::onAuthState);
}

void SavedAccountsService::onAuthState(AuthChange, const AuthSession& session) {
  // Without a session nothing is written, and the saved account keeps its last tokens.
  if (session.isNull()) return;
  QPointer<SavedAccountsService> self(this);
  // The lambda captures nothing: parameters are copied into the coroutine's frame, while captures
  // would die with the temporary closure at the first suspension. Nobody awaits the task, so a
  // storage failure has to be handled inside it.
  [](QPointer<SavedAccountsService> self, AuthSession session) -> QCoro::Task<void> {
    try {
      if (self) co_await self->persistUpdatedTokens(std::move(session));
    } catch (const AppError& e) {
      qWarning().noquote() << "[SavedAccountsService] saved account not updated:" << e.message();
      // Checked again because the service may have been destroyed during the wait.
      if (self) emit self->persistFailed(e.message());
    }
  }(self, session);
}

QCoro::Task<bool> SavedAccountsService::persistUpdatedTokens(AuthSession session) {
  // Writing an empty refresh token would replace the stored one. False also comes back when the
  // e-mail is not in the list.
  if (session.refreshToken.isEmpty() || session.user.email.isEmpty()) co_return false;
  auto call = MultiAccountService::updateTokens(session.user.email, session.accessToken, session.refreshToken);
  co_return co_await storeCall(std::move(call));
}

QCoro::Task<void> SavedAccountsService::rememberSignIn(AuthSession session) {
  if (session.isNull() || session.user.email.isEmpty()) throw AppError::notSignedIn();
  std::optional<ProfileSummary> profile;
  // If this read fails, its error goes to the caller and nothing is saved.
  if (m_profiles) profile = co_await m_profiles->getProfileSummary(session.user.id);
  SavedAccount account;
  account.email = session.user.email;
  const QString fullName = profile ? profile->fullName.value_or(QString()) : QString();
  // A missing profile, a null name and an empty name all end up as "Usuário".
  account.name = fullName.isEmpty() ? QStringLiteral("Usuário") : fullName;
  if (profile) account.avatarUrl = profile->avatarUrl;
  account.sessionJson = SavedAccount::sessionText(session.accessToken, session.refreshToken);
  // An entry with the same e-mail is replaced and moves to the end of the list, so signing in
  // again leaves no duplicate.
  auto call = MultiAccountService::saveAccount(std::move(account));
  co_await storeCall(std::move(call));
}

QCoro::Task<QList<SavedAccount>> SavedAccountsService::accounts() {
  auto call = MultiAccountService::getSavedAccounts();
  co_return co_await storeCall(std::move(call));
}

// An e-mail that is not saved is no error; the list is written back with the same entries.
QCoro::Task<void> SavedAccountsService::forget(QString email) {
  auto call = MultiAccountService::removeAccount(std::move(email));
  co_await storeCall(std::move(call));
}

// False means that nothing was stored: the session is null or has no e-mail, or the account is not
// saved.
QCoro::Task<bool> SavedAccountsService::keepSwitchable(AuthSession session) {
  if (session.isNull() || session.user.email.isEmpty()) co_return false;
  auto call = MultiAccountService::updateTokens(session.user.email, session.accessToken, session.refreshToken);
  co_return co_await storeCall(std::move(call));
}

QCoro::Task<void> SavedAccountsService::storeSession(SavedAccount account, std::optional<QString> sessionJson) {
  // Nothing here keeps the entry but drops its tokens; it replaces whatever the given account
  // carried.
  account.sessionJson = std::move(sessionJson);
  auto call = MultiAccountService::saveAccount(std::move(account));
  co_await storeCall(std::move(call));
}

}  // namespace brivanta
