#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include "models/rows/category.h"
#include "models/rows/transaction.h"

namespace brivanta::screens::summary {

// One side (income or expense) of a month's paid movements by category, in cents.
struct SideFigures {
  qint64 paidTotal = 0;
  QHash<qint64, qint64> categoryTotals;   // by category id
  qint64 uncategorised = 0;               // paid rows without a category
  bool hasUncategorised = false;
  QHash<QString, qint64> subcategoryTotals;  // "<category id>_<subcategory id>", "null" for an absent id
};

// A month of the ledger: totals over every row, the category split over the paid ones.
struct MonthFigures {
  qint64 income = 0;
  qint64 expense = 0;
  qint64 paidIncome = 0;
  qint64 paidExpense = 0;
  SideFigures incomeSide;
  SideFigures expenseSide;
  int transactionCount = 0;
};

// The key of a subcategory total.
QString subcategoryKey(std::optional<qint64> categoryId, std::optional<qint64> subcategoryId);

// The figures of the rows at `indices` of `transactions` (one month's rows).
MonthFigures computeMonthFigures(const QList<TransactionRow>& transactions, const QList<int>& indices);

// The categories of a side that carry a total, largest total first (ties keep their order).
QList<CategoryRow> shownCategories(const QList<CategoryRow>& sideCategories, const SideFigures& side);

// A category's colour text: "#RRGGBB" opaque, "#AARRGGBB" with its own alpha; unreadable text
// grey. Empty text reads as a fully transparent colour.
QColor catHexColor(const QString& text);

// The short amount under a chart column: "-", "999", "1,5k", "2,5M".
QString fmtK(qint64 cents);

// One node of a flow diagram.
struct SNode {
  QString label;
  QColor color;
  double top = 0;
  double height = 0;
  int parentIndex = 0;
};

// Where the nodes of one side's flow diagram sit: the total, its categories and their
// subcategories. Computed when the month changes, never while painting.
struct SankeyLayout {
  QList<SNode> totalNodes;
  QList<SNode> categoryNodes;
  QList<SNode> subcategoryNodes;
  double height = 20;

  static SankeyLayout compute(const QHash<qint64, qint64>& categoryTotals,
                              const QHash<QString, qint64>& subcategoryTotals,
                              const std::function<QColor(const QString&)>& colorOf,
                              const QList<CategoryRow>& shownCategories, bool isNarrow,
                              const QList<SubcategoryRow>& subcategories, qint64 paidTotal, qint64 uncategorised,
                              const QColor& sideColor, const QColor& neutralColor);
};

}  // namespace brivanta::screens::summary
