#pragma once

#include <QLineEdit>

namespace brivanta::widgets {
class NumberField;
}

namespace brivanta::record_editor {

// The record form's money input, under the app's money input rule (utils/number_input): what
// is typed or pasted ("1.234,56", "R$ 2.500", "12.50") is the amount a Brazilian reader means;
// unreadable text is refused with a message. Away from the focus it shows "R$ 1.234,56".
class MoneyLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MoneyLineEdit(QWidget* parent = nullptr);

  qint64 cents() const { return m_cents; }
  // Writes the amount; emits no edit.
  void setCents(qint64 cents);
  widgets::NumberField* rule() const { return m_rule; }

 signals:
  // The amount changed by an edit of the text (typing, a paste, assistive technology), not by setCents.
  void centsEdited(qint64 cents);

 private:
  widgets::NumberField* m_rule = nullptr;
  qint64 m_cents = 0;
};

}  // namespace brivanta::record_editor
