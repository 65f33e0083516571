#pragma once

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoroTask>

#include "screens/main_layout_menu.h"
#include "screens/main_layout_state.h"
#include "widgets/dialog_host.h"

class QHBoxLayout;
class QVBoxLayout;

namespace brivanta {
class AppServices;
class UserSettingsService;
class RealtimeSyncService;
}  // namespace brivanta

namespace brivanta::screens {

class IdleActivityFilter;
class LockOverlay;

// The home frame of a signed-in user: the side menu beside one content view, on the current
// workspace, with realtime sync running for it while the layout exists.
class MainLayout : public QWidget {
  Q_OBJECT
 public:
  // Over the app's services found above the layout once it is shown.
  explicit MainLayout(MainLayoutHooks hooks, QWidget* parent = nullptr);
  // With its own sync and preference file (tests, benchmarks), and reads (none: over the
  // app's services).
  MainLayout(MainLayoutHooks hooks, RealtimeSyncService* sync, const QString& settingsFile,
             std::optional<MainLayoutReads> reads = std::nullopt, QWidget* parent = nullptr);
  ~MainLayout() override;

  // The hooks main fills in for every layout the gate builds.
  static MainLayoutHooks& defaultHooks();
  // The reads over the app's services above `layout`.
  static MainLayoutReads serviceReads(QWidget* layout);
  // Points the onboarding hooks at the onboarding provider among `services`.
  static void connectOnboarding(MainLayoutHooks& hooks, AppServices* services);

  MainLayoutState* state() const { return m_state; }
  SideMenu* menu() const { return m_menu; }
  SideMenu* panel() const { return m_panel; }
  QWidget* scrim() const { return m_scrim; }
  QWidget* content() const { return m_content; }
  QString contentKey() const { return m_contentKey; }
  // The rail pop-up open now, if any.
  QMenu* railMenu() const { return m_railMenu; }
  widgets::AppDialog* openDialog() const { return m_dialog; }

  // The lock overlay while locked.
  LockOverlay* lockOverlay() const;
  // Unlocks at once without a PIN, else through the unlock dialog.
  QCoro::Task<void> unlockScreen();

  void showWorkspaceSwitcher();
  void showUserMenuDialog();
  void showRailMenu(const QString& sectionTitle, const QList<RailItem>& items, const QString& emptyMessage);

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void init(MainLayoutHooks hooks);
  AppServices* services();
  void rebuild();
  void syncFrame();
  void replaceContent(const QString& key);
  // A view that saves as it is left, with the row that says how.
  struct Kept {
    QPointer<QWidget> view;
    const ViewRow* row = nullptr;
  };
  QWidget* buildContent(int view);
  // Hands the view shown the state's newer arguments.
  void refreshContent();
  static void flush(const Kept& kept);
  void pushWorkspaceCreation(bool leavingAllowed);
  QCoro::Task<void> joinWorkspace();
  QCoro::Task<void> showWhatsNew();
  void placeOverlay();
  void syncLock();

  MainLayoutReads m_reads;
  MainLayoutHooks m_hooks;
  QPointer<RealtimeSyncService> m_sync;
  QString m_settingsFile;
  QPointer<AppServices> m_services;
  MainLayoutState* m_state = nullptr;
  QHBoxLayout* m_row = nullptr;
  SideMenu* m_menu = nullptr;
  SideMenu* m_panel = nullptr;
  QWidget* m_scrim = nullptr;
  QVariantAnimation m_slide;
  QWidget* m_contentHost = nullptr;
  QVBoxLayout* m_contentLayout = nullptr;
  QPointer<QWidget> m_content;
  QString m_contentKey;
  const ViewRow* m_contentRow = nullptr;
  QHash<int, Kept> m_editors;  // by editor token
  Kept m_leaving;              // the last other view that flushes on leaving
  QPointer<QMenu> m_railMenu;
  QPointer<widgets::AppDialog> m_dialog;
  bool m_started = false;
  bool m_rebuilding = false;
  bool m_rebuildAgain = false;
  bool m_whatsNewShowing = false;
  IdleActivityFilter* m_idleFilter = nullptr;
  QPointer<LockOverlay> m_lockOverlay;
  QPointer<UserSettingsService> m_userSettings;
  bool m_unlocking = false;
};

}  // namespace brivanta::screens
