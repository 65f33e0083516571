/*
 * Holds the stock data of an item, with its kit parts and fees, converts it to and from JSON, and
 * derives its cost and sale price in cents. The price is built in stages: effective cost, base
 * sale value, then fees on top. toJson writes the fields as they are held, while toColumnJson runs
 * those stages and replaces saleValue with the result. The readers share two list helpers, so one
 * malformed list or entry throws and fails the whole read. Related items with captured prices use
 * the same helpers.
 */
#include "models/stock_info.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

namespace {

// An absent list is the same as an empty one, but a value of another type throws, so damaged data
// is not read as "no entries".
QJsonArray objectList(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (json::isAbsent(v)) return {};
  if (!v.isArray()) throw ModelError(QStringLiteral("Valor inválido em \"%1\": esperada uma lista.").arg(key));
  return v.toArray();
}

// `key` names the list the entry came from and serves only the error text.
QJsonObject entryObject(const QJsonValue& v, const QString& key) {
  if (!v.isObject()) throw ModelError(QStringLiteral("Item inválido em \"%1\".").arg(key));
  return v.toObject();
}

}  // namespace

QJsonObject KitComponent::toJson() const {
  return QJsonObject{{QStringLiteral("instanceId"), json::orNull(instanceId)},
                     {QStringLiteral("quantity"), json::orNull(quantity)},
                     {QStringLiteral("capturedCost"), json::orNull(capturedCost)}};
}

KitComponent KitComponent::fromJson(const QJsonObject& o) {
  // Values are matched by position here and in the similar readers below, so their order must stay
  // that of the type's fields.
  return KitComponent{json::optInt64(o, QStringLiteral("instanceId")), json::optDouble(o, QStringLiteral("quantity")),
                      json::optMoney(o, QStringLiteral("capturedCost"))};
}

// The type is written from its stored text, not from the FeeType value the calculations use.
QJsonObject AppliedFeeSnapshot::toJson() const {
  return QJsonObject{{QStringLiteral("feeId"), json::orNull(feeId)},
                     {QStringLiteral("feeName"), json::orNull(feeName)},
                     {QStringLiteral("feeValue"), json::orNull(feeValue)},
                     {QStringLiteral("feeType"), json::orNull(feeTypeText)}};
}

AppliedFeeSnapshot AppliedFeeSnapshot::fromJson(const QJsonObject& o) {
  return AppliedFeeSnapshot{json::optString(o, QStringLiteral("feeId")), json::optString(o, QStringLiteral("feeName")),
                            json::optDouble(o, QStringLiteral("feeValue")),
                            json::optString(o, QStringLiteral("feeType"))};
}

// Each fee is turned into cents before it is added, so the sum runs over whole cents. A fixed fee
// without a value adds 0, and percentage fees are left to percentageFeesTotal.
qint64 fixedFeesCents(const QList<AppliedFeeSnapshot>& fees) {
  qint64 fixed = 0;
  for (const AppliedFeeSnapshot& f : fees)
    if (f.feeType() == FeeType::fixo) fixed = money::addCents(fixed, money::toCents(f.feeValue.value_or(0.0)));
  return fixed;
}

// Percentages are added, not compounded: fees of 10 and 5 give 15. A missing value counts as 0.
double percentageFeesTotal(const QList<AppliedFeeSnapshot>& fees) {
  double percent = 0.0;
  for (const AppliedFeeSnapshot& f : fees)
    if (f.feeType() == FeeType::percentual) percent += f.feeValue.value_or(0.0);
  return percent;
}

// The fees are first reduced to one fixed amount and one percentage, so their order in the list
// has no bearing on how the two are combined.
qint64 priceWithFeesCents(qint64 baseCents, const QList<AppliedFeeSnapshot>& fees) {
  return money::priceWithFeesCents(baseCents, fixedFeesCents(fees), percentageFeesTotal(fees));
}

// What one fee takes out of a given price. A percentage is taken of `priceCents` as passed, so 10
// percent of 20000 is 2000, while a fixed fee ignores the price. A fee that is not `fixo` is
// treated as a percentage.
qint64 feeShareCents(const AppliedFeeSnapshot& fee, qint64 priceCents) {
  const double value = fee.feeValue.value_or(0.0);
  return fee.feeType() == FeeType::fixo ? money::toCents(value) : money::percentOfCents(priceCents, value);
}

// A part without a captured cost counts as 0 and one without a quantity counts once. Three parts
// at 12.50 and one at 5.00 with no quantity give 3750 + 500 = 4250.
qint64 kitCostCents(const QList<KitComponent>& components) {
  qint64 sum = 0;
  for (const KitComponent& c : components)
    sum = money::addCents(
        sum, c.capturedCost.value_or(money::Money()).times(c.quantity.value_or(1.0)).cents());
  return sum;
}

qint64 StockInfo::kitCompositionCostCents() const { return kitCostCents(kitComponents); }

// For a kit the cost comes from its parts alone, and an acquisitionCost it may also hold is
// ignored; for any other item a missing cost is 0.
qint64 StockInfo::effectiveBaseCostCents() const {
  return isKit ? kitCompositionCostCents() : acquisitionCost.value_or(money::Money()).cents();
}

// The price before fees, from the first source that applies: the stored base value, the cost plus
// margin, the sale value, then the bare cost. The order matters, since a stored base value hides
// the margin.
qint64 StockInfo::baseSaleValueCents() const {
  // A stored value of zero counts as not set, so the margin or a later source can still give the
  // price.
  if (baseSaleValueStored && baseSaleValueStored->cents() > 0) return baseSaleValueStored->cents();
  // A cost of 10000 with a margin of 30 gives 10000 + 3000 = 13000. A zero or negative margin is
  // passed over.
  if (profitMarginPercentage && *profitMarginPercentage > 0)
    return money::addCents(effectiveBaseCostCents(),
                           money::percentOfCents(effectiveBaseCostCents(), *profitMarginPercentage));
  // Unlike the stored base value, a sale value of zero is accepted and ends the search.
  if (saleValue) return saleValue->cents();
  return effectiveBaseCostCents();
}

qint64 StockInfo::computedSaleValueCents() const { return priceWithFeesCents(baseSaleValueCents(), appliedFees); }

qint64 StockInfo::storedSaleValueCents() const {
  const qint64 base = baseSaleValueCents();
  return !appliedFees.isEmpty() && base > 0 ? computedSaleValueCents() : base;
}

// saleValue goes out as held, without recalculation, and both lists are written even when empty.
QJsonObject StockInfo::toJson() const {
  QJsonArray kit;
  for (const KitComponent& c : kitComponents) kit.append(c.toJson());
  QJsonArray fees;
  for (const AppliedFeeSnapshot& f : appliedFees) fees.append(f.toJson());
  return QJsonObject{{QStringLiteral("quantityAvailable"), json::orNull(quantityAvailable)},
                     {QStringLiteral("acquisitionCost"), json::orNull(acquisitionCost)},
                     {QStringLiteral("saleValue"), json::orNull(saleValue)},
                     {QStringLiteral("baseSaleValueStored"), json::orNull(baseSaleValueStored)},
                     {QStringLiteral("replacementPoint"), json::orNull(replacementPoint)},
                     {QStringLiteral("usesPercentage"), usesPercentage},
                     {QStringLiteral("profitMarginPercentage"), json::orNull(profitMarginPercentage)},
                     {QStringLiteral("isKit"), isKit},
                     {QStringLiteral("kitComponents"), kit},
                     {QStringLiteral("appliedFees"), fees}};
}

QJsonObject StockInfo::toColumnJson(const std::optional<QString>& unit) const {
  QJsonObject o = toJson();
  // insert replaces the saleValue that toJson wrote, so it must come after that call. The column
  // then carries the price with fees, while baseSaleValueStored still holds the base as it was.
  o.insert(QStringLiteral("saleValue"), money::centsToJson(storedSaleValueCents()));
  o.insert(QStringLiteral("unit"), json::orNull(unit));
  return o;
}

// The two flags read as false when absent, so such an item is no kit and takes its cost from
// acquisitionCost.
StockInfo StockInfo::fromJson(const QJsonObject& o) {
  StockInfo s;
  s.quantityAvailable = json::optDouble(o, QStringLiteral("quantityAvailable"));
  s.acquisitionCost = json::optMoney(o, QStringLiteral("acquisitionCost"));
  s.saleValue = json::optMoney(o, QStringLiteral("saleValue"));
  s.baseSaleValueStored = json::optMoney(o, QStringLiteral("baseSaleValueStored"));
  s.replacementPoint = json::optDouble(o, QStringLiteral("replacementPoint"));
  s.profitMarginPercentage = json::optDouble(o, QStringLiteral("profitMarginPercentage"));
  s.usesPercentage = json::boolOr(o, QStringLiteral("usesPercentage"), false);
  s.isKit = json::boolOr(o, QStringLiteral("isKit"), false);
  // One key serves both the lookup and the error for a bad entry, so the message names the list
  // that was read.
  const QString kitKey = QStringLiteral("kitComponents");
  for (const QJsonValue& v : objectList(o, kitKey))
    s.kitComponents.append(KitComponent::fromJson(entryObject(v, kitKey)));
  const QString feesKey = QStringLiteral("appliedFees");
  for (const QJsonValue& v : objectList(o, feesKey))
    s.appliedFees.append(AppliedFeeSnapshot::fromJson(entryObject(v, feesKey)));
  return s;
}

QJsonObject RelatedItemWithValue::toJson() const {
  return QJsonObject{{QStringLiteral("instanceId"), json::orNull(instanceId)},
                     {QStringLiteral("quantity"), json::orNull(quantity)},
                     {QStringLiteral("capturedPrice"), json::orNull(capturedPrice)}};
}

RelatedItemWithValue RelatedItemWithValue::fromJson(const QJsonObject& o) {
  return RelatedItemWithValue{json::optInt64(o, QStringLiteral("instanceId")),
                              json::optDouble(o, QStringLiteral("quantity")),
                              json::optMoney(o, QStringLiteral("capturedPrice"))};
}

QJsonObject StockableRelationshipValue::toJson() const {
  QJsonArray list;
  for (const RelatedItemWithValue& item : items) list.append(item.toJson());
  return QJsonObject{{QStringLiteral("fieldId"), json::orNull(fieldId)}, {QStringLiteral("items"), list}};
}

// An absent `items` gives a value with no items, and entries keep their stored order.
StockableRelationshipValue StockableRelationshipValue::fromJson(const QJsonObject& o) {
  StockableRelationshipValue v;
  v.fieldId = json::optInt64(o, QStringLiteral("fieldId"));
  const QString itemsKey = QStringLiteral("items");
  for (const QJsonValue& item : objectList(o, itemsKey))
    v.items.append(RelatedItemWithValue::fromJson(entryObject(item, itemsKey)));
  return v;
}

}  // namespace brivanta
