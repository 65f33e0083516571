#include "screens/settings/workspace_settings_slot.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "theme/app_theme.h"

namespace brivanta::screens {

namespace {

const char* tabTitle(int tab) {
  switch (tab) {
    case 1:
      return "Categorias";
    case 2:
      return "Excluir workspace";
    default:
      return "Configurações do Workspace";
  }
}

}  // namespace

// TODO: WorkspaceSettingsScreen
QWidget* createWorkspaceSettings(const QString& workspaceId, std::function<void()> reload,
                                 std::function<void(QString)> switchWorkspace, int tabIndex, QWidget* parent) {
  Q_UNUSED(reload);
  Q_UNUSED(switchWorkspace);
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("WorkspaceSettingsScreen"));
  page->setProperty("workspaceId", workspaceId);
  page->setProperty("tabIndex", tabIndex);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(48, 32, 48, 32);
  auto* title = new QLabel(QString::fromUtf8(tabTitle(tabIndex)), page);
  title->setObjectName(QStringLiteral("workspaceSettingsTitle"));
  title->setFont(theme::AppTheme::textTheme().headlineSmall.withWeight(700).font());
  title->setWordWrap(true);
  column->addWidget(title);
  auto* note = new QLabel(QStringLiteral("As configurações do workspace estarão disponíveis aqui."), page);
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch(1);
  return page;
}

void setWorkspaceSettingsTab(QWidget* screen, int tabIndex) {
  if (!screen) return;
  screen->setProperty("tabIndex", tabIndex);
  if (auto* title = screen->findChild<QLabel*>(QStringLiteral("workspaceSettingsTitle")))
    title->setText(QString::fromUtf8(tabTitle(tabIndex)));
}

}  // namespace brivanta::screens
