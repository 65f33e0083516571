// The records hub open on one member's screen counts a record another member just added, with
// nobody touching it, and without its loading state in between.
#include <QtTest>

#include "remote_team.h"
#include "screens/records_hub_state.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

// The write goes through one member's client and the hub reads through the other's, so nothing in
// the hub is told of the insert directly.
class RecordsHubRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersRecordIsCounted() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Cadastros Compartilhados", team));
    const QJsonObject type{{"workspace_id", team.workspaceId}, {"name", "Fornecedores"}};
    const qint64 typeId = await(team.other.client->from("custom_entities").insert(type).select("id").single())
                              .toObject()
                              .value("id")
                              .toInteger();
    RecordsGateway gateway(team.viewer.client.get());
    RecordsHubState hub(&gateway, team.workspaceId);
    await(hub.load());
    // A zero here ties the later 1 to the insert below.
    QCOMPARE(hub.countOf(typeId), 0);

    bool flashed = false;
    // Connected only after the first load, whose loading state is expected. The flag latches: a
    // single change signal sent while loading keeps it true, even if loading has ended by the time
    // the count is checked.
    connect(&hub, &RecordsHubState::changed, this, [&] { flashed = flashed || hub.isLoading(); });
    const QJsonObject record{
        {"workspace_id", team.workspaceId}, {"template_id", typeId}, {"field_values", QJsonArray{"Distribuidora Sul"}}};
    await(team.other.client->from("entity_instances").insert(record).execute());
    QTRY_COMPARE_WITH_TIMEOUT(hub.countOf(typeId), 1, 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(RecordsHubRemoteChangesTest)
#include "records_hub_remote_changes_test.moc"
