#pragma once

#include <QString>

class QLineEdit;

// The money fields of the finance screens fill from the right as digits are typed: 1, 2, 3
// show R$ 0,01, R$ 0,12, R$ 1,23. The text holds cents; at most kMaxDigits digits are kept, so
// the amount always fits a qint64 and a stored numeric column.
namespace brivanta::money {

struct CurrencyEdit {
  QString text;
  int cursor = 0;  // always the end of `text`
};

class CurrencyInputFormatter {
 public:
  static constexpr int kMaxDigits = 13;

  // The text a field shows after an edit from `oldText` to `newText`: empty stays empty;
  // otherwise the digits of `newText` read as cents and shown as "R$ 1.234,56" (no-break space
  // after the sign). More than kMaxDigits digits keep the old text.
  static CurrencyEdit formatEditUpdate(const QString& oldText, const QString& newText);

  // The field's text for an amount (the same form formatEditUpdate gives).
  static QString format(qint64 cents);
  // The cents a field's text holds: its digits; none gives 0.
  static qint64 cents(const QString& text);

  // Reformats `edit` on every user edit and on setText. The field keeps its own undo history.
  static void attach(QLineEdit* edit);
};

}  // namespace brivanta::money
