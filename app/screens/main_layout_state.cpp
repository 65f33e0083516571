/*
 * Builds the layout's parts, joins them through one shared change callback, and runs the actions
 * that need several of them at once. A workspace change sets the id in the workspace part and then
 * starts the profile load, which reads profile and memberships, applies them, reloads the menu's
 * record types and finally calls the hooks. Loads can overlap, so each takes a number from a
 * shared counter and gives up once a newer one exists. Code after a wait must first check that the
 * object still lives.
 */
#include "screens/main_layout_state.h"

#include <QDebug>
#include <QPointer>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

MainLayoutState::MainLayoutState(MainLayoutReads reads, MainLayoutHooks hooks, RealtimeSyncService* sync,
                                 QObject* owner, const QString& settingsFile, QObject* parent)
    : QObject(parent), m_reads(std::move(reads)), m_hooks(std::move(hooks)) {
  // The explicit this-> is needed: inside the lambda the plain name would mean the variable being
  // initialised, not the member function.
  const auto notify = [this] { this->notify(); };
  m_frame = new LayoutFrame(settingsFile, notify, this);
  // Locked by the idle countdown on a narrow window: the menu folds away behind the overlay.
  m_lock = new LayoutLock(
      notify,
      [this] {
        if (m_frame->windowWidth() < LayoutFrame::kCollapseAfterChoiceBelow && m_frame->isMenuExpanded())
          m_frame->toggleMenu();
      },
      this);
  // The workspace part has to exist before the record types and the navigation, which both receive
  // its pointer. From here on the reads and hooks come from the members, since the constructor's
  // parameters have been moved from.
  m_workspace = new LayoutWorkspace(m_reads.user, sync, owner, settingsFile, notify, this);
  m_recordTypes = new LayoutRecordTypes(m_reads.recordTypes, m_workspace, notify, this);
  LayoutNavigation::Hooks navigationHooks{m_hooks.onboardingRefresh, m_hooks.onboardingMarkExploreHelp};
  m_navigation = new LayoutNavigation(m_workspace, m_frame, std::move(navigationHooks), notify, this);
}

// --- start and loads ---------------------------------------------------------------------

QCoro::Task<void> MainLayoutState::loadLastWorkspaceAndProfile() {
  m_workspace->restoreLastWorkspace();
  co_await loadUserProfile();
}

QCoro::Task<void> MainLayoutState::loadUserProfile() {
  QPointer<MainLayoutState> self(this);
  // Example: run 1 waits for the profile, a workspace choice starts run 2 and the counter becomes
  // 2; when run 1 resumes, 1 no longer equals 2 and it stops without applying anything. The test
  // looks at the pointer first, so the counter is not read from a destroyed object.
  const int generation = ++m_profileGeneration;
  // A newer run has started (a workspace change during this one): its results win.
  auto current = [&] { return self && generation == m_profileGeneration; };
  try {
    const auto user = m_workspace->user();
    if (!user || user->id.isEmpty()) co_return;
    const std::optional<UserProfile> profile = co_await m_reads.profile(user->id);
    if (!current()) co_return;
    // The profile is held back until the memberships have arrived too, so a run that is overtaken
    // or fails between the two reads applies neither.
    const QList<WorkspaceRow> memberships = co_await m_reads.memberships(user->id);
    if (!current()) co_return;

    if (profile) {
      m_workspace->applyUser(*profile, user->email);
      m_lock->applyProfile(*profile);
    }
    // Another workspace (or none) starts at home with nothing chosen.
    if (m_workspace->applyMemberships(memberships)) m_navigation->resetHome();
    notify();
    if (memberships.isEmpty()) showCreateWorkspaceDialog();

    // The menu load is awaited so that the onboarding hook below gets the workspace only after its
    // record types were loaded.
    if (m_workspace->workspaceId()) co_await loadMenuEntities();
    if (!current()) co_return;
    if (m_hooks.onboardingSetWorkspace) m_hooks.onboardingSetWorkspace(m_workspace->workspaceId());
    if (m_hooks.whatsNewPending) {
      const bool news = co_await m_hooks.whatsNewPending();
      if (!current()) co_return;
      // The lock is asked after the wait, so a lock that set in meanwhile still holds the news
      // back.
      if (news && !m_lock->locked()) emit whatsNewDue();
    }
  } catch (const AppError& e) {
    // A start-up read in the background: the layout keeps what it shows and the next workspace
    // choice or refresh reads again.
    qWarning().noquote() << "Erro ao carregar perfil: " + errorText(e);
  }
}

QCoro::Task<void> MainLayoutState::loadMenuEntities() { return m_recordTypes->load(); }

void MainLayoutState::showCreateWorkspaceDialog() {
  if (m_workspace->openCreation()) emit createWorkspaceRequested(false);
}

void MainLayoutState::adoptWorkspace(const QString& workspaceId) {
  m_workspace->setWorkspaceId(workspaceId);
  m_workspace->saveLastWorkspace(workspaceId);
  // The task is not awaited: a QCoro task starts at once, runs to its first real wait and
  // continues from the event loop after this method has returned.
  loadUserProfile();
}

void MainLayoutState::chooseWorkspace(const WorkspaceRow& ws) {
  m_workspace->choose(ws);
  m_navigation->resetHome();
  notify();
  m_workspace->saveLastWorkspace(ws.id);
  loadUserProfile();
}

// Leaves the selection alone here; the load that follows goes home only if applying the
// memberships reports another workspace.
void MainLayoutState::switchWorkspaceFromSettings(const QString& workspaceId) {
  m_workspace->setWorkspaceId(workspaceId);
  notify();
  loadUserProfile();
}

// --- across the parts --------------------------------------------------------------------

void MainLayoutState::runOnboardingTask(const QString& taskKey) {
  LayoutNavigation* nav = m_navigation;
  if (taskKey == u"company_logo"_s || taskKey == u"company_profile"_s) {
    nav->openSettingsSection(SettingsSection::wsGeneral);
  } else if (taskKey == u"first_client"_s) {
    // The local list keeps the found row alive while the navigation is called with a reference to
    // it.
    const QList<CustomEntityRow> objects = m_recordTypes->objectEntities();
    const auto client = std::find_if(objects.cbegin(), objects.cend(), [](const CustomEntityRow& row) {
      return row.systemCode == u"CLIENTE_PADRAO"_s;
    });
    if (client != objects.cend()) nav->selectMenuScreen(RecordEditor, *client);
    else nav->selectMenuScreen(RecordsHub);
  } else if (taskKey == u"first_record"_s) {
    nav->selectMenuScreen(RecordsHub);
  } else if (taskKey == u"first_document"_s) {
    if (const auto first = m_recordTypes->firstDocTpl()) nav->selectMenuScreen(RecordEditor, *first);
    else nav->selectMenuScreen(DocumentDesigner);
  } else if (taskKey == u"first_transaction"_s) {
    nav->selectMenuScreen(Transactions);
  } else if (taskKey == u"invite_team"_s) {
    nav->selectMenuScreen(Team);
  } else if (taskKey == u"explore_help"_s) {
    nav->selectMenuScreen(Wiki);
  }
}

void MainLayoutState::designerChanged(qint64 typeId) {
  // Editors of the changed type go before the reload starts, so none of them is left showing the
  // old definition while the menu is being read.
  m_navigation->dropEditorsOf(typeId);
  loadMenuEntities();
}

QCoro::Task<void> MainLayoutState::designerSaved(qint64 typeId) {
  QPointer<MainLayoutState> self(this);
  // A type saved for the first time is in neither list until this reload is done, hence the wait
  // before the search. If no row has the id afterwards, nothing opens.
  co_await loadMenuEntities();
  if (!self) co_return;
  const QList<CustomEntityRow> rows = m_recordTypes->objectEntities() + m_recordTypes->documentEntities();
  for (const CustomEntityRow& row : rows) {
    if (row.id != typeId) continue;
    m_navigation->openRecords(row);
    co_return;
  }
}

}  // namespace brivanta::screens
