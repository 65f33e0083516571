#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cmath>

#include "screens/annual_summary/monthly_flow.h"

namespace brivanta::screens::summary {

// "12.5%": the share times 100 with one decimal and a point.
QString shareText(double share);

// The year's realised income and expense by month as pairs of bars, with the month labels and
// short amounts under them. Hovering a bar shows its share of the month.
class MonthlyBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit MonthlyBarChart(QWidget* parent = nullptr);
  void setMonths(const std::array<qint64, 12>& income, const std::array<qint64, 12>& expense);
  void setColors(const QColor& income, const QColor& expense);
  // The bar under a point: month 0..11 and whether it is the income bar; -1 when none.
  std::pair<int, bool> barAt(const QPointF& pos) const;
  // The rectangle of one bar (empty for a zero value).
  QRectF barRect(int month, bool income) const;
  QString tooltipFor(int month, bool income) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  std::array<qint64, 12> m_income{};
  std::array<qint64, 12> m_expense{};
  qint64 m_max = 1;
  QColor m_incomeColor, m_expenseColor;
};

// One side's flow from its paid total through its categories to their subcategories.
class CategorySankey : public QWidget {
  Q_OBJECT
 public:
  explicit CategorySankey(QWidget* parent = nullptr);
  void setLayoutData(SankeyLayout layout);
  const SankeyLayout& layoutData() const { return m_layout; }
  QSize sizeHint() const override { return QSize(300, int(std::ceil(m_layout.height))); }
  // Column positions for a width: the category column and the subcategory column.
  static double categoryX(double width);
  static double subcategoryX(double width) { return width - 118; }
  // Paints the diagram into `painter` over a box of `width`.
  static void paintLayout(QPainter& painter, const SankeyLayout& layout, double width, const QFont& labelFont);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  SankeyLayout m_layout;
};

}  // namespace brivanta::screens::summary
