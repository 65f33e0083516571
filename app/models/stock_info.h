#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "models/field_type.h"
#include "utils/money.h"

namespace brivanta {

// One component of a kit; its cost is captured when the component is added.
struct KitComponent {
  std::optional<qint64> instanceId;
  std::optional<double> quantity;
  std::optional<money::Money> capturedCost;

  QJsonObject toJson() const;
  static KitComponent fromJson(const QJsonObject& json);
  bool operator==(const KitComponent&) const = default;
};

// A copy of a workspace fee taken when it was applied to an item's price.
struct AppliedFeeSnapshot {
  std::optional<QString> feeId;
  std::optional<QString> feeName;
  std::optional<double> feeValue;
  std::optional<QString> feeTypeText;  // "fixo" or "percentual" as stored

  FeeType feeType() const { return feeTypeFromName(feeTypeText.value_or(QString())); }

  QJsonObject toJson() const;
  static AppliedFeeSnapshot fromJson(const QJsonObject& json);
  bool operator==(const AppliedFeeSnapshot&) const = default;
};

// The price that carries `fees` on top of `baseCents`: fixed fees are added, percentage fees
// are taken on the final price ((base + fixed) / (1 - pct / 100)), to the cent; the divisor
// stays 1 once the percentages reach 100. The one rule of the editor, the pricing controls and
// the stored sale value.
qint64 priceWithFeesCents(qint64 baseCents, const QList<AppliedFeeSnapshot>& fees);
// The fixed fees in cents and the sum of the percentage fees.
qint64 fixedFeesCents(const QList<AppliedFeeSnapshot>& fees);
double percentageFeesTotal(const QList<AppliedFeeSnapshot>& fees);
// What one applied fee adds to a price that already carries it: a fixed fee its amount, a
// percentage fee its share of the price, to the cent.
qint64 feeShareCents(const AppliedFeeSnapshot& fee, qint64 priceCents);

// A kit's cost: each component's quantity x captured cost rounded to the cent on its own, a
// missing quantity counting as 1 (as the composition shows it).
qint64 kitCostCents(const QList<KitComponent>& components);

// Stock and pricing of a catalogue item (`entity_instances.stock_info`).
struct StockInfo {
  std::optional<double> quantityAvailable;
  std::optional<money::Money> acquisitionCost;
  std::optional<money::Money> saleValue;
  std::optional<double> replacementPoint;
  bool usesPercentage = false;
  std::optional<double> profitMarginPercentage;
  bool isKit = false;
  QList<KitComponent> kitComponents;
  QList<AppliedFeeSnapshot> appliedFees;
  std::optional<money::Money> baseSaleValueStored;

  // Derived prices in cents; absent numbers count as 0. The figures above stay as stored.
  qint64 kitCompositionCostCents() const;
  qint64 effectiveBaseCostCents() const;
  qint64 baseSaleValueCents() const;
  // Percentage fees are taken on the final price: (base + fixed) / (1 - pct / 100), the
  // divisor staying 1 once the percentages reach 100.
  qint64 computedSaleValueCents() const;
  // The sale value the editor stores: with fees when any are applied and the base is above 0.
  qint64 storedSaleValueCents() const;

  QJsonObject toJson() const;
  // The whole `stock_info` column as the record editor writes it: the figures, the stored
  // sale value and the unit of measure.
  QJsonObject toColumnJson(const std::optional<QString>& unit) const;
  // Throws ModelError on a value of the wrong JSON type; other keys ("unit") are ignored.
  static StockInfo fromJson(const QJsonObject& json);
};

// One item picked in a stockable relationship field.
struct RelatedItemWithValue {
  std::optional<qint64> instanceId;
  std::optional<double> quantity;
  std::optional<money::Money> capturedPrice;

  QJsonObject toJson() const;
  static RelatedItemWithValue fromJson(const QJsonObject& json);
};

// The items of one stockable relationship field of a record: an entry of the
// `entity_instances.stockable_relationship_values` column, for the row codec and the editor
// alike.
struct StockableRelationshipValue {
  std::optional<qint64> fieldId;
  QList<RelatedItemWithValue> items;

  QJsonObject toJson() const;
  // Absent or null "items" is no items; another non-list value, or an entry that is not an
  // object, throws ModelError.
  static StockableRelationshipValue fromJson(const QJsonObject& json);
};

}  // namespace brivanta
