#pragma once

#include <functional>

#include "screens/auth_page.h"
#include "services/server_check.h"

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class ServerSettingState;

// "Servidor": the address and public key of the backend the app uses, pushed from the sign-in
// page. Saved only once a backend answers there; then `applySaved` runs (by default the app
// starts again on the new backend).
class ServerSettingScreen : public AuthPage {
  Q_OBJECT
 public:
  // The fields start from `current`, the backend the app uses now.
  explicit ServerSettingScreen(const BackendAddress& current, std::function<void()> applySaved = {},
                               QWidget* parent = nullptr);

  ServerSettingState* state() const { return m_state; }
  widgets::InputField* urlField() const { return m_url; }
  widgets::InputField* keyField() const { return m_key; }
  widgets::AppButton* saveButton() const { return m_save; }

  void save();
  // Starts this program again with the saved setting and quits this instance.
  static void restartApp();

 private:
  ServerSettingState* m_state;
  std::function<void()> m_applySaved;
  widgets::InputField* m_url;
  widgets::InputField* m_key;
  widgets::AppButton* m_save;
};

}  // namespace brivanta::screens
