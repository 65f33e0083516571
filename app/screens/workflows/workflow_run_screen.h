#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/record_editor/record_instance_screen.h"
#include "screens/workflows/workflow_run_state.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class PopupMenu;
}

namespace brivanta::workflows {

// The run panel: the shown step's document in the embedded record editor over the bar of
// actions (the pill from 860 pixels of panel width, a scrolling strip below), or the
// read-only bar of an archived run.
class WorkflowRunScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPillFrom = 860;

  // `ui` replaces the panel's own dialogs where a member is set (tests).
  WorkflowRunScreen(AppServices* services, RunPanelArgs args, QWidget* parent = nullptr, RunPanelUi ui = {});

  WorkflowRunScreenState* state() const { return m_state; }
  void setArgs(RunPanelArgs args) { m_state->setArgs(std::move(args)); }
  RecordInstanceScreen* editorWidget() const { return m_editorWidget; }
  // "loading", "error", "missing", "noDocument", "noTemplate" or "editor".
  QString page() const;
  bool usesPill() const;
  QWidget* bar() const { return m_bar; }
  QWidget* banner() const { return m_banner; }
  // The menus of the bar, opened as their buttons do.
  widgets::PopupMenu* openFinanceMenu();
  widgets::PopupMenu* openMoreMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void syncEditor();
  void buildBar();
  QWidget* buildPill(QWidget* parent);
  QWidget* buildStrip(QWidget* parent);
  QWidget* buildReadOnlyBar(QWidget* parent);
  RunPanelUi defaultUi();

  // The host may delete the state (an off-screen panel's action ended): the panel follows.
  QPointer<WorkflowRunScreenState> m_state;
  QStackedWidget* m_pages = nullptr;
  QLabel* m_errorText = nullptr;
  QLabel* m_noTemplateText = nullptr;
  QWidget* m_editorPage = nullptr;
  QVBoxLayout* m_editorHost = nullptr;
  QPointer<RecordInstanceScreen> m_editorWidget;
  int m_editorKey = -1;
  QWidget* m_banner = nullptr;
  QWidget* m_barHost = nullptr;
  QWidget* m_bar = nullptr;
  QPointer<QWidget> m_financeButton, m_moreButton;
  bool m_pill = false;
  bool m_syncing = false;
};

}  // namespace brivanta::workflows
