/*
 * Holds the table of the layout's content views and the functions its rows point to. A row's
 * factory reads the current workspace and selection from the layout state and builds a screen
 * whose callbacks lead back into that state. Its other functions, where set, give a key that tells
 * one showing from another, pass newer arguments to a screen that stays, or flush edits when the
 * view is left. The table is built once and the lookups hand out pointers into it, so a new view
 * needs an id, a factory and a row here.
 */
#include "screens/main_views.h"

#include <QHash>
#include <QPointer>

#include <memory>

#include "models/custom_entity.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/calendar/calendar_page.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/help/support_screen.h"
#include "screens/help/wiki_screen.h"
#include "screens/main_layout_state.h"
#include "screens/onboarding_checklist_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/records_hub_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/team_screen.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/workflows/workflows_screen.h"
#include "services/app_services.h"
#include "services/onboarding_provider.h"
#include "templates/template_explorer_screen.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using State = MainLayoutState;

namespace {

// Without a workspace this gives an empty string, for the screens that take a plain id. The
// calendar and support factories pass the optional itself, because their rows also allow showing
// without a workspace.
QString workspaceOf(const State* state) { return state->workspace()->workspaceId().value_or(QString()); }

// A callback that reaches the state only while it lives.
template <typename F>
auto guarded(State* layoutState, F f) {
  // The QPointer turns null when the state is destroyed, and a late call then does nothing. The
  // state goes in as the first argument and the caller's arguments follow: a screen calling back
  // with 7 runs f(state, 7).
  return [state = QPointer<State>(layoutState), f](auto&&... args) {
    if (state) f(state.data(), std::forward<decltype(args)>(args)...);
  };
}

// The dashboard's arguments; each callback only changes the layout's selection.
DashboardArgs dashboardArgs(State* state) {
  // Used both to build the dashboard and to refresh it, so whatever is added here reaches a
  // dashboard that is already showing as well.
  DashboardArgs args;
  args.workspaceId = workspaceOf(state);
  args.workspaceName = state->workspace()->workspaceName();
  args.logoUrl = state->workspace()->workspaceLogoUrl();
  args.userFullName = state->workspace()->userFullName();
  args.refreshTick = state->navigation()->menuChoices(view::Dashboard);
  args.onOpenCalendar = guarded(state, [](State* s) { s->navigation()->showView(view::Calendar); });
  args.onOpenTransactions = guarded(state, [](State* s) { s->navigation()->showView(view::Transactions); });
  args.onOpenRecords = guarded(state, [](State* s) { s->navigation()->showView(view::RecordEditor); });
  // The first document type is looked up when the callback runs, not when the screen is built, so
  // types loaded later are found. With no document type the call does nothing.
  args.onOpenFirstDocumentType = guarded(state, [](State* s) {
    if (const auto first = s->recordTypes()->firstDocTpl()) s->navigation()->goToTemplate(*first);
  });
  args.onOpenWorkflows = guarded(state, [](State* s, qint64 executionId) { s->navigation()->openWorkflowsAt(executionId); });
  args.onOpenHelp = guarded(state, [](State* s) { s->navigation()->openWiki(); });
  args.onOpenTutorials = guarded(state, [](State* s) { s->navigation()->openWiki(true); });
  return args;
}

// The designer's arguments, for record types or document types.
MyObjectsScreen::Args designerArgs(State* state, const QString& templateType, EntityCategory category) {
  MyObjectsScreen::Args args;
  args.onChanged = guarded(state, [](State* s, qint64 typeId) { s->designerChanged(typeId); });
  args.workspaceId = workspaceOf(state);
  // The returned task is dropped here; designerSaved runs on by itself and checks after its wait
  // that the state still exists.
  args.onSaved = guarded(state, [](State* s, qint64 typeId) { s->designerSaved(typeId); });
  args.templateType = templateType;
  args.onDeleted = guarded(state, [](State* s) { s->navigation()->showView(view::Dashboard); });
  args.category = category;
  return args;
}

// The record editor's arguments for the type chosen in the menu.
RecordEditorArgs recordEditorArgs(State* state) {
  // Requires a chosen record type, as the optional is dereferenced without a test. The row's
  // needsRecordType flag states this condition, so it must stay set as long as this factory reads
  // the selection.
  const CustomEntityRow& row = *state->navigation()->selectedEntity();
  // Only id, name and template type are filled in from the menu's row; the other fields keep their
  // defaults, so code that receives this object can't take them for the stored definition.
  auto type = std::make_shared<CustomEntity>();
  type->id = row.id;
  type->name = row.name;
  type->templateType = row.isDocument() ? TemplateType::documento : TemplateType::entidade;
  RecordEditorArgs args;
  args.recordType = type;
  args.recordId = state->navigation()->selectedRecordId();
  args.onTypeChanged = guarded(state, [](State* s) { s->loadMenuEntities(); });
  args.onOpenWorkflow = guarded(state, [](State* s, qint64 executionId) { s->navigation()->openWorkflow(executionId); });
  return args;
}

// Name and logo are taken at the moment of building. The row has neither a refresh function nor a
// key part, so a screen that stays keeps the values it was built with.
TransactionsScreen::Args transactionsArgs(State* state) {
  TransactionsScreen::Args args;
  args.workspaceId = workspaceOf(state);
  args.companyName = state->workspace()->workspaceName();
  args.companyLogoUrl = state->workspace()->workspaceLogoUrl();
  args.onOpenWorkflow = guarded(state, [](State* s, qint64 executionId) { s->navigation()->openWorkflow(executionId); });
  args.onOpenDocument =
      guarded(state, [](State* s, qint64 instanceId, qint64 templateId, QString templateName, QString templateType) {
        s->navigation()->openDocument(instanceId, templateId, templateName, templateType);
      });
  args.onOpenReport = guarded(state, [](State* s) { s->navigation()->showView(view::FinancialReport); });
  return args;
}

// --- factories ---------------------------------------------------------------------------

QWidget* entityDesigner(const ViewContext& c) {
  // The category read here is also what designerKey puts into the key, so switching from one
  // category to another builds a new designer instead of keeping the old one's list.
  return new MyObjectsScreen(c.services, designerArgs(c.state, u"entidade"_s, c.state->navigation()->designerCategory()), c.parent);
}

QWidget* documentDesigner(const ViewContext& c) {
  // The category is fixed, so nothing but the workspace tells two showings apart and the row needs
  // no key part.
  return new MyObjectsScreen(c.services, designerArgs(c.state, u"documento"_s, EntityCategory::geral), c.parent);
}

QWidget* recordEditor(const ViewContext& c) {
  return RecordInstanceScreen::create(recordEditorArgs(c.state), c.parent);
}

QWidget* transactions(const ViewContext& c) {
  return new TransactionsScreen(c.services, transactionsArgs(c.state), c.parent);
}

QWidget* accounts(const ViewContext& c) { return new AccountsScreen(c.services, workspaceOf(c.state), c.parent); }

QWidget* annualSummary(const ViewContext& c) {
  return new AnnualSummaryScreen(c.services, workspaceOf(c.state), c.parent);
}

QWidget* workflowsView(const ViewContext& c) {
  // The run to open is passed at building; for a view that stays, refreshWorkflows hands over a
  // later one.
  return new workflows::WorkflowsScreen(c.services, workspaceOf(c.state), c.state->navigation()->workflowExecutionId(), c.parent);
}

QWidget* calendar(const ViewContext& c) {
  // Both the services and their calendar may be absent; a spinner page then stands in for the
  // screen.
  if (CalendarService* service = c.services ? c.services->calendar() : nullptr)
    return new calendar_ui::CalendarScreen(service, c.state->workspace()->workspaceId(), c.parent);
  return new SpinnerPage(c.parent);
}

QWidget* team(const ViewContext& c) {
  return new TeamScreen(c.services, workspaceOf(c.state), guarded(c.state, [](State* s) { s->loadUserProfile(); }),
                        c.parent);
}

QWidget* dashboard(const ViewContext& c) { return new DashboardScreen(dashboardArgs(c.state), c.services, c.parent); }

QWidget* settings(const ViewContext& c) {
  // The first callback reloads profile and memberships for the current workspace, the second moves
  // the layout to another one. The section is read only here, which works for a repeated opening
  // because settingsKey changes with the open count and forces a new build.
  return new SettingsScreen(
      c.services, workspaceOf(c.state), guarded(c.state, [](State* s) { s->loadUserProfile(); }),
      guarded(c.state, [](State* s, QString workspaceId) { s->switchWorkspaceFromSettings(workspaceId); }),
      c.state->navigation()->settingsSection(), c.parent);
}

QWidget* financialReport(const ViewContext& c) {
  return new FinancialReportScreen(workspaceOf(c.state), c.state->workspace()->workspaceName(), c.state->workspace()->workspaceLogoUrl(),
                                   c.services, c.parent);
}

QWidget* wiki(const ViewContext& c) {
  WikiScreen::Args args;
  // Like the settings section, this choice is read only at building; wikiKey makes a new opening
  // build the page again.
  args.showTutorials = c.state->navigation()->wikiShowTutorials();
  args.onOpenSupport = guarded(c.state, [](State* s) { s->navigation()->showView(view::Support); });
  return new WikiScreen(std::move(args), c.parent);
}

QWidget* support(const ViewContext& c) {
  SupportScreen::Args args;
  args.workspaceId = c.state->workspace()->workspaceId();
  return new SupportScreen(c.services, std::move(args), c.parent);
}

QWidget* recordsHub(const ViewContext& c) {
  return new RecordsHubScreen(c.services, workspaceOf(c.state),
                              guarded(c.state, [](State* s, const CustomEntityRow& row) { s->navigation()->openRecords(row); }),
                              c.parent);
}

QWidget* checklist(const ViewContext& c) {
  // The checklist can't work without its provider, so a spinner page is returned when there are no
  // services or they hold no provider.
  if (OnboardingProvider* onboarding = c.services ? c.services->get<OnboardingProvider>() : nullptr)
    return new OnboardingChecklistScreen(
        onboarding, guarded(c.state, [](State* s, const QString& taskKey) { s->runOnboardingTask(taskKey); }),
        c.parent);
  return new SpinnerPage(c.parent);
}

QWidget* templateExplorer(const ViewContext& c) {
  // The callback reloads the record types, so types that come from a template reach the side menu.
  return new templates::TemplateExplorerScreen(c.services, workspaceOf(c.state),
                                               guarded(c.state, [](State* s) { s->loadMenuEntities(); }), c.parent);
}

// --- what else a view does ---------------------------------------------------------------

QString designerKey(const LayoutNavigation& s) { return entityCategoryName(s.designerCategory()); }

// Type 12, record 5 and a stored count of 2 give "12_5_2". An editor with no stored count uses 0,
// and raising the count to 3 changes the key, which builds the same record's editor anew. With no
// current editor the parts come from a default EditorKey.
QString editorKey(const LayoutNavigation& s) {
  const EditorKey key = s.currentEditorKey().value_or(EditorKey{});
  return u"%1_%2_%3"_s.arg(key.typeId).arg(key.recordId).arg(s.editorKeys().value(key, 0));
}

// Only the count goes in, not the section: opening settings a second time turns "1" into "2" and
// builds the screen again even for the same section.
QString settingsKey(const LayoutNavigation& s) { return QString::number(s.settingsOpenCount()); }

QString wikiKey(const LayoutNavigation& s) { return QString::number(s.wikiOpenCount()); }

void refreshDashboard(QWidget* view, State* state) {
  // The cast gives null for any other widget, such as a spinner page, so the refresh can be called
  // on whatever stands in the content area. The same holds for the refresh and flush functions
  // below.
  if (auto* screen = qobject_cast<DashboardScreen*>(view)) screen->setArguments(dashboardArgs(state));
}

void refreshSupport(QWidget* view, State* state) {
  // Support may be opened before a workspace is known; this passes the id on once there is one,
  // and an empty optional when there is none.
  if (auto* screen = qobject_cast<SupportScreen*>(view)) screen->setWorkspaceId(state->workspace()->workspaceId());
}

// The same workflows view told to open another run.
void refreshWorkflows(QWidget* view, State* state) {
  if (auto* screen = qobject_cast<workflows::WorkflowsScreen*>(view))
    screen->setInitialExecutionId(state->navigation()->workflowExecutionId());
}

void flushWorkflows(QWidget* view) {
  if (auto* screen = qobject_cast<workflows::WorkflowsScreen*>(view)) screen->flushAutoSave();
}

void flushEditor(QWidget* view) {
  if (auto* editor = qobject_cast<RecordInstanceScreen*>(view)) editor->flushAutoSave();
}

// The designated initialisers must follow the order of ViewRow's fields, and a field left out
// keeps its default there. So a row without a place, like Team, is not offered by the menu, and
// one that says nothing about the workspace waits for it. Needing none has to be written out, as
// for Calendar. A null function means that step is skipped, except for the factory, which each row
// sets.
QList<ViewRow> makeViews() {
  using P = MenuPlace;
  // Rows of one menu place keep the order the menu lists them in.
  return {
      {.id = view::Dashboard,
       .name = u"Dashboard"_s,
       .place = P::home,
       .label = u"Início"_s,
       .icon = u"home"_s,
       .build = dashboard,
       .refresh = refreshDashboard},
      {.id = view::Checklist, .name = u"Checklist"_s, .place = P::onboarding, .build = checklist},
      {.id = view::Transactions,
       .name = u"Transactions"_s,
       .place = P::finance,
       .label = u"Transações"_s,
       .icon = u"receipt_long"_s,
       .build = transactions},
      {.id = view::Accounts,
       .name = u"Accounts"_s,
       .place = P::finance,
       .label = u"Contas"_s,
       .icon = u"account_balance_wallet"_s,
       .build = accounts},
      {.id = view::AnnualSummary,
       .name = u"AnnualSummary"_s,
       .place = P::finance,
       .label = u"Resumo"_s,
       .icon = u"bar_chart"_s,
       .build = annualSummary},
      {.id = view::Workflows,
       .name = u"Workflows"_s,
       .place = P::tools,
       .label = u"Fluxo de Trabalho"_s,
       .icon = u"hub"_s,
       .build = workflowsView,
       .refresh = refreshWorkflows,
       .flushOnLeave = flushWorkflows},
      {.id = view::Calendar,
       .name = u"Calendar"_s,
       .place = P::tools,
       .label = u"Calendário"_s,
       .icon = u"calendar_month"_s,
       .needsWorkspace = false,
       .build = calendar},
      {.id = view::TemplateExplorer,
       .name = u"TemplateExplorer"_s,
       .place = P::tools,
       .label = u"Templates"_s,
       .icon = u"category"_s,
       .build = templateExplorer},
      {.id = view::Wiki,
       .name = u"Wiki"_s,
       .place = P::tools,
       .label = u"Ajuda e Tutoriais"_s,
       .icon = u"local_library"_s,
       .needsWorkspace = false,
       .marksHelpExplored = true,
       .build = wiki,
       .keyPart = wikiKey},
      {.id = view::RecordEditor,
       .name = u"RecordEditor"_s,
       .needsWorkspace = false,
       .needsRecordType = true,
       .build = recordEditor,
       .keyPart = editorKey,
       .flushOnLeave = flushEditor},
      {.id = view::EntityDesigner, .name = u"EntityDesigner"_s, .build = entityDesigner, .keyPart = designerKey},
      {.id = view::DocumentDesigner, .name = u"DocumentDesigner"_s, .build = documentDesigner},
      {.id = view::RecordsHub, .name = u"RecordsHub"_s, .build = recordsHub},
      {.id = view::Team, .name = u"Team"_s, .build = team},
      {.id = view::Settings, .name = u"Settings"_s, .build = settings, .keyPart = settingsKey},
      {.id = view::FinancialReport, .name = u"FinancialReport"_s, .build = financialReport},
      {.id = view::Support, .name = u"Support"_s, .needsWorkspace = false, .build = support, .refresh = refreshSupport},
  };
}

}  // namespace

const QList<ViewRow>& mainViews() {
  // Built on the first call and never changed afterwards. The addresses of its rows therefore stay
  // valid, which findView and viewsAt rely on when they return pointers.
  static const QList<ViewRow> views = makeViews();
  return views;
}

const ViewRow* findView(int id) {
  static const QHash<int, const ViewRow*> byId = [] {
    QHash<int, const ViewRow*> out;
    // Stores addresses of the rows in the shared list, not copies, so the loop variable has to
    // stay a reference. Ids must be unique: a second row with the same id would replace the first
    // in the hash while still appearing in the list.
    for (const ViewRow& row : mainViews()) out.insert(row.id, &row);
    return out;
  }();
  // findView(10) gives the Dashboard row; 3, which no row uses, and negative values give null, so
  // callers must test the result.
  return byId.value(id, nullptr);
}

QList<const ViewRow*> viewsAt(MenuPlace place) {
  // Keeps the table's order: finance gives Transactions, Accounts and AnnualSummary, in that
  // order. A place with no rows gives an empty list, and MenuPlace::none gives the views the menu
  // doesn't offer.
  QList<const ViewRow*> out;
  for (const ViewRow& row : mainViews())
    if (row.place == place) out << &row;
  return out;
}

}  // namespace brivanta::screens
