#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QStackedWidget;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class InputField;
class NetworkImage;
class Spinner;
class Switch;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class UserSettingsState;

// The signed-in user's own settings, one tab at a time (0 profile, 1 security, 2 danger zone,
// 3 privacy); the settings screen chooses the tab.
class UserSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  UserSettingsScreen(AppServices* services, std::function<void()> reload, int tab, QWidget* parent = nullptr);

  UserSettingsState* state() const { return m_state; }
  // A changed tab argument: shown without reading the profile again.
  void setTab(int tab);
  // The content of the tab shown (null while loading or for an unknown tab).
  QWidget* activeTabContent() const;

  // Opens the deletion's confirmation and, when confirmed, deletes the account.
  void confirmAndDelete();

 private:
  void sync();
  QWidget* buildProfileTab();
  QWidget* buildSecurityTab();
  QWidget* buildDangerZoneTab();
  QWidget* buildPrivacyTab();
  void showNotice(const QString& text, int kind);

  UserSettingsState* m_state;
  QStackedWidget* m_pages;
  QWidget* m_spinnerPage;
  QWidget* m_emptyPage;
  QList<QWidget*> m_tabs;  // by tab number
  widgets::NetworkImage* m_avatar = nullptr;
  widgets::InputField* m_name = nullptr;
  widgets::InputField* m_email = nullptr;
  widgets::Switch* m_lockSwitch = nullptr;
  QWidget* m_lockOptions = nullptr;
  widgets::InputField* m_pin = nullptr;
  QComboBox* m_idle = nullptr;
  widgets::AppButton* m_deleteButton = nullptr;
  widgets::AppButton* m_saveLock = nullptr;
  widgets::Spinner* m_exportSpinner = nullptr;
  QWidget* m_exportIcon = nullptr;
  QWidget* m_exportRow = nullptr;
  bool m_built = false;
};

}  // namespace brivanta::screens
