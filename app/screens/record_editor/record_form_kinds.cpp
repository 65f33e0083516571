/*
 * Ties each field type to the way the record form handles it: how stored text enters the form, how
 * it is written back, which panel input edits it and what stops a save. The load and store
 * functions are paired, so a text written by one must be readable by the other. `formKind` picks
 * the row of a type from one constant table, and callers work through that row instead of
 * switching on the type. Amounts are held in cents throughout.
 */
#include "screens/record_editor/record_form_kinds.h"

#include <QJsonArray>

#include <array>

#include "models/json_read.h"
#include "models/value_text.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_form_panel.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"

namespace brivanta::record_editor {

namespace {

// --- stored text into the form -----------------------------------------------------------------

// Into the text input, or kept as it is when the form holds no text for the field.
void loadPlain(RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, const QString& stored) {
  if (form.hasText(field.id)) form.setText(field.id, stored);
  else form.setValue(field.id, stored);
}

void loadAmount(RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field, const QString& stored) {
  // A form without an amount slot for this field keeps the stored text as it is.
  if (!form.hasAmount(field.id)) return loadPlain(form, info, field, stored);
  form.setAmount(field.id, money::readStoredCents(stored));
}

// A discount stored as a percentage ("10%") reopens as that percentage.
void loadDiscount(RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field, const QString& stored) {
  if (!form.hasAmount(field.id)) return loadPlain(form, info, field, stored);
  const money::Adjustment read = money::readDiscountText(stored);
  if (read.isPercent) {
    // For "10%" the mode becomes "porcentagem", the percentage 10 and the amount 0, so no earlier
    // amount stays behind. The percentage is rewritten in the stored number form because
    // `storeDiscount` reads it back with `readStoredNumber`.
    form.setDiscountMode(field.id, QStringLiteral("porcentagem"));
    form.setDiscountPercent(field.id, numbers::storedText(numbers::Kind::Percent,
                                                          numbers::unitsOf(numbers::Kind::Percent, read.percent)));
    form.setAmount(field.id, 0);
  } else {
    form.setDiscountMode(field.id, QStringLiteral("valor"));
    form.setAmount(field.id, read.amount.cents());
  }
}

// A surcharge typed as an amount reopens as that amount, in its mode.
void loadSurcharge(RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field,
                   const QString& stored) {
  const money::Adjustment read = money::readSurchargeText(stored);
  if (!read.isPercent) {
    form.setRateMode(field.id, QStringLiteral("valor"));
    form.setRateAmount(field.id, read.amount.cents());
    // The text input holds the percentage, so it is emptied when the surcharge is an amount.
    form.setText(field.id, QString());
    return;
  }
  form.setRateMode(field.id, QStringLiteral("porcentagem"));
  loadPlain(form, info, field, stored);
}

void loadChoice(RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, const QString& stored) {
  // Text that cannot be read as a selection becomes an empty list, so the value of a multiple
  // field is always a list.
  if (field.isMultiple()) form.setValue(field.id, value_text::parseMultipleSelection(stored).value_or(QStringList()));
  else form.setValue(field.id, stored);
}

void loadRelationship(RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field,
                      const QString& stored) {
  if (!field.isMultiple()) {
    bool ok = false;
    const qint64 id = stored.trimmed().toLongLong(&ok);
    // " 42 " gives the id 42; blank or non-numeric text gives an empty value instead of id 0.
    form.setValue(field.id, ok ? FormValue(id) : FormValue());
    return;
  }
  // Stock items come from the record's stockable values, not from a slot.
  if (info.isFieldStockable(field)) return;
  form.setValue(field.id, value_text::parseRelationshipIds(stored));
}

void loadFlag(RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, const QString& stored) {
  // Only the exact text "true" switches the field on; "True", "1" and blank text all read as off.
  form.setValue(field.id, stored == QLatin1String("true"));
}

void loadImages(RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, const QString& stored) {
  const QStringList paths = value_text::parseImagePaths(stored);
  // No paths become an empty value, because `storePlain` would write an empty list as "[]".
  form.setValue(field.id, paths.isEmpty() ? FormValue() : FormValue(paths));
}

// --- the form into stored text -----------------------------------------------------------------

// The text input as typed, or the value held in its stored form.
QString storePlain(const RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, qint64) {
  // A text input takes precedence over a held value. The branches below try each type a value can
  // have and write it in its own form, for example a list of strings as a JSON array.
  if (form.hasText(field.id)) return form.text(field.id);
  const FormValue v = form.value(field.id);
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* b = std::get_if<bool>(&v)) return value_text::boolean(*b);
  if (const auto* i = std::get_if<qint64>(&v)) return QString::number(*i);
  if (const auto* list = std::get_if<QStringList>(&v)) return json::compactText(QJsonArray::fromStringList(*list));
  if (const auto* ids = std::get_if<QList<qint64>>(&v)) return value_text::multipleRelationship(*ids);
  if (const auto* items = std::get_if<QList<RelatedItemWithValue>>(&v)) {
    QJsonArray a;
    for (const RelatedItemWithValue& item : *items) a.append(item.toJson());
    return json::compactText(a);
  }
  // A value of none of these types is stored as blank text.
  return QString();
}

QString storeAmount(const RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field,
                    qint64 subtotal) {
  if (!form.hasAmount(field.id)) return storePlain(form, info, field, subtotal);
  return value_text::moneyCents(form.amount(field.id));
}

// A percentage discount is stored as the amount it comes to on the subtotal with the first
// surcharge, as the summary takes it.
QString storeDiscount(const RecordFormModel& form, const RecordTypeInfo& info, const CustomField& field,
                      qint64 subtotal) {
  // Outside percentage mode the amount is stored directly and the subtotal plays no part.
  if (form.discountMode(field.id) != QLatin1String("porcentagem")) return value_text::moneyCents(form.amount(field.id));
  money::DocumentInput in;
  in.amounts.append({money::Money::fromCents(subtotal), std::nullopt});
  for (const CustomField& f : info.fields) {
    // Stops after the first surcharge field in the type's order; further ones do not affect the
    // discount. With a subtotal of 10000 cents, a first surcharge of 10% and a discount of 10%,
    // the base is 11000 and the stored discount comes to 1100 cents.
    if (fieldKind(f.type).money != MoneyRole::surcharge) continue;
    in.surcharges.append(form.surchargeOf(f.id));
    break;
  }
  // A blank or unreadable percentage counts as 0. Only the resulting amount is stored, so the
  // percentage itself is not kept.
  in.discounts.append(
      money::Adjustment::ofPercent(numbers::readStoredNumber(form.discountPercent(field.id)).value_or(0.0)));
  return value_text::moneyCents(money::documentFigures(in).discount.cents());
}

QString storeSurcharge(const RecordFormModel& form, const RecordTypeInfo&, const CustomField& field, qint64) {
  // An amount goes through `surchargeAmountText` rather than `moneyCents`, because `loadSurcharge`
  // has only the stored text to tell an amount from a percentage.
  if (form.rateMode(field.id) == QLatin1String("valor"))
    return money::surchargeAmountText(money::Money::fromCents(form.rateAmount(field.id)));
  // "0.0" stands in only where the form has no text for the field; a text input left empty is
  // stored empty.
  return form.hasText(field.id) ? form.text(field.id) : QStringLiteral("0.0");
}

// --- what stops a save -------------------------------------------------------------------------

// Only text and value inputs hold their field to its required flag; blanks are a text.
bool missingText(const RecordFormModel& form, const CustomField& field) {
  return field.isRequired && form.text(field.id).isEmpty();
}
bool missingAmount(const RecordFormModel& form, const CustomField& field) {
  // An amount of 0 counts as missing, whether it was typed or never touched, so a required value
  // field cannot be saved with 0.
  return field.isRequired && form.amount(field.id) == 0;
}
// Checked whether required or not: an address typed wrong is refused.
bool badEmail(const RecordFormModel& form, const CustomField& field) { return !isValidEmail(form.text(field.id)); }

// One of the panel's inputs, as a row names it.
template <QWidget* (RecordFormPanel::*Build)(QWidget*, const CustomField&)>
QWidget* panelInput(RecordFormPanel& panel, QWidget* parent, const CustomField& field) {
  // The panel method is a template argument, so every row gets a plain function of the same
  // signature although the methods differ, and the table can be built at compile time.
  return (panel.*Build)(parent, field);
}

}  // namespace

const FormKind& formKind(FieldType type) {
  using F = FieldType;
  using H = InputKind;
  using P = RecordFormPanel;
  // Each row gives the type, its input kind, load, store, the input builder and the save check; a
  // null check means that the type never stops a save. The type comes first so that the assertion
  // below can compare it with the row's position.
  static constexpr FormKind kRows[] = {
      {F::valor, H::Money, loadAmount, storeAmount, panelInput<&P::valueInput>, missingAmount},
      {F::texto, H::Text, loadPlain, storePlain, panelInput<&P::textFieldInput>, missingText},
      {F::taxa, H::Surcharge, loadSurcharge, storeSurcharge, panelInput<&P::rateInput>, nullptr},
      {F::desconto, H::Discount, loadDiscount, storeDiscount, panelInput<&P::discountInput>, nullptr},
      {F::data, H::Text, loadPlain, storePlain, panelInput<&P::dateInput>, nullptr},
      {F::estoque, H::None, loadPlain, storePlain, panelInput<&P::storedTextInput>, nullptr},
      {F::endereco, H::None, loadPlain, storePlain, panelInput<&P::storedTextInput>, nullptr},
      {F::telefone, H::Text, loadPlain, storePlain, panelInput<&P::phoneInput>, nullptr},
      {F::selecao, H::None, loadChoice, storePlain, panelInput<&P::choiceInput>, nullptr},
      {F::relacionamento, H::None, loadRelationship, storePlain, panelInput<&P::relationshipInput>, nullptr},
      {F::numerico, H::Text, loadPlain, storePlain, panelInput<&P::numberInput>, nullptr},
      {F::cpfCnpj, H::Text, loadPlain, storePlain, panelInput<&P::cpfCnpjInput>, nullptr},
      {F::email, H::Text, loadPlain, storePlain, panelInput<&P::emailInput>, badEmail},
      {F::url, H::Text, loadPlain, storePlain, panelInput<&P::urlInput>, nullptr},
      {F::hora, H::Text, loadPlain, storePlain, panelInput<&P::timeInput>, nullptr},
      {F::booleano, H::None, loadFlag, storePlain, panelInput<&P::switchInput>, nullptr},
      {F::imagem, H::None, loadImages, storePlain, panelInput<&P::imageInput>, nullptr},
      // Never reach the form (the editor reads them as text); their stored text stays as it is.
      {F::numero, H::None, loadPlain, storePlain, panelInput<&P::storedTextInput>, nullptr},
      {F::desconhecido, H::None, loadPlain, storePlain, panelInput<&P::storedTextInput>, nullptr},
  };
  // Catches a type added without a row. The next assertion catches rows out of order, which the
  // count alone would let through.
  static_assert(std::size(kRows) == static_cast<std::size_t>(kFieldKindCount), "every field kind has a row");
  static_assert([] {
    for (int i = 0; i < kFieldKindCount; ++i)
      if (static_cast<int>(kRows[i].kind) != i) return false;
    return true;
  }(), "the rows follow the kinds' declaration order");
  // The type's number is used directly as the index, which relies on both assertions: a new type
  // needs its row at the same position as in the enum.
  return kRows[static_cast<int>(type)];
}

}  // namespace brivanta::record_editor
