/*
 * Turns the client's signal into the app's event and session, keeps the latest pair and passes it
 * on to subscribers.
 */
#include "services/account/auth_state.h"

#include "services/account/auth_session_internal.h"

namespace brivanta {

AuthStateTracker::AuthStateTracker(supabase::Auth* auth, QObject* parent) : QObject(parent), m_auth(auth) {
  if (auth)
    connect(auth, &supabase::Auth::authStateChanged, this,
            [this](supabase::AuthEvent event, const supabase::Session& session) {
              report(toAuthChange(event), toAuthSession(session));
            });
}

// Both fields are set before the signal, so a slot that calls lastEvent() or lastSession() already
// sees the new state.
void AuthStateTracker::report(AuthChange event, const AuthSession& session) {
  m_lastEvent = event;
  m_lastSession = session;
  emit stateChanged(event, session);
}

supabase::Auth* AuthStateTracker::auth() const { return static_cast<supabase::Auth*>(m_auth.data()); }

// An attached client without a session gives a null one, whatever was reported last. The last
// report counts only when no client was given or it has been destroyed.
AuthSession AuthStateTracker::currentSession() const {
  if (const supabase::Auth* a = auth()) {
    const auto session = a->session();
    return session ? toAuthSession(*session) : AuthSession();
  }
  return m_lastSession;
}

}  // namespace brivanta
