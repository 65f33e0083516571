/*
 * Records each reported authentication state and passes it on to subscribers.
 */
#include "services/auth_state.h"

namespace brivanta {

AuthStateTracker::AuthStateTracker(supabase::Auth* auth, QObject* parent) : QObject(parent), m_auth(auth) {
  if (auth) connect(auth, &supabase::Auth::authStateChanged, this, &AuthStateTracker::report);
}

void AuthStateTracker::report(supabase::AuthEvent event, const supabase::Session& session) {
  // Stored before the signal goes out, so a directly connected slot calling lastEvent() or
  // lastSession() already sees this state.
  m_lastEvent = event;
  m_lastSession = session;
  emit stateChanged(event, session);
}

supabase::Session AuthStateTracker::currentSession() const {
  if (m_auth) return m_auth->session().value_or(supabase::Session());
  return m_lastSession;
}

}  // namespace brivanta
