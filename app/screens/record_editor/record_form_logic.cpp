/*
 * Works out what the record form shows from plain values: the document summary, fee presets,
 * pricing and stock costs, option renames, and the checks and masks of typed text. The summary
 * runs one way: formSummary() picks the surcharge and the discount out of the form, the model
 * turns its amounts and item lines into a money::DocumentInput, and summaryOf() joins the two and
 * has the money functions compute the figures. The preset and mode functions write back through
 * the model's setters, so listeners hear of the changes as they do when someone types. The other
 * functions work from their arguments alone.
 */
#include "screens/record_editor/record_form_logic.h"

#include <QRegularExpression>

#include <cmath>

#include "models/value_text.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"

namespace brivanta::record_editor {

// Text that does not read and a typed 0 come out the same here, so a caller that must tell them
// apart needs the optional from numbers::readStoredNumber().
double decimalOrZero(const QString& text) { return numbers::readStoredNumber(text).value_or(0.0); }

QString decimalComma(double value) { return numbers::formatFixed(value, 2); }

QString percentLabel(double percent) { return numbers::formatPercentFixed(percent, 2); }

QString plainMoney(qint64 cents) { return money::formatMoney(cents); }

namespace {

// The summary of a document whose money fields and lines are `in`, with the surcharge and the
// discount as typed: an amount stays that amount, a percentage is taken as every view takes it.
SummaryFigures summaryOf(money::DocumentInput in, const RateInput& rate, const DiscountInput& discount) {
  SummaryFigures f;
  // Taken before the surcharge and the discount are put in, because the label of an amount
  // surcharge is measured against the bare subtotal.
  const money::Money subtotal = money::documentFigures(in).subtotal;
  if (rate.present) {
    if (rate.amountMode) {
      in.surcharges = {money::Adjustment::ofAmount(money::Money::fromCents(rate.amount))};
      // A surcharge typed as an amount is labelled with its share of the subtotal: 500 cents on
      // 10000 give "5,00%". A subtotal of 0 or less has no share to take, so the label is zero and
      // the division is not reached.
      f.rateLabel = subtotal.cents() > 0
                        ? percentLabel(static_cast<double>(rate.amount) / static_cast<double>(subtotal.cents()) * 100.0)
                        : percentLabel(0);
    } else {
      in.surcharges = {money::Adjustment::ofPercent(decimalOrZero(rate.percentText))};
      // Made from the percentage that was read, not from the typed text, so text that does not
      // read is labelled as zero, in step with the figures.
      f.rateLabel = percentLabel(in.surcharges.first().percent);
    }
  }
  // The mode decides which of the two discount figures counts; the other one has no effect on the
  // total.
  if (discount.present)
    in.discounts = {discount.percentMode ? money::Adjustment::ofPercent(decimalOrZero(discount.percentText))
                                         : money::Adjustment::ofAmount(money::Money::fromCents(discount.amount))};
  // Second pass, now with the adjustments in. A subtotal of 10000 with a 10% surcharge and a 10%
  // discount gives a surcharge of 1000, a surcharged total of 11000, a discount of 1100 and a
  // total of 9900.
  const money::DocumentFigures figures = money::documentFigures(in);
  f.subtotal = figures.subtotal.cents();
  f.rateAmount = figures.surcharge.cents();
  f.withRate = figures.withSurcharge.cents();
  f.discount = figures.discount.cents();
  f.total = figures.total.cents();
  return f;
}

}  // namespace

// The subtotal goes in as a single amount with no fee, so nothing is added to it before the
// surcharge and the discount apply.
SummaryFigures computeSummary(qint64 subtotal, const RateInput& rate, const DiscountInput& discount) {
  money::DocumentInput in;
  in.amounts.append({money::Money::fromCents(subtotal), std::nullopt});
  return summaryOf(in, rate, discount);
}

SummaryFigures formSummary(const RecordTypeInfo& info, const RecordFormModel& form,
                           const QList<WorkspaceFee>& workspaceFees) {
  RateInput rate;
  DiscountInput discount;
  for (const CustomField& f : info.fields) {
    const MoneyRole role = fieldKind(f.type).money;
    if (role == MoneyRole::surcharge && !rate.present) {
      rate.present = true;
      // Whatever is not "valor" counts as a percentage here, while a discount below is an amount
      // unless its mode is "porcentagem". These fallbacks agree with the modes that
      // RecordFormModel::reset() gives a fresh field.
      rate.amountMode = form.rateMode(f.id) == QLatin1String("valor");
      rate.percentText = form.text(f.id);
      rate.amount = form.rateAmount(f.id);
    } else if (role == MoneyRole::discount && !discount.present) {
      discount.present = true;
      discount.percentMode = form.discountMode(f.id) == QLatin1String("porcentagem");
      discount.amount = form.amount(f.id);
      discount.percentText = form.discountPercent(f.id);
    }
  }
  return summaryOf(form.documentInput(info, workspaceFees), rate, discount);
}

qint64 documentTotalCents(const RecordTypeInfo& info, const RecordFormModel& form,
                          const QList<WorkspaceFee>& workspaceFees) {
  return formSummary(info, form, workspaceFees).total;
}

// An id that matches no fee in the list gives the same answer as no id at all, so the caller
// cannot tell a missing fee from none chosen.
std::optional<WorkspaceFee> findFee(const QList<WorkspaceFee>& fees, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const WorkspaceFee& fee : fees)
    if (fee.id == *id) return fee;
  return std::nullopt;
}

QString feeShortForm(const WorkspaceFee& fee) {
  const money::Fee read = fee.rule();
  if (read.percent) return money::formatPercent(read.percentValue, 2);
  return money::formatMoney(read.fixedCents);
}

QString feeLabel(const WorkspaceFee& fee) { return fee.name + QLatin1Char(' ') + feeShortForm(fee); }

// Taken as the difference from money::withFee(), so the amount plus this figure comes to exactly
// what that function returns, rounding included.
qint64 feeAmount(const WorkspaceFee& fee, qint64 amountCents) {
  return money::withFee(amountCents, fee.rule()) - amountCents;
}

void applyRatePreset(RecordFormModel& form, qint64 fieldId, const std::optional<WorkspaceFee>& fee) {
  // Clearing empties the preset and both figures but leaves the mode as it stands.
  if (!fee) {
    form.setRatePreset(fieldId, std::nullopt);
    form.setText(fieldId, QString());
    form.setRateAmount(fieldId, 0);
    return;
  }
  form.setRatePreset(fieldId, fee->id);
  const money::Fee read = fee->rule();
  if (read.percent) {
    form.setRateMode(fieldId, QStringLiteral("porcentagem"));
    // Written as stored text because the summary reads a surcharge's percentage back from the
    // field's text. The amount is zeroed next, so no figure from the other mode stays behind.
    form.setText(fieldId, numbers::storedText(numbers::Kind::Percent, numbers::unitsOf(numbers::Kind::Percent, read.percentValue)));
    form.setRateAmount(fieldId, 0);
  } else {
    form.setRateMode(fieldId, QStringLiteral("valor"));
    form.setRateAmount(fieldId, read.fixedCents);
    form.setText(fieldId, QString());
  }
}

void switchRateMode(RecordFormModel& form, qint64 fieldId) {
  // Read before the mode is set, since it decides which way to switch. The preset is dropped at
  // the end because its figure is gone with the old mode.
  const bool amount = form.rateMode(fieldId) == QLatin1String("valor");
  form.setRateMode(fieldId, amount ? QStringLiteral("porcentagem") : QStringLiteral("valor"));
  form.setText(fieldId, QString());
  form.setRateAmount(fieldId, 0);
  form.setRatePreset(fieldId, std::nullopt);
}

void setDiscountModeFresh(RecordFormModel& form, qint64 fieldId, const QString& mode) {
  // Choosing the mode that is already on must keep the typed figure, so the clearing below runs
  // just for a real change.
  if (form.discountMode(fieldId) == mode) return;
  form.setDiscountMode(fieldId, mode);
  form.setAmount(fieldId, 0);
  form.setDiscountPercent(fieldId, QString());
}

QString strategyLabel(const QString& strategy) {
  if (strategy == QLatin1String("last_price")) return QStringLiteral("Último Preço");
  if (strategy == QLatin1String("manual")) return QStringLiteral("Manual (sem alteração)");
  // An unknown strategy is labelled as the weighted average, which is also what computeNewCost()
  // falls back to, so the label and the calculation agree.
  return QStringLiteral("Custo Médio Ponderado");
}

qint64 computeNewCost(const QString& strategy, double currentStock, qint64 currentCost, double q, qint64 u) {
  if (strategy == QLatin1String("last_price")) return u;
  if (strategy == QLatin1String("manual")) return currentCost;
  const double total = currentStock + q;
  // Without a positive count there is nothing to share the worth over, as when 5 units enter a
  // stock of -5; the entry's own cost is taken. Written as a negation so that a NaN count ends
  // here too.
  if (!(total > 0)) return u;
  // The worth of both lots in cents, each a till line, shared over the new count.
  const qint64 worth = money::addCents(money::lineTotalCents(currentStock, currentCost), money::lineTotalCents(q, u));
  // 10 units at 500 cents and 5 at 800 are worth 5000 + 4000 = 9000, which over 15 units makes a
  // new cost of 600.
  return money::scaleCents(worth, 1.0 / total);
}

const QList<UnitGroup>& unitCatalogue() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const QList<UnitGroup> catalogue{
      {QStringLiteral("Unidades Básicas"),
       {QStringLiteral("Unidade (un)"), QStringLiteral("Peça (pç)"), QStringLiteral("Par"), QStringLiteral("Cento"),
        QStringLiteral("Dúzia (dz)")}},
      {QStringLiteral("Peso e Massa"),
       {QStringLiteral("Quilograma (kg)"), QStringLiteral("Grama (g)"), QStringLiteral("Miligrama (mg)"),
        QStringLiteral("Tonelada (t)")}},
      {QStringLiteral("Volume e Líquidos"),
       {QStringLiteral("Litro (L)"), QStringLiteral("Mililitro (ml)"), QStringLiteral("Galão (gal)"),
        QStringLiteral("Lata (lt)"), QStringLiteral("Garrafa (gf)"), QStringLiteral("Frasco (fr)"),
        QStringLiteral("Balde (bd)"), QStringLiteral("Tambor (tb)")}},
      {QStringLiteral("Dimensões e Área"),
       {QStringLiteral("Metro (m)"), QStringLiteral("Centímetro (cm)"), QStringLiteral("Milímetro (mm)"),
        QStringLiteral("Metro Quadrado (m²)"), QStringLiteral("Metro Cúbico (m³)")}},
      {QStringLiteral("Embalagens e Atacado"),
       {QStringLiteral("Caixa (cx)"), QStringLiteral("Pacote (pct)"), QStringLiteral("Fardo (fd)"),
        QStringLiteral("Saco (sc)"), QStringLiteral("Rolo"), QStringLiteral("Kit"), QStringLiteral("Conjunto (cj)"),
        QStringLiteral("Cartela (crt)")}},
  };
  return catalogue;
}

// Picks at most one input to change, by the mode and by where the user is typing, so the focused
// input is not overwritten while it is being typed in, except for a kit in margin mode. An unset
// member of the result means that input stays as it is.
PricingResult computePricing(const PricingInput& in) {
  PricingResult out;
  const qint64 c = in.cost;
  // The margin is a share of the sale price: the same gross-up as a percentage fee.
  auto saleFromMargin = [&] {
    // A cost of 6000 at a margin of 40% sells for 6000 / 0.6 = 10000. From 100% up no price can
    // satisfy the margin, so the sale is left alone.
    if (in.margin < 100.0) out.sale = money::priceWithFeesCents(c, 0, in.margin);
  };
  auto marginOfSale = [&] {
    // Divides by the sale, so the callers below first make sure that the cost is above 0 and under
    // the sale. A cost of 6000 and a sale of 10000 give "40,00".
    return decimalComma((1.0 - static_cast<double>(c) / static_cast<double>(in.sale)) * 100.0);
  };
  if (in.marginMode && (in.focus == PricingFocus::Margin || in.isKit)) {
    if (c > 0) saleFromMargin();
  } else if (!in.marginMode && in.focus == PricingFocus::Sale) {
    // A sale at or below the cost empties the margin text, whereas typing such a cost, further
    // down, leaves the text as it was.
    out.marginText = c > 0 && c < in.sale ? marginOfSale() : QString();
  } else if (in.focus == PricingFocus::Cost && c > 0) {
    if (in.marginMode) saleFromMargin();
    else if (c < in.sale) out.marginText = marginOfSale();
  } else if (in.isKit && !in.marginMode && in.focus != PricingFocus::Sale && c > 0 && in.margin == 0.0) {
    // Reached with the focus on the margin or on no input, because a positive cost with the focus
    // on it was handled above.
    out.deferredKitSale = true;
  }
  return out;
}

double marginPercent(qint64 cost, qint64 sale, std::optional<qint64> finalPrice) {
  auto marginOn = [cost](qint64 price) {
    return static_cast<double>(price - cost) / static_cast<double>(price) * 100.0;
  };
  const qint64 price = finalPrice.value_or(sale);
  // A price below the cost gives a negative margin: a cost of 12000 on a price of 10000 is -20.
  if (price > 0 && cost > 0) return marginOn(price);
  // Falls back to the plain sale when the final price is 0 or less.
  return cost > 0 && sale > 0 ? marginOn(sale) : 0.0;
}

qint64 stockValueCents(double quantity, qint64 unitCost) { return money::lineTotalCents(quantity, unitCost); }

// The outer optional says whether anything changed; a removed single choice therefore returns a
// set optional that holds a default FormValue, not none.
std::optional<FormValue> applyOptionChangeToFormValue(const FormValue& value, const QString& oldText,
                                                      const std::optional<QString>& newText, bool multi) {
  if (multi) {
    const auto* list = std::get_if<QStringList>(&value);
    if (!list || !list->contains(oldText)) return std::nullopt;
    QStringList next = *list;
    next.removeAll(oldText);
    // A renamed option moves to the end of the list: A, B with A renamed to C becomes B, C. If the
    // new name is already chosen, the two merge into one entry.
    if (newText && !next.contains(*newText)) next << *newText;
    return FormValue(next);
  }
  const auto* text = std::get_if<QString>(&value);
  if (!text || *text != oldText) return std::nullopt;
  return newText ? FormValue(*newText) : FormValue();
}

bool isValidEmail(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,}$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return text.isEmpty() || pattern.match(text).hasMatch();
}

std::optional<QUrl> openableLink(const QString& text) {
  QString t = text.trimmed();
  // A text that names a scheme of its own (javascript:, file:, mailto:...) is not a web
  // address with its scheme left out; "host:8080" is.
  static const QRegularExpression ownScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
  if (!t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    // Also turns away "http:host" without the slashes, since it names a scheme but misses the
    // prefixes tested above.
    if (ownScheme.match(t).hasMatch()) return std::nullopt;
    t.prepend(QStringLiteral("https://"));
  }
  // Strict mode makes malformed text invalid instead of having Qt repair it, so the address opened
  // is the one that was typed.
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

QString digitsOnly(const QString& text) {
  QString out;
  // Compares with the ASCII range because QChar::isDigit() would also let in the digits of other
  // scripts.
  for (const QChar ch : text)
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) out += ch;
  return out;
}

QString maskCep(const QString& text) {
  const QString d = digitsOnly(text).left(8);
  // The dash appears with the sixth digit, so the mask works during typing: "12345" stays as it is
  // and "123456" becomes "12345-6".
  return d.size() > 5 ? d.left(5) + QLatin1Char('-') + d.mid(5) : d;
}

// Text that does not fit the pattern gives an invalid QDate, so callers have to test isValid().
// dateText() turns such a date into an empty string.
QDate readDateText(const QString& text) { return QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy")); }

QString dateText(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

std::optional<QTime> readTimeText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  // Parts after the second are ignored, so "14:30:59" reads as 14:30.
  if (parts.size() < 2) return std::nullopt;
  bool okH = false, okM = false;
  const int h = parts.at(0).trimmed().toInt(&okH);
  const int m = parts.at(1).trimmed().toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  const QTime t(h, m);
  // Whole numbers outside the clock, such as 25:00, are caught here.
  if (!t.isValid()) return std::nullopt;
  return t;
}

QString timeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm")); }

}  // namespace brivanta::record_editor
