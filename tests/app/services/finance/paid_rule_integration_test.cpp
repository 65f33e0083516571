// One meaning of "paid" in every money view. A month holds two bills due today on one account:
// 60,00 pending and 239,90 marked paid without a payment date (as an import or an older client
// writes it). Stored through the member's own session, the paid one is paid on its due date,
// and the ledger's cards, its list, the report, the account's statement, the annual summary and
// the dashboard's day all read 239,90 paid and 60,00 to pay.
#include <QtTest>

#include "backend_fixture.h"
#include "screens/accounts/account_details_state.h"
#include "services/finance/finance_service.h"
#include "services/finance/financial_report.h"

using namespace brivanta;
using sync_test::await;

class PaidRuleIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void paidWithoutADateIsPaidInEveryView() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::User user = await(sync_test::signUp(*backend));
    const QString ws = await(sync_test::createWorkspace(user, QStringLiteral("Contas da Oficina")));
    FinanceService finance(user.client.get());
    AccountRow draft;
    draft.workspaceId = ws;
    draft.name = QStringLiteral("Caixa");
    const AccountRow account = await(finance.createAccount(draft));
    const QDate today = QDate::currentDate();
    auto bill = [&](const char* what, double amount, bool paid) {
      return QJsonObject{{"workspace_id", ws},        {"type", "saida"},      {"amount", amount},
                         {"description", what},       {"is_paid", paid},      {"due_date", today.toString(Qt::ISODate)},
                         {"from_account_id", account.id}};
    };
    await(user.client->from("financial_transactions")
              .insert(QJsonArray{bill("Internet", 60, false), bill("Aluguel da sala", 239.9, true)})
              .execute());

    // The ledger's list: the row reads paid, on its due date.
    const QList<TransactionRow> month = await(finance.getMonthTransactions(ws, today.year(), today.month()));
    QCOMPARE(month.size(), 2);
    for (const TransactionRow& t : month) {
      QCOMPARE(t.isPaid, t.amountCents == 23990);
      QCOMPARE(t.effectiveDate(), today);
      if (t.isPaid) QCOMPARE(t.paymentDate, std::optional<QDate>(today));
    }

    // The ledger's cards: "A Pagar" is what is expected and not paid.
    const FinancialPeriodSummary cards = await(finance.getMonthFigures(ws, today.year(), today.month()));
    QCOMPARE(cards.paidExpense, 23990);
    QCOMPARE(cards.expectedExpense - cards.paidExpense, 6000);

    // The report.
    report::ReportConfig config;
    config.periodStart = QDate(today.year(), today.month(), 1);
    config.periodEnd = config.periodStart.addMonths(1).addDays(-1);
    const report::Totals totals = report::totals(report::filter(month, config), 0);
    QCOMPARE(totals.paidCount, 1);
    QCOMPARE(totals.pendingExpense, 6000);

    // The account's statement, from the month's rows and from the backend's opening.
    const screens::StatementMonth statement = screens::statement::compute(account, month, today.month(), today.year());
    QCOMPARE(statement.expenses, 23990);
    QCOMPARE(statement.finalBalance, -23990);
    const QHash<qint64, qint64> balances = await(finance.getAccountBalances(ws));
    QCOMPARE(balances.value(account.id), -23990);

    // The annual summary.
    const FinanceService::YearFigures year = await(finance.getYearFigures(ws, today.year()));
    QCOMPARE(year.summary.realizedExpense, 23990);
    QCOMPARE(year.summary.forecastExpense, 29990);

    // The dashboard's day.
    const auto [income, expense] = await(finance.paidTotalsOn(ws, today));
    QCOMPARE(income, 0);
    QCOMPARE(expense, 23990);
    const QList<TransactionRow> pending = await(finance.getPendingDueUpTo(ws, today));
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.first().amountCents, 6000);
  }
};

QTEST_MAIN(PaidRuleIntegrationTest)
#include "paid_rule_integration_test.moc"
