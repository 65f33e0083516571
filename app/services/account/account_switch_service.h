#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "services/account/multi_account_service.h"

namespace supabase {
class Client;
}

namespace brivanta {

class SavedAccountsService;

// Changes the signed-in user to another saved account without its password: the backend
// client exchanges the account's stored refresh token for a new session and adopts it, and the
// gate follows the client's report. Failures come as AppError whose message is the text shown
// after "Erro ao trocar conta: "; no message carries a token.
class AccountSwitchService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kQuotedBodyLimit = 300;

  AccountSwitchService(supabase::Client* client, SavedAccountsService* accounts, QObject* parent = nullptr);

  // The current session's saved entry gets its latest tokens (and moves to the end).
  QCoro::Task<void> keepCurrentSwitchable();
  // The switch to `target`; completes once the client holds the new session.
  QCoro::Task<void> switchTo(SavedAccount target);
  // Signs out at the service (errors ignored) and forgets the signed-out account here;
  // a failure to forget is logged, not thrown: the sign-out has happened either way.
  QCoro::Task<void> signOutAndForget();

  // A server's message fit to quote to the user: the refresh token and every JWT-shaped text
  // removed, then cut at kQuotedBodyLimit characters.
  static QString quotableText(const QString& text, const QString& refreshToken);

 private:
  QPointer<supabase::Client> m_client;
  QPointer<SavedAccountsService> m_accounts;
};

}  // namespace brivanta
