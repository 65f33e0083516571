#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "screens/main_layout_state.h"

namespace brivanta::screens {

// A section of the settings menu: its label, the title of its page on narrow windows, its
// group and the tab of the group's screen.
struct SettingsSectionInfo {
  SettingsSection section;
  QString menuLabel;
  QString pageTitle;
  bool workspaceGroup;
  int tab;
};

const SettingsSectionInfo& settingsSectionInfo(SettingsSection section);

// One row of the settings menu, top to bottom.
struct SettingsMenuRow {
  enum class Kind { Heading, Entry, Gap };
  Kind kind;
  QString label;  // headings: as given (shown in capitals)
  SettingsSection section = SettingsSection::profile;
  bool destructive = false;
};

// The settings screen's state apart from its widgets: the section shown, the tab of each
// group and the user's role in the workspace.
class SettingsState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 700;

  // `readRole` gives the user's role in the workspace; it may throw.
  SettingsState(SettingsSection initial, std::function<QCoro::Task<QString>()> readRole, QObject* parent = nullptr);

  SettingsSection selected() const { return m_selected; }
  int accountTab() const { return m_accountTab; }
  int wsTab() const { return m_wsTab; }
  QString role() const { return m_role; }

  QCoro::Task<void> loadRole();
  void select(SettingsSection section);
  QList<SettingsMenuRow> buildMenuList() const;

 signals:
  void changed();

 private:
  std::function<QCoro::Task<QString>()> m_readRole;
  SettingsSection m_selected;
  int m_accountTab = 0;
  int m_wsTab = 0;
  QString m_role = QStringLiteral("employee");
};

}  // namespace brivanta::screens
