#include "screens/auth_link_states.h"

#include <QDebug>

#include "supabase/backend_error.h"

namespace brivanta::screens {

QString authFailureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const supabase::BackendError& e) {
    // A failure that never reached the service is not an authentication error.
    if (!e.isNetworkError() && !e.isTimeout() && !e.isCancelled() && !e.message().isEmpty()) return e.message();
  } catch (...) {
  }
  return QStringLiteral("Erro inesperado. Tente novamente.");
}

QString confirmationError(const QString& password, const QString& confirmation) {
  return confirmation != password ? QStringLiteral("As senhas não correspondem.") : QString();
}

ForgotPasswordState::ForgotPasswordState(supabase::Auth* auth, QUrl redirect, QObject* parent)
    : QObject(parent), m_auth(auth), m_redirect(std::move(redirect)) {}

QCoro::Task<void> ForgotPasswordState::_sendResetEmail(QString email) {
  if (m_busy) co_return;
  const QString address = email.trimmed();
  QPointer<ForgotPasswordState> self(this);
  m_busy = true;
  emit changed();
  std::exception_ptr error;
  try {
    if (!m_auth) throw std::runtime_error("no backend client");
    co_await m_auth->resetPasswordForEmail(address, m_redirect.toString());
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  m_busy = false;
  if (!error) {
    m_sent = true;
    m_sentEmail = address;
  }
  emit changed();
  if (error) emit failed(authFailureText(error));
}

UpdatePasswordState::UpdatePasswordState(supabase::Auth* auth, QObject* parent) : QObject(parent), m_auth(auth) {}

QCoro::Task<void> UpdatePasswordState::_updatePassword(QString password) {
  if (m_busy) co_return;
  QPointer<UpdatePasswordState> self(this);
  m_busy = true;
  emit changed();
  std::exception_ptr error;
  try {
    if (!m_auth) throw std::runtime_error("no backend client");
    supabase::UserAttributes attributes;
    attributes.password = password;
    co_await m_auth->updateUser(attributes);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  m_busy = false;
  emit changed();
  if (error) emit failed(authFailureText(error));
  else emit succeeded();
}

ConfirmEmailState::ConfirmEmailState(supabase::Auth* auth, QString tokenHash, supabase::OtpType type, QObject* parent)
    : QObject(parent), m_auth(auth), m_tokenHash(std::move(tokenHash)), m_type(type) {}

QCoro::Task<void> ConfirmEmailState::_confirm() {
  if (m_busy || m_confirmed) co_return;
  QPointer<ConfirmEmailState> self(this);
  m_busy = true;
  m_failed = false;
  emit changed();
  bool ok = false;
  try {
    if (!m_auth) throw std::runtime_error("no backend client");
    co_await m_auth->verifyOtp(m_tokenHash, m_type);
    ok = true;
  } catch (const supabase::BackendError& e) {
    qWarning().noquote() << "[ConfirmEmailScreen] link refused:" << e.code();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ConfirmEmailScreen] verification failed:" << e.what();
  }
  if (!self) co_return;
  m_busy = false;
  m_confirmed = ok;
  m_failed = !ok;
  emit changed();
}

}  // namespace brivanta::screens
