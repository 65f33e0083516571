#pragma once

// Saved accounts and sessions as the saved-account and gate tests build them.

#include <QString>

#include "services/multi_account_service.h"
#include "supabase/auth.h"

namespace accounts_testing {

inline brivanta::SavedAccount account(const QString& email, const QString& name = QStringLiteral("Ana")) {
  brivanta::SavedAccount a;
  a.email = email;
  a.name = name;
  a.sessionJson = brivanta::SavedAccount::sessionText(QStringLiteral("at-") + email, QStringLiteral("rt-") + email);
  return a;
}

inline supabase::Session session(const QString& userId, const QString& email,
                                 const QString& refresh = QStringLiteral("rt")) {
  supabase::Session s;
  s.accessToken = QStringLiteral("access-") + userId;
  s.refreshToken = refresh;
  s.expiresIn = 3600;
  s.user.id = userId;
  s.user.email = email;
  return s;
}

}  // namespace accounts_testing
