#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "models/rows/category.h"
#include "models/rows/financial_summary.h"
#include "models/rows/transaction.h"
#include "screens/annual_summary/monthly_flow.h"

namespace brivanta {
class AppServices;
class FinanceStore;
class LoadStatus;
class FinanceService;
class FinancialCategoryService;
}  // namespace brivanta

namespace brivanta::screens {

namespace summary {

// Below this width the summary takes its narrow shape.
inline constexpr int kNarrowBelow = 900;

// The figures of a year without data.
AnnualSummary emptySummary(int year);
// The goal chip: realised income over the goal (0 without a goal above 0).
double goalRatio(qint64 incomeCents, qint64 goalCents);
// Above 1 the year's income has passed the goal and the chip turns to the expense colour.
inline bool goalExceeded(double ratio) { return ratio > 1.0; }
// The goal field's text read by the application's money rule; nothing when it is not a number.
std::optional<qint64> parseGoal(const QString& text);
// "81000,00"
QString goalStartText(qint64 cents);
// "Janeiro" .. "Dezembro".
QString monthName(int month);
// A top movement: its title and its detail line.
QString topTitle(const TransactionRow& t);
QString topDetail(const TransactionRow& t);

}  // namespace summary

// The annual summary apart from its widgets: the selected year, month and tab, the year's
// figures (its top movements picked by the backend), the goal and the rows of the months the
// monthly tab has shown, read one month at a time. Loads may overlap; only the newest one
// applies its result. With the app's FinanceStore the years read are kept between visits, and
// a load reads only a year the store no longer holds.
class AnnualSummaryState : public QObject {
  Q_OBJECT
 public:
  AnnualSummaryState(AppServices* services, QString workspaceId, QObject* parent = nullptr);
  ~AnnualSummaryState() override;

  // Where the years read are kept between visits; set before the first load.
  void setStore(FinanceStore* store);

  QString workspaceId() const { return m_workspaceId; }
  int year() const { return m_year; }
  int month() const { return m_month; }
  int tab() const { return m_tab; }
  bool loading() const { return m_loading; }
  // Whether the figures shown are the year's as read; a failed read shows there, never as zeros.
  LoadStatus* loadStatus() const { return m_status; }
  const AnnualSummary& summary() const { return m_summary; }
  qint64 revenueGoal() const { return m_goal; }
  // The selected month's rows, in ledger order (none until that month is read).
  const QList<TransactionRow>& transactions() const { return m_transactions; }
  const QList<CategoryRow>& categories() const { return m_categories; }
  const QList<SubcategoryRow>& subcategories() const { return m_subcategories; }
  QList<CategoryRow> categoriesOfType(const QString& type) const;

  // The selected month's rows, in ledger order, and their figures (computed when the month or
  // the data change).
  QList<TransactionRow> monthlyTx() const { return m_transactions; }
  const summary::MonthFigures& monthFigures() const { return m_monthFigures; }

  // Quietly: the figures shown stay until the new ones replace them (a remote change).
  QCoro::Task<void> loadData(bool quietly = false);
  void changeYear(int delta);
  // Moves the month; crossing a year end changes the year and reloads. A month of the loaded
  // year not read yet is read first: monthChanged comes with its figures.
  void changeMonth(int delta);
  void setTab(int tab);
  // Selects a month and year without loading a year (tests); a month of the loaded year is read
  // as changeMonth reads it.
  void setMonth(int month, int year);
  // Stores the goal and reloads; throws AppError.
  QCoro::Task<void> saveGoal(qint64 cents);

  // Index of a ledger by effective month: the key is year * 12 + month - 1.
  static QHash<int, QList<int>> indexByMonth(const QList<TransactionRow>& transactions);

 signals:
  void changed();
  void monthChanged();
  void tabChanged();
  void loadFailed(const QString& message);

 private:
  void recomputeMonth();
  // Whether the selected month's rows are held.
  bool hasMonth() const { return m_monthsYear == m_year && m_months.contains(m_month); }
  // Shows the selected month: at once when held, else once read.
  void showMonth();
  QCoro::Task<void> loadMonth();

  std::shared_ptr<FinanceService> m_financial;
  std::shared_ptr<FinancialCategoryService> m_categoryService;
  LoadStatus* m_status = nullptr;
  QPointer<FinanceStore> m_store;
  QString m_workspaceId;
  int m_year;
  int m_month;
  int m_tab = 0;
  bool m_loading = true;
  AnnualSummary m_summary;
  qint64 m_goal;
  QList<TransactionRow> m_transactions;
  // The rows of the months of `m_monthsYear` read so far, by month (1-12).
  QHash<int, QList<TransactionRow>> m_months;
  int m_monthsYear = 0;
  QSet<int> m_monthReads;  // months being read by this generation of loads
  QList<CategoryRow> m_categories;
  QList<SubcategoryRow> m_subcategories;
  summary::MonthFigures m_monthFigures;
  int m_generation = 0;
};

}  // namespace brivanta::screens
