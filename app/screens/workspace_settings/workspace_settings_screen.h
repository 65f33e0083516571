#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/settings_dialogs.h"
#include "widgets/app_button.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;

namespace brivanta::screens {

class WorkspaceSettingsState;

// The workspace half of the settings: loads the workspace and the user's role once and shows
// the tab the host chose (0 general, 1 categories, 2 danger zone); it draws no tab bar.
class WorkspaceSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  WorkspaceSettingsScreen(QString workspaceId, std::function<void()> reloadCallback,
                          std::function<void(QString)> switchWorkspace, int tabIndex, QWidget* parent = nullptr);
  ~WorkspaceSettingsScreen() override;

  // The host's new arguments: another workspace reloads on the general tab.
  void setArguments(const QString& workspaceId, int tabIndex);
  // How long an opened general tab waits, once the workspace is read, for its sections before it
  // shows with progress indicators in the ones still loading (250 ms; tests change it).
  static void setSectionGraceMs(int ms);
  // How a logo is picked (the host's file chooser by default).
  void setImagePicker(ImageFilePicker picker) { m_picker = std::move(picker); }

  WorkspaceSettingsState* state() const { return m_state; }
  GeneralTab* generalTab() const { return m_general; }
  QWidget* dangerZone() const { return m_danger; }
  widgets::AppButton* deleteButton() const { return m_deleteButton; }
  widgets::AppButton* retryButton() const { return m_retry; }
  QLabel* errorText() const { return m_errorText; }
  QScrollArea* scrollArea() const { return m_scroll; }

  // The deletion from the danger zone, public so tests can run it to its end.
  QCoro::Task<void> deleteWorkspace();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void reveal();
  void rebuildTab();
  QWidget* buildDangerZone();
  QCoro::Task<void> showBlockingDialog(QString title, QString text);

  QString m_initialWorkspace;
  int m_initialTab;
  std::function<void()> m_reload;
  std::function<void(QString)> m_switch;
  ImageFilePicker m_picker;
  WorkspaceSettingsState* m_state = nullptr;
  QStackedLayout* m_stack;
  QWidget* m_loadingView;
  QWidget* m_errorView;
  QLabel* m_errorText;
  widgets::AppButton* m_retry;
  QScrollArea* m_scroll;
  QPointer<GeneralTab> m_general;
  QPointer<QWidget> m_danger;
  QPointer<widgets::AppButton> m_deleteButton;
  int m_builtTab = -1;
  bool m_themeRebuildPending = false;
  QString m_builtFor;  // workspace the tab was built for
  QTimer* m_revealTimer;
};

}  // namespace brivanta::screens
