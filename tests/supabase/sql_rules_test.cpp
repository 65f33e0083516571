// Row rules the triggers keep: member limit, cross-workspace references, creators and
// clocks taken from the server, immovable rows, delete guards, the workspace cascade.
#include "sql_fixture.h"

#include <QtTest>

// Checks against a scratch PostgreSQL database that forbidden writes fail with the expected
// SQLSTATE and that values a client may not choose are replaced. initTestCase fills the database,
// connection and fixture which the later slots share. A slot that writes opens a transaction,
// picks a role with actAs or actAsAdmin, runs SQL through exec or attempt and compares the
// PgResult. Its Rollback then discards the writes, so slots do not depend on each other's order.
// SQL with placeholders in braces goes through m_fx.render, which is given the workspace whose ids
// it fills in.
class TstSqlRules : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void memberLimit();
  // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
  // so both names have to change together.
  void crossWorkspaceReferences_data();
  void crossWorkspaceReferences();
  void creatorsAndClocksComeFromTheServer();
  void rowsStayInTheirWorkspace();
  void deleteGuards_data();
  void deleteGuards();
  void fieldsFollowTheirTypes();
  void storedValuesAreChecked_data();
  void storedValuesAreChecked();
  void workspaceDeletionCascades();
  void everyForeignKeyIsIndexed();
  void signUpCreatesTheProfile();

 private:
  // Declared before m_conn, so the connection is destroyed first even without cleanupTestCase:
  // members go in reverse order of declaration.
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  // Filled once by openFixtureDb and only read afterwards. Since the slots roll their writes back,
  // the ids in it stay valid from one slot to the next.
  Fixture m_fx;
};

// Qt Test runs no test slot once this one fails, so a database that cannot be opened shows up as
// one error with its text and not as a failure of each slot.
void TstSqlRules::initTestCase() {
  QString error;
  QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
}

void TstSqlRules::cleanupTestCase() {
  // The connection goes before the database, since PostgreSQL refuses to drop a database that
  // still has a session open.
  m_conn.reset();
  m_db.reset();
}

namespace {
// Ends the transaction on every way out of a slot. QVERIFY2 and QCOMPARE return from the function
// when they fail, so a plain ROLLBACK at the end would be jumped over and the writes would reach
// the next slot. Declare it right after BEGIN; it holds only a reference, so the connection must
// outlive it.
struct Rollback {
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};
// Compared word for word in crossWorkspaceReferences, so a change to the trigger's text has to be
// made here too.
const QString kOtherWorkspace = QStringLiteral("Referência a registro de outro workspace.");
}  // namespace

// Both refusals rest on the same count: W2 starts with two members, the loop adds three, and 2 + 3
// = 5 is still accepted. The sixth user is refused, and now that the workspace is full, so is a
// new invite.
void TstSqlRules::memberLimit() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  // W2 has two members: three more reach the limit of five.
  for (int i = 0; i < 3; ++i) {
    const QString u = createUser(c, QStringLiteral("extra%1@example.com").arg(i));
    const PgResult r =
        c.exec(QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id) VALUES ($1, $2)"),
               {m_fx.w2.id, u});
    QVERIFY2(r.ok, qPrintable(r.message));
  }
  const QString sixth = createUser(c, QStringLiteral("sixth@example.com"));
  // PostgreSQL aborts the whole transaction on an error unless a savepoint catches it. The invite
  // check below therefore relies on attempt leaving the transaction usable; otherwise it would
  // read 25P02 instead of P0002.
  const PgResult over =
      c.attempt(QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id) VALUES ($1, $2)"),
                {m_fx.w2.id, sixth});
  QCOMPARE(over.sqlstate, QStringLiteral("P0002"));
  QCOMPARE(over.message, QStringLiteral("Este workspace atingiu o limite máximo de 5 membros."));
  // A full workspace hands out no more invites.
  c.actAs(m_fx.b);
  const PgResult invite =
      c.attempt(QStringLiteral("INSERT INTO public.workspace_invites (workspace_id, code) VALUES ($1, $2)"),
                {m_fx.w2.id, randomInviteCode()});
  // The same code as for the sixth member ties this refusal to the limit: a missing permission
  // would give 42501 and a malformed code 23514.
  QCOMPARE(invite.sqlstate, QStringLiteral("P0002"));
}

// Each row carries one id from W2 and otherwise points to W1, so the refusal has to come from that
// id. In the first row {ws} becomes W1's id, while entity_id becomes the id of W2's
// custom_entities row. The UPDATE rows change an existing W1 row, which covers later edits as well
// as inserts.
void TstSqlRules::crossWorkspaceReferences_data() {
  QTest::addColumn<QString>("sql");
  // {ws} and the W1 ids are the caller's; W2's ids come as {other:<table>}.
  QTest::newRow("tag of another type")
      << "INSERT INTO public.tags (entity_id, workspace_id) VALUES ({other:custom_entities}, {ws})";
  QTest::newRow("record of another type")
      << "INSERT INTO public.entity_instances (workspace_id, template_id) VALUES ({ws}, {other:custom_entities})";
  // No workspace_id is sent here: the mismatch lies between W1's type and W2's tag.
  QTest::newRow("record with another tag")
      << "INSERT INTO public.entity_instances (template_id, tag_id) VALUES ({custom_entities}, {other:tags})";
  QTest::newRow("record moved to another client") << "UPDATE public.entity_instances SET client_instance_id = "
                                                     "{other:entity_instances} WHERE id = {entity_instances}";
  QTest::newRow("field referencing another type")
      << "INSERT INTO public.custom_fields (entity_id, referenced_entity_id) VALUES ({custom_entities}, "
         "{other:custom_entities})";
  QTest::newRow("stock of another record")
      << "INSERT INTO public.stock_entries (workspace_id, instance_id, quantity_added, prev_cost, strategy_used) "
         "VALUES ({ws}, {other:entity_instances}, 1, 0, 'manual')";
  QTest::newRow("transaction from another account")
      << "INSERT INTO public.financial_transactions (workspace_id, type, amount, due_date, from_account_id) VALUES "
         "({ws}, 'saida', 1, '2026-01-01', {other:financial_accounts})";
  QTest::newRow("transaction of another document") << "UPDATE public.financial_transactions SET source_document_id = "
                                                      "{other:entity_instances} WHERE id = {financial_transactions}";
  QTest::newRow("subcategory of another category")
      << "INSERT INTO public.financial_subcategories (workspace_id, category_id, name) VALUES ({ws}, "
         "{other:financial_categories}, 'x')";
  QTest::newRow("event in another category")
      << "INSERT INTO public.calendar_events (workspace_id, start_time, end_time, category_id) VALUES ({ws}, now(), "
         "now(), {other:calendar_categories})";
  QTest::newRow("event child of another event")
      << "UPDATE public.calendar_events SET parent_event_id = {other:calendar_events} WHERE id = {calendar_events}";
  QTest::newRow("source on another field")
      << "INSERT INTO public.calendar_entity_sources (workspace_id, template_id, date_field_id, display_name) VALUES "
         "({ws}, {custom_entities}, {other:custom_fields}, 'x')";
  QTest::newRow("run of another workflow")
      << "INSERT INTO public.workflow_executions (workspace_id, workflow_id) VALUES ({ws}, {other:workflows})";
  QTest::newRow("note on another record")
      << "INSERT INTO public.entity_notes (workspace_id, instance_id) VALUES ({ws}, {other:entity_instances})";
  QTest::newRow("template of another type") << "INSERT INTO public.message_templates (workspace_id, name, "
                                               "entity_template_id) VALUES ({ws}, 'x', {other:custom_entities})";
}

void TstSqlRules::crossWorkspaceReferences() {
  QFETCH(QString, sql);
  // Static, so the pattern is compiled once for all rows. The capture takes lower-case letters and
  // underscores; a table name with a digit would not match, and its placeholder would stay in the
  // SQL.
  static const QRegularExpression other(QStringLiteral("\\{other:([a-z_]+)\\}"));
  QRegularExpressionMatch m;
  // Matches anew after each replacement, because the literal differs in length from the
  // placeholder and older offsets would be off. The W2 ids have to go in here, as render is given
  // only W1 below. Example: {other:tags} captures tags, and the literal for W2's tag id takes its
  // place.
  while ((m = other.match(sql)).hasMatch())
    sql.replace(m.capturedStart(), m.capturedLength(), sqlLiteral(m_fx.w2.rows.value(m.captured(1))));
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  // The owner of both would pass row-level security: only the trigger stops the mix.
  c.actAsAdmin();
  // Lasts until the rollback. It brings W2 from two members to three, below the limit of five, so
  // the limit rule does not get in the way.
  c.exec(
      QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES ($1, $2, 'admin')"),
      {m_fx.w2.id, m_fx.a});
  c.actAs(m_fx.a);
  const PgResult r = c.attempt(m_fx.render(sql, m_fx.w1));
  QCOMPARE(r.sqlstate, QStringLiteral("23514"));
  // A plain CHECK constraint also answers 23514, so the message is what ties the refusal to the
  // workspace rule.
  QCOMPARE(r.message, kOtherWorkspace);
}

// Works as e throughout, while the statements claim {owner} as creator and a date in 2001 as
// clock. RETURNING shows what was really stored: e's id where the server stamps the creator, and t
// where the stored time is later than 2020-01-01. Had the sent date survived, the comparison would
// give f.
void TstSqlRules::creatorsAndClocksComeFromTheServer() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.e);
  const QString old = QStringLiteral("2001-02-03T04:05:06Z");
  // arg fills in %1 first and render then handles the braces; the two notations do not clash.
  const PgResult ev = c.exec(m_fx.render(
      QStringLiteral("INSERT INTO public.calendar_events (workspace_id, start_time, end_time, created_by, updated_at) "
                     "VALUES ({ws}, now(), now(), {owner}, '%1') RETURNING created_by, updated_at > '2020-01-01'")
          .arg(old),
      m_fx.w1));
  QVERIFY2(ev.ok, qPrintable(ev.message));
  QCOMPARE(ev.rows.value(0), (QStringList{m_fx.e, QStringLiteral("t")}));
  // The edit comes from e, yet the result is a: an update must not stamp the editor as creator the
  // way the insert above does.
  const PgResult keep =
      c.exec(QStringLiteral(
                 "UPDATE public.calendar_events SET created_by = $1, title = 'x' WHERE id = $2 RETURNING created_by"),
             {m_fx.a, m_fx.w1.rows.value(QStringLiteral("calendar_events"))});
  QCOMPARE(keep.value(), m_fx.a);  // the fixture's creator stays
  const PgResult hist = c.exec(m_fx.render(
      QStringLiteral(
          "INSERT INTO public.transaction_history (transaction_id, workspace_id, action, changed_by_id, changed_at) "
          "VALUES (1, {ws}, 'deleted', {owner}, '%1') RETURNING changed_by_id, changed_at > '2020-01-01'")
          .arg(old),
      m_fx.w1));
  // A failed insert returns no rows, and rows.value(0) is then an empty list, so this comparison
  // also catches a refusal without a separate check on ok.
  QCOMPARE(hist.rows.value(0), (QStringList{m_fx.e, QStringLiteral("t")}));
  const PgResult note =
      c.exec(m_fx.render(QStringLiteral("INSERT INTO public.entity_notes (workspace_id, instance_id, created_by) "
                                        "VALUES ({ws}, {entity_instances}, {owner}) RETURNING created_by"),
                         m_fx.w1));
  QCOMPARE(note.value(), m_fx.e);
  // One arg call fills both %1 marks, so start and end are sent with the same old date and each
  // must be replaced.
  const PgResult run = c.exec(m_fx.render(
      QStringLiteral(
          "INSERT INTO public.workflow_executions (workspace_id, started_at, completed_at) VALUES ({ws}, '%1', '%1') "
          "RETURNING started_at > '2020-01-01', completed_at > '2020-01-01'")
          .arg(old),
      m_fx.w1));
  QCOMPARE(run.rows.value(0), (QStringList{QStringLiteral("t"), QStringLiteral("t")}));
  // %1 is put into the text by arg, whereas $1 is bound to the record's id. The client may set the
  // flag, but the time sent beside it must give way to the server's.
  const PgResult fin =
      c.exec(QStringLiteral("UPDATE public.entity_instances SET is_finalized = true, finalized_at = '%1' WHERE id = $1 "
                            "RETURNING finalized_at > '2020-01-01'")
                 .arg(old),
             {m_fx.w1.rows.value(QStringLiteral("entity_instances"))});
  QCOMPARE(fin.value(), QStringLiteral("t"));
  const PgResult arch =
      c.exec(QStringLiteral("UPDATE public.workflows SET is_archived = true, archived_at = '%1' WHERE id = $1 "
                            "RETURNING archived_at > '2020-01-01'")
                 .arg(old),
             {m_fx.w1.rows.value(QStringLiteral("workflows"))});
  QCOMPARE(arch.value(), QStringLiteral("t"));
}

void TstSqlRules::rowsStayInTheirWorkspace() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  // Superusers bypass row-level security, so a refusal under this role has to come from a trigger
  // or constraint and not from a policy.
  c.actAsAdmin();
  const QString id = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  QCOMPARE(
      c.attempt(QStringLiteral("UPDATE public.custom_entities SET workspace_id = $1 WHERE id = $2"), {m_fx.w2.id, id})
          .sqlstate,
      QStringLiteral("23514"));
  // Re-sending the same workspace is an ordinary update.
  c.actAs(m_fx.e);
  const PgResult same =
      c.attempt(QStringLiteral("UPDATE public.custom_entities SET workspace_id = $1, name = 'x' WHERE id = $2"),
                {m_fx.w1.id, id});
  // An update whose row is hidden by a policy succeeds with zero rows, so ok alone would not prove
  // that the row was reached.
  QVERIFY2(same.ok && same.affected == 1, qPrintable(same.message));
}

// The setup has rights the owner lacks: setting is_system is accepted as setup for the system
// calendar, while the same statement as attempt in the last row is refused. The codes differ by
// reason: 42501 for a protected row or flag, 23503 where another type still refers to the row.
void TstSqlRules::deleteGuards_data() {
  QTest::addColumn<QString>("setup");    // run as superuser
  QTest::addColumn<QString>("attempt");  // run as the owner of W1
  QTest::addColumn<QString>("sqlstate");
  QTest::addColumn<QString>("message");
  QTest::newRow("required type")
      << "UPDATE public.custom_entities SET is_deletable = false WHERE id = {custom_entities}"
      << "DELETE FROM public.custom_entities WHERE id = {custom_entities}"
      << "42501"
      << "Este objeto é obrigatório e não pode ser apagado.";
  QTest::newRow("required type made deletable")
      << "UPDATE public.custom_entities SET is_deletable = false WHERE id = {custom_entities}"
      << "UPDATE public.custom_entities SET is_deletable = true WHERE id = {custom_entities}"
      << "42501"
      << "Este objeto é obrigatório e não pode ser apagado.";
  // The CTE creates a second type and hands its id to the field insert, so one setup statement
  // does both. The message must name the field Cliente and the type Pedidos that owns it, not the
  // type being deleted.
  QTest::newRow("type used by another type")
      << "WITH t AS (INSERT INTO public.custom_entities (workspace_id, name) VALUES ({ws}, 'Pedidos') RETURNING id) "
         "INSERT INTO public.custom_fields (entity_id, name, referenced_entity_id) SELECT id, 'Cliente', "
         "{custom_entities} FROM t"
      << "DELETE FROM public.custom_entities WHERE id = {custom_entities}"
      << "23503"
      << "Este tipo é usado pelo campo Cliente do tipo Pedidos.";
  QTest::newRow("system calendar")
      << "UPDATE public.calendar_categories SET is_system = true WHERE id = {calendar_categories}"
      << "DELETE FROM public.calendar_categories WHERE id = {calendar_categories}"
      << "42501"
      << "A categoria do sistema não pode ser excluída.";
  // Nothing to prepare, but deleteGuards executes and checks a setup for each row, so this one
  // gets a query that changes nothing.
  QTest::newRow("system flag")
      << "SELECT 1"
      << "UPDATE public.calendar_categories SET is_system = true WHERE id = {calendar_categories}"
      << "42501"
      << "A categoria do sistema não pode ser alterada.";
}

void TstSqlRules::deleteGuards() {
  QFETCH(QString, setup);
  QFETCH(QString, attempt);
  QFETCH(QString, sqlstate);
  QFETCH(QString, message);
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAsAdmin(m_fx.a);
  const PgResult s = c.exec(m_fx.render(setup, m_fx.w1));
  // Stops here if the preparation failed; the attempt would otherwise run in an aborted
  // transaction and report a misleading 25P02.
  QVERIFY2(s.ok, qPrintable(s.message));
  c.actAs(m_fx.a);
  const PgResult r = c.attempt(m_fx.render(attempt, m_fx.w1));
  QCOMPARE(r.sqlstate, sqlstate);
  QCOMPARE(r.message, message);
}

// Follows values the database derives from related rows. The new field refers to the very type it
// belongs to, so one id serves both columns. It sends no workspace and a wrong type name, and must
// get W1 and Clientes back. Renaming the type to Contatos must then reach the copy stored in the
// field.
void TstSqlRules::fieldsFollowTheirTypes() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.e);
  const PgResult f = c.exec(m_fx.render(
      QStringLiteral(
          "INSERT INTO public.custom_fields (entity_id, name, type, referenced_entity_id, referenced_entity) "
          "VALUES ({custom_entities}, 'Indicado por', 'relacionamento', {custom_entities}, 'stale') RETURNING id, "
          "workspace_id, referenced_entity"),
      m_fx.w1));
  QVERIFY2(f.ok, qPrintable(f.message));
  QCOMPARE(f.value(0, 1), m_fx.w1.id);
  QCOMPARE(f.value(0, 2), QStringLiteral("Clientes"));
  c.exec(QStringLiteral("UPDATE public.custom_entities SET name = 'Contatos' WHERE id = $1"),
         {m_fx.w1.rows.value(QStringLiteral("custom_entities"))});
  QCOMPARE(
      c.exec(QStringLiteral("SELECT referenced_entity FROM public.custom_fields WHERE id = $1"), {f.value()}).value(),
      QStringLiteral("Contatos"));
  // Guests take their event's workspace.
  const PgResult g =
      c.exec(m_fx.render(QStringLiteral("INSERT INTO public.calendar_event_attendees (event_id, name, workspace_id) "
                                        "VALUES ({calendar_events}, 'Caio', NULL) RETURNING workspace_id"),
                         m_fx.w1));
  // NULL was sent outright, so a column default cannot have supplied this value: PostgreSQL
  // applies defaults to omitted columns, not to an explicit NULL.
  QCOMPARE(g.value(), m_fx.w1.id);
}

// The codes are PostgreSQL's own: 23514 for a failed check, 23502 for NULL in a required column,
// 23505 for a duplicate. The rows about duplicates insert both copies in one statement, so they
// need no preparation.
void TstSqlRules::storedValuesAreChecked_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("sqlstate");
  QTest::newRow("recurrence every 0") << "INSERT INTO public.calendar_recurrence_rules (workspace_id, frequency, "
                                         "\"interval\") VALUES ({ws}, 'DAILY', 0)"
                                      << "23514";
  QTest::newRow("weekday 7") << "INSERT INTO public.calendar_recurrence_rules (workspace_id, frequency, by_days) "
                                "VALUES ({ws}, 'WEEKLY', '{1,7}')"
                             << "23514";
  // The upper bound is exclusive: exactly 100 is already refused. fee_type is left to its default
  // here, unlike in the negative fee row.
  QTest::newRow("fee of 100 %")
      << "INSERT INTO public.workspace_fees (workspace_id, name, value) VALUES ({ws}, 'x', 100)"
      << "23514";
  QTest::newRow("fee without name")
      << "INSERT INTO public.workspace_fees (workspace_id, name, value) VALUES ({ws}, NULL, 1)"
      << "23502";
  QTest::newRow("negative fee")
      << "INSERT INTO public.workspace_fees (workspace_id, name, value, fee_type) VALUES ({ws}, 'x', -1, 'fixo')"
      << "23514";
  // 4294967296 is 2^32, one more than 0xFFFFFFFF, the largest value four 8-bit channels can hold.
  QTest::newRow("colour above ARGB")
      << "INSERT INTO public.tags (entity_id, workspace_id, color_value) VALUES ({custom_entities}, {ws}, 4294967296)"
      << "23514";
  QTest::newRow("null archive flag")
      << "INSERT INTO public.workflows (workspace_id, name, is_archived) VALUES ({ws}, 'x', NULL)"
      << "23502";
  QTest::newRow("duplicate document number") << "INSERT INTO public.entity_instances (template_id, document_number) "
                                                "VALUES ({custom_entities}, 7), ({custom_entities}, 7)"
                                             << "23505";
  QTest::newRow("second client type") << "INSERT INTO public.custom_entities (workspace_id, system_code) VALUES ({ws}, "
                                         "'CLIENTE_PADRAO'), ({ws}, 'CLIENTE_PADRAO')"
                                      << "23505";
  QTest::newRow("second system calendar") << "INSERT INTO public.calendar_categories (workspace_id, name, is_system) "
                                             "VALUES ({ws}, 'a', true), ({ws}, 'b', true)"
                                          << "23505";
  QTest::newRow("second default header")
      << "INSERT INTO public.company_profiles (workspace_id, is_default) VALUES ({ws}, true), ({ws}, true)"
      << "23505";
  // The end lies one day before the start. Equal times are allowed, as other slots insert events
  // with now() for both, and now() does not move within a transaction.
  QTest::newRow("event ending before it starts") << "INSERT INTO public.calendar_events (workspace_id, start_time, "
                                                    "end_time) VALUES ({ws}, '2026-01-02Z', '2026-01-01Z')"
                                                 << "23514";
  QTest::newRow("invite code outside the alphabet")
      << "INSERT INTO public.workspace_invites (workspace_id, code) VALUES ({ws}, 'ABCDEF1O')"
      << "23514";
  QTest::newRow("ticket key") << "INSERT INTO public.support_ticket_refs (issue_key, type) VALUES ('sup-1', 'bug')"
                              << "23514";
}

void TstSqlRules::storedValuesAreChecked() {
  QFETCH(QString, sql);
  QFETCH(QString, sqlstate);
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAs(m_fx.a);
  const PgResult r = c.attempt(m_fx.render(sql, m_fx.w1));
  // Only the code is compared, because the text of PostgreSQL's built-in constraint errors depends
  // on the server's language setting.
  QCOMPARE(r.sqlstate, sqlstate);
}

// deleteGuards shows that some of these rows cannot be deleted directly, yet they must go when
// their workspace does. The setup therefore combines a protected type, a system category, a type
// used by another type, a record that is its own client and an event with a child. Afterwards W1's
// count must be zero in each listed table and W2's counts unchanged.
void TstSqlRules::workspaceDeletionCascades() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAsAdmin(m_fx.a);
  // Everything the guards and foreign keys could trip over mid-cascade.
  for (const QString& sql :
       {QStringLiteral("UPDATE public.custom_entities SET is_deletable = false WHERE id = {custom_entities}"),
        QStringLiteral("UPDATE public.calendar_categories SET is_system = true WHERE id = {calendar_categories}"),
        QStringLiteral(
            "WITH t AS (INSERT INTO public.custom_entities (workspace_id, name) VALUES ({ws}, 'Pedidos') RETURNING id) "
            "INSERT INTO public.custom_fields (entity_id, name, referenced_entity_id) SELECT id, 'Cliente', "
            "{custom_entities} FROM t"),
        QStringLiteral("UPDATE public.entity_instances SET workflow_execution_id = {workflow_executions}, "
                       "client_instance_id = id WHERE id = {entity_instances}"),
        QStringLiteral("INSERT INTO public.calendar_events (workspace_id, start_time, end_time, parent_event_id) "
                       "VALUES ({ws}, now(), now(), {calendar_events})")}) {
    const PgResult r = c.exec(m_fx.render(sql, m_fx.w1));
    QVERIFY2(r.ok, qPrintable(r.message));
  }
  QString counts = QStringLiteral("SELECT ");
  QStringList parts;
  // Builds one scalar subquery per table and joins them into a single SELECT, so one row holds all
  // counts and one bound $1 selects the workspace. A table missing from workspaceTables is not
  // counted, so new tables belong in that list.
  for (const TableSpec& s : workspaceTables())
    parts << QStringLiteral("(SELECT count(*) FROM public.%1 WHERE %2 = $1)").arg(s.table, s.wsColumn);
  counts += parts.join(QLatin1String(", "));
  const PgResult otherBefore = c.exec(counts, {m_fx.w2.id});
  const PgResult del = c.exec(QStringLiteral("DELETE FROM public.workspaces WHERE id = $1"), {m_fx.w1.id});
  QVERIFY2(del.ok && del.affected == 1, qPrintable(del.message));
  const PgResult left = c.exec(counts, {m_fx.w1.id});
  QVERIFY(left.ok);
  // Values arrive as text, hence the string 0. The expected list takes its length from parts and
  // so follows the table list.
  QCOMPARE(left.rows.value(0), QStringList(parts.size(), QStringLiteral("0")));
  QCOMPARE(c.exec(counts, {m_fx.w2.id}).rows, otherBefore.rows);
  // People stay: only their membership went with the workspace.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM private.profiles WHERE id IN ($1, $2, $3)"), {m_fx.a, m_fx.d, m_fx.e})
          .value(),
      QStringLiteral("3"));
}

// Looks for foreign keys whose first column does not lead any index. conkey counts from 1 and
// indkey from 0, so both subscripts mean the first column. Example: an index on (workspace_id,
// category_id) serves a key on workspace_id but not one on category_id, which needs its own. For a
// key of several columns only the first is examined.
void TstSqlRules::everyForeignKeyIsIndexed() {
  // Cascades and the embeds' joins look rows up by these columns.
  const PgResult r = m_conn->exec(QStringLiteral(
      "SELECT c.conrelid::regclass || '.' || a.attname FROM pg_constraint c "
      "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
      "WHERE c.contype = 'f' AND c.connamespace IN ('public'::regnamespace, 'private'::regnamespace) "
      "AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.conrelid AND i.indkey[0] = c.conkey[1])"));
  QVERIFY2(r.ok, qPrintable(r.message));
  // The message names just the first offender as table.column; more may follow once it has its
  // index.
  QVERIFY2(r.rows.isEmpty(), qPrintable(QStringLiteral("foreign key without index: ") + r.value()));
}

// No statement here inserts a profile: each one read below has to result from the new row in
// auth.users.
void TstSqlRules::signUpCreatesTheProfile() {
  PgConn& c = *m_conn;
  c.exec(QStringLiteral("BEGIN"));
  Rollback rollback{c};
  c.actAsAdmin();
  const QString good = createUser(c, QStringLiteral("nova@example.com"));
  // Joining with || yields NULL as soon as one part is NULL, so this single comparison also shows
  // that all three columns are filled. The text of the time depends on the session's time zone;
  // +00 needs it to be UTC.
  QCOMPARE(c.exec(QStringLiteral("SELECT email || ' ' || terms_accepted_version || ' ' || terms_accepted_at FROM "
                                 "private.profiles WHERE id = $1"),
                  {good})
               .value(),
           QStringLiteral("nova@example.com 2026-06-22 2026-06-22 10:00:00+00"));
  // Malformed metadata never fails a sign-up.
  const PgResult odd = c.exec(QStringLiteral(
      "INSERT INTO auth.users (id, email, raw_user_meta_data) VALUES (gen_random_uuid(), 'odd@example.com', "
      "'{\"terms_accepted_at\": \"ontem\", \"terms_accepted_version\": 7}') RETURNING id"));
  QVERIFY2(odd.ok, qPrintable(odd.message));
  // The JSON number 7 is kept as the text 7, while ontem cannot be read as a time and becomes
  // NULL. Without coalesce that NULL would swallow the version as well.
  QCOMPARE(c.exec(QStringLiteral("SELECT terms_accepted_version || '/' || coalesce(terms_accepted_at::text, 'null') "
                                 "FROM private.profiles WHERE id = $1"),
                  {odd.value()})
               .value(),
           QStringLiteral("7/null"));
  // The profile's address is a copy, so a later change in auth.users has to reach it too.
  c.exec(QStringLiteral("UPDATE auth.users SET email = 'nova.lima@example.com' WHERE id = $1"), {good});
  QCOMPARE(c.exec(QStringLiteral("SELECT email FROM private.profiles WHERE id = $1"), {good}).value(),
           QStringLiteral("nova.lima@example.com"));
}

// Runs without a GUI application object. The .moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSqlRules)
#include "sql_rules_test.moc"
