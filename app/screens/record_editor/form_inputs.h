#pragma once

// Inputs bound to the form model, shared by the field entries and the stock block: what the
// user types goes to the model, what the program writes into the model shows in the input.

#include <QString>

#include <functional>

#include <exception>

#include "utils/number_input.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::record_editor {

class RecordFormModel;
class MoneyLineEdit;

// Keeps only what `filter` lets through as the user types, the caret where it was.
using TextFilter = std::function<QString(const QString&)>;
void installFilter(QLineEdit* edit, TextFilter filter);

// A line edit on the model's text under `key`.
QLineEdit* boundTextInput(RecordFormModel* form, qint64 key, QWidget* parent, TextFilter filter = {});
// A line edit on the model's text under `key` holding a number of `kind` by the app's input
// rule; the model keeps the number's stored text ("1234,5").
QLineEdit* boundNumberInput(RecordFormModel* form, qint64 key, QWidget* parent, numbers::Kind kind);
// A money input on the model's amount under `key`; `rate` binds the surcharge's amount.
MoneyLineEdit* boundMoneyInput(RecordFormModel* form, qint64 key, QWidget* parent, bool rate = false);
// A line edit on a discount's percentage.
QLineEdit* boundDiscountPercentInput(RecordFormModel* form, qint64 fieldId, QWidget* parent);

// The label above an input, in the form's label style.
QLabel* fieldCaption(const QString& text, QWidget* parent);
// The error line under an input, hidden while empty.
QLabel* errorCaption(QWidget* parent);

// A dialog's own "Cancelar" and confirming button, right-aligned at the end of `layout`.
struct DialogActions {
  widgets::AppButton* cancel = nullptr;
  widgets::AppButton* confirm = nullptr;
};
DialogActions addDialogActions(QVBoxLayout* layout, QWidget* parent, const QString& confirmText,
                               const QString& confirmName);

}  // namespace brivanta::record_editor
