/*
 * Keeps an amount in whole cents behind a line edit: the attached number rule reads the text, an
 * emptied field counts as 0, and an edit is announced only when the amount differs.
 */
#include "screens/record_editor/money_line_edit.h"

#include "widgets/number_field.h"

namespace brivanta::record_editor {

MoneyLineEdit::MoneyLineEdit(QWidget* parent)
    : QLineEdit(parent), m_rule(widgets::NumberField::attach(this, numbers::Kind::Money)) {
  m_rule->setEmptyShowsZero(true);
  setCents(0);
  connect(m_rule, &widgets::NumberField::edited, this, [this](std::optional<qint64> units) {
    const qint64 cents = units.value_or(0);
    if (cents == m_cents) return;
    m_cents = cents;
    emit centsEdited(cents);
  });
}

void MoneyLineEdit::setCents(qint64 cents) {
  m_cents = cents;
  m_rule->setUnits(cents);
}

}  // namespace brivanta::record_editor
