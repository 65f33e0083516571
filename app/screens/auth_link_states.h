#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "services/account/auth_service.h"

namespace brivanta::screens {

// "As senhas não correspondem." when the confirmation differs from the password (exactly).
QString confirmationError(const QString& password, const QString& confirmation);

// The reset request of the forgotten-password page.
class ForgotPasswordState : public QObject {
  Q_OBJECT
 public:
  ForgotPasswordState(AuthService* auth, QUrl redirect, QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  bool sent() const { return m_sent; }
  // The address the mail went to, trimmed.
  QString sentEmail() const { return m_sentEmail; }

  // Asks for the reset mail for `email` (trimmed); the caller has validated it.
  QCoro::Task<void> sendResetEmail(QString email);
  // The mail's 6-digit code, after the mail went: redeemed, the client holds a recovery
  // session and the gate shows the new-password page.
  QCoro::Task<void> verifyCode(QString code);
  bool codeAccepted() const { return m_codeAccepted; }

  // "" when `code` is six digits (blanks around and inside ignored), else why not.
  static QString codeError(const QString& code);

 signals:
  void changed();
  void failed(const QString& message);

 private:
  QPointer<AuthService> m_auth;
  QUrl m_redirect;
  bool m_busy = false;
  bool m_sent = false;
  bool m_codeAccepted = false;
  QString m_sentEmail;
};

// The new password of a user in recovery.
class UpdatePasswordState : public QObject {
  Q_OBJECT
 public:
  explicit UpdatePasswordState(AuthService* auth, QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  // Sets the signed-in user's password; the caller has validated it. The gate learns of the
  // change from the client (user updated) and leaves recovery.
  QCoro::Task<void> updatePassword(QString password);

 signals:
  void changed();
  void succeeded();
  void failed(const QString& message);

 private:
  QPointer<AuthService> m_auth;
  bool m_busy = false;
};

// Verifies the one-time token of an e-mail link, once, when the user asks.
class ConfirmEmailState : public QObject {
  Q_OBJECT
 public:
  ConfirmEmailState(AuthService* auth, QString tokenHash, EmailLinkKind type, QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  bool confirmed() const { return m_confirmed; }
  bool failed() const { return m_failed; }

  QCoro::Task<void> confirm();

 signals:
  void changed();

 private:
  QPointer<AuthService> m_auth;
  QString m_tokenHash;
  EmailLinkKind m_type;
  bool m_busy = false;
  bool m_confirmed = false;
  bool m_failed = false;
};

}  // namespace brivanta::screens
