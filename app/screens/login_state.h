#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "services/account/auth_session.h"

namespace brivanta {
class AuthService;
class SavedAccountsService;
}  // namespace brivanta

namespace brivanta::screens {

// The sign-in page's requests apart from its widgets: signing in (and recording the account
// on this computer) and signing up. The forms validate their fields before asking.
class LoginState : public QObject {
  Q_OBJECT
 public:
  enum class SignInResult {
    Refused,        // nothing changed; `failed` told why
    Saved,          // signed in and the account is kept on this computer
    SavedNowhere,   // signed in, but the saved entry for switching accounts is missing
    AwaitingConfirmation,  // signed up; the address must be confirmed before signing in
  };

  LoginState(AuthService* auth, SavedAccountsService* accounts, QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  // After a sign-up that needs its address confirmed: the address the mail went to.
  bool awaitingConfirmation() const { return !m_confirmationEmail.isEmpty(); }
  QString confirmationEmail() const { return m_confirmationEmail; }

  // The client holds the session once this returns a sign-in; the account is recorded
  // whether or not this state is still there by then.
  QCoro::Task<SignInResult> signIn(QString email, QString password);
  // A new account with the accepted terms' version and time in its metadata. Signed in at once
  // (the server needs no confirmation), it is recorded on this computer as a sign-in is, beside
  // the accounts already there.
  QCoro::Task<SignInResult> submitSignUp(QString email, QString password);

  static inline const QString kTermsVersion = QStringLiteral("2026-06-22");

 signals:
  void changed();
  void failed(const QString& message);

 private:
  void setBusy(bool busy);
  // Records the account of a sign-in or sign-up; the state may be gone by the time it returns.
  static QCoro::Task<SignInResult> remember(QPointer<LoginState> self, QPointer<SavedAccountsService> accounts,
                                            AuthSession session);

  QPointer<AuthService> m_auth;
  QPointer<SavedAccountsService> m_accounts;
  bool m_busy = false;
  QString m_confirmationEmail;
};

}  // namespace brivanta::screens
