// The money screens' states over the app's store, with the realtime sync following the workspace,
// against the local backend: a second visit of the accounts, an account's statement, the annual
// summary and the financial report reads nothing, and another member's transaction or account change made between visits
// shows on the next.
#include <QtTest>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <supabase/client.h>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"
#include "screens/annual_summary/annual_summary_state.h"
#include "screens/financial_report/financial_report_state.h"
#include "services/finance/finance_store.h"
#include "services/backend/realtime_sync_service.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

constexpr int kWaitMs = 15000;

// The figures one visit of each screen shows.
struct Shown {
  qint64 balance = 0;        // the account's, on the accounts screen
  qint64 yearIncome = 0;     // the annual summary's paid income
  qint64 reportIncome = 0;   // the report's preview of this month
  qint64 statementIncome = 0;  // the account's statement of this month
  bool operator==(const Shown&) const = default;
};

class VisitTest : public QObject {
  Q_OBJECT

 private slots:
  void secondVisitsReadNothingAndOthersChangesShow() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    User member = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Visitas"));
    await(join(owner, member, ws));
    const QJsonObject account{{"workspace_id", ws}, {"name", "Caixa"}, {"initial_balance", 100}, {"is_active", true}};
    const qint64 cash =
        await(owner.client->from("financial_accounts").insert(account).select("id").single()).toObject().value("id").toInteger();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    auto paidIncome = [&](double amount) {
      return QJsonObject{{"workspace_id", ws},     {"type", "entrada"}, {"amount", amount},
                         {"due_date", today},      {"release_date", today}, {"is_paid", true},
                         {"payment_date", today},  {"from_account_id", cash}};
    };
    await(owner.client->from("financial_transactions").insert(paidIncome(50)).execute());

    RealtimeSyncService sync(owner.client.get());
    QSignalSpy joined(&sync, &RealtimeSyncService::subscribed);
    sync.start(ws);
    QVERIFY(joined.wait(kWaitMs));
    FinanceStore store(&sync, nullptr);
    int requests = 0;
    connect(owner.client->network(), &QNetworkAccessManager::finished, this, [&requests] { ++requests; });

    AppServices* services = testing::servicesOver(owner.client.get(), this);
    auto visit = [&] {
      Shown shown;
      AccountsScreenState accounts(services, ws);
      accounts.setStore(&store);
      accounts.loadAccounts();
      AnnualSummaryState summary(services, ws);
      summary.setStore(&store);
      summary.loadData();
      FinancialReportState report(ws, "Visitas", std::nullopt, services);
      report.setStore(&store);
      report.loadData();
      AccountRow account;
      account.id = cash;
      account.initialBalanceCents = 10000;
      AccountDetailsState statement(services, account, ws);
      statement.setStore(&store);
      statement.loadData();
      if (!QTest::qWaitFor(
              [&] { return !accounts.loading() && !summary.loading() && !report.loading() && !statement.loading(); },
              kWaitMs))
        return std::optional<Shown>();
      shown.statementIncome = statement.figures().income;
      shown.balance = accounts.balanceOf(cash);
      shown.yearIncome = summary.summary().realizedIncome;
      shown.reportIncome = report.preview().income;
      return std::optional<Shown>(shown);
    };
    auto idle = [&] {
      const auto replies = owner.client->network()->findChildren<QNetworkReply*>();
      return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* r) { return r->isRunning(); });
    };

    const std::optional<Shown> first = visit();
    QVERIFY(first);
    QCOMPARE(*first, (Shown{15000, 5000, 5000, 5000}));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitMs);
    QVERIFY(requests > 0);

    requests = 0;
    const std::optional<Shown> second = visit();
    QVERIFY(second);
    QCOMPARE(*second, *first);
    QVERIFY(idle());
    QCOMPARE(requests, 0);

    // Between visits, the other member's income lands in this month.
    await(member.client->from("financial_transactions").insert(paidIncome(20)).execute());
    QTRY_VERIFY_WITH_TIMEOUT(!store.balances(ws), kWaitMs);
    const std::optional<Shown> third = visit();
    QVERIFY(third);
    QCOMPARE(*third, (Shown{17000, 7000, 7000, 7000}));
    QVERIFY(requests > 0);

    // And the other member's change to the account itself: no transaction moves, yet the
    // balance kept from the last visit is no longer true.
    QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitMs);
    QVERIFY(store.balances(ws));
    await(member.client->from("financial_accounts").update(QJsonObject{{"initial_balance", 200}}).eq("id", cash).execute());
    QTRY_VERIFY_WITH_TIMEOUT(!store.balances(ws), kWaitMs);
    const std::optional<Shown> fourth = visit();
    QVERIFY(fourth);
    QCOMPARE(fourth->balance, 27000);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(VisitTest)
#include "finance_store_integration_test.moc"
