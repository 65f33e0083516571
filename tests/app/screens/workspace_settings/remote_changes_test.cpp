// The workspace settings open on the owner's screen follow the others with nobody touching
// them: a member who joins shows in the open members list, an administrator's new fee in the
// fees and their rename of the workspace in its name, each section keeping its rows on screen
// until the new ones arrive.
#include <QtTest>

#include "app_services_host.h"
#include "remote_team.h"
#include "screens/workspace_settings/workspace_settings_state.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

class WorkspaceSettingsRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void othersChangesShowOnTheOpenPage() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Ateliê Compartilhado", team));
    await(team.viewer.client->from("workspace_members")
              .update(QJsonObject{{"role", "admin"}})
              .eq("workspace_id", team.workspaceId)
              .eq("profile_id", team.other.id)
              .execute());
    WorkspaceSettingsState state(team.workspaceId, int(WorkspaceTab::General),
                                 testing::servicesOver(team.viewer.client.get(), qApp));
    await(state.load());
    QTRY_VERIFY_WITH_TIMEOUT(state.sectionsLoaded(), 10000);
    QCOMPARE(state.team()->list().items.size(), 2);
    QCOMPARE(state.fees()->list().items.size(), 0);

    // A section emptied for a reload, or the page back under its progress indicator, is a flash.
    bool flashed = false;
    auto watch = [&] {
      flashed = flashed || state.loading() || !state.team()->list().loaded || !state.fees()->list().loaded;
    };
    for (auto signal : {&WorkspaceSettingsState::changed, &WorkspaceSettingsState::teamChanged,
                        &WorkspaceSettingsState::feesChanged})
      connect(&state, signal, this, watch);

    sync_test::User newcomer = await(sync_test::signUp(*backend));
    await(sync_test::join(team.viewer, newcomer, team.workspaceId));
    QTRY_COMPARE_WITH_TIMEOUT(state.team()->list().items.size(), 3, 10000);
    QCOMPARE(state.team()->memberCount(), std::optional<int>(3));

    const QJsonObject fee{{"workspace_id", team.workspaceId}, {"name", "Taxa do cartão"}, {"value", 3.5}};
    await(team.other.client->from("workspace_fees").insert(fee).execute());
    QTRY_COMPARE_WITH_TIMEOUT(state.fees()->list().items.size(), 1, 10000);
    QCOMPARE(state.fees()->list().items.first().name, QString("Taxa do cartão"));

    await(team.other.client->from("workspaces")
              .update(QJsonObject{{"name", "Ateliê Renomeado"}})
              .eq("id", team.workspaceId)
              .execute());
    QTRY_COMPARE_WITH_TIMEOUT(state.identity()->workspaceName(), QString("Ateliê Renomeado"), 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(WorkspaceSettingsRemoteChangesTest)
#include "remote_changes_test.moc"
