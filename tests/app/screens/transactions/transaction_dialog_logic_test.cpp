// The transaction dialog's state without widgets or backend: default dates, the opening values
// of an edit, the field checks, the gathered breakdown, series rows in cents and the offsets of
// a series edit, what an edit clears, and the quick dialogs' search and colours.
#include <QJsonArray>
#include <QUuid>
#include <QtTest>

#include "fake_transaction_host.h"
#include "screens/transactions/quick_category_dialog.h"
#include "screens/transactions/transaction_dialog_state.h"
#include "test_main.h"

using namespace brivanta;
using txtest::FakeHost;
using Recurrence = TransactionDialogHost::Recurrence;

namespace {

// The id is what the dialog's account choices are told apart by; the workspace is the one stored()
// uses.
AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.workspaceId = QStringLiteral("w");
  a.name = name;
  return a;
}

// Day 31 forces a clamp in shorter months, and the 33 seconds show whether a result kept or
// dropped them.
const QDateTime kNow(QDate(2025, 5, 31), QTime(14, 20, 33));

// The due and release dates differ so that a mix-up of the two would show. Account, recurrence and
// payment date are left unset, and each test adds just the fields it is about.
TransactionRow stored(TransactionType type = TransactionType::entrada) {
  TransactionRow t;
  t.id = 7;
  t.workspaceId = QStringLiteral("w");
  t.type = type;
  t.amountCents = 123456;
  t.description = QStringLiteral("Serviço");
  t.dueDate = QDate(2025, 3, 5);
  t.releaseDate = QDate(2025, 3, 1);
  return t;
}

// The two null pointers stand where the backend objects would go, so nothing here can load or
// save. The state gets the host's address, so the host has to be declared before it in a test.
// kNow replaces the clock.
std::unique_ptr<TransactionDialogState> open(FakeHost& host, const QString& title,
                                             std::optional<TransactionRow> t = std::nullopt) {
  return std::make_unique<TransactionDialogState>(&host, nullptr, nullptr, title, std::move(t), kNow);
}

// The rows as the insert writes them.
QList<QJsonObject> insertForms(const QList<TransactionRow>& rows) {
  // Tests compare this JSON rather than the rows because it shows what the insert would send:
  // amounts as decimals, and keys that are absent altogether.
  QList<QJsonObject> forms;
  for (const TransactionRow& row : rows) forms << row.toInsertJson();
  return forms;
}

}  // namespace

// QtTest runs each private slot as a test. A slot with a twin ending in _data runs once per row of
// that table, and QFETCH reads the row's columns by name.
class TransactionDialogLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void defaultDate_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDateTime>("expected");
    // When year and month both match, the result is now unchanged, its 33 seconds included.
    QTest::newRow("current month: now itself") << kNow << 2025 << 5 << kNow;
    QTest::newRow("31 May shows February 2024: leap day, seconds dropped")
        << kNow << 2024 << 2 << QDateTime(QDate(2024, 2, 29), QTime(14, 20));
    QTest::newRow("February 2025 has 28 days") << kNow << 2025 << 2 << QDateTime(QDate(2025, 2, 28), QTime(14, 20));
    // The month number alone does not make it the current month: the year differs, so the seconds
    // go although day 31 still fits.
    QTest::newRow("same month of another year") << kNow << 2024 << 5 << QDateTime(QDate(2024, 5, 31), QTime(14, 20));
    // Day 3 exists in November, so nothing is clamped; 08:05:59 becomes 08:05.
    QTest::newRow("early day kept") << QDateTime(QDate(2025, 5, 3), QTime(8, 5, 59)) << 2025 << 11
                                    << QDateTime(QDate(2025, 11, 3), QTime(8, 5));
  }
  void defaultDate() {
    QFETCH(QDateTime, now);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDateTime, expected);
    QCOMPARE(transactionDefaultDate(now, year, month), expected);
  }

  void titlesAndTypes_data() {
    QTest::addColumn<QString>("typeTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("type");
    QTest::newRow("income") << "Entradas" << "Lançar Entradas" << int(TransactionType::entrada);
    QTest::newRow("expense") << "Saídas" << "Lançar Saídas" << int(TransactionType::saida);
    QTest::newRow("transfer") << "Transferências" << "Lançar Transferências" << int(TransactionType::transferencia);
    // An empty title opens a transfer, with the general word "Transação" in place of a type's
    // title.
    QTest::newRow("no title") << "" << "Lançar Transação" << int(TransactionType::transferencia);
  }
  void titlesAndTypes() {
    QFETCH(QString, typeTitle);
    QFETCH(QString, title);
    QFETCH(int, type);
    FakeHost host;
    auto state = open(host, typeTitle);
    QCOMPARE(state->title(), title);
    QCOMPARE(int(state->type()), type);
    QVERIFY(!state->draft().isPaid);
    QCOMPARE(state->draft().amountText, QString());
    // No transaction was passed, so the due date is the default one: kNow's day and minute put
    // into the host's month, March 2025.
    QCOMPARE(state->draft().dueAt(), QDateTime(QDate(2025, 3, 31), QTime(14, 20)));
    QVERIFY(!state->advancedShown);
  }

  void initialPaymentMethod_data() {
    QTest::addColumn<QString>("storedMethod");
    QTest::addColumn<QString>("shown");
    QTest::newRow("exact") << "Boleto" << "Boleto";
    QTest::newRow("PIX ignores case") << "PIX" << "Pix";
    // The stored text has no accent and an extra word, yet it is shown as the list's own
    // "Transferência".
    QTest::newRow("transfer in any words") << "transferencia bancaria" << "Transferência";
    // A method outside the list opens as no choice rather than as its stored text.
    QTest::newRow("unknown method") << "Cheque" << "";
    QTest::newRow("none") << QString() << "";
  }
  void initialPaymentMethod() {
    QFETCH(QString, storedMethod);
    QFETCH(QString, shown);
    FakeHost host;
    TransactionRow t = stored();
    // A null QString leaves the field unset, which is the "none" row; the other rows store their
    // text.
    if (!storedMethod.isNull()) t.paymentMethod = storedMethod;
    auto state = open(host, QString(), t);
    // QString treats null and empty as equal, so an unset method matches the expected "".
    QCOMPARE(state->draft().paymentMethod.value_or(QString()), shown);
  }

  void editOpensWithStoredValues() {
    FakeHost host;
    host.accountList = {account(1, "Caixa"), account(2, "Banco")};
    // The host starts on another choice, so finding Installments later proves that opening the
    // edit wrote the row's own recurrence into the host.
    host.recurrenceChoice = Recurrence::FixedMonthly;
    TransactionRow t = stored();
    t.dueDate = QDate(1999, 12, 10);  // outside the picker's range, kept as stored
    // Id 2 is the second account in the list, so taking the first by default would fail the check
    // on "Banco".
    t.fromAccountId = 2;
    t.recurrenceId = QStringLiteral("r");
    t.totalInstallments = 5;
    t.currentInstallment = 3;
    t.fieldBreakdown = Breakdown{{"Serviço", 150000}, {"Material", 2550}};
    auto state = open(host, QString(), t);
    QCOMPARE(state->title(), QStringLiteral("Editar Transação"));
    // The text has a no-break space (U+00A0) after "R$"; an ordinary space would not compare
    // equal.
    QCOMPARE(state->draft().amountText, QStringLiteral("R$\u00A01.234,56"));
    QCOMPARE(state->draft().dueAt().date(), QDate(1999, 12, 10));
    // The draft keeps 1999, while the date handed to the picker is raised to its lower limit.
    QCOMPARE(TransactionDialogState::pickerInitialDate(state->draft().dueAt()), QDate(2000, 1, 1));
    QCOMPARE(state->draft().account->name, QStringLiteral("Banco"));
    QCOMPARE(host.recurrenceChoice, Recurrence::Installments);
    QCOMPARE(host.count, 5);
    QCOMPARE(host.first, 3);
    QVERIFY(state->advancedShown);
    QVERIFY(state->compositionShown);
    QCOMPARE(state->composition.size(), 2);
    // 150000 cents appear without the currency sign, unlike the amount field.
    QCOMPARE(state->composition[0].value, QStringLiteral("1.500,00"));
    // An untouched breakdown reads back as stored.
    QCOMPARE(*gatherBreakdown(state->composition), *t.fieldBreakdown);
  }

  void pickedDateKeepsTime() {
    const QDateTime due(QDate(2025, 3, 5), QTime(16, 45, 12));
    // A picked day replaces the date and keeps 16:45; the 12 seconds are dropped.
    QCOMPARE(TransactionDialogState::withPickedDate(due, QDate(2025, 3, 10)), QDateTime(QDate(2025, 3, 10), QTime(16, 45)));
    // The upper limit clamps in the same way: 2150 becomes the first day of 2100.
    QCOMPARE(TransactionDialogState::pickerInitialDate(QDateTime(QDate(2150, 1, 1), QTime())), QDate(2100, 1, 1));
  }

  void paidResetsAnAncientPaymentDate() {
    FakeHost host;
    TransactionRow t = stored();
    t.paymentDate = QDate(1998, 1, 1);
    auto state = open(host, QString(), t);
    state->setPaid(true);
    // Marking as paid does not keep the 1998 date; the default date takes its place.
    QCOMPARE(state->draft().paymentAt(), QDateTime(QDate(2025, 3, 31), QTime(14, 20)));
    state->draft().setPaymentAt(QDateTime(QDate(2025, 3, 2), QTime()));
    // Going to unpaid and back must not reset a reasonable date: 2 March is still there
    // afterwards.
    state->setPaid(false);
    state->setPaid(true);
    QCOMPARE(state->draft().paymentAt().date(), QDate(2025, 3, 2));
  }

  void validation_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("recurrence");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("messages");
    // The enum travels through the table as an int. The four messages are in the order amount,
    // description, first installment, installment count.
    const int none = int(Recurrence::None), inst = int(Recurrence::Installments);
    QTest::newRow("empty form") << "" << "  " << none << "1" << "2"
                                << QStringList{"Informe o valor", "A descrição é obrigatória", "", ""};
    QTest::newRow("zero amount") << "R$\u00A00,00" << "x" << none << "1" << "2"
                                 << QStringList{"Informe o valor", "", "", ""};
    // One cent is enough. The 0 and 999 would fail as installment numbers but are ignored without
    // a recurrence.
    QTest::newRow("valid single") << "R$\u00A00,01" << "x" << none << "0" << "999" << QStringList{"", "", "", ""};
    QTest::newRow("701 installments") << "R$\u00A01,00" << "x" << inst << "1" << "701"
                                      << QStringList{"", "", "", "Máx 700"};
    // When the first number exceeds the total, the error goes to the first field alone; the total
    // of 4 is valid in itself.
    QTest::newRow("first above total") << "R$\u00A01,00" << "x" << inst << "5" << "4"
                                       << QStringList{"", "", "Inválido", ""};
    QTest::newRow("first 0, total 1") << "R$\u00A01,00" << "x" << inst << "0" << "1"
                                      << QStringList{"", "", "Mín 1", "Mín 2"};
    // Empty texts give the same messages as numbers below the minimum, not a message of their own.
    QTest::newRow("empty numbers") << "R$\u00A01,00" << "x" << inst << "" << ""
                                   << QStringList{"", "", "Mín 1", "Mín 2"};
  }
  void validation() {
    QFETCH(QString, amount);
    QFETCH(QString, description);
    QFETCH(int, recurrence);
    QFETCH(QString, first);
    QFETCH(QString, total);
    QFETCH(QStringList, messages);
    FakeHost host;
    auto state = open(host, QStringLiteral("Entradas"));
    state->draft().amountText = amount;
    state->draft().description = description;
    state->setRecurrence(Recurrence(recurrence));
    state->setFirstInstallmentText(first);
    state->setInstallmentCountText(total);
    const bool ok = state->validate();
    // validate() fills the four error texts as it runs, so they are read after the call.
    QCOMPARE((QStringList{state->amountError, state->descriptionError, state->firstInstallmentError,
                          state->installmentCountError}),
             messages);
    // The result must agree with the texts: true exactly when all four are empty.
    QCOMPARE(ok, messages.join(QString()).isEmpty());
  }

  void accountChecks() {
    FakeHost host;
    auto transfer = open(host, QStringLiteral("Transferências"));
    // The checks come in a fixed order: origin missing, then destination missing, then both the
    // same. One problem is reported at a time.
    QCOMPARE(transfer->accountProblem(), QStringLiteral("Selecione a conta de origem."));
    transfer->draft().account = account(1, "Caixa");
    QCOMPARE(transfer->accountProblem(), QStringLiteral("Selecione a conta de destino."));
    // This is a separate object with the same id and name, so the comparison cannot rest on object
    // identity.
    transfer->draft().toAccount = account(1, "Caixa");
    QCOMPARE(transfer->accountProblem(), QStringLiteral("Contas devem ser diferentes."));
    transfer->draft().toAccount = account(2, "Banco");
    QCOMPARE(transfer->accountProblem(), QString());
    auto income = open(host, QStringLiteral("Entradas"));
    // Income needs a single account, and its message names no origin or destination.
    QCOMPARE(income->accountProblem(), QStringLiteral("Selecione a conta."));
  }

  void breakdown_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");  // "label=cents"
    // A comma marks the cents, with or without grouping. A point followed by two digits does too,
    // so all three texts give 123456.
    QTest::newRow("money rule: thousands and comma") << QStringList{"A", "B", "C"}
                                                     << QStringList{"1.234,56", "1234,56", "1234.56"}
                                                     << QStringList{"A=123456", "B=123456", "C=123456"};
    // "1.500" beside an amount of 2000 is one thousand five hundred, as the amount reads it.
    QTest::newRow("lone point and several points group thousands")
        << QStringList{"A", "B", "C"} << QStringList{"1.500", "1.234.567", "R$ 5.000,00"}
        << QStringList{"A=150000", "B=123456700", "C=500000"};
    // The label " Frete " is trimmed, and "R$ 5,5" reads as 5.50, which is 550 cents. The other
    // three entries are dropped without an error.
    QTest::newRow("blank label, zero and unreadable values dropped")
        << QStringList{" ", "Zero", "Texto", " Frete "} << QStringList{"10", "0", "abc", "R$ 5,5"}
        << QStringList{"Frete=550"};
    // The second "Serviço" replaces 100 with 300 but stays ahead of "Material", where the label
    // first appeared.
    QTest::newRow("repeated label: later amount, first place")
        << QStringList{"Serviço", "Material", "Serviço"} << QStringList{"100", "20", "300"}
        << QStringList{"Serviço=30000", "Material=2000"};
    QTest::newRow("nothing counts") << QStringList{"", "X"} << QStringList{"5", ""} << QStringList{};
  }
  void breakdown() {
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    QList<CompositionRow> rows;
    // The two lists are read in step, so each row needs as many values as labels.
    for (int i = 0; i < labels.size(); ++i) rows.append({labels[i], values[i]});
    const std::optional<Breakdown> out = gatherBreakdown(rows);
    QStringList got;
    if (out)
      for (const auto& e : *out) got << QStringLiteral("%1=%2").arg(e.first).arg(e.second);
    QCOMPARE(got, expected);
    // A breakdown with no usable entry comes back as nullopt, not as an empty list.
    QCOMPARE(out.has_value(), !expected.isEmpty());
  }

  void seriesOffsets_data() {
    QTest::addColumn<int>("editedInstallment");  // 0: none
    QTest::addColumn<QDate>("editedDue");
    QTest::addColumn<int>("rowInstallment");
    QTest::addColumn<QDate>("rowDue");
    QTest::addColumn<int>("offset");
    QTest::newRow("by installments, later") << 3 << QDate(2025, 3, 10) << 5 << QDate(2025, 5, 1) << 2;
    QTest::newRow("by installments, earlier") << 3 << QDate(2025, 3, 10) << 1 << QDate(2025, 1, 31) << -2;
    // January to April is 3 months, although 31 January to 1 April is just 60 days.
    QTest::newRow("edited has none: calendar months, days ignored")
        << 0 << QDate(2025, 1, 31) << 4 << QDate(2025, 4, 1) << 3;
    // One missing number is enough to fall back to the calendar: 12 months for the year, plus 2
    // minus 11, gives 3.
    QTest::newRow("row has none") << 2 << QDate(2025, 11, 30) << 0 << QDate(2026, 2, 1) << 3;
    // The year change counts as -12 and December minus January as 11, which gives -1.
    QTest::newRow("across years backwards") << 0 << QDate(2025, 1, 15) << 0 << QDate(2024, 12, 31) << -1;
  }
  void seriesOffsets() {
    QFETCH(int, editedInstallment);
    QFETCH(QDate, editedDue);
    QFETCH(int, rowInstallment);
    QFETCH(QDate, rowDue);
    QFETCH(int, offset);
    TransactionRow edited = stored(), row = stored();
    // A 0 in the table leaves the installment number unset, and that sends seriesRowOffset to the
    // dates.
    if (editedInstallment) edited.currentInstallment = editedInstallment;
    if (rowInstallment) row.currentInstallment = rowInstallment;
    edited.dueDate = editedDue;
    row.dueDate = rowDue;
    QCOMPARE(seriesRowOffset(edited, row), offset);
  }

  void seriesRowsInCents() {
    FakeHost host;
    auto state = open(host, QStringLiteral("Saídas"));
    state->draft().amountText = QStringLiteral("R$\u00A01.000,00");
    state->draft().description = QStringLiteral("Notebook");
    state->setRecurrence(Recurrence::Installments);
    state->setInstallmentCountText(QStringLiteral("3"));
    state->amountIsTotal = true;
    // The draft is marked as paid on purpose: the rows below must still come out unpaid and
    // without a payment date.
    state->draft().isPaid = true;
    state->draft().setDueAt(QDateTime(QDate(2025, 1, 31), QTime(10, 0)));
    state->draft().setReleaseAt(state->draft().dueAt());
    const QList<QJsonObject> rows = insertForms(state->seriesRows(kNow));
    QCOMPARE(rows.size(), 3);
    QStringList amounts, infos, dues;
    for (const QJsonObject& r : rows) {
      amounts << r.value("amount").toVariant().toString();
      infos << r.value("installment_info").toString();
      dues << r.value("due_date").toString();
      QCOMPARE(r.value("is_paid").toBool(), false);
      QVERIFY(!r.contains("payment_date"));
      QCOMPARE(r.value("total_installments").toInt(), 3);
      QCOMPARE(r.value("recurrence_id").toString(), rows[0].value("recurrence_id").toString());
    }
    // 100000 cents over 3 is 33333 with one cent left, and the last row takes it, so the rows add
    // up to the total.
    QCOMPARE(amounts, (QStringList{"333.33", "333.33", "333.34"}));
    QCOMPARE(infos, (QStringList{"1/3", "2/3", "3/3"}));
    // March is back on the 31st, so each date is worked out from the first one and not from the
    // clamped date before it.
    QCOMPARE(dues, (QStringList{"2025-01-31", "2025-02-28", "2025-03-31"}));
    QVERIFY(!QUuid(rows[0].value("recurrence_id").toString()).isNull());

    // Installments 3 to 10 of a total: a tenth each, the first on the chosen date.
    state->setFirstInstallmentText(QStringLiteral("3"));
    state->setInstallmentCountText(QStringLiteral("10"));
    const QList<QJsonObject> part = insertForms(state->seriesRows(kNow));
    // 3 to 10 inclusive is 10 - 3 + 1 = 8 rows. The share is still 1000 / 10, so these rows add up
    // to 800.
    QCOMPARE(part.size(), 8);
    QCOMPARE(part.first().value("current_installment").toInt(), 3);
    QCOMPARE(part.first().value("due_date").toString(), QStringLiteral("2025-01-31"));
    for (const QJsonObject& r : part) QCOMPARE(r.value("amount").toVariant().toString(), QStringLiteral("100"));

    // The value of one installment is stored as typed.
    state->amountIsTotal = false;
    QCOMPARE(state->seriesRows(kNow).first().toInsertJson().value("amount").toVariant().toString(), QStringLiteral("1000"));

    state->setRecurrence(Recurrence::FixedMonthly);
    const QList<QJsonObject> fixed = insertForms(state->seriesRows(kNow));
    // A fixed series has 12 rows, even though 10 was typed as the installment count just before.
    QCOMPARE(fixed.size(), 12);
    QStringList fixedDues;
    for (const QJsonObject& r : fixed) {
      // Cutting the first five characters takes off "2025-" and leaves month and day.
      fixedDues << r.value("due_date").toString().mid(5);
      QVERIFY(r.value("is_fixed").toBool());
      QVERIFY(!r.contains("installment_info"));
    }
    QCOMPARE(fixedDues, (QStringList{"01-31", "02-28", "03-31", "04-30", "05-31", "06-30", "07-31", "08-31", "09-30",
                                     "10-31", "11-30", "12-31"}));
  }

  void quickSearchAndColours() {
    const QStringList names{"Açaí", "Aluguel", "Café"};
    // The result holds positions in the list, not names. Accents are ignored, so "acai" finds
    // "Açaí".
    QCOMPARE(matchingNames(names, "acai"), (QList<int>{0}));
    // A search of blanks counts as no search and returns every position.
    QCOMPARE(matchingNames(names, "  "), (QList<int>{0, 1, 2}));
    QCOMPARE(matchingNames(names, "CAFÉ"), (QList<int>{2}));
    QCOMPARE(matchingNames(names, "zz"), (QList<int>{}));
  }

  void categoryChoiceClearsSubcategory() {
    FakeHost host;
    auto state = open(host, QStringLiteral("Saídas"));
    CategoryRow c;
    c.id = 4;
    // This works without a backend because the choice is held in the state itself.
    state->categories()->applyCategorySelection(c);
    SubcategoryRow s;
    s.id = 9;
    s.categoryId = 4;
    state->categories()->chooseSubcategory(s);
    // Choosing no category has to drop subcategory 9 as well, or it would be left without its
    // category.
    state->categories()->applyCategorySelection(std::nullopt);
    QVERIFY(!state->categories()->chosenSubcategory());
    QVERIFY(state->categories()->subcategoriesOfChosen().isEmpty());
  }
};

// The class has Q_OBJECT and lives in a .cpp, so its generated .moc must be included after it.
BRIVANTA_TEST_MAIN(TransactionDialogLogicTest)
#include "transaction_dialog_logic_test.moc"
