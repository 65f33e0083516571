#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "screens/main_layout_parts.h"
#include "screens/main_views.h"

class QWidget;

namespace brivanta::screens {

// What the layout reads from the backend. Each read throws AppError on failure.
struct MainLayoutReads {
  std::function<std::optional<SignedInUser>()> user;
  // The profile's lock and card columns; nothing when the user has no row.
  std::function<QCoro::Task<std::optional<UserProfile>>(QString userId)> profile;
  // The workspaces of the user's memberships, oldest first.
  std::function<QCoro::Task<QList<WorkspaceRow>>(QString userId)> memberships;
  // The workspace's record types as the menu needs them, oldest first.
  std::function<QCoro::Task<QList<CustomEntityRow>>(QString workspaceId)> recordTypes;
};

// Services of other parts of the app that the layout calls when they are set; an unset hook
// is skipped.
struct MainLayoutHooks {
  // Opens the account switcher over `anchor` for the current account.
  std::function<void(QWidget* anchor, QString email, QString fullName)> openAccountSwitcher;
  // Loads the what's-new provider; true when this version has news not yet marked as seen.
  std::function<QCoro::Task<bool>()> whatsNewPending;
  // Shows the what's-new dialog over `anchor`; completes when it closes.
  std::function<QCoro::Task<void>(QWidget* anchor)> showWhatsNew;
  // Records this version's news as seen.
  std::function<void()> markWhatsNewShown;
  // The onboarding provider.
  std::function<void(std::optional<QString> workspaceId)> onboardingSetWorkspace;
  std::function<void()> onboardingRefresh;
  std::function<void()> onboardingMarkExploreHelp;
};

// The main layout's state: its parts by concern (main_layout_parts.h) and what crosses them.
// The view (MainLayout) draws it and rebuilds on `changed`.
class MainLayoutState : public QObject {
  Q_OBJECT

 public:
  // The views by id, as plain names (screens/main_views.h holds what each one is).
  using enum view::Id;
  // What stands in the content area besides a view.
  static constexpr int kSpinner = -1;  // the view waits for a workspace
  static constexpr int kNothing = -2;  // "Selecione um item no menu."

  // `settingsFile` empty: the application's preference store.
  MainLayoutState(MainLayoutReads reads, MainLayoutHooks hooks, RealtimeSyncService* sync, QObject* owner,
                  const QString& settingsFile = QString(), QObject* parent = nullptr);

  LayoutNavigation* navigation() const { return m_navigation; }
  LayoutFrame* frame() const { return m_frame; }
  LayoutLock* lock() const { return m_lock; }
  LayoutWorkspace* workspace() const { return m_workspace; }
  LayoutRecordTypes* recordTypes() const { return m_recordTypes; }

  // --- start and loads -------------------------------------------------------------------
  QCoro::Task<void> loadLastWorkspaceAndProfile();
  // Never fails. Only the newest of overlapping runs applies its results.
  QCoro::Task<void> loadUserProfile();
  QCoro::Task<void> loadMenuEntities();
  // The creation page's and the join dialog's callback: the new workspace becomes current.
  void adoptWorkspace(const QString& workspaceId);
  // The switcher's list.
  void chooseWorkspace(const WorkspaceRow& workspace);
  void switchWorkspaceFromSettings(const QString& workspaceId);

  // --- across the parts ------------------------------------------------------------------
  void runOnboardingTask(const QString& taskKey);
  void designerChanged(qint64 typeId);
  // The saved type opens in the editor once the menu has it.
  QCoro::Task<void> designerSaved(qint64 typeId);

 signals:
  void changed();
  // Push workspace creation; leaving allowed only when opened from the switcher.
  void createWorkspaceRequested(bool leavingAllowed);
  // A profile load found news for this version while unlocked.
  void whatsNewDue();

 private:
  void notify() { emit changed(); }
  void showCreateWorkspaceDialog();

  MainLayoutReads m_reads;
  MainLayoutHooks m_hooks;
  LayoutFrame* m_frame = nullptr;
  LayoutLock* m_lock = nullptr;
  LayoutWorkspace* m_workspace = nullptr;
  LayoutRecordTypes* m_recordTypes = nullptr;
  LayoutNavigation* m_navigation = nullptr;
  int m_profileGeneration = 0;
};

}  // namespace brivanta::screens
