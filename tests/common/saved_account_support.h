/*
 * Builds account and session values in memory from an email or user id, deriving tokens from those
 * inputs so a test can predict them.
 */
#pragma once

// Saved accounts and sessions as the saved-account and gate tests build them.

#include <QString>

#include "services/account/auth_session.h"
#include "services/account/multi_account_service.h"

namespace accounts_testing {

inline brivanta::SavedAccount account(const QString& email, const QString& name = QStringLiteral("Ana")) {
  brivanta::SavedAccount a;
  a.email = email;
  a.name = name;
  // Email "x" passes "at-x" and "rt-x", so accounts with different emails differ in both.
  a.sessionJson = brivanta::SavedAccount::sessionText(QStringLiteral("at-") + email, QStringLiteral("rt-") + email);
  return a;
}

inline brivanta::AuthSession session(const QString& userId, const QString& email,
                                     const QString& refresh = QStringLiteral("rt")) {
  brivanta::AuthSession s;
  s.accessToken = QStringLiteral("access-") + userId;
  // Not derived from the user: sessions built without `refresh` all share "rt".
  s.refreshToken = refresh;
  s.expiresAt = 4102444800;  // far ahead
  s.user.id = userId;
  s.user.email = email;
  return s;
}

}  // namespace accounts_testing
