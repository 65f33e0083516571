// The team view offscreen against localbase, as an employee, an admin and the owner: what each
// may do, the limit of five, invites (the code, copying it, the onboarding task, the backend's
// refusal at five), removal with its confirmation, leaving the last workspace, and a switch of
// workspace. Screenshots under build/screenshots (light and dark).
#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "checked_wait.h"
#include "network_idle.h"
#include "onboarding_harness.h"
#include "screens/create_workspace_screen.h"
#include "screens/team_screen.h"
#include "services/workspace/team_service.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;
using namespace onboarding_test;
using State = MainLayoutState;

namespace {

// Deferred deletions are delivered by hand first, because findChildren still returns a row that
// only waits for its deleteLater. The rows are then filtered through current(), so a count taken
// here is of the rows on show, not of leftovers from an earlier reload.
QList<QWidget*> rows(TeamScreen* team) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<QWidget*> shown;
  for (QWidget* row : team->findChildren<QWidget*>("memberRow"))
    if (current(row, team)) shown << row;
  return shown;
}

// Null means that no shown row carries the id, which the removal test uses as its proof. labelText
// accepts that null, but a caller that goes straight on to findChild needs the row to be there.
QWidget* rowOf(TeamScreen* team, const QString& profileId) {
  for (QWidget* row : rows(team))
    if (row->property("profileId").toString() == profileId) return row;
  return nullptr;
}

// Profile ids of the rows that carry a control named `name`.
QStringList rowsWith(TeamScreen* team, const char* name) {
  QStringList out;
  for (QWidget* row : rows(team))
    if (row->findChild<QWidget*>(name)) out << row->property("profileId").toString();
  // Sorted so that a comparison does not depend on the order of the rows; an expected list of more
  // than one id has to be sorted as well.
  out.sort();
  return out;
}

// A missing widget or label reads as an empty string, so a comparison with the expected text fails
// and prints both values instead of dereferencing null.
QString labelText(QWidget* w, const char* name) {
  auto* label = w ? w->findChild<QLabel*>(name) : nullptr;
  return label ? label->text() : QString();
}

QString snackText(QWidget* anchor) {
  widgets::SnackBar* bar = widgets::SnackBar::current(anchor);
  return bar ? bar->text() : QString();
}

// A task list without "invite_team" counts as not done, so the function can be polled while the
// tasks are still being loaded or refreshed.
bool inviteTeamDone(OnboardingProvider* p) {
  for (const auto& t : p->tasks())
    if (t.task.key == "invite_team") return t.done;
  return false;
}

}  // namespace

// The tests share one backend and run in the order they are declared. The first two need "Time da
// Ana" full at five members; the owner's test removes Edu and joins him again, so it leaves five
// behind. Tests that need a clean account sign up a user of their own.
class TeamScreenUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  User m_ana, m_bia, m_caio, m_duda, m_edu;
  QString m_time, m_studio;  // Ana owns Time (five members); Bia owns Studio and is admin in Time

  // One settings file per name inside the temporary directory, so what one harness stores is not
  // read by the next user's.
  QString prefs(const QString& name) const { return m_dir.filePath(name + ".ini"); }

  // Returns only after the member list has finished loading, so callers can read labels and rows
  // at once. Null means the screen did not come up, hence the QVERIFY after each call.
  TeamScreen* openTeam(Harness& h) {
    h.state()->navigation()->selectMenuScreen(State::Team);
    TeamScreen* team = h.waitContent<TeamScreen>();
    if (team) testing::waitOrFail([team] { return !team->state()->loading(); }, kBackendWaitMs);
    return team;
  }

  // The update goes out through the user's own client, and the id filter keeps it to that one
  // profile.
  void name(User& user, const char* fullName) {
    await(user.client->from("profiles").update(QJsonObject{{"full_name", fullName}}).eq("id", user.id).execute());
  }

 private slots:
  // Runs once before the tests; when it fails, Qt Test runs none of them, so they may rely on the
  // users, names and workspaces made here.
  void initTestCase() {
    QVERIFY(prepareUiTest(m_backend));
    for (User* u : {&m_ana, &m_bia, &m_caio, &m_duda, &m_edu}) *u = await(signUp(*m_backend));
    name(m_ana, "Ana Lima");
    name(m_bia, "Bia Souza");
    name(m_caio, "Caio Prado");
    name(m_edu, "Edu Reis");  // Duda keeps no name
    m_time = await(createWorkspace(m_ana, "Time da Ana"));
    m_studio = await(createWorkspace(m_bia, "Studio Bia"));
    // Four joins on top of the owner bring Time to exactly five, the limit that the "5/5" headings
    // and the disabled invite button depend on.
    for (User* u : {&m_bia, &m_caio, &m_duda, &m_edu}) await(join(m_ana, *u, m_time));
    // Both filters are needed: the workspace alone would match all five members, and the profile
    // alone would also match Bia's membership in Studio.
    await(m_ana.client->from("workspace_members")
              .update(QJsonObject{{"role", "admin"}})
              .eq("workspace_id", m_time)
              .eq("profile_id", m_bia.id)
              .execute());
  }

  void employeeSeesTheListOnly() {
    Harness h(m_caio, prefs("caio"));
    QVERIFY(h.ready());
    TeamScreen* team = openTeam(h);
    QVERIFY(team);
    QCOMPARE(labelText(team, "teamHeading"), "Membros (5/5)");
    QCOMPARE(labelText(team, "teamAccess"), "Você tem acesso de visualização a esta empresa.");
    // Hidden for an employee, whereas an admin at the limit still sees the button, only disabled.
    QVERIFY(!team->inviteButton()->isVisible());
    QVERIFY(rowsWith(team, "removeMember").isEmpty());
    QCOMPARE(rowsWith(team, "leaveWorkspace"), QStringList{m_caio.id});
    QCOMPARE(rowsWith(team, "youPill"), QStringList{m_caio.id});
    // Duda's profile was given no name in initTestCase, so her row shows the fallback.
    QCOMPARE(labelText(rowOf(team, m_duda.id), "memberName"), "Usuário");
    QCOMPARE(labelText(rowOf(team, m_ana.id), "memberRole"), "Dono");
    QCOMPARE(labelText(rowOf(team, m_bia.id), "memberRole"), "Administrador");
    QCOMPARE(labelText(rowOf(team, m_caio.id), "memberRole"), "Funcionário");
    QVERIFY(!rowOf(team, m_duda.id)->findChild<widgets::NetworkImage*>("memberAvatar")->hasImage());
    QVERIFY(h.shot("team_employee_light"));
    h.setDark(true);
    QVERIFY(h.shot("team_employee_dark"));
    h.setDark(false);
  }

  void adminAtTheLimit() {
    Harness h(m_bia, prefs("bia"));
    QVERIFY(h.ready());
    // Bia belongs to two workspaces and either may be open after the start, so Time is chosen when
    // it is not the current one. The wait on the onboarding's workspace id shows that the switch
    // has reached the rest of the layout.
    if (*h.state()->workspace()->workspaceId() != m_time) {
      for (const WorkspaceRow& m : h.state()->workspace()->memberships())
        if (m.id == m_time) h.state()->chooseWorkspace(m);
      QTRY_COMPARE_WITH_TIMEOUT(h.onboarding()->workspaceId().value_or(QString()), m_time, kBackendWaitMs);
    }
    TeamScreen* team = openTeam(h);
    QVERIFY(team);
    QCOMPARE(team->state()->role(), "admin");
    QCOMPARE(labelText(team, "teamHeading"), "Membros (5/5)");
    QVERIFY(team->inviteButton()->isVisible());
    QVERIFY(!team->inviteButton()->isEnabled());
    QCOMPARE(labelText(team, "teamAccess"), "Limite de 5 membros atingido. Remova um membro para liberar uma vaga.");
    QStringList removable{m_caio.id, m_duda.id, m_edu.id};
    removable.sort();
    QCOMPARE(rowsWith(team, "removeMember"), removable);  // not the owner, not herself
    QCOMPARE(rowsWith(team, "leaveWorkspace"), QStringList{m_bia.id});
    QVERIFY(h.shot("team_admin_full_light"));

    // Another workspace given to the same screen: its list and her role there.
    team->setWorkspaceId(m_studio);
    // The heading is awaited first because the old list may still be on show right after the call;
    // the role is read once loading is over.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(team, "teamHeading"), "Membros (1/5)", kBackendWaitMs);
    QTRY_VERIFY(!team->state()->loading());
    QCOMPARE(team->state()->role(), "owner");
    QVERIFY(rowsWith(team, "leaveWorkspace").isEmpty());
    QVERIFY(team->inviteButton()->isEnabled());
    // Switching through the layout builds the view for the new workspace.
    for (const WorkspaceRow& m : h.state()->workspace()->memberships())
      if (m.id == m_studio) h.state()->chooseWorkspace(m);
    // The pointer is fetched again because the layout has built another view; the earlier one must
    // not be used after the switch.
    team = openTeam(h);
    QVERIFY(team);
    QCOMPARE(team->state()->workspaceId(), m_studio);
    QCOMPARE(team->state()->role(), "owner");
    QCOMPARE(labelText(team, "teamHeading"), "Membros (1/5)");
  }

  void ownerRemovesAfterConfirming() {
    Harness h(m_ana, prefs("ana"));
    QVERIFY(h.ready());
    // Holds because Time is the only workspace Ana has so far;
    // leavingTheLastWorkspaceLeadsToCreation gives her a second one later, so the order of the two
    // tests matters.
    QCOMPARE(*h.state()->workspace()->workspaceId(), m_time);
    TeamScreen* team = openTeam(h);
    QVERIFY(team);
    QVERIFY(rowsWith(team, "leaveWorkspace").isEmpty());  // the owner cannot leave here
    // Everyone but herself: unlike the admin, the owner may remove Bia too.
    QCOMPARE(rowsWith(team, "removeMember").size(), 4);

    click(rowOf(team, m_edu.id)->findChild<QWidget*>("removeMember"));
    widgets::AppDialog* confirm = h.dialog("TeamConfirm");
    QVERIFY(confirm);
    QVERIFY(h.shot("team_remove_confirm_light"));
    for (auto* b : confirm->findChildren<widgets::AppButton*>())
      if (b->text() == "Cancelar") click(b);
    QTRY_VERIFY(!h.root->findChild<widgets::AppDialog*>("TeamConfirm"));
    // A removal would have gone out as the dialog closed: once nothing is in flight, its rows
    // would show.
    QCoreApplication::sendPostedEvents();
    // The posted events are delivered before this wait, so a request started by the closing dialog
    // would already be in flight when idleness is tested. The second delivery lets its outcome
    // reach the rows before they are counted.
    QTRY_VERIFY(testing::networkIdle(m_ana.client->network()));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rows(team).size(), 5);

    click(rowOf(team, m_edu.id)->findChild<QWidget*>("removeMember"));
    confirm = h.dialog("TeamConfirm");
    QVERIFY(confirm);
    click(confirm->findChild<QWidget*>("confirmAction"));
    QTRY_COMPARE_WITH_TIMEOUT(labelText(team, "teamHeading"), "Membros (4/5)", kBackendWaitMs);
    QCOMPARE(snackText(team), "Usuário removido.");
    QVERIFY(!rowOf(team, m_edu.id));
    QVERIFY(team->inviteButton()->isEnabled());

    // Someone joins meanwhile: the screen still counts four, the backend refuses the invite.
    await(join(m_ana, m_edu, m_time));
    click(team->inviteButton());
    QTRY_VERIFY_WITH_TIMEOUT(snackText(team).startsWith("Erro ao gerar convite: "), kBackendWaitMs);
    QVERIFY2(snackText(team).contains("limite máximo de 5 membros"), qPrintable(snackText(team)));
    // A refused invite ends in the snack bar alone, with no dialog opened for a code that does not
    // exist.
    QVERIFY(!h.root->findChild<widgets::AppDialog*>("InviteDialog"));
  }

  void inviteShowsACodeAndCountsForOnboarding() {
    User solo = await(signUp(*m_backend));
    await(createWorkspace(solo, "Sozinha"));
    Harness h(solo, prefs("solo"));
    QVERIFY(h.ready());
    // The starting value matters: without it, the wait at the end could pass on a task that had
    // been done all along.
    QVERIFY(!inviteTeamDone(h.onboarding()));
    TeamScreen* team = openTeam(h);
    QVERIFY(team);
    QCOMPARE(labelText(team, "teamAccess"), "Como administrador, você pode convidar e gerenciar o acesso da equipe.");
    QVERIFY(h.shot("team_owner_light"));

    QStringList codes;
    for (int i = 0; i < 2; ++i) {
      click(team->inviteButton());
      widgets::AppDialog* dialog = h.dialog("InviteDialog");
      QVERIFY(dialog);
      const QString code = labelText(dialog, "inviteCode");
      // Eight characters from capitals and digits without the look-alikes I, L, O, 0 and 1:
      // "ABCD2345" would match, "ABCD1234" would not because of its 1.
      QVERIFY2(QRegularExpression("^[A-HJKMNP-Z2-9]{8}$").match(code).hasMatch(), qPrintable(code));
      QVERIFY(labelText(dialog, "inviteText").contains("• na opção \"Entrar em Equipe\";"));
      if (i == 0) {
        QVERIFY(h.shot("team_invite_dialog_light"));
        h.setDark(true);
        QVERIFY(h.shot("team_invite_dialog_dark"));
        h.setDark(false);
        click(dialog->findChild<QWidget*>("copyInviteCode"));
        QCOMPARE(QGuiApplication::clipboard()->text(), code);
        // The clipboard gets the bare code, not the longer invite text shown beside it.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), 8);
        QCOMPARE(snackText(team), "Código copiado!");
        QVERIFY(h.root->findChild<widgets::AppDialog*>("InviteDialog"));
      }
      codes << code;
      click(dialog->findChild<QWidget*>("closeInvite"));
      QTRY_VERIFY(!h.root->findChild<widgets::AppDialog*>("InviteDialog"));
    }
    QVERIFY(codes.at(0) != codes.at(1));  // each press stores a code of its own
    // Issuing codes adds no member; the row count changes only when somebody joins.
    QCOMPARE(rows(team).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(inviteTeamDone(h.onboarding()), kBackendWaitMs);
  }

  void leavingTheLastWorkspaceLeadsToCreation() {
    User fabi = await(signUp(*m_backend));
    // Ana creates this workspace so that Fabi is a plain member with nothing else to fall back on:
    // an owner is not offered the leave control.
    const QString ws = await(createWorkspace(m_ana, "Passagem"));
    await(join(m_ana, fabi, ws));
    Harness h(fabi, prefs("fabi"));
    QVERIFY(h.ready());
    TeamScreen* team = openTeam(h);
    QVERIFY(team);
    QCOMPARE(rowsWith(team, "leaveWorkspace"), QStringList{fabi.id});
    click(rowOf(team, fabi.id)->findChild<QWidget*>("leaveWorkspace"));
    widgets::AppDialog* confirm = h.dialog("TeamConfirm");
    QVERIFY(confirm);
    QVERIFY(h.shot("team_leave_confirm_light"));
    click(confirm->findChild<QWidget*>("confirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CreateWorkspaceScreen*>(h.navigator->top()), kBackendWaitMs);
    QCOMPARE(h.state()->workspace()->memberships().size(), 0);
  }
};

QTEST_MAIN(TeamScreenUiTest)
#include "team_screen_ui_test.moc"
