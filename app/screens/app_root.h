#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class Navigator;
class NotificationContainer;
}  // namespace brivanta::widgets

namespace brivanta::screens {

enum class ConfirmationType { SignUp, Invite, EmailChange, MagicLink };

// What the launch address says about recovery and confirmation links.
struct LaunchInfo {
  bool recovery = false;
  std::optional<QString> tokenHash;
  std::optional<ConfirmationType> confirmationType;

  static LaunchInfo fromUrl(const QUrl& url);
};

// The root view: theme, the page stack and, above everything, the toast layer.
class AppRoot : public QWidget {
  Q_OBJECT
 public:
  AppRoot(const LaunchInfo& launch, AppServices* services, QWidget* parent = nullptr);

  widgets::Navigator* navigator() const { return m_navigator; }
  widgets::NotificationContainer* toasts() const { return m_toasts; }
  const LaunchInfo& launchInfo() const { return m_launch; }

  // A new gate in place of every page (after a confirmation, an account switch, a deletion).
  void restartAtGate();
  // A link handed over while the app runs (a later start of the app passed it on), once the
  // backend client took what it carries: a confirmation link opens its page, a recovery link
  // whose session the backend reported opens the new password; either replaces every page.
  void followLink(const LaunchInfo& link);

  // The toolkit's own texts (text fields' context menus, standard dialogs, date pickers) in
  // Brazilian Portuguese, for the whole process; false when no translation is installed.
  static bool useToolkitTranslations();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void applyTheme(bool animate);
  QWidget* firstScreen();

  LaunchInfo m_launch;
  QPointer<AppServices> m_services;
  widgets::Navigator* m_navigator;
  widgets::NotificationContainer* m_toasts;
  QPointer<QLabel> m_fade;
  int m_themeApplied = -1;
};

}  // namespace brivanta::screens
