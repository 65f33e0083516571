// The monthly tab's month step: take the month's rows from the ledger's month index, total
// them, lay out both category flows and paint them; beside painting the same two diagrams from
// layouts computed in advance. 22 steps within one year (January to November and back). Prints
// medians of several rounds (the machine is shared) and the ratio of the work beyond the paint
// to the paint.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include "bench_stats.h"
#include "screens/annual_summary/annual_summary_state.h"
#include "screens/annual_summary/monthly_flow.h"
#include "screens/annual_summary/summary_charts.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::screens::summary;

namespace {

// Builds a synthetic ledger from a fixed random seed, then replays month steps over it without a
// window or a database. One chain serves both measurements: index entry to month figures, figures
// to a pair of layouts, layouts to a shared image. The baseline keeps the layouts from a first
// untimed pass over that chain, so the two timed loops draw the same diagrams in the same order.
constexpr int kTransactions = 50000;
constexpr int kCategories = 20;
constexpr int kSubcategories = 60;
constexpr int kYear = 2024;
constexpr int kRounds = 7;
constexpr double kWidth = 560;

struct Ledger {
  QList<TransactionRow> rows;
  QList<CategoryRow> categories;
  QList<SubcategoryRow> subcategories;
};

// The seed is fixed, so each run measures the same rows. The draws come from one sequence: adding,
// removing or reordering a call to the generator changes the data that follows, and timings then
// no longer compare with earlier ones.
Ledger makeLedger() {
  Ledger l;
  QRandomGenerator rng(42);
  for (int i = 0; i < kCategories; ++i) {
    CategoryRow c;
    c.id = i + 1;
    c.name = QStringLiteral("Categoria %1").arg(i + 1);
    c.type = i < kCategories / 2 ? QStringLiteral("income") : QStringLiteral("expense");
    c.color = QStringLiteral("#%1").arg(rng.bounded(0x1000000), 6, 16, QLatin1Char('0'));
    l.categories << c;
  }
  for (int i = 0; i < kSubcategories; ++i) {
    SubcategoryRow s;
    s.id = 100 + i;
    // Subcategories go round the categories in turn, so category index 3 (id 4) owns ids 103, 123
    // and 143. The row loop below relies on this spacing.
    s.categoryId = i % kCategories + 1;
    s.name = QStringLiteral("Subcategoria %1").arg(i + 1);
    l.subcategories << s;
  }
  const QDate start(kYear - 2, 1, 1);
  l.rows.reserve(kTransactions);
  for (int i = 0; i < kTransactions; ++i) {
    TransactionRow t;
    t.id = i + 1;
    const int kind = rng.bounded(10);
    t.type = kind < 5 ? TransactionType::saida : kind < 9 ? TransactionType::entrada : TransactionType::transferencia;
    t.amountCents = 100 + rng.bounded(500000);
    // Due dates run from 1 January 2022 over 1825 days, which puts the measured year in the middle
    // with rows on both sides of it.
    t.dueDate = start.addDays(rng.bounded(5 * 365));
    t.isPaid = rng.bounded(10) < 7;
    // One paid row in ten keeps no payment date; the others are paid from 5 days before to 14 days
    // after the due date, so some payments fall in another month than the due date.
    if (t.isPaid && rng.bounded(10) < 9) t.paymentDate = t.dueDate.addDays(rng.bounded(20) - 5);
    const int half = kCategories / 2;
    if (rng.bounded(20) > 0) {
      // Income draws from the first half of the categories; expenses and transfers draw from the
      // second.
      const int c = (t.type == TransactionType::entrada ? 0 : half) + rng.bounded(half);
      t.categoryId = c + 1;
      // Picks one of the category's own three subcategories: c = 19 gives 119, 139 or 159, the
      // last being the highest id made. Changing either count constant breaks this match unless
      // there are three subcategories per category.
      if (rng.bounded(4) > 0) t.subcategoryId = 100 + c + kCategories * rng.bounded(3);
    }
    l.rows << t;
  }
  return l;
}

struct Both {
  SankeyLayout income, expense;
};

Both layOut(const Ledger& l, const QList<CategoryRow>& incomeCats, const QList<CategoryRow>& expenseCats,
            const MonthFigures& f) {
  auto side = [&](const SideFigures& s, const QList<CategoryRow>& cats, QColor colour) {
    return SankeyLayout::compute(s.categoryTotals, s.subcategoryTotals, catHexColor, shownCategories(cats, s), false,
                                 l.subcategories, s.paidTotal, s.uncategorised, colour, Qt::gray);
  };
  return {side(f.incomeSide, incomeCats, QColor(0x1A, 0xAD, 0x72)), side(f.expenseSide, expenseCats, Qt::red)};
}

void paint(QImage& image, const Both& b, const QFont& font) {
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  CategorySankey::paintLayout(p, b.income, kWidth, font);
  p.translate(kWidth, 0);
  CategorySankey::paintLayout(p, b.expense, kWidth, font);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first. Offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  QTextStream out(stdout);
  const QFont font = theme::AppTheme::textTheme().labelSmall.withSize(11).withWeight(500).font();

  const Ledger ledger = makeLedger();
  QList<CategoryRow> incomeCats, expenseCats;
  for (const CategoryRow& c : ledger.categories) (c.type == QStringLiteral("income") ? incomeCats : expenseCats) << c;

  // Once per load: the month index.
  QElapsedTimer timer;
  timer.start();
  const auto index = AnnualSummaryState::indexByMonth(ledger.rows);
  const double indexMs = timer.nsecsElapsed() / 1e6;

  QList<int> months;
  for (int m = 1; m <= 11; ++m) months << m;
  // November comes twice in a row at the turn, and December is never shown.
  for (int m = 11; m >= 1; --m) months << m;  // 22 steps

  QList<Both> ready;
  for (int m : months) {
    // The key counts months from year zero with January as 0: January 2024 is 2024 * 12 + 0 =
    // 24288, November 24298.
    const MonthFigures f = computeMonthFigures(ledger.rows, index.value(kYear * 12 + m - 1));
    ready << layOut(ledger, incomeCats, expenseCats, f);
  }
  double height = 0;
  for (const Both& b : ready) height = std::max({height, b.income.height, b.expense.height});
  // Sized once for the tallest layout of the year, so no step has to reallocate or clip, and both
  // loops clear the same number of pixels.
  QImage image(int(2 * kWidth), int(std::ceil(height)) + 1, QImage::Format_ARGB32_Premultiplied);

  std::vector<double> stepMs, paintMs, computeMs;
  for (int round = 0; round < kRounds; ++round) {
    // The full step: filter from the index, totals, both layouts, the paint.
    double compute = 0;
    timer.restart();
    for (int m : months) {
      QElapsedTimer part;
      part.start();
      const MonthFigures f = computeMonthFigures(ledger.rows, index.value(kYear * 12 + m - 1));
      const Both b = layOut(ledger, incomeCats, expenseCats, f);
      // Read before the paint, so this sum holds only the figures and layouts, while the outer
      // timer covers the paint as well.
      compute += part.nsecsElapsed() / 1e6;
      paint(image, b, font);
    }
    stepMs.push_back(timer.nsecsElapsed() / 1e6 / months.size());
    computeMs.push_back(compute / months.size());
    // The baseline: the same paints from layouts made in advance.
    timer.restart();
    for (const Both& b : ready) paint(image, b, font);
    paintMs.push_back(timer.nsecsElapsed() / 1e6 / ready.size());
  }
  const double step = bench::median(stepMs), base = bench::median(paintMs), work = bench::median(computeMs);
  out << "monthly tab: " << kTransactions << " transactions, " << kCategories << " categories, " << kSubcategories
      << " subcategories, month index built once in " << QString::number(indexMs, 'f', 2) << " ms\n";
  out << "  month step (filter, totals, both layouts, paint): " << QString::number(step, 'f', 3)
      << " ms per step (goal: within a 16 ms frame)\n";
  out << "  baseline, paint of figures computed in advance:   " << QString::number(base, 'f', 3) << " ms per paint\n";
  // A ratio of two medians: 0.5 ms of work beside a 2 ms paint prints 0.250x.
  out << "  work beyond the paint: " << QString::number(work, 'f', 3) << " ms = "
      << QString::number(base > 0 ? work / base : 0, 'f', 3) << "x the paint (goal: at most 0.25x)\n";
  return 0;
}
