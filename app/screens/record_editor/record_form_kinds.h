#pragma once

#include <QString>

#include "models/field_type.h"

class QWidget;

namespace brivanta {
struct CustomField;
}

namespace brivanta::record_editor {

class RecordFormModel;
class RecordFormPanel;
struct RecordTypeInfo;

// How the form holds a kind's value: a text, an amount in cents, a discount (an amount or a
// percentage), a surcharge (a percentage or an amount), or a value without text (a choice, ids,
// a flag, image paths, stock items).
enum class InputKind { Text, Money, Discount, Surcharge, None };

// The record editor's part of a field kind: how the form holds it, reads the stored text into
// the form and writes it back, the input it shows, and when that input stops a save.
struct FormKind {
  FieldType kind;
  InputKind holds;
  void (*load)(RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field, const QString& stored);
  // The text the save stores for the field.
  QString (*store)(const RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field,
                   qint64 subtotal);
  // Builds the field's input in the panel. Rows are written inside formKind(), which the panel
  // befriends, so a new kind's input can be made there from the panel's own parts.
  QWidget* (*input)(RecordFormPanel& panel, QWidget* parent, const CustomField& field);
  // Whether the input as it stands stops a save; nothing for kinds that never do.
  bool (*invalid)(const RecordFormModel& form, const CustomField& field);
};

// The row of a kind; every kind has one.
const FormKind& formKind(FieldType type);

}  // namespace brivanta::record_editor
