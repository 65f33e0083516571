// The client panel open on one member's screen lists a launch another member just made for that
// client, with nobody touching it.
#include <QtTest>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/client_panel/client_detail_tabs_state.h"

using namespace brivanta;
using sync_test::await;

class ClientPanelRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersLaunchForTheClientAppears() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Clientes Compartilhados", team));
    supabase::Client& viewer = *team.viewer.client;
    const qint64 typeId = await(viewer.from("custom_entities")
                                    .insert(QJsonObject{{"workspace_id", team.workspaceId}, {"name", "Clientes"}})
                                    .select("id")
                                    .single())
                              .toObject()
                              .value("id")
                              .toInteger();
    const qint64 clientId = await(viewer.from("entity_instances")
                                      .insert(QJsonObject{{"workspace_id", team.workspaceId},
                                                          {"template_id", typeId},
                                                          {"field_values", QJsonArray{"Carla Dias"}}})
                                      .select("id")
                                      .single())
                                .toObject()
                                .value("id")
                                .toInteger();

    ClientDetailTabsState panel(clientId, team.workspaceId, testing::servicesOver(&viewer, qApp));
    await(panel.loadClient());
    await(panel.loadTab(ClientDetailTabsState::Finances));
    QVERIFY(panel.transactions());
    QCOMPARE(panel.transactions()->size(), 0);

    const QJsonObject launch{{"workspace_id", team.workspaceId},
                             {"type", "entrada"},
                             {"amount", 75},
                             {"description", "Retorno"},
                             {"due_date", QDate::currentDate().toString(Qt::ISODate)},
                             {"client_instance_id", clientId}};
    await(team.other.client->from("financial_transactions").insert(launch).execute());
    QTRY_COMPARE_WITH_TIMEOUT(panel.transactions().value_or(QList<TransactionRow>()).size(), 1, 10000);
    QCOMPARE(panel.transactions()->first().description, std::optional<QString>(QStringLiteral("Retorno")));
  }
};

QTEST_MAIN(ClientPanelRemoteChangesTest)
#include "remote_changes_test.moc"
