// The report by document field: keys, groups and summary, and its PDF read back.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "services/finance/field_report.h"
#include "services/finance/field_report_pdf_service.h"
#include "theme/assets.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::report;
using namespace Qt::StringLiterals;

namespace {

// The id also builds the name, so field 10 is "Campo 10". selectionType keeps its default unless
// multiple is asked for, and ref is the id of the entity type a relationship points to.
CustomFieldRow field(qint64 id, FieldType type, bool multiple = false, std::optional<qint64> ref = std::nullopt) {
  CustomFieldRow f;
  f.id = id;
  f.name = u"Campo %1"_s.arg(id);
  f.type = type;
  if (multiple) f.selectionType = u"multipla"_s;
  f.referencedEntityId = ref;
  return f;
}

// Values are positional: they follow the order of the type's fields, with stock fields left out. A
// stock field's items go in stock instead, tied to the field by fieldId.
EntityInstanceRow record(qint64 id, QStringList values, QList<StockableRelationshipValue> stock = {}) {
  EntityInstanceRow r;
  r.id = id;
  r.fieldValues = values;
  r.stockableRelationshipValues = stock;
  return r;
}

// Builds an unpaid transaction, so its due date is the one that places it in a period. A test
// about payment sets isPaid and paymentDate itself.
TransactionRow tx(qint64 id, TransactionType type, qint64 cents, qint64 document, QDate due = QDate(2025, 3, 10)) {
  TransactionRow t;
  t.id = id;
  t.type = type;
  t.amountCents = cents;
  t.sourceDocumentId = document;
  t.dueDate = due;
  return t;
}

// A document type: 10 selection, 20 single relationship, 30 multiple relationship to a stock
// type (77), 40 text.
DocumentShape shape() {
  CustomEntityRow type;
  type.id = 5;
  type.name = "Ordem de Serviço";
  // Only type 77 is marked as stock below. Field 20 points to 60, which has no entry there, so it
  // counts as a plain relationship and keeps a value slot: the slots are 0 for field 10, 1 for
  // field 20 and 2 for field 40.
  type.customFields = {field(10, FieldType::selecao), field(20, FieldType::relacionamento, false, 60),
                       field(30, FieldType::relacionamento, true, 77), field(40, FieldType::texto)};
  return DocumentShape{type, {{77, true}}};
}

// Keeps the order the keys come in, so the comparisons check order as well as text.
QStringList labels(const QList<GroupKey>& keys) {
  QStringList out;
  for (const GroupKey& k : keys) out << k.label;
  return out;
}

}  // namespace

// Most tests call the report functions on rows built in memory. The last one writes a PDF and
// reads its text back with an outside tool. Qt Test runs idLists once for each row that
// idLists_data adds.
class FieldReportTest : public QObject {
  Q_OBJECT

 private slots:
  void idLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids");
    // A text that holds a whole number counts as an id, so "8" gives 8, while "abc" and the
    // fractional 9.5 are skipped without losing the rest of the list.
    QTest::newRow("array of numbers and texts") << R"([7, "8", "abc", 9.5])" << QList<qint64>{7, 8};
    QTest::newRow("bare id") << "42" << QList<qint64>{42};
    QTest::newRow("nothing usable") << "Cliente" << QList<qint64>{};
    // Valid JSON is not enough: an object gives no ids, even with a number under "id".
    QTest::newRow("object") << R"({"id": 3})" << QList<qint64>{};
  }
  void idLists() {
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    QCOMPARE(parseIdList(text), ids);
  }

  // Stock fields keep no slot, so the text field after an empty stock list still reads its own
  // value, and the single relationship its own.
  void keys() {
    const DocumentShape s = shape();
    // A record's name is its first value that is not blank, trimmed: 100 skips "  " and gives
    // "Ana". Record 101 has only blanks, so it falls back to its id.
    const QHash<qint64, EntityInstanceRow> referenced{{100, record(100, {"  ", " Ana ", "Rua A"})},
                                                     {101, record(101, {"", ""})}};
    StockableRelationshipValue items;
    items.fieldId = 30;
    // One item for each way a label is found: 100 is a known record, the second has no id at all
    // and reads "(sem nome)", and 555 has an id that is not among the referenced records, so it
    // reads "ID 555".
    items.items = {RelatedItemWithValue{100, 1, money::Money::fromCents(100)}, RelatedItemWithValue{std::nullopt, 1, money::Money::fromCents(100)}, RelatedItemWithValue{555, 1, money::Money::fromCents(100)}};
    // Three values serve four fields, because the items of field 30 travel apart from them.
    const EntityInstanceRow withStock = record(1, {"Aprovado", "101", "nota"}, {items});
    QCOMPARE(labels(resolveKeys(withStock, s.type.customFields[2], s, referenced)),
             (QStringList{"Ana", "(sem nome)", "ID 555"}));
    QCOMPARE(labels(resolveKeys(withStock, s.type.customFields[0], s, referenced)), QStringList{"Aprovado"});
    QCOMPARE(labels(resolveKeys(withStock, s.type.customFields[1], s, referenced)), QStringList{"ID 101"});
    // A stock type's field without a list of its own keeps no slot either.
    const EntityInstanceRow noStock = record(2, {"", "100", "x"});
    QCOMPARE(labels(resolveKeys(noStock, s.type.customFields[0], s, referenced)), QStringList{"(não informado)"});
    QCOMPARE(labels(resolveKeys(noStock, s.type.customFields[1], s, referenced)), QStringList{"Ana"});
    QCOMPARE(labels(resolveKeys(noStock, s.type.customFields[2], s, referenced)), QStringList{"(não informado)"});
    // No document at all is told apart from a document whose field is empty: "(sem vínculo)" here,
    // "(não informado)" above.
    QCOMPARE(labels(resolveKeys(std::nullopt, s.type.customFields[1], s, referenced)), QStringList{"(sem vínculo)"});
    QCOMPARE(fieldReportDisplayName(referenced[101]), "ID 101");
  }

  void groups() {
    const DocumentShape s = shape();
    StockableRelationshipValue twice;
    twice.fieldId = 30;
    // Record 100 is listed twice and 200 once, so document 1 belongs to two groups and its
    // transactions appear in both.
    twice.items = {RelatedItemWithValue{100, 1, money::Money::fromCents(100)}, RelatedItemWithValue{100, 1, money::Money::fromCents(200)}, RelatedItemWithValue{200, 1, money::Money::fromCents(100)}};
    const QHash<qint64, EntityInstanceRow> documents{{1, record(1, {"", "", ""}, {twice})},
                                                    {2, record(2, {"", "", ""})}};
    const QHash<qint64, EntityInstanceRow> referenced{{100, record(100, {"Pneu", "Aro 15", "Importado", "Novo", "x"})},
                                                     {200, record(200, {"Óleo"})}};
    // Document 2 exists but has no items, so transaction 3 lands in "(não informado)". Document 9
    // is not in documents, so transaction 4 lands in "(sem vínculo)".
    const QList<TransactionRow> kept{tx(1, TransactionType::entrada, 10000, 1), tx(2, TransactionType::saida, 3000, 1),
                                    tx(3, TransactionType::transferencia, 999, 2),
                                    tx(4, TransactionType::entrada, 500, 9)};
    const FieldReportResult r = groupByField(kept, documents, s.type.customFields[2], s, referenced);
    QVERIFY(r.hasMultiItems);
    QStringList order;
    for (const ReportGroup& g : r.groups) order << g.label;
    // Groups do not follow first appearance: transaction 3 comes before transaction 4 in the
    // input, yet its group is last.
    QCOMPARE(order, (QStringList{"Pneu", "Óleo", "(sem vínculo)", "(não informado)"}));
    // The same item twice in one document: the transaction counts once in its group.
    QCOMPARE(r.groups[0].count(), 2);
    QCOMPARE(r.groups[0].totalEntrada(), 10000);
    // 10000 in less 3000 out.
    QCOMPARE(r.groups[0].saldo(), 7000);
    // The first value is already the group's label, so the extras start at the second and stop
    // after three: "x" is left out.
    QCOMPARE(r.groups[0].extraFields(), (QStringList{"Aro 15", "Importado", "Novo"}));
    QVERIFY(r.groups[1].extraFields().isEmpty());
    // The summary counts every transaction once, transfers in the count only.
    QCOMPARE(r.transactionCount, 4);
    // Adding up the groups would count document 1 twice, under Pneu and under Óleo, and give
    // 20500. The summary takes 10000 + 500, and the 999 transfer enters neither total.
    QCOMPARE(r.totalEntrada, 10500);
    QCOMPARE(r.totalSaida, 3000);
  }

  void periodAndType() {
    const QHash<qint64, qint64> typeOf{{1, 5}, {2, 6}};
    // Due in February but paid on 5 March: once paid, the payment date decides the period.
    TransactionRow paidLater = tx(3, TransactionType::entrada, 1, 1, QDate(2025, 2, 1));
    paidLater.isPaid = true;
    paidLater.paymentDate = QDate(2025, 3, 5);
    const QList<TransactionRow> all{tx(1, TransactionType::entrada, 1, 1, QDate(2025, 3, 5)),
                                   tx(2, TransactionType::entrada, 1, 2, QDate(2025, 3, 5)), paidLater,
                                   tx(4, TransactionType::entrada, 1, 1, QDate(2025, 3, 6))};
    // Both ends are included, so a one-day period still matches. Transaction 2 goes because its
    // document is of type 6, and transaction 4 because it is due a day later.
    const auto kept = fieldReportTransactions(all, typeOf, 5, QDate(2025, 3, 5), QDate(2025, 3, 5));
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[1].id, 3);
    // With no dates only the type filters, which leaves transactions 1, 3 and 4.
    QCOMPARE(fieldReportTransactions(all, typeOf, 5, std::nullopt, std::nullopt).size(), 3);
  }

  void fileNamesStayInTheFolder() {
    // The accented letter is dropped, not replaced by a plain one: "Peças" becomes "peas". The
    // second argument ends the name unchanged.
    QCOMPARE(FieldReportPdfService::fileName("Peças Usadas", 1700000000000),
             "relatorio_campo_peas_usadas_1700000000000.pdf");
    const QString name = FieldReportPdfService::fileName("../../etc/passwd CON", 1);
    QVERIFY(!name.contains('/'));
    QVERIFY(!name.contains(".."));
    QCOMPARE(FieldReportPdfService::periodLabel(std::nullopt, std::nullopt), "Todo o período");
    QCOMPARE(FieldReportPdfService::periodLabel(QDate(2025, 3, 1), std::nullopt), "A partir de 01/03/2025");
    QCOMPARE(FieldReportPdfService::periodLabel(std::nullopt, QDate(2025, 3, 1)), "Até 01/03/2025");
  }

  // A long group continues on later pages, each numbered against the total.
  void pdf() {
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    ReportGroup big{"Pneu", {}, record(100, {"Pneu", "Aro 15"})};
    // Even i is income and odd i an expense, 40 of each, which is where the minimum counts of the
    // type words below come from.
    for (int i = 0; i < 80; ++i) {
      TransactionRow t = tx(i + 1, i % 2 ? TransactionType::saida : TransactionType::entrada, 1000 + i, 1);
      t.description = u"Serviço %1"_s.arg(i);
      big.transactions << t;
    }
    ReportGroup small{"Óleo", {tx(500, TransactionType::transferencia, 5, 1)}, std::nullopt};
    FieldReportDocument d;
    d.fieldName = "Peças";
    d.documentTypeName = "Ordem de Serviço";
    d.result.groups = {big, small};
    // The result is filled by hand, without groupByField: 80 rows plus the one transfer. The
    // transfer adds to the count only, so the totals are those of the big group.
    d.result.transactionCount = 81;
    d.result.totalEntrada = big.totalEntrada();
    d.result.totalSaida = big.totalSaida();
    d.includeTransactions = true;
    d.companyName = "Oficina Aurora";
    int pages = 0;
    const QByteArray bytes = FieldReportPdfService::writePdf(d, std::nullopt, QDate(2025, 4, 2), &pages);
    const QString dir = QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/field_report");
    QDir().mkpath(dir);
    QFile file(dir + "/groups.pdf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, which must be on disk before pdftotext opens the file by
    // name.
    file.close();
    QVERIFY(pages >= 2);
    QProcess text;
    text.start("pdftotext", {"-layout", file.fileName(), "-"});
    // Also false when pdftotext cannot be started, so the test needs that tool on the machine.
    QVERIFY(text.waitForFinished(30000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY(all.contains("Relatório por Campo de Documento"));
    QVERIFY(all.contains("Todo o período"));
    QVERIFY(all.contains("2 grupos · 81 lançamentos"));
    QVERIFY(all.contains("Serviço 79"));  // the last row of the long table
    QVERIFY(all.contains("1 lançamento"));
    // arg fills both places with the same number, so this looks for the last page's footer, such
    // as "Página 3 de 3" for three pages.
    QVERIFY(all.contains(u"Página %1 de %1"_s.arg(pages)));
    // Each row's type reads whole: a word broken over two lines shows as its stub.
    QCOMPARE(all.count(QRegularExpression(u"\\bEntrad(?!a)"_s)), 0);
    QCOMPARE(all.count(QRegularExpression(u"\\bSaíd(?!a)"_s)), 0);
    QVERIFY(all.count(QRegularExpression(u"\\bEntrada\\b"_s)) >= 40);
    QVERIFY(all.count(QRegularExpression(u"\\bSaída\\b"_s)) >= 40);
    // Leaves an image of the first page to look at. The exit code is ignored, so the test passes
    // without pdftoppm.
    QProcess::execute("pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", file.fileName(), dir + "/groups"});
  }
};

// The class with Q_OBJECT lives in this .cpp, so the moc output has to be included here, after the
// class is complete.
BRIVANTA_TEST_MAIN(FieldReportTest)
#include "field_report_test.moc"
