#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "screens/settings/settings_state.h"

class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}

namespace brivanta::screens {

class UserSettingsScreen;

// One entry of the settings menu: icon and label; highlighted when chosen on wide windows,
// with a chevron on narrow ones; destructive entries always in the error colour.
class SettingsNavItem : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsNavItem(SettingsSection section, char32_t glyph, const QString& label, bool destructive,
                  QWidget* parent = nullptr);
  SettingsSection section() const { return m_section; }
  void setHighlighted(bool on);
  bool isHighlighted() const { return m_highlighted; }
  void setChevron(bool on);
  bool hasChevron() const { return m_chevron; }
  bool isDestructive() const { return m_destructive; }
  QSize sizeHint() const override { return QSize(220, 40); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SettingsSection m_section;
  char32_t m_glyph;
  bool m_destructive;
  bool m_highlighted = false;
  bool m_chevron = false;
};

// The settings view: a menu of account and workspace sections beside the chosen section on
// wide windows (both group screens kept alive), or the menu alone on narrow ones, opening
// each section as a page.
class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(AppServices* services, QString workspaceId, std::function<void()> reload,
                 std::function<void(QString)> switchWorkspace, SettingsSection initial, QWidget* parent = nullptr);

  SettingsState* state() const { return m_state; }
  bool isWide() const { return m_wide; }
  UserSettingsScreen* userSettings() const { return m_user; }
  QWidget* workspaceSettings() const { return m_workspace; }
  // The group screen shown beside the menu (wide only).
  QWidget* shownGroup() const;
  QList<SettingsNavItem*> navItems() const;
  SettingsNavItem* navItem(const QString& label) const;

  void select(SettingsSection section);
  void selectMobile(SettingsSection section);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void applyWidth();
  void buildWide();
  void fillMenu(QVBoxLayout* column, QWidget* owner, bool wide);
  void sync();
  QWidget* newGroupScreen(SettingsSection section, QWidget* parent);

  QPointer<AppServices> m_services;
  QString m_workspaceId;
  std::function<void()> m_reload;
  std::function<void(QString)> m_switchWorkspace;
  SettingsState* m_state;
  QStackedWidget* m_modes;
  QWidget* m_widePage = nullptr;
  QVBoxLayout* m_wideMenu = nullptr;
  QStackedWidget* m_groups = nullptr;
  UserSettingsScreen* m_user = nullptr;
  QWidget* m_workspace = nullptr;
  QWidget* m_narrowPage = nullptr;
  QVBoxLayout* m_narrowMenu = nullptr;
  bool m_wide = false;
  bool m_decided = false;
};

}  // namespace brivanta::screens
