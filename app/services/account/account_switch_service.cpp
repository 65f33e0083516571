/*
 * Moves the signed-in session to another saved account by trading its stored refresh token for new
 * ones, and signs an account out so that it leaves the saved list. A switch first saves the
 * outgoing session, then exchanges the target's token, has the client adopt the result and stores
 * the tokens the client ends up with. A refused exchange is sorted into timeout, no connection,
 * dead session or other server error, and of these just the dead session clears the stored one.
 * The client and the accounts service are held through QPointer, since either can vanish while a
 * coroutine is suspended.
 */
#include "services/backend/connectivity.h"
#include "services/account/account_switch_service.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

#include "services/backend/app_error.h"
#include "services/account/auth_session_internal.h"
#include "services/backend/backend_request.h"
#include "services/account/saved_accounts_service.h"
#include "services/backend/service_guard.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"

namespace brivanta {

namespace {

// Failures the switch raises itself read "Exception: " and their message.
AppError switchFailure(AppError::Kind kind, const QString& message) {
  return AppError(kind, QStringLiteral("Exception: ") + message);
}

// Thrown where a QPointer has gone null. Kind Cancelled sets it apart from a refused switch.
AppError unavailable() {
  return AppError(AppError::Kind::Cancelled, QStringLiteral("O aplicativo está sendo encerrado."));
}

}  // namespace

AccountSwitchService::AccountSwitchService(supabase::Client* client, SavedAccountsService* accounts, QObject* parent)
    : QObject(parent), m_client(client), m_accounts(accounts) {}

QString AccountSwitchService::quotableText(const QString& message, const QString& refreshToken) {
  QString text = message;
  // An empty search string matches at every position, so without the test the marker would be
  // inserted between all characters.
  if (!refreshToken.isEmpty()) text.replace(refreshToken, QStringLiteral("[removido]"));
  // Three dot-separated base64url runs, the first two at least 8 long: "abcdefgh.ijklmnop.q" is
  // removed, "1.2.3" stays.
  static const QRegularExpression jwt(QStringLiteral("[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]+"));
  text.replace(jwt, QStringLiteral("[removido]"));
  // The cut comes last: made earlier, it could split a token into a piece that no longer matches.
  // A 450-character text ends as 300 plus the ellipsis.
  if (text.size() > kQuotedBodyLimit) text = text.left(kQuotedBodyLimit) + QStringLiteral("…");
  return text;
}

QCoro::Task<void> AccountSwitchService::keepCurrentSwitchable() {
  if (!m_client || !m_accounts) throw unavailable();
  const auto current = m_client->auth().session();
  // With nobody signed in there is nothing to save, and the switch goes on.
  if (!current || current->user.email.isEmpty()) co_return;
  const auto session = toAuthSession(*current);
  co_await m_accounts->keepSwitchable(session);
}

QCoro::Task<void> AccountSwitchService::switchTo(SavedAccount target) {
  const ServiceGuard alive(this);
  // Must precede setSession, which replaces the outgoing tokens in the client. A failure here
  // stops the switch before the target's token is spent.
  co_await keepCurrentSwitchable();
  alive.check();

  // A missing session, broken JSON or a non-object all give an empty object, and so end in the
  // empty-token failure below.
  const QJsonObject stored = QJsonDocument::fromJson(target.sessionJson.value_or(QString()).toUtf8()).object();
  const QString refreshToken = stored.value(QLatin1String("refresh_token")).toString();
  if (refreshToken.isEmpty())
    throw switchFailure(AppError::Kind::InvalidInput, QStringLiteral("refresh_token vazio para ") + target.email);

  if (!m_client) throw unavailable();
  // Once the request is out the stored refresh token may be spent: the switch runs to its end
  // with what it copied here, so the new tokens are kept even if the switcher closes.
  const QPointer<supabase::Client> client = m_client;
  const QPointer<SavedAccountsService> accounts = m_accounts;
  // A catch handler cannot co_await, so the error is copied out and dealt with after it.
  std::optional<supabase::BackendError> refused;
  supabase::Session fresh;
  try {
    fresh = co_await client->auth().exchangeRefreshToken(refreshToken);
  } catch (const supabase::BackendError& e) {
    refused = e;
  }

  if (!refused) {
    if (!client) throw unavailable();
    auto request = client->auth().setSession(fresh.accessToken, fresh.refreshToken);
    co_await backend::call(std::move(request));
    // The tokens are read back from the client so that the saved entry matches what it holds.
    const auto current = client ? client->auth().session() : std::nullopt;
    if (!current)
      throw switchFailure(AppError::Kind::NotSignedIn,
                          QStringLiteral("nenhuma sessão atual depois de restaurar a sessão de ") + target.email);
    if (!accounts) throw unavailable();
    const auto sessionJson = SavedAccount::sessionText(current->accessToken, current->refreshToken);
    co_await accounts->storeSession(target, sessionJson);
    co_return;
  }

  const supabase::BackendError& e = *refused;
  if (e.isTimeout())
    throw AppError(AppError::Kind::Network,
                   QStringLiteral("O servidor não respondeu a tempo. Verifique sua conexão e tente novamente."));
  // Tested before the dead-session check, so an unreachable server never costs the account its
  // stored session.
  if (e.isNetworkError() || e.status() == 0) {
    qWarning().noquote() << "[AccountSwitcher] token endpoint unreachable:" << e.details();
    throw AppError(AppError::Kind::Network, noConnectionText(e.hint()));
  }
  const bool dead = e.status() == 400 || e.status() == 401 || e.code() == QLatin1String("refresh_token_not_found") ||
                    e.message().contains(QLatin1String("Invalid Refresh Token"));
  if (dead) {
    // The stored session is of no more use: the row stays, without it, until the next
    // sign-in with the password.
    if (!accounts) throw unavailable();
    co_await accounts->storeSession(target, std::nullopt);
    throw switchFailure(AppError::Kind::NotSignedIn,
                        QStringLiteral("Sessão de ") + target.email +
                            QStringLiteral(" expirada.\nFaça logout e login novamente nessa conta para reativar a "
                                           "troca rápida."));
  }
  // Both strings go into one arg() call, so a "%3" inside the email is not taken for a
  // placeholder.
  throw switchFailure(AppError::Kind::Backend, QStringLiteral("HTTP %1 ao refreshar %2: %3")
                                                   .arg(e.status())
                                                   .arg(target.email, quotableText(e.message(), refreshToken)));
}

QCoro::Task<void> AccountSwitchService::signOutAndForget() {
  if (!m_client) co_return;
  // The account is forgotten even when the switcher closes meanwhile: the sign-out happened.
  const QPointer<SavedAccountsService> accounts = m_accounts;
  // Read before signing out, because afterwards the client no longer has a user to name.
  const auto user = m_client->auth().user();
  const QString email = user ? user->email : QString();
  try {
    co_await m_client->auth().signOut();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[AccountSwitcher] sign-out not confirmed:" << e.what();
  }
  if (email.isEmpty() || !accounts) co_return;
  try {
    co_await accounts->forget(email);
  } catch (const AppError& e) {
    qWarning().noquote() << "[AccountSwitcher] signed-out account not forgotten:" << e.message();
  }
}

}  // namespace brivanta
