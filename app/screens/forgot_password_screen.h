#pragma once

#include "screens/auth_page.h"

class QLabel;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta {
class AuthService;
}

namespace brivanta::screens {

class ForgotPasswordState;

// Asks for a password-reset mail; pushed over the sign-in by its "Esqueceu a senha?" link.
class ForgotPasswordScreen : public AuthPage {
  Q_OBJECT
 public:
  // The mail's link leads to the build's web application address (settings::webAppUrl).
  explicit ForgotPasswordScreen(AuthService* auth, QWidget* parent = nullptr);

  ForgotPasswordState* state() const { return m_state; }
  widgets::InputField* emailField() const { return m_email; }
  widgets::AppButton* sendButton() const { return m_send; }

  void sendResetEmail();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void showSuccessView();
  void close();

  ForgotPasswordState* m_state;
  widgets::InputField* m_email = nullptr;
  widgets::AppButton* m_send = nullptr;
  bool m_successShown = false;
};

}  // namespace brivanta::screens
