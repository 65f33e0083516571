#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Arithmetic on cents shared by the finance screens and services. Every result is rounded half
// away from zero, like the parser of utils/money.
namespace brivanta::money {

// `total` in `parts` equal shares of whole cents, the remainder on the last share
// (100000 in 3 -> 33333, 33333, 33334). Fewer than one part gives an empty list.
QList<qint64> splitCents(qint64 total, int parts);

// cents × ratio, to the cent.
qint64 scaleCents(qint64 cents, double ratio);
// `percent` % of cents (12.5 -> an eighth), to the cent.
qint64 percentOfCents(qint64 cents, double percent);

// The amount fields of the transaction dialogs: every character other than a digit or a comma
// is dropped and the comma is the decimal point ("R$ 1.234,56" -> 123456). Nothing readable
// (no digit, several commas) gives nothing.
std::optional<qint64> parseDigitsCommaCents(const QString& text);

// A stored numeric column as cents: a JSON number, or the plain decimal text some backends send
// for numerics. Anything else gives nothing.
std::optional<qint64> centsFromJson(const QJsonValue& value);
// Cents as the JSON number a numeric column takes: exactly two decimals at most (1234.56).
QJsonValue centsToJson(qint64 cents);

// --- documents ---------------------------------------------------------------------------
// The one totals path of a document: the record editor's summary, the PDF, the launch dialogs
// and the reports all add a document up here, line by line in cents.

// A workspace fee on an amount: a percentage of it, or a fixed amount in cents.
struct Fee {
  bool percent = true;
  double percentValue = 0;  // when percent
  qint64 fixedCents = 0;    // otherwise
};
// The amount with its fee, to the cent.
qint64 withFee(qint64 amountCents, const Fee& fee);
// What a workspace_fees row does to an amount, read leniently: a missing "fee_type" is a
// percentage, and "value" may be a number or its text.
Fee feeOfRow(const QJsonObject& row);

// The price that still leaves `baseCents` once fixed fees and a share of the price are taken
// from it: (base + fixed) / (1 - percent / 100). A share of 100 % or more cannot be grossed up
// and leaves base + fixed.
qint64 priceWithFeesCents(qint64 baseCents, qint64 fixedCents, double percent);

// One money field of a document, with the fee the document chose for it.
struct DocumentAmount {
  qint64 cents = 0;
  std::optional<Fee> fee;
};
// One stock item of a document: quantity x captured unit price.
struct DocumentLine {
  double quantity = 0;
  qint64 unitCents = 0;
};

struct DocumentTotals {
  qint64 fieldsTotal = 0;  // every money field with its fee
  qint64 stockSum = 0;     // every line, each rounded to the cent on its own
  qint64 total = 0;        // fieldsTotal + stockSum
};
DocumentTotals documentTotals(const QList<DocumentAmount>& amounts, const QList<DocumentLine>& lines);

}  // namespace brivanta::money
