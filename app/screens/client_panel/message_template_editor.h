#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/message.h"
#include "models/rows/record_rows.h"

class QLineEdit;
class QLabel;
class QListWidget;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class AppDialog;
class SegmentedChoice;
}  // namespace brivanta::widgets

namespace brivanta {

class ChipTextEdit;
class MessageTemplateService;

// One placeholder the picker offers.
struct VariableOption {
  QString label;
  QString token;
};

struct VariableGroup {
  QString label;
  char32_t glyph = 0;
  QList<VariableOption> options;
};

// The picker's groups: client fields, document fields, system values, the document's own
// values; a group without options is left out.
QList<VariableGroup> variableGroups(const QList<CustomFieldRow>& clientFields, const QList<CustomFieldRow>& docFields);
// A chip's label: the option's label for a known token, else what follows the first colon
// (or point) inside the braces, else the token itself.
QString chipLabelFor(const QString& token, const QList<VariableGroup>& groups);

// The searchable list of placeholders under the "Variável" button.
class VariablePicker : public QFrame {
  Q_OBJECT
 public:
  VariablePicker(QList<VariableGroup> groups, QWidget* parent = nullptr);
  QLineEdit* search() const { return m_search; }
  QListWidget* list() const { return m_list; }
  void openGroup(const QString& label);
  void refresh();

 signals:
  void chosen(const QString& token);

 private:
  QList<VariableGroup> m_groups;
  std::optional<QString> m_openGroup;
  QLineEdit* m_search;
  QListWidget* m_list;
};

// Creates, changes or deletes a message template. Completes with the stored template after a
// save, the deleted one after a deletion, or nothing when closed otherwise.
class MessageTemplateEditorDialog : public QWidget {
  Q_OBJECT
 public:
  MessageTemplateEditorDialog(AppServices* services, QList<CustomFieldRow> clientFields, QString workspaceId,
                              std::optional<MessageTemplateRow> existing, QWidget* parent = nullptr);
  ~MessageTemplateEditorDialog() override;

  static QCoro::Task<std::optional<MessageTemplateRow>> show(QWidget* anchor, AppServices* services,
                                                            QList<CustomFieldRow> clientFields, QString workspaceId,
                                                            std::optional<MessageTemplateRow> existing);

  QLineEdit* nameInput() const { return m_name; }
  ChipTextEdit* subjectInput() const { return m_subject; }
  ChipTextEdit* bodyInput() const { return m_body; }
  widgets::SegmentedChoice* channelChoice() const { return m_channelChoice; }
  widgets::AppButton* saveButton() const { return m_save; }
  widgets::AppButton* deleteButton() const { return m_delete; }
  QWidget* variableButton() const { return m_variableButton; }
  VariablePicker* picker() const { return m_picker; }
  QLabel* nameError() const { return m_nameError; }
  QString channel() const { return m_channel; }
  const QList<VariableGroup>& groups() const { return m_groups; }

  VariablePicker* openVariablePicker();
  void closeVariablePicker();
  void insertVariable(const QString& token);
  QCoro::Task<void> save();
  QCoro::Task<void> remove();

 signals:
  void closed(std::optional<MessageTemplateRow> result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Puts the open picker under the button again; closes it once the button is scrolled out.
  void placeVariablePicker();
  QCoro::Task<void> loadDocFields();
  void setChannel(const QString& channel);
  void finish(std::optional<MessageTemplateRow> result);

  QString m_workspaceId;
  std::optional<MessageTemplateRow> m_existing;
  QString m_createKey;  // the new template this dialog saves, made once however often it is pressed
  QList<CustomFieldRow> m_clientFields;
  QList<CustomFieldRow> m_docFields;
  QList<VariableGroup> m_groups;
  MessageTemplateService* m_service;
  QLineEdit* m_name = nullptr;
  QLabel* m_nameError = nullptr;
  widgets::SegmentedChoice* m_channelChoice = nullptr;
  QWidget* m_subjectBox = nullptr;
  ChipTextEdit* m_subject = nullptr;
  ChipTextEdit* m_body = nullptr;
  ChipTextEdit* m_active = nullptr;
  QWidget* m_variableButton = nullptr;
  QPointer<VariablePicker> m_picker;
  // The button and its ancestors, watched while the picker is open: a scroll or a layout change
  // moves one of them.
  QList<QPointer<QWidget>> m_pickerAnchors;
  widgets::AppButton* m_save = nullptr;
  widgets::AppButton* m_delete = nullptr;
  QString m_channel = QStringLiteral("ambos");
  bool m_saving = false;
  bool m_finished = false;
  QPointer<widgets::AppDialog> m_dialog;

  friend class MessageTemplateEditorTestAccess;
 public:
  void setDialog(widgets::AppDialog* dialog);
};

}  // namespace brivanta
