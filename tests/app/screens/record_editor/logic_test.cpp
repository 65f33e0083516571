// The record editor's data side without a backend: slots and display order, list names and
// labels, filters and sorts, the form's reading and writing of stored values, the stock map,
// the list rows and the local list cache.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_list_logic.h"
#include "services/account/auth_state.h"
#include "services/records/record_list_cache.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::record_editor;

// Checks the record editor's data rules by building small record types and records in memory,
// running them through the form, list, parsing and cache code, and comparing the results with
// exact values. Slots ending in _data make table rows, and the slot of the same name fetches them
// and runs once per row. Nearly every case follows one path: fill a RecordTypeInfo, call derive(),
// feed a form or a list, then compare. Sort options and form-building functions travel through the
// tables as QVariants, so both types are declared as metatypes at global scope, before any test
// uses them.
Q_DECLARE_METATYPE(brivanta::record_editor::SortOption)

using SaveOfForm = std::function<brivanta::RecordInstanceSave()>;
// A table column can hold a function once its type is a metatype. Each row then carries the code
// that fills a form, and that code runs in the test itself rather than while the table is being
// made.
Q_DECLARE_METATYPE(SaveOfForm)

namespace {

// An empty selection leaves selectionType unset instead of storing an empty string, so kinds
// without a selection look like fields that never had one. Members not named here keep their
// defaults, so a test that needs isRequired sets it afterwards.
CustomField field(qint64 id, const QString& name, FieldType type, const QString& selection = QString(),
                  std::optional<qint64> ref = std::nullopt) {
  CustomField f;
  f.id = id;
  f.name = name;
  f.type = type;
  if (!selection.isEmpty()) f.selectionType = selection;
  f.referencedEntityId = ref;
  return f;
}

// A document type: client (1), description (2), amount (3), multiple choice (4), tag-less.
RecordTypeInfo documentType() {
  // Stored values follow ascending field id, while fieldOrder sets what is shown first. Here the
  // client (1) is value 0 and the description (2) is value 1, although the description leads the
  // display. Keep that in mind when writing value lists for this type.
  RecordTypeInfo info;
  info.type.id = 50;
  info.type.templateType = TemplateType::documento;
  info.type.sigla = QStringLiteral("OS");
  info.type.fieldOrder = {2, 1, 3, 4};
  info.fields = {field(1, QStringLiteral("Cliente"), FieldType::relacionamento, QStringLiteral("unica"), 900),
                 field(2, QStringLiteral("Descrição"), FieldType::texto),
                 field(3, QStringLiteral("Valor"), FieldType::valor),
                 field(4, QStringLiteral("Serviços"), FieldType::selecao, QStringLiteral("multipla"))};
  info.clientFieldId = 1;
  // derive() works out the sorted, displayed and slot-holding id lists from the fields and the
  // type, so it comes after both are filled. A test that changes either one has to call it again.
  info.derive();
  return info;
}

// Values are given in slot order, not display order. The list may be shorter than the number of
// slots, and several tests rely on that.
EntityInstance record(qint64 id, QStringList values,
                      const QDateTime& created = QDateTime(QDate(2026, 3, 10), QTime(12, 0))) {
  EntityInstance r;
  r.id = id;
  r.fieldValues = std::move(values);
  r.createdAt = created;
  return r;
}

// Keeps the order of the list, so a comparison on the result checks the sorting as well as which
// records were let through.
QList<qint64> ids(const QList<EntityInstance>& records) {
  QList<qint64> out;
  for (const EntityInstance& r : records) out << r.id;
  return out;
}


// A catalogue item that keeps stock: a name (1), and the stock block.
RecordTypeInfo stockItemType() {
  // Has no client field and is no document, so a save of it writes no client column and a null
  // document number.
  RecordTypeInfo info;
  info.type.id = 60;
  info.type.templateType = TemplateType::entidade;
  info.type.hasStock = true;
  info.fields = {field(1, QStringLiteral("Nome"), FieldType::texto)};
  info.derive();
  return info;
}

// A stock item typed in full: quantity, cost, sale with a percentage fee, point, margin, unit.
RecordInstanceSave typedStockItem(RecordFormModel& form) {
  // The sale price is raised so that the base is left once the percentage fee is taken off: 10.00
  // / (1 - 0.05) = 10.526, written as 10.53. The margin of 40 is saved beside it and does not
  // change the base of 10.00.
  const RecordTypeInfo info = stockItemType();
  // The second argument turns on the stock part of the form. Forms reset with false save a null
  // stock_info.
  form.reset(info, true);
  form.setText(1, QStringLiteral("Cabo"));
  form.setText(kQuantityKey, QStringLiteral("12.5"));
  form.setAmount(kCostKey, 250);
  form.setAmount(kSaleKey, 1000);
  form.setText(kReplacementKey, QStringLiteral("3"));
  form.setUsesMarginPercentage(true);
  form.setText(kMarginKey, QStringLiteral("40"));
  form.setUnit(QStringLiteral("Metro (m)"));
  form.appliedFees = {AppliedFeeSnapshot{QStringLiteral("f1"), QStringLiteral("Maquininha"), 5.0,
                                         QStringLiteral("percentual")}};
  // No stored record is passed, so this is a save of a new one. The number 1 offered here is
  // dropped because the type is no document.
  return buildRecordSave(info, form, std::nullopt, 1, 0);
}

}  // namespace

// Qt Test runs each private slot as a test, apart from the _data ones, which only supply rows.
// Helpers therefore live in the unnamed namespace above; as private slots they would be taken for
// tests.
class RecordEditorLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void slotsAndDisplayOrder() {
    RecordTypeInfo info;
    // Holds one id without a field (3), the two negative markers and one real field (7). The 3 and
    // the -1 add nothing to the displayed fields, while -2 opens into the address fields, here 10
    // and 12, ahead of 7.
    info.type.fieldOrder = {3, -1, -2, 7};
    // Listed out of id order on purpose, so the sorted lists below cannot come out right by simply
    // copying the input. Fields 5 and 14 are not in the field order and so are not displayed.
    info.fields = {field(12, QStringLiteral("Bairro"), FieldType::texto),
                   field(5, QStringLiteral("Itens"), FieldType::relacionamento, QStringLiteral("multipla"), 77),
                   field(7, QStringLiteral("Nome"), FieldType::texto),
                   field(10, QStringLiteral("Rua / Avenida"), FieldType::texto),
                   field(14, QStringLiteral("Outros"), FieldType::relacionamento, QStringLiteral("multipla"), 78)};
    info.referencedHasStock = {{77, true}, {78, false}};
    info.derive();
    QCOMPARE(info.displayOrderFieldIds, (QList<qint64>{10, 12, 7}));
    QCOMPARE(info.sortedFieldIds, (QList<qint64>{5, 7, 10, 12, 14}));
    // A multiple relationship to a stock-keeping type holds no slot; one to another type does.
    QCOMPARE(info.slotFieldIds, (QList<qint64>{7, 10, 12, 14}));
    // Unreadable flags make every link slot-holding: the editor must then refuse to save.
    info.referencedHasStock.clear();
    // The slot list is stored, not worked out on reading, so clearing the flags has no effect
    // until derive() runs again. The count then goes from four to five, as field 5 gets a slot.
    info.derive();
    QCOMPARE(info.slotFieldIds.size(), 5);
  }

  // Values are in slot order, so value 0 belongs to field 1 and value 1 to field 2, whatever the
  // fieldOrder column says.
  void displayNames_data() {
    QTest::addColumn<bool>("document");
    QTest::addColumn<QList<qint64>>("fieldOrder");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<std::optional<qint64>>("number");
    QTest::addColumn<QString>("expected");
    const std::optional<qint64> none;
    QTest::newRow("no field order") << false << QList<qint64>{} << QStringList{"Ana"} << none << "Registro #42";
    QTest::newRow("first displayed field")
        << false << QList<qint64>{2, 1} << QStringList{"", "Troca de óleo"} << none << "Troca de óleo";
    // Only the first displayed field is asked for a name. Field 1 is empty, so the record falls
    // back to its id, even though field 2 holds a value.
    QTest::newRow("empty first value falls back")
        << false << QList<qint64>{1, 2} << QStringList{"", "x"} << none << "Registro #42";
    // The client id is trimmed before it is looked up, so " 900 " finds Maria. The number 7 is
    // padded to four digits after the type's prefix.
    QTest::newRow("document with client")
        << true << QList<qint64>{2} << QStringList{" 900 ", "a"} << std::optional<qint64>(7) << "OS-0007 — Maria";
    // A document does not borrow the name of its first field: the missing number shows as four
    // question marks and the "a" in the description is left out.
    QTest::newRow("document without number or client")
        << true << QList<qint64>{2} << QStringList{"", "a"} << none << "OS-????";
    // Id 901 is not among the names handed in, so the label ends after the number, with no dash
    // left hanging.
    QTest::newRow("client without a name")
        << true << QList<qint64>{2} << QStringList{"901", "a"} << std::optional<qint64>(12) << "OS-0012";
  }
  void displayNames() {
    QFETCH(bool, document);
    QFETCH(QList<qint64>, fieldOrder);
    QFETCH(QStringList, values);
    QFETCH(std::optional<qint64>, number);
    QFETCH(QString, expected);
    RecordTypeInfo info = documentType();
    if (!document) info.type.templateType = TemplateType::entidade;
    info.type.fieldOrder = fieldOrder;
    // Both the template type and the field order have just changed, so the lists made inside
    // documentType() are out of date until this call.
    info.derive();
    EntityInstance r = record(42, values);
    r.documentNumber = number;
    // The namespace has to be written out: this slot is also called displayNames, and inside the
    // class the member's name hides the function's.
    const auto names = record_editor::displayNames(info, {r}, {{900, QStringLiteral("Maria")}});
    QCOMPARE(names.value(42), expected);
  }

  void documentLabelWithoutPrefix() {
    // Without a prefix of its own a type uses DOC. The number is padded to at least four digits
    // but not cut, so 12 becomes 0012 and 12345 stays whole.
    QCOMPARE(editorDocumentLabel(std::nullopt, 12), QStringLiteral("DOC-0012"));
    QCOMPARE(editorDocumentLabel(QStringLiteral("ORC"), 12345), QStringLiteral("ORC-12345"));
  }

  void filters_data() {
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QVariantList>("services");
    QTest::addColumn<QVariantList>("clients");
    QTest::addColumn<QList<qint64>>("tags");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<qint64>>("expected");
    const QVariantList any;
    const QList<qint64> noTags;
    // Expected ids run newest first, because the test asks for dateNewest in every row. An invalid
    // QDate, an empty option list and an empty tag list each stand for no filter.
    QTest::newRow("active tab") << false << "" << any << any << noTags << QDate() << QDate() << QList<qint64>{3, 2, 1};
    QTest::newRow("archived tab keeps the search")
        << true << "" << any << any << noTags << QDate() << QDate() << QList<qint64>{4};
    QTest::newRow("search ignores accents")
        << false << "joao" << any << any << noTags << QDate() << QDate() << QList<qint64>{2};
    QTest::newRow("blank search matches all")
        << false << "   " << any << any << noTags << QDate() << QDate() << QList<qint64>{3, 2, 1};
    // Records 1 and 2 store their services as JSON lists and one matching entry is enough: record
    // 1 also holds Lavagem and still passes.
    QTest::newRow("one option among several")
        << false << "" << QVariantList{"Pintura"} << any << noTags << QDate() << QDate() << QList<qint64>{2, 1};
    // Pintura alone leaves records 1 and 2, and client 901 then leaves only record 2.
    QTest::newRow("fields combine with AND")
        << false << "" << QVariantList{"Pintura"} << QVariantList{QVariant::fromValue<qint64>(901)} << noTags << QDate()
        << QDate() << QList<qint64>{2};
    QTest::newRow("tag filter") << false << "" << any << any << QList<qint64>{8} << QDate() << QDate()
                                << QList<qint64>{3};
    // Record 2 was made at 23:59:30 on the 10th and is kept, while record 3, made at 00:00 on the
    // 11th, is not. Comparing with the midnight that starts the end day would lose record 2.
    QTest::newRow("end day is inclusive")
        << false << "" << any << any << noTags << QDate() << QDate(2026, 3, 10) << QList<qint64>{2, 1};
    // Record 3 sits exactly on the first moment of the 11th, so the lower bound has to include its
    // own midnight.
    QTest::newRow("start day from its midnight")
        << false << "" << any << any << noTags << QDate(2026, 3, 11) << QDate() << QList<qint64>{3};
  }
  void filters() {
    QFETCH(bool, archived);
    QFETCH(QString, search);
    QFETCH(QVariantList, services);
    QFETCH(QVariantList, clients);
    QFETCH(QList<qint64>, tags);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<qint64>, expected);
    const RecordTypeInfo info = documentType();
    EntityInstance a =
        record(1, {"900", "Maria", "10", R"(["Pintura","Lavagem"])"}, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    EntityInstance b =
        record(2, {"901", "João", "10", R"(["Pintura"])"}, QDateTime(QDate(2026, 3, 10), QTime(23, 59, 30)));
    EntityInstance c = record(3, {"", "Zé", "10", "Lavagem"}, QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    c.tag = Tag{8, QStringLiteral("Urgente")};
    EntityInstance d = record(4, {"", "Ana", "", ""});
    // Being finalized is what moves this record to the archived tab. Its default date, noon on 10
    // March, falls inside the end-day row's range, so the date filter alone would not keep it out.
    d.isFinalized = true;
    const QList<EntityInstance> all{a, b, c, d};
    QHash<qint64, QString> names;
    // The names are taken straight from value 1, the description, so what a search row finds does
    // not depend on displayNames().
    for (const EntityInstance& r : all) names.insert(r.id, r.fieldValues.at(1));
    const ListKeys keys = ListKeys::build(info, all, names);
    ListFilters filters;
    // Selections are keyed by field id, 4 for the services and 1 for the client. Empty columns add
    // no entry at all.
    if (!services.isEmpty()) filters.selection.insert(4, services);
    if (!clients.isEmpty()) filters.selection.insert(1, clients);
    filters.tagIds = tags;
    // The bounds are optional, so an invalid date leaves them unset instead of being stored as a
    // bound.
    if (from.isValid()) filters.dateFrom = from;
    if (to.isValid()) filters.dateTo = to;
    QCOMPARE(ids(filterRecords(info, all, keys, archived, search, filters, SortOption::dateNewest)), expected);
  }

  void sorts_data() {
    QTest::addColumn<SortOption>("sort");
    QTest::addColumn<QList<qint64>>("expected");
    // The creation dates are 2, 1 and 3 January for records 1, 2 and 3, so the newest-first order
    // is 3, 1, 2.
    QTest::newRow("newest") << SortOption::dateNewest << QList<qint64>{3, 1, 2};
    QTest::newRow("oldest") << SortOption::dateOldest << QList<qint64>{2, 1, 3};
    // Documents sort by their own names, not their labels.
    QTest::newRow("name A-Z") << SortOption::nameAZ << QList<qint64>{2, 3, 1};
    QTest::newRow("name Z-A") << SortOption::nameZA << QList<qint64>{1, 3, 2};
  }
  void sorts() {
    QFETCH(SortOption, sort);
    QFETCH(QList<qint64>, expected);
    const RecordTypeInfo info = documentType();
    // A null QTime beside a valid date means midnight, so the three records differ by whole days.
    // They carry two values for four slots, which the key building has to accept.
    QList<EntityInstance> records{record(1, {"", "carlos"}, QDateTime(QDate(2026, 1, 2), QTime())),
                                  record(2, {"", "Ana"}, QDateTime(QDate(2026, 1, 1), QTime())),
                                  record(3, {"", "Bia"}, QDateTime(QDate(2026, 1, 3), QTime()))};
    records[0].documentNumber = 1;
    const ListKeys keys = ListKeys::build(info, records, record_editor::displayNames(info, records, {}));
    sortRecords(records, keys, sort);
    QCOMPARE(ids(records), expected);
  }

  void filterCount() {
    ListFilters f;
    QCOMPARE(f.activeCount(), 0);
    f.selection.insert(4, {QStringLiteral("a")});
    f.selection.insert(1, {QVariant::fromValue<qint64>(3)});
    // A field whose options have all been unpicked may stay in the map without counting. The total
    // of 4 is made of fields 4 and 1, the tags and the date.
    f.selection.insert(9, {});
    f.tagIds = {1};
    f.dateFrom = QDate(2026, 1, 1);
    QCOMPARE(f.activeCount(), 4);
  }

  void setFormValue_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readBack");  // what the form saves again
    // Each row gives a stored text and the text the form would save after opening it. Where the
    // two differ, the form settles on one written shape for that kind.
    QTest::newRow("valor") << int(FieldType::valor) << ""
                           << "1234.5"
                           << "1234.5";
    // Text that is no number opens as zero and is saved as "0.0", not as the text that was there.
    QTest::newRow("valor unreadable") << int(FieldType::valor) << ""
                                      << "abc"
                                      << "0.0";
    QTest::newRow("taxa keeps its text") << int(FieldType::taxa) << ""
                                         << "10,5"
                                         << "10,5";
    QTest::newRow("texto") << int(FieldType::texto) << ""
                           << "Olá"
                           << "Olá";
    // Only the lower-case word counts as true; a capital letter is enough to make the value false.
    QTest::newRow("booleano True is false") << int(FieldType::booleano) << ""
                                            << "True"
                                            << "false";
    QTest::newRow("booleano") << int(FieldType::booleano) << ""
                              << "true"
                              << "true";
    // A multiple choice is read as a JSON list, so plain text gives no picked options and is
    // written back as an empty list.
    QTest::newRow("multiple choice as plain text") << int(FieldType::selecao) << "multipla"
                                                   << "Azul"
                                                   << "[]";
    QTest::newRow("multiple choice") << int(FieldType::selecao) << "multipla"
                                     << R"(["A","B"])"
                                     << R"(["A","B"])";
    QTest::newRow("single relationship") << int(FieldType::relacionamento) << "unica"
                                         << " 42 "
                                         << "42";
    QTest::newRow("single relationship not an id") << int(FieldType::relacionamento) << "unica"
                                                   << "x"
                                                   << "";
    // A lone id is accepted for a multiple relationship and becomes a list of one, unlike the
    // plain text of a multiple choice.
    QTest::newRow("multiple relationship single id") << int(FieldType::relacionamento) << "multipla"
                                                     << "7"
                                                     << "[7]";
    QTest::newRow("image lone path") << int(FieldType::imagem) << ""
                                     << "ws/a.png"
                                     << R"(["ws/a.png"])";
    // Images with nothing left are saved as empty text, where a multiple choice writes "[]".
    QTest::newRow("image empty list") << int(FieldType::imagem) << ""
                                      << "[]"
                                      << "";
    QTest::newRow("desconto as an amount") << int(FieldType::desconto) << ""
                                           << "5.5"
                                           << "5.5";
    QTest::newRow("single choice") << int(FieldType::selecao) << "unica"
                                   << "Azul"
                                   << "Azul";
    // The kinds typed as text give back what they were given, whatever it is.
    for (FieldType kind : {FieldType::data, FieldType::hora, FieldType::numerico, FieldType::telefone,
                           FieldType::cpfCnpj, FieldType::email, FieldType::url, FieldType::estoque,
                           FieldType::endereco}) {
      // The sample text is no date, time, number or e-mail address, so any parsing or tidying on
      // the way through the form would change it. The kind's name in the row label tells the nine
      // rows apart in a failure.
      const QByteArray name = "as typed: " + fieldTypeName(kind).toUtf8();
      QTest::newRow(name.constData()) << int(kind) << "" << "a 1,5 / x" << "a 1,5 / x";
    }
  }
  void setFormValue() {
    QFETCH(int, kind);
    QFETCH(QString, selection);
    QFETCH(QString, stored);
    QFETCH(QString, readBack);
    RecordTypeInfo info;
    // The reference to type 5 is given to every kind, and there is no stock flag for it. A
    // multiple relationship here therefore holds a slot and is saved as text like the others.
    info.fields = {field(1, QStringLiteral("F"), FieldType(kind), selection, 5)};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setFormValue(info, info.fields.first(), stored);
    QCOMPARE(form.fieldValueText(info, info.fields.first(), 0.0), readBack);
  }

  void moneyOpensAsCents() {
    RecordTypeInfo info;
    info.fields = {field(1, QStringLiteral("V"), FieldType::valor)};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setFormValue(info, info.fields.first(), QStringLiteral("1234.5"));
    // Amounts are held as whole cents: 1234.5 becomes 123450, and dividing by 100 gives the stored
    // text back.
    QCOMPARE(form.amount(1), 123450);
  }

  void saveTextOfRatesAndDiscounts_data() {
    QTest::addColumn<QString>("rateMode");
    QTest::addColumn<QString>("rateInput");  // a percentage, or an amount in cents
    QTest::addColumn<QString>("discountMode");
    QTest::addColumn<QString>("discountInput");
    QTest::addColumn<qint64>("subtotalCents");
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<QString>("discountText");
    // A surcharge typed as an amount is kept as that amount, whatever the subtotal.
    QTest::newRow("rate amount over subtotal") << "valor"
                                               << "3000"
                                               << "valor"
                                               << "0" << qint64(20000) << "R$ 30"
                                               << "0.0";
    QTest::newRow("rate amount on zero subtotal") << "valor"
                                                  << "3000"
                                                  << "valor"
                                                  << "0" << qint64(0) << "R$ 30"
                                                  << "0.0";
    // The discount applies after the surcharge: 200.00 plus 20% is 240.00, and 10% of that is
    // 24.00. The discount is saved as this amount, not as the percentage typed.
    QTest::newRow("percent discount over surcharge") << "porcentagem"
                                                     << "20"
                                                     << "porcentagem"
                                                     << "10" << qint64(20000) << "20"
                                                     << "24.0";
    // A discount typed as an amount ignores the surcharge: 1250 cents is saved as "12.5". The rate
    // keeps its decimal comma because its text is not converted.
    QTest::newRow("discount amount") << "porcentagem"
                                     << "10,5"
                                     << "valor"
                                     << "1250" << qint64(20000) << "10,5"
                                     << "12.5";
  }
  void saveTextOfRatesAndDiscounts() {
    QFETCH(QString, rateMode);
    QFETCH(QString, rateInput);
    QFETCH(QString, discountMode);
    QFETCH(QString, discountInput);
    QFETCH(qint64, subtotalCents);
    QFETCH(QString, rateText);
    QFETCH(QString, discountText);
    RecordTypeInfo info;
    info.fields = {field(1, QStringLiteral("Valor"), FieldType::valor),
                   field(2, QStringLiteral("Taxa"), FieldType::taxa),
                   field(3, QStringLiteral("Desconto"), FieldType::desconto)};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setAmount(1, subtotalCents);
    // The mode tells which typed value counts. A rate has its own setter for amounts and takes its
    // percentage through setText, while a discount takes amounts through setAmount and has a
    // setter for percentages.
    form.setRateMode(2, rateMode);
    if (rateMode == QLatin1String("valor")) form.setRateAmount(2, rateInput.toLongLong());
    else form.setText(2, rateInput);
    form.setDiscountMode(3, discountMode);
    if (discountMode == QLatin1String("valor")) form.setAmount(3, discountInput.toLongLong());
    else form.setDiscountPercent(3, discountInput);
    // The same figure goes to both texts. Only the discount in percent depends on it; the rate
    // comes out as typed, even on a subtotal of zero.
    const qint64 subtotal = form.calculateTotalCents(info, {});
    QCOMPARE(form.fieldValueText(info, info.fields.at(1), subtotal), rateText);
    QCOMPARE(form.fieldValueText(info, info.fields.at(2), subtotal), discountText);
  }

  // The columns a save writes, as the backend receives them: the form's typed values encode to
  // exactly this JSON.
  void saveColumnsAsWritten_data() {
    QTest::addColumn<SaveOfForm>("save");
    QTest::addColumn<QString>("columns");
    // The JSON keys are in alphabetical order because QJsonObject sorts them, and the expected
    // text has to follow. The typed description and amount do not appear, as field values are not
    // among these columns. The raw strings use the delimiter j since units such as "Metro (m)"
    // contain the characters that would end a plain one.
    QTest::newRow("new document with tag, fee and client") << SaveOfForm([] {
      const RecordTypeInfo info = documentType();
      RecordFormModel form;
      form.reset(info, false);
      form.setFormValue(info, *info.field(1), QStringLiteral("42"));
      form.setText(2, QStringLiteral("Troca"));
      form.setAmount(3, 1250);
      form.setTag(Tag{7, QStringLiteral("Urgente")});
      form.setFieldFeeSelection(3, QStringLiteral("fee-1"));
      return buildRecordSave(info, form, std::nullopt, 8, 0);
    }) << R"j({"client_instance_id":42,"document_number":8,"field_fee_selections":{"3":"fee-1"},"stock_info":null,)j"
          R"j("stockable_relationship_values":[],"tag_id":7})j";
    // A stored document keeps its own number, 3, over the 8 offered. A cleared fee is written as
    // an explicit null under its field id, and an unpicked client is null too, while a type
    // without a client field leaves that key out.
    QTest::newRow("stored document with picked items and a cleared fee") << SaveOfForm([] {
      RecordTypeInfo info = documentType();
      info.fields << field(5, QStringLiteral("Peças"), FieldType::relacionamento, QStringLiteral("multipla"), 77);
      info.referencedHasStock = {{77, true}};
      info.derive();
      RecordFormModel form;
      form.reset(info, false);
      // Items are saved with the price they carry, 1999 cents as 19.99. A missing quantity or
      // price is written as null, not as zero.
      form.setValue(5, QList<RelatedItemWithValue>{{11, 2.0, money::Money::fromCents(1999)},
                                                   {12, std::nullopt, std::nullopt}});
      form.setFieldFeeSelection(3, std::nullopt);
      EntityInstance stored = record(9, {});
      stored.documentNumber = 3;
      return buildRecordSave(info, form, stored, 8, 0);
    }) << R"j({"client_instance_id":null,"document_number":3,"field_fee_selections":{"3":null},"stock_info":null,)j"
          R"j("stockable_relationship_values":[{"fieldId":5,"items":[{"capturedPrice":19.99,"instanceId":11,)j"
          R"j("quantity":2},{"capturedPrice":null,"instanceId":12,"quantity":null}]}],"tag_id":null})j";
    QTest::newRow("stock item typed in full") << SaveOfForm([] {
      RecordFormModel form;
      return typedStockItem(form);
    }) << R"j({"document_number":null,"field_fee_selections":{},"stock_info":{"acquisitionCost":2.5,"appliedFees":)j"
          R"j([{"feeId":"f1","feeName":"Maquininha","feeType":"percentual","feeValue":5}],"baseSaleValueStored":10,)j"
          R"j("isKit":false,"kitComponents":[],"profitMarginPercentage":40,"quantityAvailable":12.5,)j"
          R"j("replacementPoint":3,"saleValue":10.53,"unit":"Metro (m)","usesPercentage":true},)j"
          R"j("stockable_relationship_values":[],"tag_id":null})j";
    // Empty numbers do not all end alike: quantity, margin and replacement point become null,
    // while the sale value and its base become 0. The unit falls back to the default.
    QTest::newRow("kit with empty numbers") << SaveOfForm([] {
      const RecordTypeInfo info = stockItemType();
      RecordFormModel form;
      form.reset(info, true);
      form.setIsKit(true);
      form.setAmount(kCostKey, 999);  // a kit costs what its components do
      form.kitComponents = {KitComponent{21, 2.0, money::Money::fromCents(150)},
                            KitComponent{22, std::nullopt, std::nullopt}};
      // The form's kit cost is set by hand here, in cents, to match the components: 2 x 1.50 =
      // 3.00, with nothing from the second one. It wins over the 9.99 typed as the cost.
      form.kitCost = 300;
      return buildRecordSave(info, form, std::nullopt, 1, 0);
    }) << R"j({"document_number":null,"field_fee_selections":{},"stock_info":{"acquisitionCost":3,"appliedFees":[],)j"
          R"j("baseSaleValueStored":0,"isKit":true,"kitComponents":[{"capturedCost":1.5,"instanceId":21,)j"
          R"j("quantity":2},{"capturedCost":null,"instanceId":22,"quantity":null}],"profitMarginPercentage":null,)j"
          R"j("quantityAvailable":null,"replacementPoint":null,"saleValue":0,"unit":"Unidade (un)",)j"
          R"j("usesPercentage":false},"stockable_relationship_values":[],"tag_id":null})j";
    QTest::newRow("stored quantity and cost kept") << SaveOfForm([] {
      RecordFormModel form;
      RecordInstanceSave save = typedStockItem(form);
      StockInfo stored;
      stored.quantityAvailable = 7.0;
      stored.acquisitionCost = money::Money::fromCents(310);
      // Puts the stored quantity and cost, 7 and 3.10, over the typed 12.5 and 2.50 in a save that
      // is already built. The other figures stay as they were, the sale value among them.
      keepStoredStockFigures(save, stored, true, true);
      return save;
    }) << R"j({"document_number":null,"field_fee_selections":{},"stock_info":{"acquisitionCost":3.1,"appliedFees":)j"
          R"j([{"feeId":"f1","feeName":"Maquininha","feeType":"percentual","feeValue":5}],"baseSaleValueStored":10,)j"
          R"j("isKit":false,"kitComponents":[],"profitMarginPercentage":40,"quantityAvailable":7,)j"
          R"j("replacementPoint":3,"saleValue":10.53,"unit":"Metro (m)","usesPercentage":true},)j"
          R"j("stockable_relationship_values":[],"tag_id":null})j";
    QTest::newRow("stored quantity gone, cost left as typed") << SaveOfForm([] {
      RecordFormModel form;
      RecordInstanceSave save = typedStockItem(form);
      // With no stored figures the two parts differ: the quantity is emptied and the cost keeps
      // its typed 2.50.
      keepStoredStockFigures(save, std::nullopt, true, true);
      return save;
    }) << R"j({"document_number":null,"field_fee_selections":{},"stock_info":{"acquisitionCost":2.5,"appliedFees":)j"
          R"j([{"feeId":"f1","feeName":"Maquininha","feeType":"percentual","feeValue":5}],"baseSaleValueStored":10,)j"
          R"j("isKit":false,"kitComponents":[],"profitMarginPercentage":40,"quantityAvailable":null,)j"
          R"j("replacementPoint":3,"saleValue":10.53,"unit":"Metro (m)","usesPercentage":true},)j"
          R"j("stockable_relationship_values":[],"tag_id":null})j";
  }
  void saveColumnsAsWritten() {
    QFETCH(SaveOfForm, save);
    QFETCH(QString, columns);
    // The row's function runs here, so the form is filled, saved and dropped within this call;
    // only the finished save is left to compare.
    const RecordInstanceSave written = save();
    QCOMPARE(QString::fromUtf8(QJsonDocument(recordSaveColumns(written)).toJson(QJsonDocument::Compact)), columns);
  }

  void saveRequestBySlotWithStockAndClient() {
    RecordTypeInfo info = documentType();
    info.fields << field(5, QStringLiteral("Peças"), FieldType::relacionamento, QStringLiteral("multipla"), 77);
    // Marks the type behind field 5 as stock-keeping, which takes that field out of the slots. Its
    // items then travel in stockableRelationshipValues.
    info.referencedHasStock = {{77, true}};
    info.type.hasStock = true;
    info.derive();
    RecordFormModel form;
    form.reset(info, true);
    form.setFormValue(info, *info.field(1), QStringLiteral(" 42 "));
    form.setText(2, QStringLiteral("Troca"));
    form.setAmount(kSaleKey, 10000);
    form.appliedFees = {
        AppliedFeeSnapshot{QStringLiteral("f1"), QStringLiteral("Taxa fixa"), 10.0, QStringLiteral("fixo")},
        AppliedFeeSnapshot{QStringLiteral("f2"), QStringLiteral("Cartão"), 20.0, QStringLiteral("percentual")}};
    RecordInstanceSave save = buildRecordSave(info, form, std::nullopt, 8, 0.0);
    // Four slots (the stockable field keeps its items apart, even with none picked).
    QCOMPARE(save.fieldValues, (QStringList{"42", "Troca", "0.0", ""}));
    QCOMPARE(save.stockableRelationshipValues.size(), 1);
    QCOMPARE(save.stockableRelationshipValues.at(0).items.size(), 0);
    QCOMPARE(save.clientInstanceId, std::optional<qint64>(42));
    QVERIFY(save.hasClientField);
    QCOMPARE(save.documentNumber, std::optional<qint64>(8));
    QVERIFY(!save.recordId);
    QVERIFY(save.stockInfo);
    const QJsonObject stock = recordSaveColumns(save).value("stock_info").toObject();
    // The fixed fee is added first, then the percentage is worked out on the final price: (100 +
    // 10) / (1 - 0.20) = 137.5.
    QCOMPARE(stock.value("saleValue").toDouble(), 137.5);
    QCOMPARE(stock.value("baseSaleValueStored").toDouble(), 100.0);
    QVERIFY(stock.value("quantityAvailable").isNull());  // left empty
    QCOMPARE(stock.value("unit").toString(), kDefaultUnit);

    // A client value that is no id still writes the column, as none.
    form.setFormValue(info, *info.field(1), QStringLiteral("abc"));
    EntityInstance existing = record(9, {});
    existing.documentNumber = 3;
    // Passing the existing record turns the save into an update: it takes the record's id, 9, and
    // its number, 3, while the 8 is left unused.
    save = buildRecordSave(info, form, existing, 8, 0.0);
    QVERIFY(save.hasClientField);
    QVERIFY(!save.clientInstanceId);
    QCOMPARE(save.recordId, std::optional<qint64>(9));
    QCOMPARE(save.documentNumber, std::optional<qint64>(3));
  }

  void loadingLeavesFormCleanAndTypingMarksIt() {
    RecordTypeInfo info = documentType();
    RecordFormModel form;
    QSignalSpy dirty(&form, &RecordFormModel::unsavedChangesChanged);
    form.reset(info, false);
    // The fourth slot has no value, and reading it must give empty text instead of reaching past
    // the end of the list.
    EntityInstance r = record(1, {"900", "Maria", "12.5"});  // fewer values than slots
    form.load(info, r, QString());
    // Loading fills the fields without counting as an edit; otherwise merely opening a record
    // would mark it as changed.
    QVERIFY(!form.hasUnsavedChanges());
    QCOMPARE(form.text(2), QStringLiteral("Maria"));
    QCOMPARE(form.amount(3), 1250);
    QCOMPARE(form.fieldValueText(info, *info.field(4), 0), QString());
    form.setText(2, QStringLiteral("Marias"));
    QVERIFY(form.hasUnsavedChanges());
    QCOMPARE(dirty.last().first().toBool(), true);
  }

  void requiredFields() {
    RecordTypeInfo info;
    CustomField name = field(1, QStringLiteral("Nome"), FieldType::texto);
    name.isRequired = true;
    CustomField price = field(2, QStringLiteral("Valor"), FieldType::valor);
    price.isRequired = true;
    // Other kinds accept an empty value even when required.
    CustomField choice = field(3, QStringLiteral("Tipo"), FieldType::selecao);
    choice.isRequired = true;
    CustomField phone = field(4, QStringLiteral("Telefone"), FieldType::telefone);
    phone.isRequired = true;
    CustomField mail = field(5, QStringLiteral("E-mail"), FieldType::email);
    info.fields = {name, price, choice, phone, mail};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    // An untouched amount is zero, and zero counts as missing for a required one. The e-mail is
    // not required, so leaving it empty is accepted.
    QCOMPARE(form.invalidFields(info), (QList<qint64>{1, 2}));
    // Spaces alone satisfy a required text, and a single cent satisfies a required amount.
    form.setText(1, QStringLiteral("   "));
    form.setAmount(2, 1);
    QVERIFY(form.invalidFields(info).isEmpty());
    // A typed e-mail must have its form, with a top-level domain of two letters or more.
    form.setText(5, QStringLiteral("ana@empresa.c"));
    QCOMPARE(form.invalidFields(info), (QList<qint64>{5}));
    form.setText(5, QStringLiteral("ana.maria-souza@empresa.digital"));
    QVERIFY(form.invalidFields(info).isEmpty());
  }

  void stockBadges_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("point");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("color");
    // The checks go from worst to best: nothing left, then up to and including the replacement
    // point, then a low band. With a point of 10, 15 is still low and 15.5 is in stock.
    QTest::newRow("sold out") << 0.0 << 10.0 << "Esgotado" << 0xFF750037u;
    QTest::newRow("critical") << 10.0 << 10.0 << "Crítico (10)" << 0xFF750037u;
    QTest::newRow("low") << 15.0 << 10.0 << "Estoque Baixo (15)" << 0xFF5C3700u;
    QTest::newRow("in stock") << 15.5 << 10.0 << "Em Estoque (15,5)" << 0xFF004258u;
    QTest::newRow("no point, none") << 0.0 << 0.0 << "Esgotado" << 0xFF750037u;
    // Without a replacement point there is no critical or low state, and a stock above zero gets a
    // different blue from the one used when a point is set.
    QTest::newRow("no point, some") << 3.0 << 0.0 << "Em Estoque (3)" << 0xFF00598Du;
    // Shown the Brazilian way, to the three decimals a quantity holds.
    QTest::newRow("thousands and decimals") << 1233.326 << 0.0 << "Em Estoque (1.233,326)" << 0xFF00598Du;
  }
  void stockBadges() {
    QFETCH(double, quantity);
    QFETCH(double, point);
    QFETCH(QString, text);
    QFETCH(uint, color);
    StockInfo s;
    s.quantityAvailable = quantity;
    // A point of 0 in the table means that none is set, so the member stays empty.
    if (point > 0) s.replacementPoint = point;
    const StockBadge b = stockBadge(s);
    QCOMPARE(b.text, text);
    // The expected colours are written as alpha, red, green, blue. rgba() keeps the real alpha,
    // where rgb() would always report an opaque colour.
    QCOMPARE(b.color.rgba(), color);
    QCOMPARE(b.foreground, QColor(Qt::white));
  }

  void malformedRowsAreSkipped() {
    // Rows 1 and 5 are readable. The others have a value list that is text, an id that is text,
    // and a quantity that is a boolean; each one drops its whole row and leaves its neighbours
    // alone.
    const QJsonArray rows = QJsonDocument::fromJson(R"json([
      {"id": 1, "field_values": ["a", 12, true, null], "created_at": "2026-03-10T10:00:00Z",
       "stock_info": {"quantityAvailable": "5", "unit": "Caixa (cx)"}, "tags": {
    "id" : 3, "name" : "VIP"
  }
  },
      {"id": 2, "field_values": "not a list"},
      {"id": "x"},
      {"id": 4, "stock_info": {"quantityAvailable": true}},
      {"id": 5, "field_values": [], "workflow_execution_id": 77, "is_finalized": true}
    ])json")
                                .array();
    QJsonArray readable;
    const QList<ParsedRow> parsed = parseRecordRows(rows, &readable);
    // The size is checked first because a failed QCOMPARE leaves the test, which keeps the at()
    // calls below within the list.
    QCOMPARE(parsed.size(), 2);
    // What the list cache keeps: only the rows that were read, as stored.
    QCOMPARE(readable.size(), 2);
    QCOMPARE(readable.at(0), rows.at(0));
    QCOMPARE(readable.at(1), rows.at(rows.size() - 1));
    // Values of other JSON types are turned into text and null becomes empty text, so positions
    // still match the slots. The quantity is treated alike: the text "5" is read as the number 5.
    QCOMPARE(parsed.at(0).instance.fieldValues, (QStringList{"a", "12", "true", ""}));
    QCOMPARE(parsed.at(0).instance.stockInfo->quantityAvailable, std::optional<double>(5.0));
    QCOMPARE(parsed.at(0).unit, std::optional<QString>(QStringLiteral("Caixa (cx)")));
    QCOMPARE(parsed.at(0).instance.tag->name, QStringLiteral("VIP"));
    QCOMPARE(parsed.at(1).workflowExecutionId, std::optional<qint64>(77));
    QVERIFY(parsed.at(1).instance.isFinalized);
  }

  // Timestamps in every shape a backend writes them read as the general ISO parser reads them,
  // in UTC: fractions rounded to the millisecond, offsets applied, and text of another shape
  // (no zone, a date alone, nonsense) left to that parser or to nothing.
  void timestampsReadAsTheIsoParserReads_data() {
    QTest::addColumn<QString>("text");
    // Rows hold only the input. The expected moment is worked out in the test by Qt's own parser,
    // so a new shape needs no result written by hand.
    QTest::newRow("zulu") << "2026-03-10T10:00:00Z";
    QTest::newRow("micro, offset zero") << "2026-12-16T07:12:05.123456+00:00";
    QTest::newRow("micro rounding up") << "2026-12-16T07:12:05.123956+00:00";
    QTest::newRow("half a millisecond") << "2026-12-16T07:12:05.0005+00:00";
    QTest::newRow("one digit") << "2026-12-16T07:12:05.5Z";
    // The offset moves the date as well: 22:30 on 31 December at -03:00 is 01:30 on 1 January 2027
    // in UTC.
    QTest::newRow("negative offset") << "2026-12-31T22:30:00.25-03:00";
    // The opposite case: 01:15 on 1 January at +05:30 is 19:45 on 31 December 2025 in UTC.
    QTest::newRow("positive offset") << "2026-01-01T01:15:00+05:30";
    QTest::newRow("offset without colon") << "2026-01-01T01:15:00+0530";
    QTest::newRow("hour offset") << "2026-01-01T01:15:00+02";
    QTest::newRow("space separator") << "2026-06-01 12:00:00+00:00";
    QTest::newRow("leap day") << "2028-02-29T23:59:59.999+00:00";
    // Without a zone Qt takes the text as local time, so the expected UTC moment depends on the
    // machine running the test.
    QTest::newRow("no zone") << "2026-03-10T10:00:00";
    QTest::newRow("date only") << "2026-03-10";
    QTest::newRow("bad month") << "2026-13-10T10:00:00Z";
    QTest::newRow("nonsense") << "ontem";
    QTest::newRow("trailing text") << "2026-03-10T10:00:00Zx";
  }
  void timestampsReadAsTheIsoParserReads() {
    QFETCH(QString, text);
    const QJsonObject row{{"id", 1}, {"created_at", text}, {"finalized_at", text}};
    const auto parsed = parseRecordRow(row);
    // An unreadable timestamp does not reject the row: parsing still succeeds, createdAt is an
    // invalid QDateTime and finalizedAt stays empty.
    QVERIFY(parsed);
    const QDateTime general = QDateTime::fromString(text, Qt::ISODateWithMs);
    const QDateTime expected = general.isValid() ? general.toUTC() : QDateTime();
    QCOMPARE(parsed->instance.createdAt, expected);
    QCOMPARE(parsed->instance.finalizedAt.has_value(), expected.isValid());
    if (expected.isValid()) QCOMPARE(*parsed->instance.finalizedAt, expected);
  }

  // The search and name keys are made only when a search or a name order needs them, and then
  // hold every record, with labels changed before they were made.
  void listKeysAreMadeWhenNeeded() {
    const RecordTypeInfo info = documentType();
    const QList<EntityInstance> all{record(1, {"", "Maria"}, QDateTime(QDate(2026, 1, 2), QTime())),
                                    record(2, {"", "Alvaro Reis"}, QDateTime(QDate(2026, 1, 1), QTime()))};
    QHash<qint64, QString> names{{1, QStringLiteral("ORC-0001 — Maria")}, {2, QStringLiteral("ORC-0002 — Álvaro")}};
    ListKeys keys;
    // A search of spaces counts as no search, and a date order needs no names, so neither set of
    // keys is made.
    keys.ensureFor(info, all, names, QStringLiteral("  "), SortOption::dateNewest);
    QVERIFY(!keys.hasSearchKeys);
    QVERIFY(!keys.hasSortKeys);
    QCOMPARE(ids(filterRecords(info, all, keys, false, QString(), {}, SortOption::dateNewest)), (QList<qint64>{1, 2}));
    // The label changes after the first ensureFor() but before any search keys exist, so the keys
    // made next must hold the new text.
    names.insert(2, QStringLiteral("ORC-0002 — Álvaro Reis"));
    keys.ensureFor(info, all, names, QStringLiteral("alvaro reis"), SortOption::dateNewest);
    QVERIFY(keys.hasSearchKeys);
    QVERIFY(!keys.hasSortKeys);
    QCOMPARE(ids(filterRecords(info, all, keys, false, QStringLiteral("alvaro reis"), {}, SortOption::dateNewest)),
             QList<qint64>{2});
    // Call ensureFor() with the same search and order that filterRecords() will get, as the filter
    // relies on keys already made.
    keys.ensureFor(info, all, names, QString(), SortOption::nameAZ);
    QVERIFY(keys.hasSortKeys);
    // The descriptions, Alvaro Reis and Maria, give 2, 1. Sorting by the labels, ORC-0001 and
    // ORC-0002, would give 1, 2.
    QCOMPARE(ids(filterRecords(info, all, keys, false, QString(), {}, SortOption::nameAZ)), (QList<qint64>{2, 1}));
  }

  void formEntries_data() {
    QTest::addColumn<QList<qint64>>("order");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QList<qint64>>("expected");  // field ids; -1 stock, -2 address, 0 tags
    // With no order set, the tags come first, then stock, address and the remaining fields by id.
    // Field 3, Cidade, is shown by the address block and so has no entry of its own in any row.
    QTest::newRow("empty order") << QList<qint64>{} << false << QList<qint64>{0, -1, -2, 1, 2};
    // The unknown id 99 is dropped. What the order leaves out is added after it: field 1, then the
    // address, then the stock block.
    QTest::newRow("address not placed") << QList<qint64>{2, 99} << false << QList<qint64>{0, 2, 1, -2, -1};
    QTest::newRow("document has no stock block") << QList<qint64>{-1, 1, -2, 2} << true << QList<qint64>{0, 1, -2, 2};
  }
  void formEntries() {
    QFETCH(QList<qint64>, order);
    QFETCH(bool, document);
    QFETCH(QList<qint64>, expected);
    RecordTypeInfo info;
    info.type.fieldOrder = order;
    // Stock is on in every row, so in the document row it is the template type that removes the
    // stock block, even though -1 is in the order.
    info.type.hasStock = true;
    if (document) info.type.templateType = TemplateType::documento;
    info.tags = {Tag{1, QStringLiteral("A")}};
    info.fields = {field(1, QStringLiteral("Nome"), FieldType::texto),
                   field(2, QStringLiteral("Obs"), FieldType::texto),
                   field(3, QStringLiteral("Cidade"), FieldType::texto)};
    info.derive();
    QList<qint64> got;
    for (const FormEntry& e : record_editor::formEntries(info)) {
      if (e.kind == FormEntry::Kind::TagSelector) got << 0;
      else if (e.kind == FormEntry::Kind::Field) got << e.fieldId;
      else got << (e.kind == FormEntry::Kind::StockBlock ? -1 : -2);
    }
    QCOMPARE(got, expected);
  }

  void cacheIsPerUserAndGoesWithSignOut() {
    // Both caches live under a temporary folder that is removed when the test ends, so real cached
    // lists are not touched.
    QTemporaryDir root;
    const RecordListCache ana(QStringLiteral("user-ana"), root.path());
    const RecordListCache bia(QStringLiteral("user-bia"), root.path());
    QVERIFY(ana.write(7, QJsonArray{QJsonObject{{"id", 1}}}, {{1, QStringLiteral("Maria")}}));
    // The same type id, 7, is used for both users, so only the user's own folder keeps the two
    // lists apart.
    QVERIFY(!bia.read(7));
    const auto entry = ana.read(7);
    QVERIFY(entry);
    QCOMPARE(entry->displayNames.value(1), QStringLiteral("Maria"));
    // The mask leaves just the read bits of the group and of others, and both must be off; the
    // owner's own bits are not looked at.
    QCOMPARE(QFileInfo(RecordListCache::userFolder(QStringLiteral("user-ana"), root.path())).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    AuthStateTracker tracker;
    // The janitor has to exist before the reports below, since it acts on the changes the tracker
    // announces.
    RecordListCacheJanitor janitor(&tracker, root.path());
    AuthSession session;
    session.user.id = QStringLiteral("user-ana");
    tracker.report(AuthChange::SignedIn, session);
    // The signed-out report carries an empty session, so it does not say whose lists to remove.
    // The sign-in reported just before is what names user-ana.
    tracker.report(AuthChange::SignedOut, AuthSession());
    // The removal runs in the background. Without this wait, the checks below could look at the
    // folder before it is gone.
    RecordListCache::waitForBackgroundWork();
    QVERIFY(!ana.read(7));
    QVERIFY(!QDir(RecordListCache::userFolder(QStringLiteral("user-ana"), root.path())).exists());
  }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it, as the next line does. Without that the test would not link.
BRIVANTA_TEST_MAIN(RecordEditorLogicTest)
#include "logic_test.moc"
