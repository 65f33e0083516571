// The rules behind finalising, its notice, the document titles and the summary's collapse.
#include <QTest>

#include "screens/record_editor/checkout_overlay_state.h"
#include "screens/record_editor/record_finalize.h"
#include "utils/money.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::record_editor;

namespace {

// Builds one field's items with ids counted up from fieldId * 100, so field 2 with two quantities
// gets items 201 and 202, and ids from different fields stay apart in these small tables. A
// std::nullopt stays an absent quantity, and every item has the same amount of 1000 cents.
StockableRelationshipValue itemsOf(qint64 fieldId, const QList<std::optional<double>>& quantities) {
  StockableRelationshipValue value;
  value.fieldId = fieldId;
  qint64 id = fieldId * 100;
  for (const auto& q : quantities) value.items << RelatedItemWithValue{++id, q, money::Money::fromCents(1000)};
  return value;
}

}  // namespace

// Types used as data columns must be known to Qt's meta-type system, and the declarations have to
// stand at global scope, outside the class.
Q_DECLARE_METATYPE(QList<StockableRelationshipValue>)
Q_DECLARE_METATYPE(StockWriteOff)

class ActionsLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // The two results follow different rules. There are stock items only if some quantity is above
  // zero, while the summary writes the first three quantities whatever their sign and ends in "…",
  // even when there is nothing to write.
  void stockItemsAndTheirSummary_data() {
    QTest::addColumn<QList<StockableRelationshipValue>>("values");
    QTest::addColumn<bool>("hasItems");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << QList<StockableRelationshipValue>{} << false << QStringLiteral("…");
    QTest::newRow("empty lists") << QList{itemsOf(1, {}), itemsOf(2, {})} << false << QStringLiteral("…");
    // An absent quantity is written as 0, just like a real zero, and neither counts as a stock
    // item.
    QTest::newRow("zero and absent quantities")
        << QList{itemsOf(1, {0.0, std::nullopt})} << false << QStringLiteral("0 un, 0 un…");
    QTest::newRow("five items keep the first three, each with its decimals")
        << QList{itemsOf(1, {2.0, 1.234, 3.0, 7.0, 1.0})} << true << QStringLiteral("2 un, 1,234 un, 3 un…");
    // The fields are read as one run of quantities, 0, 2.5, 4, 9, and cut after the third, so the
    // last field contributes nothing to the text.
    QTest::newRow("across fields in stored order")
        << QList{itemsOf(1, {0.0}), itemsOf(2, {2.5, 4.0}), itemsOf(3, {9.0})} << true
        << QStringLiteral("0 un, 2,5 un, 4 un…");
    QTest::newRow("a negative quantity is no stock item")
        << QList{itemsOf(1, {-2.0})} << false << QStringLiteral("-2 un…");
  }
  void stockItemsAndTheirSummary() {
    QFETCH(QList<StockableRelationshipValue>, values);
    QFETCH(bool, hasItems);
    QFETCH(QString, summary);
    QCOMPARE(hasStockItems(values), hasItems);
    QCOMPARE(stockItemsSummary(values), summary);
  }

  // Quantities use a decimal comma and dots between thousands, with at most three decimals and no
  // trailing zeros: a third becomes "0,333" and 1.5 becomes "1,5".
  void quantitiesAreWrittenForPeople_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << QStringLiteral("3");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    QTest::newRow("half") << 1.5 << QStringLiteral("1,5");
    QTest::newRow("third") << 1.0 / 3.0 << QStringLiteral("0,333");
    QTest::newRow("large whole") << 1250000.0 << QStringLiteral("1.250.000");
    QTest::newRow("negative fraction") << -0.25 << QStringLiteral("-0,25");
  }
  void quantitiesAreWrittenForPeople() {
    QFETCH(double, quantity);
    QFETCH(QString, text);
    QCOMPARE(fmtQuantity(quantity), text);
  }

  // Each result holds an item id, its name, the quantity asked for and the quantity written off.
  // The title depends on the worst outcome present, and every outcome but a complete write-off is
  // a warning.
  void theWriteOffNoticeNamesEveryOutcome_data() {
    QTest::addColumn<StockWriteOff>("outcome");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("warning");
    StockWriteOff full;
    full.results = {{1, QStringLiteral("Filtro"), 2, 2}, {2, QStringLiteral("Óleo 5W30"), 0.5, 0.5}};
    QTest::newRow("all written off") << full << QStringLiteral("Baixa no estoque realizada")
                                     << QStringList{QStringLiteral("• Filtro: -2"),
                                                    QStringLiteral("• Óleo 5W30: -0,5")}
                                     << false;
    StockWriteOff shortOne;
    // Asked for 4 with only 1.5 written off, "Disco" shows both figures; "Pastilha" got all 3, so
    // its line has no request added.
    shortOne.results = {{1, QStringLiteral("Pastilha"), 3, 3}, {2, QStringLiteral("Disco"), 4, 1.5}};
    QTest::newRow("short stock") << shortOne
                                 << QStringLiteral("Baixa no estoque — estoque insuficiente em alguns itens")
                                 << QStringList{QStringLiteral("• Pastilha: -3"),
                                                QStringLiteral("• Disco: -1,5 (solicitado: 4)")}
                                 << true;
    StockWriteOff failed;
    failed.results = {{1, QStringLiteral("Pastilha"), 3, 3}};
    // Failed items are listed after the written-off ones. The test passes a name for 7 only, so 8
    // falls back to "Item #8".
    failed.failedInstanceIds = {7, 8};
    QTest::newRow("an item failed") << failed << QStringLiteral("Baixa no estoque — alguns itens não foram baixados")
                                    << QStringList{QStringLiteral("• Pastilha: -3"),
                                                   QStringLiteral("• Correia: não baixado"),
                                                   QStringLiteral("• Item #8: não baixado")}
                                    << true;
    StockWriteOff none;
    // With failures and no results at all, the title says that nothing was written off, unlike the
    // row above, where one item went through.
    none.failedInstanceIds = {7};
    QTest::newRow("every item failed") << none << QStringLiteral("Baixa no estoque não realizada")
                                       << QStringList{QStringLiteral("• Correia: não baixado")} << true;
  }
  void theWriteOffNoticeNamesEveryOutcome() {
    QFETCH(StockWriteOff, outcome);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(bool, warning);
    const auto notice = writeOffNotice(outcome, {{7, QStringLiteral("Correia")}});
    // Checked before the notice is dereferenced below, as writeOffNotice can return nothing.
    QVERIFY(notice);
    QCOMPARE(notice->title, title);
    QCOMPARE(notice->lines, lines);
    QCOMPARE(notice->warning, warning);
  }

  // With neither results nor failures there is nothing to report. A run in which every item failed
  // still gets a notice, as the last row above shows.
  void nothingWrittenOffShowsNoNotice() { QVERIFY(!writeOffNotice(StockWriteOff{}, {})); }

  void documentTitles_data() {
    QTest::addColumn<std::optional<QString>>("cached");
    QTest::addColumn<std::optional<QString>>("sigla");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::addColumn<QString>("title");
    using OS = std::optional<QString>;
    using ON = std::optional<qint64>;
    // The values are wrapped in the exact optional types because Qt Test requires each value to
    // have the type its column was declared with.
    QTest::newRow("cached label wins") << OS(QStringLiteral("ORC-0007 — Ana")) << OS(QStringLiteral("ORC")) << ON(7)
                                       << QStringLiteral("ORC-0007 — Ana");
    QTest::newRow("prefix and number") << OS() << OS(QStringLiteral("ORC")) << ON(7) << QStringLiteral("ORC-0007");
    QTest::newRow("no prefix, no number") << OS() << OS() << ON() << QStringLiteral("DOC-????");
    QTest::newRow("empty cached label") << OS(QString()) << OS(QStringLiteral("OS")) << ON(12345)
                                        << QStringLiteral("OS-12345");
  }
  void documentTitles() {
    QFETCH(std::optional<QString>, cached);
    QFETCH(std::optional<QString>, sigla);
    QFETCH(std::optional<qint64>, number);
    QFETCH(QString, title);
    QCOMPARE(documentTransactionsTitle(cached, sigla, number), title);
  }

  // The dialog says what concluding does: a step in the middle of a run archives no run.
  void finaliseTextsPerCaller() {
    QCOMPARE(finalizeTexts(FinalizeVariant::Editor).confirm, QStringLiteral("Finalizar"));
    const FinalizeTexts& step = finalizeTexts(FinalizeVariant::Workflow);
    QCOMPARE(step.confirm, QStringLiteral("Concluir Etapa"));
    // The stem "arquiv" covers forms such as "arquivar" and "arquivado" in any case, and joining
    // the three texts checks them in one go.
    QVERIFY2(!(step.title + step.information + step.confirm).contains(QStringLiteral("arquiv"), Qt::CaseInsensitive),
             qPrintable(step.title + u' ' + step.information));
    const FinalizeTexts& end = finalizeTexts(FinalizeVariant::WorkflowEnd);
    QCOMPARE(end.confirm, QStringLiteral("Concluir e Arquivar"));
    QVERIFY(end.information.contains(QStringLiteral("atendimento será concluído e arquivado")));
    QCOMPARE(step.stockLeadIn, QStringLiteral("Subtrai as quantidades do estoque de cada produto: "));
  }

  // Each row: window widths in turn, the user's own toggles ("t") between them, and the
  // collapsed flag after each step.
  void theSummaryCollapsesOnlyWhenCrossingARange_data() {
    // Widths from 700 to 1099 collapse the summary, and those below or above expand it, but only
    // on entering the range.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("collapsed");
    QTest::newRow("opens at 900") << QStringList{"900"} << QList<bool>{true};
    QTest::newRow("opens at 1280") << QStringList{"1280"} << QList<bool>{false};
    QTest::newRow("opens narrow") << QStringList{"600"} << QList<bool>{false};
    // Step by step: 900 collapses, the toggle expands, 1200 enters the wide range and sets
    // expanded, the toggle collapses, and 900 enters the middle range and sets collapsed. Both
    // crossings override the user's choice.
    QTest::newRow("900 to 1200 and back, whatever the user chose")
        << QStringList{"900", "t", "1200", "t", "900"} << QList<bool>{true, false, false, true, true};
    // Both widths are in the middle range, so the second changes nothing and the summary stays as
    // the toggle left it.
    QTest::newRow("800 to 1000 keeps the user's choice")
        << QStringList{"800", "t", "1000"} << QList<bool>{true, false, false};
    QTest::newRow("900 to below 700 expands") << QStringList{"900", "699"} << QList<bool>{true, false};
    QTest::newRow("edges: 700 is overlay, 1100 is not")
        << QStringList{"699", "700", "1099", "1100"} << QList<bool>{false, true, true, false};
  }
  void theSummaryCollapsesOnlyWhenCrossingARange() {
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, collapsed);
    // One state lives through all the steps of a row, because the result of a width depends on the
    // range it was in before.
    CheckoutOverlayState state;
    for (int i = 0; i < steps.size(); ++i) {
      if (steps.at(i) == QLatin1String("t")) state.collapsed = !state.collapsed;
      else state.sync(steps.at(i).toInt());
      QCOMPARE(state.collapsed, collapsed.at(i));
    }
  }
};

BRIVANTA_TEST_MAIN(ActionsLogicTest)
#include "actions_logic_test.moc"
