#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "services/backend/create_key.h"
#include "models/custom_entity.h"
#include "models/entity_instance.h"
#include "models/rows/account.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "screens/record_editor/record_finalize.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/record_editor/record_type_info.h"

namespace brivanta {

namespace record_editor {
// A field another person changed since the form read it, which the user changed too.
struct FieldConflict {
  qint64 fieldId = 0;
  QString label;
  QString mine;    // stored text of the user's value
  QString theirs;  // stored text of the value on the server
};
}  // namespace record_editor

class LoadStatus;
class NotificationService;
class RealtimeRefreshMixin;
class RecordEditorService;

// What a host gives the record editor. The record type is shared with the host, which sees
// each load refresh it in place.
struct RecordEditorArgs {
  std::shared_ptr<CustomEntity> recordType;
  std::optional<qint64> recordId;
  bool formOnly = false;
  bool header = true;
  bool dialog = false;
  std::function<void()> onTypeChanged;
  bool embedded = false;
  std::function<void(qint64)> onOpenWorkflow;
  std::function<void()> onChangeClient;
  bool workflow = false;
  // Opens the record-type designer and completes when it closes; the editor reloads after.
  std::function<QCoro::Task<void>()> editTemplate;
};

// The dialogs and pages the editor opens. The screen fills them in with its widgets; tests may
// answer them instead. An absent prompt answers as a dismissed dialog.
struct RecordEditorPrompts {
  std::function<QCoro::Task<std::optional<record_editor::FinalizeOptions>>(record_editor::FinalizeRequest)> askFinalize;
  // The record's display name; true to delete.
  std::function<QCoro::Task<bool>(QString)> confirmDelete;
  // The run's id and whether it can be opened from here; true when "Abrir Atendimento" was chosen.
  std::function<QCoro::Task<bool>(std::optional<qint64>, bool)> showWorkflowBlocked;
  // The financial launch for the selected document; true when a transaction was launched.
  std::function<QCoro::Task<bool>()> launchTransaction;
  // Record id, workspace id, title and total; completes when the list is closed.
  // The record, its workspace, its title and its total in cents.
  std::function<QCoro::Task<void>(qint64, QString, QString, qint64)> showDocumentTransactions;
  // The document studio of the stored record, for the workspace.
  std::function<void(EntityInstanceRow, QString)> openStudio;
  // The record-type designer for the type's row as a page; completes when it closes. Used
  // when the host gives no `editTemplate` of its own.
  std::function<QCoro::Task<void>(CustomEntityRow)> editTemplate;
  // Another person changed fields the user changed too: true keeps the user's values, false
  // takes the other person's, none leaves the save undone with the edits in the form.
  std::function<QCoro::Task<std::optional<bool>>(QList<record_editor::FieldConflict>)> resolveConflict;
  // The record in the form was deleted by another person: true saves the form as a new record,
  // false closes it.
  std::function<QCoro::Task<bool>()> recordGone;
};

// The record editor's state: the type, its records, the record in the form and the save.
// Views bind to it; it runs without them.
class RecordInstanceScreenState : public QObject {
  Q_OBJECT

 public:
  enum class SaveOutcome { Saved, Invalid, Failed, NothingToSave };
  struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::optional<qint64> id;
  };

  RecordInstanceScreenState(RecordEditorArgs args, std::shared_ptr<RecordEditorService> service,
                            NotificationService* notifications, QString userId, QObject* parent = nullptr);
  ~RecordInstanceScreenState() override;

  // --- host operations ---------------------------------------------------------------------
  // Starts a save of unsaved edits and returns at once.
  void flushAutoSave();
  QCoro::Task<void> reloadCurrentInstance();
  QCoro::Task<void> onRealtimeRefresh();
  // A remote change to the record in the form: fields the user has not touched take the stored
  // values; touched ones stay and a save reports a clash. A deleted record is marked as such.
  QCoro::Task<void> mergeRemoteChange();
  // Why the form no longer matches the server ("Este registro foi alterado por …"), or empty.
  QString remoteNotice() const { return m_remoteNotice; }
  // The record in the form was deleted elsewhere.
  bool recordGone() const { return m_recordGone; }
  // Offers to save the form of a deleted record as a new one or to close it.
  QCoro::Task<void> askAboutGoneRecord();
  // Saves pending edits first, so the launch sees the record as the form shows it.
  QCoro::Task<bool> showPostTransactionDialog();
  // The save a host runs before it moves on: never throws; the save shows its own messages.
  // NothingToSave when the form holds no unsaved edits.
  QCoro::Task<SaveOutcome> saveData();
  // The workflow variant of finalising: true once the document is finalised on the backend.
  // Unsaved edits are saved first; backend failures reach the caller.
  QCoro::Task<bool> showFinalizeForWorkflow();
  QCoro::Task<void> showDocumentTransactionsDialog();

  // --- actions -----------------------------------------------------------------------------
  // The editor variant of finalising; reports its own failures.
  QCoro::Task<void> showFinalizeDialog();
  void notifyStockWriteOff(const StockWriteOff& outcome, const QHash<qint64, QString>& failedNames);
  QCoro::Task<void> showDeleteConfirmationDialog();
  QCoro::Task<void> deleteInstance(qint64 recordId);
  QCoro::Task<void> showWorkflowBlockedDialog();
  // Opens the document studio on the record as stored (unsaved edits are not in it).
  QCoro::Task<void> openPdfPreview();
  // What the action bars offer for the selected record.
  bool canFinalize() const;
  bool offersStockMovement() const;
  bool selectedIsKit() const;
  RecordEditorPrompts prompts;

  // --- loading -----------------------------------------------------------------------------
  // Runs the type's load (and its list); the screen shows a spinner until it completes.
  void start();
  bool isLoading() const { return m_loading; }
  QCoro::Task<void> loadInitialData();
  // Cache first (only as a first view), then the backend; false when the backend read failed.
  QCoro::Task<bool> loadInstances();
  // Whether the list shown is the backend's; a failed read shows there, never as no records.
  LoadStatus* listStatus() const { return m_listStatus; }
  QCoro::Task<void> editTemplate();

  // --- list --------------------------------------------------------------------------------
  void filterInstances(const QString& search);
  void setShowArchived(bool archived);
  void setFilters(const record_editor::ListFilters& filters);
  void setSortOption(record_editor::SortOption sort);
  // A title read for one record after the list's batch; also what the search matches.
  void setDocumentDisplayName(qint64 id, const QString& name);

  // --- form --------------------------------------------------------------------------------
  void selectInstance(const std::optional<EntityInstance>& record);
  QCoro::Task<void> selectInstanceWithAutosave(EntityInstance record);
  QCoro::Task<SaveResult> saveInstance();
  QCoro::Task<void> duplicateInstance();
  void setListPanelVisible(bool visible);

  // --- totals, fees, options, stock --------------------------------------------------------
  // The document's total in cents: the subtotal with its surcharge, less its discount.
  qint64 calculateTotal() const;
  record_editor::SummaryFigures summary() const;
  // Owners and admins manage the workspace's fees; the server refuses anyone else.
  bool canManageFees() const {
    return m_memberRole == QLatin1String("owner") || m_memberRole == QLatin1String("admin");
  }
  QString memberRole() const { return m_memberRole; }
  QCoro::Task<void> reloadWorkspaceFees();
  // Inserts a workspace fee and re-reads the list; throws AppError.
  QCoro::Task<WorkspaceFee> createWorkspaceFee(WorkspaceFee fee, QString createKey = {});
  const std::optional<QVariantMap>& hourlyRateConfig() const { return m_hourlyRateConfig; }
  void setHourlyRateConfig(const std::optional<QVariantMap>& config) { m_hourlyRateConfig = config; }
  // Writes the field's options and carries a rename (or, without `newText`, a removal) into
  // every stored record and the open form. Answers the error text, empty on success.
  QCoro::Task<QString> changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                         std::optional<QString> newText);

  // What the stock movement dialog starts from; none when it cannot open.
  struct StockDialogContext {
    double stock = 0.0;
    qint64 cost = 0;  // cents
    QString strategy = QStringLiteral("weighted_average");
    QList<AccountRow> accounts;
    QString unit;
  };
  QCoro::Task<std::optional<StockDialogContext>> prepareStockMovement();
  // Saves pending edits first and stops when they are not saved; then one movement on the
  // server, then the record is read again. Answers the error text, empty on success.
  // `unitCost` in cents.
  QCoro::Task<QString> confirmStockMovement(bool entry, double quantity, std::optional<qint64> unitCost, QString note,
                                            std::optional<qint64> expenseAccountId);
  std::shared_ptr<RecordEditorService> service() const { return m_service; }

  // --- read by views and tests --------------------------------------------------------------
  const RecordEditorArgs& args() const { return m_args; }
  const CustomEntity& recordType() const { return *m_args.recordType; }
  const record_editor::RecordTypeInfo& info() const { return m_info; }
  bool typeLoaded() const { return m_info.row.has_value(); }
  record_editor::RecordFormModel* form() const { return m_form; }
  const QList<EntityInstance>& instances() const { return m_instances; }
  const QList<EntityInstance>& filteredInstances() const { return m_filtered; }
  const QHash<qint64, QString>& documentDisplayNames() const { return m_displayNames; }
  const QHash<qint64, std::optional<qint64>>& instanceWorkflowExecutionIds() const { return m_workflowIds; }
  const QHash<qint64, QString>& instanceThumbnailPaths() const { return m_thumbnails; }
  const QHash<qint64, QString>& instanceUnits() const { return m_units; }
  const std::optional<EntityInstance>& selectedInstance() const { return m_selected; }
  QString displayNameOf(const EntityInstance& record) const;
  std::optional<qint64> workflowExecutionId() const { return m_workflowExecutionId; }
  bool hasUnsavedChanges() const;
  bool showForm() const { return m_showForm; }
  int formGeneration() const { return m_formGeneration; }
  bool isListPanelVisible() const { return m_listPanelVisible; }
  bool showArchived() const { return m_showArchived; }
  QString searchText() const { return m_search; }
  const record_editor::ListFilters& filters() const { return m_filters; }
  record_editor::SortOption sortOption() const { return m_sort; }
  int activeFilterCount() const { return m_filters.activeCount(); }
  // Why saving is blocked (the slot layout could not be established), empty when it is not.
  QString layoutError() const { return m_layoutError; }
  QList<qint64> invalidFieldIds() const { return m_invalidFields; }
  const QList<WorkspaceFee>& workspaceFees() const { return m_workspaceFees; }
  bool isSaving() const { return m_saving; }
  NotificationService* notifications() const;
  // Whether a text input holds the keyboard focus; the view may replace the check.
  std::function<bool()> hasKeyboardFocus;

 signals:
  void loadingChanged(bool loading);
  void typeLoadedChanged();
  void listChanged();
  // A different record (or a new one) is in the form: inputs are made afresh.
  void selectionChanged();
  // Only the selected record changed (after a save or during a duplication); inputs stay.
  void selectedRecordChanged();
  void showFormChanged(bool shown);
  void listPanelVisibleChanged(bool visible);
  void layoutErrorChanged(const QString& error);
  void invalidFieldsChanged();
  // Dialog mode: close with the saved record's id, or with none on "Cancelar".
  void closeRequested(std::optional<qint64> recordId);
  void saveFinished();
  // A field's options changed (the selection inputs offer the new list).
  void fieldOptionsChanged(qint64 fieldId);
  void workspaceFeesChanged();
  void remoteNoticeChanged();

 private:
  void toast(const QString& message);
  // Saves unsaved edits before an action that works on the stored record; false when they
  // could not be saved (the save said why).
  QCoro::Task<bool> saveBeforeAction();
  void markSelectedFinalized();
  // Writes the selected record's items off and shows the notice.
  QCoro::Task<void> writeOffSelected();
  void loadInstancesFromCache();
  void selectSavedRecord(qint64 id, const QStringList& savedValues);
  QCoro::Task<void> readFeeSelections(qint64 recordId);
  QCoro::Task<SaveResult> runSave();
  // The checks before a save: the result to give when it must not run.
  std::optional<SaveResult> refuseSave();
  // What a written save changes here: the values the server now holds, the record's unit,
  // thumbnail and document number, and whether the form still has unsaved edits.
  void noteWritten(const RecordInstanceSave& save, bool created, qint64 id, const QString& unit,
                   quint64 revision);
  // The record as read back after a save, keeping edits typed since.
  void adoptStored(const EntityInstance& stored);
  QCoro::Task<void> keepStoredStock(std::shared_ptr<RecordEditorService> service, EntityInstance selected,
                                    RecordInstanceSave& save);
  bool focusInTextInput() const;
  // What the form shows of the record just loaded, for a save to tell what the user changed.
  void rememberLoaded(const EntityInstance& record);
  void setRemoteNotice(const QString& notice, bool gone);
  QCoro::Task<SaveResult> resolveConflict(RecordSaveConflict conflict, RecordInstanceSave save);

  RecordEditorArgs m_args;
  std::shared_ptr<RecordEditorService> m_service;
  QPointer<NotificationService> m_notifications;
  QString m_lastToastId;  // the editor's message on show, replaced by its next one
  QString m_userId;
  RealtimeRefreshMixin* m_refresh = nullptr;

  record_editor::RecordTypeInfo m_info;
  QString m_layoutError;
  QList<WorkspaceFee> m_workspaceFees;
  std::optional<QVariantMap> m_hourlyRateConfig;
  QString m_memberRole = QStringLiteral("employee");

  QList<EntityInstance> m_instances;
  QList<EntityInstance> m_filtered;
  record_editor::ListKeys m_keys;
  QHash<qint64, QString> m_displayNames;
  QHash<qint64, std::optional<qint64>> m_workflowIds;
  QHash<qint64, QString> m_thumbnails;
  QHash<qint64, QString> m_units;
  bool m_showArchived = false;
  QString m_search;
  record_editor::ListFilters m_filters;
  record_editor::SortOption m_sort = record_editor::SortOption::dateNewest;
  bool m_listPanelVisible = true;
  bool m_listFromBackend = false;
  quint64 m_listGeneration = 0;
  LoadStatus* m_listStatus = nullptr;
  // The first list read, started with the type's reads rather than after them; taken by the
  // first loadInstances.
  struct ListPrefetch;
  std::unique_ptr<ListPrefetch> m_listPrefetch;

  record_editor::RecordFormModel* m_form;
  std::optional<EntityInstance> m_selected;
  backend::PendingCreateKeys m_stockKeys;  // a movement pressed again after a failure moves once
  std::optional<qint64> m_workflowExecutionId;
  int m_formGeneration = 0;
  bool m_showForm = true;
  QList<qint64> m_invalidFields;
  quint64 m_formRevision = 0;
  std::optional<RecordInstanceSave::Seen> m_seen;  // the loaded record, for an update
  QString m_clientKey;                             // the new record's create key
  QString m_remoteNotice;
  bool m_recordGone = false;

  bool m_loading = false;
  bool m_saving = false;
  SaveResult m_lastSave;
};

}  // namespace brivanta
