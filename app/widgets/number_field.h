#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

#include "utils/number_input.h"

class QLabel;
class QLineEdit;

namespace brivanta::widgets {

// Puts a line edit under the input rule of one kind of number (utils/number_input): every text
// it is given (typed, pasted, set by assistive technology) is read by that rule. Text that reads
// stays as typed and its value is reported; text that does not is refused: the edit is undone and
// the message shows as text under the field until the next edit that reads (in the error line
// of an InputField, in a line the screen names, else in a line of its own put under the field),
// and in the accessible description and the "inputError" property. A field with the focus holds
// the number without thousands points; leaving it shows the kind's display form ("R$ 1.234,56",
// "1.234,5").
class NumberField : public QObject {
  Q_OBJECT
 public:
  static NumberField* attach(QLineEdit* edit, numbers::Kind kind);
  // The binder of `edit`, if it has one.
  static NumberField* of(const QLineEdit* edit);

  numbers::Kind kind() const { return m_kind; }
  // Another kind for the same field (a fee in percent or in reais): the text is read again, and
  // refused (emptied, the message shown) if the new kind cannot take it.
  void setKind(numbers::Kind kind);
  // The value of the last text that read; none while the field is empty.
  std::optional<qint64> units() const { return m_units; }
  QString error() const { return m_error; }
  // Writes a value in the form the field's focus calls for; reports no edit.
  void setUnits(std::optional<qint64> units);
  // Empty fields show this value's text instead of nothing (money shows "R$ 0,00").
  void setEmptyShowsZero(bool on) { m_emptyShowsZero = on; }
  // The screen's own line under the field shows the refusals instead of one of the field's.
  void setRefusalLabel(QLabel* label);
  // A value the screen cannot take (out of its range) refused as the rule refuses text: the
  // message shows under the field until the next edit that reads. Empty clears it.
  void refuse(const QString& message) { setError(message); }
  // The line showing the refusal now, if the field shows it in a label (not an InputField's).
  QLabel* refusalLabel() const { return m_label; }

 signals:
  // The value changed through the field's text.
  void edited(std::optional<qint64> units);
  void errorChanged(const QString& error);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NumberField(QLineEdit* edit, numbers::Kind kind);
  void onTextChanged(const QString& text);
  void settle();
  void write(const QString& text, int cursor);
  void setError(const QString& error);
  void showError();
  QLabel* ownLabel();
  void placeFloating();

  QPointer<QLineEdit> m_edit;
  numbers::Kind m_kind;
  std::optional<qint64> m_units;
  QString m_error;
  QString m_lastText;
  int m_lastCursor = 0;
  bool m_writing = false;
  bool m_emptyShowsZero = false;
  QPointer<QLabel> m_label;
  bool m_ownLabel = false;    // m_label is the field's own, not the screen's
  bool m_floating = false;    // m_label floats under the field, there being no column to put it in
  QString m_lastDescription;  // the accessible description the refusal wrote
  QString m_shownOnField;     // the refusal written into the InputField's error line
};

}  // namespace brivanta::widgets
