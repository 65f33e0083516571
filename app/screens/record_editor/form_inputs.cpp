#include "screens/record_editor/form_inputs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/record_form_model.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/number_field.h"

namespace brivanta::record_editor {

using theme::AppTheme;

namespace {

// Writes the model's text into the input unless the user is typing there.
void follow(QLineEdit* edit, RecordFormModel* form, qint64 key, std::function<QString()> read) {
  QObject::connect(form, &RecordFormModel::textChanged, edit, [edit, key, read](qint64 changed) {
    if (changed != key) return;
    const QString text = read();
    // A read-only input (a picker's) never holds typing of its own.
    if (edit->text() != text && (!edit->hasFocus() || edit->isReadOnly())) edit->setText(text);
  });
}

}  // namespace

// On textChanged, not textEdited: a text set by assistive technology or by the program is
// filtered as typing is.
void installFilter(QLineEdit* edit, TextFilter filter) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, filter](const QString& text) {
    const QString kept = filter(text);
    if (kept == text) return;
    // The caret keeps its place among the characters that stay.
    const int before = static_cast<int>(filter(text.left(edit->cursorPosition())).size());
    edit->setText(kept);
    edit->setCursorPosition(before);
  });
}

QLineEdit* boundTextInput(RecordFormModel* form, qint64 key, QWidget* parent, TextFilter filter) {
  auto* edit = new QLineEdit(form->text(key), parent);
  edit->setObjectName(QStringLiteral("input_%1").arg(key));
  edit->setMinimumHeight(38);
  if (filter) installFilter(edit, filter);
  // Whatever sets the text (typing, assistive technology, a paste, the program) reaches the model.
  QObject::connect(edit, &QLineEdit::textChanged, form, [form, key, filter](const QString& text) {
    if (!filter || filter(text) == text) form->setText(key, text);
  });
  follow(edit, form, key, [form, key] { return form->text(key); });
  return edit;
}

namespace {

// A stored number text as the kind's units, read as the save and the summary read it (a comma
// or a point as the decimal mark: "10,5", "12.50"); other texts by the typing rule.
std::optional<qint64> storedUnits(numbers::Kind kind, const QString& text) {
  if (const auto value = numbers::readStoredNumber(text)) return numbers::unitsOf(kind, *value);
  const numbers::Reading typed = numbers::readTyped(kind, text);
  return typed.refused() ? std::nullopt : typed.units;
}

// A number input of `kind` on a text of the model: `read` gives it, `write` stores an edit.
QLineEdit* numberInput(RecordFormModel* form, qint64 key, QWidget* parent, numbers::Kind kind,
                       std::function<QString()> read, std::function<void(const QString&)> write) {
  auto* edit = new QLineEdit(parent);
  edit->setMinimumHeight(38);
  widgets::NumberField* rule = widgets::NumberField::attach(edit, kind);
  rule->setUnits(storedUnits(kind, read()));
  QObject::connect(rule, &widgets::NumberField::edited, form, [kind, write](std::optional<qint64> units) {
    write(units ? numbers::storedText(kind, *units) : QString());
  });
  QObject::connect(form, &RecordFormModel::textChanged, edit, [key, kind, rule, read](qint64 changed) {
    if (changed != key) return;
    const std::optional<qint64> units = storedUnits(kind, read());
    if (units != rule->units()) rule->setUnits(units);
  });
  return edit;
}

}  // namespace

QLineEdit* boundNumberInput(RecordFormModel* form, qint64 key, QWidget* parent, numbers::Kind kind) {
  QLineEdit* edit = numberInput(
      form, key, parent, kind, [form, key] { return form->text(key); },
      [form, key](const QString& text) { form->setText(key, text); });
  edit->setObjectName(QStringLiteral("input_%1").arg(key));
  return edit;
}

MoneyLineEdit* boundMoneyInput(RecordFormModel* form, qint64 key, QWidget* parent, bool rate) {
  auto* edit = new MoneyLineEdit(parent);
  edit->setObjectName(QStringLiteral("input_%1").arg(key));
  edit->setMinimumHeight(38);
  auto read = [form, key, rate] { return rate ? form->rateAmount(key) : form->amount(key); };
  edit->setCents(read());
  QObject::connect(edit, &MoneyLineEdit::centsEdited, form, [form, key, rate](qint64 cents) {
    if (rate) form->setRateAmount(key, cents);
    else form->setAmount(key, cents);
  });
  QObject::connect(form, &RecordFormModel::amountChanged, edit, [edit, key, read](qint64 changed) {
    if (changed == key && edit->cents() != read()) edit->setCents(read());
  });
  return edit;
}

QLineEdit* boundDiscountPercentInput(RecordFormModel* form, qint64 fieldId, QWidget* parent) {
  QLineEdit* edit = numberInput(
      form, fieldId, parent, numbers::Kind::Percent, [form, fieldId] { return form->discountPercent(fieldId); },
      [form, fieldId](const QString& text) { form->setDiscountPercent(fieldId, text); });
  edit->setObjectName(QStringLiteral("percent_%1").arg(fieldId));
  return edit;
}

QLabel* fieldCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(AppTheme::fieldLabel(AppTheme::current(parent).scheme).font());
  return label;
}

QLabel* errorCaption(QWidget* parent) {
  auto* error = new QLabel(parent);
  error->setObjectName(QStringLiteral("fieldError"));
  error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(parent).scheme.error.name()));
  error->setFont(AppTheme::textTheme().bodySmall.font());
  error->setWordWrap(true);
  error->hide();
  return error;
}

DialogActions addDialogActions(QVBoxLayout* layout, QWidget* parent, const QString& confirmText,
                               const QString& confirmName) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  DialogActions actions;
  actions.cancel = new widgets::AppButton(QStringLiteral("Cancelar"), widgets::AppButton::Variant::Text, parent);
  actions.confirm = new widgets::AppButton(confirmText, widgets::AppButton::Variant::Filled, parent);
  actions.confirm->setObjectName(confirmName);
  row->addWidget(actions.cancel);
  row->addWidget(actions.confirm);
  layout->addLayout(row);
  // Enter in the dialog's fields confirms.
  widgets::setDefaultButton(parent, actions.confirm);
  return actions;
}

}  // namespace brivanta::record_editor
