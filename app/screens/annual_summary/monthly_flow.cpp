/*
 * Turns one month's rows into totals and then into the geometry of the category flow diagram.
 * computeMonthFigures sums all rows and splits the paid ones by side, category and subcategory;
 * shownCategories picks and orders the categories, and SankeyLayout::compute stacks them as nodes
 * from top to bottom. Amounts stay in integer cents until the layout scales them to heights.
 */
#include "screens/annual_summary/monthly_flow.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "theme/finance_colors.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::screens::summary {

using namespace Qt::StringLiterals;

// Category 7 with subcategory 12 gives "7_12", and without one "7_null". Writing and looking up
// totals both go through this function, so the format has to change for both at once.
QString subcategoryKey(std::optional<qint64> categoryId, std::optional<qint64> subcategoryId) {
  return (categoryId ? QString::number(*categoryId) : u"null"_s) + u'_' +
         (subcategoryId ? QString::number(*subcategoryId) : u"null"_s);
}

namespace {

void addPaid(SideFigures& side, const TransactionRow& t) {
  side.paidTotal = money::addCents(side.paidTotal, t.amountCents);
  if (t.categoryId) {
    // value() gives 0 for a category not seen yet, so its first row starts the sum.
    side.categoryTotals[*t.categoryId] = money::addCents(side.categoryTotals.value(*t.categoryId), t.amountCents);
  } else {
    side.uncategorised = money::addCents(side.uncategorised, t.amountCents);
    side.hasUncategorised = true;
  }
  const QString key = subcategoryKey(t.categoryId, t.subcategoryId);
  side.subcategoryTotals[key] = money::addCents(side.subcategoryTotals.value(key), t.amountCents);
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(alpha);
  return colour;
}

}  // namespace

// Unpaid rows count in income and expense but not in the sides. A row of any other type adds only
// to transactionCount.
MonthFigures computeMonthFigures(const QList<TransactionRow>& transactions, const QList<int>& indices) {
  MonthFigures m;
  m.transactionCount = int(indices.size());
  for (int i : indices) {
    const TransactionRow& t = transactions[i];
    if (t.type == TransactionType::entrada) {
      m.income = money::addCents(m.income, t.amountCents);
      if (t.isPaid) {
        m.paidIncome = money::addCents(m.paidIncome, t.amountCents);
        addPaid(m.incomeSide, t);
      }
    } else if (t.type == TransactionType::saida) {
      m.expense = money::addCents(m.expense, t.amountCents);
      if (t.isPaid) {
        m.paidExpense = money::addCents(m.paidExpense, t.amountCents);
        addPaid(m.expenseSide, t);
      }
    }
  }
  return m;
}

QList<CategoryRow> shownCategories(const QList<CategoryRow>& sideCategories, const SideFigures& side) {
  QList<CategoryRow> shown;
  for (const CategoryRow& c : sideCategories)
    if (side.categoryTotals.contains(c.id)) shown.append(c);
  std::stable_sort(shown.begin(), shown.end(), [&side](const CategoryRow& a, const CategoryRow& b) {
    return side.categoryTotals.value(a.id) > side.categoryTotals.value(b.id);
  });
  return shown;
}

QColor catHexColor(const QString& text) { return theme::storedColour(text); }

QString fmtK(qint64 cents) { return cents == 0 ? u"-"_s : numbers::formatShortAmount(cents); }

SankeyLayout SankeyLayout::compute(const QHash<qint64, qint64>& categoryTotals,
                                   const QHash<QString, qint64>& subcategoryTotals,
                                   const std::function<QColor(const QString&)>& colorOf,
                                   const QList<CategoryRow>& shownCategories, bool isNarrow,
                                   const QList<SubcategoryRow>& subcategories, qint64 paidTotal,
                                   qint64 uncategorised, const QColor& sideColor, const QColor& neutralColor) {
  SankeyLayout layout;
  // Without a paid total there is nothing to scale by; the early return also avoids a division by
  // zero.
  if (paidTotal <= 0) {
    layout.height = 20;
    return layout;
  }
  constexpr double kMin = 18, kGap = 10, kCategoryGap = 18;
  // Pixels per cent. In the wide shape a paid total of 100000 cents gives 0.0029, so 25000 cents
  // are 72.5 high, while 1000 cents would be 2.9 and are raised to kMin.
  const double k = (isNarrow ? 210.0 : 290.0) / double(paidTotal);
  double y = 10;
  for (const CategoryRow& c : shownCategories) {
    const qint64 total = categoryTotals.value(c.id);
    if (total <= 0) continue;
    const QColor colour = colorOf(c.color);
    // The position this category takes when it is appended below; its subcategories carry it as
    // parentIndex.
    const int index = int(layout.categoryNodes.size());
    QList<std::pair<const SubcategoryRow*, qint64>> drawn;
    for (const SubcategoryRow& s : subcategories) {
      if (s.categoryId != c.id) continue;
      const qint64 subTotal = subcategoryTotals.value(subcategoryKey(c.id, s.id));
      if (subTotal > 0) drawn.append({&s, subTotal});
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    double height = 0;
    if (!drawn.isEmpty()) {
      double sy = y;
      qint64 covered = 0;
      QList<SNode> nodes;
      for (const auto& [sub, subTotal] : drawn) {
        covered += subTotal;
        nodes.append({sub->name, withAlpha(colour, 0.6), 0,
                      std::max(double(subTotal) * k, kMin), index});
      }
      const qint64 rest = total - covered;
      // What the subcategories leave uncovered gets an unlabelled node if it exceeds half a
      // percent of the category. Of 25000 cents, a rest of 100 is left out and one of 200 is
      // drawn, without the minimum height.
      if (double(rest) > 0.005 * double(total))
        nodes.append({QString(), withAlpha(colour, 0.3), 0,
                      double(rest) * k, index});
      for (int i = 0; i < nodes.size(); ++i) {
        nodes[i].top = sy;
        sy += nodes[i].height + (i + 1 < nodes.size() ? kGap : 0);
        height += nodes[i].height;
      }
      // The category spans its subcategories and the gaps between them: heights 40 and 30 make 80.
      height += kGap * double(nodes.size() - 1);
      layout.subcategoryNodes.append(nodes);
    } else {
      height = std::max(double(total) * k, kMin);
    }
    layout.categoryNodes.append({c.name, colour, y, height, 0});
    y += height + kCategoryGap;
  }
  if (uncategorised > 0) {
    const double height = std::max(double(uncategorised) * k, kMin);
    layout.categoryNodes.append({u"Sem categoria"_s, neutralColor, y, height, 0});
    y += height + kCategoryGap;
  }
  // Takes back the gap added after the last node.
  if (!layout.categoryNodes.isEmpty()) y -= kCategoryGap;
  else y = 10;
  double sum = 0;
  for (const SNode& n : layout.categoryNodes) sum += n.height;
  // The total is as high as its categories without their gaps, and centred beside them. Categories
  // of 100 and 50 end at y = 178, so the total starts at 10 + (168 - 150) / 2 = 19.
  layout.totalNodes.append({QString(), sideColor, 10 + (y - 10 - sum) / 2, sum, 0});
  layout.height = y + 10;
  return layout;
}

}  // namespace brivanta::screens::summary
