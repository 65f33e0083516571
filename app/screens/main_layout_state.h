#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <compare>
#include <functional>
#include <optional>
#include <utility>

#include "models/field_type.h"
#include "models/rows/record_rows.h"
#include "screens/main_views.h"
#include "services/account/profile_service.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {
class LoadStatus;
class RealtimeSyncService;
}

namespace brivanta::screens {

class IdleCountdown;

// Where the settings view opens.
enum class SettingsSection { profile, security, privacy, accountDanger, wsGeneral, wsCategories, wsDanger };

// The signed-in user as the layout sees it.
struct SignedInUser {
  QString id;
  QString email;
};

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

// A record editor is identified by its record type and record (0: none). Ids come from
// global sequences, so the pair is kept whole rather than folded into one number.
struct EditorKey {
  qint64 typeId = 0;
  qint64 recordId = 0;
  auto operator<=>(const EditorKey&) const = default;
};

// What leaving the current view asks of the outgoing views.
struct FlushPlan {
  std::optional<int> editorToken;  // the editor (by its token) to flush
  std::optional<int> leftView;     // the view left whose row flushes on leaving
  bool operator==(const FlushPlan&) const = default;
};

// The main layout's state: workspace, user, selection, menu and section states. The view
// (MainLayout) draws it and rebuilds on `changed`.
class MainLayoutState : public QObject {
  Q_OBJECT

 public:
  static constexpr int kNarrowBelow = 1200;
  static constexpr int kCollapseAfterChoiceBelow = 1000;
  static constexpr qreal kExpandedWidth = 248.0;
  static constexpr qreal kCollapsedWidth = 40.0;
  static constexpr int kCollapseDelayMs = 200;
  static constexpr int kExpandDelayMs = 250;

  // The views by id, as plain names (screens/main_views.h holds what each one is).
  using enum view::Id;
  // What stands in the content area besides a view.
  static constexpr int kSpinner = -1;  // the view waits for a workspace
  static constexpr int kNothing = -2;  // "Selecione um item no menu."

  // `settingsFile` empty: the application's preference store.
  MainLayoutState(MainLayoutReads reads, MainLayoutHooks hooks, RealtimeSyncService* sync, QObject* owner,
                  const QString& settingsFile = QString(), QObject* parent = nullptr);

  // --- fields ----------------------------------------------------------------------------
  bool locked() const { return m_locked; }
  bool lockEnabled() const { return m_lockEnabled; }
  std::optional<QString> storedPin() const { return m_storedPin; }
  int idleMinutes() const { return m_idleMinutes; }
  int selectedIndex() const { return m_selectedIndex; }
  SettingsSection settingsSection() const { return m_settingsSection; }
  int settingsOpenCount() const { return m_settingsOpenCount; }
  bool wikiShowTutorials() const { return m_wikiShowTutorials; }
  int wikiOpenCount() const { return m_wikiOpenCount; }
  EntityCategory designerCategory() const { return m_designerCategory; }
  const std::optional<CustomEntityRow>& selectedEntity() const { return m_selectedEntity; }
  const QList<CustomEntityRow>& contactEntities() const { return m_contactEntities; }
  const QList<CustomEntityRow>& catalogEntities() const { return m_catalogEntities; }
  const QList<CustomEntityRow>& generalEntities() const { return m_generalEntities; }
  const QList<CustomEntityRow>& documentEntities() const { return m_documentEntities; }
  QList<CustomEntityRow> objectEntities() const { return m_contactEntities + m_catalogEntities + m_generalEntities; }
  std::optional<qint64> workflowExecutionId() const { return m_workflowExecutionId; }
  std::optional<qint64> selectedRecordId() const { return m_selectedRecordId; }
  // How often the menu chose `view` (the dashboard reloads on each choice).
  int menuChoices(int view) const { return m_menuChoices.value(view, 0); }
  bool isMenuExpanded() const { return m_isMenuExpanded; }
  bool isMenuContentVisible() const { return m_isMenuContentVisible; }
  QPointF railMenuAnchor() const { return m_railMenuAnchor; }
  void setRailMenuAnchor(QPointF anchor) { m_railMenuAnchor = anchor; }
  QString userFullName() const { return m_userFullName; }
  QString userEmail() const { return m_userEmail; }
  std::optional<QString> userAvatarUrl() const { return m_userAvatarUrl; }
  QString workspaceName() const { return m_workspaceName; }
  std::optional<QString> workspaceLogoUrl() const { return m_workspaceLogoUrl; }
  std::optional<QString> workspaceId() const { return m_workspaceId; }
  const QList<WorkspaceRow>& memberships() const { return m_memberships; }
  // Menu sections by title, in their fixed order; a missing title counts as expanded.
  const QList<std::pair<QString, bool>>& sectionStates() const { return m_sectionStates; }
  bool isSectionExpanded(const QString& title) const;
  std::optional<QString> realtimeWorkspaceId() const { return m_realtimeWorkspaceId; }
  bool isCreateWorkspaceOpen() const { return m_isCreateWorkspaceOpen; }
  // Raised whenever one of the four record-type lists is replaced.
  int menuListsVersion() const { return m_menuListsVersion; }
  // Whether the menu's record types are current; a failed read shows in the menu's sections.
  LoadStatus* menuStatus() const { return m_menuStatus; }

  // --- screen lock -----------------------------------------------------------------------
  // Restarts the idle countdown when the lock applies (enabled, unlocked, idle minutes > 0).
  void resetInactivityTimer();
  // A press, drag or release inside the layout.
  void handleUserInteraction();
  // "Bloquear Sistema".
  void lockNow();
  // The overlay was tapped with no PIN to ask for: unlocked at once; the countdown waits for
  // the next interaction.
  void unlockWithoutPin();
  // The unlock dialog said yes; `upgradedPin` is the hashed form that replaced a legacy PIN.
  void unlockWithPin(const std::optional<QString>& upgradedPin);
  bool idleCountdownRunning() const;
  // Length of an idle "minute" (tests shorten it).
  void setMinuteMs(int ms) { m_minuteMs = ms; }
  // Whether the layout is still shown when the countdown ends.
  void setShownCheck(std::function<bool()> shown) { m_isShown = std::move(shown); }

  // --- start and loads -------------------------------------------------------------------
  QCoro::Task<void> loadLastWorkspaceAndProfile();
  // Never fails. Only the newest of overlapping runs applies its results.
  QCoro::Task<void> loadUserProfile();
  QCoro::Task<void> loadMenuEntities();
  QString lastWorkspaceKey() const;
  void saveLastWorkspace(const QString& workspaceId);
  // Asks the view to push workspace creation (leaving forbidden) unless it is open already.
  void showCreateWorkspaceDialog();
  // The view reports that the creation page has gone, however it went.
  void createWorkspacePageClosed();
  // The creation page's and the join dialog's callback: the new workspace becomes current.
  void adoptWorkspace(const QString& workspaceId);

  // --- each rebuild ----------------------------------------------------------------------
  void syncRealtimeForWorkspace();
  FlushPlan autoSaveOutgoingRecord();
  void syncLayoutState(int windowWidth);
  void setWindowWidth(int width) { m_windowWidth = width; }
  bool isNarrow() const { return m_windowWidth < kNarrowBelow; }

  // --- navigation ------------------------------------------------------------------------
  void selectMenuScreen(int index, std::optional<CustomEntityRow> entity = std::nullopt);
  void openSettingsSection(SettingsSection section);
  void openWiki(bool showTutorials = false);
  void runOnboardingTask(const QString& taskKey);
  // `_selectedIndex` = index, nothing else.
  void showView(int index);
  void goToTemplate(const CustomEntityRow& row);
  std::optional<CustomEntityRow> firstDocTpl() const;
  // The callbacks the views get.
  void openWorkflow(qint64 executionId);     // record editor, transactions
  void openWorkflowsAt(qint64 executionId);  // dashboard: below 1 means none
  void openDocument(qint64 instanceId, qint64 templateId, const QString& templateName, const QString& templateType);
  void designerChanged(qint64 typeId);
  QCoro::Task<void> designerSaved(qint64 typeId);
  void openRecords(const CustomEntityRow& row);  // records hub
  void switchWorkspaceFromSettings(const QString& workspaceId);
  // A section's add button.
  void addInSection(const QString& title);
  // The switcher's list.
  void chooseWorkspace(const WorkspaceRow& workspace);

  // --- menu ------------------------------------------------------------------------------
  void toggleMenu();
  void toggleSection(const QString& title);
  void loadSectionStates();
  void saveSectionStates() const;
  // "Título:1,Outro:0" parsed into the known titles; unknown titles and malformed pieces are
  // skipped.
  static void parseSectionStates(const QString& text, QList<std::pair<QString, bool>>& states);
  static QString formatSectionStates(const QList<std::pair<QString, bool>>& states);
  static const QStringList& sectionTitles();

  // --- content ---------------------------------------------------------------------------
  // The view shown: an index, kSpinner or kNothing.
  int effectiveView() const;
  // Changes whenever the content widget must be replaced.
  QString contentKey() const;
  std::optional<EditorKey> currentEditorKey() const;
  // The token of the editor for `key`, created on first use; a new token means a new editor.
  int editorToken(EditorKey key);
  bool hasEditorToken(EditorKey key) const { return m_editorKeys.contains(key); }
  const QMap<EditorKey, int>& editorKeys() const { return m_editorKeys; }

 signals:
  void changed();
  // Push workspace creation; leaving allowed only when opened from the switcher.
  void createWorkspaceRequested(bool leavingAllowed);
  // A profile load found news for this version while unlocked.
  void whatsNewDue();

 private:
  void notify() { emit changed(); }
  void collapseIfNarrowChoice();
  void onboardingRefresh();
  void applyMenuRows(const QList<CustomEntityRow>& rows);
  void onIdleExpired();

  MainLayoutReads m_reads;
  MainLayoutHooks m_hooks;
  QPointer<RealtimeSyncService> m_sync;
  QPointer<QObject> m_owner;
  QString m_settingsFile;

  bool m_locked = false;
  bool m_firstProfileLoadPending = true;
  bool m_lockEnabled = false;
  std::optional<QString> m_storedPin;
  int m_selectedIndex = Dashboard;
  SettingsSection m_settingsSection = SettingsSection::profile;
  int m_settingsOpenCount = 0;
  bool m_wikiShowTutorials = false;
  int m_wikiOpenCount = 0;
  QMap<EditorKey, int> m_editorKeys;
  int m_nextEditorToken = 1;
  std::optional<EditorKey> m_lastEditorKey;
  std::optional<int> m_flushingView;  // the view shown whose row flushes on leaving
  EntityCategory m_designerCategory = EntityCategory::geral;
  std::optional<CustomEntityRow> m_selectedEntity;
  QList<CustomEntityRow> m_contactEntities, m_catalogEntities, m_generalEntities, m_documentEntities;
  std::optional<qint64> m_workflowExecutionId;
  std::optional<qint64> m_selectedRecordId;
  QHash<int, int> m_menuChoices;
  bool m_isMenuExpanded = true;
  bool m_isMenuContentVisible = true;
  std::optional<bool> m_layoutSynced;
  std::optional<bool> m_wasNarrow;
  QPointF m_railMenuAnchor;
  QString m_userFullName = QStringLiteral("Carregando...");
  QString m_userEmail;
  std::optional<QString> m_userAvatarUrl;
  QString m_workspaceName = QStringLiteral("Meu Workspace");
  std::optional<QString> m_workspaceLogoUrl;
  std::optional<QString> m_workspaceId;
  QList<WorkspaceRow> m_memberships;
  int m_idleMinutes = 0;
  QList<std::pair<QString, bool>> m_sectionStates;
  std::optional<QString> m_realtimeWorkspaceId;
  bool m_isCreateWorkspaceOpen = false;

  IdleCountdown* m_idle = nullptr;
  int m_minuteMs = 60'000;
  std::function<bool()> m_isShown;
  int m_windowWidth = 1280;
  int m_profileGeneration = 0;
  int m_menuGeneration = 0;
  int m_menuAppliedGeneration = 0;
  int m_menuListsVersion = 0;
  LoadStatus* m_menuStatus = nullptr;
};

}  // namespace brivanta::screens
