#include "services/pdf/document_totals.h"

#include "services/pdf/document_values.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/money_surcharge.h"

namespace brivanta::pdf {

namespace {

QString idText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

const SbCustomField* firstOfType(const SbCustomEntity& type, SbFieldType kind) {
  for (const SbCustomField& f : type.customFields)
    if (f.type == kind) return &f;
  return nullptr;
}

std::optional<money::Fee> chosenFee(qint64 fieldId, const SbEntityInstance& document, const QList<QJsonObject>& fees) {
  const auto selected = document.fieldFeeSelections.constFind(fieldId);
  if (selected == document.fieldFeeSelections.cend()) return std::nullopt;
  for (const QJsonObject& fee : fees)
    if (idText(fee.value(QStringLiteral("id"))) == *selected) return money::feeOfRow(fee);
  return std::nullopt;
}

}  // namespace

qint64 applyFieldFee(qint64 fieldId, const SbEntityInstance& document, qint64 amountCents,
                     const QList<QJsonObject>& fees) {
  const auto fee = chosenFee(fieldId, document, fees);
  return fee ? money::withFee(amountCents, *fee) : amountCents;
}

DocumentTotals computeTotals(const SbEntityInstance& document, const SbPdfSettings& settings,
                             const DocumentValues& values, const QList<QJsonObject>& fees) {
  DocumentTotals t;
  QList<money::DocumentLine> lines;
  for (const SbStockableRelationshipValue& v : document.stockableRelationshipValues)
    for (const SbStockableItem& item : v.items)
      lines.append({item.quantity.value_or(0), money::toCents(item.capturedPrice.value_or(0))});

  const SbCustomEntity type = document.customEntity.value_or(SbCustomEntity());
  QList<const SbCustomField*> moneyFields;
  QList<money::DocumentAmount> amounts;
  for (const SbCustomField& f : type.customFields) {
    if (f.type != SbFieldType::valor) continue;
    moneyFields.append(&f);
    amounts.append({money::parseMoneyCents(values.valueForField(document, f, true)), chosenFee(f.id, document, fees)});
  }
  const money::DocumentTotals sums = money::documentTotals(amounts, lines);
  t.stockSum = sums.stockSum;
  t.fieldsTotal = sums.fieldsTotal;
  t.total = sums.total;
  QList<std::pair<const SbCustomField*, qint64>> fieldAmounts;
  for (qsizetype i = 0; i < moneyFields.size(); ++i)
    fieldAmounts.append({moneyFields[i], money::documentTotals({amounts[i]}, {}).fieldsTotal});
  if (const SbCustomField* taxa = firstOfType(type, SbFieldType::taxa)) {
    const double percent = money::parsePercent(values.valueForField(document, *taxa, true));
    t.surcharge = money::surchargeCents(t.total, percent);
  }
  if (const SbCustomField* desconto = firstOfType(type, SbFieldType::desconto))
    t.discount = money::parseMoneyCents(values.valueForField(document, *desconto, true));

  if (t.total == 0 && t.discount == 0) return t;
  const SbTotalsConfig& c = settings.totals;
  const qint64 S = t.stockSum, T = t.total, A = t.surcharge, D = t.discount;
  if (c.showStockSum && S > 0) t.rows << TotalsRow{c.stockSumLabel, S};
  for (const auto& [field, amount] : fieldAmounts)
    if (settings.isFieldVisible(field->id) && amount > 0)
      t.rows << TotalsRow{settings.fieldLabel(field->id, field->name), amount};
  if (c.showSubtotal && T > 0 && (A > 0 || D > 0)) t.rows << TotalsRow{c.subtotalLabel, T};
  if (c.showTax && A > 0) t.rows << TotalsRow{c.taxLabel, T + A};
  if (c.showDiscount && D > 0) t.rows << TotalsRow{c.discountLabel, D};
  if (D > 0 && A > 0) {
    if (c.showFinalCash) t.rows << TotalsRow{c.finalCashLabel, T - D, true};
    if (c.showFinalInstallment) t.rows << TotalsRow{c.finalInstallmentLabel, T + A - D, true};
  } else if (c.showValorTotal) {
    t.rows << TotalsRow{c.valorTotalLabel, T + A - D, true};
  }
  return t;
}

}  // namespace brivanta::pdf
