#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/custom_entity.h"
#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/run_panel_handle.h"
#include "screens/workflows/workflow_common.h"
#include "services/backend/create_key.h"

namespace brivanta {
class AppServices;
class WorkflowService;
}

namespace brivanta::workflows {

// What the host gives the run panel.
struct RunPanelArgs {
  qint64 executionId = 0;
  QString workspaceId;
  std::function<void()> onChanged;
  std::function<void()> onClose;
  std::function<void()> onArchived;
  std::function<void()> onUnarchived;
  bool readOnly = false;
  std::function<void()> onDuplicate;
  std::optional<int> displayStepIndex;
  std::function<void(int)> onDisplayStepChanged;
};

// The dialogs and pages the run panel opens; tests answer them.
struct RunPanelUi {
  std::function<void(const QString& text, SnackKind kind)> snack;
  // A question with a cancelling and a confirming button; true on the confirming one.
  std::function<QCoro::Task<bool>(QString title, QString message, QString cancel, QString confirm, bool destructive)>
      confirm;
  // The client picker over the client type, with its note; none when closed.
  std::function<QCoro::Task<std::optional<qint64>>(qint64 typeId)> pickClient;
  std::function<void(EntityInstanceRow record, QString workspaceId)> openStudio;
  // Called on each embedded editor made (tests answer its dialogs).
  std::function<void(RecordInstanceScreenState*)> configureEditor;
};

// The run panel of one execution: which step's document the embedded record editor shows,
// and the operations that move the run forward and back.
class WorkflowRunScreenState : public RunPanelHandle {
  Q_OBJECT
 public:
  WorkflowRunScreenState(AppServices* services, RunPanelArgs args, RunPanelUi ui, QObject* parent = nullptr);
  ~WorkflowRunScreenState() override;

  // --- the handle the executions screen drives -----------------------------------------------
  QCoro::Task<bool> concludeCurrentStep() override;
  QCoro::Task<bool> reopenCurrentStep() override;
  QCoro::Task<bool> finalizeFlowEarly() override;
  void flushAutoSave() override;
  bool loading() const override { return m_loading; }
  std::optional<WorkflowExecutionRow> execution() const override { return m_execution; }
  int displayStep() const override { return m_displayStep; }
  bool isReady() const override;

  const RunPanelArgs& args() const { return m_args; }
  // The host shows the panel again with other arguments.
  void setArgs(RunPanelArgs args);
  std::optional<QString> error() const { return m_error; }
  const QHash<int, CustomEntity>& stepTemplates() const { return m_stepTemplates; }
  // The embedded editor's identity: a new key means a new editor.
  int formKey() const { return m_formKey; }
  RecordInstanceScreenState* editor() const { return m_editor; }
  void setEditor(RecordInstanceScreenState* editor);
  const RunPanelUi& ui() const { return m_ui; }

  // The step the panel shows for the host's wish and the run.
  static int resolveDisplayStep(std::optional<int> displayStepIndex, const WorkflowExecutionRow& run);
  // "Etapa N", or the step's record type name.
  static QString stepLabel(const WorkflowExecutionRow& run, int step);
  // What the form area shows.
  enum class FormArea { NoDocument, NoTemplate, Editor };
  FormArea formArea() const;
  std::optional<qint64> shownDocumentId() const;

  QCoro::Task<void> loadExecution();
  // False when the editor reported the save failed (or the form is invalid).
  QCoro::Task<bool> saveCurrentForm();
  QCoro::Task<void> copyDataForDisplayStep();
  QCoro::Task<void> openPdfPreview();
  QCoro::Task<void> reopenFlow();
  QCoro::Task<void> changeClient();
  QCoro::Task<void> deleteWorkflow();
  // The read-only bar's step buttons.
  QCoro::Task<void> moveDisplayStep(int delta);
  // The bars' "Salvar".
  QCoro::Task<void> saveProgress();
  // The finance menu's choices.
  QCoro::Task<void> launchFinance();
  QCoro::Task<void> showTransactions();
  // The more menu's "Excluir Atendimento": the host reloads whatever the answer.
  QCoro::Task<void> deleteFromMenu();

 signals:
  void changed();

 private:
  void recreateEditor();
  void report(const QString& text, SnackKind kind) const;
  QCoro::Task<bool> confirm(QString title, QString message, QString cancel, QString yes, bool destructive);
  QPointer<WorkflowRunScreenState> self() { return this; }

  std::unique_ptr<WorkflowService> m_service;
  RunPanelArgs m_args;
  RunPanelUi m_ui;
  std::optional<WorkflowExecutionRow> m_execution;
  bool m_loading = true;
  std::optional<QString> m_error;
  QHash<int, CustomEntity> m_stepTemplates;
  int m_formKey = 0;
  int m_displayStep = 0;
  quint64 m_loadGeneration = 0;
  backend::PendingCreateKeys m_syncKeys;  // a load tried again after a failure adds the missing records once
  QPointer<RecordInstanceScreenState> m_editor;
};

}  // namespace brivanta::workflows
