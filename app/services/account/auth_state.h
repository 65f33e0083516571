#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

#include "services/account/auth_session.h"

namespace supabase {
class Auth;
}

namespace brivanta {

// Follows the backend client's authentication states from before its initialisation, so
// that a screen subscribing later first gets the latest state (as a stream would replay it)
// and then each new one.
class AuthStateTracker : public QObject {
  Q_OBJECT
 public:
  explicit AuthStateTracker(supabase::Auth* auth = nullptr, QObject* parent = nullptr);

  // Records a state and tells the subscribers (the client's signal lands here too).
  void report(AuthChange event, const AuthSession& session);

  std::optional<AuthChange> lastEvent() const { return m_lastEvent; }
  AuthSession lastSession() const { return m_lastSession; }
  // The client's session now: the client's own when attached, else the last reported one.
  AuthSession currentSession() const;
  supabase::Auth* auth() const;

 signals:
  void stateChanged(brivanta::AuthChange event, const brivanta::AuthSession& session);

 private:
  QPointer<QObject> m_auth;
  std::optional<AuthChange> m_lastEvent;
  AuthSession m_lastSession;
};

}  // namespace brivanta
