#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/workflow_common.h"

namespace brivanta {
class AppServices;
class WorkflowService;
}

namespace brivanta::workflows {

// What the template editor's state asks of its screen; tests give doubles.
struct TemplateEditorUi {
  std::function<void(const QString& text, SnackKind kind)> snack;
  // "Excluir Modelo?" for the template's stored name; true on "Excluir".
  std::function<QCoro::Task<bool>(QString name)> confirmDelete;
  // The add-step dialog over the workspace's document types; the chosen one, or none.
  std::function<QCoro::Task<std::optional<CustomEntityRow>>(QList<CustomEntityRow> types, QSet<qint64> used)> pickStep;
};

// "Modelos de Fluxo": the workspace's templates and the one being edited (name, description,
// ordered steps with their field links), with the record types the steps use.
class CreateWorkflowState : public QObject {
  Q_OBJECT
 public:
  CreateWorkflowState(AppServices* services, QString workspaceId, TemplateEditorUi ui, QObject* parent = nullptr);
  ~CreateWorkflowState() override;

  const QList<WorkflowRow>& templates() const { return m_templates; }
  bool loading() const { return m_loading; }
  // The last load failed: the list shows the error with "Tentar novamente".
  std::optional<QString> loadError() const { return m_loadError; }
  const std::optional<WorkflowRow>& openTemplate() const { return m_open; }
  bool editorOpen() const { return m_editorOpen; }
  // A save, delete, duplicate or step read is running; the buttons wait for it.
  bool busy() const { return m_busy; }
  const QList<WorkflowStepRow>& steps() const { return m_steps; }
  const QHash<qint64, CustomEntityRow>& typeCache() const { return m_typeCache; }
  std::optional<qint64> clientTemplateId() const { return m_clientTemplateId; }
  QString name() const { return m_name; }
  QString description() const { return m_description; }
  std::optional<QString> nameError() const { return m_nameError; }

  void setName(const QString& name) { m_name = name; }
  void setDescription(const QString& description) { m_description = description; }
  void closeEditor();

  QCoro::Task<void> loadWorkflows();
  QCoro::Task<void> selectWorkflow(WorkflowRow workflow);
  void createNew();
  QCoro::Task<void> saveWorkflow();
  QCoro::Task<void> deleteWorkflow();
  QCoro::Task<void> duplicateWorkflow();

  // --- steps -------------------------------------------------------------------------------
  QCoro::Task<void> loadTemplatesForExistingSteps();
  QCoro::Task<void> showAddDocumentDialog();
  void addStep(const CustomEntityRow& type);
  void removeStep(int index);
  // `to` counted before the move; may equal the step count.
  void moveStep(int from, int to);
  void setStepMappings(int index, QList<FieldMapping> mappings);
  bool stepTypeLoaded(int index) const;

  // The list panel's texts.
  static QString templateCountText(int count);
  static QString stepCountText(int count);
  static QString linkedStepsText(int count);
  static int linkedSteps(const WorkflowRow& workflow);

 signals:
  void changed();
  // The inputs take the state's name and description (a template opened or a new one).
  void inputsReset();

 private:
  void report(const QString& text, SnackKind kind) const;
  void setBusy(bool busy);

  std::unique_ptr<WorkflowService> m_service;
  QString m_workspaceId;
  TemplateEditorUi m_ui;
  QList<WorkflowRow> m_templates;
  bool m_loading = true;
  std::optional<QString> m_loadError;
  std::optional<WorkflowRow> m_open;
  bool m_editorOpen = false;
  bool m_busy = false;
  QList<WorkflowStepRow> m_steps;
  QHash<qint64, CustomEntityRow> m_typeCache;
  std::optional<qint64> m_clientTemplateId;
  QString m_name, m_description;
  std::optional<QString> m_nameError;
  quint64 m_loadGeneration = 0;
  quint64 m_stepsGeneration = 0;
};

}  // namespace brivanta::workflows
