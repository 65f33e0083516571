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
  // The mail's link leads into the app for an account of this computer's backend, else to the
  // build's web application address (settings::passwordResetRedirect). After it went, the
  // page takes the mail's 6-digit code as well; with the local backend, which writes its mails
  // to a folder of this computer (settings::localMailFolder), the page names that folder and
  // leads with the code.
  explicit ForgotPasswordScreen(AuthService* auth, QWidget* parent = nullptr);

  ForgotPasswordState* state() const { return m_state; }
  widgets::InputField* emailField() const { return m_email; }
  widgets::AppButton* sendButton() const { return m_send; }
  widgets::InputField* codeField() const { return m_code; }
  widgets::AppButton* confirmCodeButton() const { return m_confirmCode; }

  void sendResetEmail();
  void confirmCode();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void showSuccessView();
  void close();

  bool m_local;  // the backend on this computer, whose mails stay in a folder here
  ForgotPasswordState* m_state;
  widgets::InputField* m_email = nullptr;
  widgets::AppButton* m_send = nullptr;
  widgets::InputField* m_code = nullptr;
  widgets::AppButton* m_confirmCode = nullptr;
  bool m_successShown = false;
};

}  // namespace brivanta::screens
