#include "services/pdf/document_totals.h"

#include <cmath>

#include "services/pdf/document_values.h"
#include "utils/money.h"

namespace brivanta::pdf {

namespace {

double numberOf(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return money::parsePercent(v.toString());
  return 0;
}

QString idText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

qint64 roundCents(double cents) { return std::isfinite(cents) ? std::llround(cents) : 0; }

const SbCustomField* firstOfType(const SbCustomEntity& type, SbFieldType kind) {
  for (const SbCustomField& f : type.customFields)
    if (f.type == kind) return &f;
  return nullptr;
}

}  // namespace

qint64 applyFieldFee(qint64 fieldId, const SbEntityInstance& document, qint64 amountCents,
                     const QList<QJsonObject>& fees) {
  const auto selected = document.fieldFeeSelections.constFind(fieldId);
  if (selected == document.fieldFeeSelections.cend()) return amountCents;
  for (const QJsonObject& fee : fees) {
    if (idText(fee.value(QStringLiteral("id"))) != *selected) continue;
    const QJsonValue typeValue = fee.value(QStringLiteral("fee_type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QStringLiteral("percentual");
    const double value = numberOf(fee.value(QStringLiteral("value")));
    if (type == QLatin1String("percentual")) return amountCents + roundCents(double(amountCents) * value / 100.0);
    return amountCents + money::toCents(value);
  }
  return amountCents;
}

DocumentTotals computeTotals(const SbEntityInstance& document, const SbPdfSettings& settings,
                             const DocumentValues& values, const QList<QJsonObject>& fees) {
  DocumentTotals t;
  for (const SbStockableRelationshipValue& v : document.stockableRelationshipValues)
    for (const SbStockableItem& item : v.items)
      t.stockSum += money::toCents(item.capturedPrice.value_or(0) * item.quantity.value_or(0));

  const SbCustomEntity type = document.customEntity.value_or(SbCustomEntity());
  QList<std::pair<const SbCustomField*, qint64>> fieldAmounts;
  for (const SbCustomField& f : type.customFields) {
    if (f.type != SbFieldType::valor) continue;
    const qint64 amount =
        applyFieldFee(f.id, document, money::parseMoneyCents(values.valueForField(document, f, true)), fees);
    fieldAmounts.append({&f, amount});
    t.fieldsTotal += amount;
  }
  t.total = t.fieldsTotal + t.stockSum;
  if (const SbCustomField* taxa = firstOfType(type, SbFieldType::taxa)) {
    const double percent = money::parsePercent(values.valueForField(document, *taxa, true));
    t.surcharge = roundCents(percent / 100.0 * double(t.total));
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
