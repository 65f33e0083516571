#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "models/rows/transaction.h"
#include "models/workspace_fee.h"
#include "utils/money_ops.h"

// The launch dialog's state by concern: the lines with the fees and the figures they make, the
// settings of the launch, and the partial launch over them. LaunchTransactionState owns the
// parts and runs what crosses them (the load, the rows a launch inserts). A part calls `notify`
// after each change the view must draw.
namespace brivanta::finance_launch {

enum class ItemKind { valor, taxa, desconto, stockSale, stockCost };

// One launchable line read out of the document. Money is in cents; a tax line holds its
// percentage instead.
struct ExtractedItem {
  QString label;
  qint64 amountCents = 0;
  double percent = 0.0;  // tax lines only
  ItemKind kind = ItemKind::valor;
  std::optional<QString> note;
  bool isPercent = false;

  bool operator==(const ExtractedItem&) const = default;
};

// A line with the switches the user flips on it.
struct LaunchLine {
  ExtractedItem item;
  bool selected = false;
  bool income = false;
  bool expense = false;
};

enum class LaunchMode { Unica, Parcelada, FixaMensal };

// Installment plans stop here, as the ledger's do.
inline constexpr int kMaxInstallments = 700;

// "10", "12.5": no decimals when whole, else one.
QString percentText(double value);

// The document's lines and the workspace fees, each with its switches, and the figures they
// make (cents): income values and stock sales make the subtotal, each selected rate its share
// of it, the selected discounts come off, the selected fees are taken on what is left.
class LaunchLines {
 public:
  LaunchLines(QList<WorkspaceFee> fees, std::function<void()> notify);

  const QList<LaunchLine>& all() const { return m_lines; }
  // The lines read at the load, replacing any before.
  void reset(QList<LaunchLine> lines) { m_lines = std::move(lines); }
  void setSelected(int index, bool on);
  // Income and expense switch only on a selected line.
  void setIncome(int index, bool on);
  void setExpense(int index, bool on);
  const QList<WorkspaceFee>& fees() const { return m_fees; }
  const QList<bool>& feeSelected() const { return m_feeSelected; }
  void setFeeSelected(int index, bool on);

  money::DocumentFigures figures() const;
  qint64 subtotal() const;
  qint64 effectiveTaxAmount(const ExtractedItem& item) const;
  qint64 taxTotal() const;
  qint64 discountTotal() const;
  // The one fee row's amount in the total (percent of subtotal + taxes - discounts).
  qint64 feeAmount(int index) const;
  qint64 workspaceFeeTotal() const;
  qint64 total() const;
  qint64 saidaValorTotal() const;
  qint64 stockCostTotal() const;
  QList<ExtractedItem> selectedCostItems() const;
  // A selected line that adds to the income: a value marked income, a rate or a stock sale.
  bool countsAsIncome(int index) const;
  // The income by label (fees by their names, repeated labels summed); none when empty.
  std::optional<Breakdown> breakdown() const;

 private:
  QList<WorkspaceFee> m_fees;
  std::function<void()> m_notify;
  QList<LaunchLine> m_lines;
  QList<bool> m_feeSelected;
};

// How the rows are launched: their description, dates and payment, one row or a plan of
// installments or fixed months, and whether the lines go as one grouped row.
class LaunchSettings {
 public:
  // Every date starts at `today`.
  LaunchSettings(QString description, QDate today, std::function<void()> notify);

  QString description() const { return m_description; }
  void setDescription(const QString& text);
  QDate issueDate() const { return m_issueDate; }
  void setIssueDate(QDate date);
  QDate dueDate() const { return m_dueDate; }
  void setDueDate(QDate date);
  bool isPaid() const { return m_paid; }
  void setPaid(bool paid);
  QDate paymentDate() const { return m_paymentDate; }
  void setPaymentDate(QDate date);
  std::optional<QString> paymentMethod() const { return m_paymentMethod; }
  // Empty text: none.
  void setPaymentMethod(const QString& method);
  LaunchMode mode() const { return m_mode; }
  void setMode(LaunchMode mode);
  int totalInstallments() const { return m_totalInstallments; }
  int startInstallment() const { return m_startInstallment; }
  // The typed texts; unreadable text gives 2 (total) or 1 (start); the total is held to 1..700.
  void setTotalInstallmentsText(const QString& text);
  void setStartInstallmentText(const QString& text);
  bool amountIsTotal() const { return m_amountIsTotal; }
  void setAmountIsTotal(bool divide);
  bool isGrouped() const { return m_grouped; }
  void setGrouped(bool grouped);
  // How many rows per group the mode makes (0..700).
  int forecastCount() const;

 private:
  std::function<void()> m_notify;
  QString m_description;
  QDate m_issueDate;
  QDate m_dueDate;
  bool m_paid = false;
  QDate m_paymentDate;
  std::optional<QString> m_paymentMethod;
  LaunchMode m_mode = LaunchMode::Unica;
  int m_totalInstallments = 2;
  int m_startInstallment = 1;
  bool m_amountIsTotal = true;
  bool m_grouped = true;
};

// A part of the grouped income launched now, typed as an amount or as a share of the total;
// each field rewrites the other.
class LaunchPartial {
 public:
  LaunchPartial(const LaunchLines* lines, const LaunchSettings* settings, std::function<void()> notify);

  bool isOn() const { return m_on; }
  // Turning it on with no amount yet proposes half the total.
  void setOn(bool on);
  qint64 cents() const { return m_cents; }
  QString valueText() const { return m_valueText; }
  QString percentText() const { return m_percentText; }
  // Each field sets the amount and rewrites the other field (never itself).
  void onValueChanged(const QString& text);
  void onPercentChanged(const QString& text);
  bool available() const;
  // The income a launch takes: the part when it applies (on, grouped, within the total), else
  // the whole total.
  qint64 effectiveIncomeTotal() const;

 private:
  const LaunchLines* m_lines;
  const LaunchSettings* m_settings;
  std::function<void()> m_notify;
  bool m_on = false;
  qint64 m_cents = 0;
  QString m_valueText;
  QString m_percentText;
};

}  // namespace brivanta::finance_launch
