/*
 * Plain conversions between the backend client's authentication types and the app's, with no state
 * of their own. Users, sessions and events come in from the client; only the e-mail link kind goes
 * out to it, when a link's token is redeemed.
 */
#pragma once

// Mapping between the backend client's authentication types and the data layer's. Included
// by services only: screens never see the client's types.

#include "services/account/auth_session.h"
#include "supabase/auth.h"

namespace brivanta {

inline AuthUser toAuthUser(const supabase::User& user) { return AuthUser{user.id, user.email, user.userMetadata}; }

inline AuthSession toAuthSession(const supabase::Session& session) {
  // Every field is copied as it is, so a client session with an empty access token becomes an
  // AuthSession whose isNull() is true.
  return AuthSession{session.accessToken, session.refreshToken, session.expiresAt, toAuthUser(session.user)};
}

inline AuthChange toAuthChange(supabase::AuthEvent event) {
  switch (event) {
    case supabase::AuthEvent::InitialSession:
      return AuthChange::InitialSession;
    case supabase::AuthEvent::SignedIn:
      return AuthChange::SignedIn;
    case supabase::AuthEvent::SignedOut:
      return AuthChange::SignedOut;
    case supabase::AuthEvent::TokenRefreshed:
      return AuthChange::TokenRefreshed;
    case supabase::AuthEvent::UserUpdated:
      return AuthChange::UserUpdated;
    case supabase::AuthEvent::PasswordRecovery:
      return AuthChange::PasswordRecovery;
  }
  // Reached only by a value outside the cases above. The switch has no default label, so compilers
  // that check enum switches can point out a newly added event.
  return AuthChange::UserUpdated;
}

inline supabase::OtpType toOtpType(EmailLinkKind kind) {
  switch (kind) {
    case EmailLinkKind::Signup:
      return supabase::OtpType::Signup;
    case EmailLinkKind::Invite:
      return supabase::OtpType::Invite;
    case EmailLinkKind::MagicLink:
      return supabase::OtpType::MagicLink;
    case EmailLinkKind::Recovery:
      return supabase::OtpType::Recovery;
    case EmailLinkKind::EmailChange:
      return supabase::OtpType::EmailChange;
    case EmailLinkKind::Email:
      return supabase::OtpType::Email;
  }
  return supabase::OtpType::Email;
}

}  // namespace brivanta
