#pragma once

#include <QLineEdit>

#include <optional>

namespace brivanta::record_editor {

// The record form's money input. It owns its text, always "R$ " and the amount with two
// decimals after "," and "." between thousands. Typing shifts digits in from the cents; text
// that is not masked (a paste over a selection, "1234") is read as cents too. Whole parts of 13
// or more characters are refused and the previous amount stays.
class MoneyLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MoneyLineEdit(QWidget* parent = nullptr);

  qint64 cents() const { return m_cents; }
  // Writes the amount and puts the caret at the end; emits no edit.
  void setCents(qint64 cents);
  // The amount a whole text stands for under the rules above; none when it is refused.
  static std::optional<qint64> centsForText(const QString& text);

 signals:
  // The amount changed by an edit of the text (typing, assistive technology, setText), not by setCents.
  void centsEdited(qint64 cents);

 private:
  void onEdited(const QString& text);
  qint64 m_cents = 0;
};

}  // namespace brivanta::record_editor
