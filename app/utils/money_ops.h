#pragma once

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

}  // namespace brivanta::money
