#pragma once

#include <functional>

#include "screens/auth_page.h"
#include "services/account/auth_service.h"

class QLabel;

namespace brivanta::screens {

class ConfirmEmailState;

// Completes an e-mail link (sign-up, invitation, e-mail change, magic link) inside the app:
// verifies its token hash when the user asks, then hands over to a new gate.
class ConfirmEmailScreen : public AuthPage {
  Q_OBJECT
 public:
  // `goToApp` replaces every page with a new gate (not in recovery).
  ConfirmEmailScreen(AuthService* auth, const QString& tokenHash, EmailLinkKind type, std::function<void()> goToApp,
                     QWidget* parent = nullptr);

  ConfirmEmailState* state() const { return m_state; }
  // The one control shown: a spinner or the page's button.
  QWidget* control() const { return m_control; }

  void confirm();
  void enterApp();

 private:
  void rebuild();

  ConfirmEmailState* m_state;
  std::function<void()> m_goToApp;
  QWidget* m_control = nullptr;
};

}  // namespace brivanta::screens
