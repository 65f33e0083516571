// The ledger without widgets or backend: the filter and sort pass over a month, the amount
// texts of the filter dialog, the copy duplication inserts, the selection rules, the newest-load
// rule of overlapping loads, and the history feed's day groups and value texts.
#include <QtTest>

#include <QJsonObject>

#include "screens/transactions/ledger_list.h"
#include "screens/transactions/transactions_state.h"
#include "screens/transactions/workspace_history_widget.h"
#include "services/backend/app_error.h"
#include "services/finance/finance_service.h"
#include "task_wait.h"
#include "test_gate.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::screens;

// Lets a LedgerFilters travel as a column value through addColumn and QFETCH. The macro
// specializes a Qt template, so it has to stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(brivanta::screens::LedgerFilters)

namespace {

// Leaves the initial balance to the caller; the tests of the figures set it, because it feeds the
// opening balance.
AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.name = name;
  return a;
}

// Builds a pending row with the release date equal to the due date. Names, accounts and payment
// stay unset, so a test that needs them fills in just those and the rest shows the fallbacks.
TransactionRow tx(qint64 id, TransactionType type, qint64 cents, QDate due) {
  TransactionRow t;
  t.id = id;
  t.workspaceId = QStringLiteral("ws");
  t.type = type;
  t.amountCents = cents;
  t.dueDate = due;
  t.releaseDate = due;
  return t;
}

// Five rows of March 2026 covering the types, both states, a paid row without payment date,
// accents, a document number and methods stored in other spellings.
QList<TransactionRow> march() {
  // Due on 2 March but paid on 5 March, so its effective date differs from its due date. The
  // amount of 1000.00 does not contain "150", which keeps this row out of that search.
  TransactionRow sale = tx(1, TransactionType::entrada, 100000, QDate(2026, 3, 2));
  sale.isPaid = true;
  sale.paymentDate = QDate(2026, 3, 5);
  sale.description = QStringLiteral("Venda balcão");
  sale.clientName = QStringLiteral("João");
  sale.paymentMethod = QStringLiteral("PIX");
  sale.fromAccountId = 1;
  // The amount is 1150.00 so that a search for "150" hits the middle of a number, not only its
  // start. It is also the largest amount and the only pending expense, which several expected
  // lists rely on.
  TransactionRow rent = tx(2, TransactionType::saida, 115000, QDate(2026, 3, 10));
  rent.description = QStringLiteral("Aluguel");
  rent.paymentMethod = QStringLiteral("Boleto");
  rent.fromAccountId = 2;
  // Has two accounts but no client or description: the account filter must find it through its
  // destination, and the name sort must use the fallback name.
  TransactionRow move = tx(3, TransactionType::transferencia, 50000, QDate(2026, 3, 11));
  move.isPaid = true;
  move.paymentDate = QDate(2026, 3, 12);
  move.fromAccountId = 1;
  move.toAccountId = 2;
  // The client's accented first letter serves both the code unit sort and the accent folding
  // search. The method is spelled "Pix" here and "PIX" on the first row, and one filter must find
  // both.
  TransactionRow service = tx(4, TransactionType::entrada, 15000, QDate(2026, 3, 20));
  service.description = QStringLiteral("Serviço");
  service.clientName = QStringLiteral("Ágata");
  service.documentNumber = QStringLiteral("ORC-77");
  service.paymentMethod = QStringLiteral("Pix");
  service.fromAccountId = 1;
  TransactionRow fee = tx(5, TransactionType::saida, 2000, QDate(2026, 3, 1));
  fee.isPaid = true;  // no payment date: paid on its due date
  return {sale, rent, move, service, fee};
}

// Wraps the rows in the order given. filterRows answers with positions in this list, so the order
// must not change between indexing and lookup.
QList<IndexedRow> indexed(const QList<TransactionRow>& rows) {
  QList<IndexedRow> out;
  for (const auto& t : rows) out.append(IndexedRow::of(t));
  return out;
}

// Stands in for the backend: each answer is a whole ledger, of which a read gives the asked
// month's rows and that month's figures over the whole ledger. Each load waits at a gate of
// its own, so a test decides the order in which loads finish; loads a test leaves unanswered
// end as cancelled when the state goes (its gates are its children).
class GatedState : public TransactionsScreenState {
 public:
  using TransactionsScreenState::TransactionsScreenState;
  // One complete ledger across months, not a month's answer; fetchLedger cuts the month out of it,
  // so the same value can serve several calls.
  struct Whole {
    QList<AccountRow> accounts;
    QList<TransactionRow> transactions;
  };
  // Grows by one per call, so gates.at(n), answers.at(n) and asked.at(n) belong to the same load.
  // Opening gates out of order makes loads finish out of order.
  QList<testing::Gate*> gates;
  QList<Whole> answers;  // by call
  QList<QPair<int, int>> asked;  // (year, month) by call
  QList<bool> figuresAsked;      // by call
  int calls = 0;
  int answered = 0;  // loads that have come back, failed or not; their caller goes on at once
  bool fail = false;

 protected:
  // Records the request, waits at its own gate and only then builds the answer. What a test
  // changes before opening the gate, such as fail, still affects a load already running.
  QCoro::Task<Ledger> fetchLedger(int year, int month, bool withAccounts, bool withFigures) override {
    // Taken before the wait: a later load raises calls while this one is suspended, and reading
    // the counter afterwards would pick another load's answer.
    const int call = calls++;
    asked.append({year, month});
    figuresAsked << withFigures;
    auto* gate = new testing::Gate(this);
    gates.append(gate);
    co_await gate->wait();
    // Counted before the possible throw, so a test can wait for a failed or outdated load to come
    // back even when the state shows no change.
    ++answered;
    if (fail) throw AppError(AppError::Kind::Network, QStringLiteral("sem conexão"));
    // A call beyond the prepared answers gets an empty ledger instead of an out of range access.
    const Whole whole = answers.value(call);
    Ledger read;
    if (withAccounts) read.accounts = whole.accounts;
    // Selects by effective date, so a row due in March but paid in February is a February row
    // here.
    for (const TransactionRow& t : whole.transactions)
      if (t.effectiveDate().year() == year && t.effectiveDate().month() == month) read.transactions.append(t);
    // Computed over the whole ledger, because the opening balance needs the earlier months that
    // the returned rows leave out. When the figures are not asked for they stay at their defaults,
    // and the state has to derive them itself.
    if (withFigures)
      read.figures = FinanceService::computePeriodSummary(whole.accounts, whole.transactions, month, year);
    co_return read;
  }
};

}  // namespace

// The slots run one by one, and those with a matching _data slot run once per table row. Tests
// that load follow one pattern: call loadData(), wait for the gate to exist, open it, then wait
// for the visible result, since loading runs as a coroutine. Each builds its own state, so no kept
// months or selection carry over.
class TransactionsLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // Expected ids stand in display order, so each case checks the sorting as well as the filter.
  // Cases that set no sort expect the latest first.
  void filtersAndSorts_data() {
    QTest::addColumn<LedgerFilters>("filters");
    QTest::addColumn<QList<qint64>>("ids");
    // Starts from default filters and applies one change, so a case states only how it differs
    // from the defaults.
    auto with = [](auto change) {
      LedgerFilters f;
      change(f);
      return f;
    };
    using L = QList<qint64>;
    // The effective dates are 20, 12, 10, 5 and 1 March for rows 4, 3, 2, 1 and 5. Row 5 has no
    // payment date and falls back to its due date.
    QTest::newRow("latest first by effective date") << LedgerFilters() << L{4, 3, 2, 1, 5};
    QTest::newRow("earliest first") << with([](auto& f) { f.sort = SortOption::dateAsc; }) << L{5, 1, 2, 3, 4};
    QTest::newRow("largest first") << with([](auto& f) { f.sort = SortOption::amountDesc; }) << L{2, 1, 3, 4, 5};
    QTest::newRow("smallest first") << with([](auto& f) { f.sort = SortOption::amountAsc; }) << L{5, 4, 3, 1, 2};
    // Client, else description, else "Sem identificação"; code units, so "á" sorts after "z".
    QTest::newRow("names A-Z") << with([](auto& f) { f.sort = SortOption::nameAsc; }) << L{2, 1, 3, 5, 4};
    // Tabs 1, 2 and 3 pick income, expense and transfers; the default tab keeps all three types,
    // as the first case shows.
    QTest::newRow("income tab") << with([](auto& f) { f.tab = 1; }) << L{4, 1};
    QTest::newRow("expense tab") << with([](auto& f) { f.tab = 2; }) << L{2, 5};
    QTest::newRow("transfer tab") << with([](auto& f) { f.tab = 3; }) << L{3};
    QTest::newRow("pending only") << with([](auto& f) { f.showPaid = false; }) << L{4, 2};
    QTest::newRow("paid only") << with([](auto& f) { f.showPending = false; }) << L{3, 1, 5};
    QTest::newRow("no status") << with([](auto& f) { f.showPaid = f.showPending = false; }) << L{};
    // Account 2 is the source of row 2 and the destination of row 3. Row 5 has no account and must
    // drop out.
    QTest::newRow("account on either side") << with([](auto& f) { f.accountIds = {2}; }) << L{3, 2};
    QTest::newRow("method in any spelling") << with([](auto& f) { f.paymentMethod = QStringLiteral("Pix"); })
                                            << L{4, 1};
    QTest::newRow("method without rows") << with([](auto& f) { f.paymentMethod = QStringLiteral("Dinheiro"); })
                                         << L{};
    // Rows 4 and 1 lie exactly on the bounds, 150.00 and 1000.00, and must stay; row 3 with 500.00
    // lies between them.
    QTest::newRow("inclusive bounds") << with([](auto& f) {
      f.minCents = 15000;
      f.maxCents = 100000;
    }) << L{4, 3, 1};
    QTest::newRow("lower above upper") << with([](auto& f) {
      f.minCents = 200;
      f.maxCents = 100;
    }) << L{};
    // The amount is searched as plain text with a decimal point and no grouping. "1150.00"
    // contains "150", while a grouped "1.150,00" would do so only by the same digits.
    QTest::newRow("150 finds 1150.00 and 150.00") << with([](auto& f) { f.searchQuery = QStringLiteral("150"); })
                                                  << L{4, 2};
    // The query is trimmed and folded, as is the row's text: " AGATA " becomes "agata" and meets
    // the accented client name of row 4.
    QTest::newRow("search folds accents and case") << with([](auto& f) { f.searchQuery = QStringLiteral(" AGATA "); })
                                                   << L{4};
    QTest::newRow("search by document") << with([](auto& f) { f.searchQuery = QStringLiteral("orc-77"); }) << L{4};
    QTest::newRow("search by description") << with([](auto& f) { f.searchQuery = QStringLiteral("balcao"); })
                                           << L{1};
    QTest::newRow("currency sign never matches") << with([](auto& f) { f.searchQuery = QStringLiteral("R$"); })
                                                 << L{};
    QTest::newRow("decimal comma never matches")
        << with([](auto& f) { f.searchQuery = QStringLiteral("1150,00"); }) << L{};
    // A query of blanks becomes empty after trimming and must count as no search, not as a search
    // for spaces.
    QTest::newRow("blanks keep everything") << with([](auto& f) { f.searchQuery = QStringLiteral("   "); })
                                            << L{4, 3, 2, 1, 5};
    // The income tab leaves rows 4 and 1, hiding paid rows removes 1, and "150" keeps 4. Row 2
    // also matches the text but falls to the tab.
    QTest::newRow("steps combine") << with([](auto& f) {
      f.tab = 1;
      f.showPaid = false;
      f.searchQuery = QStringLiteral("150");
    }) << L{4};
  }

  void filtersAndSorts() {
    QFETCH(LedgerFilters, filters);
    QFETCH(QList<qint64>, ids);
    const QList<IndexedRow> rows = indexed(march());
    QList<qint64> got;
    // filterRows returns indexes into rows, not ids, so each is looked up before comparing.
    for (int i : filterRows(rows, filters)) got.append(rows.at(i).tx.id);
    QCOMPARE(got, ids);
  }

  // Only what the filter dialog sets counts as active. The search text, the sort and the tab have
  // their own controls, so setting them must leave active() false.
  void filtersCountAsActive() {
    LedgerFilters f;
    QVERIFY(!f.active());
    f.searchQuery = QStringLiteral("x");
    f.sort = SortOption::nameAsc;
    f.tab = 2;
    QVERIFY(!f.active());
    f.minCents = 0;  // a bound of 0 excludes nothing but is a filter
    QVERIFY(f.active());
    // Clearing removes the bound but must leave the search and the tab, or resetting the dialog
    // would also change what the user chose outside it.
    f.clearDialogFilters();
    QVERIFY(!f.active());
    QCOMPARE(f.searchQuery, QStringLiteral("x"));
    QCOMPARE(f.tab, 2);
  }

  // Amounts are whole cents and the texts must keep two decimals: 5 cents is "0,05", not "0,5". An
  // absent bound is an empty text, which reads back as absent.
  void amountTexts() {
    QCOMPARE(plainAmountText(123450), QStringLiteral("1234.50"));
    QCOMPARE(amountBoundText(123450), QStringLiteral("1234,50"));
    QCOMPARE(amountBoundText(5), QStringLiteral("0,05"));
    QCOMPARE(amountBoundText(15000), QStringLiteral("150,00"));
    QCOMPARE(amountBoundText(std::nullopt), QString());
    // The dot groups thousands and the comma separates cents, so this reads as 1234.56, or 123456
    // cents. The no-break space after the currency sign must be skipped as well.
    QCOMPARE(amountBoundFromText(QStringLiteral("R$\u00a01.234,56")), std::optional<qint64>(123456));
    // The dialog prefills "150,00": read back it is R$ 150,00, not fifteen thousand; typed
    // "2.500" is two thousand five hundred.
    QCOMPARE(amountBoundFromText(QStringLiteral("2.500")), std::optional<qint64>(250000));
    QCOMPARE(amountBoundFromText(amountBoundText(15000)), std::optional<qint64>(15000));
    // Zero is a real bound and must stay distinct from no bound, which is what an empty text or a
    // lone currency sign gives.
    QCOMPARE(amountBoundFromText(QStringLiteral("R$\u00a00,00")), std::optional<qint64>(0));
    QCOMPARE(amountBoundFromText(QString()), std::nullopt);
    QCOMPARE(amountBoundFromText(QStringLiteral("R$")), std::nullopt);
  }

  // A date outside 2000-01-01 to 2100-01-01 moves to the nearer end of the range, and one inside
  // is kept. Stored dates can lie outside, so they are clamped before the picker starts on them.
  void pickerStartsInsideItsRange() {
    QCOMPARE(paidPickerInitialDate(QDate(1999, 12, 31)), QDate(2000, 1, 1));
    QCOMPARE(paidPickerInitialDate(QDate(2150, 6, 1)), QDate(2100, 1, 1));
    QCOMPARE(paidPickerInitialDate(QDate(2026, 3, 5)), QDate(2026, 3, 5));
  }

  // Covers the fallback texts of a row that lacks names or accounts, and which badge wins when
  // several could apply.
  void rowTexts() {
    TransactionRow move = tx(1, TransactionType::transferencia, 100, QDate(2026, 3, 1));
    QCOMPARE(ledger::title(move), QStringLiteral("Transferência"));
    QCOMPARE(ledger::subtitle(move), QStringLiteral("Movimentação entre contas"));
    QCOMPARE(ledger::accountText(move, false), QStringLiteral("N/A -> N/A"));
    move.fromAccount = account(1, QStringLiteral("Caixa"));
    move.toAccount = account(2, QStringLiteral("Banco"));
    QCOMPARE(ledger::accountText(move, true), QStringLiteral("Caixa → Banco"));
    TransactionRow same = tx(2, TransactionType::entrada, 100, QDate(2026, 3, 1));
    // With equal client and description the subtitle would only repeat the title, so it must be
    // empty.
    same.clientName = same.description = QStringLiteral("Maria");
    QCOMPARE(ledger::subtitle(same), QString());
    QCOMPARE(ledger::accountText(same, false), QStringLiteral("N/A"));
    // The flag also decides what a missing account looks like: nothing when true, "N/A" when
    // false. For transfers it selects the arrow.
    QCOMPARE(ledger::accountText(same, true), QString());
    TransactionRow none = tx(3, TransactionType::saida, 100, QDate(2026, 3, 1));
    QCOMPARE(ledger::title(none), QStringLiteral("Não identificado"));
    // The badge conditions are added from weakest to strongest: a series id alone gives the
    // generic badge, an installment text replaces it, and the fixed flag overrides both.
    none.recurrenceId = QStringLiteral("r");
    QCOMPARE(ledger::seriesBadge(none), QStringLiteral("PARC."));
    none.installmentInfo = QStringLiteral("3/12");
    QCOMPARE(ledger::seriesBadge(none), QStringLiteral("3/12"));
    none.isFixed = true;
    QCOMPARE(ledger::seriesBadge(none), QStringLiteral("FIXA"));
  }

  // The source carries every mark a copy must lose: payment, series, installment numbers and the
  // fixed flag. A copy that kept the series id would show up as part of the old series.
  void duplicateIsAPendingStandAloneRow() {
    TransactionRow s = tx(9, TransactionType::saida, 4200, QDate(2026, 4, 10));
    s.isPaid = true;
    s.paymentDate = QDate(2026, 3, 30);
    s.recurrenceId = QStringLiteral("serie");
    s.installmentInfo = QStringLiteral("2/3");
    s.currentInstallment = 2;
    s.totalInstallments = 3;
    s.isFixed = true;
    s.description = QStringLiteral("Parcela");
    CategoryRow category;
    category.id = 77;
    // The joined category (77) and the plain id (5) disagree on purpose, to show that the copy
    // takes its id from the joined category.
    s.category = category;
    s.categoryId = 5;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TransactionRow c = TransactionsScreenState::duplicateOf(s, now);
    QCOMPARE(c.id, 0);
    QVERIFY(!c.isPaid);
    QVERIFY(!c.paymentDate);
    QVERIFY(!c.recurrenceId && !c.installmentInfo && !c.currentInstallment && !c.totalInstallments);
    QVERIFY(!c.isFixed);
    QCOMPARE(*c.description, QStringLiteral("Parcela (cópia)"));
    QCOMPARE(*c.categoryId, 77);
    // The copy keeps the due date of 10 April, not the payment date of 30 March, so it falls in
    // the month it is due.
    QCOMPARE(c.dueDate, s.dueDate);
    QCOMPARE(c.amountCents, 4200);
    QVERIFY(ledger::seriesBadge(c).isEmpty());
    // A row without a description must stay without one; otherwise the copy's description would be
    // the bare suffix.
    TransactionRow bare = tx(1, TransactionType::entrada, 1, QDate(2026, 1, 1));
    QVERIFY(!TransactionsScreenState::duplicateOf(bare, now).description);
  }

  // A month step or a refresh overlapping another load: only the newest load is applied, even
  // when an older one answers last.
  void olderLoadFinishingLastIsDropped() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    TransactionRow inMarch = tx(1, TransactionType::entrada, 100, QDate(2026, 3, 1));
    TransactionRow inApril = tx(2, TransactionType::entrada, 200, QDate(2026, 4, 1));
    // Answers follow the order of calls: the first load, for March, gets row 1 and the second, for
    // April, gets row 2. The differing ids tell which load was applied.
    state.answers = {{{}, {inMarch}}, {{}, {inApril}}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.changeMonth(1);
    QTRY_COMPARE(state.gates.size(), 2);
    // The newer load is let through first, so April is already on screen when the March answer
    // arrives.
    state.gates.at(1)->open();
    QTRY_COMPARE(state.filtered().count(), 1);
    QCOMPARE(state.filtered().at(0).id, 2);
    state.gates.at(0)->open();
    // Nothing visible changes when the old answer is dropped, so the test waits for the load to
    // come back. Without this wait the checks below could pass before the old load had finished.
    QTRY_COMPARE(state.answered, 2);
    QCOMPARE(state.rows().all().size(), 1);
    QCOMPARE(state.rows().all().first().id, 2);
    QCOMPARE(state.period().month(), 4);
  }

  // Loads a month successfully first, because only then can the failed reload show that the five
  // rows survive.
  void failedLoadKeepsRowsAndSaysSo() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    state.answers = {{{}, march()}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    QSignalSpy failed(&state, &TransactionsScreenState::loadFailed);
    // Set after the first load is done, since the flag is read when a load passes its gate and
    // would have failed that one too.
    state.fail = true;
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 2);
    state.gates.at(1)->open();
    QTRY_COMPARE(failed.size(), 1);
    // Only the prefix is checked; the rest comes from the error itself.
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("Erro ao carregar transações: ")));
    QCOMPARE(state.filtered().count(), 5);
  }

  // The period moves at once, before any answer: no gate is opened here, and the checks still see
  // December 2025 and then January 2026.
  void monthStepsAcrossYears() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 1, 15));
    state.changeMonth(-1);
    QCOMPARE(state.period().month(), 12);
    QCOMPARE(state.period().year(), 2025);
    state.changeMonth(1);
    QCOMPARE(state.period().month(), 1);
    QCOMPARE(state.period().year(), 2026);
  }

  // Works the figures out by hand for March plus one earlier payment, so they do not depend on a
  // second computation.
  void figuresOfTheMonth() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    AccountRow cash = account(1, QStringLiteral("Caixa"));
    cash.initialBalanceCents = 10000;
    // Paid in February, so it raises the opening balance by 50.00 but must not appear among
    // March's rows or income.
    TransactionRow before = tx(10, TransactionType::entrada, 5000, QDate(2026, 2, 10));
    before.isPaid = true;
    before.paymentDate = QDate(2026, 2, 10);
    QList<TransactionRow> rows = march();
    rows.append(before);
    state.answers = {{{cash}, rows}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    // Opening: 100.00 + 50.00. Paid in March: income 1000.00, and the fee without a payment
    // date, on its due date.
    QCOMPARE(state.rows().figures().openingBalance(), 15000);
    QCOMPARE(state.rows().figures().paidIncome(), 100000);
    QCOMPARE(state.rows().figures().paidExpense(), 2000);
    // Opening 15000 plus paid income 100000 less the paid fee of 2000 gives 113000. The transfer
    // of 50000 moves money between accounts and leaves the total alone.
    QCOMPARE(state.rows().figures().currentBalance(), 113000);
    QCOMPARE(state.rows().figures().paidTransfers(), 50000);
    QCOMPARE(state.rows().figures().expectedIncome(), 115000);
    // Expected figures include the pending rows: the rent of 115000 and the paid fee of 2000 make
    // 117000, against only 2000 paid.
    QCOMPARE(state.rows().figures().expectedExpense(), 117000);
    QCOMPARE(state.rows().figures().expectedTransfers(), 50000);
    QCOMPARE(state.rows().figures().expectedBalance(), 15000 + 115000 - 117000);
  }

  // The selection holds ids, not list positions, so filtering does not disturb it. Steps build on
  // each other, and each relies on the selection the previous one left.
  void selectionRules() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    state.answers = {{{}, march()}, {{}, march()}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    QCOMPARE(state.selection().selectionText(), QStringLiteral("Clique nas linhas ou use o checkbox para selecionar"));
    state.selection().enterSelectionWith(2);
    QVERIFY(state.selection().selectionMode());
    QCOMPARE(state.selection().selectionText(), QStringLiteral("1 transação selecionada"));
    state.selection().toggleSelectItem(4);
    QCOMPARE(state.selection().selectionText(), QStringLiteral("2 transações selecionadas"));
    // Hidden by a filter, still selected and counted.
    state.filtered().setTab(3);
    QCOMPARE(state.filtered().count(), 1);
    QCOMPARE(state.selection().selectedIds(), (QList<qint64>{2, 4}));
    // Select all: the two hidden ids are replaced by the visible row.
    state.selection().toggleSelectAll();
    QCOMPARE(state.selection().selectedIds(), (QList<qint64>{3}));
    QVERIFY(state.selection().allVisibleSelected());
    // A second call with all visible rows selected clears the selection, so the same action
    // switches between the two states.
    state.selection().toggleSelectAll();
    QVERIFY(state.selection().selectedIds().isEmpty());
    // An empty list: select-all only clears.
    state.selection().toggleSelectItem(1);
    // With neither state shown no row can pass. Filters edited directly are followed by
    // applyFilters() before the list is read, whereas setTab() above needed no such call.
    state.filtered().editFilters().showPaid = state.filtered().editFilters().showPending = false;
    state.filtered().applyFilters();
    QCOMPARE(state.filtered().count(), 0);
    // An empty list must not count as fully selected, although no visible row is missing from the
    // selection.
    QVERIFY(!state.selection().allVisibleSelected());
    state.selection().toggleSelectAll();
    QVERIFY(state.selection().selectedIds().isEmpty());
    // Selects a row again so that leaving selection mode has something to clear.
    state.selection().toggleSelectItem(1);
    state.selection().toggleSelectionMode();
    QVERIFY(!state.selection().selectionMode());
    QVERIFY(state.selection().selectedIds().isEmpty());
  }

  // A saved edit can take a row out of the shown month without a reload, so the visible list and
  // the figures must follow the new date.
  void replacedRowFollowsItsDate() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    state.answers = {{{}, march()}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    // The pending rent of 1150.00, whose effective date is its due date; moving that to May takes
    // it out of March.
    TransactionRow moved = march().at(1);
    moved.dueDate = QDate(2026, 5, 1);
    state.replaceTransaction(moved);
    QCOMPARE(state.filtered().count(), 4);
    // The row leaves the filtered list but stays among the held rows, so the two counts differ:
    // five held, four shown.
    QCOMPARE(state.rows().all().size(), 5);
    // 117000 less the rent of 115000 leaves the fee of 2000.
    QCOMPARE(state.rows().figures().expectedExpense(), 2000);
    TransactionRow later = tx(20, TransactionType::entrada, 700, QDate(2026, 3, 31));
    // Due on 31 March, the new row is the latest of the month and must be sorted to the front, not
    // merely added at the end.
    state.appendTransaction(later);
    QCOMPARE(state.filtered().count(), 5);
    QCOMPARE(state.filtered().at(0).id, 20);
  }

  // Months read are kept: a step back reads nothing, and a load still running for the month
  // left is not applied over the kept one. A local write keeps the shown month and forgets the
  // others (their figures may have moved); a reload forgets them all.
  void keptMonthsAreNotReadAgain() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    QList<TransactionRow> rows = march();
    rows << tx(30, TransactionType::saida, 900, QDate(2026, 4, 2));
    // The four answers are the same ledger, so the counts of calls tell a kept month from one read
    // again; the rows alone would not.
    state.answers = {{{}, rows}, {{}, rows}, {{}, rows}, {{}, rows}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    state.changeMonth(1);
    QTRY_COMPARE(state.gates.size(), 2);
    state.gates.at(1)->open();
    QTRY_COMPARE(state.filtered().count(), 1);
    QCOMPARE(state.asked, (QList<QPair<int, int>>{{2026, 3}, {2026, 4}}));

    state.changeMonth(-1);
    // Checked without waiting: a kept month is shown within the call itself, with no load started.
    QVERIFY(!state.loads().loading());
    QCOMPARE(state.filtered().count(), 5);
    QCOMPARE(state.rows().figures().expectedExpense(), 117000);
    state.changeMonth(1);
    QCOMPARE(state.filtered().count(), 1);
    QCOMPARE(state.rows().figures().expectedExpense(), 900);
    // Two steps between March and April left the count at the two original reads.
    QCOMPARE(state.calls, 2);

    // A step to a new month, then back before it answers: the kept month stays shown.
    state.changeMonth(1);
    QTRY_COMPARE(state.gates.size(), 3);
    state.changeMonth(-1);
    QCOMPARE(state.period().month(), 4);
    // The answer for May arrives when April is shown again. It is neither displayed nor kept, so a
    // later step to May has to read it afresh.
    state.gates.at(2)->open();
    QTRY_COMPARE(state.answered, 3);
    QCOMPARE(state.period().month(), 4);
    QCOMPARE(state.filtered().count(), 1);
    QVERIFY(!state.hasMonth(2026, 5));

    state.appendTransaction(tx(31, TransactionType::entrada, 100, QDate(2026, 4, 9)));
    // The new row can change the opening balance of other months, so March is forgotten, while
    // April is kept because the row was applied to it directly.
    QVERIFY(state.hasMonth(2026, 4));
    QVERIFY(!state.hasMonth(2026, 3));
    state.changeMonth(1);
    state.changeMonth(-1);
    QCOMPARE(state.filtered().count(), 2);  // the kept month has the new row
    // The step to May is the fourth call, as its earlier answer was dropped; the step back to
    // April reads nothing.
    QCOMPARE(state.calls, 4);

    state.loadData();
    // The kept month is gone as soon as the reload starts, before it answers, so old rows cannot
    // be served from it in the meantime.
    QVERIFY(!state.hasMonth(2026, 4));
  }

  // A step next to a month read takes its figures from that month's and its own rows, across
  // a year end and in both directions; they equal the figures over the whole ledger. A month
  // with no read neighbour asks for its figures.
  void stepsDeriveFiguresFromTheNeighbour() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 1, 15));
    AccountRow cash = account(1, QStringLiteral("Caixa"));
    cash.initialBalanceCents = 25000;
    QList<TransactionRow> ledger;
    qint64 id = 100;
    // The dates sit near month ends and around the new year, where a payment shifted by some days
    // lands in another month. Each date gets one row per type.
    for (const QDate& due : {QDate(2025, 10, 30), QDate(2025, 11, 3), QDate(2025, 11, 29), QDate(2025, 12, 1),
                             QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 20), QDate(2026, 2, 14)}) {
      for (TransactionType type :
           {TransactionType::entrada, TransactionType::saida, TransactionType::transferencia}) {
        ++id;
        TransactionRow t = tx(id, type, 1000 + id * 37, due);
        if (id % 3 == 0) {
          t.isPaid = true;
          // The shift runs from -12 to +24 days. Row 105, due on 3 November, is paid on 22
          // October, and row 114, due on 31 December, is paid on 24 January, so both count in a
          // neighbouring month.
          t.paymentDate = due.addDays(int(id % 5) * 9 - 12);  // paid before or after its due month
        } else if (id % 7 == 0) {
          t.isPaid = true;  // paid without a date: paid on its due date
        } else if (id % 11 == 0) {
          // A payment date on a pending row must be ignored; if it were used, the row would move
          // to a later month.
          t.paymentDate = due.addDays(40);  // pending with a date: still on its due date
        }
        ledger << t;
      }
    }
    // More answers than loads, all the same ledger; the number of calls is checked through
    // figuresAsked instead.
    state.answers = QList<GatedState::Whole>(8, {{cash}, ledger});
    // Compares the nine figures of the state with those computed directly over the whole ledger,
    // so an error in deriving them from a neighbour shows in the month where it occurs.
    auto matches = [&](int year, int month) {
      const FinancialPeriodSummary w = FinanceService::computePeriodSummary({cash}, ledger, month, year);
      const LedgerFigures& f = state.rows().figures();
      return f.openingBalance() == w.realizedOpeningBalance && f.currentBalance() == w.realizedClosingBalance &&
             f.expectedBalance() == w.expectedClosingBalance && f.paidIncome() == w.paidIncome &&
             f.expectedIncome() == w.expectedIncome && f.paidExpense() == w.paidExpense &&
             f.expectedExpense() == w.expectedExpense && f.paidTransfers() == w.paidTransfers &&
             f.expectedTransfers() == w.expectedTransfers;
    };
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.last()->open();
    QTRY_VERIFY(state.loads().loadedOnce() && !state.loads().loading());
    QVERIFY(matches(2026, 1));
    const QList<int> steps{-1, -1, -1, 1, 1, 1, 1};  // back to October, forward to February
    for (int step : steps) {
      const int before = state.gates.size();
      state.changeMonth(step);
      // A new gate means the step began a read and has to be let through; a kept month adds none.
      // This relies on the load reaching its gate before changeMonth() returns.
      if (state.gates.size() > before) {
        state.gates.last()->open();
        QTRY_VERIFY(!state.loads().loading());
      }
      QVERIFY2(matches(state.period().year(), state.period().month()),
               qPrintable(QStringLiteral("%1-%2").arg(state.period().year()).arg(state.period().month())));
    }
    // January asked for its figures; each new month next to a kept one did not.
    QCOMPARE(state.figuresAsked, (QList<bool>{true, false, false, false, false}));
    // A jump away from every kept month asks again.
    state.setMonth(7);
    QTRY_COMPARE(state.gates.size(), 6);
    QCOMPARE(state.figuresAsked.last(), true);
  }

  // After each write of the list the month's nine figures are those of the ledger written.
  void localWritesKeepFiguresExact() {
    GatedState state(nullptr, QStringLiteral("ws"), QDate(2026, 3, 15));
    AccountRow cash = account(1, QStringLiteral("Caixa"));
    cash.initialBalanceCents = 10000;
    // Pending and due in February: it lowers the expected balance of March but not the realized
    // opening balance.
    TransactionRow before = tx(10, TransactionType::saida, 5000, QDate(2026, 2, 10));
    QList<TransactionRow> ledger = march();
    ledger << before;
    state.answers = {{{cash}, ledger}};
    state.loadData();
    QTRY_COMPARE(state.gates.size(), 1);
    state.gates.at(0)->open();
    QTRY_COMPARE(state.filtered().count(), 5);
    // Captures ledger by reference, so each call compares against the rows as they stand after the
    // latest change.
    auto figuresMatch = [&] {
      const FinancialPeriodSummary want = FinanceService::computePeriodSummary({cash}, ledger, 3, 2026);
      const LedgerFigures& f = state.rows().figures();
      return f.openingBalance() == want.realizedOpeningBalance && f.currentBalance() == want.realizedClosingBalance &&
             f.expectedBalance() == want.expectedClosingBalance && f.paidIncome() == want.paidIncome &&
             f.expectedIncome() == want.expectedIncome && f.paidExpense() == want.paidExpense &&
             f.expectedExpense() == want.expectedExpense && f.paidTransfers() == want.paidTransfers &&
             f.expectedTransfers() == want.expectedTransfers;
    };
    QVERIFY(figuresMatch());
    // Paid in March, then paid in February (out of the month: into the opening balance).
    TransactionRow rent = ledger.at(1);
    rent.isPaid = true;
    rent.paymentDate = QDate(2026, 3, 11);
    ledger[1] = rent;
    state.replaceTransaction(rent);
    QVERIFY(figuresMatch());
    // Moving the payment to February takes 115000 out of March's expense and out of the opening
    // balance, which goes from 10000 to -105000. The current balance stays at -7000, so only the
    // single figures reveal a mistake here.
    rent.paymentDate = QDate(2026, 2, 27);
    ledger[1] = rent;
    state.replaceTransaction(rent);
    QVERIFY(figuresMatch());
    QCOMPARE(state.filtered().count(), 4);
    // A new row.
    TransactionRow extra = tx(40, TransactionType::transferencia, 700, QDate(2026, 3, 30));
    ledger << extra;
    state.appendTransaction(extra);
    QVERIFY(figuresMatch());
    const int shown = state.filtered().count();
    // A retried create answers the row again, after the reload on reconnecting listed it: it
    // stays one row, counted once.
    state.appendTransaction(extra);
    QVERIFY(figuresMatch());
    QCOMPARE(state.filtered().count(), shown);
  }

  void dayKeys_data() {
    QTest::addColumn<QDateTime>("changedAt");
    QTest::addColumn<QString>("label");
    const QDate today(2026, 12, 15);
    // Builds local times at half past the hour. Half past midnight today and 23:30 yesterday are
    // an hour apart yet belong to different groups, so days are counted by date and not by elapsed
    // hours.
    auto at = [today](int daysAgo, int hour) { return QDateTime(today.addDays(-daysAgo), QTime(hour, 30)); };
    QTest::newRow("today") << at(0, 0) << QStringLiteral("Hoje");
    QTest::newRow("yesterday late") << at(1, 23) << QStringLiteral("Ontem");
    QTest::newRow("three days") << at(3, 12) << QStringLiteral("3 dias atrás");
    QTest::newRow("six days") << at(6, 12) << QStringLiteral("6 dias atrás");
    // Relative labels end at six days; from seven days on the date itself is the label.
    QTest::newRow("a week") << at(7, 12) << QStringLiteral("08/12/2026");
    QTest::newRow("ten days") << at(10, 12) << QStringLiteral("05/12/2026");
  }

  void dayKeys() {
    QFETCH(QDateTime, changedAt);
    QFETCH(QString, label);
    QCOMPARE(history::dayKey(changedAt, QDate(2026, 12, 15)), label);
    // The same moment given in UTC is grouped by its local day.
    QCOMPARE(history::dayKey(changedAt.toUTC(), QDate(2026, 12, 15)), label);
  }

  void fieldValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("amount") << "amount" << QJsonValue(1234.5) << QStringLiteral("R$ 1.234,50");
    // An amount may arrive as a JSON string and must be formatted like a number, with the second
    // decimal filled in.
    QTest::newRow("amount as text") << "amount" << QJsonValue("99.9") << QStringLiteral("R$ 99,90");
    QTest::newRow("paid") << "is_paid" << QJsonValue(true) << QStringLiteral("Pago");
    QTest::newRow("pending") << "is_paid" << QJsonValue(false) << QStringLiteral("Pendente");
    // Only a JSON boolean true counts as paid; the text "true" falls to pending.
    QTest::newRow("paid as text") << "is_paid" << QJsonValue("true") << QStringLiteral("Pendente");
    QTest::newRow("due date") << "due_date" << QJsonValue("2026-03-05") << QStringLiteral("05/03/2026");
    QTest::newRow("payment date") << "payment_date" << QJsonValue("2026-03-05") << QStringLiteral("05/03/2026");
    // A date that cannot be parsed is shown as it came, so the history does not lose what was
    // stored.
    QTest::newRow("unreadable date") << "due_date" << QJsonValue("amanhã") << QStringLiteral("amanhã");
    QTest::newRow("type") << "type" << QJsonValue("saida") << QStringLiteral("Saída");
    QTest::newRow("other type") << "type" << QJsonValue("outro") << QStringLiteral("outro");
    QTest::newRow("none") << "description" << QJsonValue() << QStringLiteral("—");
    // An undefined value, from a key absent in the object, shows the same dash as a null, even for
    // an amount, which must not turn into zero.
    QTest::newRow("missing") << "amount" << QJsonValue(QJsonValue::Undefined) << QStringLiteral("—");
    QTest::newRow("unknown key") << "categoria_x" << QJsonValue(3) << QStringLiteral("3");
  }

  void fieldValues() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QString got = history::formatFieldValue(key, value);
    // The currency text has a no-break space after the sign; replacing it lets the table use
    // ordinary spaces.
    got.replace(QChar(0x00a0), u' ');
    QCOMPARE(got, text);
  }

  void labelsAndGroups() {
    QCOMPARE(history::fieldLabel(QStringLiteral("is_paid")), QStringLiteral("Status"));
    // A key without a label of its own is shown unchanged, so a new column still appears in the
    // history.
    QCOMPARE(history::fieldLabel(QStringLiteral("categoria_x")), QStringLiteral("categoria_x"));
    QCOMPARE(history::actionConfig(TxHistoryAction::deleted).label, QStringLiteral("EXCLUÍDA"));
    QCOMPARE(history::actionConfig(TxHistoryAction::batchCreated).label, QStringLiteral("LOTE"));
    const QDate today(2026, 12, 15);
    auto entry = [](TxHistoryAction a, QDateTime at) {
      TransactionHistoryEntry e;
      e.action = a;
      e.changedAt = at;
      return e;
    };
    // Listed newest first. Grouping keeps this order, so the groups come out newest first and so
    // do the entries within them.
    const QList<TransactionHistoryEntry> entries{
        entry(TxHistoryAction::paid, QDateTime(today, QTime(15, 0))),
        entry(TxHistoryAction::created, QDateTime(today, QTime(9, 0))),
        entry(TxHistoryAction::deleted, QDateTime(today.addDays(-1), QTime(9, 0))),
        entry(TxHistoryAction::updated, QDateTime(today.addDays(-10), QTime(9, 0)))};
    const auto groups = history::groupByDay(entries, today);
    // Four entries on three days: the two of today share a group, and the others get one each.
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.at(0).label, QStringLiteral("Hoje"));
    QCOMPARE(groups.at(0).entries.size(), 2);
    QCOMPARE(groups.at(0).entries.at(1).action, TxHistoryAction::created);
    QCOMPARE(groups.at(1).label, QStringLiteral("Ontem"));
    QCOMPARE(groups.at(2).label, QStringLiteral("05/12/2026"));
  }
};

// Runs the slots declared above, which Qt Test finds through the meta-object. As the Q_OBJECT
// class is in a source file, its generated moc code has to be included after it.
BRIVANTA_TEST_MAIN(TransactionsLogicTest)
#include "logic_test.moc"
