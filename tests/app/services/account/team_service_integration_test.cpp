// The team service against localbase: the member list with embedded profiles, invites (a code
// already taken is drawn again once; the limit of five members refused by the backend) and
// removals.
#include <QtTest>

#include <functional>
#include <vector>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/account/invite_code.h"
#include "services/workspace/team_service.h"

using namespace brivanta;
using namespace sync_test;

// Each test signs up its own users and workspace, so the tests share nothing but m_backend and can
// run in any order.
class TeamServiceIntegrationTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;

 private slots:
  // QtTest runs no test function once initTestCase has failed, which is why the tests dereference
  // m_backend without checking it.
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
  }

  void takenCodeIsDrawnAgainOnce() {
    User owner = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(owner, "Códigos"));
    const QString taken = generateInviteCode();
    // The row goes in through the client and not through the service, so the test knows exactly
    // which code is taken.
    await(owner.client->from("workspace_invites").insert(QJsonObject{{"workspace_id", ws}, {"code", taken}}).execute());

    // The first draw collides with the stored row and the second is fresh. The lambda holds the
    // list by reference, so what is left in it afterwards shows how often the service drew.
    QStringList draws{taken, generateInviteCode()};
    TeamService retrying(owner.client.get(), nullptr, [&draws] { return draws.takeFirst(); });
    const QString code = await(retrying.createInvite(ws));
    QCOMPARE(code.size(), kInviteCodeLength);
    QVERIFY(code != taken);
    // Both entries are used up: one for the refused insert and one for the retry.
    QVERIFY(draws.isEmpty());

    // A second collision is an error, not an endless loop.
    TeamService unlucky(owner.client.get(), nullptr, [taken] { return taken; });
    // QFAIL leaves the test by returning, not by throwing an AppError, so the catch below cannot
    // swallow it.
    try {
      await(unlucky.createInvite(ws));
      QFAIL("a taken code was stored twice");
    } catch (const AppError& e) {
      // 23505 is PostgreSQL's code for a unique violation; the error of the collision reaches the
      // caller with its code intact.
      QCOMPARE(e.backendCode(), QString("23505"));
    }
  }

  void membersInvitesAndRemoval() {
    User owner = await(signUp(*m_backend));
    await(owner.client->from("profiles").update(QJsonObject{{"full_name", "Olga Dona"}}).eq("id", owner.id).execute());
    const QString ws = await(createWorkspace(owner, "Equipe"));
    std::vector<User> others;
    // The owner counts as a member too: 1 + 4 joined users make the five that fill the workspace.
    for (int i = 0; i < 4; ++i) {
      others.push_back(await(signUp(*m_backend)));
      await(join(owner, others.back(), ws));
    }
    TeamService service(owner.client.get());
    QCOMPARE(service.currentUserId(), owner.id);
    const QList<TeamMember> members = await(service.listMembers(ws));
    QCOMPARE(members.size(), 5);
    // Points into the members list, so the loop below must go by reference; a copy of the element
    // would be gone after its turn.
    const TeamMember* self = nullptr;
    for (const TeamMember& m : members)
      if (m.profileId == owner.id) self = &m;
    QVERIFY(self);
    QCOMPARE(self->role, QString("owner"));
    QVERIFY(self->hasProfile);
    QCOMPARE(self->fullName, std::optional<QString>("Olga Dona"));

    // Five members: the backend refuses another invite with its own message.
    try {
      await(service.createInvite(ws));
      QFAIL("an invite was stored at five members");
    } catch (const AppError& e) {
      QCOMPARE(e.backendCode(), QString("P0002"));
      QVERIFY(e.message().contains("limite máximo de 5 membros"));
    }
    // One removal takes the workspace from five members to four, and the invite refused above now
    // goes through. The limit follows the present members, not those who ever joined.
    await(service.removeMember(ws, others.front().id));
    QCOMPARE(await(service.listMembers(ws)).size(), 4);
    QCOMPARE(await(service.createInvite(ws)).size(), kInviteCodeLength);
  }

  // The one role read, memberships, and who may change whom: the backend's refusals and
  // rows it hides come back as errors, never as a silent success.
  void rolesMembershipsAndRefusals() {
    User owner = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(owner, "Cargos"));
    User member = await(signUp(*m_backend));
    await(join(owner, member, ws));
    TeamService asOwner(owner.client.get());
    // Each service works through its own user's client, so the backend judges the same call by who
    // makes it.
    TeamService asMember(member.client.get());

    QCOMPARE(await(asOwner.currentRole(ws)), QString("owner"));
    QCOMPARE(await(asMember.currentRole(ws)), QString("employee"));
    QCOMPARE(await(asOwner.memberRole(ws, member.id)), QString("employee"));
    QVERIFY(TeamService::canManageSettings("owner") && TeamService::canManageSettings("admin"));
    QVERIFY(!TeamService::canManageSettings("employee"));

    const QList<WorkspaceRow> memberships = await(asMember.getMemberships(member.id));
    QCOMPARE(memberships.size(), 1);
    QCOMPARE(memberships.first().id, ws);

    const QList<TeamMember> members = await(asMember.listMembers(ws));
    QCOMPARE(members.size(), 2);
    for (const TeamMember& m : members) {
      QVERIFY(m.hasProfile);
      QVERIFY(!m.profileId.isEmpty());
      // Co-members read each other's e-mail.
      QVERIFY(!m.email.isEmpty());
    }

    // The refused calls further down rely on this promotion: they check what an admin may not do,
    // not what an employee may not.
    await(asOwner.changeRole(ws, member.id, "admin"));
    QCOMPARE(await(asMember.currentRole(ws)), QString("admin"));

    // Holds a call that has not been made yet. The task has to be created inside the try block, so
    // that a refusal is caught whether it comes from the call or from the await.
    struct Refused {
      const char* what;
      std::function<QCoro::Task<void>()> call;
    };
    const QList<Refused> refused{
        {"unknown role", [&] { return asOwner.changeRole(ws, member.id, "owner"); }},
        {"admin demoting the owner", [&] { return asMember.changeRole(ws, owner.id, "employee"); }},
        {"admin removing the owner", [&] { return asMember.removeMember(ws, owner.id); }},
    };
    for (const Refused& r : refused) {
      try {
        await(r.call());
        QFAIL(r.what);
      } catch (const AppError&) {
      }
    }
    // The loop above accepts any AppError, so the role and the member count are read again to show
    // that no refused call changed a row.
    QCOMPARE(await(asOwner.memberRole(ws, owner.id)), QString("owner"));
    QCOMPARE(await(asOwner.listMembers(ws)).size(), 2);

    // Leaving: the member's own row goes, and its role reads as no membership.
    await(asMember.removeMember(ws, member.id));
    // The member was an admin until now, so "employee" here is the answer for a missing row and
    // not a role that was kept. The count on the next line confirms that the row is gone.
    QCOMPARE(await(asOwner.memberRole(ws, member.id)), QString("employee"));
    QCOMPARE(await(asOwner.listMembers(ws)).size(), 1);
  }
};

QTEST_MAIN(TeamServiceIntegrationTest)
#include "team_service_integration_test.moc"
