/*
 * Runs the sign-in, sign-up, password and email-verification requests against the backend client
 * and turns their failures into AppError with a text for the user. The request methods share one
 * course: copy the client pointer, throw if it is null, build the request, then await it through
 * backend::call. What differs is the error mapper handed to that call: sign-in and sign-up
 * translate the server's message, the password and link requests quote it, and the recovery code
 * has texts of its own for some statuses. The kind comes from AppError::fromBackend in each
 * mapper, so only the wording changes.
 */
#include "services/account/auth_service.h"

#include <QDebug>

#include "services/backend/app_error.h"
#include "services/account/auth_session_internal.h"
#include "services/backend/backend_request.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"

namespace brivanta {

namespace {

const QString kUnexpected = QStringLiteral("Erro inesperado. Tente novamente.");

AppError unexpected() { return AppError(AppError::Kind::Backend, kUnexpected); }

// The sign-in forms translate the backend's message.
AppError signInFailure(const supabase::BackendError& e) {
  qWarning().noquote() << "[AuthService] auth error:" << e.code() << e.message();
  const AppError classified = AppError::fromBackend(e);
  // A request that reached no server is told by its kind: its text is the client's own words.
  if (e.isNetworkError() || e.isTimeout())
    return AppError(classified.kind(), classified.message() + QStringLiteral(" Verifique sua conexão e tente novamente."),
                    BackendFailure(e));
  // The user sees the translation, while the backend's error travels along in BackendFailure.
  return AppError(classified.kind(), AuthService::signInErrorText(e.message()), BackendFailure(e));
}

// The password pages quote the authentication server's own message; a failure that never
// reached it is not an authentication error.
AppError passwordFailure(const supabase::BackendError& e) {
  const AppError classified = AppError::fromBackend(e);
  // Quoted only if the server answered with some text: a 422 with a message shows that message,
  // while a timeout, a cancellation or an empty message gives kUnexpected.
  if (!e.isNetworkError() && !e.isTimeout() && !e.isCancelled() && !e.message().isEmpty())
    return AppError(classified.kind(), e.message(), BackendFailure(e));
  return AppError(classified.kind(), kUnexpected, BackendFailure(e));
}

// A wrong or used code and too many tries read as what the user can do about them.
AppError recoveryCodeFailure(const supabase::BackendError& e) {
  const AppError classified = AppError::fromBackend(e);
  // Comes before the status tests, so a request without an answer is not reported as a wrong code;
  // passwordFailure gives it the generic text.
  if (e.isNetworkError() || e.isTimeout() || e.isCancelled()) return passwordFailure(e);
  if (e.status() == 429)
    return AppError(classified.kind(), QStringLiteral("Muitas tentativas com código errado. Peça um novo e-mail."),
                    BackendFailure(e));
  // These four statuses share one text because the remedy is the same. Others, such as 500, fall
  // through to passwordFailure, which quotes the server.
  if (e.status() == 401 || e.status() == 403 || e.status() == 400 || e.status() == 422)
    return AppError(classified.kind(), QStringLiteral("Código inválido ou expirado. Confira o código do e-mail ou peça um novo."),
                    BackendFailure(e));
  return passwordFailure(e);
}

}  // namespace

AuthService::AuthService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

// Matches fragments of the lower-cased message, so the fragments must be written in lower case,
// and the first hit wins. "Email rate limit exceeded" passes the earlier tests and gets the text
// about too many attempts.
QString AuthService::signInErrorText(const QString& backendMessage) {
  const QString m = backendMessage.toLower();
  auto has = [&](const char* s) { return m.contains(QLatin1String(s)); };
  if (has("invalid login credentials") || has("invalid credentials"))
    return QStringLiteral("E-mail ou senha incorretos.");
  if (has("email not confirmed")) return QStringLiteral("Confirme seu e-mail antes de entrar.");
  if (has("user already registered") || has("already been registered"))
    return QStringLiteral("Este e-mail já está cadastrado.");
  // The backend's minimum is weaker than the policy; the user is told the policy's rule.
  if (has("password should be at least")) return QStringLiteral("A senha deve ter no mínimo 8 caracteres.");
  if (has("rate limit") || has("too many requests"))
    return QStringLiteral("Muitas tentativas. Aguarde alguns minutos.");
  // Unknown messages end here, so untranslated backend text does not reach the sign-in forms.
  return QStringLiteral("Ocorreu um erro. Tente novamente.");
}

std::optional<AuthUser> AuthService::currentUser() const {
  // A client that is gone reads the same as nobody signed in; nothing is thrown.
  if (!m_client) return std::nullopt;
  const auto user = m_client->auth().user();
  if (!user) return std::nullopt;
  return toAuthUser(*user);
}

// The parameters are taken by value so that they live in the coroutine frame while the request is
// pending.
QCoro::Task<AuthSession> AuthService::signIn(QString email, QString password) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  auto request = client->auth().signInWithPassword(email, password);
  auto session = co_await backend::call(std::move(request), signInFailure);
  co_return toAuthSession(std::move(session));
}

QCoro::Task<AuthSession> AuthService::signUp(QString email, QString password, QJsonObject data) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  auto request = client->auth().signUp(email, password, data);
  // Uses the sign-in mapper too, which is why signInErrorText also knows the "already registered"
  // messages.
  const supabase::AuthResponse response = co_await backend::call(std::move(request), signInFailure);
  co_return toAuthSession(response.session);
}

QCoro::Task<AuthSession> AuthService::signUpWithTerms(QString email, QString password, TermsAcceptance terms) {
  // The acceptance travels inside the sign-up request, so no second call is needed to record it.
  // The time is converted to UTC first: 09:30 at UTC-3 is sent as 12:30:00.000Z.
  const QJsonObject data{{QStringLiteral("terms_accepted_version"), terms.version},
                         {QStringLiteral("terms_accepted_at"), terms.acceptedAt.toUTC().toString(Qt::ISODateWithMs)}};
  // Failures arrive already mapped by signUp and pass through unchanged.
  co_return co_await signUp(std::move(email), std::move(password), data);
}

QCoro::Task<void> AuthService::requestPasswordReset(QString email, QString redirectTo) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  auto request = client->auth().resetPasswordForEmail(email, redirectTo);
  co_await backend::call(std::move(request), passwordFailure);
}

QCoro::Task<void> AuthService::updatePassword(QString password) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  // Only the password is filled in; the other attributes keep their defaults.
  supabase::UserAttributes attributes;
  attributes.password = password;
  auto request = client->auth().updateUser(attributes);
  co_await backend::call(std::move(request), passwordFailure);
}

QCoro::Task<void> AuthService::verifyEmail(QString tokenHash, EmailLinkKind type) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  const auto otpType = toOtpType(type);
  // This overload identifies the user by the token hash alone, so no email is asked for.
  auto request = client->auth().verifyOtp(tokenHash, otpType);
  co_await backend::call(std::move(request), passwordFailure);
}

QCoro::Task<void> AuthService::verifyRecoveryCode(QString email, QString code) {
  QPointer<supabase::Client> client = m_client;
  if (!client) throw unexpected();
  // The typed code is checked together with the email, and the type is fixed to Recovery, unlike
  // verifyEmail, where the caller chooses it.
  auto request = client->auth().verifyOtp(email, code, supabase::OtpType::Recovery);
  co_await backend::call(std::move(request), recoveryCodeFailure);
}

QCoro::Task<void> AuthService::signOut() {
  QPointer<supabase::Client> client = m_client;
  // Without a client there is no session to end, so this reports "not signed in" where the other
  // requests throw unexpected().
  if (!client) throw AppError::notSignedIn();
  auto request = client->auth().signOut();
  // No mapper is passed, so the error is worded by backend::call's default, and it reaches the
  // caller, whereas AccountSwitchService::signOutAndForget only logs a failed sign-out.
  co_await backend::call(std::move(request));
}

}  // namespace brivanta
