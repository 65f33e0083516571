#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "models/rows/account.h"
#include "models/stock_write_off_result.h"
#include "services/backend/create_key.h"

namespace brivanta {
class RecordInstanceScreenState;
}  // namespace brivanta

namespace brivanta::record_editor {

// What the action bars do to the stored record: finalise it (and write its stock off), delete
// it, open its studio, launch and list its transactions, and say why a record of a run cannot
// be deleted. Each works on the record as stored: unsaved edits are saved first.
class RecordActions : public QObject {
  Q_OBJECT

 public:
  explicit RecordActions(RecordInstanceScreenState* state);

  // Whether the selected record is a document still open and outside a run.
  bool canFinalize() const;
  // The editor variant of finalising; reports its own failures.
  QCoro::Task<void> showFinalizeDialog();
  // The workflow variant: true once the document is finalised on the backend. Backend
  // failures are told and answer false.
  // `endsRun`: the step concluded is the run's last, or the run is ended early.
  QCoro::Task<bool> showFinalizeForWorkflow(bool endsRun);
  void notifyStockWriteOff(const StockWriteOff& outcome, const QHash<qint64, QString>& failedNames);
  QCoro::Task<void> showDeleteConfirmationDialog();
  QCoro::Task<void> deleteInstance(qint64 recordId);
  QCoro::Task<void> showWorkflowBlockedDialog();
  // Saves pending edits first, so the launch sees the record as the form shows it.
  QCoro::Task<bool> showPostTransactionDialog();
  QCoro::Task<void> showDocumentTransactionsDialog();
  // Opens the document studio on the record as stored (unsaved edits are not in it).
  QCoro::Task<void> openPdfPreview();

 private:
  void markSelectedFinalized();
  // Writes the selected record's items off and shows the notice.
  QCoro::Task<void> writeOffSelected();

  RecordInstanceScreenState* m_state;
};

// What the stock movement dialog starts from.
struct StockDialogContext {
  double stock = 0.0;
  qint64 cost = 0;  // cents
  QString strategy = QStringLiteral("weighted_average");
  QList<AccountRow> accounts;
  QString unit;
};

// Stock entries and exits of the catalogue item in the form, each made once however often it
// is pressed again after a failure.
class StockMovements : public QObject {
  Q_OBJECT

 public:
  explicit StockMovements(RecordInstanceScreenState* state);

  // A stored catalogue item that keeps stock and is no service.
  bool offersStockMovement() const;
  // What the dialog starts from; none when it cannot open.
  QCoro::Task<std::optional<StockDialogContext>> prepareStockMovement();
  // Saves pending edits first and stops when they are not saved; then one movement on the
  // server, then the record is read again. Answers the error text, empty on success.
  // `unitCost` in cents.
  QCoro::Task<QString> confirmStockMovement(bool entry, double quantity, std::optional<qint64> unitCost, QString note,
                                            std::optional<qint64> expenseAccountId);

 private:
  RecordInstanceScreenState* m_state;
  backend::PendingCreateKeys m_keys;
};

}  // namespace brivanta::record_editor
