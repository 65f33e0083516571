/*
 * Gathers a stored record's figures into one input for the money calculations. The record's
 * stockable items become lines, then each field of the type is sorted by its money role into
 * amounts, surcharges or discounts. Amounts also carry the fee that chosenFee finds for them.
 */
#include "models/stored_document.h"

#include "utils/money.h"

namespace brivanta {

std::optional<money::Fee> chosenFee(qint64 fieldId, const EntityInstanceRow& record, const QList<WorkspaceFee>& fees) {
  const auto selected = record.fieldFeeSelections.constFind(fieldId);
  if (selected == record.fieldFeeSelections.cend()) return std::nullopt;
  for (const WorkspaceFee& fee : fees)
    if (fee.id == *selected) return fee.rule();
  return std::nullopt;
}

money::DocumentInput storedDocumentInput(const CustomEntityRow& type, const EntityInstanceRow& record,
                                         const std::function<QString(const CustomFieldRow&)>& storedText,
                                         const QList<WorkspaceFee>& fees) {
  money::DocumentInput in;
  // A missing quantity counts as 0 here, unlike the 1 a kit component gets in kitCostCents.
  for (const StockableRelationshipValue& v : record.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      in.lines.append({item.quantity.value_or(0), item.capturedPrice.value_or(money::Money())});
  // The flags are set before the text is read, so an empty first surcharge or discount field still
  // shuts out later ones.
  bool surcharge = false, discount = false;
  for (const CustomFieldRow& f : type.customFields) {
    const MoneyRole role = fieldKind(f.type).money;
    if (role == MoneyRole::amount) {
      in.amounts.append({money::Money::fromStoredText(storedText(f)).value_or(money::Money()), chosenFee(f.id, record, fees)});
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
