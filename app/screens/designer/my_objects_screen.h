#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/field_type.h"
#include "screens/designer/my_objects_state.h"
#include "widgets/dialog_host.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {
class AppButton;
class IconButton;
class InputField;
class GlyphCircle;
class ReorderableColumn;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// "Este template possui 1 registro. ..." or the plural form; empty for no records; for a count
// that could not be read (nothing), a warning that says so.
QString fieldRemovalWarning(std::optional<qint64> recordCount);

// The confirmation the canvas shows before it removes a field or block; finishes with 1 for
// "Remover", 0 for "Cancelar".
class DeleteConfirmationDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  DeleteConfirmationDialog(const QString& title, const QString& message, std::optional<qint64> recordCount,
                           QWidget* parent = nullptr);
};

class FieldPalette;
class StatusSection;
class TagsSection;

// The record-type designer. Shown in place (the main layout) or pushed as a full page (the
// records hub, the record editor); a pushed designer closes itself with true after a save
// or delete, one shown in place resets to a new type and calls onSaved / onDeleted.
class MyObjectsScreen : public QWidget {
  Q_OBJECT
 public:
  struct Args {
    std::function<void(qint64)> onChanged;
    std::optional<CustomEntityRow> templateRow;  // absent for a new type
    QString workspaceId;
    std::function<void(qint64)> onSaved;
    QString templateType = QStringLiteral("entidade");
    std::function<void()> onDeleted;
    EntityCategory category = EntityCategory::geral;
  };

  MyObjectsScreen(AppServices* services, Args args, QWidget* parent = nullptr);

  MyObjectsState* state() const { return m_state; }
  bool isWide() const { return m_wide; }

  // Validates the inputs and starts the save (the save button).
  void saveObject();
  // The delete control: the refusal for a required type, else the confirmation.
  void showDeleteConfirmationDialog();

  widgets::InputField* nameInput() const { return m_name; }
  widgets::InputField* siglaInput() const { return m_sigla; }
  QPlainTextEdit* descriptionInput() const { return m_description; }
  widgets::AppButton* saveButton() const;
  QWidget* deleteControl() const;
  QWidget* canvas() const { return m_canvas; }
  widgets::ReorderableColumn* fieldList() const { return m_fieldList; }

  // The palette's actions, the canvas's and the icon's.
  void showAddFieldDialogForType(FieldType kind);
  void showMobilePaletteBottomSheet();
  QCoro::Task<void> confirmDeleteField(int index);
  QCoro::Task<void> showEditOrViewFieldDialog(int index);
  void showIconPicker();

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildActionBar(bool compact);
  QWidget* buildBreadcrumb();
  QWidget* buildPropertiesPanel();
  QWidget* buildPaletteColumn();
  QWidget* buildPaletteSheet();
  void showEditAddressBlockDialog(const AddressBlock& block);
  void updateWidthClass();
  void refreshInputs();
  void refreshFromState();
  void rebuildCanvas();
  void rebuildSections();
  void refreshBusy();
  void afterSaveOrDelete(qint64 typeId, bool deleted);
  void toast(const QString& message);

  QPointer<AppServices> m_services;
  Args m_args;
  MyObjectsState* m_state;
  bool m_wide = true;
  bool m_widthKnown = false;

  QStackedWidget* m_forms;
  QWidget* m_wideForm;
  QWidget* m_narrowForm;
  QVBoxLayout* m_wideRowProps;
  QVBoxLayout* m_wideRowCanvas;
  QTabWidget* m_tabs;
  QWidget* m_propsHost;
  QWidget* m_canvasHost;
  QWidget* m_propertiesPanel;
  QWidget* m_canvas;
  QVBoxLayout* m_canvasList;
  widgets::ReorderableColumn* m_fieldList = nullptr;
  FieldPalette* m_palette = nullptr;
  widgets::AppButton* m_addFieldFab;

  struct ActionBar {
    widgets::IconButton* back = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QWidget* del = nullptr;
    widgets::AppButton* save = nullptr;
  };
  ActionBar m_wideBar, m_compactBar;

  widgets::GlyphCircle* m_icon;
  widgets::InputField* m_name;
  widgets::InputField* m_sigla = nullptr;
  QPlainTextEdit* m_description;
  StatusSection* m_statusSection = nullptr;
  TagsSection* m_tagsSection = nullptr;
};

}  // namespace brivanta::screens
