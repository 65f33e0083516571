#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

#include "supabase/auth.h"

namespace brivanta {

// Follows the backend client's authentication states from before its initialisation, so
// that a screen subscribing later first gets the latest state (as a stream would replay it)
// and then each new one.
class AuthStateTracker : public QObject {
  Q_OBJECT
 public:
  explicit AuthStateTracker(supabase::Auth* auth = nullptr, QObject* parent = nullptr);

  // Records a state and tells the subscribers (the client's signal lands here too).
  void report(supabase::AuthEvent event, const supabase::Session& session);

  std::optional<supabase::AuthEvent> lastEvent() const { return m_lastEvent; }
  supabase::Session lastSession() const { return m_lastSession; }
  // The client's session now: the client's own when attached, else the last reported one.
  supabase::Session currentSession() const;
  supabase::Auth* auth() const { return m_auth; }

 signals:
  void stateChanged(supabase::AuthEvent event, const supabase::Session& session);

 private:
  QPointer<supabase::Auth> m_auth;
  std::optional<supabase::AuthEvent> m_lastEvent;
  supabase::Session m_lastSession;
};

}  // namespace brivanta
