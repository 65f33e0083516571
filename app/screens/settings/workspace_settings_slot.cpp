/*
 * Makes the workspace settings screen as a plain QWidget and later moves it to another tab. The
 * workspace id is kept as a property of the widget, so the tab change needs only the widget and an
 * index.
 */
#include "screens/settings/workspace_settings_slot.h"

#include <QWidget>

#include "screens/workspace_settings/workspace_settings_screen.h"

namespace brivanta::screens {

QWidget* createWorkspaceSettings(const QString& workspaceId, std::function<void()> reload,
                                 std::function<void(QString)> switchWorkspace, int tabIndex, QWidget* parent) {
  auto* screen =
      new WorkspaceSettingsScreen(workspaceId, std::move(reload), std::move(switchWorkspace), tabIndex, parent);
  // The settings screen reads back which tab it asked for.
  screen->setProperty("workspaceId", workspaceId);
  screen->setProperty("tabIndex", tabIndex);
  return screen;
}

void setWorkspaceSettingsTab(QWidget* screen, int tabIndex) {
  auto* settings = qobject_cast<WorkspaceSettingsScreen*>(screen);
  // Null, or a widget of another class, ends here without effect.
  if (!settings) return;
  settings->setProperty("tabIndex", tabIndex);
  settings->setArguments(settings->property("workspaceId").toString(), tabIndex);
}

}  // namespace brivanta::screens
