// The dashboard's quick actions: the pending-payment popup, the quick dialogs, the record editor
// as a dialog and the new-service flow.
#include <QDebug>
#include <QVBoxLayout>

#include <memory>

#include "models/custom_entity.h"
#include "models/json_read.h"
#include "models/record_label.h"
#include "models/rows/record_rows.h"
#include "screens/dashboard/dashboard_dialogs.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/dashboard_service.h"
#include "services/backend/error_text.h"
#include "services/notification_service.h"
#include "services/workflows/workflow_service.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using namespace dashboard;
using theme::AppTheme;

// Both callbacks reach the state through a QPointer, so they stay callable if it is destroyed
// first: rows then count as not overdue and a changed row is dropped.
QCoro::Task<void> DashboardScreen::showTransactionPopup(QList<TransactionRow> transactions, QString title,
                                                         QColor accent) {
  QPointer<DashboardScreen> self(this);
  QPointer<DashboardState> state(m_state);
  auto* popup = new TransactionPopup(
      std::move(transactions), title, accent,
      [state](qint64 id) {
        if (!state) return false;
        // The state's current list is searched at each call, so when the popup redraws its rows
        // after a change it gets the present answer and not the one from its opening.
        for (const TransactionRow& t : state->overdue())
          if (t.id == id) return true;
        return false;
      },
      [state](const TransactionRow& t) {
        if (state) state->replaceTransaction(t);
      },
      m_state->financialService(), dark(), this);
  co_await widgets::showAppDialog(this, popup);
}

void DashboardScreen::showQuickTransactionDialog() {
  QPointer<DashboardState> state(m_state);
  auto* dialog = new QuickTransactionDialog(
      m_state->workspaceId(), m_state->financialService(),
      [state] {
        if (!state) return;
        // The state rebuilds the view when the reload lands.
        [](QPointer<DashboardState> state) -> QCoro::Task<void> {
          // The pointer is a parameter and not a capture because the lambda is a temporary: its
          // captures are gone once the coroutine first suspends, while parameters live in the
          // coroutine's frame. The state can disappear during the load, hence the test that
          // follows.
          co_await state->loadTransactions();
          if (state) emit state->changed();
        }(state);
      },
      this);
  widgets::ModalHost::open(this, dialog);
}

void DashboardScreen::showQuickEventDialog() {
  QPointer<DashboardState> state(m_state);
  // The dialog takes its first date and times from the state's own now(), not from the system
  // clock.
  auto* dialog = new QuickEventDialog(
      m_state->workspaceId(), m_state->dashboardService(),
      [state] {
        if (state) state->loadEvents();
      },
      m_state->now(), this);
  widgets::ModalHost::open(this, dialog);
}

// Shows the record editor inside a dialog. The row is taken by value, so its template type can be
// cleared below without touching the caller's copy.
void DashboardScreen::showQuickCreateRecordDialog(CustomEntityRow read) {
  AppServices* app = services();
  // An unknown kind reads as a plain record type rather than failing the action; with only a
  // document's kind or none left, the type always converts.
  if (!read.isDocument()) read.templateType.reset();
  auto type = std::make_shared<CustomEntity>(CustomEntity::fromRow(read));
  if (type->name.isEmpty()) type->name = u"—"_s;

  RecordEditorArgs args;
  args.recordType = type;
  args.formOnly = true;
  args.header = false;
  args.dialog = true;
  args.embedded = true;
  // The service is made just for this lookup; the unique_ptr deletes it at the end of the
  // statement.
  const auto user = std::unique_ptr<AuthService>(AppServices::create<AuthService>(m_services))->currentUser();
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(u"quickCreateDialog"_s);
  dialog->setPreferredWidth(800);
  dialog->setRadius(12);
  dialog->setContentMargins(QMargins(0, 0, 0, 0));
  const widgets::DialogBody body =
      widgets::headedDialogBody(dialog, newRecordTitle(type->name), AppTheme::textTheme().titleLarge.font(), 0);
  body.column->setContentsMargins(0, 0, 0, 0);
  // The body's margins were set to zero so that the form reaches the edges, so the head row gets
  // margins of its own. Both steps are checked because the first item may be absent or not a
  // layout.
  if (QLayout* head = body.column->itemAt(0) ? body.column->itemAt(0)->layout() : nullptr)
    head->setContentsMargins(20, 14, 12, 14);
  body.column->addWidget(rule(AppTheme::current(this).scheme.outlineVariant, body.widget));
  auto* screen = new RecordInstanceScreen(std::move(args), m_services, app ? app->notifications() : nullptr,
                                          user ? user->id : QString());
  screen->setObjectName(u"RecordInstanceDialogForm"_s);
  screen->setMinimumHeight(600);
  body.column->addWidget(screen, 1);
  dialog->setBody(body.widget);
  // Enter in a field saves the record, as in any dialog with a form.
  if (auto* save = screen->findChild<QAbstractButton*>(u"saveButton"_s)) widgets::setDefaultButton(dialog, save);
  // A close request that carries an id finishes the dialog with 1, one without an id with 0. With
  // the dialog as context object the connection ends when the dialog does.
  QObject::connect(screen->state(), &RecordInstanceScreenState::closeRequested, dialog,
                   [dialog](std::optional<qint64> id) { dialog->done(id ? 1 : 0); });
  // The new record shows at the dashboard's next load.
  widgets::ModalHost::open(this, dialog);
}

// Reads the workflows, lets the user choose one, does the same for the clients and starts the run.
// The dashboard can be destroyed during any of the waits, so `self` is tested before members are
// used again; closing a chooser without a choice ends the flow without a message.
QCoro::Task<void> DashboardScreen::showNewExecutionFlow() {
  QPointer<DashboardScreen> self(this);
  const QString ws = m_state->workspaceId();
  WorkflowService* workflows = m_state->workflowService();
  DashboardService* service = m_state->dashboardService();
  QList<WorkflowRow> templates;
  try {
    templates = co_await workflows->getWorkflows(ws);
  } catch (...) {
    if (self) widgets::showSnackBar(self, u"Erro: "_s + errorText(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  if (templates.isEmpty()) {
    widgets::showSnackBar(this, u"Nenhum modelo de fluxo cadastrado."_s);
    co_return;
  }
  const bool isDark = dark();
  QList<ChooserDialog::Row> workflowRows;
  for (const WorkflowRow& w : templates) workflowRows << ChooserDialog::Row{w.name, w.description.value_or(QString())};
  auto* chooseFlow = new ChooserDialog(u"Selecione o Fluxo"_s, workflowRows, named("work"),
                                       QColor::fromRgba(kAmber.deep), QColor::fromRgba(kAmber.bright), this);
  chooseFlow->setObjectName(u"workflowChooser"_s);
  std::optional<int> flowIndex;
  // The choice is read while the dialog is finishing, so nothing has to be asked of it after the
  // wait. Writing to flowIndex by reference works because the suspended coroutine keeps its
  // locals.
  connect(chooseFlow, &widgets::AppDialog::finished, this, [&flowIndex, chooseFlow](int) { flowIndex = chooseFlow->chosen(); });
  co_await widgets::showAppDialog(this, chooseFlow);
  if (!self || !flowIndex) co_return;
  // The chooser answers with the position in the list it was given, and the rows were added in the
  // order of `templates`, so the index fits even when a search had narrowed the list.
  const WorkflowRow workflow = templates.at(*flowIndex);

  QList<EntityInstanceRow> clients;
  try {
    // The client type is among the record types the dashboard has read.
    if (const auto clientType = m_state->clientTemplate()) clients = co_await service->recordsOfType(ws, clientType->id);
  } catch (...) {
    // A failed read is logged and then handled as an empty list, so the user sees the same message
    // as when there are no clients.
    qWarning().noquote() << u"fetch clients: "_s + errorText(std::current_exception());
    clients.clear();
  }
  if (!self) co_return;
  if (clients.isEmpty()) {
    widgets::showSnackBar(this, u"Nenhum cliente cadastrado."_s);
    co_return;
  }
  QList<ChooserDialog::Row> clientRows;
  for (const EntityInstanceRow& c : clients) {
    // A client whose values give no name is listed by its id: number 42 appears as "Cliente #42".
    const QString name = firstNonEmpty(c.fieldValues);
    clientRows << ChooserDialog::Row{name.isEmpty() ? u"Cliente #"_s + QString::number(c.id) : name, QString()};
  }
  auto* chooseClient = new ChooserDialog(u"Selecione o Cliente"_s, clientRows, named("person"), kBlue.accent(isDark),
                                         AppTheme::withOpacity(QColor::fromRgba(kBlue.bright), 0.25), this);
  chooseClient->setObjectName(u"clientChooser"_s);
  std::optional<int> clientIndex;
  connect(chooseClient, &widgets::AppDialog::finished, this,
          [&clientIndex, chooseClient](int) { clientIndex = chooseClient->chosen(); });
  co_await widgets::showAppDialog(this, chooseClient);
  if (!self || !clientIndex) co_return;

  auto* progress = new widgets::AppDialog(QString());
  progress->setObjectName(u"newServiceProgress"_s);
  progress->setPreferredWidth(120);
  progress->setDismissible(false);
  auto* spinner = new widgets::Spinner(nullptr, 36);
  progress->setBody(spinner);
  widgets::ModalHost::open(this, progress, false);
  QPointer<widgets::AppDialog> progressGuard(progress);
  // Captures the guard and not `this`, so the progress dialog can be closed even when the
  // dashboard has gone.
  auto closeProgress = [progressGuard] {
    if (!progressGuard) return;
    progressGuard->setDismissible(true);
    progressGuard->done(0);
  };
  try {
    // One key per pair of workflow and client: workflow 3 for client 42 gives "3:42". The key is
    // marked done after a successful start and left unmarked by a failed one.
    const QString action = u"%1:%2"_s.arg(workflow.id).arg(clients.at(*clientIndex).id);
    const auto client = clients.at(*clientIndex);
    const auto createKey = m_runKeys.keyFor(action);
    const WorkflowExecutionRow run = co_await workflows->startWorkflowExecution(client, workflow, ws, createKey);
    // Comes before the test of `self`, or a vanished dashboard would leave a dialog open that the
    // user cannot dismiss.
    closeProgress();
    if (!self) co_return;
    m_runKeys.done(action);
    if (m_args.onOpenWorkflows) m_args.onOpenWorkflows(run.id);
  } catch (...) {
    closeProgress();
    if (self)
      widgets::showSnackBar(self,
                            backend::createFailureText(u"Erro ao criar atendimento: "_s, std::current_exception()));
  }
}

}  // namespace brivanta
