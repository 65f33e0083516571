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

#include "models/custom_entity.h"
#include "models/entity_instance.h"
#include "models/rows/account.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "screens/record_editor/record_editor_actions.h"
#include "screens/record_editor/record_editor_parts.h"
#include "screens/record_editor/record_editor_saving.h"
#include "screens/record_editor/record_finalize.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/record_editor/record_type_info.h"
#include "services/backend/create_key.h"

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

// The record editor's state: the type, its records, the record in the form and the save, each
// a part of its own (record_editor_parts.h); the state owns them and runs what crosses them.
// Views bind to it; it runs without them.
class RecordInstanceScreenState : public QObject {
  Q_OBJECT

 public:
  using SaveOutcome = record_editor::SaveOutcome;
  using SaveResult = record_editor::SaveResult;
  using StockDialogContext = record_editor::StockDialogContext;

  RecordInstanceScreenState(RecordEditorArgs args, std::shared_ptr<RecordEditorService> service,
                            NotificationService* notifications, QString userId, QObject* parent = nullptr);
  ~RecordInstanceScreenState() override;

  // --- the parts ---------------------------------------------------------------------------
  record_editor::EditorType* type() const { return m_type; }
  record_editor::RecordList* list() const { return m_list; }
  record_editor::EditorWorkspace* workspace() const { return m_workspace; }
  record_editor::RecordInForm* selection() const { return m_selection; }
  record_editor::RecordSaving* saving() const { return m_saving; }
  record_editor::RecordActions* actions() const { return m_actions; }
  record_editor::StockMovements* stock() const { return m_stock; }

  // --- host operations ---------------------------------------------------------------------
  // Starts a save of unsaved edits and returns at once.
  void flushAutoSave();
  // The save a host runs before it moves on: never throws; the save shows its own messages.
  // NothingToSave when the form holds no unsaved edits.
  QCoro::Task<SaveOutcome> saveData();
  // The workflow variant of finalising: true once the document is finalised on the backend.
  // Unsaved edits are saved first.
  QCoro::Task<bool> showFinalizeForWorkflow(bool endsRun);
  // Saves pending edits first, so the launch sees the record as the form shows it.
  QCoro::Task<bool> showPostTransactionDialog();
  QCoro::Task<void> showDocumentTransactionsDialog();
  QCoro::Task<void> reloadCurrentInstance();
  QCoro::Task<void> onRealtimeRefresh();
  RecordEditorPrompts prompts;

  // --- loading -----------------------------------------------------------------------------
  // Runs the type's load (and its list); the screen shows a spinner until it completes.
  void start();
  bool isLoading() const { return m_loading; }
  QCoro::Task<void> loadInitialData();
  QCoro::Task<void> editTemplate();

  // --- the record in the form --------------------------------------------------------------
  void selectInstance(const std::optional<EntityInstance>& record);
  QCoro::Task<void> selectInstanceWithAutosave(EntityInstance record);
  const std::optional<EntityInstance>& selectedInstance() const { return m_selection->record(); }
  std::optional<qint64> workflowExecutionId() const { return m_selection->workflowExecutionId(); }
  record_editor::RecordFormModel* form() const { return m_form; }
  // The document's total in cents: the subtotal with its surcharge, less its discount.
  qint64 calculateTotal() const;
  record_editor::SummaryFigures summary() const;
  // Writes the field's options and carries a rename (or, without `newText`, a removal) into
  // every stored record and the open form. Answers the error text, empty on success.
  QCoro::Task<QString> changeFieldOption(qint64 fieldId, QStringList options, std::optional<QString> oldText,
                                         std::optional<QString> newText);

  // --- read by views, parts and tests -------------------------------------------------------
  const RecordEditorArgs& args() const { return m_args; }
  const record_editor::RecordTypeInfo& info() const { return m_type->info(); }
  bool typeLoaded() const { return m_type->loaded(); }
  std::shared_ptr<RecordEditorService> service() const { return m_service; }
  NotificationService* notifications() const;
  // The editor's message: it takes the place of its previous one.
  void toast(const QString& message);
  // Whether a text input holds the keyboard focus; the view may replace the check.
  std::function<bool()> hasKeyboardFocus;

 signals:
  void loadingChanged(bool loading);
  // A different record (or a new one) is in the form: inputs are made afresh.
  void selectionChanged();
  // Only the selected record changed (after a save or during a duplication); inputs stay.
  void selectedRecordChanged();
  // Dialog mode: close with the saved record's id, or with none on "Cancelar".
  void closeRequested(std::optional<qint64> recordId);
  // A field's options changed (the selection inputs offer the new list).
  void fieldOptionsChanged(qint64 fieldId);

 private:
  QCoro::Task<void> readFeeSelections(qint64 recordId);
  bool focusInTextInput() const;

  RecordEditorArgs m_args;
  std::shared_ptr<RecordEditorService> m_service;
  QPointer<NotificationService> m_notifications;
  QString m_lastToastId;  // the editor's message on show, replaced by its next one
  QString m_userId;
  RealtimeRefreshMixin* m_refresh = nullptr;
  record_editor::RecordFormModel* m_form;
  bool m_loading = false;
  // The last loadInitialData failed: what was not read (the type, its fields, the workspace's
  // fees) is read again as a whole before the list alone.
  bool m_initialFailed = false;
  record_editor::EditorType* m_type;
  record_editor::RecordList* m_list;
  record_editor::EditorWorkspace* m_workspace;
  record_editor::RecordInForm* m_selection;
  record_editor::RecordSaving* m_saving;
  record_editor::RecordActions* m_actions;
  record_editor::StockMovements* m_stock;
};

}  // namespace brivanta
