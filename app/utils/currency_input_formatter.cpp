/*
 * Keeps a money field's text in currency form while it is edited, by reading its digits alone as
 * cents and formatting them again. The sign, separators and spaces are thrown away on each pass,
 * so the digits are the only state the text carries.
 */
#include "utils/currency_input_formatter.h"

#include <QLineEdit>
#include <QPointer>

#include "utils/money.h"

namespace brivanta::money {

namespace {

QString digitsOf(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (const QChar c : text)
    if (c >= u'0' && c <= u'9') digits.append(c);
  return digits;
}

}  // namespace

QString CurrencyInputFormatter::format(qint64 cents) { return formatCurrency(cents); }

qint64 CurrencyInputFormatter::cents(const QString& text) {
  // Keeps the last 13 digits of a longer text, which fit a qint64, whereas formatEditUpdate
  // refuses such an edit.
  const QString digits = digitsOf(text).right(kMaxDigits);
  return digits.isEmpty() ? 0 : digits.toLongLong();
}

CurrencyEdit CurrencyInputFormatter::formatEditUpdate(const QString& oldText, const QString& newText) {
  if (newText.isEmpty()) return {};
  const QString digits = digitsOf(newText);
  if (digits.size() > kMaxDigits) return {oldText, int(oldText.size())};
  const qint64 value = digits.isEmpty() ? 0 : digits.toLongLong();
  // Backspacing down to nothing but zeros empties the field rather than sticking at R$ 0,00;
  // a typed 0 still shows it.
  if (digits.isEmpty() || (value == 0 && newText.size() < oldText.size())) return {};
  // Typing 4 after R$ 1,23 gives the digits 1234, shown as R$ 12,34.
  const QString text = format(value);
  return {text, int(text.size())};
}

void CurrencyInputFormatter::attach(QLineEdit* edit) {
  if (!edit) return;
  // Shared with the connection's lambda, which keeps it alive between edits. Text already in the
  // field is remembered but not reformatted here.
  auto last = std::make_shared<QString>(edit->text());
  QPointer<QLineEdit> guard(edit);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [guard, last](const QString& text) {
    if (!guard) return;
    const CurrencyEdit e = formatEditUpdate(*last, text);
    *last = e.text;
    // The remembered text is updated before setText, so the nested call compares the formatted
    // text with itself, finds no difference and stops.
    if (e.text != text) {
      guard->setText(e.text);  // re-enters with the formatted text, which formats to itself
      guard->setCursorPosition(e.cursor);
    }
  });
}

}  // namespace brivanta::money
