#include "models/stored_document.h"

#include "utils/money.h"

namespace brivanta {

namespace {

QString idText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

}  // namespace

std::optional<money::Fee> chosenFee(qint64 fieldId, const EntityInstanceRow& record, const QList<QJsonObject>& fees) {
  const auto selected = record.fieldFeeSelections.constFind(fieldId);
  if (selected == record.fieldFeeSelections.cend()) return std::nullopt;
  for (const QJsonObject& fee : fees)
    if (idText(fee.value(QStringLiteral("id"))) == *selected) return money::feeOfRow(fee);
  return std::nullopt;
}

money::DocumentInput storedDocumentInput(const CustomEntityRow& type, const EntityInstanceRow& record,
                                         const std::function<QString(const CustomFieldRow&)>& storedText,
                                         const QList<QJsonObject>& fees) {
  money::DocumentInput in;
  for (const StockableRelationshipValue& v : record.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      in.lines.append({item.quantity.value_or(0), item.capturedPrice.value_or(money::Money())});
  bool surcharge = false, discount = false;
  for (const CustomFieldRow& f : type.customFields) {
    const MoneyRole role = fieldKind(f.type).money;
    if (role == MoneyRole::amount) {
      in.amounts.append({money::Money::fromText(storedText(f)).value_or(money::Money()), chosenFee(f.id, record, fees)});
    } else if (role == MoneyRole::surcharge && !surcharge) {
      surcharge = true;
      in.surcharges.append(money::readSurchargeText(storedText(f)));
    } else if (role == MoneyRole::discount && !discount) {
      discount = true;
      in.discounts.append(money::readDiscountText(storedText(f)));
    }
  }
  return in;
}

}  // namespace brivanta
