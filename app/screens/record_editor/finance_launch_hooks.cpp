/*
 * Opens two finance dialogs for the record editor. The launch path gathers the selected record,
 * its type's fields, its client and the fee data held by the editor's state into one LaunchInputs,
 * then awaits the dialog and returns its answer. The transactions path passes its arguments on and
 * completes with the dialog.
 */
#include "screens/record_editor/finance_launch_hooks.h"

#include <QPointer>
#include <QWidget>

#include "screens/finance_launch/document_transactions_dialog.h"
#include "screens/finance_launch/launch_transaction_dialog.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/record_editor/record_list_logic.h"
#include "services/app_services.h"
#include "services/record_editor/record_editor_service.h"
#include "utils/money.h"

namespace brivanta::record_editor {

QCoro::Task<bool> launchForSelectedRecord(QWidget* anchor, RecordInstanceScreenState* state) {
  if (!anchor || !state || !state->selectedInstance()) co_return false;
  // The services of the editor's window, so the dialog reads and writes where the editor does.
  AppServices* services = AppServices::of(anchor);
  const record_editor::RecordTypeInfo& info = state->info();
  finance_launch::LaunchInputs in;
  // The inputs hold their own record, so the dialog doesn't read the selection again through this
  // struct.
  in.record = *state->selectedInstance();
  in.recordType = info.type;
  in.workspaceId = info.workspaceId();
  in.fields = info.fields;
  in.referencedHasStock = info.referencedHasStock;
  // The lookup takes a list of records, so this one goes in as a list of one; when the result has
  // no entry for its id, clientRecordId keeps its default.
  const QHash<qint64, qint64> clients = record_editor::clientIdsOf(info, {in.record});
  if (clients.contains(in.record.id)) in.clientRecordId = clients.value(in.record.id);
  in.fees = state->workspace()->workspaceFees();
  in.feeLinks = state->form()->fieldFeeSelections();
  co_return co_await finance_launch::LaunchTransactionDialog::run(anchor, std::move(in), services);
}

QCoro::Task<void> showDocumentTransactions(QWidget* anchor, AppServices* services, qint64 recordId, QString workspaceId,
                                           QString title, qint64 totalCents) {
  if (!anchor) co_return;
  co_await finance_launch::DocumentTransactionsDialog::run(anchor, recordId, workspaceId, title, totalCents, services);
}

}  // namespace brivanta::record_editor
