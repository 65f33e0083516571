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
#include "services/account/profile_service.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {
class LoadStatus;
class RealtimeSyncService;
}  // namespace brivanta

// The main layout's state by concern: each part below holds one, and MainLayoutState owns them
// all and runs what crosses them (the profile load, a workspace change, the checklist's tasks).
// A part calls `notify` after each change the view must draw.
namespace brivanta::screens {

class IdleCountdown;

// Where the settings view opens.
enum class SettingsSection { profile, security, privacy, accountDanger, wsGeneral, wsCategories, wsDanger };

// The signed-in user as the layout sees it.
struct SignedInUser {
  QString id;
  QString email;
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

// The side menu's frame: expanded or collapsed over window widths, its sections' folding
// (kept in the preferences) and where the rail's pop-up opens.
class LayoutFrame : public QObject {
 public:
  static constexpr int kNarrowBelow = 1200;
  static constexpr int kCollapseAfterChoiceBelow = 1000;
  static constexpr qreal kExpandedWidth = 248.0;
  static constexpr qreal kCollapsedWidth = 40.0;
  static constexpr int kCollapseDelayMs = 200;
  static constexpr int kExpandDelayMs = 250;

  // `settingsFile` empty: the application's preference store.
  LayoutFrame(QString settingsFile, std::function<void()> notify, QObject* parent);

  bool isMenuExpanded() const { return m_isMenuExpanded; }
  bool isMenuContentVisible() const { return m_isMenuContentVisible; }
  QPointF railMenuAnchor() const { return m_railMenuAnchor; }
  void setRailMenuAnchor(QPointF anchor) { m_railMenuAnchor = anchor; }
  void toggleMenu();
  void syncLayoutState(int windowWidth);
  void setWindowWidth(int width) { m_windowWidth = width; }
  int windowWidth() const { return m_windowWidth; }
  bool isNarrow() const { return m_windowWidth < kNarrowBelow; }
  // Below 1000 pixels a choice from the menu folds it away.
  void collapseIfNarrowChoice();

  // Menu sections by title, in their fixed order; a missing title counts as expanded.
  const QList<std::pair<QString, bool>>& sectionStates() const { return m_sectionStates; }
  bool isSectionExpanded(const QString& title) const;
  void toggleSection(const QString& title);
  void loadSectionStates();
  void saveSectionStates() const;
  // "Título:1,Outro:0" parsed into the known titles; unknown titles and malformed pieces are
  // skipped.
  static void parseSectionStates(const QString& text, QList<std::pair<QString, bool>>& states);
  static QString formatSectionStates(const QList<std::pair<QString, bool>>& states);
  static const QStringList& sectionTitles();

 private:
  QString m_settingsFile;
  std::function<void()> m_notify;
  bool m_isMenuExpanded = true;
  bool m_isMenuContentVisible = true;
  std::optional<bool> m_layoutSynced;
  std::optional<bool> m_wasNarrow;
  QPointF m_railMenuAnchor;
  int m_windowWidth = 1280;
  QList<std::pair<QString, bool>> m_sectionStates;
};

// The screen lock: whether it applies, the stored PIN and the idle countdown that locks.
class LayoutLock : public QObject {
 public:
  // `onIdleLocked` runs after the countdown locked the layout.
  LayoutLock(std::function<void()> notify, std::function<void()> onIdleLocked, QObject* parent);

  bool locked() const { return m_locked; }
  bool lockEnabled() const { return m_lockEnabled; }
  std::optional<QString> storedPin() const { return m_storedPin; }
  int idleMinutes() const { return m_idleMinutes; }
  // The profile's lock columns; the first profile read locks when the lock is on.
  void applyProfile(const UserProfile& profile);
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
  qint64 idleRemainingMs() const;
  // Length of an idle "minute" (tests shorten it).
  void setMinuteMs(int ms) { m_minuteMs = ms; }
  // Whether the layout is still shown when the countdown ends.
  void setShownCheck(std::function<bool()> shown) { m_isShown = std::move(shown); }

 private:
  void onIdleExpired();

  std::function<void()> m_notify;
  std::function<void()> m_onIdleLocked;
  bool m_locked = false;
  bool m_firstProfileLoadPending = true;
  bool m_lockEnabled = false;
  std::optional<QString> m_storedPin;
  int m_idleMinutes = 0;
  IdleCountdown* m_idle = nullptr;
  int m_minuteMs = 60'000;
  std::function<bool()> m_isShown;
};

// The signed-in user and the current workspace: the footer's cards, the switcher's list, the
// remembered workspace, realtime for it and the creation page.
class LayoutWorkspace : public QObject {
 public:
  LayoutWorkspace(std::function<std::optional<SignedInUser>()> user, RealtimeSyncService* sync, QObject* owner,
                  QString settingsFile, std::function<void()> notify, QObject* parent);

  QString userFullName() const { return m_userFullName; }
  QString userEmail() const { return m_userEmail; }
  std::optional<QString> userAvatarUrl() const { return m_userAvatarUrl; }
  QString workspaceName() const { return m_workspaceName; }
  std::optional<QString> workspaceLogoUrl() const { return m_workspaceLogoUrl; }
  std::optional<QString> workspaceId() const { return m_workspaceId; }
  const QList<WorkspaceRow>& memberships() const { return m_memberships; }
  std::optional<QString> realtimeWorkspaceId() const { return m_realtimeWorkspaceId; }
  bool isCreateWorkspaceOpen() const { return m_isCreateWorkspaceOpen; }

  std::optional<SignedInUser> user() const;
  QString lastWorkspaceKey() const;
  void saveLastWorkspace(const QString& workspaceId);
  // The workspace the user had last, when one is stored.
  void restoreLastWorkspace();
  void applyUser(const UserProfile& profile, const QString& email);
  // The memberships read; true when the current workspace changed (none kept, or it is gone).
  bool applyMemberships(const QList<WorkspaceRow>& memberships);
  // Makes `workspace` current and remembers it.
  void choose(const WorkspaceRow& workspace);
  void setWorkspaceId(const QString& workspaceId) { m_workspaceId = workspaceId; }
  void syncRealtimeForWorkspace();
  // Asks the view to push workspace creation (leaving forbidden) unless it is open already.
  // True when it asked.
  bool openCreation();
  // The view reports that the creation page has gone, however it went.
  void createWorkspacePageClosed() { m_isCreateWorkspaceOpen = false; }

 private:
  std::function<std::optional<SignedInUser>()> m_user;
  QPointer<RealtimeSyncService> m_sync;
  QPointer<QObject> m_owner;
  QString m_settingsFile;
  std::function<void()> m_notify;
  QString m_userFullName = QStringLiteral("Carregando...");
  QString m_userEmail;
  std::optional<QString> m_userAvatarUrl;
  QString m_workspaceName = QStringLiteral("Meu Workspace");
  std::optional<QString> m_workspaceLogoUrl;
  std::optional<QString> m_workspaceId;
  QList<WorkspaceRow> m_memberships;
  std::optional<QString> m_realtimeWorkspaceId;
  bool m_isCreateWorkspaceOpen = false;
};

// The workspace's record types as the menu lists them, by section, and whether they are
// current.
class LayoutRecordTypes : public QObject {
 public:
  using Read = std::function<QCoro::Task<QList<CustomEntityRow>>(QString workspaceId)>;
  LayoutRecordTypes(Read read, const LayoutWorkspace* workspace, std::function<void()> notify, QObject* parent);

  const QList<CustomEntityRow>& contactEntities() const { return m_contactEntities; }
  const QList<CustomEntityRow>& catalogEntities() const { return m_catalogEntities; }
  const QList<CustomEntityRow>& generalEntities() const { return m_generalEntities; }
  const QList<CustomEntityRow>& documentEntities() const { return m_documentEntities; }
  QList<CustomEntityRow> objectEntities() const { return m_contactEntities + m_catalogEntities + m_generalEntities; }
  std::optional<CustomEntityRow> firstDocTpl() const;
  // Raised whenever one of the four lists is replaced.
  int menuListsVersion() const { return m_menuListsVersion; }
  // Whether the lists are current; a failed read shows in the menu's sections.
  LoadStatus* menuStatus() const { return m_menuStatus; }
  // Reads the current workspace's types. Only the newest read for that workspace applies.
  QCoro::Task<void> load();

 private:
  void applyRows(const QList<CustomEntityRow>& rows);

  Read m_read;
  const LayoutWorkspace* m_workspace;
  std::function<void()> m_notify;
  QList<CustomEntityRow> m_contactEntities, m_catalogEntities, m_generalEntities, m_documentEntities;
  int m_generation = 0;
  int m_appliedGeneration = 0;
  int m_menuListsVersion = 0;
  LoadStatus* m_menuStatus = nullptr;
};

// The view shown and how it got there: the selection, what each view opens on, the editors'
// tokens and what leaving a view must flush.
class LayoutNavigation : public QObject {
 public:
  struct Hooks {
    std::function<void()> onboardingRefresh;
    std::function<void()> markHelpExplored;
  };
  LayoutNavigation(const LayoutWorkspace* workspace, LayoutFrame* frame, Hooks hooks, std::function<void()> notify,
                   QObject* parent);

  int selectedIndex() const { return m_selectedIndex; }
  SettingsSection settingsSection() const { return m_settingsSection; }
  int settingsOpenCount() const { return m_settingsOpenCount; }
  bool wikiShowTutorials() const { return m_wikiShowTutorials; }
  int wikiOpenCount() const { return m_wikiOpenCount; }
  EntityCategory designerCategory() const { return m_designerCategory; }
  const std::optional<CustomEntityRow>& selectedEntity() const { return m_selectedEntity; }
  std::optional<qint64> workflowExecutionId() const { return m_workflowExecutionId; }
  std::optional<qint64> selectedRecordId() const { return m_selectedRecordId; }
  // How often the menu chose `view` (the dashboard reloads on each choice).
  int menuChoices(int view) const { return m_menuChoices.value(view, 0); }

  void selectMenuScreen(int index, std::optional<CustomEntityRow> entity = std::nullopt);
  void openSettingsSection(SettingsSection section);
  void openWiki(bool showTutorials = false);
  // `_selectedIndex` = index, nothing else.
  void showView(int index);
  // Back home with nothing chosen (another workspace), without a redraw.
  void resetHome();
  void goToTemplate(const CustomEntityRow& row);
  // The callbacks the views get.
  void openWorkflow(qint64 executionId);     // record editor, transactions
  void openWorkflowsAt(qint64 executionId);  // dashboard: below 1 means none
  void openDocument(qint64 instanceId, qint64 templateId, const QString& templateName, const QString& templateType);
  void openRecords(const CustomEntityRow& row);  // records hub, the designer's save
  // A section's add button.
  void addInSection(const QString& title);

  // The view shown: an id, kSpinner or kNothing of MainLayoutState.
  int effectiveView() const;
  // Changes whenever the content widget must be replaced.
  QString contentKey() const;
  std::optional<EditorKey> currentEditorKey() const;
  // The token of the editor for `key`, created on first use; a new token means a new editor.
  int editorToken(EditorKey key);
  bool hasEditorToken(EditorKey key) const { return m_editorKeys.contains(key); }
  const QMap<EditorKey, int>& editorKeys() const { return m_editorKeys; }
  // The type's editors start afresh (the designer changed it).
  void dropEditorsOf(qint64 typeId);
  FlushPlan autoSaveOutgoingRecord();

 private:
  const LayoutWorkspace* m_workspace;
  LayoutFrame* m_frame;
  Hooks m_hooks;
  std::function<void()> m_notify;
  int m_selectedIndex;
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
  std::optional<qint64> m_workflowExecutionId;
  std::optional<qint64> m_selectedRecordId;
  QHash<int, int> m_menuChoices;
};

}  // namespace brivanta::screens
