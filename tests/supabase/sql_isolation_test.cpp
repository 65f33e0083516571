// Tenant isolation: for every workspace table x command x user, rows of the other
// workspace are never visible or writable, and the role rules hold inside one's own.
#include "sql_fixture.h"

#include <QtTest>

namespace {

// One signed-in user as the matrix sees it. The workspace pointers refer into the test's fixture
// and stay valid only as long as it does.
struct Actor {
  QString uid;
  const Workspace* own;
  const Workspace* other;
  bool admin;  // owner or admin of `own`
};

// Member rules admit both kinds of user, Admin rules only an admin, and other Access values
// nobody.
bool allowed(Access access, bool admin) { return access == Access::Member || (access == Access::Admin && admin); }

// Rolls the test's transaction back however the test leaves.
struct Rollback {
  // Qt's check macros return from the test on failure, so only a destructor reliably ends the
  // transaction. The connection is shared, and a leftover transaction would spill into the next
  // test.
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};

}  // namespace

// The tests share one scratch database, one connection and one fixture. Those that write do so
// between BEGIN and Rollback, so the next test finds the fixture rows unchanged; the bootstrap
// rerun is the exception and works directly on the database.
class TstSqlIsolation : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void matrix_data();
  void matrix();
  void everyTableHasRowLevelSecurity();
  void anonHasNoTablePrivileges();
  void bootstrapRerunKeepsGrants();
  void workspaceCreationAddsOwnerOnce();
  void membershipOnlyThroughInvites();
  void profilesShowCoMembersWithoutPin();
  void supportTicketRefsArePerUser();

 private:
  Actor actor(const QString& name) const;
  // Declared before the connection, so implicit destruction also closes the connection before the
  // database is dropped.
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  Fixture m_fx;
};

void TstSqlIsolation::initTestCase() {
  QString error;
  QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
}

void TstSqlIsolation::cleanupTestCase() {
  // The connection goes first, then the database it was attached to.
  m_conn.reset();
  m_db.reset();
}

// Names other than the three tested here fall through to the last line, where own and other are
// swapped. That is how the matrix also probes isolation from the opposite side.
Actor TstSqlIsolation::actor(const QString& name) const {
  if (name == QLatin1String("owner")) return {m_fx.a, &m_fx.w1, &m_fx.w2, true};
  if (name == QLatin1String("admin")) return {m_fx.d, &m_fx.w1, &m_fx.w2, true};
  if (name == QLatin1String("employee")) return {m_fx.e, &m_fx.w1, &m_fx.w2, false};
  return {m_fx.b, &m_fx.w2, &m_fx.w1, true};
}

// Builds the full product of tables, four commands and four users, so each table adds 16 rows,
// named like "workspaces/insert/admin". The table travels as an index into workspaceTables(),
// which matrix() looks up again.
void TstSqlIsolation::matrix_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("who");
  const QStringList commands{QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
                             QStringLiteral("delete")};
  const QStringList users{QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("employee"),
                          QStringLiteral("other-owner")};
  for (int t = 0; t < workspaceTables().size(); ++t)
    for (const QString& c : commands)
      for (const QString& u : users)
        QTest::addRow("%s/%s/%s", qPrintable(workspaceTables()[t].table), qPrintable(c), qPrintable(u)) << t << c << u;
}

// Checks one table, command and user. Select compares counts, insert tries a row in each
// workspace, and update and delete compare the targeted rows before and after as the superuser
// sees them.
void TstSqlIsolation::matrix() {
  QFETCH(int, table);
  QFETCH(QString, command);
  QFETCH(QString, who);
  const TableSpec& s = workspaceTables()[table];
  const Actor me = actor(who);
  PgConn& c = *m_conn;
  // BEGIN has to come before actAs, whose role and claims last only for the current transaction.
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(me.uid);
  const QString t = QStringLiteral("public.") + s.table;

  if (command == QLatin1String("select")) {
    const PgResult r =
        c.exec(QStringLiteral("SELECT count(*) FILTER (WHERE %1 = $1), count(*) FILTER (WHERE %1 <> $1) FROM %2")
                   .arg(s.wsColumn, t),
               {me.own->id});
    QVERIFY2(r.ok, qPrintable(r.message));
    // The second count covers rows of foreign workspaces, which must be invisible whatever the
    // user's role.
    QCOMPARE(r.value(0, 1), QStringLiteral("0"));
    // Own rows must be visible exactly when the rule allows it. A user without access is expected
    // to get a count of zero and not an error, since r.ok was required above.
    QCOMPARE(r.value(0, 0) != QLatin1String("0"), allowed(s.select, me.admin));
    return;
  }

  if (command == QLatin1String("insert")) {
    // Copies, because the owner fields may be changed before rendering while the shared fixture
    // must stay as it is.
    Workspace mine = *me.own, theirs = *me.other;
    if (s.table == QLatin1String("workspaces")) {
      // Anyone creates a workspace of their own, never one owned by someone else.
      mine.owner = me.uid;
      theirs.owner = me.other->owner;
    }
    // attempt is needed because a refused insert would otherwise abort the transaction, and the
    // second insert would then report the aborted transaction instead of its own refusal.
    const PgResult own = c.attempt(m_fx.render(s.insertSql, mine));
    // The workspaces table ignores the role rule here: an employee of one workspace may still
    // create another.
    const bool expectOwn = s.table == QLatin1String("workspaces") || allowed(s.insert, me.admin);
    QVERIFY2(own.ok == expectOwn, qPrintable(QStringLiteral("own workspace: %1 %2").arg(own.sqlstate, own.message)));
    // 42501 is insufficient_privilege, raised for a missing grant as well as for a row policy.
    // Requiring it keeps a constraint error from passing as a refusal.
    if (!own.ok) QCOMPARE(own.sqlstate, QStringLiteral("42501"));
    const PgResult other = c.attempt(m_fx.render(s.insertSql, theirs));
    QVERIFY2(!other.ok, "insert into the other workspace succeeded");
    QCOMPARE(other.sqlstate, QStringLiteral("42501"));
    return;
  }

  // update / delete: the own fixture row per the role rule, the other's never.
  const bool isUpdate = command == QLatin1String("update");
  const Access rule = isUpdate ? s.update : s.del;
  // Targets exactly one fixture row by its key. It runs in a savepoint because a missing privilege
  // raises an error, while a row policy merely hides the row and leaves the statement successful
  // with zero rows.
  auto probe = [&](const Workspace& w) {
    const QString key = w.rows.value(s.table);
    return isUpdate
               ? c.attempt(
                     QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $1").arg(t, m_fx.render(s.updateSet, w), s.keyColumn),
                     {key})
               : c.attempt(QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(t, s.keyColumn), {key});
  };
  auto snapshot = [&](const Workspace& w) {
    return c.exec(QStringLiteral("SELECT %1::text FROM %2 WHERE %3 = $1").arg(s.probeColumn, t, s.keyColumn),
                  {w.rows.value(s.table)});
  };
  // Snapshots are taken as superuser, since the acting user may be unable to see the rows being
  // compared.
  c.actAsAdmin();
  const PgResult ownBefore = snapshot(*me.own);
  const PgResult otherBefore = snapshot(*me.other);
  // Both target rows must exist beforehand; otherwise zero affected rows would prove nothing.
  QCOMPARE(ownBefore.rows.size(), 1);
  QCOMPARE(otherBefore.rows.size(), 1);
  c.actAs(me.uid);

  const PgResult own = probe(*me.own);
  const PgResult other = probe(*me.other);
  c.actAsAdmin();
  const PgResult ownAfter = snapshot(*me.own);
  const PgResult otherAfter = snapshot(*me.other);

  // Either form of refusal counts: no row matched, or the privilege error.
  QVERIFY2(other.ok ? other.affected == 0 : other.sqlstate == QLatin1String("42501"),
           qPrintable(QStringLiteral("other workspace: %1 %2").arg(other.sqlstate, other.message)));
  // Comparing the row itself also catches a change made by some route other than the affected
  // count.
  QCOMPARE(otherAfter.rows, otherBefore.rows);

  if (allowed(rule, me.admin)) {
    QVERIFY2(own.ok && own.affected == 1, qPrintable(QStringLiteral("own row: %1 %2").arg(own.sqlstate, own.message)));
    // After an update the probed column must differ; after a delete the snapshot is empty, which
    // differs as well.
    QVERIFY(ownAfter.rows != ownBefore.rows);
  } else {
    QVERIFY2(own.ok ? own.affected == 0 : own.sqlstate == QLatin1String("42501"),
             qPrintable(QStringLiteral("own row: %1 %2").arg(own.sqlstate, own.message)));
    QCOMPARE(ownAfter.rows, ownBefore.rows);
  }
}

// Lists offenders from the catalogs, so a table added later is covered without touching the test.
// Ordinary and partitioned tables in both schemas need row-level security; those in public also
// need at least one policy, because without one ordinary users would see no rows at all.
void TstSqlIsolation::everyTableHasRowLevelSecurity() {
  const PgResult r = m_conn->exec(QStringLiteral(
      "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relkind IN ('r', 'p') AND n.nspname IN ('public', 'private') "
      "AND (NOT c.relrowsecurity OR (n.nspname = 'public' AND NOT EXISTS "
      "(SELECT 1 FROM pg_policy p WHERE p.polrelid = c.oid))) ORDER BY 1"));
  QVERIFY2(r.ok, qPrintable(r.message));
  QStringList missing;
  for (const QStringList& row : r.rows) missing << row.value(0);
  QVERIFY2(missing.isEmpty(),
           qPrintable(QStringLiteral("without row-level security or policy: ") + missing.join(QLatin1String(", "))));
  // Views must not read their base tables with the view owner's rights.
  const PgResult views =
      m_conn->exec(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE c.relkind = 'v' AND n.nspname = 'public' "
                                  "AND NOT coalesce('security_invoker=true' = ANY (c.reloptions), false)"));
  // A view without options has null reloptions, which coalesce turns into false, so such a view is
  // listed too.
  QVERIFY2(views.ok, qPrintable(views.message));
  QVERIFY2(views.rows.isEmpty(), qPrintable(QStringLiteral("definer view: ") + views.value()));
}

void TstSqlIsolation::anonHasNoTablePrivileges() {
  const PgResult r = m_conn->exec(
      QStringLiteral("SELECT table_name || ':' || privilege_type FROM information_schema.role_table_grants "
                     "WHERE grantee = 'anon' AND table_schema IN ('public', 'private')"));
  // Checked before the rows, because a failed query also returns none and would look like a pass.
  QVERIFY2(r.ok, qPrintable(r.message));
  QVERIFY2(r.rows.isEmpty(), qPrintable(QStringLiteral("anon may use ") + r.value()));
}

// Reduces default privileges, table grants and function ACLs to one sorted string, reruns the
// bootstrap and compares. There is no transaction around it, so the rerun stays in effect for
// later tests.
void TstSqlIsolation::bootstrapRerunKeepsGrants() {
  // scripts/pg applies the bootstrap on every migrate: it must not hand back what the
  // migrations took away.
  const QString privileges = QStringLiteral(
      "SELECT coalesce(string_agg(x, ';' ORDER BY x), '') FROM ("
      "SELECT defaclobjtype::text || ':' || defaclacl::text AS x FROM pg_default_acl "
      "UNION ALL SELECT table_name || ':' || grantee || ':' || privilege_type FROM "
      "information_schema.role_table_grants "
      "WHERE table_schema IN ('public', 'private', 'storage') "
      "UNION ALL SELECT p.proname || ':' || coalesce(p.proacl::text, '') FROM pg_proc p "
      "WHERE p.pronamespace IN ('public'::regnamespace, 'private'::regnamespace)) s");
  const PgResult before = m_conn->exec(privileges);
  // Requires a non-empty string, since two empty ones would compare equal.
  QVERIFY2(before.ok && !before.value().isEmpty(), qPrintable(before.message));
  QFile f(QStringLiteral(BRIVANTA_SOURCE_DIR "/localbase/sql/bootstrap.sql"));
  QVERIFY(f.open(QIODevice::ReadOnly));
  m_conn->exec(QStringLiteral("SET client_min_messages = error"));
  // Sent without parameters, so that the script's many statements can go in one call.
  const PgResult r = m_conn->exec(QString::fromUtf8(f.readAll()));
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(m_conn->exec(privileges).value(), before.value());
}

void TstSqlIsolation::workspaceCreationAddsOwnerOnce() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.x);
  // The client's two calls: the workspace (reading back its id), then its own owner row.
  const PgResult ws = c.exec(
      QStringLiteral("INSERT INTO public.workspaces (owner_id, name) VALUES ($1, 'Nova') RETURNING id"), {m_fx.x});
  QVERIFY2(ws.ok, qPrintable(ws.message));
  const PgResult again = c.exec(
      QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES ($1, $2, 'owner')"),
      {ws.value(), m_fx.x});
  QVERIFY2(again.ok, qPrintable(again.message));
  // Success with zero rows means that the owner row already existed and the repeated insert was
  // absorbed instead of raising a duplicate-key error.
  QCOMPARE(again.affected, 0);
  const PgResult members = c.exec(
      QStringLiteral("SELECT profile_id, role FROM public.workspace_members WHERE workspace_id = $1"), {ws.value()});
  // Exactly one row, so the two calls together left a single membership.
  QCOMPARE(members.rows, (QList<QStringList>{{m_fx.x, QStringLiteral("owner")}}));
  // Nobody else can be made owner, nor can the caller claim an owner row elsewhere.
  const PgResult alien = c.attempt(
      QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES ($1, $2, 'owner')"),
      {m_fx.w2.id, m_fx.x});
  QCOMPARE(alien.sqlstate, QStringLiteral("42501"));
  const PgResult stolen =
      c.attempt(QStringLiteral("UPDATE public.workspaces SET owner_id = $1 WHERE id = $2"), {m_fx.x, ws.value()});
  // Even on a workspace the caller owns, naming an owner through an update is refused.
  QCOMPARE(stolen.sqlstate, QStringLiteral("42501"));
}

void TstSqlIsolation::membershipOnlyThroughInvites() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  // The owner cannot add people directly, nor promote anyone to owner.
  c.actAs(m_fx.a);
  QCOMPARE(
      c.attempt(
           QStringLiteral(
               "INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES ($1, $2, 'employee')"),
           {m_fx.w1.id, m_fx.x})
          .sqlstate,
      QStringLiteral("42501"));
  const PgResult promote = c.attempt(
      QStringLiteral("UPDATE public.workspace_members SET role = 'owner' WHERE profile_id = $1 AND workspace_id = $2"),
      {m_fx.e, m_fx.w1.id});
  QCOMPARE(promote.sqlstate, QStringLiteral("42501"));
  // The text is compared as well because several rules share the code 42501; it shows which of
  // them refused the change.
  QCOMPARE(promote.message, QStringLiteral("O cargo do dono não pode ser alterado."));
  // An admin cannot demote or remove the owner; the owner cannot leave.
  c.actAs(m_fx.d);
  const PgResult demote = c.attempt(
      QStringLiteral("UPDATE public.workspace_members SET role = 'employee' WHERE profile_id = $1"), {m_fx.a});
  QCOMPARE(demote.sqlstate, QStringLiteral("42501"));
  const PgResult removeOwner =
      c.attempt(QStringLiteral("DELETE FROM public.workspace_members WHERE profile_id = $1 AND workspace_id = $2"),
                {m_fx.a, m_fx.w1.id});
  QCOMPARE(removeOwner.message, QStringLiteral("O dono não pode sair nem ser removido do workspace."));
  // An employee may leave but not remove a colleague.
  c.actAs(m_fx.e);
  // Removing a colleague must raise an error; a silent delete of zero rows would leave the
  // SQLSTATE empty and fail here.
  QCOMPARE(c.attempt(QStringLiteral("DELETE FROM public.workspace_members WHERE profile_id = $1"), {m_fx.d}).sqlstate,
           QStringLiteral("42501"));
  const PgResult leave =
      c.attempt(QStringLiteral("DELETE FROM public.workspace_members WHERE profile_id = $1"), {m_fx.e});
  QVERIFY2(leave.ok && leave.affected == 1, qPrintable(leave.message));
}

// Writes and reads through public.profiles and checks the outcome in private.profiles, where the
// superuser sees the stored values.
void TstSqlIsolation::profilesShowCoMembersWithoutPin() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAsAdmin();
  // Gives each profile a PIN derived from its id, so a leaked or overwritten PIN can be traced to
  // its row.
  c.exec(QStringLiteral("UPDATE private.profiles SET screen_lock_pin = 'pbkdf2$' || id WHERE true"));

  c.actAs(m_fx.a);
  const PgResult seen =
      c.exec(QStringLiteral("SELECT id, screen_lock_pin IS NOT NULL FROM public.profiles ORDER BY email"));
  QVERIFY2(seen.ok, qPrintable(seen.message));
  // The PIN shows as present only on the caller's own row, although all three rows have one
  // stored.
  QCOMPARE(seen.rows,
           (QList<QStringList>{
               {m_fx.a, QStringLiteral("t")}, {m_fx.d, QStringLiteral("f")}, {m_fx.e, QStringLiteral("f")}}));
  // The owner edits their own settings; e-mail and terms stay as recorded.
  const PgResult mine =
      c.exec(QStringLiteral("UPDATE public.profiles SET full_name = 'Ana Lima', screen_lock_pin = '1234', "
                            "email = 'forged@example.com', terms_accepted_version = 'x' WHERE id = $1"),
             {m_fx.a});
  // The update succeeds with one row even though it names protected columns; the next query shows
  // that their new values were ignored, not refused.
  QVERIFY2(mine.ok && mine.affected == 1, qPrintable(mine.message));
  const PgResult stored =
      c.exec(QStringLiteral(
                 "SELECT full_name, screen_lock_pin, email, terms_accepted_version FROM public.profiles WHERE id = $1"),
             {m_fx.a});
  QCOMPARE(stored.rows.value(0), (QStringList{QStringLiteral("Ana Lima"), QStringLiteral("1234"),
                                              QStringLiteral("ana@example.com"), QStringLiteral("2026-06-22")}));
  // A co-member's profile is read-only, and its PIN never leaks through a write.
  const PgResult theirs =
      c.exec(QStringLiteral("UPDATE public.profiles SET full_name = 'Hacked', screen_lock_pin = NULL WHERE id = $1"),
             {m_fx.e});
  QVERIFY2(theirs.ok, qPrintable(theirs.message));
  // No error, but no row either: the co-member's row can be read and not updated.
  QCOMPARE(theirs.affected, 0);
  // The wizard's upsert merges into the caller's own row.
  const PgResult upsert = c.exec(
      QStringLiteral("INSERT INTO public.profiles (id, full_name, onboarding_completed) VALUES ($1, 'Ana L.', true) "
                     "ON CONFLICT (id) DO UPDATE SET full_name = EXCLUDED.full_name, "
                     "onboarding_completed = EXCLUDED.onboarding_completed"),
      {m_fx.a});
  QVERIFY2(upsert.ok, qPrintable(upsert.message));
  c.actAsAdmin();
  const PgResult base = c.exec(QStringLiteral("SELECT full_name, onboarding_completed, screen_lock_pin FROM "
                                              "private.profiles WHERE id = $1 OR id = $2 ORDER BY email"),
                               {m_fx.a, m_fx.e});
  // The caller's PIN survives an upsert that did not mention it, and the co-member's row still
  // holds the PIN set at the start.
  QCOMPARE(base.rows, (QList<QStringList>{{QStringLiteral("Ana L."), QStringLiteral("t"), QStringLiteral("1234")},
                                          {QString(), QStringLiteral("f"), QStringLiteral("pbkdf2$") + m_fx.e}}));
  // Someone with no workspace sees only themselves.
  c.actAs(m_fx.x);
  QCOMPARE(c.exec(QStringLiteral("SELECT id FROM public.profiles")).rows, (QList<QStringList>{{m_fx.x}}));
  QCOMPARE(
      c.attempt(QStringLiteral("INSERT INTO public.profiles (id, full_name) VALUES ($1, 'Outro')"), {m_fx.b}).sqlstate,
      QStringLiteral("42501"));
}

void TstSqlIsolation::supportTicketRefsArePerUser() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.a);
  // Shared by three calls below. The conflict target is the pair of issue key and user, so the
  // same user repeating a key is a quiet no-op with zero rows.
  const QString insert = QStringLiteral(
      "INSERT INTO public.support_ticket_refs (issue_key, user_id, workspace_id, type, summary) "
      "VALUES ($1, $2, $3, 'bug', 'Erro') ON CONFLICT (issue_key, user_id) DO NOTHING");
  QVERIFY(c.attempt(insert, {QStringLiteral("SUP-1"), m_fx.a, m_fx.w1.id}).ok);
  QCOMPARE(c.attempt(insert, {QStringLiteral("SUP-1"), m_fx.a, m_fx.w1.id}).affected, 0);
  // Naming another user as the reference's owner is refused; the null QString sends a NULL
  // workspace, so no workspace rule is involved.
  QCOMPARE(c.attempt(insert, {QStringLiteral("SUP-2"), m_fx.b, QString()}).sqlstate, QStringLiteral("42501"));
  // Only the support proxy marks a reference verified.
  QCOMPARE(
      c.attempt(QStringLiteral(
                    "INSERT INTO public.support_ticket_refs (issue_key, type, verified) VALUES ('SUP-3', 'bug', true)"))
          .sqlstate,
      QStringLiteral("42501"));
  QCOMPARE(c.attempt(QStringLiteral("UPDATE public.support_ticket_refs SET verified = true")).sqlstate,
           QStringLiteral("42501"));
  c.actAs(m_fx.b);
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.support_ticket_refs")).value(), QStringLiteral("0"));
  c.actAs(m_fx.a);
  // Only the first insert left a row, and it is still unverified after the refused attempts.
  QCOMPARE(c.exec(QStringLiteral("SELECT issue_key, verified FROM public.support_ticket_refs")).rows,
           (QList<QStringList>{{QStringLiteral("SUP-1"), QStringLiteral("f")}}));
}

// Runs on QCoreApplication, so no display is needed. The .moc include below supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSqlIsolation)
#include "sql_isolation_test.moc"
