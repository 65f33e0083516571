// The client panel open on one member's screen lists a launch another member just made for that
// client, with nobody touching it; and each tab whose read failed says so, then reads again by
// itself once the backend is back.
#include <QtTest>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/client_panel/client_detail_tabs_state.h"
#include "services/backend/load_status.h"
#include "switchable_proxy.h"

using namespace brivanta;
using sync_test::await;

// Runs two scenarios against a real backend, each creating its own workspace, client record and
// panel state. The first writes through a second member's connection and polls the panel until the
// row shows up. The second is data-driven: one user's client is pointed at a switchable proxy, and
// a single tab is taken through a failed first read, a recovery, a failed refresh and a second
// recovery. In both, the client record is loaded before a tab is.
class ClientPanelRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersLaunchForTheClientAppears() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Clientes Compartilhados", team));
    supabase::Client& viewer = *team.viewer.client;
    // The type is inserted first because its id becomes the client's template_id below. single()
    // makes the reply one object instead of an array, which toObject() depends on.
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

    // The panel reads through the viewer's connection while the launch is written through the
    // other member's, so the row cannot reach the panel as an echo of its own write.
    ClientDetailTabsState panel(clientId, team.workspaceId, testing::servicesOver(&viewer, qApp));
    await(panel.loadClient());
    await(panel.loadTab(ClientDetailTabsState::Finances));
    // This baseline separates a finished read with no rows from no read at all, and proves that
    // the row counted later was not there from the start.
    QVERIFY(panel.transactions());
    QCOMPARE(panel.transactions()->size(), 0);

    const QJsonObject launch{{"workspace_id", team.workspaceId},
                             {"type", "entrada"},
                             {"amount", 75},
                             {"description", "Retorno"},
                             {"due_date", QDate::currentDate().toString(Qt::ISODate)},
                             {"client_instance_id", clientId}};
    await(team.other.client->from("financial_transactions").insert(launch).execute());
    // Nothing asks the panel to load again after the insert. The macro keeps the event loop
    // running and rechecks for up to 10 seconds; value_or keeps an empty optional from being
    // dereferenced meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(panel.transactions().value_or(QList<TransactionRow>()).size(), 1, 10000);
    QCOMPARE(panel.transactions()->first().description, std::optional<QString>(QStringLiteral("Retorno")));
  }

  // A tab read while the backend is gone holds no list (never an empty one: "no templates",
  // "no launches" would be false) and a failing status; with the backend back it reads by
  // itself. A later failed refresh keeps the rows, marked as not current.
  void failedTabReadsAgainWhenTheBackendIsBack_data() {
    // The tab travels as a plain int, so QFETCH needs no metatype for the enum; it is cast back
    // where the status is looked up.
    QTest::addColumn<int>("tab");
    QTest::newRow("Financeiro") << int(ClientDetailTabsState::Finances);
    QTest::newRow("Atendimentos") << int(ClientDetailTabsState::Visits);
    QTest::newRow("Eventos") << int(ClientDetailTabsState::Events);
    QTest::newRow("Notas") << int(ClientDetailTabsState::Notes);
    QTest::newRow("Mensagens") << int(ClientDetailTabsState::Messages);
  }

  void failedTabReadsAgainWhenTheBackendIsBack() {
    QFETCH(int, tab);
    SYNC_REQUIRE_BACKEND(backend);
    // Signing up with the proxy's address is what lets setUp(false) cut this user's client off;
    // the address in backend->url would bypass the switch.
    SwitchableProxy proxy(backend->url);
    sync_test::User owner = await(sync_test::signUp(sync_test::Backend{proxy.url(), backend->anonKey}));
    const QString ws = await(sync_test::createWorkspace(owner, QStringLiteral("Painel Fora do Ar")));
    supabase::Client& client = *owner.client;
    const qint64 typeId = await(client.from("custom_entities")
                                    .insert(QJsonObject{{"workspace_id", ws}, {"name", "Clientes"}})
                                    .select("id")
                                    .single())
                              .toObject()
                              .value("id")
                              .toInteger();
    const qint64 clientId =
        await(client.from("entity_instances")
                  .insert(QJsonObject{
                      {"workspace_id", ws}, {"template_id", typeId}, {"field_values", QJsonArray{"Carla Dias"}}})
                  .select("id")
                  .single())
            .toObject()
            .value("id")
            .toInteger();
    // Finances, Notes and Messages get one row each, while Visits and Events are given none. The
    // template carries only the workspace id, with no link to the client.
    QJsonObject launch = sync_test::transaction(ws, 1);
    launch["client_instance_id"] = clientId;
    await(client.from("financial_transactions").insert(launch).execute());
    await(client.from("entity_notes")
              .insert(QJsonObject{{"workspace_id", ws}, {"instance_id", clientId}, {"body", "Ligar antes"}})
              .execute());
    await(client.from("message_templates")
              .insert(QJsonObject{{"workspace_id", ws}, {"name", "Lembrete"}, {"body", "Olá!"}})
              .execute());

    ClientDetailTabsState panel(clientId, ws, testing::servicesOver(&client, qApp));
    await(panel.loadClient());
    // A tab read as empty gives 0 and an unread one gives -1, so held() >= 0 accepts an empty
    // Visits tab but not a failed one. Messages falls under default.
    const auto held = [&]() -> int {  // the rows the tab holds, -1 for none read
      switch (tab) {
        case ClientDetailTabsState::Finances:
          return panel.transactions() ? int(panel.transactions()->size()) : -1;
        case ClientDetailTabsState::Visits:
          return panel.executions() ? int(panel.executions()->size()) : -1;
        case ClientDetailTabsState::Events:
          return panel.events() ? int(panel.events()->size()) : -1;
        case ClientDetailTabsState::Notes:
          return panel.notesTab()->notes() ? int(panel.notesTab()->notes()->size()) : -1;
        default:
          return panel.messagesTab()->templates() ? int(panel.messagesTab()->templates()->size()) : -1;
      }
    };
    LoadStatus* status = panel.status(ClientDetailTabsState::Tab(tab));

    // The cut comes after loadClient(), so the tab's own first read is the one that fails.
    proxy.setUp(false);
    await(panel.loadTab(tab));
    QVERIFY(status->blocking());
    QCOMPARE(held(), -1);
    QVERIFY(status->failureText().startsWith(QStringLiteral("Não foi possível carregar")));

    proxy.setUp(true);
    // No load or retry is called here, so the recovery has to come from the panel. Both conditions
    // are needed: a cleared failure alone would not show that a list arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!status->failing() && held() >= 0, 15000);
    const int rows = held();
    // Only the tabs seeded above have a known count. For the other two, whatever was read serves
    // as the baseline for the later comparisons.
    if (tab != ClientDetailTabsState::Visits && tab != ClientDetailTabsState::Events) QCOMPARE(rows, 1);

    // Read again while the backend is gone: what was shown stays, not current.
    proxy.setUp(false);
    // retry() forces a read during the outage and is not awaited, hence the polling for stale().
    // With Notes, held() must still be 1 afterwards, not fall back to -1.
    status->retry();
    QTRY_VERIFY(status->stale());
    QCOMPARE(held(), rows);
    QVERIFY(status->staleText().startsWith(QStringLiteral("Sem conexão — dados de")));
    proxy.setUp(true);
    QTRY_VERIFY_WITH_TIMEOUT(!status->failing(), 15000);
    QCOMPARE(held(), rows);
  }
};

// QTEST_MAIN creates the application object that qApp refers to in the tests. The .moc include is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ClientPanelRemoteChangesTest)
#include "remote_changes_test.moc"
