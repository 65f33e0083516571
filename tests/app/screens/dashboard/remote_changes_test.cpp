// The dashboard open on one member's screen follows another member's changes with nobody
// touching it: a bill due today that the other marks paid leaves "vencem hoje", and a new one
// they launch joins it, the cards staying in place while the figures reload.
#include <QtTest>

#include <QVBoxLayout>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "services/app_services.h"

using namespace brivanta;
using sync_test::await;

// The test never asks the screen to reload. After each write by the other member it only runs the
// event loop and waits, so the figures can change only if the dashboard picks up the write by
// itself.
class DashboardRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersPaymentAndLaunchShow() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Painel Compartilhado", team));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QJsonObject bill{{"workspace_id", team.workspaceId}, {"type", "saida"},   {"amount", 150},
                     {"description", "Conta de luz"},    {"due_date", today}, {"is_paid", false}};
    const qint64 billId = await(team.viewer.client->from("financial_transactions").insert(bill).select("id").single())
                              .toObject()
                              .value("id")
                              .toInteger();

    // Declared after team, so it is destroyed first and takes its child widgets with it while the
    // viewer's client still exists.
    QWidget root;
    auto* box = new QVBoxLayout(&root);
    auto* services = new AppServices(&root);
    services->setBackend(team.viewer.client.get(), nullptr);
    services->attachTo(&root);
    DashboardArgs args;
    args.workspaceId = team.workspaceId;
    args.workspaceName = "Painel Compartilhado";
    auto* dash = new DashboardScreen(args, testing::servicesOver(team.viewer.client.get(), &root), &root);
    box->addWidget(dash);
    root.resize(1200, 800);
    root.show();
    DashboardState* state = dash->state();
    QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->money().dueToday().size() == 1, 20000);
    // The table holds 150 in whole currency units, while the state counts cents.
    QCOMPARE(state->money().totalDueToday(), 15000);

    bool flashed = false;
    // Connected only after the first load has finished, so that load does not count. The flag
    // stays set once raised, which catches a loading state too short for the polling waits to see.
    connect(state, &DashboardState::changed, &root, [&] { flashed = flashed || state->loading(); });
    await(team.other.client->from("financial_transactions")
              .update(QJsonObject{{"is_paid", true}, {"payment_date", today}})
              .eq("id", billId)
              .execute());
    QTRY_VERIFY_WITH_TIMEOUT(state->money().dueToday().isEmpty(), 10000);
    QCOMPARE(state->money().totalDueToday(), 0);

    // The object is still unpaid, due today and without an id, so inserting it adds a second bill.
    // With the first one paid, the total is 900 alone, or 90000 cents.
    bill.insert("description", "Aluguel");
    bill.insert("amount", 900);
    await(team.other.client->from("financial_transactions").insert(bill).execute());
    QTRY_COMPARE_WITH_TIMEOUT(state->money().totalDueToday(), 90000, 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(DashboardRemoteChangesTest)
#include "remote_changes_test.moc"
