#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "services/account/multi_account_service.h"

namespace brivanta {
class AccountSwitchService;
class SavedAccountsService;
}  // namespace brivanta

namespace brivanta::screens {

// The account switcher's state apart from its widgets: the saved accounts, loading and busy,
// and what the dialog must do next (close, show a message, start over at the gate).
class AccountSwitcherState : public QObject {
  Q_OBJECT
 public:
  // The snack bar for an account whose stored session is gone.
  static QString noSessionMessage();

  // `switcher` is owned by the state.
  AccountSwitcherState(SavedAccountsService* accounts, AccountSwitchService* switcher, QString currentEmail,
                       QString currentFullName, QObject* parent = nullptr);

  const QList<SavedAccount>& accounts() const { return m_accounts; }
  bool loading() const { return m_loading; }
  // Why the saved accounts could not be listed (no credential store, a store that fails);
  // empty when they were. Signing out stays offered either way.
  QString loadError() const { return m_loadError; }
  bool busy() const { return m_busy; }
  QString currentEmail() const { return m_currentEmail; }
  bool isCurrent(const SavedAccount& account) const { return account.email == m_currentEmail; }
  // "Sair de " and the first word of the current full name.
  QString signOutLabel() const;
  AccountSwitchService* switcher() const { return m_switcher; }

  QCoro::Task<void> loadAccounts();
  QCoro::Task<void> switchAccount(SavedAccount account);
  QCoro::Task<void> addAnotherAccount();
  QCoro::Task<void> removeAccount(QString email);
  QCoro::Task<void> signOut();

 signals:
  void changed();
  void closeRequested();
  void snackRequested(const QString& text);
  void errorRequested(const QString& text);
  // Push the sign-in as a full page (after the dialog has closed).
  void signInRequested();
  // Replace every page with a new gate.
  void restartRequested();

 private:
  void setBusy(bool busy);

  QPointer<SavedAccountsService> m_store;
  AccountSwitchService* m_switcher;
  QString m_currentEmail;
  QString m_currentFullName;
  QList<SavedAccount> m_accounts;
  bool m_loading = true;
  QString m_loadError;
  bool m_busy = false;
};

}  // namespace brivanta::screens
