// The annual summary open on one member's screen takes in another member's payment with nobody
// touching it, the figures shown staying until the new ones replace them.
#include <QtTest>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/annual_summary/annual_summary_state.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

// Loads the summary through the viewer's client, inserts a paid entrada through the other
// member's, and polls the same state until its realized income includes it, with no second
// loadData call.
class AnnualSummaryRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersPaymentCounts() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Resumo Compartilhado", team));
    AnnualSummaryState state(testing::servicesOver(team.viewer.client.get(), qApp), team.workspaceId);
    await(state.loadData());
    QCOMPARE(state.summary().realizedIncome, 0);

    bool flashed = false;
    // Connected after the first load so that only the remote change is watched; one signal with
    // loading() true is enough to fail the last check.
    connect(&state, &AnnualSummaryState::changed, this, [&] { flashed = flashed || state.loading(); });
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QJsonObject payment{{"workspace_id", team.workspaceId},
                              {"type", "entrada"},
                              {"amount", 480.5},
                              {"description", "Serviço"},
                              {"due_date", today},
                              {"is_paid", true},
                              {"payment_date", today}};
    await(team.other.client->from("financial_transactions").insert(payment).execute());
    // The income started at 0, so 480.5 reais must read as exactly 48050 cents, though the payment
    // names neither an account nor a category.
    QTRY_COMPARE_WITH_TIMEOUT(state.summary().realizedIncome, 48050, 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(AnnualSummaryRemoteChangesTest)
#include "remote_changes_test.moc"
