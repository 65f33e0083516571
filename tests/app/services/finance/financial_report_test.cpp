// The financial report's filter and sums (shared by the screen's preview and the PDF), and the
// PDF itself read back with the poppler tools.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "services/finance/financial_report.h"
#include "services/finance/financial_report_pdf_service.h"
#include "theme/assets.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::report;
using namespace Qt::StringLiterals;

namespace {

// Ids come from one counter for the whole process, so no two rows built here share an id. The paid
// flag and the payment date are set apart from each other, which lets a test build a paid row with
// no payment date. Client, document and description stay unset unless the test fills them in.
TransactionRow tx(TransactionType type, qint64 cents, QDate due, bool paid = false,
                 std::optional<QDate> paidOn = std::nullopt) {
  static qint64 nextId = 1;
  TransactionRow t;
  t.id = nextId++;
  t.type = type;
  t.amountCents = cents;
  t.dueDate = due;
  t.releaseDate = due;
  t.isPaid = paid;
  t.paymentDate = paidOn;
  return t;
}

// Everything but the name and the two dates keeps its default, and the tests lean on that: as
// built, the report takes paid and pending rows of every type.
ReportConfig march() {
  ReportConfig c;
  c.companyName = "Oficina Aurora";
  c.periodStart = QDate(2025, 3, 1);
  c.periodEnd = QDate(2025, 3, 31);
  return c;
}

// Neither a failed start nor a timeout is reported here. A tool that cannot run gives an empty
// string, and the caller's checks fail on that.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct Pdf {
  int pages = 0;
  QStringList pageTexts;
  QString all() const { return pageTexts.join('\f'); }
};

// Text is pulled one page at a time so that a test can check what stands on each page, not just
// somewhere in the document. The file stays on disk under its name, next to a small image of the
// first page meant for the eye, since nothing checks it. If pdfinfo prints no page line, the count
// is 0 and there are no texts.
Pdf readPdf(const QByteArray& bytes, const QString& name) {
  const QString dir = QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/financial_report");
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".pdf";
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  file.close();
  Pdf pdf;
  pdf.pages = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {path})).captured(1).toInt();
  for (int i = 1; i <= pdf.pages; ++i)
    pdf.pageTexts << run("pdftotext", {"-layout", "-f", QString::number(i), "-l", QString::number(i), path, "-"});
  run("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", path, dir + "/" + name});
  return pdf;
}

}  // namespace

// The sums are checked on plain rows in memory, while the PDF tests write a real document and
// search the text read back from it.
class FinancialReportTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets")); }

  // Which transactions a report keeps: the period by effective date, and each choice.
  void filter() {
    // Each amount is different, so the amounts alone tell below which rows were kept.
    const QList<TransactionRow> all{
        tx(TransactionType::entrada, 100, QDate(2025, 3, 31)),                           // last day: kept
        tx(TransactionType::entrada, 200, QDate(2025, 4, 1)),                            // next day: out
        tx(TransactionType::saida, 300, QDate(2025, 2, 20), true, QDate(2025, 3, 2)),    // paid in March: kept
        tx(TransactionType::saida, 400, QDate(2025, 3, 10), true),                       // paid, no date: due date
        tx(TransactionType::transferencia, 500, QDate(2025, 3, 5)),
    };
    ReportConfig c = march();
    QList<qint64> kept;
    for (const TransactionRow& t : report::filter(all, c)) kept << t.amountCents;
    // The effective dates are 2, 5, 10 and 31 March. Row 300 is due in February but counts by its
    // payment on 2 March, and row 400 falls back to its due date.
    QCOMPARE(kept, (QList<qint64>{300, 500, 400, 100}));  // earliest effective date first

    c.transactionTypes = {TransactionType::entrada, TransactionType::saida, TransactionType::transferencia};
    QCOMPARE(report::filter(all, c).size(), 4);  // all three types: as none
    c.transactionTypes = {TransactionType::saida};
    // The two expenses, 300 and 400, remain.
    QCOMPARE(report::filter(all, c).size(), 2);
    // The type choice has to go first, or the next count would be that of pending expenses, which
    // is 0 here.
    c.transactionTypes.clear();
    c.includePaid = false;
    // Only the pending rows 100 and 500 are left.
    QCOMPARE(report::filter(all, c).size(), 2);
    c.includePending = false;
    QVERIFY(report::filter(all, c).isEmpty());

    c = march();
    c.sourceDocumentIds = QSet<qint64>{};  // an empty relationship filter keeps nothing
    QVERIFY(report::filter(all, c).isEmpty());
    // Resetting removes the filter, which is not the same as setting it to an empty set.
    c.sourceDocumentIds.reset();
    c.clientIds = {-1};  // transactions without a client read as -1
    QCOMPARE(report::filter(all, c).size(), 4);
  }

  // The previous balance ignores every filter and the paid state; transfers never count.
  void sums() {
    QList<TransactionRow> all{tx(TransactionType::entrada, 10000, QDate(2025, 2, 1)),
                             tx(TransactionType::saida, 2550, QDate(2025, 1, 15), true, QDate(2025, 2, 28)),
                             tx(TransactionType::transferencia, 99999, QDate(2025, 2, 3)),
                             tx(TransactionType::entrada, 1, QDate(2025, 3, 1), true, QDate(2025, 3, 1)),
                             tx(TransactionType::saida, 2, QDate(2025, 3, 2)),
                             tx(TransactionType::transferencia, 3, QDate(2025, 3, 3), true, QDate(2025, 3, 3))};
    // 10000 - 2550 = 7450. The unpaid income counts in full, the transfer of 99999 does not, and
    // the row dated 1 March is not before the start.
    QCOMPARE(previousBalanceCents(all, QDate(2025, 3, 1)), qint64(7450));
    // The filter keeps the three March rows. The transfer is in the counts (3 in all, 2 paid) but
    // in no sum, so the final balance is 7450 + 1 - 2 = 7449.
    const Totals t = totals(report::filter(all, march()), 7450);
    QCOMPARE(t.income, 1);
    QCOMPARE(t.expense, 2);
    QCOMPARE(t.pendingIncome, 0);
    QCOMPARE(t.pendingExpense, 2);
    QCOMPARE(t.count, 3);
    QCOMPARE(t.paidCount, 2);
    QCOMPARE(t.pendingCount, 1);
    QCOMPARE(t.finalBalance(), qint64(7449));
    // Ten cents ten times are a real one: no float residue can make a zero look negative.
    QList<TransactionRow> tens;
    for (int i = 0; i < 10; ++i) tens << tx(TransactionType::entrada, 10, QDate(2025, 3, 5));
    tens << tx(TransactionType::saida, 100, QDate(2025, 3, 6));
    QCOMPARE(totals(tens, 0).balance(), qint64(0));
  }

  // A row with a breakdown is split over its labels. One without goes under its description, or
  // under "Outros" when it has none. The transfer appears in no group.
  void grouping() {
    TransactionRow a = tx(TransactionType::entrada, 1000, QDate(2025, 3, 1));
    a.fieldBreakdown = Breakdown{{"Serviço → campo", 600}, {"Material", 400}};
    TransactionRow b = tx(TransactionType::entrada, 700, QDate(2025, 3, 2));
    b.fieldBreakdown = Breakdown{{"Serviço > campo", 700}};
    TransactionRow c = tx(TransactionType::saida, 300, QDate(2025, 3, 3));
    c.description = "Aluguel";
    c.documentType = "Ordem de Serviço";
    TransactionRow d = tx(TransactionType::saida, 50, QDate(2025, 3, 4));
    TransactionRow e = tx(TransactionType::transferencia, 5000, QDate(2025, 3, 4));
    const QList<TransactionRow> kept{a, b, c, d, e};
    // 600 of the first row and 700 of the second meet under one label: 1300.
    const SplitGroups byBreakdown = groupByBreakdown(kept);
    // Labels that differ only in a replaced character add up.
    QCOMPARE(byBreakdown.income, (Groups{{"Serviço > campo", 1300}, {"Material", 400}}));
    QCOMPARE(byBreakdown.expense, (Groups{{"Aluguel", 300}, {"Outros", 50}}));
    // Here the breakdown plays no part: the whole amounts 1000 and 700 add up to 1700.
    const SplitGroups byType = groupByDocumentType(kept);
    QCOMPARE(byType.income, (Groups{{"Sem Documento", 1700}}));
    QCOMPARE(byType.expense, (Groups{{"Ordem de Serviço", 300}, {"Sem Documento", 50}}));
  }

  void labels() {
    // A period within a single calendar month is named by that month even if it covers only part
    // of it. The next case has the same month in two different years, so the full dates must show.
    QCOMPARE(periodLabel(QDate(2025, 3, 5), QDate(2025, 3, 20)), "março de 2025");
    QCOMPARE(periodLabel(QDate(2025, 3, 5), QDate(2026, 3, 20)), "05/03/2025 – 20/03/2026");
    // Each symbol becomes one plain character, except the ellipsis, which becomes three dots and
    // makes the text longer.
    QCOMPARE(pdfSafe("a−b—c–d·e•f●g→h←i…j×k÷l"), "a-b-c-d.e*f*g>h<i...jxk/l");
    QCOMPARE(FinancialReportPdfService::fileName(QDate(2025, 5, 5)), "relatorio_financeiro_2025_05.pdf");
  }

  // 23 transactions: a first table of 22 rows under the header and a second of one without it;
  // every page says which of how many it is.
  void pdfTablesAndPages() {
    QList<TransactionRow> all;
    for (int i = 0; i < 23; ++i) {
      // Types alternate and one row in three is paid. The payment date equals the due date, so
      // paid or not, a row falls on the same day, from 1 to 23 March.
      TransactionRow t = tx(i % 2 ? TransactionType::saida : TransactionType::entrada, 1000 + i,
                           QDate(2025, 3, 1 + i % 28), i % 3 == 0, QDate(2025, 3, 1 + i % 28));
      // The number is padded to two digits so that no client name is the beginning of another, as
      // "Cliente 1" would be of "Cliente 10".
      t.clientName = u"Cliente %1"_s.arg(i, 2, 10, QChar('0'));
      t.description = "Serviço";
      t.documentType = "Ordem de Serviço";
      t.documentNumber = QString::number(100 + i);
      t.installmentInfo = "1/3";
      // The parts add up to the row's amount, 1000.
      if (i == 0) t.fieldBreakdown = Breakdown{{"Mão de obra", 800}, {"Peças", 200}};
      all << t;
    }
    // It gives the report a balance to carry over, yet must not be counted in the 23 transactions.
    all << tx(TransactionType::entrada, 5000, QDate(2025, 2, 10));  // before the period
    ReportConfig c = march();
    c.summaryByBreakdown = true;
    c.breakdownPerTransaction = true;
    int pages = 0;
    const Pdf pdf = readPdf(FinancialReportPdfService::writePdf(all, c, std::nullopt, QDate(2025, 4, 2), &pages),
                            "tables");
    // The writer's own page count has to agree with what pdfinfo reads from the finished file.
    QCOMPARE(pdf.pages, pages);
    QVERIFY(pdf.pages >= 2);
    const QString text = pdf.all();
    QVERIFY(text.contains("SUMÁRIO EXECUTIVO | MARÇO DE 2025"));
    QVERIFY(text.contains("23 transações"));
    QVERIFY(text.contains("Saldo do período anterior"));
    QVERIFY(text.contains("Saldo Final"));
    QCOMPARE(text.count("DESCRIÇÃO / CLIENTE"), 1);  // only the first table has the header
    for (int i = 0; i < 23; ++i) QVERIFY2(text.contains(u"Cliente %1"_s.arg(i, 2, 10, QChar('0'))), qPrintable(QString::number(i)));
    QVERIFY(text.contains("Composição dos Valores"));
    QVERIFY(text.contains("Mão de obra"));
    QVERIFY(text.contains("Resumo por Composição de Valor"));
    for (int i = 0; i < pdf.pages; ++i) {
      QVERIFY2(pdf.pageTexts[i].contains(u"Página %1 de %2"_s.arg(i + 1).arg(pdf.pages)), qPrintable(pdf.pageTexts[i]));
      // The date printed is the one passed in, not today's, so the check holds on any day.
      QVERIFY(pdf.pageTexts[i].contains("Gerado em 02/04/2025"));
      QVERIFY(pdf.pageTexts[i].contains("Oficina Aurora"));
    }
  }

  void pdfWithNothingKept() {
    ReportConfig c = march();
    // The option is on, yet the line must stay out, since there is no earlier transaction to carry
    // over.
    c.includePreviousBalance = true;
    const Pdf pdf =
        readPdf(FinancialReportPdfService::writePdf({}, c, std::nullopt, QDate(2025, 4, 2)), "empty");
    QCOMPARE(pdf.pages, 1);
    const QString text = pdf.all();
    QVERIFY(text.contains("0 transações"));
    QVERIFY(text.contains("Nenhuma transação encontrada para os filtros selecionados."));
    QVERIFY(!text.contains("Detalhamento das Transações"));
    QVERIFY(!text.contains("Saldo do período anterior"));
    QVERIFY(text.contains("0 efetivadas"));
    // With no income there is nothing to take a percentage of, so the phrase must not appear.
    QVERIFY(!text.contains("% das receitas"));
  }
};

BRIVANTA_TEST_MAIN(FinancialReportTest)
#include "financial_report_test.moc"
