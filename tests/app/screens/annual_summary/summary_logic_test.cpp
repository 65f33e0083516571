// The summary's rules without widgets or backend: short amounts, the goal text and chip, the
// category colours, a month's figures and the layout of the category flow diagram.
#include <QtTest>

#include "screens/annual_summary/annual_summary_state.h"
#include "screens/annual_summary/monthly_flow.h"
#include "screens/annual_summary/summary_charts.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::screens::summary;

namespace {

// Calls the summary's rules directly on rows built in memory, with amounts in whole cents. The
// small builders set a few fields and leave the rest at their defaults. For the diagram, rows pass
// through computeMonthFigures to become one side's totals, and those go on to
// SankeyLayout::compute, so the layout tests built that way also depend on the month arithmetic.
// Slots ending in _data supply the table for the slot of the same name, which Qt Test runs once
// per row.
CategoryRow category(qint64 id, const QString& name, const QString& type = "expense", const QString& color = "#112233") {
  CategoryRow c;
  c.id = id;
  c.name = name;
  c.type = type;
  c.color = color;
  return c;
}

SubcategoryRow subcategory(qint64 id, qint64 categoryId, const QString& name) {
  SubcategoryRow s;
  s.id = id;
  s.categoryId = categoryId;
  s.name = name;
  return s;
}

// A paid row is given its due date as payment date; an unpaid one has none. Leaving out the
// category makes the row count as uncategorised.
TransactionRow row(TransactionType type, qint64 cents, bool paid, QDate due, std::optional<qint64> cat = {},
                  std::optional<qint64> sub = {}) {
  TransactionRow t;
  t.type = type;
  t.amountCents = cents;
  t.isPaid = paid;
  t.dueDate = due;
  if (paid) t.paymentDate = due;
  t.categoryId = cat;
  t.subcategoryId = sub;
  return t;
}

// Passes the side's paid total as the whole to be drawn. The last colour, gray, is the one the
// "Sem categoria" node receives.
SankeyLayout layoutOf(const SideFigures& side, const QList<CategoryRow>& categories,
                      const QList<SubcategoryRow>& subs, bool narrow) {
  return SankeyLayout::compute(side.categoryTotals, side.subcategoryTotals, catHexColor,
                               shownCategories(categories, side), narrow, subs, side.paidTotal, side.uncategorised,
                               QColor(Qt::red), QColor(Qt::gray));
}

// Selects every row by index and keeps the expense side alone, so rows given here should be of
// type saida to show up in the result.
SideFigures side(const QList<TransactionRow>& rows) {
  QList<int> all;
  for (int i = 0; i < rows.size(); ++i) all << i;
  return computeMonthFigures(rows, all).expenseSide;
}

}  // namespace

class SummaryLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void shortAmounts_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "-";
    QTest::newRow("999") << qint64(99900) << "999";
    // The form is chosen before rounding: 999,60 is below a thousand, so it gets no k, and only
    // then rounds to 1.000.
    QTest::newRow("999.6 rounds, no k") << qint64(99960) << "1.000";
    QTest::newRow("one thousand") << qint64(100000) << "1,0k";
    QTest::newRow("minus 1500") << qint64(-150000) << "-1,5k";
    QTest::newRow("2.5 million") << qint64(250000000) << "2,5M";
    // Only an exact zero becomes a dash; one cent rounds to 0 and is shown as a digit.
    QTest::newRow("a cent") << qint64(1) << "0";
  }
  void shortAmounts() {
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(fmtK(cents), text);
  }

  void goalText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");  // -1: no result
    QTest::newRow("pt_BR") << "81.000,50" << qint64(8100050);
    // Every point was dropped before: this read as 8100050 reais.
    QTest::newRow("point decimal") << "81000.50" << qint64(8100050);
    QTest::newRow("start text") << "81000,00" << qint64(8100000);
    QTest::newRow("with symbol, a lone point groups thousands") << " R$ 1.500 " << qint64(150000);
    QTest::newRow("too large") << "1000000000000" << qint64(-1);
    QTest::newRow("letters") << "abc" << qint64(-1);
    QTest::newRow("empty") << "  " << qint64(-1);
    // Zero is a valid goal and must stay distinct from text that gives no result.
    QTest::newRow("zero") << "0" << qint64(0);
  }
  void goalText() {
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    const auto goal = parseGoal(text);
    if (cents < 0) QVERIFY(!goal);
    else QCOMPARE(goal.value_or(-1), cents);
    // The start text has two decimals and no grouping, a form parseGoal reads back to the same
    // cents, as the "start text" row shows.
    QCOMPARE(goalStartText(8100000), QString("81000,00"));
    QCOMPARE(goalStartText(8100050), QString("81000,50"));
  }

  void goalChip_data() {
    QTest::addColumn<qint64>("income");
    QTest::addColumn<qint64>("goal");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("exceeded");
    QTest::newRow("nothing yet") << qint64(0) << qint64(8100000) << "0,0%" << false;
    QTest::newRow("a third") << qint64(2700000) << qint64(8100000) << "33,3%" << false;
    QTest::newRow("exactly the goal") << qint64(8100000) << qint64(8100000) << "100,0%" << false;
    // The chip compares the unrounded ratio: 8100001 / 8100000 is just over 1, so the goal counts
    // as exceeded although the text still rounds to 100,0%.
    QTest::newRow("above the goal") << qint64(8100001) << qint64(8100000) << "100,0%" << true;
    QTest::newRow("far above") << qint64(16200000) << qint64(8100000) << "200,0%" << true;
    // A goal of zero has to give a ratio of 0 rather than a division by zero, and it never counts
    // as exceeded.
    QTest::newRow("goal of zero") << qint64(500) << qint64(0) << "0,0%" << false;
  }
  void goalChip() {
    QFETCH(qint64, income);
    QFETCH(qint64, goal);
    QFETCH(QString, percent);
    QFETCH(bool, exceeded);
    const double ratio = goalRatio(income, goal);
    QCOMPARE(shareText(ratio), percent);
    QCOMPARE(goalExceeded(ratio), exceeded);
  }

  void categoryColours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("argb");
    // The expected values are laid out as alpha, red, green, blue; six digits carry no alpha and
    // come out opaque, FF.
    QTest::newRow("six digits") << "#1AAD72" << quint32(0xFF1AAD72);
    QTest::newRow("eight digits keep their alpha") << "#801AAD72" << quint32(0x801AAD72);
    QTest::newRow("unreadable") << "verde" << quint32(0xFF9E9E9E);
    QTest::newRow("empty reads as the neutral grey") << "" << quint32(0xFF9E9E9E);
  }
  void categoryColours() {
    QFETCH(QString, text);
    QFETCH(quint32, argb);
    QCOMPARE(quint32(catHexColor(text).rgba()), argb);
  }

  void monthFiguresSplitPaidFromPending() {
    using T = TransactionType;
    const QDate d(2025, 12, 5);
    const QList<TransactionRow> rows{row(T::entrada, 1000, true, d, 1, 11), row(T::entrada, 500, false, d, 1),
                                    row(T::saida, 300, true, d), row(T::transferencia, 9999, true, d)};
    const MonthFigures m = computeMonthFigures(rows, {0, 1, 2, 3});
    // Income takes paid and pending together, 1000 + 500, while paidIncome and the category totals
    // below hold the paid 1000 alone. The transfer of 9999 appears in neither income nor expense.
    QCOMPARE(m.income, 1500);
    QCOMPARE(m.expense, 300);
    QCOMPARE(m.paidIncome, 1000);
    QCOMPARE(m.incomeSide.categoryTotals.value(1), 1000);
    QCOMPARE(m.incomeSide.subcategoryTotals.value("1_11"), 1000);
    QCOMPARE(m.expenseSide.uncategorised, 300);
    // Subcategory totals are keyed by category and subcategory joined with an underscore, with
    // "null" for a missing one.
    QCOMPARE(m.expenseSide.subcategoryTotals.value("null_null"), 300);
  }

  void ledgerIndexedByEffectiveMonth() {
    using T = TransactionType;
    TransactionRow paidLater = row(T::saida, 1, true, QDate(2025, 2, 10));
    paidLater.paymentDate = QDate(2025, 3, 2);
    // Built as unpaid and then marked paid by hand, since row() would otherwise fill in the
    // payment date.
    TransactionRow noPaymentDate = row(T::saida, 2, false, QDate(2025, 2, 11));
    noPaymentDate.isPaid = true;
    const auto index = AnnualSummaryState::indexByMonth({paidLater, noPaymentDate});
    // The key is year * 12 plus the month counted from zero, so March 2025 is 24302. The first row
    // lands there by its payment date; the second has none and falls back to its due date, in
    // February, 24301.
    QCOMPARE(index.value(2025 * 12 + 2), QList<int>{0});
    QCOMPARE(index.value(2025 * 12 + 1), QList<int>{1});
  }

  void layoutMinimumAndRemainder() {
    using T = TransactionType;
    const QDate d(2025, 5, 5);
    const QList<CategoryRow> cats{category(1, "Casa"), category(2, "Carro")};
    const QList<SubcategoryRow> subs{subcategory(11, 1, "Luz"), subcategory(12, 1, "Água"), subcategory(21, 2, "Óleo")};
    // Casa 1000,00 of which Luz 990,00 and Água 0,10 (a tiny one drawn 18 high); the rest
    // 9,90 is 0.99 %: a remainder node. Carro 5,00, all Óleo: no remainder.
    const SideFigures s = side({row(T::saida, 99000, true, d, 1, 11), row(T::saida, 10, true, d, 1, 12),
                                row(T::saida, 990, true, d, 1), row(T::saida, 500, true, d, 2, 21)});
    const SankeyLayout wide = layoutOf(s, cats, subs, false);
    QCOMPARE(wide.categoryNodes.size(), 2);
    QCOMPARE(wide.categoryNodes[0].label, QString("Casa"));
    // In order: Luz, Água, the remainder of Casa, then Óleo. parentIndex is the position of the
    // parent in categoryNodes.
    QCOMPARE(wide.subcategoryNodes.size(), 4);
    QCOMPARE(wide.subcategoryNodes[0].label, QString("Luz"));
    QCOMPARE(wide.subcategoryNodes[1].label, QString("Água"));
    QCOMPARE(wide.subcategoryNodes[1].height, 18.0);
    QCOMPARE(wide.subcategoryNodes[2].label, QString());  // remainder
    QCOMPARE(wide.subcategoryNodes[2].parentIndex, 0);
    QCOMPARE(wide.subcategoryNodes[3].parentIndex, 1);
    // The wide diagram spreads 290 units of height over the paid total, 99000 + 10 + 990 + 500 =
    // 100500 cents.
    const double k = 290.0 / 100500.0;
    // The remainder keeps its true height, about 2.86, and is not raised to the 18 that Água gets.
    QVERIFY(qAbs(wide.subcategoryNodes[2].height - 990 * k) < 1e-9);
    // The category is as tall as its stacked subcategories with their gaps.
    const double casa = wide.subcategoryNodes[0].height + 18 + wide.subcategoryNodes[2].height + 2 * 10;
    QVERIFY(qAbs(wide.categoryNodes[0].height - casa) < 1e-9);
    // The total node is the sum of the category heights, centred in the column.
    QVERIFY(qAbs(wide.totalNodes[0].height - (wide.categoryNodes[0].height + wide.categoryNodes[1].height)) < 1e-9);
  }

  void layoutRemainderOnlyAboveHalfPercent() {
    using T = TransactionType;
    const QDate d(2025, 5, 5);
    const QList<CategoryRow> cats{category(1, "Casa")};
    const QList<SubcategoryRow> subs{subcategory(11, 1, "Luz")};
    // Exactly 0.5 % uncovered: no remainder (the test is strictly greater).
    SideFigures exact = side({row(T::saida, 19900, true, d, 1, 11), row(T::saida, 100, true, d, 1)});
    QCOMPARE(layoutOf(exact, cats, subs, false).subcategoryNodes.size(), 1);
    // 101 of 20000 cents is 0.505 %, just past the limit, so a second node appears.
    SideFigures above = side({row(T::saida, 19899, true, d, 1, 11), row(T::saida, 101, true, d, 1)});
    QCOMPARE(layoutOf(above, cats, subs, false).subcategoryNodes.size(), 2);
  }

  void layoutUncategorisedLastAndScales() {
    using T = TransactionType;
    const QDate d(2025, 5, 5);
    const QList<CategoryRow> cats{category(1, "Casa"), category(2, "Carro")};
    const SideFigures s = side({row(T::saida, 90000, true, d), row(T::saida, 5000, true, d, 1),
                                row(T::saida, 5000, true, d, 2)});
    const SankeyLayout narrow = layoutOf(s, cats, {}, true);
    const SankeyLayout wide = layoutOf(s, cats, {}, false);
    // Uncategorised stays last even though it is by far the largest, 90000 of 100000 cents.
    QCOMPARE(narrow.categoryNodes.last().label, QString("Sem categoria"));
    QCOMPARE(narrow.categoryNodes.last().color, QColor(Qt::gray));
    QVERIFY(qAbs(narrow.categoryNodes.last().height - 210 * 0.9) < 1e-9);
    QVERIFY(qAbs(wide.categoryNodes.last().height - 290 * 0.9) < 1e-9);
    // 5 % of 210 is 10.5: raised to the 18 minimum; of 290 it is 14.5, also raised.
    QCOMPARE(narrow.categoryNodes[0].height, 18.0);
    // From the top: margin 10, Casa 18, gap 18, Carro 18, gap 18, uncategorised 189, margin 10, in
    // all 281.
    QCOMPARE(narrow.height, 10 + 18 + 18 + 18 + 18 + 189.0 + 10);
    const SankeyLayout none = SankeyLayout::compute({}, {}, catHexColor, {}, false, {}, 0, 0, Qt::red, Qt::gray);
    QVERIFY(none.totalNodes.isEmpty() && none.categoryNodes.isEmpty());
    // With nothing to draw, the two margins of 10 are all that remains.
    QCOMPARE(none.height, 20.0);
  }

  void categoryWithoutPositiveTotalHasNoNode() {
    // A zero total must drop the category altogether rather than draw it at the minimum height.
    QHash<qint64, qint64> totals{{1, 0}, {2, 1000}};
    const SankeyLayout l = SankeyLayout::compute(totals, {}, catHexColor, {category(1, "Zero"), category(2, "Dois")},
                                                 false, {}, 1000, 0, Qt::red, Qt::gray);
    QCOMPARE(l.categoryNodes.size(), 1);
    QCOMPARE(l.categoryNodes[0].label, QString("Dois"));
  }

  void topMovementTexts() {
    TransactionRow t;
    t.dueDate = QDate(2025, 4, 3);
    t.description = "Consulta";
    QCOMPARE(topTitle(t), QString("Consulta"));
    // With no client the description serves as the title, so the detail does not repeat it; with
    // no payment date the due date is shown.
    QCOMPARE(topDetail(t), QString("03/04/25"));
    t.clientName = "Ana";
    t.paymentDate = QDate(2025, 4, 9);
    t.paymentMethod = "Pix";
    t.installmentInfo = "2/3";
    QCOMPARE(topTitle(t), QString("Ana"));
    // Once a client takes the title, the description moves into the detail, and the payment date
    // replaces the due date.
    QCOMPARE(topDetail(t), QString("09/04/25 · Consulta · Pix · 2/3"));
    t.clientName = "";
    // A client name that is set but empty still takes precedence over the description, so the
    // title is empty.
    QCOMPARE(topTitle(t), QString());
  }
};

QTEST_MAIN(SummaryLogicTest)
#include "summary_logic_test.moc"
