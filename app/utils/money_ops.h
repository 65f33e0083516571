#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

#include "utils/money.h"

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

// Cents × num / den, rounded half away from zero, without overflow; a zero den gives 0.
qint64 mulDivCents(qint64 cents, qint64 num, qint64 den);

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

// The price that still leaves `baseCents` once fixed fees and a share of the price are taken
// from it: (base + fixed) / (1 - percent / 100). A share of 100 % or more cannot be grossed up
// and leaves base + fixed.
qint64 priceWithFeesCents(qint64 baseCents, qint64 fixedCents, double percent);

// One money field of a document, with the fee the document chose for it.
struct DocumentAmount {
  Money amount;
  std::optional<Fee> fee;
};
// One stock item of a document: quantity x captured unit price.
struct DocumentLine {
  double quantity = 0;
  Money unitPrice;
};
// A surcharge or a discount as the user gave it: a percentage, or an amount.
struct Adjustment {
  bool isPercent = false;
  double percent = 0;  // when isPercent
  Money amount;        // otherwise
  static Adjustment ofPercent(double p) { return {true, p, Money()}; }
  static Adjustment ofAmount(Money m) { return {false, 0, m}; }
  bool operator==(const Adjustment&) const = default;
};
// A stored `taxa` text: a percentage ("10,5", "12.50", "10%"), or an amount the user typed as
// one, stored with its sign ("R$ 7.77") so that it reopens as that amount. Unreadable is none.
Adjustment readSurchargeText(const QString& stored);
// The stored text of a surcharge typed as an amount: "R$ 7.77".
QString surchargeAmountText(Money amount);
// A stored `desconto` text: an amount ("25.0", "R$ 1.234,56"), or a percentage written with
// "%" ("10%"), taken on the subtotal with its surcharges. Unreadable is none.
Adjustment readDiscountText(const QString& stored);

// A document as stored: its money fields, its stock lines, its surcharges (each a percentage of
// the subtotal, rounded on its own, or an amount) and its discounts (each an amount, or a
// percentage of the subtotal with the surcharges).
struct DocumentInput {
  QList<DocumentAmount> amounts;
  QList<DocumentLine> lines;
  QList<Adjustment> surcharges;
  QList<Adjustment> discounts;
};
// Every figure any view shows of a document.
struct DocumentFigures {
  QList<Money> amounts;  // each money field with its fee (none on an empty field), in order
  QList<Money> lines;    // each stock line, rounded to the cent on its own
  Money fieldsTotal;     // the money fields with their fees
  Money stockSum;        // the stock lines
  Money subtotal;        // fieldsTotal + stockSum
  Money surcharge;       // the surcharges: their percentages of the subtotal, their amounts
  Money withSurcharge;   // subtotal + surcharge
  Money discount;
  Money total;           // withSurcharge - discount: what the client pays
};
// The one computation of a document's figures: the record form and its summary, the PDF and
// the studio's preview, the launch dialog and the document's transactions all read it.
DocumentFigures documentFigures(const DocumentInput& input);

}  // namespace brivanta::money
