// How documents read and show their values: formats, display names, fees and totals.
#include <QtTest>

#include "pdf_fixtures.h"
#include "services/pdf/document_totals.h"
#include "services/pdf/document_values.h"
#include "services/pdf/pdf_format.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "test_main.h"
#include "utils/money.h"
#include "utils/number_input.h"

using namespace brivanta;
using namespace brivanta::pdf;
using namespace pdf_fixtures;

// Checks the text and amounts a document shows: formatted values, names of related records, fees,
// the rows of the totals block and the file names of cached logos. Records are built in memory
// with the fixture helpers, then read through a DocumentValues or handed to computeTotals. Each
// test that needs a DocumentValues creates its own, so no cached record passes from one test or
// data row to the next. Money is typed in currency units in the field texts but compared in cents.
Q_DECLARE_METATYPE(QList<brivanta::pdf::TotalsRow>)

namespace {

// Currency text has a no-break space after the symbol; an ordinary space looks the same in a
// failure message but does not compare equal.
const QString nbsp = QString(QChar(0x00A0));
QString reais(const QString& amount) { return "R$" + nbsp + amount; }

}  // namespace

class DocumentValuesTest : public QObject {
  Q_OBJECT

 private slots:
  void formats_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("money thousands") << "money"
                                     << "123450" << reais("1.234,50");
    // The minus sign stands before the currency symbol, which is why it is joined on outside
    // reais().
    QTest::newRow("money negative") << "money"
                                    << "-50"
                                    << "-" + reais("0,50");
    QTest::newRow("money zero") << "money"
                                << "0" << reais("0,00");
    QTest::newRow("quantity thousands") << "quantity"
                                        << "1000"
                                        << "1.000";
    QTest::newRow("quantity decimals") << "quantity"
                                       << "2.5"
                                       << "2,5";
    // Printed with every decimal it has, so that printed quantity x printed price is the line.
    QTest::newRow("quantity three decimals") << "quantity"
                                             << "1.234"
                                             << "1,234";
    QTest::newRow("quantity beyond three decimals, half away") << "quantity"
                                                               << "1.0005"
                                                               << "1,001";
    QTest::newRow("quantity zero") << "quantity"
                                   << "0"
                                   << "0";
    QTest::newRow("date iso") << "date"
                              << "2024-03-05"
                              << "05/03/2024";
    // Slashed dates are read day first, so this is 5 March, and both parts are padded to two
    // digits.
    QTest::newRow("date day/month/year") << "date"
                                         << "5/3/2024"
                                         << "05/03/2024";
    // The day stays as written in the text. Shifting the time to a zone two or more hours ahead of
    // UTC would print 06/03/2024.
    QTest::newRow("date-time") << "date"
                               << "2024-03-05T22:10:00Z"
                               << "05/03/2024";
    // Text that cannot be read as a date is printed unchanged, so what the user typed is not lost.
    QTest::newRow("date unreadable") << "date"
                                     << "amanhã"
                                     << "amanhã";
    QTest::newRow("date empty") << "date"
                                << ""
                                << "";
    QTest::newRow("unit in parentheses") << "unit"
                                         << "Metro (m)"
                                         << "m";
    QTest::newRow("unit first parentheses") << "unit"
                                            << "Quilograma (kg) (peso)"
                                            << "kg";
    // Empty parentheses hold no abbreviation, so the whole text is kept instead of printing a
    // blank unit.
    QTest::newRow("unit empty parentheses") << "unit"
                                            << "Caixa ()"
                                            << "Caixa ()";
    QTest::newRow("unit plain") << "unit"
                                << "Unidade"
                                << "Unidade";
    // Numbers are padded with zeros to four digits after the prefix.
    QTest::newRow("number padded") << "number"
                                   << "42"
                                   << "ORC-0042";
    QTest::newRow("no number") << "number"
                               << ""
                               << "ORC-????";
  }

  // The kind column picks the formatter. The last branch takes every kind not named before it, so
  // a misspelled kind would be tested as a document number. There an empty input becomes nullopt,
  // not 0, which is what yields the question marks.
  void formats() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString actual;
    if (kind == "money") actual = money::formatCurrency(input.toLongLong());
    else if (kind == "quantity") actual = numbers::formatQuantity(input.toDouble());
    else if (kind == "date") actual = formatDate(input);
    else if (kind == "unit") actual = extractUnitAbbr(input);
    else actual = documentNumberText("ORC", input.isEmpty() ? std::nullopt : std::optional<qint64>(input.toLongLong()));
    QCOMPARE(actual, expected);
  }

  void valuesOfARecord() {
    // Field 30 is stockable in this record: it takes no slot, and 40 moves up by one.
    const CustomEntityRow t = type(
        1, "Orçamento",
        {field(10, "Título", FieldType::texto, true), field(20, "Valor", FieldType::valor), multiple(30, "Itens"),
         field(40, "Entrega", FieldType::data), field(50, "Pago", FieldType::booleano)});
    EntityInstanceRow r =
        record(7, t, {{10, "Troca de tela"}, {20, "1234.5"}, {40, "2024-03-05"}}, {items(30, {{100, 10, 1}})});
    // Values are stored by position, not by field id: 10, 20, 40 and 50 take slots 0 to 3, and 30
    // takes none.
    QCOMPARE(r.fieldValues.size(), 4);
    DocumentValues values;
    QCOMPARE(DocumentValues::fieldIndexInOrder(t.customFields, DocumentValues::stockableIds(r), 40), 2);
    // A field without a slot answers -1, which must not be used as an index into fieldValues.
    QCOMPARE(DocumentValues::fieldIndexInOrder(t.customFields, DocumentValues::stockableIds(r), 30), -1);
    QCOMPARE(values.valueForField(r, t.customFields[1]), reais("1.234,50"));
    // With the last argument true the stored text comes back as it is, without currency
    // formatting.
    QCOMPARE(values.valueForField(r, t.customFields[1], true), QString("1234.5"));
    QCOMPARE(values.valueForField(r, t.customFields[3]), QString("05/03/2024"));
    QCOMPARE(values.valueForField(r, t.customFields[4]), QString());  // past the end of the list
    // Slot 1 belongs to field 20. Money text that cannot be read counts as zero and is still
    // formatted.
    r.fieldValues[1] = "abc";
    // Emptied after the edit, so that the next read cannot be answered from anything kept while
    // reading the old value.
    values.clear();
    QCOMPARE(values.valueForField(r, t.customFields[1]), reais("0,00"));
    QCOMPARE(values.displayName(r), QString("Troca de tela"));

    // A record with no type has no fields to take a name from, so its name falls back to its id
    // and a field lookup gives empty text.
    EntityInstanceRow untyped;
    untyped.id = 99;
    QCOMPARE(values.displayName(untyped), QString("#99"));
    QCOMPARE(values.valueForField(untyped, t.customFields[0]), QString());
  }

  void relationshipDisplays_data() {
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("many");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("singleShown");
    QTest::addColumn<QString>("manyShown");
    QTest::newRow("fetched") << "12"
                             << "[3, 5]" << true << "Maria"
                             << "Parafuso, Porca";
    QTest::newRow("not fetched") << "12"
                                 << "[3,5]" << false << "#12"
                                 << "#3, #5";
    QTest::newRow("empty") << ""
                           << "[]" << true << "--"
                           << "--";
    // The two kinds differ on bad input: a single relationship prints the text it holds, while a
    // list drops entries that are not ids and, with none left, prints the same dashes as an empty
    // one.
    QTest::newRow("not an id") << "Maria avulsa"
                               << "[x]" << true << "Maria avulsa"
                               << "--";
    // 5000000000 is above 4294967295, so parsing these ids into 32 bits would lose them.
    QTest::newRow("ids beyond 32 bits") << "5000000000"
                                        << "[5000000001]" << false << "#5000000000"
                                        << "#5000000001";
  }

  // A relationship is stored as text, one id or a bracketed list, and is shown by looking each id
  // up among the cached records. Field 11 keeps its slot here because the record is given no stock
  // items for it.
  void relationshipDisplays() {
    QFETCH(QString, single);
    QFETCH(QString, many);
    QFETCH(bool, fetched);
    QFETCH(QString, singleShown);
    QFETCH(QString, manyShown);
    const CustomEntityRow people = type(2, "Clientes", {field(1, "Nome", FieldType::texto, true)});
    const CustomEntityRow parts = type(3, "Peças", {field(1, "Peça", FieldType::texto)});
    const CustomEntityRow doc =
        type(1, "OS", {field(10, "Cliente", FieldType::relacionamento, false, "unica"), multiple(11, "Acessórios")});
    DocumentValues values;
    // When this is skipped the same ids have nothing to resolve to, and each prints as # and its
    // number.
    if (fetched) {
      values.cacheRecord(record(12, people, {{1, "Maria"}}));
      values.cacheRecord(record(3, parts, {{1, "Parafuso"}}));
      values.cacheRecord(record(5, parts, {{1, "Porca"}}));
    }
    const EntityInstanceRow r = record(1, doc, {{10, single}, {11, many}});
    QCOMPARE(values.fieldDisplay(r, doc.customFields[0]), singleShown);
    QCOMPARE(values.fieldDisplay(r, doc.customFields[1]), manyShown);
  }

  void displayNamesFollowIdentifiersAndStopAtACycle() {
    // A names B through its identifier relationship, B names A: the walk stops where it began.
    const CustomEntityRow loop = type(
        4, "Laço", {field(1, "Par", FieldType::relacionamento, true, "unica"), field(2, "Obs", FieldType::texto)});
    DocumentValues values;
    values.cacheRecord(record(100, loop, {{1, "200"}}));
    values.cacheRecord(record(200, loop, {{1, "100"}}));
    QCOMPARE(values.displayName(*values.cachedRecord(100)), QString("#100"));
    // On the walk from 100, record 200 came out as "#100". If that halfway name were kept for 200,
    // this second read would return it instead of "#200".
    QCOMPARE(values.displayName(*values.cachedRecord(200)), QString("#200"));
    // A record naming itself.
    values.cacheRecord(record(300, loop, {{1, "300"}}));
    QCOMPARE(values.displayName(*values.cachedRecord(300)), QString("#300"));
    // A chain without a cycle resolves to the end.
    const CustomEntityRow named = type(5, "Pessoa", {field(1, "Nome", FieldType::texto, true)});
    values.cacheRecord(record(400, named, {{1, "Ana"}}));
    values.cacheRecord(record(500, loop, {{1, "400"}}));
    QCOMPARE(values.displayName(*values.cachedRecord(500)), QString("Ana"));
    // Without an identifier the first field names the record; a money first field is formatted.
    const CustomEntityRow priced = type(6, "Serviço", {field(1, "Preço", FieldType::valor)});
    // Record 600 is never cached: displayName works from the record it is handed, and the cache
    // matters only for the records it points to.
    QCOMPARE(values.displayName(record(600, priced, {{1, "99.9"}})), reais("99,90"));
  }

  void fieldFees_data() {
    QTest::addColumn<QString>("selectedFee");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("expected");
    // 5% of 20000 cents is 1000, giving 21000.
    QTest::newRow("percentual 5% on 200") << "f1" << qint64(20000) << qint64(21000);
    QTest::newRow("fixo 10 on 100") << "f2" << qint64(10000) << qint64(11000);
    QTest::newRow("fee no longer exists") << "gone" << qint64(10000) << qint64(10000);
    QTest::newRow("no selection") << "" << qint64(10000) << qint64(10000);
    QTest::newRow("type absent reads percentual") << "f3" << qint64(10000) << qint64(11000);
    // Fee ids are text even when they look like numbers. 2.5% of 10000 is 250.
    QTest::newRow("numeric id compared as text") << "42" << qint64(10000) << qint64(10250);
    // 0.5% of 101 is 0.505 cents, which rounds to 1.
    QTest::newRow("half a cent rounds away from zero") << "f4" << qint64(101) << qint64(102);
  }

  // The fee is chosen per field id: field 7 carries the selection, and field 8 has none, so its
  // amount must come back untouched whatever was chosen for 7.
  void fieldFees() {
    QFETCH(QString, selectedFee);
    QFETCH(qint64, amount);
    QFETCH(qint64, expected);
    QList<WorkspaceFee> fees{fee("f1", "percentual", 5), fee("f2", "fixo", 10), testing::storedFee("f3", "Taxa", 10),
                             fee("42", "percentual", 2.5), fee("f4", "percentual", 0.5)};
    EntityInstanceRow doc;
    if (!selectedFee.isEmpty()) doc.fieldFeeSelections.insert(7, selectedFee);
    QCOMPARE(applyFieldFee(7, doc, amount, fees), expected);
    QCOMPARE(applyFieldFee(8, doc, amount, fees), amount);
  }

  void totalsRows_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("desconto");
    QTest::addColumn<bool>("withItems");
    QTest::addColumn<bool>("hideValor");
    // QFETCH can only read this column back if its type is known to Qt's meta-type system, hence
    // the declaration at the top.
    QTest::addColumn<QList<TotalsRow>>("rows");
    const auto row = [](const QString& label, qint64 cents, bool strong = false) {
      return TotalsRow{label, cents, strong};
    };
    // With no amounts there are no rows at all, not a total of zero.
    QTest::newRow("nothing to show") << ""
                                     << ""
                                     << "" << false << false << QList<TotalsRow>{};
    QTest::newRow("only a total") << "1000"
                                  << ""
                                  << "" << false << false
                                  << QList<TotalsRow>{row("Mão de obra", 100000), row("Valor Total", 100000, true)};
    // Without a discount there is one strong total and it includes the surcharge: 100000 + 10% =
    // 110000.
    QTest::newRow("surcharge 10%, no discount")
        << "1000"
        << "10"
        << "" << false << false
        << QList<TotalsRow>{row("Mão de obra", 100000), row("Valor à Vista", 100000), row("Valor a Prazo", 110000),
                            row("Valor Total", 110000, true)};
    // The surcharge is taken on the full amount before the discount: 110000 - 5000 = 105000.
    // Discounting first would give 95000 + 10% = 104500. With a discount the single total splits
    // into cash and installment totals.
    QTest::newRow("surcharge and discount") << "1000"
                                            << "10"
                                            << "50" << false << false
                                            << QList<TotalsRow>{row("Mão de obra", 100000),
                                                                row("Valor à Vista", 100000),
                                                                row("Valor a Prazo", 110000),
                                                                row("Desconto", 5000),
                                                                row("Total à Vista (com desc.)", 95000, true),
                                                                row("Total a Prazo (com desc.)", 105000, true)};
    // The total is not held at zero: 0 - 5000 stays -5000.
    QTest::newRow("discount alone goes negative")
        << ""
        << ""
        << "50" << false << false << QList<TotalsRow>{row("Desconto", 5000), row("Valor Total", -5000, true)};
    // Hiding the field drops its own row only; its 100000 still feeds the other three.
    QTest::newRow("hidden valor still counts")
        << "1000"
        << "10"
        << "" << false << true
        << QList<TotalsRow>{row("Valor à Vista", 100000), row("Valor a Prazo", 110000),
                            row("Valor Total", 110000, true)};
    // Items add up to 10 x 2 + 2.5 x 2 = 25, or 2500 cents. The 5% fee is folded into the field's
    // row, 20000 + 1000, and has no row of its own; 2500 + 21000 = 23500.
    QTest::newRow("items and a fee") << "200"
                                     << ""
                                     << "" << true << false
                                     << QList<TotalsRow>{row("Soma dos Itens", 2500), row("Mão de obra", 21000),
                                                         row("Valor Total", 23500, true)};
  }

  // Builds one record per row with a money, a surcharge, a discount and an items field, and
  // compares the whole list, so the order, labels and strong flags of the rows count as much as
  // the amounts.
  void totalsRows() {
    QFETCH(QString, valor);
    QFETCH(QString, taxa);
    QFETCH(QString, desconto);
    QFETCH(bool, withItems);
    QFETCH(bool, hideValor);
    QFETCH(QList<TotalsRow>, rows);
    const CustomEntityRow t =
        type(1, "Orçamento",
             {field(10, "Mão de obra", FieldType::valor), field(11, "Acréscimo", FieldType::taxa),
              field(12, "Desconto", FieldType::desconto), multiple(13, "Itens")});
    QList<StockableRelationshipValue> stock;
    if (withItems) stock << items(13, {{1, 10, 2}, {2, 2.5, 2}});
    EntityInstanceRow doc = record(1, t, {{10, valor}, {11, taxa}, {12, desconto}}, stock);
    // The fee is selected together with the items, so the other rows run with the fee on offer but
    // not chosen, and it must add nothing.
    if (withItems) doc.fieldFeeSelections.insert(10, "f1");
    PdfSettingsRow settings;
    // The second member switches the field's row off; the empty optional leaves its label alone.
    if (hideValor) settings.fieldConfigs.insert(10, FieldConfig{10, false, std::nullopt, true});
    DocumentValues values;
    const DocumentTotals totals = computeTotals(doc, settings, values, {fee("f1", "percentual", 5)});
    QCOMPARE(totals.rows, rows);
  }

  // Field texts may be typed the Brazilian way: "R$ 1.000,00" reads as 100000 cents and "10,5" as
  // 10.5%, a surcharge of 10500. The switches only remove rows, so the last total is still 100000
  // + 10500 - 10000 = 100500.
  void totalsSwitchesAndLabels() {
    const CustomEntityRow t = type(1, "Orçamento",
                                  {field(10, "Serviço", FieldType::valor), field(11, "Taxa", FieldType::taxa),
                                   field(12, "Desc", FieldType::desconto)});
    const EntityInstanceRow doc = record(1, t, {{10, "R$ 1.000,00"}, {11, "10,5"}, {12, "100"}});
    PdfSettingsRow settings;
    // Removes the "Valor à Vista" row; the next switch removes the cash total after discount.
    settings.totals.showSubtotal = false;
    settings.totals.showFinalCash = false;
    settings.totals.finalInstallmentLabel = "Parcelado";
    // The label given here replaces the field's own name, "Serviço", in its row.
    settings.fieldConfigs.insert(10, FieldConfig{10, true, "Mão de obra", true});
    DocumentValues values;
    const DocumentTotals totals = computeTotals(doc, settings, values, {});
    QCOMPARE(totals.surcharge, qint64(10500));
    QCOMPARE(totals.rows, (QList<TotalsRow>{{"Mão de obra", 100000, false},
                                            {"Valor a Prazo", 110500, false},
                                            {"Desconto", 10000, false},
                                            {"Parcelado", 100500, true}}));
  }

  void safeFileNames_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    // The hash is the first 64 bits of SHA-256 of the address, so these never change.
    QTest::newRow("last segment") << "https://cdn.exemplo.com.br/logos/logo final.png"
                                  << "e0b9c564fa5a9b52_logo_final.png";
    // With no path to take a segment from, the whole address is used: the colon and both slashes
    // become underscores, while dots stay.
    QTest::newRow("no path") << "https://cdn.exemplo.com.br"
                             << "37c6adeb9181ee87_https___cdn.exemplo.com.br";
  }

  void safeFileNames() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(PdfLogoCacheService::safeFileName(url), name);
  }
};

// The class has Q_OBJECT and is declared in a .cpp, so the moc output must be included after it,
// or its meta-object code would be missing at link time.
BRIVANTA_TEST_GUILESS_MAIN(DocumentValuesTest)
#include "document_values_test.moc"
