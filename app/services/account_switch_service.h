#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "services/multi_account_service.h"

namespace supabase {
class Client;
}

namespace brivanta {

class SavedAccountsService;

// Changes the signed-in user to another saved account without its password: refreshes the
// account's stored session at the auth server's token endpoint and hands the new session to
// the backend client, whose report the gate follows. Failures come as AppError whose
// message is the text shown after "Erro ao trocar conta: "; no message carries a token.
class AccountSwitchService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRefreshTimeoutMs = 15000;
  static constexpr int kQuotedBodyLimit = 300;

  // The token endpoint is the client's own address and publishable key.
  AccountSwitchService(supabase::Client* client, SavedAccountsService* accounts, QObject* parent = nullptr);

  // Another auth server for the refresh (tests' own servers).
  void setTokenEndpoint(const QUrl& backendUrl, const QString& apiKey);
  void setTimeoutMs(int ms) { m_timeoutMs = ms; }

  // The current session's saved entry gets its latest tokens (and moves to the end).
  QCoro::Task<void> keepCurrentSwitchable();
  // The switch to `target`; completes once the client holds the new session.
  QCoro::Task<void> switchTo(SavedAccount target);
  // Signs out at the service (errors ignored) and forgets the signed-out account here;
  // a failure to forget is logged, not thrown: the sign-out has happened either way.
  QCoro::Task<void> signOutAndForget();

  // A reply body fit to quote to the user: the refresh token and every JWT-shaped text
  // removed, then cut at kQuotedBodyLimit characters.
  static QString quotableBody(const QByteArray& body, const QString& refreshToken);

 private:
  QPointer<supabase::Client> m_client;
  QPointer<SavedAccountsService> m_accounts;
  QUrl m_backendUrl;
  QString m_apiKey;
  int m_timeoutMs = kRefreshTimeoutMs;
};

}  // namespace brivanta
