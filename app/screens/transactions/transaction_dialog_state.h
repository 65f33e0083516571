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
#include "services/backend/create_key.h"

namespace brivanta {
class AppServices;

class FinancialCategoryService;
class RecordsGateway;
class WorkflowService;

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

// A record chosen in a link picker.
struct ChosenRecord {
  qint64 id = 0;
  QString headerValue;
};

// The add/edit transaction dialog's state apart from its widgets: the form's values, the
// background load of its lists and links, the quick category creation and the save.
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

  // --- categories --------------------------------------------------------------------------
  const QList<CategoryRow>& categories() const { return m_categories; }
  const QList<SubcategoryRow>& allSubcategories() const { return m_allSubcategories; }
  const QList<SubcategoryRow>& subcategoriesOfChosen() const { return m_subcategoriesOfChosen; }
  const std::optional<CategoryRow>& chosenCategory() const { return m_chosenCategory; }
  const std::optional<SubcategoryRow>& chosenSubcategory() const { return m_chosenSubcategory; }
  bool categoriesLoaded() const { return m_categoriesLoaded; }
  // Why the categories could not be read ("" when they were); the dialog shows it rather than
  // passing the failure off as "Sem categoria".
  QString categoryError() const { return m_categoryError; }
  // Why the last save did not go through ("" after a save starts), shown inside the dialog:
  // the screen underneath may be covered by it.
  QString saveError() const { return m_saveError; }
  // Chooses a category (none: "Sem categoria"); the subcategory is cleared.
  void applyCategorySelection(const std::optional<CategoryRow>& category);
  void chooseSubcategory(const std::optional<SubcategoryRow>& subcategory);
  // Creates a category of the dialog's kind and chooses it. Throws AppError.
  QCoro::Task<CategoryRow> createQuickCategory(QString name, QString colour);
  // Creates a subcategory of the chosen category and chooses it. Throws AppError.
  QCoro::Task<SubcategoryRow> createQuickSubcategory(QString name);

  // --- links and origin ----------------------------------------------------------------------
  bool linkDataReady() const { return m_linkDataReady; }
  const QList<LabelledRecord>& clientRecords() const { return m_clientRecords; }
  std::optional<qint64> clientTypeId() const { return m_clientTypeId; }
  const std::optional<ChosenRecord>& chosenClient() const { return m_chosenClient; }
  void clearClient();
  const QList<CustomEntityRow>& payeeTypes() const { return m_payeeTypes; }
  std::optional<qint64> chosenPayeeTypeId() const { return m_chosenPayeeTypeId; }
  const QList<LabelledRecord>& payeeRecords() const { return m_payeeRecords; }
  bool loadingPayeeRecords() const { return m_loadingPayeeRecords; }
  // Why the client or payee lists could not be read ("" when they were); the dialog shows it
  // in place of an empty list.
  QString linkError() const { return m_linkError; }
  const std::optional<ChosenRecord>& chosenPayee() const { return m_chosenPayee; }
  void clearPayee();
  // Chooses a payee record type and loads its records; a list that arrives after another
  // type was chosen is dropped.
  QCoro::Task<> choosePayeeType(std::optional<qint64> typeId);
  // The record picker (tests put their own); the dialog opens RelationshipSelectionDialog.
  std::function<QCoro::Task<std::optional<qint64>>(qint64 typeId)> recordPicker;
  QCoro::Task<> openClientePicker();
  QCoro::Task<> openSaidaRecordPicker();

  bool checkingOrigin() const { return m_checkingOrigin; }
  bool originCardApplies() const;
  QString originTitle() const;
  std::optional<qint64> originTypeId() const { return m_originTypeId; }
  std::optional<QString> originTypeName() const { return m_originTypeName; }
  std::optional<QString> originTemplateType() const { return m_originTemplateType; }
  std::optional<qint64> originRunId() const { return m_originRunId; }
  std::optional<QString> originWorkflowName() const { return m_originWorkflowName; }
  QString workflowButtonText() const;

  // The background load of links, origin and categories; runs once.
  QCoro::Task<> loadLinkData();

  // --- saving ------------------------------------------------------------------------------
  bool isSaving() const { return m_saving; }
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
  // The client or payee chosen, written to the draft's link columns.
  void writeLinks();
  // The category and subcategory chosen, written to the draft (an untouched edit keeps the
  // stored ones, which the draft opened with).
  void writeCategory();
  // The plan of a new series and the composition, as the dialog shows them now.
  void writePlanAndComposition();
  QCoro::Task<> saveEdit(TransactionDraft typed);
  QCoro::Task<> saveSeries(TransactionDraft typed);
  QCoro::Task<> saveSingle(TransactionDraft typed);
  QCoro::Task<> loadOrigin(qint64 sourceId);
  QCoro::Task<> loadCategories();
  QCoro::Task<std::optional<ChosenRecord>> pickRecord(qint64 typeId, QList<LabelledRecord> records);

  // Whether the ledger is still there: a host that is a QObject is watched.
  bool hostAlive() const { return !m_hostWatched || m_hostObject; }

  TransactionDialogHost* m_host;
  QPointer<QObject> m_hostObject;
  bool m_hostWatched = false;
  QPointer<RecordsGateway> m_records;
  std::unique_ptr<FinancialCategoryService> m_categoryService;
  std::unique_ptr<WorkflowService> m_workflows;
  QString m_typeTitle;
  std::optional<TransactionRow> m_original;
  QDateTime m_openedAt;
  bool m_saving = false;
  // The create's key, kept across the presses of Salvar: one dialog adds its row(s) once.
  QString m_createKey;
  backend::PendingCreateKeys m_quickKeys;  // a category added from here and pressed again is made once
  TransactionDraft m_draft;

  QList<CategoryRow> m_categories;
  QList<SubcategoryRow> m_allSubcategories;
  QList<SubcategoryRow> m_subcategoriesOfChosen;
  std::optional<CategoryRow> m_chosenCategory;
  std::optional<SubcategoryRow> m_chosenSubcategory;
  bool m_categoriesLoaded = false;
  QString m_categoryError;
  QString m_saveError;
  bool m_categoryTouched = false;

  bool m_linkLoadStarted = false;
  bool m_linkDataReady = false;
  QList<LabelledRecord> m_clientRecords;
  std::optional<qint64> m_clientTypeId;
  std::optional<ChosenRecord> m_chosenClient;
  bool m_clientCleared = false;
  QList<CustomEntityRow> m_payeeTypes;
  std::optional<qint64> m_chosenPayeeTypeId;
  QList<LabelledRecord> m_payeeRecords;
  bool m_loadingPayeeRecords = false;
  QString m_linkError;
  std::optional<ChosenRecord> m_chosenPayee;
  bool m_payeeCleared = false;
  bool m_checkingOrigin = false;
  std::optional<qint64> m_originTypeId;
  std::optional<QString> m_originTypeName;
  std::optional<QString> m_originTemplateType;
  std::optional<qint64> m_originRunId;
  std::optional<QString> m_originWorkflowName;
};

}  // namespace brivanta
