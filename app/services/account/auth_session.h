#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace brivanta {

// The signed-in user as screens see it.
struct AuthUser {
  QString id;
  QString email;
  QJsonObject userMetadata;

  bool isNull() const { return id.isEmpty(); }
};

// The signed-in state as screens and the data layer see it; the client's own session stays
// inside the services.
struct AuthSession {
  QString accessToken;
  QString refreshToken;
  qint64 expiresAt = 0;  // unix seconds
  AuthUser user;

  bool isNull() const { return accessToken.isEmpty(); }
};

// What changed in the authentication state.
enum class AuthChange {
  InitialSession,  // the stored session at start, or a null one
  SignedIn,
  SignedOut,
  TokenRefreshed,
  UserUpdated,
  PasswordRecovery,  // signed in through a password-recovery link
};

// The kinds of one-time e-mail links the app redeems.
enum class EmailLinkKind { Signup, Invite, MagicLink, Recovery, EmailChange, Email };

}  // namespace brivanta

Q_DECLARE_METATYPE(brivanta::AuthSession)
Q_DECLARE_METATYPE(brivanta::AuthChange)
