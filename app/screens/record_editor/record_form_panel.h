#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "screens/record_editor/record_type_info.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace brivanta {
class RecordInstanceScreenState;
}

namespace brivanta::record_editor {

// One entry of the record form, in display order.
struct FormEntry {
  enum class Kind { TagSelector, Field, AddressBlock, StockBlock };
  Kind kind = Kind::Field;
  qint64 fieldId = 0;             // Field
  QList<qint64> addressFieldIds;  // AddressBlock
};

// The form's entries: the tag selector first (with tags), then the type's field order with
// the address block (-2) and the stock block (-1, not on documents), then whatever the order
// does not place.
QList<FormEntry> formEntries(const RecordTypeInfo& info);

// The form of the record being edited. Made per selection; its inputs follow the form model
// in place, so typing never rebuilds it.
class RecordFormPanel : public QWidget {
  Q_OBJECT
 public:
  explicit RecordFormPanel(RecordInstanceScreenState* state, QWidget* parent = nullptr);

  // Builds the inputs of the record now in the state.
  void rebuild();
  QLineEdit* inputFor(qint64 key) const { return m_inputs.value(key); }
  QWidget* saveButton() const { return m_save; }
  QWidget* duplicateButton() const { return m_duplicate; }

 private:
  void addField(QVBoxLayout* layout, QWidget* parent, qint64 fieldId);
  QLineEdit* addTextInput(QVBoxLayout* layout, QWidget* parent, const QString& label, qint64 key, bool money,
                          bool required);
  void showErrors();

  QPointer<RecordInstanceScreenState> m_state;
  QScrollArea* m_scroll;
  QWidget* m_content = nullptr;
  QHash<qint64, QLineEdit*> m_inputs;
  QHash<qint64, QLabel*> m_errors;
  QWidget* m_save = nullptr;
  QWidget* m_duplicate = nullptr;
};

}  // namespace brivanta::record_editor
