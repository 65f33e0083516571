/*
 * Declares the designer's two field dialogs: one creates a field, the other edits an existing one.
 * Each owns a plain form object that holds the working values and the validation rules, while the
 * widget pointers are for reading input and showing the result. The new field leaves through a
 * signal; the edited one is written through the pointer in Args.
 */
#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include "screens/designer/field_forms.h"
#include "widgets/dialog_host.h"

class QLineEdit;
class QVBoxLayout;

namespace brivanta {
class RecordsGateway;
}

namespace brivanta::widgets {
class InputField;
class SegmentedChoice;
class Switch;
class ReorderableColumn;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class LinkTypeChooser;

// "Novo Campo — <kind>": the name, the required switch and what the kind needs; emits the
// new field once and closes.
class AddFieldDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  AddFieldDialog(RecordsGateway* service, const QString& workspaceId, std::optional<qint64> designedTypeId,
                 FieldType kind, QWidget* parent = nullptr);

  // Gives out the live form, which has no signals: a change made through this reference does not
  // redraw the option list by itself.
  AddFieldForm& form() { return m_form; }
  widgets::InputField* nameInput() const { return m_name; }
  QLineEdit* optionInput() const { return m_optionInput; }
  LinkTypeChooser* linkChooser() const { return m_link; }
  // "Adicionar Campo".
  void confirm();
  void addOptionFromInput();

 signals:
  void fieldAdded(const CustomField& field);

 private:
  void rebuildOptions();

  AddFieldForm m_form;
  widgets::InputField* m_name;
  // Null until built, like the other pointers defaulted here, because not every kind has options
  // or a link.
  QLineEdit* m_optionInput = nullptr;
  QVBoxLayout* m_optionList = nullptr;
  QWidget* m_optionBox = nullptr;
  LinkTypeChooser* m_link = nullptr;
};

// Edits one field of the canvas; writes into it only on "Aplicar", and only then hands over
// the option renames confirmed in its list.
class FieldEditorDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  struct Args {
    // Not owned; the field must stay at this address while the dialog can still write to it.
    CustomField* field = nullptr;
    std::optional<qint64> templateId;
    bool isClientLink = false;
    QString workspaceId;
    bool hasData = false;
    bool isDocumentType = false;
    // Test before calling: an empty std::function throws std::bad_function_call.
    std::function<void(const QString&, const QString&)> onOptionTextChanged;
  };
  FieldEditorDialog(RecordsGateway* service, Args args, QWidget* parent = nullptr);

  FieldEditorForm& form() { return m_form; }
  widgets::InputField* labelInput() const { return m_label; }
  QLineEdit* optionInput() const { return m_optionInput; }
  widgets::SegmentedChoice* selectionChoice() const { return m_selection; }
  widgets::Switch* requiredSwitch() const { return m_required; }
  LinkTypeChooser* linkChooser() const { return m_link; }
  // "Aplicar".
  void saveChanges();
  void addOptionFromInput();
  void startEditing(int index);
  void saveEditedItem(const QString& text);

 private:
  void rebuildOptions();
  void error(const QString& text);

  Args m_args;
  // Members are initialised in declaration order, so this one may be built from m_args above it.
  FieldEditorForm m_form;
  widgets::InputField* m_label;
  widgets::Switch* m_required;
  widgets::SegmentedChoice* m_selection = nullptr;
  QLineEdit* m_optionInput = nullptr;
  widgets::AppButton* m_addOption = nullptr;
  widgets::ReorderableColumn* m_optionList = nullptr;
  LinkTypeChooser* m_link = nullptr;
};

}  // namespace brivanta::screens
