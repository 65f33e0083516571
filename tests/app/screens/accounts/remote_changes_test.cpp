// The accounts screen, an account's statement and the annual summary, open on one member's
// screen, follow another member's launches and accounts with nobody touching them, the figures
// shown staying until the new ones replace them.
#include <QtTest>

#include "app_services_host.h"
#include "models/rows/account.h"
#include "remote_team.h"
#include "screens/accounts/account_details_state.h"
#include "screens/accounts/accounts_state.h"
#include "screens/annual_summary/annual_summary_state.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

// Builds a workspace shared by two members, loads the screen states through the viewer's client,
// then writes rows through the other member's client. After the first loads the tests call no load
// again, so a new figure or name can reach a state only through its own following of the backend.
// The waits run the event loop while they poll, which lets that happen. Alongside, a flag fed by
// the changed signals records whether a state reported loading while it took the change in.
class AccountsRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersLaunchMovesBalanceAndStatement() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Caixa Compartilhado", team));
    const QJsonObject accountRow{{"workspace_id", team.workspaceId}, {"name", "Caixa"}, {"initial_balance", 100}};
    // The inserted row is read back because its id is made by the backend; the launch and the
    // balance checks below need it.
    const AccountRow account = AccountRow::fromJson(
        await(team.viewer.client->from("financial_accounts").insert(accountRow).select("*").single()).toObject());

    AccountsScreenState accounts(testing::servicesOver(team.viewer.client.get(), qApp), team.workspaceId);
    AccountDetailsState statement(testing::servicesOver(team.viewer.client.get(), qApp), account, team.workspaceId);
    await(accounts.loadAccounts());
    await(statement.loadData());
    // Rows carry reais and the states cents: an initial_balance of 100 reads as 10000.
    QCOMPARE(accounts.balanceOf(account.id), 10000);
    QCOMPARE(statement.figures().rows.size(), 0);

    bool flashed = false;
    // Connected after the first loads, so loading during those does not count. The flag is sticky:
    // once a signal arrives with loading() true, later signals cannot clear it.
    connect(&accounts, &AccountsScreenState::changed, this, [&] { flashed = flashed || accounts.loading(); });
    connect(&statement, &AccountDetailsState::changed, this, [&] { flashed = flashed || statement.loading(); });
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // An entrada names its account in from_account_id and still raises that account's balance.
    const QJsonObject launch{{"workspace_id", team.workspaceId},
                             {"type", "entrada"},
                             {"amount", 250},
                             {"description", "Venda balcão"},
                             {"due_date", today},
                             {"is_paid", true},
                             {"payment_date", today},
                             {"release_date", today},
                             {"from_account_id", account.id}};
    await(team.other.client->from("financial_transactions").insert(launch).execute());

    // The insert being done says nothing about when the viewer's states notice it, so each is
    // polled for up to 10 seconds. 100,00 plus 250,00 gives 35000 cents.
    QTRY_COMPARE_WITH_TIMEOUT(accounts.balanceOf(account.id), 35000, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statement.figures().rows.size(), 1, 10000);
    // Compared without waiting: the income has to arrive in the same figures as the row.
    QCOMPARE(statement.figures().income, 25000);
    QVERIFY(!flashed);
  }

  // An account another member adds, and one they rename, show on "Contas", in the renamed
  // one's open statement and in the annual summary, with no launch in between.
  void accountsAddedOrRenamedElsewhereShow() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Contas Compartilhadas", team));
    const QJsonObject accountRow{{"workspace_id", team.workspaceId}, {"name", "Caixa"}, {"initial_balance", 100}};
    const AccountRow account = AccountRow::fromJson(
        await(team.viewer.client->from("financial_accounts").insert(accountRow).select("*").single()).toObject());

    AppServices* services = testing::servicesOver(team.viewer.client.get(), qApp);
    AccountsScreenState accounts(services, team.workspaceId);
    AccountDetailsState statement(services, account, team.workspaceId);
    AnnualSummaryState summary(services, team.workspaceId);
    await(accounts.loadAccounts());
    await(statement.loadData());
    await(summary.loadData());
    auto names = [](const QList<AccountRow>& rows) {
      QStringList out;
      for (const AccountRow& a : rows) out << a.name;
      // Sorted so that the comparison does not depend on the order in which a state lists its
      // accounts.
      out.sort();
      return out;
    };
    auto summaryNames = [&] {
      QList<AccountRow> rows;
      for (const AccountBalance& b : summary.summary().accountBalances) rows << b.account;
      return names(rows);
    };
    QCOMPARE(names(accounts.accounts()), QStringList{"Caixa"});
    QCOMPARE(summaryNames(), QStringList{"Caixa"});

    bool flashed = false;
    connect(&accounts, &AccountsScreenState::changed, this, [&] { flashed = flashed || accounts.loading(); });
    connect(&statement, &AccountDetailsState::changed, this, [&] { flashed = flashed || statement.loading(); });
    connect(&summary, &AnnualSummaryState::changed, this, [&] { flashed = flashed || summary.loading(); });
    const QJsonObject added{{"workspace_id", team.workspaceId}, {"name", "Banco do Bairro"}, {"initial_balance", 40}};
    await(team.other.client->from("financial_accounts").insert(added).execute());
    await(team.other.client->from("financial_accounts")
              .update(QJsonObject{{"name", "Caixa Central"}})
              .eq("id", account.id)
              .execute());

    const QStringList expected{"Banco do Bairro", "Caixa Central"};
    // The macro evaluates its first argument anew on each poll, so the names are collected again
    // from the current rows.
    QTRY_COMPARE_WITH_TIMEOUT(names(accounts.accounts()), expected, 10000);
    // The statement was opened with the row named "Caixa", so this passes only once it has taken
    // in the new name itself.
    QTRY_COMPARE_WITH_TIMEOUT(statement.account().name, QString("Caixa Central"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(summaryNames(), expected, 10000);
    // The rename leaves the id and the initial balance alone, and the added account's 40,00 must
    // not leak into this one.
    QCOMPARE(accounts.balanceOf(account.id), 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(AccountsRemoteChangesTest)
#include "remote_changes_test.moc"
