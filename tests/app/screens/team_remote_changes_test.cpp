// The team screen open on the owner's screen lists a member who joins elsewhere, with nobody
// touching it, and without its loading state in between.
#include <QtTest>

#include "remote_team.h"
#include "screens/team_screen_state.h"
#include "services/workspace/team_service.h"

using namespace brivanta;
using sync_test::await;

class TeamRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void aMemberWhoJoinsAppears() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Equipe Compartilhada", team));
    screens::TeamScreenState state(new TeamService(team.viewer.client.get()), team.workspaceId);
    await(state.fetchMembers());
    QCOMPARE(state.members().size(), 2);

    bool flashed = false;
    connect(&state, &screens::TeamScreenState::changed, this, [&] { flashed = flashed || state.loading(); });
    sync_test::User newcomer = await(sync_test::signUp(*backend));
    await(sync_test::join(team.viewer, newcomer, team.workspaceId));
    QTRY_COMPARE_WITH_TIMEOUT(state.members().size(), 3, 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(TeamRemoteChangesTest)
#include "team_remote_changes_test.moc"
