/*
 * Holds what the record form contains while it is edited and turns it into the data to save.
 * Values sit in maps by field id, with the stock inputs under fixed keys of their own. reset()
 * creates the entries for a record type and load() then fills them from a record, so reset() has
 * to come first. The setters store the value, and those of inputs signal it and mark the form
 * unsaved through touched(). On the way out, documentInput() feeds the totals, while
 * buildRecordSave() gathers field texts, picked items and stock figures.
 */
#include "screens/record_editor/record_form_model.h"

#include <QLocale>

#include "models/value_layout.h"
#include "models/value_text.h"
#include "screens/record_editor/record_form_kinds.h"
#include "screens/record_editor/record_form_logic.h"
#include "utils/money.h"
#include "utils/number_input.h"
#include "utils/money_ops.h"

namespace brivanta::record_editor {

namespace {

// A decimal typed with a comma or a point; none when it does not read.
std::optional<double> readStoredDecimal(const QString& text) { return numbers::readStoredNumber(text); }

}  // namespace

// An unknown number becomes empty text rather than "0", so the input shows that nothing is
// recorded.
QString stockNumberText(std::optional<double> value) { return value ? value_text::number(*value) : QString(); }

RecordFormModel::RecordFormModel(QObject* parent) : QObject(parent) {}

void RecordFormModel::reset(const RecordTypeInfo& info, bool withStock) {
  m_texts.clear();
  m_amounts.clear();
  m_discountPercent.clear();
  m_rateAmounts.clear();
  m_discountModes.clear();
  m_rateModes.clear();
  m_values.clear();
  m_feeSelections.clear();
  m_ratePresets.clear();
  m_tag.reset();
  m_unit = kDefaultUnit;
  usesMarginPercentage = false;
  isKit = false;
  kitComponents.clear();
  kitCost = 0;
  appliedFees.clear();
  finalSaleValueWithFees.reset();
  for (const CustomField& f : info.fields) {
    // How the kind is held decides which maps get an entry. Kinds held as None get none, and
    // reading their value yields the map's default.
    switch (formKind(f.type).holds) {
      case InputKind::Text:
        m_texts.insert(f.id, QString());
        break;
      case InputKind::Money:
        m_amounts.insert(f.id, 0);
        break;
      case InputKind::Discount:
        m_amounts.insert(f.id, 0);
        m_discountPercent.insert(f.id, QString());
        // A discount starts as an amount and a surcharge, below, as a percentage; the summary
        // falls back to the same modes.
        m_discountModes.insert(f.id, QStringLiteral("valor"));
        break;
      case InputKind::Surcharge:
        m_texts.insert(f.id, QString());
        m_rateAmounts.insert(f.id, 0);
        m_rateModes.insert(f.id, QStringLiteral("porcentagem"));
        break;
      case InputKind::None:
        break;
    }
  }
  // These entries exist just for types with stock, and load() and stockFigures() test for them to
  // learn whether the stock inputs are there.
  if (withStock) {
    m_texts.insert(kQuantityKey, QString());
    m_amounts.insert(kCostKey, 0);
    m_amounts.insert(kSaleKey, 0);
    m_texts.insert(kReplacementKey, QString());
    m_texts.insert(kMarginKey, QString());
  }
  m_dirty = false;
  // Sent after all the entries are in place, so a listener that reads the form back sees the new
  // state whole. The unsaved signal follows even when the flag was already off.
  emit formReset();
  emit unsavedChangesChanged(false);
}

void RecordFormModel::load(const RecordTypeInfo& info, const EntityInstance& record, const QString& unit) {
  // Keeps touched() quiet while stored values are put in; without it, opening a record would mark
  // it as changed.
  m_loading = true;
  m_tag = record.tag;
  for (const StockableRelationshipValue& s : record.stockableRelationshipValues)
    if (s.fieldId) m_values.insert(*s.fieldId, s.items);
  // Stored values have no ids and belong to fields by position. The shorter list sets the limit:
  // with 3 values and 5 slots the first 3 are filled and the other fields keep what reset() gave
  // them.
  const int paired =
      std::min<int>(static_cast<int>(record.fieldValues.size()), static_cast<int>(info.slotFieldIds.size()));
  for (int i = 0; i < paired; ++i)
    if (const CustomField* f = info.field(info.slotFieldIds.at(i))) setFormValue(info, *f, record.fieldValues.at(i));
  // Stock data is skipped when reset() ran without stock, as there are no inputs to receive it.
  if (record.stockInfo && m_texts.contains(kQuantityKey)) {
    const StockInfo& s = *record.stockInfo;
    m_texts.insert(kQuantityKey, stockNumberText(s.quantityAvailable));
    m_amounts.insert(kCostKey, s.acquisitionCost.value_or(money::Money()).cents());
    // The base price is preferred because stockFigures() saves a sale value that already includes
    // the fees. Taking that one as the base would add the fees a second time on the next save.
    const qint64 sale = (s.baseSaleValueStored ? *s.baseSaleValueStored : s.saleValue.value_or(money::Money())).cents();
    m_amounts.insert(kSaleKey, sale);
    m_texts.insert(kReplacementKey, stockNumberText(s.replacementPoint));
    usesMarginPercentage = s.usesPercentage;
    m_texts.insert(kMarginKey, s.profitMarginPercentage
                                   ? numbers::storedText(numbers::Kind::Percent,
                                                         numbers::unitsOf(numbers::Kind::Percent, *s.profitMarginPercentage))
                                   : QString());
    // A record without a unit gets the default, the same as a fresh form.
    m_unit = unit.isEmpty() ? kDefaultUnit : unit;
    isKit = s.isKit;
    kitComponents = s.kitComponents;
    kitCost = s.kitCompositionCostCents();
    appliedFees = s.appliedFees;
    if (!s.appliedFees.isEmpty() && sale > 0) finalSaleValueWithFees = s.computedSaleValueCents();
    // A kit costs what its components cost, so this replaces the stored cost written above and
    // must come after it.
    if (isKit && kitCost > 0) m_amounts.insert(kCostKey, kitCost);
  }
  // Switched off before the signals below, so edits made from here on count as the user's.
  m_loading = false;
  m_dirty = false;
  emit formReset();
  emit unsavedChangesChanged(false);
}

void RecordFormModel::touched() {
  if (m_loading) return;
  // Counts every change, also when the form is already unsaved, whereas the signal below goes out
  // just on the first one.
  ++m_revision;
  if (m_dirty) return;
  m_dirty = true;
  emit unsavedChangesChanged(true);
}

// Sets the flag without advancing the revision, since the contents have not changed.
void RecordFormModel::setUnsavedChanges(bool dirty) {
  if (m_dirty == dirty) return;
  m_dirty = dirty;
  emit unsavedChangesChanged(dirty);
}

void RecordFormModel::setText(qint64 key, const QString& text) {
  // The contains() test matters for empty text: value() also returns an empty string for a missing
  // key, and without the test the first write of "" would create no entry.
  if (m_texts.value(key) == text && m_texts.contains(key)) return;
  m_texts.insert(key, text);
  emit textChanged(key);
  touched();
}

void RecordFormModel::setAmount(qint64 key, qint64 cents) {
  // As in setText(), a first 0 under a missing key still has to create the entry.
  if (m_amounts.value(key) == cents && m_amounts.contains(key)) return;
  m_amounts.insert(key, cents);
  emit amountChanged(key);
  touched();
}

void RecordFormModel::setDiscountPercent(qint64 fieldId, const QString& text) {
  if (m_discountPercent.value(fieldId) == text) return;
  m_discountPercent.insert(fieldId, text);
  // Shares the signal of the plain texts, so a listener for a discount field must read the
  // percentage, which is kept in a map of its own.
  emit textChanged(fieldId);
  touched();
}

void RecordFormModel::setRateAmount(qint64 fieldId, qint64 cents) {
  // A surcharge's amount is kept apart from m_amounts although it is announced by the same signal;
  // amount() is not the place to look for it.
  if (m_rateAmounts.value(fieldId) == cents) return;
  m_rateAmounts.insert(fieldId, cents);
  emit amountChanged(fieldId);
  touched();
}

void RecordFormModel::setDiscountMode(qint64 fieldId, const QString& mode) {
  if (discountMode(fieldId) == mode) return;
  // The typed figures stay as they are; setDiscountModeFresh() is the one that also clears them.
  m_discountModes.insert(fieldId, mode);
  emit valueChanged(fieldId);
  touched();
}

void RecordFormModel::setRateMode(qint64 fieldId, const QString& mode) {
  if (rateMode(fieldId) == mode) return;
  // Likewise leaves the text, amount and preset alone; switchRateMode() clears them.
  m_rateModes.insert(fieldId, mode);
  emit valueChanged(fieldId);
  touched();
}

void RecordFormModel::setValue(qint64 fieldId, const FormValue& value) {
  // Values are not compared first, so setting an equal one still signals and marks the form
  // unsaved.
  m_values.insert(fieldId, value);
  emit valueChanged(fieldId);
  touched();
}

void RecordFormModel::setTag(const std::optional<Tag>& tag) {
  m_tag = tag;
  emit tagChanged();
  touched();
}

void RecordFormModel::setUnit(const QString& unit) {
  if (m_unit == unit) return;
  // No signal of its own goes out for the unit; a view that shows it has to be updated by whoever
  // sets it.
  m_unit = unit;
  touched();
}

void RecordFormModel::setFieldFeeSelection(qint64 fieldId, const std::optional<QString>& feeId) {
  // Choosing no fee is stored as an entry too, and buildRecordSave() passes it on, so the save
  // carries the cleared choice.
  m_feeSelections.insert(fieldId, feeId);
  emit valueChanged(fieldId);
  touched();
}

void RecordFormModel::setRatePreset(qint64 fieldId, const std::optional<QString>& feeId) {
  if (m_ratePresets.value(fieldId) == feeId) return;
  // Does not call touched(): the preset is not part of what buildRecordSave() writes, and the
  // figures it fills in mark the form unsaved through their own setters.
  m_ratePresets.insert(fieldId, feeId);
  emit valueChanged(fieldId);
}

void RecordFormModel::setUsesMarginPercentage(bool on) {
  if (usesMarginPercentage == on) return;
  usesMarginPercentage = on;
  touched();
}

void RecordFormModel::setIsKit(bool on) {
  if (isKit == on) return;
  isKit = on;
  touched();
}

void RecordFormModel::setFormValue(const RecordTypeInfo& info, const CustomField& field, const QString& stored) {
  // The kind's row decides which of the maps the stored text ends up in, so this function needs no
  // change for a new kind.
  formKind(field.type).load(*this, info, field, stored);
}

QString RecordFormModel::fieldValueText(const RecordTypeInfo& info, const CustomField& field, qint64 subtotal) const {
  return formKind(field.type).store(*this, info, field, subtotal);
}

money::Adjustment RecordFormModel::surchargeOf(qint64 fieldId) const {
  if (rateMode(fieldId) == QLatin1String("valor"))
    return money::Adjustment::ofAmount(money::Money::fromCents(m_rateAmounts.value(fieldId)));
  // A percentage that does not read counts as 0, the same as in the summary.
  return money::Adjustment::ofPercent(readStoredDecimal(m_texts.value(fieldId)).value_or(0.0));
}

// Collects the fee-bearing amounts and the item lines, the parts that make up the subtotal. The
// surcharge and the discount are left out; formSummary() adds them to the result.
money::DocumentInput RecordFormModel::documentInput(const RecordTypeInfo& info,
                                                   const QList<WorkspaceFee>& workspaceFees) const {
  money::DocumentInput in;
  for (const CustomField& f : info.fields) {
    if (f.type == FieldType::valor) {
      money::DocumentAmount amount{money::Money::fromCents(m_amounts.value(f.id)), std::nullopt};
      if (const auto fee = m_feeSelections.value(f.id)) {
        // A chosen fee that is not among the workspace's fees leaves the amount without one.
        for (const WorkspaceFee& row : workspaceFees)
          if (row.id == *fee) amount.fee = row.rule();
      }
      in.amounts.append(amount);
    } else if (info.isFieldStockable(f)) {
      // Held in a named copy because the pointer taken below points into it for the whole loop. An
      // item without a quantity or a price counts as 0, so its line adds nothing.
      const FormValue v = m_values.value(f.id);
      if (const auto* items = std::get_if<QList<RelatedItemWithValue>>(&v))
        for (const RelatedItemWithValue& item : *items)
          in.lines.append({item.quantity.value_or(0.0),
                           item.capturedPrice.value_or(money::Money())});
    }
  }
  return in;
}

qint64 RecordFormModel::calculateTotalCents(const RecordTypeInfo& info, const QList<WorkspaceFee>& workspaceFees) const {
  // The input has no surcharge or discount in it, so this is the figure before either applies.
  return money::documentFigures(documentInput(info, workspaceFees)).subtotal.cents();
}

StockFigures RecordFormModel::stockFigures() {
  // A kit ignores the cost input and takes its components' cost, even when that is 0.
  const qint64 cost = isKit ? kitCost : m_amounts.value(kCostKey);
  const qint64 base = m_amounts.value(kSaleKey);
  qint64 sale = base;
  // Fees apply to a positive base price. The result is also kept in finalSaleValueWithFees, which
  // is why this function is not const.
  if (!appliedFees.isEmpty() && base > 0) {
    sale = priceWithFeesCents(base, appliedFees);
    finalSaleValueWithFees = sale;
  }
  auto readNumber = [this](qint64 key, std::optional<double> absent) -> std::optional<double> {
    // The fallback is for a missing entry. An entry whose text does not read gives none instead,
    // so a wrong number is not saved as 0.
    if (!m_texts.contains(key)) return absent;
    return readStoredDecimal(m_texts.value(key));
  };
  StockFigures stock;
  StockInfo& info = stock.info;
  info.quantityAvailable = readNumber(kQuantityKey, 0.0);
  info.acquisitionCost = money::Money::fromCents(cost);
  info.saleValue = money::Money::fromCents(sale);
  // Both prices are saved, with and without fees, so that load() can show the base again.
  info.baseSaleValueStored = money::Money::fromCents(base);
  info.replacementPoint = readNumber(kReplacementKey, std::nullopt);
  info.usesPercentage = usesMarginPercentage;
  info.profitMarginPercentage = readNumber(kMarginKey, 0.0);
  info.isKit = isKit;
  info.kitComponents = kitComponents;
  info.appliedFees = appliedFees;
  stock.unit = m_unit;
  return stock;
}

QList<qint64> RecordFormModel::invalidFields(const RecordTypeInfo& info) const {
  QList<qint64> invalid;
  // Kinds that cannot stop a save have no check function, so the pointer is tested before the
  // call. The ids come out in the order of the type's fields.
  for (const CustomField& f : info.fields)
    if (const auto check = formKind(f.type).invalid; check && check(*this, f)) invalid << f.id;
  return invalid;
}

// Takes the form by non-const reference because stockFigures() updates it.
RecordInstanceSave buildRecordSave(const RecordTypeInfo& info, RecordFormModel& form,
                                   const std::optional<EntityInstance>& selected, int nextDocumentNumber,
                                   qint64 subtotal) {
  RecordInstanceSave save;
  save.recordTypeId = info.type.id;
  if (selected) save.recordId = selected->id;
  for (qint64 id : info.sortedFieldIds) {
    const CustomField* f = info.field(id);
    // An id without a field is passed over and leaves no gap in the values.
    if (!f) continue;
    // Stockable fields go into a list of their own and take no place among the texts: with A, B
    // and C where B is stockable, fieldValues holds A and C. load() matches texts by position, so
    // adding or dropping one would shift those after it.
    if (info.isFieldStockable(*f)) {
      StockableRelationshipValue picked;
      picked.fieldId = id;
      const FormValue v = form.value(id);
      if (const auto* list = std::get_if<QList<RelatedItemWithValue>>(&v)) picked.items = *list;
      // Added even when nothing is picked, so the save also tells that the field is empty.
      save.stockableRelationshipValues.append(picked);
    } else {
      save.fieldValues << form.fieldValueText(info, *f, subtotal);
    }
  }
  if (info.type.hasStock) save.stockInfo = form.stockFigures();
  if (const auto tag = form.tag()) save.tagId = tag->id;
  // An existing record keeps the number it has; the next number goes just to a new record of a
  // document type.
  if (selected) save.documentNumber = selected->documentNumber;
  else if (info.isDocument()) save.documentNumber = nextDocumentNumber;
  for (auto it = form.fieldFeeSelections().cbegin(); it != form.fieldFeeSelections().cend(); ++it)
    save.fieldFeeSelections.insert(QString::number(it.key()), it.value());
  // Has to follow the loop above, because the client is read from the text just stored in its
  // slot. The flag is set even when no client comes out of it, and the size test covers a slot
  // past the end of the values.
  if (info.clientFieldId) {
    save.hasClientField = true;
    if (const auto slot = info.slotOf(*info.clientFieldId); slot && *slot < save.fieldValues.size())
      save.clientInstanceId = clientInstanceIdFromText(save.fieldValues.at(*slot));
  }
  return save;
}

}  // namespace brivanta::record_editor
