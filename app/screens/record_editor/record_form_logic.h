#pragma once

// The record form's figures and text rules, without widgets: totals, fees, pricing, stock
// costs, option changes and the checks of the typed kinds.

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QUrl>

#include <optional>

#include "models/stock_info.h"
#include "models/workspace_fee.h"
#include "screens/record_editor/record_form_model.h"

namespace brivanta::record_editor {

// A decimal typed with a comma or a point; 0 when it does not read.
double decimalOrZero(const QString& text);
// "5,00%": two decimals, decimal comma.
QString percentLabel(double percent);
// "R$ 1234,50": two decimals, decimal comma, no thousands separators.
QString plainMoney(qint64 cents);
// "28,57": two decimals, decimal comma.
QString decimalComma(double value);

// --- the summary --------------------------------------------------------------------------

// Amounts in cents.
struct RateInput {
  bool present = false;
  bool amountMode = false;
  QString percentText;
  qint64 amount = 0;
};
struct DiscountInput {
  bool present = false;
  bool percentMode = false;
  qint64 amount = 0;
  QString percentText;
};
// Every figure in cents: a percentage surcharge is that share of the subtotal and a percentage
// discount is taken on the surcharged total, each rounded half away from zero to the cent.
struct SummaryFigures {
  qint64 subtotal = 0;
  qint64 rateAmount = 0;
  QString rateLabel = QStringLiteral("0,00%");
  qint64 withRate = 0;
  qint64 discount = 0;
  qint64 total = 0;
  // What the "Total" row shows.
  qint64 shownTotal() const { return discount > 0 ? total : (withRate > 0 ? withRate : subtotal); }
};
SummaryFigures computeSummary(qint64 subtotal, const RateInput& rate, const DiscountInput& discount);
// The figures of the form: its subtotal, the first surcharge and the first discount.
SummaryFigures formSummary(const RecordTypeInfo& info, const RecordFormModel& form,
                           const QList<WorkspaceFee>& workspaceFees);
// What the document's transactions are measured against: what the client pays, the summary's
// total (its surcharge in, its discount out), not the subtotal.
qint64 documentTotalCents(const RecordTypeInfo& info, const RecordFormModel& form,
                          const QList<WorkspaceFee>& workspaceFees);

// --- workspace fees -----------------------------------------------------------------------

std::optional<WorkspaceFee> findFee(const QList<WorkspaceFee>& fees, const std::optional<QString>& id);
// "2.5%" or "R$ 10,00".
QString feeShortForm(const WorkspaceFee& fee);
// "Cartão 3.50%" or "Frete R$ 2.00", as the preview and the tooltip name a linked fee.
QString feeLabel(const WorkspaceFee& fee);
// What the fee adds to an amount, in cents.
qint64 feeAmount(const WorkspaceFee& fee, qint64 amountCents);

// A surcharge field takes a fee as its preset (none clears it): a percentage fee fills the
// percentage ("2.50"), a fixed fee the amount, each switching the mode to match.
void applyRatePreset(RecordFormModel& form, qint64 fieldId, const std::optional<WorkspaceFee>& fee);
// Switching a surcharge's or a discount's mode starts it from nothing.
void switchRateMode(RecordFormModel& form, qint64 fieldId);
void setDiscountModeFresh(RecordFormModel& form, qint64 fieldId, const QString& mode);

// --- stock --------------------------------------------------------------------------------

QString strategyLabel(const QString& strategy);
// The unit cost in cents after an entry of q units at u cents, from Q units at C cents.
qint64 computeNewCost(const QString& strategy, double currentStock, qint64 currentCost, double q, qint64 u);

struct UnitGroup {
  QString name;
  QStringList units;
};
const QList<UnitGroup>& unitCatalogue();

enum class PricingFocus { None, Cost, Margin, Sale };
struct PricingInput {
  bool marginMode = false;
  bool isKit = false;
  qint64 cost = 0;  // cents; the kit's cost for a kit
  qint64 sale = 0;  // cents
  double margin = 0.0;
  PricingFocus focus = PricingFocus::None;
};
struct PricingResult {
  std::optional<qint64> sale;         // a new sale value in cents
  std::optional<QString> marginText;  // a new margin text ("" empties it)
  bool deferredKitSale = false;       // one frame later the sale takes the kit's cost
};
// What typing in the cost, margin or sale input changes in the others.
PricingResult computePricing(const PricingInput& in);
// The margin on the price the item sells for, with its fees when they are applied
// (`finalPrice`), in percent of that price; 0 unless the cost and the price are above 0.
double marginPercent(qint64 cost, qint64 sale, std::optional<qint64> finalPrice);
// What the stock is worth: the quantity at the unit cost, to the cent.
qint64 stockValueCents(double quantity, qint64 unitCost);

// --- options ------------------------------------------------------------------------------

// The form value after an option was renamed (`newText` set) or removed; none when it stays.
std::optional<FormValue> applyOptionChangeToFormValue(const FormValue& value, const QString& oldText,
                                                      const std::optional<QString>& newText, bool multi);

// --- typed kinds --------------------------------------------------------------------------

bool isValidEmail(const QString& text);
// The address a `url` field opens: "https://" in front when it has no web scheme; only web
// addresses with a host, whatever case the scheme is typed in. None when it may not open.
std::optional<QUrl> openableLink(const QString& text);
QString digitsOnly(const QString& text);
// "#####-###" over the first 8 digits.
QString maskCep(const QString& text);
QDate readDateText(const QString& text);
QString dateText(const QDate& date);
// None unless the text has two whole-number parts around ":".
std::optional<QTime> readTimeText(const QString& text);
QString timeText(const QTime& time);

}  // namespace brivanta::record_editor
