/*
 * Works out the money and the settings of a launch from the switches the user flips. The selected
 * lines go through one shared document calculation, and the subtotal, taxes, discounts, fees and
 * total are derived from it again on each call, with nothing cached. The partial launch holds
 * plain pointers to the lines and the settings and reads their current total and grouping, so both
 * must outlive it. Setters store the new state before they call the notify function, so a listener
 * that reads the figures back sees the change.
 */
#include "screens/finance_launch/launch_transaction_parts.h"

#include <algorithm>

#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;

namespace {

// isPercent decides which of the two fields counts; the other one is ignored.
money::Adjustment adjustmentOf(const ExtractedItem& item) {
  return item.isPercent ? money::Adjustment::ofPercent(item.percent)
                        : money::Adjustment::ofAmount(money::Money::fromCents(item.amountCents));
}

}  // namespace

// The share the partial payment is of the total, as its percentage field shows it ("12,5").
QString percentText(double value) { return numbers::formatNumber(value, 1); }

// --- lines ---------------------------------------------------------------------------------

LaunchLines::LaunchLines(QList<WorkspaceFee> fees, std::function<void()> notify)
    : m_fees(std::move(fees)), m_notify(std::move(notify)), m_feeSelected(m_fees.size(), false) {}

// An index outside the list changes nothing and sends no notification. The income and expense
// switches keep their state when a line is deselected, so selecting it again brings them back.
void LaunchLines::setSelected(int index, bool on) {
  if (index < 0 || index >= m_lines.size()) return;
  m_lines[index].selected = on;
  m_notify();
}

void LaunchLines::setIncome(int index, bool on) {
  if (index < 0 || index >= m_lines.size() || !m_lines[index].selected) return;
  m_lines[index].income = on;
  m_notify();
}

void LaunchLines::setExpense(int index, bool on) {
  if (index < 0 || index >= m_lines.size() || !m_lines[index].selected) return;
  m_lines[index].expense = on;
  m_notify();
}

void LaunchLines::setFeeSelected(int index, bool on) {
  if (index < 0 || index >= m_feeSelected.size()) return;
  m_feeSelected[index] = on;
  m_notify();
}

// Sorts the selected lines into amounts, surcharges and discounts. Stock costs, and values not
// marked as income, are left out, so they never move the subtotal or the base that percentages are
// taken on.
money::DocumentFigures LaunchLines::figures() const {
  money::DocumentInput in;
  for (const LaunchLine& l : m_lines) {
    if (!l.selected) continue;
    if (l.item.kind == ItemKind::stockSale || (l.item.kind == ItemKind::valor && l.income))
      in.amounts.append({money::Money::fromCents(l.item.amountCents), std::nullopt});
    else if (l.item.kind == ItemKind::taxa) in.surcharges.append(adjustmentOf(l.item));
    else if (l.item.kind == ItemKind::desconto) in.discounts.append(adjustmentOf(l.item));
  }
  return money::documentFigures(in);
}

qint64 LaunchLines::subtotal() const { return figures().subtotal.cents(); }

qint64 LaunchLines::effectiveTaxAmount(const ExtractedItem& item) const {
  if (!item.isPercent) return item.amountCents;
  // A discount's percentage is taken on the subtotal with its surcharges, as documentFigures takes it.
  const money::DocumentFigures f = figures();
  // With a subtotal of 200,00 and selected surcharges of 20,00, a 10% surcharge line gives 20,00
  // and a 10% discount line gives 22,00.
  return (item.kind == ItemKind::desconto ? f.withSurcharge : f.subtotal).percent(item.percent).cents();
}

qint64 LaunchLines::taxTotal() const { return figures().surcharge.cents(); }

qint64 LaunchLines::discountTotal() const { return figures().discount.cents(); }

qint64 LaunchLines::feeAmount(int index) const {
  if (index < 0 || index >= m_fees.size()) return 0;
  // A percentage fee is taken on what the client pays: the subtotal with its taxes, less discounts.
  const qint64 base = figures().total.cents();
  // The difference is the fee alone, and it is negative for a fee that lowers the price. The base
  // holds no other workspace fee, so selected fees do not compound on each other.
  return money::withFee(base, m_fees.at(index).rule()) - base;
}

qint64 LaunchLines::workspaceFeeTotal() const {
  qint64 sum = 0;
  for (int i = 0; i < m_feeSelected.size(); ++i)
    if (m_feeSelected.at(i)) sum = money::addCents(sum, feeAmount(i));
  return sum;
}

qint64 LaunchLines::total() const { return (figures().total + money::Money::fromCents(workspaceFeeTotal())).cents(); }

// A value marked both income and expense counts here and in the subtotal as well. Its amountCents
// can be summed directly because value lines are read as amounts, not percentages.
qint64 LaunchLines::saidaValorTotal() const {
  qint64 sum = 0;
  for (const LaunchLine& l : m_lines)
    if (l.selected && l.item.kind == ItemKind::valor && l.expense) sum = money::addCents(sum, l.item.amountCents);
  return sum;
}

qint64 LaunchLines::stockCostTotal() const {
  qint64 sum = 0;
  for (const ExtractedItem& i : selectedCostItems()) sum = money::addCents(sum, i.amountCents);
  return sum;
}

QList<ExtractedItem> LaunchLines::selectedCostItems() const {
  QList<ExtractedItem> out;
  for (const LaunchLine& l : m_lines)
    if (l.selected && l.item.kind == ItemKind::stockCost) out.append(l.item);
  return out;
}

// The index must be valid, as at() does not tolerate one out of range. The income switch matters
// for value lines alone: a selected rate or stock sale counts whatever that switch says.
bool LaunchLines::countsAsIncome(int index) const {
  const LaunchLine& l = m_lines.at(index);
  if (!l.selected) return false;
  if (l.item.kind == ItemKind::desconto || l.item.kind == ItemKind::stockCost) return false;
  if (l.item.kind == ItemKind::valor && !l.income) return false;
  return true;
}

std::optional<Breakdown> LaunchLines::breakdown() const {
  Breakdown out;
  // Looks the label up in a list instead of a map, so entries stay in the order they first appear.
  // Two lines with the same label worth 100,00 and 50,00 become one entry of 150,00.
  auto add = [&out](const QString& label, qint64 value) {
    for (auto& entry : out)
      if (entry.first == label) {
        entry.second += value;
        return;
      }
    out.append({label, value});
  };
  for (const LaunchLine& l : m_lines) {
    if (!l.selected || l.item.kind == ItemKind::stockCost) continue;
    if (l.item.kind == ItemKind::valor && !l.income) continue;
    qint64 value = l.item.amountCents;
    // Discounts go in as negative entries, so they offset the income labels beside them.
    if (l.item.kind == ItemKind::desconto) value = -effectiveTaxAmount(l.item);
    else if (l.item.kind == ItemKind::taxa) value = effectiveTaxAmount(l.item);
    if (value == 0) continue;
    add(l.item.label, value);
  }
  for (int i = 0; i < m_feeSelected.size(); ++i) {
    if (!m_feeSelected.at(i)) continue;
    const qint64 value = feeAmount(i);
    if (value <= 0) continue;
    QString name = m_fees.at(i).name;
    if (name.isEmpty()) name = u"Taxa"_s;
    add(name, value);
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

// --- settings ------------------------------------------------------------------------------

LaunchSettings::LaunchSettings(QString description, QDate today, std::function<void()> notify)
    : m_notify(std::move(notify)),
      m_description(std::move(description)),
      m_issueDate(today),
      m_dueDate(today),
      m_paymentDate(today) {}

void LaunchSettings::setDescription(const QString& text) {
  m_description = text;
  m_notify();
}
void LaunchSettings::setIssueDate(QDate date) {
  m_issueDate = date;
  m_notify();
}
void LaunchSettings::setDueDate(QDate date) {
  m_dueDate = date;
  m_notify();
}
void LaunchSettings::setPaid(bool paid) {
  m_paid = paid;
  m_notify();
}
void LaunchSettings::setPaymentDate(QDate date) {
  m_paymentDate = date;
  m_notify();
}
void LaunchSettings::setPaymentMethod(const QString& method) {
  m_paymentMethod = method.isEmpty() ? std::nullopt : std::optional(method);
  m_notify();
}
void LaunchSettings::setMode(LaunchMode mode) {
  m_mode = mode;
  m_notify();
}

void LaunchSettings::setTotalInstallmentsText(const QString& text) {
  const auto n = numbers::readTyped(numbers::Kind::Whole, text).units;
  m_totalInstallments = n ? int(std::clamp<qint64>(*n, 1, kMaxInstallments)) : 2;
  m_notify();
}

void LaunchSettings::setStartInstallmentText(const QString& text) {
  const auto n = numbers::readTyped(numbers::Kind::Whole, text).units;
  // The upper limit is one past the largest plan, so a start of 701 stays beyond a total of 700
  // and the plan comes out empty.
  m_startInstallment = n ? int(std::clamp<qint64>(*n, 1, kMaxInstallments + 1)) : 1;
  m_notify();
}

void LaunchSettings::setAmountIsTotal(bool divide) {
  m_amountIsTotal = divide;
  m_notify();
}
void LaunchSettings::setGrouped(bool grouped) {
  m_grouped = grouped;
  m_notify();
}

int LaunchSettings::forecastCount() const {
  switch (m_mode) {
    case LaunchMode::Parcelada:
      // A plan of 10 that starts at installment 3 gives 10 - 3 + 1 = 8 rows. A start past the
      // total would go to zero or below and is held at 0.
      return std::clamp(m_totalInstallments - m_startInstallment + 1, 0, kMaxInstallments);
    case LaunchMode::FixaMensal:
      // LaunchTransactionState::addPayloads has its own 12 for this mode; change both together or
      // the count will not match the rows.
      return 12;
    case LaunchMode::Unica:
      break;
  }
  return 1;
}

// --- partial -------------------------------------------------------------------------------

LaunchPartial::LaunchPartial(const LaunchLines* lines, const LaunchSettings* settings, std::function<void()> notify)
    : m_lines(lines), m_settings(settings), m_notify(std::move(notify)) {}

void LaunchPartial::setOn(bool on) {
  m_on = on;
  const qint64 t = m_lines->total();
  // An amount entered earlier is kept, so switching off and on again restores it. With a total of
  // 200,00 and no amount yet, the proposal is 100,00 and "50".
  if (on && m_cents <= 0 && t > 0) {
    m_cents = money::mulDivCents(t, 1, 2);
    m_valueText = numbers::storedText(numbers::Kind::Money, m_cents);
    m_percentText = u"50"_s;
  }
  m_notify();
}

void LaunchPartial::onValueChanged(const QString& text) {
  m_valueText = text;
  m_cents = numbers::readTyped(numbers::Kind::Money, text).units.value_or(0);
  const qint64 t = m_lines->total();
  // The percentage is cleared for an empty or unreadable amount, and a zero total is caught before
  // the division. Otherwise 25,00 of 200,00 shows as "12,5". That text is rounded for display,
  // while m_cents keeps the exact amount.
  if (m_cents <= 0) m_percentText.clear();
  else if (t <= 0) m_percentText = u"0"_s;
  else m_percentText = finance_launch::percentText(double(m_cents) * 100.0 / double(t));
  m_notify();
}

void LaunchPartial::onPercentChanged(const QString& text) {
  m_percentText = text;
  const numbers::Reading typed = numbers::readTyped(numbers::Kind::Percent, text);
  // Unreadable text counts as 0%, which also empties the amount field. Typing 12,5 over a total of
  // 200,00 sets 25,00.
  m_cents = money::percentOfCents(m_lines->total(), numbers::valueOf(numbers::Kind::Percent, typed.units.value_or(0)));
  m_valueText = m_cents > 0 ? numbers::storedText(numbers::Kind::Money, m_cents) : QString();
  m_notify();
}

bool LaunchPartial::available() const { return m_settings->isGrouped() && m_lines->total() > 0; }

qint64 LaunchPartial::effectiveIncomeTotal() const {
  const qint64 t = m_lines->total();
  // Checked against the current total on each call, since lines may change after the part was
  // typed. A part of 150,00 applies to a total of 200,00, but once deselected lines bring the
  // total down to 100,00 the whole 100,00 is used.
  if (m_on && m_settings->isGrouped() && t > 0 && m_cents > 0 && m_cents <= t) return m_cents;
  return t;
}

}  // namespace brivanta::finance_launch
