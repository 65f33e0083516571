/*
 * Draws the two charts of the summary with QPainter: paired income and expense bars for twelve
 * months, and the flow from a side's total through its categories to their subcategories. Setters
 * store the data, write a text version for screen readers and ask for a repaint. Painting and
 * mouse handling share the same geometry, barRect for the bars and the stored SankeyLayout with
 * the column positions for the flow, so tooltips follow what is drawn.
 */
#include "screens/annual_summary/summary_charts.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "utils/number_input.h"

namespace brivanta::screens::summary {

using namespace Qt::StringLiterals;
using theme::AppTheme;

QString shareText(double share) { return numbers::formatPercentFixed(share * 100.0, 1); }

namespace {

const QStringList& monthLabels() {
  static const QStringList labels{u"Jan"_s, u"Fev"_s, u"Mar"_s, u"Abr"_s, u"Mai"_s, u"Jun"_s,
                                  u"Jul"_s, u"Ago"_s, u"Set"_s, u"Out"_s, u"Nov"_s, u"Dez"_s};
  return labels;
}

// Room below the bars for three lines of 13 pixels, the month name and two amounts, starting 2
// pixels down: 41 of the 42 are used.
constexpr double kLabelsHeight = 42;

}  // namespace

// --- bar chart -----------------------------------------------------------------------------

MonthlyBarChart::MonthlyBarChart(QWidget* parent) : QWidget(parent) {
  setObjectName(u"monthlyBarChart"_s);
  // Without tracking, Qt sends move events only while a button is pressed, and hovering would show
  // no tooltip.
  setMouseTracking(true);
  setMinimumHeight(160);
}

void MonthlyBarChart::setMonths(const std::array<qint64, 12>& income, const std::array<qint64, 12>& expense) {
  m_income = income;
  m_expense = expense;
  m_max = 0;
  for (int i = 0; i < 12; ++i) m_max = std::max({m_max, income[i], expense[i]});
  // barRect divides by the maximum, so a year without movement must not leave it at 0.
  if (m_max == 0) m_max = 1;
  // What the bars draw, month by month, for a screen reader.
  static const QStringList names{u"Janeiro"_s, u"Fevereiro"_s, u"Março"_s,    u"Abril"_s,   u"Maio"_s,     u"Junho"_s,
                                 u"Julho"_s,   u"Agosto"_s,    u"Setembro"_s, u"Outubro"_s, u"Novembro"_s, u"Dezembro"_s};
  QStringList lines;
  for (int i = 0; i < 12; ++i)
    lines << names.at(i) + u": entradas "_s + money::formatMoney(income[i]) + u", saídas "_s +
                 money::formatMoney(expense[i]);
  setAccessibleName(u"Entradas e saídas por mês"_s);
  widgets::setAccessibleValue(this, lines.join(u'\n'));
  update();
}

void MonthlyBarChart::setColors(const QColor& income, const QColor& expense) {
  m_incomeColor = income;
  m_expenseColor = expense;
  update();
}

// At a width of 720 each month has 60 pixels and b is 18: the bar is capped at 12 and the gap is
// 3.6. January's centre is 30, so its income bar starts at 16.2 and its expense bar at 31.8. A
// value of 0 or less gives an empty rectangle, which painting and hit testing skip.
QRectF MonthlyBarChart::barRect(int month, bool income) const {
  const double w = width(), h = height() - kLabelsHeight;
  const double b = w / 12 * 0.3;
  const double bw = std::clamp(b, 4.0, 12.0);
  const double gap = 0.2 * b;
  const qint64 value = income ? m_income[month] : m_expense[month];
  if (value <= 0 || h <= 0) return {};
  double bh = h * double(value) / double(m_max);
  // A small amount beside a large maximum still gets a visible bar.
  if (bh < 2) bh = 2;
  const double centre = (month + 0.5) * w / 12;
  const double left = income ? centre - gap / 2 - bw : centre + gap / 2;
  return QRectF(left, h - bh, bw, bh);
}

// Income is tested first and wins where the widened edges of a pair overlap. A month of -1 means
// no bar was hit.
std::pair<int, bool> MonthlyBarChart::barAt(const QPointF& pos) const {
  for (int m = 0; m < 12; ++m)
    for (bool income : {true, false}) {
      const QRectF r = barRect(m, income);
      // A thin bar is hard to hit: a few pixels around it count.
      if (!r.isEmpty() && r.adjusted(-2, -2, 2, 0).contains(pos)) return {m, income};
    }
  return {-1, false};
}

// The share is taken of the month's income and expense together: 300 against 100 gives 0.75 for
// the income bar. The month indexes the arrays directly, so the -1 of barAt must not be passed in.
QString MonthlyBarChart::tooltipFor(int month, bool income) const {
  const qint64 i = m_income[month], e = m_expense[month];
  const double share = i + e == 0 ? 0.0 : double(income ? i : e) / double(i + e);
  return shareText(share);
}

void MonthlyBarChart::paintEvent(QPaintEvent*) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height() - kLabelsHeight;
  for (int m = 0; m < 12; ++m) {
    for (bool income : {true, false}) {
      const QRectF r = barRect(m, income);
      if (r.isEmpty()) continue;
      QPainterPath path;
      // Only the top corners are rounded, as the bar stands on the baseline. The radius stays
      // within half the width so the two curves cannot cross.
      const double radius = std::min(2.0, r.width() / 2);
      path.moveTo(r.bottomLeft());
      path.lineTo(r.left(), r.top() + radius);
      path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
      path.lineTo(r.right() - radius, r.top());
      path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
      path.lineTo(r.bottomRight());
      path.closeSubpath();
      p.fillPath(path, AppTheme::withOpacity(income ? m_incomeColor : m_expenseColor, 0.8));
    }
    const QRectF column(m * w / 12, h + 2, w / 12, 13);
    p.setFont(tt.labelSmall.withWeight(600).font());
    p.setPen(th.scheme.onSurfaceVariant);
    p.drawText(column, Qt::AlignCenter, monthLabels()[m]);
    // Figures this small only reach their colour in strokes of some weight. A month without
    // movement shows a dash in the secondary role, drawn as a rule on whole pixels: a typed
    // hyphen this small is a blurred stroke that never reaches its colour.
    QFont small = tt.labelSmall.withSize(10).withWeight(600).font();
    p.setFont(small);
    const auto figure = [&](const QRectF& box, qint64 cents, const QColor& colour) {
      if (cents > 0) {
        p.setPen(theme::legibleOn(colour, th));
        p.drawText(box, Qt::AlignCenter, fmtK(cents));
        return;
      }
      const QPointF c = box.center();
      // Rounded to whole pixels so that antialiasing does not spread the one-pixel rule over two
      // rows.
      p.fillRect(QRectF(std::round(c.x()) - 3, std::round(c.y()), 6, 1), th.scheme.onSurfaceVariant);
    };
    figure(column.translated(0, 13), m_income[m], m_incomeColor);
    figure(column.translated(0, 26), m_expense[m], m_expenseColor);
  }
}

void MonthlyBarChart::mouseMoveEvent(QMouseEvent* e) {
  const auto [month, income] = barAt(e->position());
  if (month < 0) QToolTip::hideText();
  else QToolTip::showText(e->globalPosition().toPoint(), tooltipFor(month, income), this);
}

// --- flow diagram --------------------------------------------------------------------------

CategorySankey::CategorySankey(QWidget* parent) : QWidget(parent) {
  setObjectName(u"categorySankey"_s);
  setMouseTracking(true);
}

void CategorySankey::setLayoutData(SankeyLayout layout) {
  m_layout = std::move(layout);
  // Rounded up so that a fractional height does not cut off the last row.
  setFixedHeight(int(std::ceil(m_layout.height)));
  // The diagram's labels, total first, each category with its subcategories, for a reader.
  QStringList lines;
  for (const SNode& t : m_layout.totalNodes) lines << t.label.simplified();
  for (int i = 0; i < m_layout.categoryNodes.size(); ++i) {
    QString line = m_layout.categoryNodes.at(i).label.simplified();
    QStringList subs;
    // parentIndex refers to the position in categoryNodes, so the loop index finds each category's
    // own subcategories.
    for (const SNode& sub : m_layout.subcategoryNodes)
      if (sub.parentIndex == i) subs << sub.label.simplified();
    if (!subs.isEmpty()) line += u" ("_s + subs.join(u"; "_s) + u')';
    lines << line;
  }
  // A name the owner has already given the diagram is kept.
  if (accessibleName().isEmpty()) setAccessibleName(u"Fluxo por categoria"_s);
  widgets::setAccessibleValue(this, lines.join(u'\n'));
  update();
}

// Centres the category column between the total's right edge at 16 and the subcategory column; 7
// is half a node's width. With subcategories at 416 it gives 209, leaving 193 pixels on either
// side.
double CategorySankey::categoryX(double width) { return (subcategoryX(width) + 16) / 2 - 7; }

namespace {

constexpr double kNodeWidth = 14;

// Fills a band of the same vertical thickness t at both ends. The control points lie halfway
// across at the height of each end, so the edges leave and arrive horizontally. Bands under half a
// pixel are skipped.
void drawFlow(QPainter& p, const QColor& from, const QColor& to, double x0, double y0, double x1, double y1,
              double t) {
  if (t < 0.5) return;
  const double m = x0 + (x1 - x0) / 2;
  QPainterPath path;
  path.moveTo(x0, y0);
  path.cubicTo(m, y0, m, y1, x1, y1);
  path.lineTo(x1, y1 + t);
  path.cubicTo(m, y1 + t, m, y0 + t, x0, y0 + t);
  path.closeSubpath();
  QLinearGradient g(x0, 0, x1, 0);
  g.setColorAt(0, AppTheme::withOpacity(from, 0.32));
  g.setColorAt(1, AppTheme::withOpacity(to, 0.22));
  p.fillPath(path, g);
}

void drawNode(QPainter& p, const QColor& c, double x, double y, double h) {
  if (h < 0.5) return;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(x, y, kNodeWidth, h), 3, 3);
}

// For right-aligned text x is the right edge, otherwise the left. The text is shortened to the
// available width before it is measured, so the alignment uses what is really drawn. The extra
// pixel of width leaves room for rounding.
void drawLabel(QPainter& p, const QString& text, const QColor& c, bool rightAligned, double x, double y, double nodeH,
               double available, const QFont& font) {
  if (text.isEmpty() || available < 16) return;
  const QFontMetricsF fm(font);
  const QString shown = fm.elidedText(text, Qt::ElideRight, available);
  const double tw = fm.horizontalAdvance(shown);
  const double top = y + (nodeH - fm.height()) / 2;
  p.setFont(font);
  p.setPen(AppTheme::withOpacity(c, 0.95));
  p.drawText(QRectF(rightAligned ? x - tw : x, top, tw + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace

void CategorySankey::paintLayout(QPainter& p, const SankeyLayout& layout, double width, const QFont& labelFont) {
  if (layout.totalNodes.isEmpty() || layout.categoryNodes.isEmpty()) return;
  const SNode& total = layout.totalNodes.first();
  const double xs = subcategoryX(width);
  const double xc = categoryX(width);
  // The bands leave the total one below the other without gaps. Its height is the sum of the
  // category heights, so they fill it exactly.
  double left = total.top;
  for (const SNode& c : layout.categoryNodes) {
    drawFlow(p, total.color, c.color, 16, left, xc, c.top, c.height);
    left += c.height;
  }
  for (int i = 0; i < layout.categoryNodes.size(); ++i) {
    const SNode& c = layout.categoryNodes[i];
    double sum = 0;
    for (const SNode& s : layout.subcategoryNodes)
      if (s.parentIndex == i) sum += s.height;
    if (sum <= 0) continue;
    // A category's height includes the gaps between its subcategories, but the bands leave it
    // without gaps and are centred. Subcategories of 40 and 30 in a category of 80 start 5 pixels
    // below its top.
    double y = c.top + (c.height - sum) / 2;
    for (const SNode& s : layout.subcategoryNodes) {
      if (s.parentIndex != i) continue;
      drawFlow(p, c.color, s.color, xc + kNodeWidth, y, xs, s.top, s.height);
      y += s.height;
    }
  }
  // Nodes and labels come after all the bands so that they lie on top of them.
  drawNode(p, total.color, 2, total.top, total.height);
  for (const SNode& c : layout.categoryNodes) {
    drawNode(p, c.color, xc, c.top, c.height);
    // The text ends 8 pixels left of the node and can reach back to x = 20 at most, clear of the
    // total's node, which ends at 16.
    drawLabel(p, c.label, c.color, true, xc - 8, c.top, c.height, xc - 28, labelFont);
  }
  for (const SNode& s : layout.subcategoryNodes) {
    drawNode(p, s.color, xs, s.top, s.height);
    // The text starts 8 pixels right of the node and stops 4 short of the widget's edge.
    drawLabel(p, s.label, s.color, false, xs + 22, s.top, s.height, width - xs - 26, labelFont);
  }
}

void CategorySankey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  QFont font = AppTheme::textTheme().labelSmall.withSize(11).withWeight(500).font();
  paintLayout(p, m_layout, width(), font);
}

void CategorySankey::mouseMoveEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  // The hit area reaches 2 pixels past the node on both sides. Nodes without a label, such as an
  // uncovered rest, have nothing to show and are passed over.
  auto hit = [&pos](const SNode& n, double x) { return !n.label.isEmpty() && QRectF(x, n.top, kNodeWidth + 4, n.height).contains(pos); };
  const double xc = categoryX(width()), xs = subcategoryX(width());
  for (const SNode& c : m_layout.categoryNodes)
    if (hit(c, xc - 2)) return QToolTip::showText(e->globalPosition().toPoint(), c.label, this);
  for (const SNode& s : m_layout.subcategoryNodes)
    if (hit(s, xs - 2)) return QToolTip::showText(e->globalPosition().toPoint(), s.label, this);
  QToolTip::hideText();
}

}  // namespace brivanta::screens::summary
