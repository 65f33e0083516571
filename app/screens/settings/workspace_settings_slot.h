#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brivanta::screens {

// The workspace group of the settings (general, categories, deletion) at `tabIndex`
// (0 general, 1 categories, 2 danger zone).
QWidget* createWorkspaceSettings(const QString& workspaceId, std::function<void()> reload,
                                 std::function<void(QString)> switchWorkspace, int tabIndex, QWidget* parent);
// A changed tab argument for a screen made above: shown without reloading.
void setWorkspaceSettingsTab(QWidget* screen, int tabIndex);

}  // namespace brivanta::screens
