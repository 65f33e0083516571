// The launch dialog's reading of a document, its totals in cents and the rows a launch makes;
// the edit dialog's amount reading and new installments. No backend.
#include <QSet>
#include <QtTest>

#include "fee_fixture.h"
#include "models/custom_entity.h"
#include "screens/finance_launch/document_transactions_state.h"
#include "screens/finance_launch/launch_transaction_state.h"
#include "utils/money_ops.h"

using namespace brivanta;
using namespace brivanta::finance_launch;
using namespace Qt::StringLiterals;

namespace {

// Builds a field with only these members set, so a test that needs a selection type or a linked
// entity sets it afterwards. With the default `financial`, a value field's line starts as income;
// `saida` makes it start as expense instead.
CustomField field(qint64 id, const QString& name, FieldType type, const QString& financial = u"nenhum"_s) {
  CustomField f;
  f.id = id;
  f.name = name;
  f.type = type;
  f.financialType = financial;
  return f;
}

// Takes type before value, while `storedFee` takes value before type. The value is read by the
// type: 10 with `percentual` adds 10%, 30 with `fixo` adds R$ 30,00.
WorkspaceFee fee(const QString& id, const QString& name, const QString& type, double value) {
  return testing::storedFee(id, name, value, type);
}

// A quote: Serviço (valor, 10), Imposto (taxa, 20), Desconto (desconto, 30).
LaunchInputs quote(const QString& service, const QString& tax = QString(), const QString& discount = QString()) {
  // Texts match fields by position, so a test that adds a field must append to `fields`,
  // `fieldOrder` and `fieldValues` alike. Forgetting the order drops the line, and forgetting the
  // text leaves the field empty.
  LaunchInputs in;
  in.record.id = 77;
  in.record.documentNumber = 12;
  in.recordType.name = u"Orçamento"_s;
  // This order also fixes the line indexes used by `setSelected`. With all three filled, 0 is the
  // service, 1 the tax and 2 the discount; an empty field gives no line, so with no tax the
  // discount moves up to 1.
  in.recordType.fieldOrder = {10, 20, 30};
  in.fields = {field(10, u"Serviço"_s, FieldType::valor), field(20, u"Imposto"_s, FieldType::taxa),
               field(30, u"Desconto"_s, FieldType::desconto)};
  in.record.fieldValues = {service, tax, discount};
  in.workspaceId = u"ws"_s;
  return in;
}

// The id 5 is what `groupedPayloads` expects back in `fromAccountId` of every row.
AccountRow account() {
  AccountRow a;
  a.id = 5;
  a.name = u"Caixa"_s;
  return a;
}

// Gives a state ready to launch: the one account passed in ends up chosen without a call to
// `chooseAccount`. `costs` maps an item id to its unit cost in cents. Tests of a missing account
// must build the state themselves.
std::unique_ptr<LaunchTransactionState> loaded(LaunchInputs in, QHash<qint64, qint64> costs = {}) {
  auto s = std::make_unique<LaunchTransactionState>(std::move(in), nullptr);
  s->setLoaded({account()}, 0, std::move(costs), std::nullopt);
  return s;
}

// Adds one type only, so expense rows in the same launch neither raise nor lower the income sum.
qint64 sumOf(const QList<TransactionRow>& rows, TransactionType type) {
  qint64 sum = 0;
  for (const TransactionRow& t : rows)
    if (t.type == type) sum += t.amountCents;
  return sum;
}

}  // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus `_data`. Every test builds its own inputs and state, so none depends on another having run.
// The tests go from `extractValues`, which turns a record into lines, through the totals of those
// lines, to `buildRows`, which turns them into transactions.
class LaunchLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // `link` is a fee id as text, and empty means the field has no fee. The fee goes into the line's
  // amount: 150000 plus 10% is 165000, and 150000 plus 3000 is 153000. An id that matches no fee
  // leaves both amount and note untouched.
  void extractsMoneyFieldsWithTheirFees_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("note");
    QTest::newRow("percent fee") << u"R$ 1.500,00"_s << u"1"_s << qint64(165000) << u"+ Cartão (10%)"_s;
    QTest::newRow("fixed fee") << u"R$ 1.500,00"_s << u"2"_s << qint64(153000) << u"+ Frete (R$ 30,00)"_s;
    QTest::newRow("unknown fee") << u"1500"_s << u"99"_s << qint64(150000) << QString();
    QTest::newRow("no link") << u"1.234,56"_s << QString() << qint64(123456) << QString();
    // A lone point followed by one digit is a decimal mark, unlike the thousands point in
    // `1.500,00`.
    QTest::newRow("point decimal") << u"12.5"_s << QString() << qint64(1250) << QString();
  }
  void extractsMoneyFieldsWithTheirFees() {
    QFETCH(QString, text);
    QFETCH(QString, link);
    QFETCH(qint64, cents);
    QFETCH(QString, note);
    LaunchInputs in = quote(text);
    in.fees = {fee(u"1"_s, u"Cartão"_s, u"percentual"_s, 10), fee(u"2"_s, u"Frete"_s, u"fixo"_s, 30)};
    // Links are keyed by field id, here 10 for the service field, not by the position of the line.
    if (!link.isEmpty()) in.feeLinks.insert(10, link);
    const QList<LaunchLine> lines = extractValues(in, {});
    // The tax and discount texts are empty, so only the service gives a line. The size is checked
    // first because a failed QCOMPARE leaves the test, which keeps `lines[0]` from reading past an
    // empty list.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].item.amountCents, cents);
    QCOMPARE(lines[0].item.note.value_or(QString()), note);
    QVERIFY(lines[0].selected && lines[0].income && !lines[0].expense);
  }

  // A percentage discount carries its rate in `percent` and 0 in `amountCents`, as it has no
  // amount until the totals are known. A money discount is the reverse: R$ 15,90 gives 1590 cents
  // and a rate of 0.
  void extractsTaxesAndDiscounts_data() {
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("taxNote");
    QTest::addColumn<qint64>("discountCents");
    QTest::addColumn<double>("discountPercent");  // a percentage discount follows the document's figures
    QTest::newRow("whole tax, percent discount") << u"5"_s << u"10%"_s << u"5%"_s << qint64(0) << 10.0;
    QTest::newRow("comma tax, money discount") << u"2,5"_s << u"R$ 15,90"_s << u"2,5%"_s << qint64(1590) << 0.0;
  }
  void extractsTaxesAndDiscounts() {
    QFETCH(QString, tax);
    QFETCH(QString, discount);
    QFETCH(QString, taxNote);
    QFETCH(qint64, discountCents);
    QFETCH(double, discountPercent);
    const QList<LaunchLine> lines = extractValues(quote(u"100"_s, tax, discount), {});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1].item.kind, ItemKind::taxa);
    QCOMPARE(lines[1].item.note.value_or(QString()), taxNote);
    // Tax and discount lines start unselected, while value lines start selected. Tests of totals
    // and rows must therefore switch them on before they count.
    QVERIFY(lines[1].item.isPercent && !lines[1].selected);
    QCOMPARE(lines[2].item.kind, ItemKind::desconto);
    QCOMPARE(lines[2].item.label, u"Desconto (desc.)"_s);
    QCOMPARE(lines[2].item.amountCents, discountCents);
    // The expected flag is derived from the rate: 10.0 means a percentage, 0.0 a money amount.
    QCOMPARE(lines[2].item.isPercent, discountPercent > 0);
    QCOMPARE(lines[2].item.percent, discountPercent);
    QVERIFY(!lines[2].selected);
  }

  // Only the money kinds give a line: an amount typed in a field of any other kind is not
  // launched.
  void onlyMoneyKindsGiveLines() {
    // Casting each index to a kind relies on the kinds being numbered from 0 without gaps up to
    // `kFieldKindCount`. Going through all of them means a newly counted kind must also give no
    // line, unless it is added to the expectation below.
    for (int k = 0; k < kFieldKindCount; ++k) {
      const auto type = FieldType(k);
      LaunchInputs in = quote(u"150,00"_s);
      in.fields[0].type = type;
      const QList<LaunchLine> lines = extractValues(in, {});
      const std::optional<ItemKind> want = type == FieldType::valor      ? std::optional(ItemKind::valor)
                                           : type == FieldType::taxa     ? std::optional(ItemKind::taxa)
                                           : type == FieldType::desconto ? std::optional(ItemKind::desconto)
                                                                         : std::nullopt;
      // The kind's name goes into the failure message, since a loop inside one test does not
      // otherwise tell which kind failed.
      QVERIFY2(lines.size() == (want ? 1 : 0), qPrintable(fieldTypeName(type)));
      if (want) QCOMPARE(lines[0].item.kind, *want);
    }
  }

  // A tax of `0` counts as empty, just like a blank text: neither gives a line.
  void emptyAndUnorderedFieldsGiveNoLines() {
    QVERIFY(extractValues(quote(QString(), u"0"_s, u""_s), {}).isEmpty());
    LaunchInputs in = quote(u"100"_s);
    // Being in `fields` with a filled value is not enough; a field left out of `fieldOrder` is not
    // launched. The two fields still listed have empty texts, so the result is empty.
    in.recordType.fieldOrder = {20, 30};  // the value field is not in the form
    QVERIFY(extractValues(in, {}).isEmpty());
  }

  // An items field linking a type that keeps stock holds no value slot even before any item is
  // chosen (as the editor writes the record); linking a type without stock, it holds one.
  void itemsFieldSlotFollowsTheLinkedType_data() {
    // The second column is the stored slot list. When the linked type keeps stock, the amount is
    // in slot 0; when it does not, slot 0 belongs to the items field and the amount moves to slot
    // 1.
    QTest::addColumn<bool>("linkedKeepsStock");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("keeps stock, no items chosen") << true << QStringList{u"1023.33"_s};
    QTest::newRow("keeps no stock") << false << QStringList{QString(), u"1023.33"_s};
  }
  void itemsFieldSlotFollowsTheLinkedType() {
    QFETCH(bool, linkedKeepsStock);
    QFETCH(QStringList, values);
    LaunchInputs in;
    in.record.id = 1;
    CustomField items = field(5, u"Itens"_s, FieldType::relacionamento);
    items.selectionType = u"multipla"_s;
    items.referencedEntityId = 40;
    in.fields = {items, field(8, u"Valor"_s, FieldType::valor)};
    in.recordType.fieldOrder = {5, 8};
    // Keyed by the linked entity's id, 40, and not by the id of the items field, 5.
    in.referencedHasStock.insert(40, linkedKeepsStock);
    in.record.fieldValues = values;
    const QList<LaunchLine> lines = extractValues(in, {});
    QCOMPARE(lines.size(), 1);
    // A slot counted wrongly would make the value field read the wrong position: past the end of
    // the list in the first case, the blank text of the items field in the second.
    QCOMPARE(lines[0].item.amountCents, 102333);
  }

  // Covers two rules at once: slots are counted along the field list, while the lines come out in
  // form order. Field 9 is thus listed before field 8 although its text is stored after it.
  void stockableRelationshipTakesNoSlotAndAddressIsExpanded() {
    LaunchInputs in;
    in.record.id = 1;
    in.recordType.name = u"Pedido"_s;
    CustomField items = field(5, u"Itens"_s, FieldType::relacionamento);
    items.selectionType = u"multipla"_s;
    in.fields = {field(3, u"CEP"_s, FieldType::texto), items, field(8, u"Mão de obra"_s, FieldType::valor),
                 field(9, u"Extra"_s, FieldType::valor, u"saida"_s)};
    // The two constants stand for whole blocks instead of single fields. The stock block is placed
    // between 9 and 8 here, yet its lines are expected after both field lines.
    in.recordType.fieldOrder = {kAddressBlockOrderId, 9, kStockBlockOrderId, 8};
    // Slots: 3 -> 0, 8 -> 1, 9 -> 2 (5 holds stock items and takes none).
    in.record.fieldValues = {u"01000-000"_s, u"200"_s, u"50"_s};
    StockableRelationshipValue v;
    v.fieldId = 5;
    // The sale is quantity times price, rounded per item: 2 x 1000 is 2000, and 0.3 x 1995 is
    // 598.5, rounded to 599. The third item has no price, so it adds nothing to the sale but can
    // still add to the cost.
    v.items = {RelatedItemWithValue{100, 2.0, money::Money::fromCents(1000)}, RelatedItemWithValue{101, 0.3, money::Money::fromCents(1995)},
               RelatedItemWithValue{102, 1.0, std::nullopt}};
    // With no field id set there is no field to take a name from, so its line falls back to the
    // generic label.
    StockableRelationshipValue orphan;
    orphan.items = {RelatedItemWithValue{103, 1.0, std::nullopt}};
    in.record.stockableRelationshipValues = {v, orphan};
    // Unit costs in cents by item id. Item 101 is absent and adds no cost, so the first group
    // costs 2 x 400 + 1 x 1000 = 1800.
    const QList<LaunchLine> lines = extractValues(in, {{100, 400}, {102, 1000}, {103, 250}});
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0].item.label, u"Extra"_s);
    QCOMPARE(lines[0].item.amountCents, 5000);
    QVERIFY(!lines[0].income && lines[0].expense);
    QCOMPARE(lines[1].item.label, u"Mão de obra"_s);
    QCOMPARE(lines[1].item.amountCents, 20000);
    QCOMPARE(lines[2].item.label, u"Itens (Venda)"_s);
    QCOMPARE(lines[2].item.amountCents, 2000 + 599);  // 0.3 x 19,95 rounds to 5,99 as a till does
    QCOMPARE(lines[3].item.label, u"Itens (Custo)"_s);
    QCOMPARE(lines[3].item.amountCents, 800 + 1000);
    QCOMPARE(lines[3].item.note.value_or(QString()), u"CMV"_s);
    // A cost line has both switches off but is selected. Selection alone makes it launch, as
    // `costRowsAndPreconditions` shows with its `saida` row.
    QVERIFY(lines[3].selected && !lines[3].income && !lines[3].expense);
    // No price: only a cost line, under the generic name.
    QCOMPARE(lines[4].item.label, u"Produtos/Serviços (Custo)"_s);
    QCOMPARE(lines[4].item.amountCents, 250);
  }

  // The workspace fee is taken after tax and discount: 100000 + 5000 - 15000 is 90000, and 10% of
  // that is 9000. The total is then 99000. A fee taken on the bare subtotal would give 10000.
  void totalsFollowTheSwitches() {
    LaunchInputs in = quote(u"1000"_s, u"5"_s, u"150"_s);
    in.fees = {fee(u"1"_s, u"Plataforma"_s, u"percentual"_s, 10)};
    auto s = loaded(in);
    s->lines().setSelected(1, true);
    s->lines().setSelected(2, true);
    // This index counts within `in.fees`, apart from the line indexes used just above.
    s->lines().setFeeSelected(0, true);
    QCOMPARE(s->lines().subtotal(), 100000);
    QCOMPARE(s->lines().taxTotal(), 5000);
    QCOMPARE(s->lines().discountTotal(), 15000);
    QCOMPARE(s->lines().workspaceFeeTotal(), 9000);
    QCOMPARE(s->lines().total(), 99000);
    // The value line as expense only: out of the subtotal, into the expense total.
    s->lines().setIncome(0, false);
    // Income and expense are separate switches: turning one off does not turn the other on, so
    // both calls are needed to move the line across.
    s->lines().setExpense(0, true);
    QCOMPARE(s->lines().subtotal(), 0);
    QCOMPARE(s->lines().saidaValorTotal(), 100000);
    // An unselected line's switches do not move.
    s->lines().setSelected(0, false);
    s->lines().setIncome(0, true);
    QVERIFY(!s->lines().all()[0].income);
  }

  void requirementsAndForecast() {
    // Built without `loaded`, which would supply an account. With no account and no filled field,
    // both requirements are missing, and they are expected in this order.
    auto s = std::make_unique<LaunchTransactionState>(quote(QString()), nullptr);
    s->setLoaded({}, 0, {}, std::nullopt);
    QCOMPARE(s->missingRequirements(),
             QStringList({u"Selecione uma conta/cofre"_s, u"Selecione ao menos um valor para lançar"_s}));
    // Choosing an account that is not in the loaded list also adds it to the list, hence the count
    // of 1 after loading none.
    s->chooseAccount(account());
    QCOMPARE(s->missingRequirements().size(), 1);
    QCOMPARE(s->accounts().size(), 1);

    auto f = loaded(quote(u"1000"_s));
    f->settings().setMode(LaunchMode::Parcelada);
    f->settings().setTotalInstallmentsText(u"4"_s);
    QCOMPARE(f->settings().forecastCount(), 4);
    // As a total, 100000 over 4 is 25000 each. Once the amount is no longer the total, every
    // installment is the full 100000.
    QCOMPARE(f->forecastAmount(), 25000);
    f->settings().setAmountIsTotal(false);
    QCOMPARE(f->forecastAmount(), 100000);
    f->settings().setStartInstallmentText(u"3"_s);
    // The count is total - start + 1: from 3 of 4 it is 2. A start past the end, 9 of 4, gives 0
    // and not a negative count.
    QCOMPARE(f->settings().forecastCount(), 2);
    f->settings().setStartInstallmentText(u"9"_s);
    QCOMPARE(f->settings().forecastCount(), 0);
    f->settings().setTotalInstallmentsText(u"99999"_s);
    QCOMPARE(f->settings().totalInstallments(), kMaxInstallments);
    // Unreadable text sets the count to 2 instead of keeping the last one, which was
    // `kMaxInstallments` here.
    f->settings().setTotalInstallmentsText(u"abc"_s);
    QCOMPARE(f->settings().totalInstallments(), 2);
  }

  // The forecast is read off the rows a launch saves: 1.023,33 in 2 is 511,66 then 511,67; a
  // launch from the second of 3 forecasts the two it saves; each line its own series.
  void forecastShowsTheInstallmentsAsSaved_data() {
    // Each share is rounded down and the last takes the remainder: 100000 over 7 is 14285, and 6 x
    // 14285 leaves 14290. From the 2nd of 3, the shares are still those of the full split, 33333,
    // 33333 and 33334, with the first left out.
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << u"1023.33"_s << 2 << 1 << true << u"1 × R$ 511,66 + 1 × R$ 511,67"_s;
    QTest::newRow("3") << u"1023.33"_s << 3 << 1 << true << u"3 × R$ 341,11"_s;
    QTest::newRow("3 from the 2nd") << u"1000"_s << 3 << 2 << true << u"1 × R$ 333,33 + 1 × R$ 333,34"_s;
    QTest::newRow("7") << u"1000"_s << 7 << 1 << true << u"6 × R$ 142,85 + 1 × R$ 142,90"_s;
    QTest::newRow("2, line by line") << u"1023.33"_s << 2 << 1 << false << u"1 × R$ 511,66 + 1 × R$ 511,67"_s;
  }
  void forecastShowsTheInstallmentsAsSaved() {
    QFETCH(QString, service);
    QFETCH(int, total);
    QFETCH(int, start);
    QFETCH(bool, grouped);
    QFETCH(QString, text);
    auto f = loaded(quote(service));
    f->settings().setGrouped(grouped);
    f->settings().setMode(LaunchMode::Parcelada);
    f->settings().setTotalInstallmentsText(QString::number(total));
    f->settings().setStartInstallmentText(QString::number(start));
    QCOMPARE(LaunchTransactionState::installmentsText(f->forecastInstallments()), text);
    QList<qint64> saved;
    // `buildRows` can also return expense rows, while the forecast is compared with the income
    // alone, so the others are filtered out.
    for (const TransactionRow& t : f->buildRows())
      if (t.type == TransactionType::entrada) saved << t.amountCents;
    QCOMPARE(f->forecastInstallments(), saved);
  }

  void partialFieldsFeedEachOther() {
    auto s = loaded(quote(u"1000"_s));
    // Turning the partial launch on fills both fields with half the income total, 500,00 and 50%
    // of 1.000,00. After that, an edit to either field rewrites the other.
    s->partial().setOn(true);
    QCOMPARE(s->partial().valueText(), u"500,00"_s);
    QCOMPARE(s->partial().percentText(), u"50"_s);
    s->partial().onValueChanged(u"250"_s);
    QCOMPARE(s->partial().percentText(), u"25"_s);
    s->partial().onPercentChanged(u"12,5"_s);
    QCOMPARE(s->partial().valueText(), u"125,00"_s);
    QCOMPARE(s->partial().effectiveIncomeTotal(), 12500);
    // More than the total is typed, but the effective amount is held at the total, 100000.
    s->partial().onValueChanged(u"1500"_s);
    QCOMPARE(s->partial().effectiveIncomeTotal(), 100000);
    s->settings().setGrouped(false);
    s->partial().onValueChanged(u"400"_s);
    QCOMPARE(s->partial().effectiveIncomeTotal(), 100000);  // counts only while grouped
  }

  // Grouped launches in each mode: rows per group, amounts to the cent, series ids and the
  // breakdown of the income rows.
  void groupedPayloads_data() {
    // `rowsPerGroup` counts one series, and the launch makes two, income and expense. Installments
    // give total - start + 1 rows, so 3 to 5 is 3 and a start of 3 in 2 is none. The fixed monthly
    // mode gives 12 whatever the total column says.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("divide");
    QTest::addColumn<int>("rowsPerGroup");
    QTest::addColumn<bool>("breakdownDivided");
    QTest::newRow("única") << int(LaunchMode::Unica) << 2 << 1 << true << 1 << false;
    QTest::newRow("parcelada dividir") << int(LaunchMode::Parcelada) << 3 << 1 << true << 3 << true;
    QTest::newRow("parcelada multiplicar") << int(LaunchMode::Parcelada) << 3 << 1 << false << 3 << false;
    QTest::newRow("parcelada da 3ª de 5") << int(LaunchMode::Parcelada) << 5 << 3 << true << 3 << true;
    QTest::newRow("início acima do total") << int(LaunchMode::Parcelada) << 2 << 3 << true << 0 << false;
    QTest::newRow("fixa mensal") << int(LaunchMode::FixaMensal) << 2 << 1 << true << 12 << false;
  }
  void groupedPayloads() {
    QFETCH(int, mode);
    QFETCH(int, total);
    QFETCH(int, start);
    QFETCH(bool, divide);
    QFETCH(int, rowsPerGroup);
    QFETCH(bool, breakdownDivided);
    LaunchInputs in = quote(u"1000"_s);
    // The `saida` field supplies the expense group. The 0,01 field makes the income 100001, which
    // divides evenly by neither 3 nor 5, so the remainder rule is put to use.
    in.fields.append(field(40, u"Comissão"_s, FieldType::valor, u"saida"_s));
    in.fields.append(field(41, u"Frete"_s, FieldType::valor));
    in.recordType.fieldOrder << 40 << 41;
    in.record.fieldValues << u"200"_s << u"0,01"_s;
    auto s = loaded(in);
    s->settings().setMode(LaunchMode(mode));
    s->settings().setTotalInstallmentsText(QString::number(total));
    s->settings().setStartInstallmentText(QString::number(start));
    s->settings().setAmountIsTotal(divide);
    s->settings().setPaid(true);
    // The 31st is chosen because February lacks it, which the date checks below depend on.
    s->settings().setDueDate(QDate(2025, 1, 31));
    const QList<TransactionRow> rows = s->buildRows();
    QCOMPARE(rows.size(), rowsPerGroup * 2);
    // The case that starts past the end has no rows, and the `first()` calls below need at least
    // one.
    if (rows.isEmpty()) return;
    // Income rows come first and expense rows after them, each group whole; the two slices depend
    // on that order.
    const QList<TransactionRow> income = rows.mid(0, rowsPerGroup);
    const QList<TransactionRow> expense = rows.mid(rowsPerGroup);
    QCOMPARE(income.first().description.value_or(QString()), u"Ref. Orçamento #12 (Agrupado)"_s);
    QCOMPARE(expense.first().description.value_or(QString()), u"Despesa: Orçamento #12 (Agrupado)"_s);
    const qint64 incomeTotal = 100001;
    if (mode == int(LaunchMode::Parcelada) && divide) {
      // The shares of the whole total, the remainder on the last installment.
      const QList<qint64> shares = money::splitCents(incomeTotal, total);
      // Shares are indexed by installment number, not by row: starting at 3 of 5 reads positions 2
      // to 4, giving 20000, 20000 and 20001.
      for (int i = 0; i < rowsPerGroup; ++i) QCOMPARE(income[i].amountCents, shares[start - 1 + i]);
      // A later start leaves out the earlier shares, so the rows add up to the whole total only
      // from the first installment.
      if (start == 1) QCOMPARE(sumOf(income, TransactionType::entrada), incomeTotal);
    } else {
      for (const TransactionRow& t : income) QCOMPARE(t.amountCents, incomeTotal);
    }
    for (const TransactionRow& t : rows) {
      QCOMPARE(t.sourceDocumentId.value_or(0), 77);
      QCOMPARE(t.fromAccountId.value_or(0), 5);
      QCOMPARE(t.isFixed, mode == int(LaunchMode::FixaMensal));
      QCOMPARE(t.recurrenceId.has_value(), mode != int(LaunchMode::Unica));
      QCOMPARE(t.installmentInfo.has_value(), mode == int(LaunchMode::Parcelada));
      // Only income rows may carry a breakdown; an expense row must have none.
      QVERIFY(t.type == TransactionType::entrada || !t.fieldBreakdown);
    }
    // Only the first row of each group is paid.
    QVERIFY(income.first().isPaid && income.first().paymentDate);
    for (int i = 1; i < rowsPerGroup; ++i) QVERIFY(!income[i].isPaid && !income[i].paymentDate);
    // One series per group: income and expense rows never share an id.
    if (mode != int(LaunchMode::Unica)) {
      QSet<QString> incomeIds, expenseIds;
      for (const TransactionRow& t : income) incomeIds.insert(*t.recurrenceId);
      for (const TransactionRow& t : expense) expenseIds.insert(*t.recurrenceId);
      QCOMPARE(incomeIds.size(), 1);
      QCOMPARE(expenseIds.size(), 1);
      QVERIFY(!incomeIds.intersects(expenseIds));
    }
    // Dates a month apart from the first, held to the month's last day.
    if (rowsPerGroup >= 3) {
      QCOMPARE(income[0].dueDate, QDate(2025, 1, 31));
      QCOMPARE(income[1].dueDate, QDate(2025, 2, 28));
      // Back on the 31st: the date is counted from the first due date. Counting from the previous
      // row would have stuck at 28 March.
      QCOMPARE(income[2].dueDate, QDate(2025, 3, 31));
    }
    // The breakdown is divided exactly when the amount is, each label to the cent.
    qint64 serviceSum = 0;
    for (const TransactionRow& t : income) {
      QVERIFY(t.fieldBreakdown);
      // Both labels stay in every row, even where a label as small as the 0,01 field has nothing
      // left to share out.
      QCOMPARE(t.fieldBreakdown->size(), 2);
      serviceSum += t.fieldBreakdown->at(0).second;
      if (!breakdownDivided) QCOMPARE(t.fieldBreakdown->at(0).second, 100000);
    }
    if (breakdownDivided && start == 1) QCOMPARE(serviceSum, 100000);
  }

  // The breakdown shrinks with the amount: 400 of 1.000 is 40%, so 60000 becomes 24000 and 40000
  // becomes 16000. Partial launches count only while grouped, which is the setting a new state
  // starts with.
  void partialLaunchScalesTheBreakdown() {
    LaunchInputs in = quote(u"600"_s);
    in.fields.append(field(41, u"Instalação"_s, FieldType::valor));
    in.recordType.fieldOrder << 41;
    in.record.fieldValues << u"400"_s;
    auto s = loaded(in);
    s->partial().setOn(true);
    s->partial().onValueChanged(u"400"_s);
    const QList<TransactionRow> rows = s->buildRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].amountCents, 40000);
    QCOMPARE(rows[0].description.value_or(QString()), u"Ref. Orçamento #12 (Parcial)"_s);
    QCOMPARE(*rows[0].fieldBreakdown, Breakdown({{u"Serviço"_s, 24000}, {u"Instalação"_s, 16000}}));
    // An odd amount still adds up to the cent.
    s->partial().onValueChanged(u"333,33"_s);
    const Breakdown b = *s->buildRows()[0].fieldBreakdown;
    // The exact shares would be 19999.8 and 13333.2 cents. Whatever way they are rounded, the two
    // labels must still add up to the row's amount.
    QCOMPARE(b[0].second + b[1].second, 33333);
  }

  // Line by line, each income line becomes a row, but a discount does not: it is taken off the
  // others. The selected fees share one closing row, and the rows must still sum to the total that
  // the dialog shows.
  void lineByLineRowsAddUpToTheTotal() {
    LaunchInputs in = quote(u"700"_s, u"10"_s, u"R$ 100,00"_s);
    in.fields.append(field(41, u"Peças"_s, FieldType::valor));
    in.recordType.fieldOrder << 41;
    in.record.fieldValues << u"300,01"_s;
    // A fee may be negative: the fixed -20 lowers the total.
    in.fees = {fee(u"1"_s, u"Taxa"_s, u"percentual"_s, 3), fee(u"2"_s, u"Cupom"_s, u"fixo"_s, -20)};
    auto s = loaded(in);
    s->settings().setGrouped(false);
    s->lines().setSelected(1, true);
    s->lines().setSelected(2, true);
    s->lines().setFeeSelected(0, true);
    s->lines().setFeeSelected(1, true);
    const QList<TransactionRow> rows = s->buildRows();
    QCOMPARE(sumOf(rows, TransactionType::entrada), s->lines().total());
    QStringList descriptions;
    for (const TransactionRow& t : rows) descriptions << t.description.value_or(QString());
    QCOMPARE(descriptions, QStringList({u"Ref. Orçamento #12 — Serviço"_s, u"Ref. Orçamento #12 — Imposto"_s,
                                        u"Ref. Orçamento #12 — Peças"_s,
                                        u"Ref. Orçamento #12 — Taxas do workspace"_s}));
    for (const TransactionRow& t : rows) QVERIFY(!t.fieldBreakdown);
    // Spread in proportion: the largest line carries the largest share of the discount.
    QVERIFY(rows[0].amountCents < 70000 && rows[0].amountCents > 60000);
  }

  // Two fields with the same name share one entry, 10000 + 5000 = 15000. The discount is stored as
  // -1000, so the entries add up to the net amount.
  void breakdownMergesLabelsAndNegatesDiscounts() {
    LaunchInputs in = quote(u"100"_s, QString(), u"10"_s);
    in.fields.append(field(41, u"Serviço"_s, FieldType::valor));
    in.recordType.fieldOrder << 41;
    in.record.fieldValues << u"50"_s;
    auto s = loaded(in);
    // Index 1 is the discount here, as the empty tax gives no line.
    s->lines().setSelected(1, true);
    // A description of spaces only counts as blank, so the default text is used.
    s->settings().setDescription(u"   "_s);
    const QList<TransactionRow> rows = s->buildRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].description.value_or(QString()), u"Ref. Orçamento #12 (Agrupado)"_s);
    QCOMPARE(*rows[0].fieldBreakdown, Breakdown({{u"Serviço"_s, 15000}, {u"Desconto (desc.)"_s, -1000}}));
  }

  // A cost alone is enough to launch: no field is filled, yet nothing is missing and one expense
  // row results, 2 x 1250 = 2500. Once that line is deselected there is nothing left to build.
  void costRowsAndPreconditions() {
    LaunchInputs in = quote(QString());
    StockableRelationshipValue v;
    v.items = {RelatedItemWithValue{100, 2.0, std::nullopt}};
    in.record.stockableRelationshipValues = {v};
    auto s = loaded(in, {{100, 1250}});
    QVERIFY(s->missingRequirements().isEmpty());
    s->settings().setGrouped(false);
    QList<TransactionRow> rows = s->buildRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].type, TransactionType::saida);
    QCOMPARE(rows[0].amountCents, 2500);
    QCOMPARE(rows[0].description.value_or(QString()), u"CMV: Orçamento #12 — Produtos/Serviços (Custo)"_s);
    s->lines().setSelected(0, false);
    QVERIFY(s->buildRows().isEmpty());
  }

  // The row starts at 9900, so that figure in a result means the typed text was ignored and the
  // old amount kept. That holds for empty and unreadable text; a minus sign is only dropped, so
  // `-5` reads as 500.
  void editDialogReadsAmountsByTheMoneyRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("point decimal") << u"12.5"_s << qint64(1250);
    QTest::newRow("comma decimal") << u"2,5"_s << qint64(250);
    QTest::newRow("thousands") << u"1.234,56"_s << qint64(123456);
    QTest::newRow("empty keeps") << u""_s << qint64(9900);
    QTest::newRow("unreadable keeps") << u"1,2,3"_s << qint64(9900);
    QTest::newRow("minus dropped") << u"-5"_s << qint64(500);
  }
  void editDialogReadsAmountsByTheMoneyRule() {
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    TransactionRow row;
    row.amountCents = 9900;
    TransactionEditState s(row, {}, nullptr);
    s.amountText = text;
    QCOMPARE(s.parsedAmountCents(), cents);
  }

  // The edited row counts as installment 1, so a total of 3 adds only two rows and the last is
  // labelled `3/3`. Both dates are counted from 31 January: 29 February, as 2024 is a leap year,
  // then 31 March again.
  void editDialogInstallmentsStayInTheirMonth() {
    TransactionRow row;
    row.id = 1;
    row.workspaceId = u"ws"_s;
    row.sourceDocumentId = 77;
    row.dueDate = QDate(2024, 1, 31);
    TransactionEditState s(row, {}, nullptr);
    s.setRecurrence(RecurrenceKind::Installments);
    s.setTotalInstallmentsText(u"3"_s);
    const QList<TransactionRow> added = s.newInstallments(u"r"_s, 5000, 9, u"x"_s);
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[0].dueDate, QDate(2024, 2, 29));
    QCOMPARE(added[1].dueDate, QDate(2024, 3, 31));
    QCOMPARE(added[1].installmentInfo.value_or(QString()), u"3/3"_s);
    QCOMPARE(added[0].sourceDocumentId.value_or(0), 77);
    QVERIFY(!added[0].isPaid);
    // The count is held between 1 and 999. Empty text leaves it as it was, so the final 999 comes
    // from the `5000` typed just before.
    s.setTotalInstallmentsText(u"0"_s);
    QCOMPARE(s.totalInstallments, 1);
    s.setTotalInstallmentsText(u"5000"_s);
    QCOMPARE(s.totalInstallments, 999);
    s.setTotalInstallmentsText(QString());
    QCOMPARE(s.totalInstallments, 999);
  }

  // Older names are translated only for display. The stored value stays as loaded, so opening the
  // dialog does not by itself rewrite the row.
  void editDialogMapsLegacyPaymentMethods() {
    TransactionRow row;
    row.paymentMethod = u"Transferência Bancária"_s;
    TransactionEditState s(row, {}, nullptr);
    QCOMPARE(s.shownPaymentMethod().value_or(QString()), u"Transferência"_s);
    QCOMPARE(s.paymentMethod.value_or(QString()), u"Transferência Bancária"_s);  // kept until changed
    row.paymentMethod = u"PIX"_s;
    QCOMPARE(TransactionEditState(row, {}, nullptr).shownPaymentMethod().value_or(QString()), u"Pix"_s);
  }
};

// Runs with a core application and no GUI, which is enough as only state objects are tested. The
// `.moc` include below is needed because the `Q_OBJECT` class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(LaunchLogicTest)
#include "launch_logic_test.moc"
