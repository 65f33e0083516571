/*
 * Turns a stored document into the cent amounts and labelled rows that its PDF prints. Stock
 * tables and the totals block both fill a money::DocumentInput and leave the arithmetic to
 * money::documentFigures, so the same items give the same lines in both places. The totals path
 * then picks its rows by the settings and by which amounts are above zero.
 */
#include "services/pdf/document_totals.h"

#include "models/stored_document.h"
#include "services/pdf/document_values.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta::pdf {

qint64 applyFieldFee(qint64 fieldId, const EntityInstanceRow& document, qint64 amountCents,
                     const QList<WorkspaceFee>& fees) {
  const auto fee = brivanta::chosenFee(fieldId, document, fees);
  return fee ? money::withFee(amountCents, *fee) : amountCents;
}

// An item without a quantity counts as 0, and one without a captured price takes a default Money.
static money::DocumentLine lineOf(const RelatedItemWithValue& item) {
  return {item.quantity.value_or(0), item.capturedPrice.value_or(money::Money())};
}

// The layout pairs these lists with value.items by index, so prices and lines must keep the items'
// order, one entry for each.
StockTableFigures stockTableFigures(const StockableRelationshipValue& value) {
  money::DocumentInput in;
  for (const RelatedItemWithValue& item : value.items) in.lines.append(lineOf(item));
  const money::DocumentFigures figures = money::documentFigures(in);
  StockTableFigures t;
  for (const money::DocumentLine& l : in.lines) t.unitPrices.append(l.unitPrice);
  t.lines = figures.lines;
  t.total = figures.stockSum;
  return t;
}

// The document as stored, read the way every view reads it.
static money::DocumentInput documentInput(const EntityInstanceRow& document, const DocumentValues& values,
                                          const QList<WorkspaceFee>& fees) {
  return storedDocumentInput(document.customEntity.value_or(CustomEntityRow()), document,
                             [&](const CustomFieldRow& f) { return values.valueForField(document, f, true); }, fees);
}

DocumentTotals computeTotals(const EntityInstanceRow& document, const PdfSettingsRow& settings,
                             const DocumentValues& values, const QList<WorkspaceFee>& fees) {
  DocumentTotals t;
  const money::DocumentFigures figures = money::documentFigures(documentInput(document, values, fees));
  t.stockSum = figures.stockSum.cents();
  t.fieldsTotal = figures.fieldsTotal.cents();
  t.total = figures.subtotal.cents();
  t.surcharge = figures.surcharge.cents();
  t.discount = figures.discount.cents();
  t.lines = figures.lines;
  const CustomEntityRow type = document.customEntity.value_or(CustomEntityRow());
  QList<std::pair<const CustomFieldRow*, qint64>> fieldAmounts;
  qsizetype next = 0;
  // The amounts carry no field id: next moves on only at a valor field, so both lists must run in
  // the same order. The pointers lead into the local copy `type`, which has to outlive
  // fieldAmounts.
  for (const CustomFieldRow& f : type.customFields)
    if (f.type == FieldType::valor) fieldAmounts.append({&f, figures.amounts.at(next++).cents()});

  if (t.total == 0 && t.discount == 0) return t;
  const TotalsConfig& c = settings.totals;
  const qint64 S = t.stockSum, T = t.total, A = t.surcharge, D = t.discount;
  if (c.showStockSum && S > 0) t.rows << TotalsRow{c.stockSumLabel, S};
  for (const auto& [field, amount] : fieldAmounts)
    if (settings.isFieldVisible(field->id) && amount > 0)
      t.rows << TotalsRow{settings.fieldLabel(field->id, field->name), amount};
  if (c.showSubtotal && T > 0 && (A > 0 || D > 0)) t.rows << TotalsRow{c.subtotalLabel, T};
  // Prints the amount with the surcharge already added, not the surcharge alone.
  if (c.showTax && A > 0) t.rows << TotalsRow{c.taxLabel, figures.withSurcharge.cents()};
  if (c.showDiscount && D > 0) t.rows << TotalsRow{c.discountLabel, D};
  // A discount together with a surcharge gives two closing figures. Subtotal 10000 and discount
  // 1000 print 9000 as the cash row, while the instalment row takes figures.total.
  if (D > 0 && A > 0) {
    if (c.showFinalCash) t.rows << TotalsRow{c.finalCashLabel, (figures.subtotal - figures.discount).cents(), true};
    if (c.showFinalInstallment) t.rows << TotalsRow{c.finalInstallmentLabel, figures.total.cents(), true};
  } else if (c.showValorTotal) {
    t.rows << TotalsRow{c.valorTotalLabel, figures.total.cents(), true};
  }
  return t;
}

}  // namespace brivanta::pdf
