#include "screens/login_state.h"

#include <QDateTime>
#include <QDebug>

#include "services/account/auth_service.h"
#include "services/account/saved_accounts_service.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"

namespace brivanta::screens {

namespace {
const QString kUnexpected = QStringLiteral("Erro inesperado. Tente novamente.");
}

LoginState::LoginState(AuthService* auth, SavedAccountsService* accounts, QObject* parent)
    : QObject(parent), m_auth(auth), m_accounts(accounts) {}

void LoginState::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  emit changed();
}

QCoro::Task<LoginState::SignInResult> LoginState::signIn(QString email, QString password) {
  if (m_busy) co_return SignInResult::Refused;
  if (!m_auth) {
    emit failed(kUnexpected);
    co_return SignInResult::Refused;
  }
  QPointer<LoginState> self(this);
  QPointer<AuthService> auth = m_auth;
  QPointer<SavedAccountsService> accounts = m_accounts;
  setBusy(true);
  AuthSession session;
  try {
    session = co_await auth->signIn(email, password);
  } catch (const AppError& e) {
    if (self) {
      self->setBusy(false);
      emit self->failed(e.message());
    }
    co_return SignInResult::Refused;
  }
  if (session.isNull() || session.user.isNull()) {
    if (self) self->setBusy(false);
    co_return SignInResult::Refused;
  }
  co_return co_await remember(self, accounts, session);
}

QCoro::Task<LoginState::SignInResult> LoginState::remember(QPointer<LoginState> self,
                                                           QPointer<SavedAccountsService> accounts,
                                                           AuthSession session) {
  // The client holds the session now and the gate moves on, which may delete this state.
  bool saved = false;
  try {
    if (!accounts) throw AppError(AppError::Kind::Cancelled, QStringLiteral("Aplicativo encerrado."));
    co_await accounts->rememberSignIn(session);
    saved = true;
  } catch (const AppError& e) {
    // The sign-in itself worked; SavedNowhere below lets the caller tell the user.
    qWarning().noquote() << "[LoginScreen] account not saved on this computer:" << errorText(e);
  }
  if (self) self->setBusy(false);
  co_return saved ? SignInResult::Saved : SignInResult::SavedNowhere;
}

QCoro::Task<LoginState::SignInResult> LoginState::submitSignUp(QString email, QString password) {
  if (m_busy) co_return SignInResult::Refused;
  if (!m_auth) {
    emit failed(kUnexpected);
    co_return SignInResult::Refused;
  }
  QPointer<LoginState> self(this);
  QPointer<AuthService> auth = m_auth;
  QPointer<SavedAccountsService> accounts = m_accounts;
  const QString address = email.trimmed();
  const TermsAcceptance terms{kTermsVersion, QDateTime::currentDateTimeUtc()};
  setBusy(true);
  AuthSession session;
  try {
    session = co_await auth->signUpWithTerms(address, password, terms);
  } catch (const AppError& e) {
    if (self) {
      self->setBusy(false);
      emit self->failed(e.message());
    }
    co_return SignInResult::Refused;
  }
  // With a session the account is signed in: kept on this computer as a sign-in keeps it, busy
  // until then, so a second press cannot sign the same address up again.
  if (!session.isNull() && !session.user.isNull()) co_return co_await remember(self, accounts, session);
  if (!self) co_return SignInResult::AwaitingConfirmation;
  // Without one the address waits for its mail.
  m_confirmationEmail = address;
  m_busy = false;
  emit changed();
  co_return SignInResult::AwaitingConfirmation;
}

}  // namespace brivanta::screens
