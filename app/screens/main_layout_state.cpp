#include "screens/main_layout_state.h"

#include <QDebug>
#include <QSettings>
#include <QTimer>

#include <memory>

#include "screens/settings/screen_lock.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/realtime_sync_service.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

namespace {

const QString kSectionStatesKey = u"menu_section_states"_s;

std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// A record type chosen by what another view knows of it.
CustomEntityRow typeChoice(qint64 id, const QString& name, const QString& templateType) {
  CustomEntityRow type;
  type.id = id;
  type.name = name;
  type.templateType = templateType;
  return type;
}

std::optional<QString> logoOf(const WorkspaceRow& workspace) {
  return workspace.logoUrl.isEmpty() ? std::nullopt : std::optional<QString>(workspace.logoUrl);
}

}  // namespace

MainLayoutState::MainLayoutState(MainLayoutReads reads, MainLayoutHooks hooks, RealtimeSyncService* sync,
                                 QObject* owner, const QString& settingsFile, QObject* parent)
    : QObject(parent),
      m_reads(std::move(reads)),
      m_hooks(std::move(hooks)),
      m_sync(sync),
      m_owner(owner),
      m_settingsFile(settingsFile) {
  for (const QString& title : sectionTitles()) m_sectionStates.append({title, true});
  m_idle = new IdleCountdown(this);
  connect(m_idle, &IdleCountdown::expired, this, &MainLayoutState::onIdleExpired);
  m_menuStatus = new LoadStatus(u"os tipos de registro"_s, this);
  connect(m_menuStatus, &LoadStatus::retryRequested, this, [this] { loadMenuEntities(); });
  // Record types another member adds, renames or removes show in the side menu.
  new RealtimeRefreshMixin(this, {DataKind::RecordTypes}, [self = QPointer<MainLayoutState>(this)]() -> QCoro::Task<void> {
    if (self) co_await self->loadMenuEntities();
  });
}

// --- screen lock -------------------------------------------------------------------------

void MainLayoutState::resetInactivityTimer() {
  m_idle->stop();
  if (m_lockEnabled && !m_locked && m_idleMinutes > 0) m_idle->restart(qint64(m_idleMinutes) * m_minuteMs);
}

void MainLayoutState::handleUserInteraction() {
  // A running countdown only moves its deadline; a stopped one starts when the lock applies.
  if (m_idle->isRunning()) m_idle->touch();
  else resetInactivityTimer();
}

bool MainLayoutState::idleCountdownRunning() const { return m_idle->isRunning(); }

void MainLayoutState::onIdleExpired() {
  if ((m_isShown && !m_isShown()) || m_locked) return;
  m_locked = true;
  notify();
  if (m_windowWidth < kCollapseAfterChoiceBelow && m_isMenuExpanded) toggleMenu();
}

void MainLayoutState::lockNow() {
  if (m_locked) return;
  m_locked = true;
  m_idle->stop();
  notify();
}

void MainLayoutState::unlockWithoutPin() {
  m_locked = false;
  notify();
}

void MainLayoutState::unlockWithPin(const std::optional<QString>& upgradedPin) {
  if (upgradedPin) m_storedPin = upgradedPin;
  m_locked = false;
  notify();
  resetInactivityTimer();
}

const QStringList& MainLayoutState::sectionTitles() {
  static const QStringList titles{u"Financeiro"_s, u"Ferramentas"_s, u"Contatos"_s,
                                  u"Catálogo"_s,   u"Registros"_s,   u"Documentos"_s};
  return titles;
}

bool MainLayoutState::isSectionExpanded(const QString& title) const {
  for (const auto& [t, expanded] : m_sectionStates)
    if (t == title) return expanded;
  return true;
}

// --- start and loads ---------------------------------------------------------------------

QString MainLayoutState::lastWorkspaceKey() const {
  const auto user = m_reads.user ? m_reads.user() : std::nullopt;
  return u"last_workspace_id_"_s + (user && !user->id.isEmpty() ? user->id : u"anon"_s);
}

void MainLayoutState::saveLastWorkspace(const QString& workspaceId) {
  openSettings(m_settingsFile)->setValue(lastWorkspaceKey(), workspaceId);
}

QCoro::Task<void> MainLayoutState::loadLastWorkspaceAndProfile() {
  const QVariant stored = openSettings(m_settingsFile)->value(lastWorkspaceKey());
  if (stored.isValid() && !stored.toString().isEmpty()) {
    m_workspaceId = stored.toString();
    notify();
  }
  co_await loadUserProfile();
}

QCoro::Task<void> MainLayoutState::loadUserProfile() {
  QPointer<MainLayoutState> self(this);
  const int generation = ++m_profileGeneration;
  // A newer run has started (a workspace change during this one): its results win.
  auto current = [&] { return self && generation == m_profileGeneration; };
  try {
    const auto user = m_reads.user ? m_reads.user() : std::nullopt;
    if (!user || user->id.isEmpty()) co_return;
    const std::optional<UserProfile> profile = co_await m_reads.profile(user->id);
    if (!current()) co_return;
    const QList<WorkspaceRow> memberships = co_await m_reads.memberships(user->id);
    if (!current()) co_return;

    if (profile) {
      m_userFullName = profile->fullName.value_or(u"Usuário"_s);
      m_userEmail = user->email;
      m_userAvatarUrl = profile->avatarUrl;
      m_lockEnabled = profile->screenLockEnabled;
      m_storedPin = profile->screenLockPin;
      m_idleMinutes = profile->screenLockMinutes;
      if (m_firstProfileLoadPending) {
        m_locked = m_lockEnabled;
        m_firstProfileLoadPending = false;
      }
      resetInactivityTimer();
    }
    if (memberships.isEmpty()) {
      m_memberships.clear();
      m_workspaceId.reset();
      m_workspaceName = u"Sem Workspace"_s;
      m_workspaceLogoUrl.reset();
      m_selectedIndex = Dashboard;
      m_selectedEntity.reset();
      notify();
      showCreateWorkspaceDialog();
    } else {
      m_memberships = memberships;
      const auto found = std::find_if(memberships.cbegin(), memberships.cend(), [this](const WorkspaceRow& m) {
        return m_workspaceId && m.id == *m_workspaceId;
      });
      if (found == memberships.cend()) {
        m_workspaceId = memberships.first().id;
        m_selectedIndex = Dashboard;
        m_selectedEntity.reset();
        saveLastWorkspace(*m_workspaceId);
      }
      const WorkspaceRow& ws = found == memberships.cend() ? memberships.first() : *found;
      m_workspaceName = ws.name.value_or(u"Meu Workspace"_s);
      m_workspaceLogoUrl = logoOf(ws);
      notify();
    }

    if (m_workspaceId) co_await loadMenuEntities();
    if (!current()) co_return;
    if (m_hooks.onboardingSetWorkspace) m_hooks.onboardingSetWorkspace(m_workspaceId);
    if (m_hooks.whatsNewPending) {
      const bool news = co_await m_hooks.whatsNewPending();
      if (!current()) co_return;
      if (news && !m_locked) emit whatsNewDue();
    }
  } catch (const AppError& e) {
    // A start-up read in the background: the layout keeps what it shows and the next workspace
    // choice or refresh reads again.
    qWarning().noquote() << "Erro ao carregar perfil: " + errorText(e);
  }
}

QCoro::Task<void> MainLayoutState::loadMenuEntities() {
  if (!m_workspaceId || !m_reads.recordTypes) co_return;
  QPointer<MainLayoutState> self(this);
  const QString workspaceId = *m_workspaceId;
  const int generation = ++m_menuGeneration;
  m_menuStatus->asking(workspaceId);
  try {
    const QList<CustomEntityRow> rows = co_await m_reads.recordTypes(workspaceId);
    // A read for another workspace, or one older than the read already applied, is stale.
    if (!self || generation <= m_menuAppliedGeneration || m_workspaceId != workspaceId) co_return;
    m_menuAppliedGeneration = generation;
    m_menuStatus->succeeded();
    applyMenuRows(rows);
    notify();
  } catch (const AppError&) {
    // The menu keeps the lists it has (another workspace's are dropped) and says it could not
    // read them where it has none; the status reads again when the backend is back.
    if (!self || generation < m_menuGeneration || m_workspaceId != workspaceId) co_return;
    m_menuStatus->failed(std::current_exception());
    if (!m_menuStatus->hasData()) applyMenuRows({});
    else ++m_menuListsVersion;
    notify();
  }
}

void MainLayoutState::applyMenuRows(const QList<CustomEntityRow>& rows) {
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

void MainLayoutState::showCreateWorkspaceDialog() {
  if (m_isCreateWorkspaceOpen) return;
  m_isCreateWorkspaceOpen = true;
  emit createWorkspaceRequested(false);
}

void MainLayoutState::createWorkspacePageClosed() { m_isCreateWorkspaceOpen = false; }

void MainLayoutState::adoptWorkspace(const QString& workspaceId) {
  m_workspaceId = workspaceId;
  saveLastWorkspace(workspaceId);
  loadUserProfile();
}

// --- each rebuild ------------------------------------------------------------------------

void MainLayoutState::syncRealtimeForWorkspace() {
  if (m_workspaceId == m_realtimeWorkspaceId) return;
  m_realtimeWorkspaceId = m_workspaceId;
  if (!m_sync) return;
  // The owner's end stops the sync too, so a layout that goes leaves no channel behind.
  if (m_workspaceId) m_sync->start(*m_workspaceId, m_owner);
  else m_sync->stop();
}

std::optional<EditorKey> MainLayoutState::currentEditorKey() const {
  const ViewRow* row = findView(m_selectedIndex);
  if (!row || !row->needsRecordType || !m_selectedEntity) return std::nullopt;
  return EditorKey{m_selectedEntity->id, m_selectedRecordId.value_or(0)};
}

int MainLayoutState::editorToken(EditorKey key) {
  auto it = m_editorKeys.find(key);
  if (it == m_editorKeys.end()) it = m_editorKeys.insert(key, m_nextEditorToken++);
  return *it;
}

FlushPlan MainLayoutState::autoSaveOutgoingRecord() {
  FlushPlan plan;
  const std::optional<EditorKey> current = currentEditorKey();
  if (m_lastEditorKey && m_lastEditorKey != current) {
    const auto it = m_editorKeys.constFind(*m_lastEditorKey);
    if (it != m_editorKeys.constEnd()) plan.editorToken = *it;
  }
  m_lastEditorKey = current;
  // The editor about to be shown gets its key now, before its content key is read.
  if (current) editorToken(*current);
  // Views of one record flush through their editor above; other views flush as they are left.
  if (m_flushingView && *m_flushingView != m_selectedIndex) plan.leftView = m_flushingView;
  const ViewRow* row = findView(m_selectedIndex);
  m_flushingView = row && row->flushOnLeave && !row->needsRecordType ? std::optional<int>(row->id) : std::nullopt;
  return plan;
}

void MainLayoutState::syncLayoutState(int windowWidth) {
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
  const bool narrowChanged = m_wasNarrow != narrow;
  m_wasNarrow = narrow;
  if (changedNow || narrowChanged) notify();
}

// --- navigation --------------------------------------------------------------------------

void MainLayoutState::collapseIfNarrowChoice() {
  if (m_windowWidth < kCollapseAfterChoiceBelow && m_isMenuExpanded) toggleMenu();
}

void MainLayoutState::onboardingRefresh() {
  if (m_hooks.onboardingRefresh) m_hooks.onboardingRefresh();
}

void MainLayoutState::selectMenuScreen(int index, std::optional<CustomEntityRow> entity) {
  m_selectedIndex = index;
  m_selectedEntity = std::move(entity);
  m_workflowExecutionId.reset();
  m_selectedRecordId.reset();
  ++m_menuChoices[index];
  notify();
  collapseIfNarrowChoice();
  const ViewRow* row = findView(index);
  if (row && row->marksHelpExplored && m_hooks.onboardingMarkExploreHelp) m_hooks.onboardingMarkExploreHelp();
  onboardingRefresh();
}

void MainLayoutState::openSettingsSection(SettingsSection section) {
  m_settingsSection = section;
  ++m_settingsOpenCount;
  m_selectedIndex = Settings;
  notify();
  collapseIfNarrowChoice();
  onboardingRefresh();
}

void MainLayoutState::openWiki(bool showTutorials) {
  m_wikiShowTutorials = showTutorials;
  ++m_wikiOpenCount;
  m_selectedIndex = Wiki;
  notify();
}

void MainLayoutState::runOnboardingTask(const QString& taskKey) {
  if (taskKey == u"company_logo"_s || taskKey == u"company_profile"_s) {
    openSettingsSection(SettingsSection::wsGeneral);
  } else if (taskKey == u"first_client"_s) {
    const QList<CustomEntityRow> objects = objectEntities();
    const auto client = std::find_if(objects.cbegin(), objects.cend(), [](const CustomEntityRow& row) {
      return row.systemCode == u"CLIENTE_PADRAO"_s;
    });
    if (client != objects.cend()) selectMenuScreen(RecordEditor, *client);
    else selectMenuScreen(RecordsHub);
  } else if (taskKey == u"first_record"_s) {
    selectMenuScreen(RecordsHub);
  } else if (taskKey == u"first_document"_s) {
    if (!m_documentEntities.isEmpty()) selectMenuScreen(RecordEditor, m_documentEntities.first());
    else selectMenuScreen(DocumentDesigner);
  } else if (taskKey == u"first_transaction"_s) {
    selectMenuScreen(Transactions);
  } else if (taskKey == u"invite_team"_s) {
    selectMenuScreen(Team);
  } else if (taskKey == u"explore_help"_s) {
    selectMenuScreen(Wiki);
  }
}

void MainLayoutState::showView(int index) {
  m_selectedIndex = index;
  notify();
}

std::optional<CustomEntityRow> MainLayoutState::firstDocTpl() const {
  if (m_documentEntities.isEmpty()) return std::nullopt;
  return m_documentEntities.first();
}

void MainLayoutState::goToTemplate(const CustomEntityRow& row) {
  m_selectedEntity = typeChoice(row.id, row.name, row.templateType.value_or(u"entidade"_s));
  m_selectedRecordId.reset();
  m_selectedIndex = RecordEditor;
  notify();
}

void MainLayoutState::openWorkflow(qint64 executionId) {
  m_workflowExecutionId = executionId;
  m_selectedIndex = Workflows;
  notify();
}

void MainLayoutState::openWorkflowsAt(qint64 executionId) {
  m_workflowExecutionId = executionId >= 1 ? std::optional<qint64>(executionId) : std::nullopt;
  m_selectedIndex = Workflows;
  notify();
}

void MainLayoutState::openDocument(qint64 instanceId, qint64 templateId, const QString& templateName,
                                   const QString& templateType) {
  m_selectedEntity = typeChoice(templateId, templateName, templateType);
  m_selectedRecordId = instanceId;
  m_selectedIndex = RecordEditor;
  notify();
}

void MainLayoutState::designerChanged(qint64 typeId) {
  for (auto it = m_editorKeys.begin(); it != m_editorKeys.end();) {
    if (it.key().typeId == typeId) it = m_editorKeys.erase(it);
    else ++it;
  }
  loadMenuEntities();
}

QCoro::Task<void> MainLayoutState::designerSaved(qint64 typeId) {
  QPointer<MainLayoutState> self(this);
  co_await loadMenuEntities();
  if (!self) co_return;
  const QList<CustomEntityRow> rows = objectEntities() + m_documentEntities;
  for (const CustomEntityRow& row : rows) {
    if (row.id != typeId) continue;
    m_selectedEntity = row;
    m_selectedRecordId.reset();
    m_selectedIndex = RecordEditor;
    notify();
    co_return;
  }
}

void MainLayoutState::openRecords(const CustomEntityRow& row) {
  m_selectedEntity = row;
  m_selectedRecordId.reset();
  m_selectedIndex = RecordEditor;
  notify();
}

void MainLayoutState::switchWorkspaceFromSettings(const QString& workspaceId) {
  m_workspaceId = workspaceId;
  notify();
  loadUserProfile();
}

void MainLayoutState::addInSection(const QString& title) {
  if (title == u"Documentos"_s) {
    m_selectedIndex = DocumentDesigner;
  } else {
    if (title == u"Contatos"_s) m_designerCategory = EntityCategory::contato;
    else if (title == u"Catálogo"_s) m_designerCategory = EntityCategory::catalogo;
    else if (title == u"Registros"_s) m_designerCategory = EntityCategory::geral;
    else return;
    m_selectedIndex = EntityDesigner;
  }
  m_selectedEntity.reset();
  notify();
}

void MainLayoutState::chooseWorkspace(const WorkspaceRow& ws) {
  m_workspaceId = ws.id;
  m_workspaceName = ws.name.value_or(u"Meu Workspace"_s);
  m_workspaceLogoUrl = logoOf(ws);
  m_selectedIndex = Dashboard;
  m_selectedEntity.reset();
  notify();
  saveLastWorkspace(*m_workspaceId);
  loadUserProfile();
}

// --- menu --------------------------------------------------------------------------------

void MainLayoutState::toggleMenu() {
  if (m_isMenuExpanded) {
    m_isMenuContentVisible = false;
    notify();
    QTimer::singleShot(kCollapseDelayMs, this, [this] {
      m_isMenuExpanded = false;
      notify();
    });
  } else {
    m_isMenuExpanded = true;
    notify();
    QTimer::singleShot(kExpandDelayMs, this, [this] {
      m_isMenuContentVisible = true;
      notify();
    });
  }
}

void MainLayoutState::toggleSection(const QString& title) {
  bool found = false;
  for (auto& [t, expanded] : m_sectionStates) {
    if (t != title) continue;
    expanded = !expanded;
    found = true;
  }
  if (!found) m_sectionStates.append({title, false});
  notify();
  saveSectionStates();
}

void MainLayoutState::parseSectionStates(const QString& text, QList<std::pair<QString, bool>>& states) {
  for (const QString& piece : text.split(u',')) {
    const QStringList parts = piece.split(u':');
    if (parts.size() != 2) continue;
    for (auto& [title, expanded] : states)
      if (title == parts.at(0)) expanded = parts.at(1) == u"1"_s;
  }
}

QString MainLayoutState::formatSectionStates(const QList<std::pair<QString, bool>>& states) {
  QStringList pieces;
  for (const auto& [title, expanded] : states) pieces << title + u':' + (expanded ? u'1' : u'0');
  return pieces.join(u',');
}

void MainLayoutState::loadSectionStates() {
  const QVariant stored = openSettings(m_settingsFile)->value(kSectionStatesKey);
  if (!stored.isValid()) return;
  parseSectionStates(stored.toString(), m_sectionStates);
  notify();
}

void MainLayoutState::saveSectionStates() const {
  openSettings(m_settingsFile)->setValue(kSectionStatesKey, formatSectionStates(m_sectionStates));
}

// --- content -----------------------------------------------------------------------------

int MainLayoutState::effectiveView() const {
  const ViewRow* row = findView(m_selectedIndex);
  if (!row || (row->needsRecordType && !m_selectedEntity)) return kNothing;
  if (row->needsWorkspace && !m_workspaceId) return kSpinner;
  return row->id;
}

QString MainLayoutState::contentKey() const {
  const int view = effectiveView();
  if (view == kSpinner) return u"spinner"_s;
  if (view == kNothing) return u"nothing"_s;
  const ViewRow* row = findView(view);
  const QString part = row->keyPart ? row->keyPart(*this) + u'_' : QString();
  return row->name + u'_' + part + m_workspaceId.value_or(QString());
}

}  // namespace brivanta::screens
