/*
 * Runs the account requests behind three auth pages as coroutines on the AuthService: asking for a
 * reset mail and redeeming its code, setting a new password, and confirming an e-mail link. Each
 * request refuses to start while its own object is busy, raises m_busy, emits changed(), awaits
 * the service and then publishes the outcome through flags and signals. The service and the state
 * object are both held by QPointer, because either may be destroyed during the wait.
 */
#include "screens/auth_link_states.h"

#include <QDebug>

#include "services/backend/app_error.h"

namespace brivanta::screens {

namespace {
const QString kUnexpected = QStringLiteral("Erro inesperado. Tente novamente.");
}

QString confirmationError(const QString& password, const QString& confirmation) {
  return confirmation != password ? QStringLiteral("As senhas não correspondem.") : QString();
}

ForgotPasswordState::ForgotPasswordState(AuthService* auth, QUrl redirect, QObject* parent)
    : QObject(parent), m_auth(auth), m_redirect(std::move(redirect)) {}

// A failed repeat leaves m_sent and m_sentEmail from an earlier success alone, so a code from that
// mail can still be entered.
QCoro::Task<void> ForgotPasswordState::sendResetEmail(QString email) {
  if (m_busy) co_return;
  const QString address = email.trimmed();
  QPointer<ForgotPasswordState> self(this);
  m_busy = true;
  emit changed();
  QPointer<AuthService> auth = m_auth;
  const QString redirect = m_redirect.toString();
  std::optional<QString> error;
  try {
    if (!auth) throw AppError(AppError::Kind::Cancelled, kUnexpected);
    co_await auth->requestPasswordReset(address, redirect);
  } catch (const AppError& e) {
    error = e.message();
  }
  // The page may have closed during the wait; no member may be touched before this test.
  if (!self) co_return;
  m_busy = false;
  if (!error) {
    m_sent = true;
    m_sentEmail = address;
  }
  emit changed();
  // Emitted after changed(), so a listener that hears the failure already finds busy() false.
  if (error) emit failed(*error);
}

// The length is tested before the characters: "12 34 56" passes, "12345" gets the length message
// and "12a456" the digits-only one. The range test admits ASCII digits only, where QChar::isDigit
// would also take those of other scripts.
QString ForgotPasswordState::codeError(const QString& code) {
  QString digits = code;
  digits.remove(QLatin1Char(' '));
  if (digits.size() != 6) return QStringLiteral("O código tem 6 dígitos.");
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QStringLiteral("O código tem só números.");
  return {};
}

// Does nothing before a mail has gone out or once a code was accepted. The code is checked against
// m_sentEmail, the address of the last successful request.
QCoro::Task<void> ForgotPasswordState::verifyCode(QString code) {
  if (m_busy || !m_sent || m_codeAccepted) co_return;
  code.remove(QLatin1Char(' '));
  QPointer<ForgotPasswordState> self(this);
  m_busy = true;
  emit changed();
  QPointer<AuthService> auth = m_auth;
  const QString email = m_sentEmail;
  std::optional<QString> error;
  try {
    if (!auth) throw AppError(AppError::Kind::Cancelled, kUnexpected);
    co_await auth->verifyRecoveryCode(email, code);
  } catch (const AppError& e) {
    error = e.message();
  }
  if (!self) co_return;
  m_busy = false;
  m_codeAccepted = !error;
  emit changed();
  if (error) emit failed(*error);
}

UpdatePasswordState::UpdatePasswordState(AuthService* auth, QObject* parent) : QObject(parent), m_auth(auth) {}

QCoro::Task<void> UpdatePasswordState::updatePassword(QString password) {
  if (m_busy) co_return;
  QPointer<UpdatePasswordState> self(this);
  m_busy = true;
  emit changed();
  QPointer<AuthService> auth = m_auth;
  std::optional<QString> error;
  try {
    if (!auth) throw AppError(AppError::Kind::Cancelled, kUnexpected);
    co_await auth->updatePassword(password);
  } catch (const AppError& e) {
    error = e.message();
  }
  if (!self) co_return;
  m_busy = false;
  emit changed();
  if (error) emit failed(*error);
  else emit succeeded();
}

ConfirmEmailState::ConfirmEmailState(AuthService* auth, QString tokenHash, EmailLinkKind type, QObject* parent)
    : QObject(parent), m_auth(auth), m_tokenHash(std::move(tokenHash)), m_type(type) {}

// A failure clears the way for another try, which resets m_failed first; a success blocks further
// calls. There is no message signal here: the reason goes to the log and the page sees only the
// flags.
QCoro::Task<void> ConfirmEmailState::confirm() {
  if (m_busy || m_confirmed) co_return;
  QPointer<ConfirmEmailState> self(this);
  m_busy = true;
  m_failed = false;
  emit changed();
  QPointer<AuthService> auth = m_auth;
  const QString tokenHash = m_tokenHash;
  const EmailLinkKind type = m_type;
  bool ok = false;
  try {
    if (!auth) throw AppError(AppError::Kind::Cancelled, kUnexpected);
    co_await auth->verifyEmail(tokenHash, type);
    ok = true;
  } catch (const AppError& e) {
    if (e.backendError()) qWarning().noquote() << "[ConfirmEmailScreen] link refused:" << e.backendCode();
    else qWarning().noquote() << "[ConfirmEmailScreen] verification failed:" << e.message();
  }
  if (!self) co_return;
  m_busy = false;
  m_confirmed = ok;
  m_failed = !ok;
  emit changed();
}

}  // namespace brivanta::screens
