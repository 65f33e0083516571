/*
 * Keeps the table of units and reads, matches, converts and formats on top of it. Each factor
 * relates a unit to the base of its category, so two factors are enough for a pair and no table of
 * pairs is needed. parse cuts the symbol out of a stored text and hands it to find, which ignores
 * case.
 */
#include "support/unit_converter.h"
#include "utils/number_input.h"

#include <cmath>

namespace brivanta {

// Symbols must stay distinct once lower-cased, since find returns the first match.
const QList<UnitDef>& UnitConverter::units() {
  static const QList<UnitDef> table{
      {QStringLiteral("kg"), QStringLiteral("Quilograma"), MeasureCategory::weight, 1.0},
      {QStringLiteral("g"), QStringLiteral("Grama"), MeasureCategory::weight, 0.001},
      {QStringLiteral("mg"), QStringLiteral("Miligrama"), MeasureCategory::weight, 0.000001},
      {QStringLiteral("t"), QStringLiteral("Tonelada"), MeasureCategory::weight, 1000.0},
      {QStringLiteral("lb"), QStringLiteral("Libra"), MeasureCategory::weight, 0.453592},
      {QStringLiteral("L"), QStringLiteral("Litro"), MeasureCategory::volume, 1.0},
      {QStringLiteral("mL"), QStringLiteral("Mililitro"), MeasureCategory::volume, 0.001},
      {QStringLiteral("cL"), QStringLiteral("Centilitro"), MeasureCategory::volume, 0.01},
      {QStringLiteral("dL"), QStringLiteral("Decilitro"), MeasureCategory::volume, 0.1},
      {QStringLiteral("m"), QStringLiteral("Metro"), MeasureCategory::length, 1.0},
      {QStringLiteral("cm"), QStringLiteral("Centímetro"), MeasureCategory::length, 0.01},
      {QStringLiteral("mm"), QStringLiteral("Milímetro"), MeasureCategory::length, 0.001},
      {QStringLiteral("km"), QStringLiteral("Quilômetro"), MeasureCategory::length, 1000.0},
  };
  return table;
}

std::optional<UnitDef> UnitConverter::parse(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString symbol = *text;
  const qsizetype open = symbol.indexOf(QLatin1Char('('));
  if (open >= 0) {
    const qsizetype close = symbol.indexOf(QLatin1Char(')'), open + 1);
    // In "Quilograma (kg)" the brackets are at 11 and 14, so two characters are taken from 12:
    // "kg". With "()" or no closing bracket the whole text goes to find.
    if (close > open + 1) symbol = symbol.mid(open + 1, close - open - 1);
  }
  return find(symbol.trimmed());
}

std::optional<UnitDef> UnitConverter::find(const QString& symbol) {
  const QString key = symbol.trimmed().toLower();
  for (const UnitDef& unit : units())
    if (unit.symbol.toLower() == key) return unit;
  return std::nullopt;
}

QList<UnitDef> UnitConverter::compatible(const UnitDef& unit) {
  QList<UnitDef> out;
  for (const UnitDef& other : units())
    if (other.category == unit.category && other.symbol != unit.symbol) out.append(other);
  return out;
}

bool UnitConverter::offersConversion(const std::optional<QString>& text) {
  const std::optional<UnitDef> unit = parse(text);
  // Each category in the table has at least four units, so a unit that parses passes; the check
  // would matter for a category with a single unit.
  return unit && !compatible(*unit).isEmpty();
}

double UnitConverter::convert(double quantity, const UnitDef& from, const UnitDef& to) {
  // Goes through the base unit: 500 g to kg is 500 * 0.001 / 1.0 = 0.5. Both units must share a
  // category, as those from compatible() do, because the categories are not compared here.
  return quantity * from.factor / to.factor;
}

QString UnitConverter::formatDecimal(double value) { return numbers::plainNumber(value, 8); }

}  // namespace brivanta
