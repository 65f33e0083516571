/*
 * Holds the state behind the main layout, split into menu frame, screen lock, workspace, record
 * types and navigation. Most changes end in the `notify` callback, but applyProfile, applyUser,
 * applyMemberships, choose and resetHome leave the redraw to their caller. Record types and
 * navigation read the current workspace id from LayoutWorkspace, and a menu choice also reaches
 * LayoutFrame to fold the menu. Section folding and the last workspace persist through QSettings.
 * After a change of view, autoSaveOutgoingRecord has to run before contentKey is read, because it
 * settles the token of the editor about to be shown.
 */
#include "screens/main_layout_parts.h"

#include <QSettings>
#include <QTimer>

#include <memory>

#include "screens/main_views.h"
#include "screens/settings/screen_lock.h"
#include "services/backend/app_error.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/realtime_sync_service.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace {

const QString kSectionStatesKey = u"menu_section_states"_s;

// Callers use the returned object as a temporary, so its destructor writes pending changes out at
// the end of the statement.
std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// A record type chosen by what another view knows of it.
CustomEntityRow typeChoice(qint64 id, const QString& name, const QString& templateType) {
  // Only these three fields are filled; the rest keep CustomEntityRow's defaults, so code reading
  // the selected entity cannot count on its category here.
  CustomEntityRow type;
  type.id = id;
  type.name = name;
  type.templateType = templateType;
  return type;
}

std::optional<QString> logoOf(const WorkspaceRow& workspace) {
  // An empty URL becomes nullopt, so a logo that is present always has text.
  return workspace.logoUrl.isEmpty() ? std::nullopt : std::optional<QString>(workspace.logoUrl);
}

// MainLayoutState's stand-ins for the content area, repeated here to keep the parts apart
// from their owner.
constexpr int kSpinner = -1;
// effectiveView returns these in the same int as view ids, so neither may equal an id in the view
// table. Nothing ties them to the owner's values at compile time: change both places together.
constexpr int kNothing = -2;

}  // namespace

// --- frame -------------------------------------------------------------------------------

LayoutFrame::LayoutFrame(QString settingsFile, std::function<void()> notify, QObject* parent)
    : QObject(parent), m_settingsFile(std::move(settingsFile)), m_notify(std::move(notify)) {
  // The list must be seeded before loadSectionStates runs, since parsing only updates titles
  // already in it.
  for (const QString& title : sectionTitles()) m_sectionStates.append({title, true});
}

// Folding hides the content first and narrows the menu 200 ms later; unfolding widens it first and
// shows the content after 250 ms. The content is thus not drawn in a menu that is still folded.
// Each half notifies on its own, and the timers die with this object.
void LayoutFrame::toggleMenu() {
  if (m_isMenuExpanded) {
    m_isMenuContentVisible = false;
    m_notify();
    QTimer::singleShot(kCollapseDelayMs, this, [this] {
      m_isMenuExpanded = false;
      m_notify();
    });
  } else {
    m_isMenuExpanded = true;
    m_notify();
    QTimer::singleShot(kExpandDelayMs, this, [this] {
      m_isMenuContentVisible = true;
      m_notify();
    });
  }
}

// The first call sets the menu from the width alone. Later calls fold it only on the step from
// wide to narrow: 1300 then 1100 folds it, but if the user reopens it at 1100, a resize to 1050
// leaves it open. Growing wide again does not reopen it.
void LayoutFrame::syncLayoutState(int windowWidth) {
  m_windowWidth = windowWidth;
  const bool narrow = windowWidth < kNarrowBelow;
  bool changedNow = false;
  if (!m_layoutSynced) {
    m_isMenuExpanded = !narrow;
    m_isMenuContentVisible = !narrow;
    changedNow = true;
  } else if (narrow && !m_wasNarrow.value_or(false) && m_isMenuExpanded) {
    m_isMenuExpanded = false;
    m_isMenuContentVisible = false;
    changedNow = true;
  }
  m_layoutSynced = true;
  // An empty m_wasNarrow differs from either value, so the first call counts as a change as well.
  const bool narrowChanged = m_wasNarrow != narrow;
  m_wasNarrow = narrow;
  if (changedNow || narrowChanged) m_notify();
}

void LayoutFrame::collapseIfNarrowChoice() {
  // Narrower than isNarrow's limit: at 1100 pixels the layout is narrow, yet a choice leaves the
  // menu open.
  if (m_windowWidth < kCollapseAfterChoiceBelow && m_isMenuExpanded) toggleMenu();
}

// The titles double as keys: they are written to the preferences and compared in addInSection.
// Renaming one loses its stored folding and breaks its add button unless addInSection changes too.
const QStringList& LayoutFrame::sectionTitles() {
  static const QStringList titles{u"Financeiro"_s, u"Ferramentas"_s, u"Contatos"_s,
                                  u"Catálogo"_s,   u"Registros"_s,   u"Documentos"_s};
  return titles;
}

bool LayoutFrame::isSectionExpanded(const QString& title) const {
  for (const auto& [t, expanded] : m_sectionStates)
    if (t == title) return expanded;
  return true;
}

void LayoutFrame::toggleSection(const QString& title) {
  bool found = false;
  for (auto& [t, expanded] : m_sectionStates) {
    if (t != title) continue;
    expanded = !expanded;
    found = true;
  }
  // An absent title counts as expanded, so its first toggle has to store it as collapsed.
  if (!found) m_sectionStates.append({title, false});
  m_notify();
  saveSectionStates();
}

// Titles the text does not mention keep their state, and any value but "1" collapses. With
// "Financeiro:0,X:1,Contatos", Financeiro collapses, X is unknown and Contatos has no value, so
// both are passed over.
void LayoutFrame::parseSectionStates(const QString& text, QList<std::pair<QString, bool>>& states) {
  for (const QString& piece : text.split(u',')) {
    const QStringList parts = piece.split(u':');
    if (parts.size() != 2) continue;
    for (auto& [title, expanded] : states)
      if (title == parts.at(0)) expanded = parts.at(1) == u"1"_s;
  }
}

// Titles are written unescaped, so one holding a comma or colon would not survive
// parseSectionStates.
QString LayoutFrame::formatSectionStates(const QList<std::pair<QString, bool>>& states) {
  QStringList pieces;
  for (const auto& [title, expanded] : states) pieces << title + u':' + (expanded ? u'1' : u'0');
  return pieces.join(u',');
}

void LayoutFrame::loadSectionStates() {
  const QVariant stored = openSettings(m_settingsFile)->value(kSectionStatesKey);
  if (!stored.isValid()) return;
  parseSectionStates(stored.toString(), m_sectionStates);
  m_notify();
}

void LayoutFrame::saveSectionStates() const {
  openSettings(m_settingsFile)->setValue(kSectionStatesKey, formatSectionStates(m_sectionStates));
}

// --- lock --------------------------------------------------------------------------------

LayoutLock::LayoutLock(std::function<void()> notify, std::function<void()> onIdleLocked, QObject* parent)
    : QObject(parent), m_notify(std::move(notify)), m_onIdleLocked(std::move(onIdleLocked)) {
  m_idle = new IdleCountdown(this);
  connect(m_idle, &IdleCountdown::expired, this, [this] { onIdleExpired(); });
}

// Only the first profile may lock the layout; later ones update the settings and leave m_locked
// alone, so a profile refresh does not lock a user out mid-work. m_locked is settled before the
// timer reset because the reset reads it.
void LayoutLock::applyProfile(const UserProfile& profile) {
  m_lockEnabled = profile.screenLockEnabled;
  m_storedPin = profile.screenLockPin;
  m_idleMinutes = profile.screenLockMinutes;
  if (m_firstProfileLoadPending) {
    m_locked = m_lockEnabled;
    m_firstProfileLoadPending = false;
  }
  resetInactivityTimer();
}

// Stopping comes first, so a lock that was switched off, or zero minutes, leaves no old countdown
// running. The product is taken in 64 bits: 5 minutes give 300,000 ms, but 36,000 minutes would
// already overflow an int.
void LayoutLock::resetInactivityTimer() {
  m_idle->stop();
  if (m_lockEnabled && !m_locked && m_idleMinutes > 0) m_idle->restart(qint64(m_idleMinutes) * m_minuteMs);
}

void LayoutLock::handleUserInteraction() {
  // A running countdown only moves its deadline; a stopped one starts when the lock applies.
  if (m_idle->isRunning()) m_idle->touch();
  else resetInactivityTimer();
}

bool LayoutLock::idleCountdownRunning() const { return m_idle->isRunning(); }

qint64 LayoutLock::idleRemainingMs() const { return m_idle->remainingMs(); }

void LayoutLock::onIdleExpired() {
  // Without a shown check the layout counts as shown. A hidden layout stays unlocked, and the idle
  // callback does not run.
  if ((m_isShown && !m_isShown()) || m_locked) return;
  m_locked = true;
  m_notify();
  if (m_onIdleLocked) m_onIdleLocked();
}

// Unlike the idle path, this does not call m_onIdleLocked, and it stops the countdown itself
// because that is still running.
void LayoutLock::lockNow() {
  if (m_locked) return;
  m_locked = true;
  m_idle->stop();
  m_notify();
}

void LayoutLock::unlockWithoutPin() {
  m_locked = false;
  m_notify();
}

void LayoutLock::unlockWithPin(const std::optional<QString>& upgradedPin) {
  // Replaces only the copy held here; nothing is written to the profile.
  if (upgradedPin) m_storedPin = upgradedPin;
  m_locked = false;
  m_notify();
  // Must follow the clearing of m_locked, or the countdown would not start.
  resetInactivityTimer();
}

// --- workspace ---------------------------------------------------------------------------

LayoutWorkspace::LayoutWorkspace(std::function<std::optional<SignedInUser>()> user, RealtimeSyncService* sync,
                                 QObject* owner, QString settingsFile, std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_user(std::move(user)),
      m_sync(sync),
      m_owner(owner),
      m_settingsFile(std::move(settingsFile)),
      m_notify(std::move(notify)) {}

std::optional<SignedInUser> LayoutWorkspace::user() const { return m_user ? m_user() : std::nullopt; }

// Each user has a separate entry: id "42" gives "last_workspace_id_42", while no user or an empty
// id gives "last_workspace_id_anon". The user is asked for on each call, so the key follows a
// change of sign-in.
QString LayoutWorkspace::lastWorkspaceKey() const {
  const auto signedIn = user();
  return u"last_workspace_id_"_s + (signedIn && !signedIn->id.isEmpty() ? signedIn->id : u"anon"_s);
}

void LayoutWorkspace::saveLastWorkspace(const QString& workspaceId) {
  openSettings(m_settingsFile)->setValue(lastWorkspaceKey(), workspaceId);
}

void LayoutWorkspace::restoreLastWorkspace() {
  const QVariant stored = openSettings(m_settingsFile)->value(lastWorkspaceKey());
  if (!stored.isValid() || stored.toString().isEmpty()) return;
  // Only the id is restored. Name and logo wait for applyMemberships, which also replaces the id
  // if the user no longer belongs to that workspace.
  m_workspaceId = stored.toString();
  m_notify();
}

void LayoutWorkspace::applyUser(const UserProfile& profile, const QString& email) {
  m_userFullName = profile.fullName.value_or(u"Usuário"_s);
  m_userEmail = email;
  m_userAvatarUrl = profile.avatarUrl;
}

// With "b" current, memberships a and b keep it and return false; a and c move to "a", store it
// and return true. An empty list returns true even if no workspace was current, and leaves the
// stored id in the preferences.
bool LayoutWorkspace::applyMemberships(const QList<WorkspaceRow>& memberships) {
  if (memberships.isEmpty()) {
    m_memberships.clear();
    m_workspaceId.reset();
    m_workspaceName = u"Sem Workspace"_s;
    m_workspaceLogoUrl.reset();
    return true;
  }
  m_memberships = memberships;
  const auto found = std::find_if(memberships.cbegin(), memberships.cend(), [this](const WorkspaceRow& m) {
    return m_workspaceId && m.id == *m_workspaceId;
  });
  const bool moved = found == memberships.cend();
  if (moved) {
    m_workspaceId = memberships.first().id;
    saveLastWorkspace(*m_workspaceId);
  }
  // `found` may be dereferenced only when the workspace did not move, as it is the end iterator
  // otherwise.
  const WorkspaceRow& ws = moved ? memberships.first() : *found;
  m_workspaceName = ws.name.value_or(u"Meu Workspace"_s);
  m_workspaceLogoUrl = logoOf(ws);
  return moved;
}

// Touches only the held fields: storing the id, moving realtime and redrawing take separate calls.
void LayoutWorkspace::choose(const WorkspaceRow& workspace) {
  m_workspaceId = workspace.id;
  m_workspaceName = workspace.name.value_or(u"Meu Workspace"_s);
  m_workspaceLogoUrl = logoOf(workspace);
}

void LayoutWorkspace::syncRealtimeForWorkspace() {
  // Calling this again for the same workspace must not restart its channel. The id is recorded
  // even when there is no sync service.
  if (m_workspaceId == m_realtimeWorkspaceId) return;
  m_realtimeWorkspaceId = m_workspaceId;
  if (!m_sync) return;
  // The owner's end stops the sync too, so a layout that goes leaves no channel behind.
  if (m_workspaceId) m_sync->start(*m_workspaceId, m_owner);
  else m_sync->stop();
}

bool LayoutWorkspace::openCreation() {
  // Stays refused until createWorkspacePageClosed is called, so a second request cannot push a
  // second page.
  if (m_isCreateWorkspaceOpen) return false;
  m_isCreateWorkspaceOpen = true;
  return true;
}

// --- record types ------------------------------------------------------------------------

LayoutRecordTypes::LayoutRecordTypes(Read read, const LayoutWorkspace* workspace, std::function<void()> notify,
                                     QObject* parent)
    : QObject(parent), m_read(std::move(read)), m_workspace(workspace), m_notify(std::move(notify)) {
  m_menuStatus = new LoadStatus(u"os tipos de registro"_s, this);
  connect(m_menuStatus, &LoadStatus::retryRequested, this, [this] { load(); });
  // Record types another member adds, renames or removes show in the side menu.
  new RealtimeRefreshMixin(this, {DataKind::RecordTypes},
                           [self = QPointer<LayoutRecordTypes>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->load();
                           });
}

std::optional<CustomEntityRow> LayoutRecordTypes::firstDocTpl() const {
  if (m_documentEntities.isEmpty()) return std::nullopt;
  // First in the order the read returned, which applyRows preserves.
  return m_documentEntities.first();
}

QCoro::Task<void> LayoutRecordTypes::load() {
  if (!m_workspace->workspaceId() || !m_read) co_return;
  // This object can be destroyed while the read is awaited, so `self` is checked before any member
  // is touched afterwards.
  QPointer<LayoutRecordTypes> self(this);
  const QString workspaceId = *m_workspace->workspaceId();
  // Reads may overlap. If read 2 is applied first, read 1 is dropped, since 1 <= 2; if read 1
  // arrives first it is applied and read 2 then replaces it. A failure counts only when no newer
  // read has started. Errors other than AppError pass to whoever awaits the task.
  const int generation = ++m_generation;
  m_menuStatus->asking(workspaceId);
  try {
    const QList<CustomEntityRow> rows = co_await m_read(workspaceId);
    // A read for another workspace, or one older than the read already applied, is stale.
    if (!self || generation <= m_appliedGeneration || m_workspace->workspaceId() != workspaceId) co_return;
    m_appliedGeneration = generation;
    m_menuStatus->succeeded();
    applyRows(rows);
    m_notify();
  } catch (const AppError&) {
    // The menu keeps the lists it has (another workspace's are dropped) and says it could not
    // read them where it has none; the status reads again when the backend is back.
    if (!self || generation < m_generation || m_workspace->workspaceId() != workspaceId) co_return;
    m_menuStatus->failed(std::current_exception());
    // Both branches raise m_menuListsVersion, so it changes on a failure even when the lists are
    // kept.
    if (!m_menuStatus->hasData()) applyRows({});
    else ++m_menuListsVersion;
    m_notify();
  }
}

// Documents are sorted out first, whatever their category. Of the others only "entidade" rows are
// listed; a missing category counts as "geral", and an unknown one puts the row in no list.
void LayoutRecordTypes::applyRows(const QList<CustomEntityRow>& rows) {
  m_contactEntities.clear();
  m_catalogEntities.clear();
  m_generalEntities.clear();
  m_documentEntities.clear();
  for (const CustomEntityRow& row : rows) {
    if (row.isDocument()) {
      m_documentEntities.append(row);
    } else if (row.templateType == u"entidade"_s) {
      const QString category = row.entityCategory.value_or(u"geral"_s);
      if (category == u"geral"_s) m_generalEntities.append(row);
      else if (category == u"contato"_s) m_contactEntities.append(row);
      else if (category == u"catalogo"_s) m_catalogEntities.append(row);
    }
  }
  ++m_menuListsVersion;
}

// --- navigation --------------------------------------------------------------------------

LayoutNavigation::LayoutNavigation(const LayoutWorkspace* workspace, LayoutFrame* frame, Hooks hooks,
                                   std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_workspace(workspace),
      m_frame(frame),
      m_hooks(std::move(hooks)),
      m_notify(std::move(notify)),
      m_selectedIndex(viewsAt(MenuPlace::home).value(0)->id) {}

// Choosing without an entity clears the previous one, as do the record and workflow resets, so a
// menu choice opens nothing left from earlier navigation.
void LayoutNavigation::selectMenuScreen(int index, std::optional<CustomEntityRow> entity) {
  m_selectedIndex = index;
  m_selectedEntity = std::move(entity);
  m_workflowExecutionId.reset();
  m_selectedRecordId.reset();
  // Counts a repeat choice of the view already shown, which m_selectedIndex alone could not
  // reveal.
  ++m_menuChoices[index];
  m_notify();
  m_frame->collapseIfNarrowChoice();
  const ViewRow* row = findView(index);
  if (row && row->marksHelpExplored && m_hooks.markHelpExplored) m_hooks.markHelpExplored();
  if (m_hooks.onboardingRefresh) m_hooks.onboardingRefresh();
}

void LayoutNavigation::openSettingsSection(SettingsSection section) {
  m_settingsSection = section;
  // Rises even when the same section is requested again, so a repeat opening can be told apart.
  ++m_settingsOpenCount;
  m_selectedIndex = view::Settings;
  m_notify();
  m_frame->collapseIfNarrowChoice();
  if (m_hooks.onboardingRefresh) m_hooks.onboardingRefresh();
}

void LayoutNavigation::openWiki(bool showTutorials) {
  m_wikiShowTutorials = showTutorials;
  ++m_wikiOpenCount;
  m_selectedIndex = view::Wiki;
  m_notify();
}

void LayoutNavigation::showView(int index) {
  m_selectedIndex = index;
  m_notify();
}

void LayoutNavigation::resetHome() {
  // The first home view is used unchecked, here and in the constructor, so the view table must
  // keep at least one.
  m_selectedIndex = viewsAt(MenuPlace::home).value(0)->id;
  m_selectedEntity.reset();
}

void LayoutNavigation::goToTemplate(const CustomEntityRow& row) {
  // A row without a template type is opened as "entidade". The record is cleared below, so the
  // editor key becomes this type with record 0.
  m_selectedEntity = typeChoice(row.id, row.name, row.templateType.value_or(u"entidade"_s));
  m_selectedRecordId.reset();
  m_selectedIndex = view::RecordEditor;
  m_notify();
}

void LayoutNavigation::openWorkflow(qint64 executionId) {
  // The id outlives a later showView; only a menu choice or openWorkflowsAt with a value below 1
  // clears it.
  m_workflowExecutionId = executionId;
  m_selectedIndex = view::Workflows;
  m_notify();
}

void LayoutNavigation::openWorkflowsAt(qint64 executionId) {
  m_workflowExecutionId = executionId >= 1 ? std::optional<qint64>(executionId) : std::nullopt;
  m_selectedIndex = view::Workflows;
  m_notify();
}

void LayoutNavigation::openDocument(qint64 instanceId, qint64 templateId, const QString& templateName,
                                    const QString& templateType) {
  m_selectedEntity = typeChoice(templateId, templateName, templateType);
  m_selectedRecordId = instanceId;
  m_selectedIndex = view::RecordEditor;
  m_notify();
}

void LayoutNavigation::openRecords(const CustomEntityRow& row) {
  // Keeps the whole row, category included, where goToTemplate keeps three fields.
  m_selectedEntity = row;
  m_selectedRecordId.reset();
  m_selectedIndex = view::RecordEditor;
  m_notify();
}

void LayoutNavigation::addInSection(const QString& title) {
  if (title == u"Documentos"_s) {
    m_selectedIndex = view::DocumentDesigner;
  } else {
    if (title == u"Contatos"_s) m_designerCategory = EntityCategory::contato;
    else if (title == u"Catálogo"_s) m_designerCategory = EntityCategory::catalogo;
    else if (title == u"Registros"_s) m_designerCategory = EntityCategory::geral;
    else return;
    m_selectedIndex = view::EntityDesigner;
  }
  m_selectedEntity.reset();
  m_notify();
}

// A missing record type is checked before a missing workspace, so such a view shows nothing
// instead of a spinner that would not end. m_selectedIndex is untouched, so the chosen view
// appears by itself once its need is met.
int LayoutNavigation::effectiveView() const {
  const ViewRow* row = findView(m_selectedIndex);
  if (!row || (row->needsRecordType && !m_selectedEntity)) return kNothing;
  if (row->needsWorkspace && !m_workspace->workspaceId()) return kSpinner;
  return row->id;
}

QString LayoutNavigation::contentKey() const {
  const int shown = effectiveView();
  if (shown == kSpinner) return u"spinner"_s;
  if (shown == kNothing) return u"nothing"_s;
  const ViewRow* row = findView(shown);
  const QString part = row->keyPart ? row->keyPart(*this) + u'_' : QString();
  return row->name + u'_' + part + m_workspace->workspaceId().value_or(QString());
}

// Goes by the selected view, not effectiveView, so an editor has its key even while the spinner
// covers it.
std::optional<EditorKey> LayoutNavigation::currentEditorKey() const {
  const ViewRow* row = findView(m_selectedIndex);
  if (!row || !row->needsRecordType || !m_selectedEntity) return std::nullopt;
  return EditorKey{m_selectedEntity->id, m_selectedRecordId.value_or(0)};
}

int LayoutNavigation::editorToken(EditorKey key) {
  auto it = m_editorKeys.find(key);
  // Numbers are not reused: if (5,0) held token 1 and dropEditorsOf(5) removed it, the next
  // request gets a higher one and hence a new editor.
  if (it == m_editorKeys.end()) it = m_editorKeys.insert(key, m_nextEditorToken++);
  return *it;
}

void LayoutNavigation::dropEditorsOf(qint64 typeId) {
  for (auto it = m_editorKeys.begin(); it != m_editorKeys.end();) {
    // erase returns the next entry; advancing the erased iterator would be invalid.
    if (it.key().typeId == typeId) it = m_editorKeys.erase(it);
    else ++it;
  }
}

// Call it once per change of view. Going from record (5,12) with token 3 to (5,0) returns token 3
// to flush and remembers (5,0); a second call with nothing changed returns an empty plan.
FlushPlan LayoutNavigation::autoSaveOutgoingRecord() {
  FlushPlan plan;
  const std::optional<EditorKey> current = currentEditorKey();
  if (m_lastEditorKey && m_lastEditorKey != current) {
    // Editors removed by dropEditorsOf have no token here, so leaving one asks for no flush.
    const auto it = m_editorKeys.constFind(*m_lastEditorKey);
    if (it != m_editorKeys.constEnd()) plan.editorToken = *it;
  }
  m_lastEditorKey = current;
  // The editor about to be shown gets its key now, before its content key is read.
  if (current) editorToken(*current);
  // Views of one record flush through their editor above; other views flush as they are left.
  if (m_flushingView && *m_flushingView != m_selectedIndex) plan.leftView = m_flushingView;
  // Runs after the comparison above, which still needs the view remembered from the previous call.
  const ViewRow* row = findView(m_selectedIndex);
  m_flushingView = row && row->flushOnLeave && !row->needsRecordType ? std::optional<int>(row->id) : std::nullopt;
  return plan;
}

}  // namespace brivanta::screens
