#pragma once

#include "screens/auth_page.h"

namespace brivanta {
class AuthService;
}

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class UpdatePasswordState;

// The new password of a user who came back through a recovery link; the gate shows it while
// recovery is under way and leaves it when the client reports the user updated.
class UpdatePasswordScreen : public AuthPage {
  Q_OBJECT
 public:
  explicit UpdatePasswordScreen(AuthService* auth, QWidget* parent = nullptr);

  UpdatePasswordState* state() const { return m_state; }
  widgets::InputField* passwordField() const { return m_password; }
  widgets::InputField* confirmField() const { return m_confirm; }
  widgets::AppButton* saveButton() const { return m_save; }

  void updatePassword();

 protected:
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  UpdatePasswordState* m_state;
  widgets::InputField* m_password;
  widgets::InputField* m_confirm;
  widgets::AppButton* m_save;
};

}  // namespace brivanta::screens
