#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "screens/workflows/create_workflow_state.h"

class QHBoxLayout;
class QLabel;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class AppDialog;
class IconButton;
class InputField;
class ReorderableColumn;
}  // namespace brivanta::widgets

namespace brivanta::workflows {

// "Modelos de Fluxo", shown by the executions screen in place of its own content: the list of
// templates beside the editor of one (wide), or one of them at a time below 700 pixels.
class CreateWorkflowScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNarrowBelow = 700;

  // `ui` replaces the screen's own dialogs where a member is set (tests).
  CreateWorkflowScreen(AppServices* services, QString workspaceId, std::function<void()> onBack,
                       QWidget* parent = nullptr, TemplateEditorUi ui = {});

  CreateWorkflowState* state() const { return m_state; }
  bool isNarrow() const;

  QListWidget* templateList() const { return m_list; }
  widgets::InputField* nameField() const { return m_name; }
  widgets::InputField* descriptionField() const { return m_description; }
  widgets::ReorderableColumn* stepColumn() const { return m_steps; }
  QWidget* editor() const { return m_editor; }
  QWidget* intro() const { return m_intro; }
  QWidget* listPanel() const { return m_listPanel; }
  // The step cards in order.
  QList<QWidget*> stepCards() const;
  // Opens the link dialog of a step, as its button does.
  QCoro::Task<void> showMappingDialog(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildListPanel();
  void buildIntro();
  void buildEditor();
  QHBoxLayout* buildEditorBar(QWidget* card);
  void addIdentification(QWidget* body, QVBoxLayout* column);
  void addStepSequence(QWidget* body, QVBoxLayout* column);
  void sync();
  void syncList();
  void syncSteps();
  QWidget* buildStepCard(int index, QWidget* parent);
  QWidget* buildConnector(int index, QWidget* parent);
  TemplateEditorUi defaultUi();

  CreateWorkflowState* m_state;
  std::function<void()> m_onBack;
  QWidget* m_listPanel = nullptr;
  QLabel* m_count = nullptr;
  QStackedWidget* m_listStack = nullptr;
  QLabel* m_listError = nullptr;
  QListWidget* m_list = nullptr;
  QWidget* m_intro = nullptr;
  widgets::AppButton* m_introButton = nullptr;
  QWidget* m_editor = nullptr;
  widgets::IconButton* m_editorBack = nullptr;
  QLabel* m_editorTitle = nullptr;
  QLabel* m_editorSubtitle = nullptr;
  widgets::AppButton* m_duplicate = nullptr;
  widgets::AppButton* m_delete = nullptr;
  widgets::IconButton* m_menu = nullptr;
  widgets::AppButton* m_save = nullptr;
  widgets::IconButton* m_saveIcon = nullptr;
  widgets::AppButton* m_addStep = nullptr;
  QWidget* m_inputs = nullptr;
  widgets::InputField* m_name = nullptr;
  widgets::InputField* m_description = nullptr;
  QWidget* m_emptySteps = nullptr;
  widgets::ReorderableColumn* m_steps = nullptr;
  bool m_syncing = false;
};

}  // namespace brivanta::workflows
