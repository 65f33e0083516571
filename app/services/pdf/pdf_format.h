#pragma once

#include <QString>

#include <optional>

// Texts as document PDFs print them (pt_BR).
namespace brivanta::pdf {

// Money and quantities print through utils: money::formatCurrency ("R$ 1.234,50" with a
// no-break space) and numbers::formatQuantity (every decimal a quantity has, up to three).
// A stored `data` text as dd/MM/yyyy: "5/3/2024" is day/month/year, anything else ISO-8601
// (date or date-time); a text that reads as no date comes back as it is.
QString formatDate(const QString& stored);
// The document's number as every screen shows it ("ORC-0001"); "ORC-????" without one.
QString documentNumberText(const QString& prefix, std::optional<qint64> number);
// The text between the first "(" and the next ")" when it holds at least one character, else
// the whole unit: "Metro (m)" -> "m".
QString extractUnitAbbr(const QString& unit);

}  // namespace brivanta::pdf
