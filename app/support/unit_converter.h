#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brivanta {

enum class MeasureCategory { weight, volume, length };

// One unit the measure converter knows; units are the same unit when their symbols are.
struct UnitDef {
  QString symbol;
  QString name;
  MeasureCategory category;
  double factor;  // base units (kilogram, litre, metre) in one of this unit

  QString label() const { return name + QStringLiteral(" (") + symbol + QLatin1Char(')'); }
  bool operator==(const UnitDef& other) const { return symbol == other.symbol; }
};

inline size_t qHash(const UnitDef& unit, size_t seed = 0) { return ::qHash(unit.symbol, seed); }

// The thirteen convertible units and the readings of stored unit texts. Stateless.
class UnitConverter {
 public:
  static const QList<UnitDef>& units();

  // A stored unit text such as "Quilograma (kg)": only the first non-empty parenthesised part
  // counts when there is one.
  static std::optional<UnitDef> parse(const std::optional<QString>& text);
  // A bare abbreviation, case-insensitive ("KG", "ml").
  static std::optional<UnitDef> find(const QString& symbol);
  // The other units of the same measure, in table order.
  static QList<UnitDef> compatible(const UnitDef& unit);
  // Whether a stored unit text names a unit with others of its measure: the measure converter
  // is offered for it.
  static bool offersConversion(const std::optional<QString>& text);
  // q in `from` expressed in `to`.
  static double convert(double quantity, const UnitDef& from, const UnitDef& to);
  // Whole numbers without decimals, others with at most eight, a comma, no thousands separator.
  static QString formatDecimal(double value);
};

}  // namespace brivanta
