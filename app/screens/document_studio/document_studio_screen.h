#pragma once

#include <QPointer>
#include <QWidget>

#include "models/rows/record_rows.h"

class QLabel;
class QStackedWidget;

namespace brivanta::widgets {
class FilledPanel;
}

namespace brivanta {
class AppServices;

class StudioCanvas;
class StudioLeftPanel;
class StudioRightPanel;
class StudioState;
class StudioToolbar;

// The full-screen document studio of one document record (its record type embedded). It
// starts loading at once; closing it drops the state and any unsaved layout edits.
class DocumentStudioScreen : public QWidget {
  Q_OBJECT

 public:
  DocumentStudioScreen(EntityInstanceRow document, QString workspaceId, AppServices* services,
                       QWidget* parent = nullptr);
  ~DocumentStudioScreen() override;

  // Pushes a studio for the document over `from`'s navigator, with the app's backend client.
  static DocumentStudioScreen* open(QWidget* from, const EntityInstanceRow& document, const QString& workspaceId);

  StudioState* state() const { return m_state; }
  StudioToolbar* toolbar() const { return m_toolbar; }
  // Present once the studio has loaded.
  StudioCanvas* canvas() const { return m_canvas; }
  StudioLeftPanel* leftPanel() const { return m_left; }
  StudioRightPanel* rightPanel() const { return m_right; }
  QWidget* currentBody() const;
  // Opens the "Estrutura do Documento" / "Propriedades da Página" sheet (narrow windows).
  QWidget* showLeftPanel();
  QWidget* showRightPanel();

 signals:
  void closed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void onStateChanged();
  void buildEditor();
  void applyWidth();
  void leave();
  void report(const QString& message);
  QWidget* openSheet(const QString& title, char32_t icon, QWidget* panel);

  StudioState* m_state;
  StudioToolbar* m_toolbar;
  QStackedWidget* m_stack;
  QWidget* m_loading;
  widgets::FilledPanel* m_exported = nullptr;
  QLabel* m_exportedPath = nullptr;
  QString m_exportedFolder;
  QWidget* m_error;
  QLabel* m_errorMessage;
  QWidget* m_editor = nullptr;
  StudioCanvas* m_canvas = nullptr;
  StudioLeftPanel* m_left = nullptr;
  StudioRightPanel* m_right = nullptr;
  int m_shownStatus = -1;
};

}  // namespace brivanta
