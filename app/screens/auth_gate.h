#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "services/account/auth_session.h"

class QStackedLayout;

namespace brivanta {
class AuthService;
class AuthStateTracker;
class ProfileService;
}  // namespace brivanta

namespace brivanta::screens {

// The root screen of a normal start: follows the backend client's authentication state and
// shows exactly one of the password update, the sign-in, the onboarding wizard, the main
// layout, a spinner or, when the profile cannot be read, a retry page.
class AuthGate : public QWidget {
  Q_OBJECT
 public:
  // Reads the profile's onboarding_completed: nothing when there is no row; throws when the
  // read fails.
  using ProfileReader = std::function<QCoro::Task<std::optional<bool>>(QString userId)>;

  // `auth` signs out and sets the recovered password; without it the gate uses the services
  // of the window it is shown in.
  AuthGate(bool recoveryFlag, AuthStateTracker* authState, ProfileReader readProfile, QWidget* parent = nullptr,
           AuthService* auth = nullptr);
  ~AuthGate() override;

  // What is shown: "recovery", "login", "spinner", "retry_<id>", "onboard_<id>", "main_<id>".
  QString currentKey() const { return m_key; }
  QWidget* currentPage() const { return m_page; }

  // The gate's own steps keep their names; the saved accounts' tokens are kept current by
  // SavedAccountsService, not here.
  void onAuthState(AuthChange event, const AuthSession& session);
  QCoro::Task<void> loadOnboarding(AuthSession session);
  void onOnboardingFinished(const QString& userId);

  // The reader over the profile gateway (onboarding_completed of the user's row).
  static ProfileReader profileReader(ProfileService* profiles);

 signals:
  void pageChanged(const QString& key);

 private:
  void rebuild();
  QWidget* buildPage(const QString& key);
  // The Portuguese words of a session the server refused, shown on the way back to sign-in.
  static QString refusedSessionText();
  QString decideKey() const;
  bool statusKnown() const;
  void signOut();
  AuthService* authService() const;

  QPointer<AuthStateTracker> m_authState;
  QPointer<AuthService> m_auth;
  ProfileReader m_readProfile;
  AuthSession m_session;
  bool m_recovery = false;
  std::optional<bool> m_onboardingCompleted;
  QString m_statusUser;
  QString m_loadingUser;
  QString m_failedUser;  // the user whose profile read failed last
  QString m_failedReason;  // why, for the retry page
  // Said over the sign-in page the gate goes back to when the server refused the session.
  QString m_signInNotice;
  bool m_ready = false;

  QStackedLayout* m_stack;
  QPointer<QWidget> m_page;
  QString m_key;
};

}  // namespace brivanta::screens
