// The accounts screens' rules without widgets or backend: the card balances, the account form's
// reading of the balance, and the statement's counting of a month.
#include <QtTest>

#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"

using namespace brivanta;
using namespace brivanta::screens;

namespace {

constexpr qint64 kA = 1, kB = 2;

AccountRow account(qint64 id, qint64 initial) {
  AccountRow a;
  a.id = id;
  a.name = QStringLiteral("Conta %1").arg(id);
  a.initialBalanceCents = initial;
  return a;
}

TransactionRow tx(TransactionType type, qint64 cents, std::optional<qint64> from, std::optional<qint64> to, bool paid,
                 QDate due, std::optional<QDate> paidOn = std::nullopt) {
  static qint64 next = 100;
  TransactionRow t;
  t.id = next++;
  t.type = type;
  t.amountCents = cents;
  t.fromAccountId = from;
  t.toAccountId = to;
  t.isPaid = paid;
  t.dueDate = due;
  t.paymentDate = paidOn;
  return t;
}

}  // namespace

class AccountsLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void cardBalances_data() {
    QTest::addColumn<QList<TransactionRow>>("rows");
    QTest::addColumn<qint64>("balanceA");
    QTest::addColumn<qint64>("balanceB");
    const QDate d(2025, 3, 10);
    using T = TransactionType;
    QTest::newRow("no rows") << QList<TransactionRow>{} << qint64(10000) << qint64(-500);
    QTest::newRow("paid income and expense") << QList<TransactionRow>{tx(T::entrada, 2550, kA, {}, true, d, d),
                                                                      tx(T::saida, 1000, kA, {}, true, d, d)}
                                             << qint64(11550) << qint64(-500);
    QTest::newRow("transfer to itself") << QList<TransactionRow>{tx(T::transferencia, 5000, kA, kA, true, d, d)}
                                        << qint64(10000) << qint64(-500);
    QTest::newRow("transfer between accounts") << QList<TransactionRow>{tx(T::transferencia, 700, kA, kB, true, d, d)}
                                               << qint64(9300) << qint64(200);
    QTest::newRow("paid without payment date: on its due date")
        << QList<TransactionRow>{tx(T::entrada, 9999, kA, {}, true, d)} << qint64(19999) << qint64(-500);
    QTest::newRow("payment date in the future")
        << QList<TransactionRow>{tx(T::entrada, 300, kA, {}, true, d, QDate(2999, 1, 1))} << qint64(10300)
        << qint64(-500);
    QTest::newRow("pending") << QList<TransactionRow>{tx(T::saida, 300, kA, {}, false, d, d)} << qint64(10000)
                             << qint64(-500);
    QTest::newRow("income naming the account only as destination")
        << QList<TransactionRow>{tx(T::entrada, 300, {}, kA, true, d, d)} << qint64(10000) << qint64(-500);
    QTest::newRow("cents never drift") << QList<TransactionRow>{tx(T::entrada, 10, kB, {}, true, d, d),
                                                                tx(T::entrada, 20, kB, {}, true, d, d),
                                                                tx(T::saida, 530, kB, {}, true, d, d)}
                                       << qint64(10000) << qint64(-1000);
  }
  void cardBalances() {
    QFETCH(QList<TransactionRow>, rows);
    QFETCH(qint64, balanceA);
    QFETCH(qint64, balanceB);
    const auto balances = accounts::cardBalances({account(kA, 10000), account(kB, -500)}, rows);
    QCOMPARE(balances.value(kA), balanceA);
    QCOMPARE(balances.value(kB), balanceB);
  }

  void balanceFieldReadsWhatItSaves_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dialogError");
    QTest::addColumn<QString>("sheetError");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("thousands and comma") << "2.500,75" << "" << "" << qint64(250075);
    QTest::newRow("comma decimal") << "12,5" << "" << "" << qint64(1250);
    QTest::newRow("point decimal") << "12.5" << "" << "" << qint64(1250);
    QTest::newRow("negative") << "-80" << "" << "" << qint64(-8000);
    QTest::newRow("edit text round trip") << "1234,50" << "" << "" << qint64(123450);
    QTest::newRow("lone thousands point") << "1.500" << "" << "" << qint64(150000);
    QTest::newRow("thousands points") << "1.234.567" << "" << "" << qint64(123456700);
    QTest::newRow("pasted amount") << "R$ 5.000,00" << "" << "" << qint64(500000);
    QTest::newRow("too large") << "1000000000000" << "Inválido." << "Valor inválido." << qint64(0);
    QTest::newRow("empty") << "" << "O saldo é obrigatório." << "O saldo é obrigatório." << qint64(0);
    QTest::newRow("blanks") << "   " << "Inválido." << "O saldo é obrigatório." << qint64(0);
    QTest::newRow("letters") << "abc" << "Inválido." << "Valor inválido." << qint64(0);
    // Passed validation and was stored as 0 when the two rules differed.
    QTest::newRow("two commas") << "1,2,3" << "Inválido." << "Valor inválido." << qint64(0);
  }
  void balanceFieldReadsWhatItSaves() {
    QFETCH(QString, text);
    QFETCH(QString, dialogError);
    QFETCH(QString, sheetError);
    QFETCH(qint64, cents);
    QCOMPARE(accounts::balanceError(text, AccountFormKind::Dialog), dialogError);
    QCOMPARE(accounts::balanceError(text, AccountFormKind::Sheet), sheetError);
    if (dialogError.isEmpty()) QCOMPARE(accounts::balanceCents(text), cents);
  }

  void nameRulesDifferByForm() {
    QCOMPARE(accounts::nameError("   ", AccountFormKind::Dialog), QString());
    QCOMPARE(accounts::storedName("   ", AccountFormKind::Dialog), QString("   "));
    QCOMPARE(accounts::nameError("   ", AccountFormKind::Sheet), QString("O nome é obrigatório."));
    QCOMPARE(accounts::nameError("", AccountFormKind::Dialog), QString("O nome é obrigatório."));
    QCOMPARE(accounts::storedName("  Caixa ", AccountFormKind::Sheet), QString("Caixa"));
  }

  void balanceStartTextRoundTrips() {
    QCOMPARE(accounts::balanceStartText(std::nullopt), QString("0,00"));
    for (qint64 cents : {qint64(0), qint64(5), qint64(123450), qint64(-8000), qint64(-5), qint64(99999999999)}) {
      const QString text = accounts::balanceStartText(account(kA, cents));
      QVERIFY2(!text.contains(u'.'), qPrintable(text));  // a comma, never a point a Brazilian misreads
      QCOMPARE(accounts::balanceError(text, AccountFormKind::Sheet), QString());
      QCOMPARE(accounts::balanceCents(text), cents);
    }
    QCOMPARE(accounts::balanceStartText(account(kA, -8000)), QString("-80,00"));
    QCOMPARE(accounts::balanceStartText(account(kA, 150000)), QString("1500,00"));
  }

  void statementMonth_data() {
    QTest::addColumn<QList<TransactionRow>>("rows");
    QTest::addColumn<int>("month");
    QTest::addColumn<QList<qint64>>("figures");  // previous, income, expenses, final, forecast
    QTest::addColumn<int>("listed");
    using T = TransactionType;
    const QDate feb(2025, 2, 10), mar(2025, 3, 5), jan(2025, 1, 20);
    QTest::newRow("nothing") << QList<TransactionRow>{} << 3 << QList<qint64>{10000, 0, 0, 10000, 10000} << 0;
    QTest::newRow("transfer to itself is incoming")
        << QList<TransactionRow>{tx(T::transferencia, 500, kA, kA, true, mar, mar)} << 3
        << QList<qint64>{10000, 500, 0, 10500, 10500} << 1;
    QTest::newRow("transfer out") << QList<TransactionRow>{tx(T::transferencia, 500, kA, kB, true, mar, mar)} << 3
                                  << QList<qint64>{10000, 0, 500, 9500, 9500} << 1;
    QTest::newRow("paid without payment date counts on its due month")
        << QList<TransactionRow>{tx(T::entrada, 700, kA, {}, true, mar)} << 3
        << QList<qint64>{10000, 700, 0, 10700, 10700} << 1;
    QTest::newRow("paid in March, due in February: listed in March")
        << QList<TransactionRow>{tx(T::saida, 300, kA, {}, true, feb, mar)} << 3
        << QList<qint64>{10000, 0, 300, 9700, 9700} << 1;
    QTest::newRow("paid in March, due in February: not in February")
        << QList<TransactionRow>{tx(T::saida, 300, kA, {}, true, feb, mar)} << 2
        << QList<qint64>{10000, 0, 0, 10000, 10000} << 0;
    QTest::newRow("pending income moves only the forecast")
        << QList<TransactionRow>{tx(T::entrada, 900, kA, {}, false, mar)} << 3
        << QList<qint64>{10000, 0, 0, 10000, 10900} << 1;
    QTest::newRow("earlier months: paid and pending")
        << QList<TransactionRow>{tx(T::entrada, 900, kA, {}, false, jan), tx(T::saida, 20000, kA, {}, true, jan, jan)}
        << 3 << QList<qint64>{-10000, 0, 0, -10000, -9100} << 0;
    QTest::newRow("later months count nowhere")
        << QList<TransactionRow>{tx(T::entrada, 900, kA, {}, true, QDate(2025, 4, 1), QDate(2025, 4, 1))} << 3
        << QList<qint64>{10000, 0, 0, 10000, 10000} << 0;
    QTest::newRow("another account's rows are skipped")
        << QList<TransactionRow>{tx(T::entrada, 900, kB, {}, true, mar, mar)} << 3
        << QList<qint64>{10000, 0, 0, 10000, 10000} << 0;
    QTest::newRow("income naming the account as destination")
        << QList<TransactionRow>{tx(T::entrada, 900, {}, kA, true, mar, mar)} << 3
        << QList<qint64>{10000, 900, 0, 10900, 10900} << 1;
  }
  void statementMonth() {
    QFETCH(QList<TransactionRow>, rows);
    QFETCH(int, month);
    QFETCH(QList<qint64>, figures);
    QFETCH(int, listed);
    const StatementMonth m = statement::compute(account(kA, 10000), rows, month, 2025);
    QCOMPARE((QList<qint64>{m.previousBalance, m.income, m.expenses, m.finalBalance, m.forecastBalance}), figures);
    QCOMPARE(int(m.rows.size()), listed);
  }

  void statementRowsNewestFirst() {
    using T = TransactionType;
    const QList<TransactionRow> rows{tx(T::entrada, 1, kA, {}, false, QDate(2025, 3, 2)),
                                    tx(T::entrada, 2, kA, {}, true, QDate(2025, 2, 1), QDate(2025, 3, 20)),
                                    tx(T::entrada, 3, kA, {}, false, QDate(2025, 3, 11))};
    const StatementMonth m = statement::compute(account(kA, 0), rows, 3, 2025);
    QCOMPARE(m.rows.size(), 3);
    QCOMPARE(m.rows[0].amountCents, 2);
    QCOMPARE(m.rows[1].amountCents, 3);
    QCOMPARE(m.rows[2].amountCents, 1);
  }

  void statementTexts() {
    QCOMPARE(statement::countText(0), QString("0 lançamentos"));
    QCOMPARE(statement::countText(1), QString("1 lançamento"));
    QCOMPARE(statement::countText(2), QString("2 lançamentos"));
    QCOMPARE(statement::monthName(3), QString("Março"));
    TransactionRow t;
    QCOMPARE(statement::rowTitle(t), QString("Sem descrição"));
    t.description = "Aluguel";
    QCOMPARE(statement::rowTitle(t), QString("Aluguel"));
    t.clientName = "Ana";
    QCOMPARE(statement::rowTitle(t), QString("Ana"));
  }

  void monthStepsCrossYearEnds() {
    AccountDetailsState state(nullptr, account(kA, 0), "ws");
    state.setMonth(1, 2025);
    state.changeMonth(-1);
    QCOMPARE(state.monthLabel(), QString("Dezembro 2024"));
    state.changeMonth(1);
    QCOMPARE(state.monthLabel(), QString("Janeiro 2025"));
  }

  void initialBalanceField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("comma") << "250,5" << "" << qint64(25050);
    QTest::newRow("point") << "250.5" << "" << qint64(25050);
    QTest::newRow("negative") << "-80" << "" << qint64(-8000);
    QTest::newRow("lone point groups thousands") << "2.500" << "" << qint64(250000);
    QTest::newRow("pasted amount") << "R$ 5.000,00" << "" << qint64(500000);
    QTest::newRow("too large") << "1000000000000" << "Valor inválido" << qint64(0);
    // The money rule, as the balance field of the account dialog reads it.
    QTest::newRow("thousands and comma") << "2.500,00" << "" << qint64(250000);
    QTest::newRow("empty") << "" << "Informe o valor" << qint64(0);
    QTest::newRow("letters") << "abc" << "Valor inválido" << qint64(0);
  }
  void initialBalanceField() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(qint64, cents);
    QCOMPARE(statement::initialBalanceError(text), error);
    if (error.isEmpty()) QCOMPARE(statement::initialBalanceCents(text), cents);
  }
};

QTEST_MAIN(AccountsLogicTest)
#include "accounts_logic_test.moc"
