// The financial report's preview open on one member's screen takes in a launch another member
// just made, with nobody touching it, and without its loading state in between.
#include <QtTest>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/financial_report/financial_report_state.h"

using namespace brivanta;
using sync_test::await;

// Two members of one workspace each hold their own client on the backend. The viewer's state is
// loaded once and must start at zero rows, then the other member's client inserts a launch. The
// test asks for no reload after that, so the count can reach one only through what the state does
// by itself.
class FinancialReportRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersLaunchShowsInThePreview() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Relatório Compartilhado", team));
    const QDate today = QDate::currentDate();
    FinancialReportState state(team.workspaceId, "Oficina", std::nullopt,
                               testing::servicesOver(team.viewer.client.get(), qApp), today);
    await(state.loadData());
    QCOMPARE(state.preview().count, 0);

    bool flashed = false;
    // Connected only after the first load has been awaited, so that load's own loading state is
    // not counted. The flag latches: one change signal sent while loading keeps it true.
    connect(&state, &FinancialReportState::changed, this, [&] { flashed = flashed || state.loading(); });
    const QJsonObject launch{{"workspace_id", team.workspaceId},
                             {"type", "saida"},
                             {"amount", 64.9},
                             {"description", "Material"},
                             {"due_date", today.toString(Qt::ISODate)},
                             {"release_date", today.toString(Qt::ISODate)}};
    await(team.other.client->from("financial_transactions").insert(launch).execute());
    QTRY_COMPARE_WITH_TIMEOUT(state.preview().count, 1, 10000);
    // The preview counts in cents: 64.9 in the row is 6490 here.
    QCOMPARE(state.preview().expense, 6490);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(FinancialReportRemoteChangesTest)
#include "remote_changes_test.moc"
