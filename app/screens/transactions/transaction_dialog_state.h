#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/rows/account.h"
#include "models/rows/category.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "screens/transaction_editor/transaction_draft.h"
#include "screens/transactions/transaction_dialog_host.h"
#include "screens/transactions/transaction_dialog_parts.h"
#include "services/backend/create_key.h"

namespace brivanta {
class AppServices;
class RecordsGateway;

// The default date of the dialog's date fields: now when the ledger shows the current month,
// else now's day (limited to the month's last day) and hour and minute in the shown month.
QDateTime transactionDefaultDate(const QDateTime& now, int shownYear, int shownMonth);

// The breakdown the composition rows give: labels trimmed, amounts read by the money rule;
// rows without a label or a positive amount are left out; a repeated label takes the later
// amount in the earlier place. Nothing left gives none.
struct CompositionRow {
  QString label;
  QString value;
};
std::optional<Breakdown> gatherBreakdown(const QList<CompositionRow>& rows);

// The add/edit transaction dialog's state apart from its widgets: the form's values and the
// save, with its parts (categories, links, origin) and the background load that fills them.
class TransactionDialogState : public QObject {
  Q_OBJECT
 public:
  using Scope = SeriesScope;
  enum class Outcome { Closed, Saved, OpenDocument, OpenWorkflow };

  // `records` and `client` may be null in tests that do not load links or categories.
  TransactionDialogState(TransactionDialogHost* host, AppServices* services, RecordsGateway* records,
                         QString typeTitle, std::optional<TransactionRow> transaction,
                         const QDateTime& now = QDateTime::currentDateTime(), QObject* parent = nullptr);
  ~TransactionDialogState() override;

  TransactionDialogHost* host() const { return m_host; }
  bool isEdit() const { return m_original.has_value(); }
  const std::optional<TransactionRow>& original() const { return m_original; }
  TransactionType type() const { return m_draft.type; }
  bool isTransfer() const { return m_draft.type == TransactionType::transferencia; }
  QString title() const;

  // --- form values -----------------------------------------------------------------------
  // The row as typed lives in the draft, which checks it and makes what a save writes; the
  // state keeps only what the dialog shows around it.
  TransactionDraft& draft() { return m_draft; }
  const TransactionDraft& draft() const { return m_draft; }
  // The bar's choice outlives the plan: a series turned off and on again keeps it.
  bool amountIsTotal = false;
  bool advancedShown = false;
  bool compositionShown = false;
  QList<CompositionRow> composition;
  Scope scope = Scope::Single;

  // Validation messages, set by validate() only.
  QString amountError, descriptionError, firstInstallmentError, installmentCountError;

  // "Pago / Realizado" (a payment date before 2000 gives way to the default date) or "Pendente".
  void setPaid(bool paid);
  void setRecurrence(TransactionDialogHost::Recurrence choice);
  void setFirstInstallmentText(const QString& text);
  void setInstallmentCountText(const QString& text);
  // The picker's first date: the field's date limited to 2000-01-01 .. 2100-01-01.
  static QDate pickerInitialDate(const QDateTime& value);
  // A picked day keeps the field's hour and minute.
  static QDateTime withPickedDate(const QDateTime& value, QDate picked);
  QDateTime defaultDate() const;
  // Runs the field checks; true when every field passes.
  bool validate();
  // The account check's message, empty when the accounts are fine.
  QString accountProblem() const;

  // --- parts -------------------------------------------------------------------------------
  DialogCategories* categories() const { return m_categories.get(); }
  DialogLinks* links() const { return m_links.get(); }
  DialogOrigin* origin() const { return m_origin.get(); }

  // The background load of links, origin and categories; runs once.
  QCoro::Task<> loadLinkData();

  // --- saving ------------------------------------------------------------------------------
  bool isSaving() const { return m_saving; }
  // Why the last save did not go through ("" after a save starts), shown inside the dialog:
  // the screen underneath may be covered by it.
  QString saveError() const { return m_saveError; }
  // Validates, checks the accounts and saves; emits finished(Saved) on success. Failures are
  // shown on the host and leave the form as typed.
  QCoro::Task<> save();
  // The rows of a new series (exposed for tests and the benchmark).
  QList<TransactionRow> seriesRows(const QDateTime& now);

 signals:
  void changed();
  void finished(brivanta::TransactionDialogState::Outcome outcome);
  // A save has ended, stored or not.
  void saveEnded();

 private:
  // The plan of a new series and the composition, as the dialog shows them now.
  void writePlanAndComposition();
  QCoro::Task<> saveEdit(TransactionDraft typed);
  QCoro::Task<> saveSeries(TransactionDraft typed);
  QCoro::Task<> saveSingle(TransactionDraft typed);

  // Whether the ledger is still there: a host that is a QObject is watched.
  bool hostAlive() const { return !m_hostWatched || m_hostObject; }

  TransactionDialogHost* m_host;
  QPointer<QObject> m_hostObject;
  bool m_hostWatched = false;
  QString m_typeTitle;
  std::optional<TransactionRow> m_original;
  QDateTime m_openedAt;
  bool m_saving = false;
  QString m_saveError;
  // The create's key, kept across the presses of Salvar: one dialog adds its row(s) once.
  QString m_createKey;
  TransactionDraft m_draft;
  bool m_linkLoadStarted = false;
  // After the draft: they write into it.
  std::unique_ptr<DialogCategories> m_categories;
  std::unique_ptr<DialogLinks> m_links;
  std::unique_ptr<DialogOrigin> m_origin;
};

}  // namespace brivanta
