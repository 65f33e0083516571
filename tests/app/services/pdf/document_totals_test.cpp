// The fees a document chose for its money fields, as the PDF reads the workspace's fee rows,
// and the price that carries fees. Whole documents are covered by the money document test.
#include <QtTest>

#include "pdf_fixtures.h"
#include "services/pdf/document_totals.h"
#include "services/pdf/document_values.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::pdf;

// Checks what a chosen fee adds to a money amount in cents, and how a base price is raised so that
// it still covers its fees. Each check is a pair: Qt Test runs the _data slot first, then calls
// the slot of the same name once per row. The fee rows go through applyFieldFee and again through
// computeTotals, so both paths must agree.
class DocumentTotalsTest : public QObject {
  Q_OBJECT

 private slots:
  void fieldFee_data() {
    QTest::addColumn<QString>("feeId");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("expected");
    // 10% of 5 cents is 0.5, which rounds up to 1 and gives 6.
    QTest::newRow("percentage, half away") << "p10" << qint64(5) << qint64(6);
    QTest::newRow("a percentage without a type") << "p3" << qint64(10000) << qint64(10350);
    // A fixed fee is stored in currency units: 12.34 becomes 1234 cents on top of 10000.
    QTest::newRow("fixed") << "f" << qint64(10000) << qint64(11234);
    QTest::newRow("a fee no longer offered counts nothing") << "gone" << qint64(5000) << qint64(5000);
    QTest::newRow("no fee chosen") << QString() << qint64(5000) << qint64(5000);
  }
  void fieldFee() {
    QFETCH(QString, feeId);
    QFETCH(qint64, amount);
    QFETCH(qint64, expected);
    const QList<WorkspaceFee> fees{testing::storedFee("p10", "Cartão", 10, "percentual"),
                                   testing::storedFee("p3", "Maquininha", 3.5),
                                   testing::storedFee("f", "Frete", 12.34, "fixo")};
    const CustomEntityRow type = pdf_fixtures::type(1, "Orçamento", {pdf_fixtures::field(10, "Serviço", FieldType::valor)});
    EntityInstanceRow doc = pdf_fixtures::record(1, type, {{10, money::toDecimalText(amount)}});
    if (!feeId.isEmpty()) doc.fieldFeeSelections.insert(10, feeId);
    QCOMPARE(applyFieldFee(10, doc, amount, fees), expected);
    // The record's only money field holds the amount as decimal text, so the total is that amount
    // read back into cents plus its fee.
    QCOMPARE(computeTotals(doc, PdfSettingsRow(), DocumentValues(), fees).total, expected);
  }

  void priceWithFees_data() {
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("fixed");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    // The percentage is taken from the final price, not the base: (10000 + 500) / (1 - 0.10) =
    // 11666.67, rounded to 11667.
    QTest::newRow("fixed then grossed up") << qint64(10000) << qint64(500) << 10.0 << qint64(11667);
    QTest::newRow("no fees") << qint64(1995) << qint64(0) << 0.0 << qint64(1995);
    // At 100% the divisor would be zero, so only the fixed fee is added.
    QTest::newRow("a hundred percent cannot gross up") << qint64(10000) << qint64(500) << 100.0 << qint64(10500);
    QTest::newRow("cent rounding half away") << qint64(1) << qint64(0) << 50.0 << qint64(2);
  }
  void priceWithFees() {
    QFETCH(qint64, base);
    QFETCH(qint64, fixed);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(money::priceWithFeesCents(base, fixed, percent), expected);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(DocumentTotalsTest)
#include "document_totals_test.moc"
