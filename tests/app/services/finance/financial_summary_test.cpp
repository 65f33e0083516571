// Balances, monthly and yearly figures over small ledgers, and the history diff of updates.
#include <QtTest>

#include "services/finance/finance_service.h"
#include "test_main.h"

using namespace brivanta;
using Service = FinanceService;

namespace {

// Sets only id, name and initial balance, in cents; the other fields keep the defaults of
// AccountRow.
AccountRow account(qint64 id, const QString& name, qint64 initial) {
  AccountRow a;
  a.id = id;
  a.name = name;
  a.initialBalanceCents = initial;
  return a;
}

// Shorthand for one ledger row, filled by position in the tables below. The field order is part of
// the tests: `{E, 500, d, d, true, 1}` is type, cents, due date, payment date, paid flag and
// source account, so a field added in the middle would shift the values of existing rows.
struct Tx {
  TransactionType type;
  qint64 cents;
  QDate due;
  std::optional<QDate> paid{};  // payment date
  bool isPaid = true;
  std::optional<qint64> from{};
  std::optional<qint64> to{};
  std::optional<QString> method{};
};

// Turns the shorthand into a full row. Ids come from a static counter that runs on across all
// tests, so rows stay distinct but no test can count on a particular id. The release date is
// always the due date.
TransactionRow tx(const Tx& t) {
  static qint64 nextId = 1;
  TransactionRow r;
  r.id = nextId++;
  r.workspaceId = QStringLiteral("w");
  r.type = t.type;
  r.amountCents = t.cents;
  r.dueDate = t.due;
  r.releaseDate = t.due;
  r.paymentDate = t.paid;
  // The flag survives only together with a payment date. Since Tx::isPaid defaults to true, this
  // keeps a row without a date pending; a test that wants a paid row without a date must set
  // isPaid on the result.
  r.isPaid = t.paid.has_value() && t.isPaid;
  r.fromAccountId = t.from;
  r.toAccountId = t.to;
  r.paymentMethod = t.method;
  return r;
}

constexpr auto E = TransactionType::entrada;
constexpr auto S = TransactionType::saida;
constexpr auto T = TransactionType::transferencia;

}  // namespace

class FinancialSummaryTest : public QObject {
  Q_OBJECT

 private slots:
  void monthlyFigures() {
    // June 2025; account A (id 1) starts at 1000,00, B (id 2) at 0.
    const QList<AccountRow> accounts{account(1, "A", 100000), account(2, "B", 0)};
    QList<TransactionRow> rows{
        tx({E, 10000, QDate(2025, 5, 20), QDate(2025, 5, 21), true, 1}),  // paid last month
        tx({S, 4000, QDate(2025, 6, 10), std::nullopt, false, 1}),        // pending this month
        tx({T, 5000, QDate(2025, 6, 3), QDate(2025, 6, 3), true, 1, 2}),  // transfer in the month
        tx({E, 2500, QDate(2025, 6, 15), QDate(2025, 6, 16), true, 2}),   // paid in the month
        tx({S, 777, QDate(2025, 6, 5), QDate(2025, 7, 2), true, 1}),      // paid next month
        tx({E, 1234, QDate(2025, 4, 1), std::nullopt, false, 1}),         // pending, overdue
        tx({S, 999, QDate(2025, 6, 20), QDate(2025, 6, 20), false, 1}),   // "paid" flag off
        tx({E, 3333, QDate(2025, 6, 25), QDate(2025, 6, 25), true, 99}),  // account not in the list
    };
    // Marked paid without a payment date: paid, on its due date.
    TransactionRow noDate = tx({S, 600, QDate(2025, 6, 12), std::nullopt, true, 1});
    // tx() has cleared the flag because there is no payment date, so it is set again here.
    noDate.isPaid = true;
    rows << noDate;

    const FinancialPeriodSummary s = Service::computePeriodSummary(accounts, rows, 6, 2025);
    // Only the May income, paid on 21 May, joins the initial balances: 100000 + 10000 = 110000.
    // The pending April income stays out.
    QCOMPARE(s.realizedOpeningBalance, 100000 + 10000);
    // The 3333 counts although account 99 is not in the list, so income is not filtered by the
    // accounts passed in.
    QCOMPARE(s.paidIncome, 2500 + 3333);
    // Only the dateless row is left: 4000 is pending, 999 has its flag off and 777 was paid in
    // July.
    QCOMPARE(s.paidExpense, 600);
    QCOMPARE(s.paidTransfers, 5000);
    QCOMPARE(s.expectedIncome, 2500 + 3333);
    // Pending 40, the unflagged 9,99, the dateless 6; the one paid in July counts there.
    QCOMPARE(s.expectedExpense, 4000 + 999 + 600);
    QCOMPARE(s.expectedTransfers, 5000);
    // The 5000 transfer changes nothing here, as it only moves money between the two accounts:
    // 110000 + 5833 - 600 = 115233.
    QCOMPARE(s.realizedClosingBalance, 110000 + 5833 - 600);
    // Expected opening also holds the overdue pending income of April.
    QCOMPARE(s.expectedClosingBalance, 100000 + 10000 + 1234 + 5833 - 5599);
  }

  // Works on the current month, so the pending row is due today and not overdue. The date is read
  // once, so the rows and the requested month agree.
  void pendingExpenseLowersOnlyTheExpectedClose() {
    const QList<AccountRow> accounts{account(1, "A", 0)};
    const QDate today = QDate::currentDate();
    // addMonths falls back to the last day of a shorter month (31 March gives the end of
    // February), so this date always lies in the previous month.
    const QDate lastMonth = today.addMonths(-1);
    const QList<TransactionRow> rows{tx({E, 10000, lastMonth, lastMonth, true, 1}),
                                    tx({S, 4000, today, std::nullopt, false, 1})};
    const auto s = Service::computePeriodSummary(accounts, rows, today.month(), today.year());
    QCOMPARE(s.realizedOpeningBalance, 10000);
    QCOMPARE(s.realizedClosingBalance, 10000);
    // The opening is the same 10000 for both, so the pending expense alone makes the difference:
    // 10000 realized against 6000 expected.
    QCOMPARE(s.expectedClosingBalance, s.realizedClosingBalance - 4000);
    QCOMPARE(s.paidExpense, 0);
    QCOMPARE(s.expectedExpense, 4000);
  }

  void emptyLedger() {
    const auto s = Service::computePeriodSummary({}, {}, 1, 2025);
    QCOMPARE(s.realizedClosingBalance, 0);
    QCOMPARE(s.expectedClosingBalance, 0);
    const auto y = Service::computeAnnualSummary({}, {}, 2025);
    QCOMPARE(y.year, 2025);
    QVERIFY(y.accountBalances.isEmpty() && y.topIncome.isEmpty() && y.incomeByPaymentMethod.isEmpty());
    QCOMPARE(y.forecastClosingBalance, 0);
  }

  void currentBalance_data() {
    QTest::addColumn<qint64>("expected");
    // Index into the row list built in currentBalance(). The two lists must stay in the same
    // order, and a new case needs an entry in both.
    QTest::addColumn<int>("scenario");
    QTest::newRow("income on the account") << qint64(100000 + 500) << 0;
    QTest::newRow("expense on the account") << qint64(100000 - 500) << 1;
    QTest::newRow("transfer out") << qint64(100000 - 500) << 2;
    QTest::newRow("transfer in") << qint64(100000 + 500) << 3;
    // The same account is both source and target, so -500 and +500 cancel out.
    QTest::newRow("transfer to itself") << qint64(100000) << 4;
    QTest::newRow("unpaid ignored") << qint64(100000) << 5;
    // Paid is the flag: a row paid without a payment date counts (it is stored as paid on its due date).
    QTest::newRow("flag without date counts") << qint64(100000 + 500) << 6;
    // The balance is not cut off at today: a row flagged as paid counts even with a payment date
    // in 2999.
    QTest::newRow("future payment date counts") << qint64(100000 + 500) << 7;
    QTest::newRow("other account ignored") << qint64(100000) << 8;
  }
  void currentBalance() {
    QFETCH(qint64, expected);
    QFETCH(int, scenario);
    const AccountRow a = account(1, "A", 100000);
    const QDate d(2025, 3, 1);
    const QList<TransactionRow> rows{
        tx({E, 500, d, d, true, 1}),
        tx({S, 500, d, d, true, 1}),
        tx({T, 500, d, d, true, 1, 2}),
        tx({T, 500, d, d, true, 2, 1}),
        tx({T, 500, d, d, true, 1, 1}),
        tx({E, 500, d, std::nullopt, false, 1}),
        [&] {
          TransactionRow t = tx({E, 500, d, std::nullopt, true, 1});
          t.isPaid = true;
          return t;
        }(),
        tx({E, 500, d, QDate(2999, 1, 1), true, 1}),
        tx({E, 500, d, d, true, 2}),
    };
    // Only the chosen row is passed in, so each case shows the effect of one row on the initial
    // 100000.
    QCOMPARE(Service::getCurrentAccountBalance(a, {rows.at(scenario)}), expected);
  }

  void annualFigures() {
    const QList<AccountRow> accounts{account(1, "Caixa", 50000), account(2, "Banco", 0)};
    const QList<TransactionRow> rows{
        tx({E, 20000, QDate(2024, 12, 10), QDate(2024, 12, 10), true, 1, {}, "Pix"}),  // earlier year
        tx({E, 10000, QDate(2025, 1, 5), QDate(2025, 1, 5), true, 1, {}, "Pix"}),
        tx({E, 30000, QDate(2025, 3, 5), QDate(2025, 3, 7), true, 2}),  // no method
        tx({E, 100, QDate(2025, 3, 9), QDate(2025, 3, 9), true, 2, {}, "Dinheiro"}),
        tx({S, 7000, QDate(2025, 2, 1), QDate(2025, 2, 2), true, 1, {}, "Boleto"}),
        tx({S, 1000, QDate(2025, 12, 30), QDate(2026, 1, 2), true, 1, {}, "Boleto"}),  // paid next year
        tx({S, 500, QDate(2025, 6, 1), std::nullopt, false, 2}),                       // pending
        tx({T, 4000, QDate(2025, 4, 1), QDate(2025, 4, 1), true, 1, 2}),
        tx({E, 999, QDate(2024, 11, 1), std::nullopt, false, 1}),  // pending, earlier
    };
    const AnnualSummary y = Service::computeAnnualSummary(accounts, rows, 2025);
    QCOMPARE(y.realizedOpeningBalance, 50000 + 20000);
    // 10000 + 30000 + 100; the transfer is not income.
    QCOMPARE(y.realizedIncome, 40100);
    QCOMPARE(y.realizedExpense, 7000);
    QCOMPARE(y.realizedClosingBalance, 70000 + 40100 - 7000);
    // The 999 pending since November 2024 is carried into the forecast opening but not into the
    // realized one.
    QCOMPARE(y.forecastOpeningBalance, 50000 + 20000 + 999);
    QCOMPARE(y.forecastIncome, 40100);
    QCOMPARE(y.forecastExpense, 7000 + 500);  // the one paid in 2026 counts in 2026
    QCOMPARE(y.forecastClosingBalance, 70999 + 40100 - 7500);
    // The index is the month minus one, so 0 is January and 11 is December.
    QCOMPARE(y.monthlyIncome[0], 10000);
    QCOMPARE(y.monthlyIncome[2], 30100);
    QCOMPARE(y.monthlyExpense[1], 7000);
    // The expense due on 30 December was paid on 2 January 2026, so December stays at zero.
    QCOMPARE(y.monthlyExpense[11], 0);

    QCOMPARE(y.topIncome.size(), 3);
    QCOMPARE(y.topIncome.first().amountCents, 30000);
    QCOMPARE(y.topIncome.last().amountCents, 100);
    // The 30000 without a method falls under "Outros". Pix holds only the 10000 of 2025, not the
    // 20000 paid in 2024.
    QCOMPARE(y.incomeByPaymentMethod, (MethodTotals{{"Outros", 30000}, {"Pix", 10000}, {"Dinheiro", 100}}));
    // The pending 500 has no method either, yet no "Outros" entry appears, so these totals take
    // paid rows only.
    QCOMPARE(y.expenseByPaymentMethod, (MethodTotals{{"Boleto", 7000}}));

    // Balances at the end of the year: Caixa 500 + 200 + 100 - 70 - 40; Banco 300 + 1 + 40.
    QCOMPARE(y.accountBalances.size(), 2);
    QCOMPARE(y.accountBalances.at(0).account.name, QStringLiteral("Caixa"));
    QCOMPARE(y.accountBalances.at(0).balance, 50000 + 20000 + 10000 - 7000 - 4000);
    // 69000 and 34100 add up to 103100, the realized closing balance above; the transfer moves
    // 4000 between the accounts without changing the sum.
    QCOMPARE(y.accountBalances.at(1).balance, 30000 + 100 + 4000);
  }

  // Eight expenses of 100 to 800 leave 800 down to 400 in the top list. The limit does not touch
  // the method totals, which still sum all eight: 3600.
  void topFiveOnly() {
    QList<TransactionRow> rows;
    for (int i = 1; i <= 8; ++i) rows << tx({S, i * 100, QDate(2025, 1, i), QDate(2025, 1, i), true, 1});
    const auto y = Service::computeAnnualSummary({}, rows, 2025);
    QCOMPARE(y.topExpenses.size(), 5);
    QCOMPARE(y.topExpenses.first().amountCents, 800);
    QCOMPARE(y.topExpenses.last().amountCents, 400);
    QCOMPARE(y.expenseByPaymentMethod, (MethodTotals{{"Outros", 3600}}));
  }

  void diffAndAction_data() {
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");
    // The expected keys must be in alphabetical order, because QJsonObject::keys() returns them
    // sorted and the lists are compared as they are.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("action");
    const QJsonObject base{{"type", "saida"},          {"amount", 150.0},      {"is_paid", false},
                           {"due_date", "2025-01-10"}, {"from_account_id", 1}, {"from_account_name", "Caixa"},
                           {"installment_info", "1/2"}};
    QJsonObject paid = base;
    paid.insert("is_paid", true);
    paid.insert("payment_date", "2025-01-11");
    // Both the id and the name of the account change, but only the name is expected in the diff.
    QJsonObject moved = base;
    moved.insert("from_account_id", 2);
    moved.insert("from_account_name", "Banco");
    QJsonObject ignored = base;
    ignored.insert("installment_info", "2/2");
    // Keeps the payment date, so the flag is the only difference and alone must give the unpaid
    // action.
    QJsonObject unpaidKeepsDate = paid;
    unpaidKeepsDate.insert("is_paid", false);
    QJsonObject described = base;
    described.insert("description", "Nova");
    QJsonObject sameNumber = base;
    sameNumber.insert("amount", 150);
    QTest::newRow("marked paid") << base << paid << QStringList{"is_paid", "payment_date"}
                                 << int(TxHistoryAction::paid);
    QTest::newRow("marked unpaid") << paid << unpaidKeepsDate << QStringList{"is_paid"} << int(TxHistoryAction::unpaid);
    QTest::newRow("account by name") << base << moved << QStringList{"from_account_name"}
                                     << int(TxHistoryAction::updated);
    QTest::newRow("installment text not compared") << base << ignored << QStringList{} << int(TxHistoryAction::updated);
    QTest::newRow("description added") << base << described << QStringList{"description"}
                                       << int(TxHistoryAction::updated);
    QTest::newRow("150 and 150.0 are equal") << base << sameNumber << QStringList{} << int(TxHistoryAction::updated);
  }
  void diffAndAction() {
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, after);
    QFETCH(QStringList, keys);
    QFETCH(int, action);
    const QJsonObject diff = Service::computeDiff(before, after);
    QCOMPARE(diff.keys(), keys);
    for (const QString& key : keys) {
      const QJsonObject change = diff.value(key).toObject();
      // A key missing on one side must be stored as an explicit null. value() on a missing key
      // gives Undefined, which differs from the Null of QJsonValue(), so a diff that left out
      // "from" or "to" would fail here.
      QCOMPARE(change.value("from"), before.contains(key) ? before.value(key) : QJsonValue());
      QCOMPARE(change.value("to"), after.contains(key) ? after.value(key) : QJsonValue());
    }
    QCOMPARE(int(Service::actionForDiff(diff)), action);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(FinancialSummaryTest)
#include "financial_summary_test.moc"
