#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/rows/category.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "services/backend/create_key.h"

// The add/edit transaction dialog's state by concern: the categories, the client or payee
// links, and the document and workflow the row came from. TransactionDialogState owns the
// parts and runs what crosses them (the background load, the save). A part calls `notify`
// after each change the view must draw, and writes its choice into the draft it is given.
namespace brivanta {

class FinancialCategoryService;
class RecordsGateway;
class TransactionDialogHost;
class TransactionDraft;
class WorkflowService;

// A record chosen in a link picker.
struct ChosenRecord {
  qint64 id = 0;
  QString headerValue;
};

// The categories of the row's kind (all of them for a transfer) with their subcategories, the
// one chosen and the quick creation of another.
class DialogCategories : public QObject {
 public:
  // `service` null: nothing is read or created (tests without a backend). `original` is the
  // stored row an edit opened on.
  DialogCategories(std::unique_ptr<FinancialCategoryService> service, TransactionDialogHost* host,
                   TransactionDraft* draft, std::optional<TransactionRow> original, std::function<void()> notify,
                   QObject* parent);
  ~DialogCategories() override;

  const QList<CategoryRow>& list() const { return m_categories; }
  const QList<SubcategoryRow>& allSubcategories() const { return m_allSubcategories; }
  const QList<SubcategoryRow>& subcategoriesOfChosen() const { return m_subcategoriesOfChosen; }
  const std::optional<CategoryRow>& chosenCategory() const { return m_chosenCategory; }
  const std::optional<SubcategoryRow>& chosenSubcategory() const { return m_chosenSubcategory; }
  bool loaded() const { return m_loaded; }
  // Why the categories could not be read ("" when they were); the dialog shows it rather than
  // passing the failure off as "Sem categoria".
  QString error() const { return m_error; }
  // Chooses a category (none: "Sem categoria"); the subcategory is cleared.
  void applyCategorySelection(const std::optional<CategoryRow>& category);
  void chooseSubcategory(const std::optional<SubcategoryRow>& subcategory);
  // Creates a category of the dialog's kind and chooses it. Throws AppError.
  QCoro::Task<CategoryRow> createQuickCategory(QString name, QString colour);
  // Creates a subcategory of the chosen category and chooses it. Throws AppError.
  QCoro::Task<SubcategoryRow> createQuickSubcategory(QString name);
  // Reads the lists; an edit not yet touched shows the stored choice.
  QCoro::Task<> load();

 private:
  // The category and subcategory chosen, written to the draft (an untouched edit keeps the
  // stored ones, which the draft opened with).
  void write();

  std::unique_ptr<FinancialCategoryService> m_service;
  TransactionDialogHost* m_host;
  TransactionDraft* m_draft;
  std::optional<TransactionRow> m_original;
  std::function<void()> m_notify;
  backend::PendingCreateKeys m_quickKeys;  // a category added from here and pressed again is made once
  QList<CategoryRow> m_categories;
  QList<SubcategoryRow> m_allSubcategories;
  QList<SubcategoryRow> m_subcategoriesOfChosen;
  std::optional<CategoryRow> m_chosenCategory;
  std::optional<SubcategoryRow> m_chosenSubcategory;
  bool m_loaded = false;
  QString m_error;
  bool m_touched = false;
};

// The record the row is linked to: a client for income, a record of a chosen type for an
// expense; the lists the pickers offer and what the user chose or cleared.
class DialogLinks : public QObject {
 public:
  // `records` null: no lists are read. An edit opens on the stored client or source record.
  DialogLinks(RecordsGateway* records, TransactionDialogHost* host, TransactionDraft* draft,
              std::optional<TransactionRow> original, std::function<void()> notify, QObject* parent);

  bool ready() const { return m_ready; }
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
  QString error() const { return m_error; }
  const std::optional<ChosenRecord>& chosenPayee() const { return m_chosenPayee; }
  void clearPayee();
  // Chooses a payee record type and loads its records; a list that arrives after another
  // type was chosen is dropped.
  QCoro::Task<> choosePayeeType(std::optional<qint64> typeId);
  // The record picker (tests put their own); the dialog opens RelationshipSelectionDialog.
  std::function<QCoro::Task<std::optional<qint64>>(qint64 typeId)> recordPicker;
  QCoro::Task<> openClientePicker();
  QCoro::Task<> openSaidaRecordPicker();

  // Reads the clients (income) or the payee types (expense); ready() after it.
  QCoro::Task<> load();
  // An expense whose source is a record of `typeId`: that type is chosen and its records
  // listed, keeping the record linked.
  QCoro::Task<> showSourceType(qint64 typeId);
  // The client or payee chosen, written to the draft's link columns.
  void write();

 private:
  QCoro::Task<std::optional<ChosenRecord>> pickRecord(qint64 typeId, QList<LabelledRecord> records);

  QPointer<RecordsGateway> m_records;
  TransactionDialogHost* m_host;
  TransactionDraft* m_draft;
  std::optional<TransactionRow> m_original;
  std::function<void()> m_notify;
  bool m_ready = false;
  QList<LabelledRecord> m_clientRecords;
  std::optional<qint64> m_clientTypeId;
  std::optional<ChosenRecord> m_chosenClient;
  bool m_clientCleared = false;
  QList<CustomEntityRow> m_payeeTypes;
  std::optional<qint64> m_chosenPayeeTypeId;
  QList<LabelledRecord> m_payeeRecords;
  bool m_loadingPayeeRecords = false;
  QString m_error;
  std::optional<ChosenRecord> m_chosenPayee;
  bool m_payeeCleared = false;
};

// Where a stored row came from: the document's type and the workflow run behind it, read for
// the origin card of an edit.
class DialogOrigin : public QObject {
 public:
  // `workflows` null: nothing is read. Checking starts when the row has a source document.
  DialogOrigin(std::unique_ptr<WorkflowService> workflows, TransactionDialogHost* host,
               std::optional<TransactionRow> original, std::function<void()> notify, QObject* parent);
  ~DialogOrigin() override;

  bool checking() const { return m_checking; }
  bool cardApplies() const;
  QString title() const;
  std::optional<qint64> typeId() const { return m_typeId; }
  std::optional<QString> typeName() const { return m_typeName; }
  std::optional<QString> templateType() const { return m_templateType; }
  std::optional<qint64> runId() const { return m_runId; }
  std::optional<QString> workflowName() const { return m_workflowName; }
  QString workflowButtonText() const;
  // Reads the source document's type and its workflow run. True when both reads went through
  // (a failure is only logged: the card decorates, the row still edits).
  QCoro::Task<bool> load(qint64 sourceId);
  // The checking is over, whatever was read.
  void finishChecking();

 private:
  std::unique_ptr<WorkflowService> m_workflows;
  TransactionDialogHost* m_host;
  std::optional<TransactionRow> m_original;
  std::function<void()> m_notify;
  bool m_checking = false;
  std::optional<qint64> m_typeId;
  std::optional<QString> m_typeName;
  std::optional<QString> m_templateType;
  std::optional<qint64> m_runId;
  std::optional<QString> m_workflowName;
};

}  // namespace brivanta
