// The remote procedures: numbering under concurrency, joining by code, deleting a
// workspace or an account, onboarding state, default categories, and the atomic writes.
#include "sql_fixture.h"

#include <libpq-fe.h>
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <set>

namespace {

// Ends the transaction opened by begin() on each way out, including the early return of a failed
// check macro. Holds a reference, so the connection must outlive it.
struct Rollback {
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};

// Trigger function that always fails with a recognisable message. allOrNothing creates it inside
// its transaction and attaches it at a chosen point in a procedure's work.
const QString kTripwire = QStringLiteral(
    "CREATE FUNCTION public.test_tripwire() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN RAISE EXCEPTION USING ERRCODE = 'XX001', MESSAGE = 'tripwire'; END $$");

// Every row of both workspaces (and the auth users), as text: equal before and after means
// nothing changed.
QString stateDigest(PgConn& c) {
  // Each table is aggregated in sorted order, so physical row order does not affect the hash.
  // coalesce matters because concat_ws skips nulls: without it an empty table would vanish from
  // the input instead of leaving an empty slot. Callers switch to the superuser first, or row
  // policies would hide part of the state.
  QStringList parts;
  for (const TableSpec& s : workspaceTables())
    parts << QStringLiteral("(SELECT coalesce(string_agg(t::text, '|' ORDER BY t::text), '') FROM public.%1 t)")
                 .arg(s.table);
  parts << QStringLiteral("(SELECT string_agg(u.id::text, '|' ORDER BY u.id) FROM auth.users u)")
        << QStringLiteral("(SELECT coalesce(string_agg(p::text, '|' ORDER BY p::text), '') FROM private.profiles p)");
  return c.exec(QStringLiteral("SELECT md5(concat_ws('#', %1))").arg(parts.join(QLatin1String(", ")))).value();
}

// Counts the UPDATEs of public.`table` in this transaction only, per statement or per row
// written (`each`), in the setting test.updates.
bool countUpdates(PgConn& c, const QString& table, const char* each) {
  // The trigger adds one to a transaction-local setting; nullif and coalesce let the first call
  // start from 0 when the setting is missing or empty. Both the function and the trigger disappear
  // with the rollback. It has to run as a role that may create them, so callers invoke it before
  // switching to a user.
  return c.exec(QStringLiteral("CREATE FUNCTION public.test_count_updates() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "PERFORM set_config('test.updates', (coalesce(nullif(current_setting('test.updates', "
                               "true), ''), '0')::int + 1)::text, true); RETURN NULL; END $$"))
             .ok &&
         c.exec(QStringLiteral("CREATE TRIGGER test_count_updates AFTER UPDATE ON public.%1 FOR EACH %2 "
                               "EXECUTE FUNCTION public.test_count_updates()")
                    .arg(table, QLatin1String(each)))
             .ok;
}

}  // namespace

// One scratch database, connection and fixture serve all the tests. Most run between begin() and
// Rollback and leave nothing behind. The two concurrency tests cannot, because other sessions see
// only committed rows, so they write for real and one of them cleans up after itself.
class TstSqlProcedures : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void callableByUsersOnly();
  void requireSignedInCaller_data();
  void requireSignedInCaller();
  void allocateDocumentNumberUnderConcurrency();
  void allocateDocumentNumberErrors();
  void allocateSharedDocumentNumber();
  void joinWorkspaceByCode_data();
  void joinWorkspaceByCode();
  void memberLimitHoldsUnderConcurrentJoins();
  void deleteWorkspace();
  void deleteAccount();
  void onboarding();
  void recordCountsByType();
  void seedDefaultFinancialCategories();
  void writeOffStock();
  void writeOffStockUpdatesInOneStatement_data();
  void writeOffStockUpdatesInOneStatement();
  void recordStockMovement_data();
  void recordStockMovement();
  void setDefaultCompanyProfile();
  void deleteCustomFieldsRealignsRecords();
  void changeFieldOption_data();
  void changeFieldOption();
  void deleteWorkflowExecution();
  void replaceEventAttendees();
  void updateTransactionSeries_data();
  void updateTransactionSeries();
  void ledgerMonthRowsStayOnTheirIndexes();
  void allOrNothing_data();
  void allOrNothing();

 private:
  // Leaves a transaction open on the shared connection; the caller must put a Rollback on the
  // result straight away.
  PgConn& begin(const QString& uid);
  // Declared before the connection, so that the connection is destroyed first.
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  Fixture m_fx;
};

void TstSqlProcedures::initTestCase() {
  QString error;
  QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
}

void TstSqlProcedures::cleanupTestCase() {
  // Closes the shared connection before its database is dropped.
  m_conn.reset();
  m_db.reset();
}

PgConn& TstSqlProcedures::begin(const QString& uid) {
  // Must precede actAs, whose settings would otherwise end with the single statement that makes
  // them.
  m_conn->exec(QStringLiteral("BEGIN"));
  // An empty uid keeps the connection's own role, for tests that prepare data before acting as a
  // user.
  if (!uid.isEmpty()) m_conn->actAs(uid);
  return *m_conn;
}

// Compares the functions that signed-in users may execute with a fixed list, so a new procedure, a
// lost grant or an accidental one on a helper each fail here until the list is updated. anon must
// be able to execute none of them.
void TstSqlProcedures::callableByUsersOnly() {
  const PgResult r = m_conn->exec(
      QStringLiteral("SELECT p.proname, has_function_privilege('authenticated', p.oid, 'EXECUTE'), "
                     "has_function_privilege('anon', p.oid, 'EXECUTE') FROM pg_proc p "
                     "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' ORDER BY 1"));
  QStringList callable;
  for (const QStringList& row : r.rows) {
    QVERIFY2(row.value(2) == QLatin1String("f"), qPrintable(QStringLiteral("anon may call ") + row.value(0)));
    if (row.value(1) == QLatin1String("t")) callable << row.value(0);
  }
  // The list is in name order, as the query sorts it. change_field_option stands there twice
  // because the query returns one row per function and two functions share that name.
  QCOMPARE(callable,
           (QStringList{"allocate_document_number", "allocate_keyed_document_number", "allocate_shared_document_number",
                        "apply_workspace_template",
                        "change_field_option", "change_field_option", "create_calendar_event", "create_workflow_run",
                        "delete_account", "delete_custom_fields", "delete_workflow_execution", "delete_workspace",
                        "join_workspace_by_code", "ledger_account_balances", "ledger_month_figures", "ledger_month_rows",
                        "ledger_statement_opening", "ledger_top_movements", "ledger_year_figures", "onboarding_dismiss_task", "onboarding_set_checklist_dismissed",
                        "onboarding_set_manual", "onboarding_status", "record_counts_by_type",
                        "record_stock_movement",
                        "replace_event_attendees", "report_balance_before", "report_ledger_sources",
                        "save_record_changes", "seed_default_financial_categories",
                        "set_default_company_profile", "sync_workflow_run_steps",
                        "update_transaction_series", "write_off_stock"}));
  // Every function runs with an empty search path.
  const PgResult unpinned = m_conn->exec(QStringLiteral(
      "SELECT n.nspname || '.' || p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname IN ('public', 'private') AND NOT coalesce('search_path=\"\"' = ANY (p.proconfig), false)"));
  // A function without settings has a null proconfig, which coalesce turns into a miss, so it is
  // reported too.
  QVERIFY2(unpinned.ok, qPrintable(unpinned.message));
  QVERIFY2(unpinned.rows.isEmpty(), qPrintable(QStringLiteral("no fixed search_path: ") + unpinned.value()));
}

// One call per procedure. The arguments mostly name nothing that exists, yet the same
// authentication error is expected each time, so the identity check has to come before lookups and
// argument checks. A new procedure that needs a signed-in caller belongs here as well.
void TstSqlProcedures::requireSignedInCaller_data() {
  QTest::addColumn<QString>("call");
  QTest::newRow("allocate_document_number") << "SELECT public.allocate_document_number(1)";
  QTest::newRow("allocate_shared_document_number") << "SELECT public.allocate_shared_document_number('{1}')";
  QTest::newRow("join_workspace_by_code") << "SELECT public.join_workspace_by_code('ABCDEFGH')";
  QTest::newRow("delete_workspace") << "SELECT public.delete_workspace('x')";
  QTest::newRow("delete_account") << "SELECT public.delete_account()";
  QTest::newRow("onboarding_status") << "SELECT public.onboarding_status('x')";
  QTest::newRow("onboarding_set_manual") << "SELECT public.onboarding_set_manual('x', 'first_client', true)";
  QTest::newRow("onboarding_dismiss_task") << "SELECT public.onboarding_dismiss_task('x', 'first_client')";
  QTest::newRow("onboarding_set_checklist_dismissed") << "SELECT public.onboarding_set_checklist_dismissed('x')";
  QTest::newRow("seed_default_financial_categories") << "SELECT public.seed_default_financial_categories('x')";
  QTest::newRow("write_off_stock") << "SELECT public.write_off_stock('[]')";
  QTest::newRow("record_stock_movement") << "SELECT public.record_stock_movement(1, 'entrada', 1)";
  QTest::newRow("set_default_company_profile") << "SELECT public.set_default_company_profile('x')";
  QTest::newRow("delete_custom_fields") << "SELECT public.delete_custom_fields(1, '{1}')";
  QTest::newRow("change_field_option") << "SELECT public.change_field_option(1, 'a', 'b')";
  QTest::newRow("delete_workflow_execution") << "SELECT public.delete_workflow_execution(1)";
  QTest::newRow("replace_event_attendees") << "SELECT public.replace_event_attendees(1, '[]')";
  QTest::newRow("update_transaction_series") << "SELECT public.update_transaction_series('r', '{}')";
  QTest::newRow("ledger_month_figures") << "SELECT public.ledger_month_figures('x', 2025, 3)";
  QTest::newRow("ledger_year_figures") << "SELECT public.ledger_year_figures('x', 2025)";
  QTest::newRow("ledger_account_balances") << "SELECT * FROM public.ledger_account_balances('x')";
  QTest::newRow("ledger_statement_opening") << "SELECT public.ledger_statement_opening('x', 1, 2025, 3)";
  QTest::newRow("ledger_top_movements") << "SELECT * FROM public.ledger_top_movements('x', 2025)";
  QTest::newRow("report_ledger_sources") << "SELECT public.report_ledger_sources('x')";
  QTest::newRow("report_balance_before") << "SELECT public.report_balance_before('x', '2025-03-01')";
}

void TstSqlProcedures::requireSignedInCaller() {
  QFETCH(QString, call);
  // An empty uid, so no claims are set in this transaction.
  PgConn& c = begin({});
  Rollback rollback{c};
  // Takes the role without any claims: the grants let the call through, and the procedure itself
  // must notice that no user stands behind it.
  c.exec(QStringLiteral("SELECT set_config('role', 'authenticated', true)"));
  const PgResult r = c.attempt(call);
  // 28000 is invalid_authorization_specification, which tells a missing identity apart from 42501,
  // a known user without permission.
  QCOMPARE(r.sqlstate, QStringLiteral("28000"));
  QCOMPARE(r.message, QStringLiteral("Usuário não autenticado."));
}

// Fires 50 calls at once from separate sessions and expects the numbers 1 to 50, each handed out
// once. A single connection could not test this, since it runs its statements one after another.
void TstSqlProcedures::allocateDocumentNumberUnderConcurrency() {
  const QString type = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  // Runs outside a transaction on purpose: the other sessions must see the counter at 1. The
  // change therefore stays after the test, and later tests that depend on this counter set it
  // themselves.
  m_conn->exec(QStringLiteral("UPDATE public.custom_entities SET next_document_number = 1 WHERE id = $1"), {type});
  // These connections are open together with the shared one, so the server's connection limit has
  // to leave room for them.
  constexpr int kCallers = 50;
  std::vector<std::unique_ptr<PgConn>> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.push_back(std::make_unique<PgConn>(m_db->conninfo()));
    PgConn& c = *callers.back();
    QVERIFY2(c.isOpen(), qPrintable(c.error()));
    // Alternate the three members of W1.
    const QString uid = i % 3 == 0 ? m_fx.a : i % 3 == 1 ? m_fx.d : m_fx.e;
    // The last argument is false, so the settings last for the session; there is no surrounding
    // transaction to tie them to.
    c.exec(QStringLiteral(
               "SELECT set_config('request.jwt.claims', $1, false), set_config('role', 'authenticated', false)"),
           {QStringLiteral(R"({"sub":"%1","role":"authenticated"})").arg(uid)});
  }
  // Kept in named variables because values points into param and is reused for each send.
  const QByteArray sql = "SELECT public.allocate_document_number($1)";
  const QByteArray param = type.toUtf8();
  const char* values[] = {param.constData()};
  // All queries are sent before any answer is read, which lets the calls overlap on the server.
  // Reading each answer at once would run them in sequence.
  for (auto& c : callers)
    QVERIFY(PQsendQueryParams(c->raw(), sql.constData(), 1, nullptr, values, nullptr, nullptr, 0) == 1);
  // A set, so a number given to two callers is stored once and leaves the size below 50.
  std::set<int> numbers;
  for (auto& c : callers) {
    // libpq requires reading until a null result before a connection is free again; each result is
    // cleared here by hand.
    while (PGresult* res = PQgetResult(c->raw())) {
      if (PQresultStatus(res) == PGRES_TUPLES_OK) numbers.insert(atoi(PQgetvalue(res, 0, 0)));
      else qWarning("%s", PQresultErrorMessage(res));
      PQclear(res);
    }
  }
  // Fifty distinct numbers with minimum 1 and maximum 50 can only be 1 to 50 without a gap.
  QCOMPARE(int(numbers.size()), kCallers);
  QCOMPARE(*numbers.begin(), 1);
  QCOMPARE(*numbers.rbegin(), kCallers);
  // The stored counter is the next number to give, so after 50 calls it must read 51.
  QCOMPARE(m_conn->exec(QStringLiteral("SELECT next_document_number FROM public.custom_entities WHERE id = $1"), {type})
               .value(),
           QString::number(kCallers + 1));
}

// A type in a workspace the caller does not belong to gets the same answer as one that does not
// exist, so the error does not reveal that the id is real.
void TstSqlProcedures::allocateDocumentNumberErrors() {
  PgConn& c = begin(m_fx.b);
  Rollback rollback{c};
  // Another workspace's type looks absent.
  const PgResult r = c.attempt(QStringLiteral("SELECT public.allocate_document_number($1)"),
                               {m_fx.w1.rows.value(QStringLiteral("custom_entities"))});
  QCOMPARE(r.sqlstate, QStringLiteral("P0002"));
  QCOMPARE(r.message, QStringLiteral("Tipo de registro não encontrado."));
  // Two calls in one statement must return 1 and then 2, so the second already sees the counter
  // moved by the first.
  const PgResult own =
      c.exec(QStringLiteral("SELECT public.allocate_document_number($1), public.allocate_document_number($1)"),
             {m_fx.w2.rows.value(QStringLiteral("custom_entities"))});
  QCOMPARE(own.rows.value(0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// One number shared by several types: the highest of their counters is used and all of them
// continue after it. The test goes on to an empty list, a foreign type and types from two
// workspaces.
void TstSqlProcedures::allocateSharedDocumentNumber() {
  PgConn& c = begin({});
  Rollback rollback{c};
  c.actAsAdmin(m_fx.a);
  const QString t1 = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  const QString t2 =
      c.exec(QStringLiteral("INSERT INTO public.custom_entities (workspace_id, name, next_document_number) "
                            "VALUES ($1, 'Orçamentos', 7) RETURNING id"),
             {m_fx.w1.id})
          .value();
  // The counters now stand at 3 and 7, so the shared number must be 7, the only value not yet used
  // by either type.
  c.exec(QStringLiteral("UPDATE public.custom_entities SET next_document_number = 3 WHERE id = $1"), {t1});
  c.actAs(m_fx.e);
  // The array names t2 twice, to show that a repeated type neither fails nor advances its counter
  // twice.
  const PgResult n =
      c.exec(QStringLiteral("SELECT public.allocate_shared_document_number(ARRAY[$1, $2, $1]::bigint[])"), {t2, t1});
  QVERIFY2(n.ok, qPrintable(n.message));
  QCOMPARE(n.value(), QStringLiteral("7"));
  // Both counters move to 8, the lower one jumping from 3, so that neither type gives out 7 again.
  QCOMPARE(c.exec(QStringLiteral(
                      "SELECT string_agg(next_document_number::text, ',' ORDER BY id) FROM public.custom_entities "
                      "WHERE id IN ($1, $2)"),
                  {t1, t2})
               .value(),
           QStringLiteral("8,8"));
  PgResult r = c.attempt(QStringLiteral("SELECT public.allocate_shared_document_number('{}')"));
  // 22023 is invalid_parameter_value: an empty list is an error and does not return a null number.
  QCOMPARE(r.sqlstate, QStringLiteral("22023"));
  QCOMPARE(r.message, QStringLiteral("Nenhum tipo de registro informado."));
  r = c.attempt(QStringLiteral("SELECT public.allocate_shared_document_number(ARRAY[$1, $2]::bigint[])"),
                {t1, m_fx.w2.rows.value(QStringLiteral("custom_entities"))});
  // The caller is not yet a member of the second workspace, so its type looks absent.
  QCOMPARE(r.sqlstate, QStringLiteral("P0002"));
  // A member of both workspaces still cannot share a number across them.
  c.actAsAdmin();
  // With this membership both types become visible to the caller, so the call gets past the lookup
  // and reaches the check for mixed workspaces.
  c.exec(QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id) VALUES ($1, $2)"),
         {m_fx.w2.id, m_fx.e});
  c.actAs(m_fx.e);
  r = c.attempt(QStringLiteral("SELECT public.allocate_shared_document_number(ARRAY[$1, $2]::bigint[])"),
                {t1, m_fx.w2.rows.value(QStringLiteral("custom_entities"))});
  QCOMPARE(r.sqlstate, QStringLiteral("22023"));
  QCOMPARE(r.message, QStringLiteral("Tipos de workspaces diferentes."));
}

// Each row prepares an invite, says what is typed and by whom, and gives the expected SQLSTATE,
// empty for success, together with whether the invite ends up used.
void TstSqlProcedures::joinWorkspaceByCode_data() {
  QTest::addColumn<QString>("setup");  // superuser; {code} is the invite's code
  QTest::addColumn<QString>("typed");  // what the user types; {code} as above
  QTest::addColumn<QString>("who");    // x = outsider, f = member already
  QTest::addColumn<QString>("sqlstate");
  QTest::addColumn<bool>("consumed");
  // The code is typed in lower case with spaces around it, so the procedure has to trim and fold
  // case before looking it up.
  QTest::newRow("valid, typed loosely") << ""
                                        << "  {lower}  "
                                        << "x"
                                        << "" << true;
  QTest::newRow("unknown code") << ""
                                << "ZZZZZZZZ"
                                << "x"
                                << "P0001" << false;
  QTest::newRow("expired")
      << "UPDATE public.workspace_invites SET expires_at = now() - interval '1 second' WHERE code = {code}"
      << "{code}"
      << "x"
      << "P0001" << false;
  // consumed is true here because the setup marks the invite as used, not because the caller's
  // attempt does.
  QTest::newRow("already used")
      << "UPDATE public.workspace_invites SET used_by = {b}, used_at = now() WHERE code = {code}"
      << "{code}"
      << "x"
      << "P0001" << true;
  // Joining again succeeds and returns the workspace, but the invite must stay unused for someone
  // else.
  QTest::newRow("caller already a member") << ""
                                           << "{code}"
                                           << "f"
                                           << "" << false;
  // Three added members bring the workspace to the limit of five, so the caller would be the
  // sixth.
  QTest::newRow("workspace full")
      << "INSERT INTO public.workspace_members (workspace_id, profile_id) SELECT {ws}, id FROM auth.users "
         "WHERE email IN ('ana@example.com', 'davi@example.com', 'edu@example.com')"
      << "{code}"
      << "x"
      << "P0002" << false;
}

// Runs one invite scenario as superuser, joins as the chosen user and then checks the result, the
// membership and the invite's state.
void TstSqlProcedures::joinWorkspaceByCode() {
  QFETCH(QString, setup);
  QFETCH(QString, typed);
  QFETCH(QString, who);
  QFETCH(QString, sqlstate);
  QFETCH(bool, consumed);
  PgConn& c = begin({});
  Rollback rollback{c};
  // A fresh code for each row, put in where the data table says {code}.
  const QString code = randomInviteCode();
  c.actAsAdmin(m_fx.b);
  QVERIFY(c.exec(QStringLiteral("INSERT INTO public.workspace_invites (workspace_id, code) VALUES ($1, $2)"),
                 {m_fx.w2.id, code})
              .ok);
  // For setup statements, where the values become part of the SQL text and so need quoting.
  auto fill = [&](QString s) {
    s.replace(QLatin1String("{code}"), sqlLiteral(code))
        .replace(QLatin1String("{b}"), sqlLiteral(m_fx.b))
        .replace(QLatin1String("{ws}"), sqlLiteral(m_fx.w2.id));
    return s;
  };
  if (!setup.isEmpty()) QVERIFY(c.exec(fill(setup)).ok);
  const QString uid = who == QLatin1String("f") ? m_fx.f : m_fx.x;
  c.actAs(uid);
  // The typed text gets the bare code, without quotes, because it is sent as a query parameter.
  typed.replace(QLatin1String("{code}"), code).replace(QLatin1String("{lower}"), code.toLower());
  const PgResult r = c.attempt(QStringLiteral("SELECT public.join_workspace_by_code($1)"), {typed});
  // An empty expected state means success, since PgResult leaves sqlstate empty unless the
  // statement fails.
  QCOMPARE(r.sqlstate, sqlstate);
  if (sqlstate.isEmpty()) {
    QCOMPARE(r.value(), m_fx.w2.id);
    // The joiner now reads the workspace as an employee.
    QCOMPARE(
        c.exec(QStringLiteral("SELECT role FROM public.workspace_members WHERE workspace_id = $1 AND profile_id = $2"),
               {m_fx.w2.id, uid})
            .value(),
        who == QLatin1String("f") ? QStringLiteral("employee") : QStringLiteral("employee"));
  } else if (sqlstate == QLatin1String("P0001")) {
    // Unknown, expired and used codes share one message, so the caller cannot learn which of the
    // three it was.
    QCOMPARE(r.message, QStringLiteral("Código de convite inválido ou expirado."));
  } else {
    QCOMPARE(r.message, QStringLiteral("Este workspace atingiu o limite máximo de 5 membros."));
  }
  // The invite is read as superuser, so that row policies cannot hide it from the check.
  c.actAsAdmin();
  QCOMPARE(c.exec(QStringLiteral("SELECT used_by IS NOT NULL FROM public.workspace_invites WHERE code = $1"), {code})
               .value(),
           consumed ? QStringLiteral("t") : QStringLiteral("f"));
  // Runs only where this call used up the invite. The row for an existing member is left out
  // because its code must still be valid.
  if (sqlstate.isEmpty() && consumed) {
    // Single use: a second person is turned away.
    c.actAs(m_fx.d);
    QCOMPARE(c.attempt(QStringLiteral("SELECT public.join_workspace_by_code($1)"), {code}).sqlstate,
             QStringLiteral("P0001"));
  }
}

// Holds one join open in a transaction while a second waits for it, and then checks that the
// second counts the members again after the first commits. Counting before waiting would let both
// in and give six members.
void TstSqlProcedures::memberLimitHoldsUnderConcurrentJoins() {
  // W2 at four members; two people join at once with two codes: one gets the last seat.
  PgConn& admin = *m_conn;
  // These rows are committed at once, since the two other sessions have to see them.
  const QString fourth = createUser(admin, QStringLiteral("quarto@example.com"));
  const QString late = createUser(admin, QStringLiteral("tarde@example.com"));
  admin.exec(
      QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id) VALUES ($1, $2), ($1, $3)"),
      {m_fx.w2.id, fourth, m_fx.a});
  const QString code1 = randomInviteCode(), code2 = randomInviteCode();
  // No transaction is open, so the claims are set for the session while the invites are inserted,
  // and cleared straight after so that later tests do not inherit an identity.
  admin.exec(QStringLiteral("SELECT set_config('request.jwt.claims', $1, false)"),
             {QStringLiteral(R"({"sub":"%1"})").arg(m_fx.b)});
  admin.exec(QStringLiteral("INSERT INTO public.workspace_invites (workspace_id, code) VALUES ($1, $2), ($1, $3)"),
             {m_fx.w2.id, code1, code2});
  admin.exec(QStringLiteral("SELECT set_config('request.jwt.claims', '', false)"));
  // Takes the place of a rollback for the committed rows and also runs when a check returns early.
  // The two sessions below are declared later and so destroyed earlier: an unfinished join is
  // rolled back and its locks are gone before these deletes need them.
  auto cleanup = qScopeGuard([&] {
    admin.exec(
        QStringLiteral("DELETE FROM public.workspace_members WHERE workspace_id = $1 AND profile_id NOT IN ($2, $3)"),
        {m_fx.w2.id, m_fx.b, m_fx.f});
    admin.exec(QStringLiteral("DELETE FROM public.workspace_invites WHERE code IN ($1, $2)"), {code1, code2});
  });

  PgConn first(m_db->conninfo()), second(m_db->conninfo());
  // Left open after the join: the last seat is taken but not yet visible to others.
  first.exec(QStringLiteral("BEGIN"));
  first.actAs(m_fx.x);
  QVERIFY(first.exec(QStringLiteral("SELECT public.join_workspace_by_code($1)"), {code1}).ok);
  // Set for the session, because the second join runs as a single statement outside a transaction
  // block.
  second.exec(
      QStringLiteral("SELECT set_config('request.jwt.claims', $1, false), set_config('role', 'authenticated', false)"),
      {QStringLiteral(R"({"sub":"%1"})").arg(late)});
  const QByteArray sql = "SELECT public.join_workspace_by_code($1)", param = code2.toUtf8();
  const char* values[] = {param.constData()};
  // Sent asynchronously. A blocking call would hang this thread, which is the one that has to
  // commit the first transaction.
  QVERIFY(PQsendQueryParams(second.raw(), sql.constData(), 1, nullptr, values, nullptr, nullptr, 0) == 1);
  // The second join waits on the workspace until the first commits: its session shows a lock wait.
  const QString secondPid = QString::number(PQbackendPID(second.raw()));
  // Polls from a third connection for up to ten seconds until the server reports the second
  // session waiting on a lock. A fixed delay could commit the first join before the second had
  // even started.
  QVERIFY(QTest::qWaitFor(
      [&] {
        return admin
                   .exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1 AND wait_event_type = 'Lock'"),
                         {secondPid})
                   .value() == QStringLiteral("1");
      },
      10000));
  // PQisBusy judges only by data already read, so input is consumed first. Still busy means that
  // the second join has not answered while the first is uncommitted.
  PQconsumeInput(second.raw());
  QVERIFY(PQisBusy(second.raw()));
  // Releases the waiting join, which now has to see five members.
  first.exec(QStringLiteral("COMMIT"));
  PGresult* res = PQgetResult(second.raw());
  // Copied before PQclear frees the result. A join that succeeded has no SQLSTATE, so the string
  // would be empty and the comparison below would fail.
  const QString state = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_SQLSTATE));
  PQclear(res);
  while ((res = PQgetResult(second.raw()))) PQclear(res);
  QCOMPARE(state, QStringLiteral("P0002"));
  // Four members at the start plus the one join that got through.
  QCOMPARE(
      admin.exec(QStringLiteral("SELECT count(*) FROM public.workspace_members WHERE workspace_id = $1"), {m_fx.w2.id})
          .value(),
      QStringLiteral("5"));
}

// Checks who may delete a workspace, that its rows go from each listed table while the other
// workspace and the members' profiles stay, and which stored files the owner is then allowed to
// purge.
void TstSqlProcedures::deleteWorkspace() {
  PgConn& c = begin({});
  Rollback rollback{c};
  c.actAsAdmin(m_fx.a);
  // The two paths start with different users' ids, so the purge list cannot simply be built from
  // the files under the owner's folder.
  const QString logo = QStringLiteral("%1/logos/%2_1700000000000.png").arg(m_fx.a, m_fx.w1.id);
  const QString header = QStringLiteral("%1/header-logos/1700000000001.png").arg(m_fx.d);
  // The stored value is a full URL with a query string, while the grant expected below is the bare
  // path, so both the prefix and the query have to be cut off.
  c.exec(QStringLiteral("UPDATE public.workspaces SET logo_url = "
                        "'http://127.0.0.1:1/storage/v1/object/public/company-logos/' || $1 || '?t=1' WHERE id = $2"),
         {logo, m_fx.w1.id});
  c.exec(QStringLiteral("UPDATE public.company_profiles SET logo_url = "
                        "'http://127.0.0.1:1/storage/v1/object/public/company-logos/' || $1 WHERE workspace_id = $2"),
         {header, m_fx.w1.id});
  // Baseline for checking that the other workspace's records survive.
  const QString w2Before =
      c.exec(QStringLiteral("SELECT count(*) FROM public.entity_instances WHERE workspace_id = $1"), {m_fx.w2.id})
          .value();

  // Three users who do not own this workspace must be refused in the same way, whether or not they
  // belong to it.
  for (const QString& who : {m_fx.d, m_fx.e, m_fx.b}) {
    c.actAs(who);
    const PgResult r = c.attempt(QStringLiteral("SELECT public.delete_workspace($1)"), {m_fx.w1.id});
    QCOMPARE(r.sqlstate, QStringLiteral("42501"));
    QCOMPARE(r.message, QStringLiteral("Apenas o dono pode excluir o workspace."));
  }
  c.actAs(m_fx.a);
  const PgResult missing = c.attempt(QStringLiteral("SELECT public.delete_workspace('nao-existe')"));
  // An unknown id gives a different error from an existing workspace that the caller does not own.
  QCOMPARE(missing.sqlstate, QStringLiteral("P0002"));
  QCOMPARE(missing.message, QStringLiteral("Workspace não encontrado."));
  const PgResult done = c.attempt(QStringLiteral("SELECT public.delete_workspace($1)"), {m_fx.w1.id});
  QVERIFY2(done.ok, qPrintable(done.message));

  c.actAsAdmin();
  // Adds up the rows left in each listed table under that table's own workspace column. Counts
  // cannot be negative, so a total of zero means that each of them is zero.
  QStringList counts;
  for (const TableSpec& s : workspaceTables())
    counts << QStringLiteral("(SELECT count(*) FROM public.%1 WHERE %2 = $1)").arg(s.table, s.wsColumn);
  QCOMPARE(c.exec(QStringLiteral("SELECT ") + counts.join(QLatin1String(" + ")), {m_fx.w1.id}).value(),
           QStringLiteral("0"));
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.entity_instances WHERE workspace_id = $1"), {m_fx.w2.id})
               .value(),
           w2Before);
  // Deleting the workspace ends memberships, not people: the three profiles stay.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM private.profiles WHERE id IN ($1, $2, $3)"), {m_fx.a, m_fx.d, m_fx.e})
          .value(),
      QStringLiteral("3"));
  // The owner may now remove exactly the workspace's files.
  const PgResult grants = c.exec(
      QStringLiteral("SELECT bucket_id, path FROM private.storage_purge_grants WHERE granted_to = $1 ORDER BY 1, 2"),
      {m_fx.a});
  // Two exact logo files and one prefix ending in a slash, which covers the workspace's folder of
  // record images.
  QList<QStringList> expected{{QStringLiteral("company-logos"), header},
                              {QStringLiteral("company-logos"), logo},
                              {QStringLiteral("record-images"), m_fx.w1.id + QLatin1Char('/')}};
  QList<QStringList> got = grants.rows;
  // Both lists are sorted here because the database's collation may order paths differently from
  // QString.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  QCOMPARE(got, expected);
}

// The deleted user owns one workspace and is a member of another. The owned one must go
// completely; the other keeps its rows, with the user's name removed from them.
void TstSqlProcedures::deleteAccount() {
  PgConn& c = begin({});
  Rollback rollback{c};
  // Ana owns W1 and also works in W2, where she left history and a note.
  c.actAsAdmin();
  c.exec(QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id) VALUES ($1, $2)"),
         {m_fx.w2.id, m_fx.a});
  // A session and a refresh token are added so that the final count can show that sign-in state is
  // deleted as well.
  c.exec(QStringLiteral("INSERT INTO auth.sessions (id, user_id) VALUES (gen_random_uuid(), $1)"), {m_fx.a});
  c.exec(QStringLiteral("INSERT INTO auth.refresh_tokens (token, user_id, session_id, revoked) "
                        "SELECT 'tok', user_id, id, false FROM auth.sessions WHERE user_id = $1"),
         {m_fx.a});
  // History and note are written as the user and not as superuser, so the rows carry that user's
  // id, by which they are looked up after the deletion.
  c.actAs(m_fx.a);
  QVERIFY(c.exec(m_fx.render(
                     QStringLiteral(
                         "INSERT INTO public.transaction_history (transaction_id, workspace_id, action, changed_by) "
                         "VALUES ({financial_transactions}, {ws}, 'paid', 'Ana')"),
                     m_fx.w2))
              .ok);
  QVERIFY(c.exec(m_fx.render(
                     QStringLiteral("INSERT INTO public.entity_notes (workspace_id, instance_id, body, author_name) "
                                    "VALUES ({ws}, {entity_instances}, 'Ligou', 'Ana')"),
                     m_fx.w2))
              .ok);
  QVERIFY(
      c.exec(QStringLiteral("INSERT INTO public.support_ticket_refs (issue_key, type) VALUES ('SUP-9', 'bug')")).ok);
  c.actAsAdmin();
  // Both counts in one string such as "2/3", so a single comparison covers the two tables.
  const QString w2Rows =
      c.exec(QStringLiteral("SELECT (SELECT count(*) FROM public.transaction_history WHERE workspace_id = $1) "
                            "|| '/' || (SELECT count(*) FROM public.entity_notes WHERE workspace_id = $1)"),
             {m_fx.w2.id})
          .value();

  c.actAs(m_fx.a);
  const PgResult r = c.attempt(QStringLiteral("SELECT public.delete_account()"));
  QVERIFY2(r.ok, qPrintable(r.message));
  c.actAsAdmin();
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.workspaces WHERE id = $1"), {m_fx.w1.id}).value(),
           QStringLiteral("0"));
  // Six counts for the deleted id added together; zero means that no trace is left in any of these
  // places.
  QCOMPARE(c.exec(QStringLiteral("SELECT (SELECT count(*) FROM auth.users WHERE id = $1) + (SELECT count(*) FROM "
                                 "private.profiles WHERE id = $1) "
                                 "+ (SELECT count(*) FROM public.workspace_members WHERE profile_id = $1) "
                                 "+ (SELECT count(*) FROM auth.sessions WHERE user_id = $1) "
                                 "+ (SELECT count(*) FROM auth.refresh_tokens WHERE user_id = $1) "
                                 "+ (SELECT count(*) FROM public.support_ticket_refs WHERE user_id = $1)"),
                  {m_fx.a})
               .value(),
           QStringLiteral("0"));
  // W2 keeps its rows, without her name.
  QCOMPARE(c.exec(QStringLiteral("SELECT (SELECT count(*) FROM public.transaction_history WHERE workspace_id = $1) "
                                 "|| '/' || (SELECT count(*) FROM public.entity_notes WHERE workspace_id = $1)"),
                  {m_fx.w2.id})
               .value(),
           w2Rows);
  // The id stays on the history rows and the displayed name is replaced. DISTINCT collapses them,
  // so one row still holding the old name would show up in the list.
  QCOMPARE(
      c.exec(
           QStringLiteral(
               "SELECT string_agg(DISTINCT changed_by, ',') FROM public.transaction_history WHERE changed_by_id = $1"),
           {m_fx.a})
          .value(),
      QStringLiteral("Usuário removido"));
  // Notes are treated differently from history: the author's name becomes null instead of a
  // replacement text.
  QCOMPARE(c.exec(QStringLiteral(
                      "SELECT count(*) FROM public.entity_notes WHERE created_by = $1 AND author_name IS NOT NULL"),
                  {m_fx.a})
               .value(),
           QStringLiteral("0"));
  // Deleting one account must not take along the other members of either workspace.
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM auth.users WHERE id IN ($1, $2, $3, $4)"),
                  {m_fx.b, m_fx.d, m_fx.e, m_fx.f})
               .value(),
           QStringLiteral("4"));
  // The purge grant outlives the account it was given to, so the files can still be removed
  // afterwards.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM private.storage_purge_grants WHERE granted_to = $1 AND path = $2"),
             {m_fx.a, m_fx.w1.id + QLatin1Char('/')})
          .value(),
      QStringLiteral("1"));
  // A second call finds no account.
  c.actAs(m_fx.a);
  // The claims still name the deleted user, as a token issued earlier would. The procedure has to
  // look the account up and cannot rely on the claims alone.
  const PgResult again = c.attempt(QStringLiteral("SELECT public.delete_account()"));
  QCOMPARE(again.sqlstate, QStringLiteral("P0002"));
  QCOMPARE(again.message, QStringLiteral("Conta não encontrada."));
}

// Walks through the checklist: first the flags computed from existing data, then the marks that
// members set by hand, and last the refusals.
void TstSqlProcedures::onboarding() {
  PgConn& c = begin(m_fx.b);
  Rollback rollback{c};
  // Fetches a fresh status at each call, so each comparison sees the changes made just before it.
  auto status = [&] {
    return QJsonDocument::fromJson(
               c.exec(QStringLiteral("SELECT public.onboarding_status($1)"), {m_fx.w2.id}).value().toUtf8())
        .object();
  };
  QJsonObject s = status();
  QCOMPARE(s.value(QLatin1String("company_profile")).toBool(), true);  // the fixture's header
  QCOMPARE(s.value(QLatin1String("first_transaction")).toBool(), true);
  QCOMPARE(s.value(QLatin1String("invite_team")).toBool(), true);  // Bia and Fabi
  QCOMPARE(s.value(QLatin1String("first_record")).toBool(), true);
  QCOMPARE(s.value(QLatin1String("first_client")).toBool(), false);
  QCOMPARE(s.value(QLatin1String("first_document")).toBool(), false);
  QCOMPARE(s.value(QLatin1String("company_logo")).toBool(), false);
  QCOMPARE(s.value(QLatin1String("explore_help")).toBool(), false);
  QCOMPARE(s.value(QLatin1String("manual_completed")).toArray(), QJsonArray());
  // Giving the types this code turns their records into clients, so first_client becomes true and
  // first_record false: the same record does not count for both tasks.
  c.exec(QStringLiteral("UPDATE public.custom_entities SET system_code = 'CLIENTE_PADRAO' WHERE workspace_id = $1"),
         {m_fx.w2.id});
  c.exec(QStringLiteral("UPDATE public.company_profiles SET logo_url = 'x' WHERE workspace_id = $1"), {m_fx.w2.id});
  s = status();
  QCOMPARE(s.value(QLatin1String("first_client")).toBool(), true);
  QCOMPARE(s.value(QLatin1String("first_record")).toBool(), false);
  QCOMPARE(s.value(QLatin1String("company_logo")).toBool(), true);

  c.actAs(m_fx.f);  // any member keeps the workspace's checklist
  // The order matters. Setting a task twice must store it once, and setting it then clearing it
  // must leave nothing, so only explore_help remains. The last call leaves out its flag and relies
  // on the default.
  for (const QString& call : {QStringLiteral("SELECT public.onboarding_set_manual($1, 'explore_help', true)"),
                              QStringLiteral("SELECT public.onboarding_set_manual($1, 'explore_help', true)"),
                              QStringLiteral("SELECT public.onboarding_set_manual($1, 'first_client', true)"),
                              QStringLiteral("SELECT public.onboarding_set_manual($1, 'first_client', false)"),
                              QStringLiteral("SELECT public.onboarding_dismiss_task($1, 'invite_team')"),
                              QStringLiteral("SELECT public.onboarding_set_checklist_dismissed($1)")})
    QVERIFY(c.exec(call, {m_fx.w2.id}).ok);
  s = status();
  QCOMPARE(s.value(QLatin1String("manual_completed")).toArray(), QJsonArray{QStringLiteral("explore_help")});
  QCOMPARE(s.value(QLatin1String("dismissed_tasks")).toArray(), QJsonArray{QStringLiteral("invite_team")});
  // True without an explicit argument, while the refused call further down passes false.
  QCOMPARE(s.value(QLatin1String("checklist_dismissed")).toBool(), true);
  PgResult r = c.attempt(QStringLiteral("SELECT public.onboarding_set_manual($1, 'hack', true)"), {m_fx.w2.id});
  // Task names are checked against a known set, so an arbitrary string cannot be stored in the
  // checklist.
  QCOMPARE(r.sqlstate, QStringLiteral("22023"));
  QCOMPARE(r.message, QStringLiteral("Tarefa de onboarding desconhecida."));
  c.actAs(m_fx.a);
  r = c.attempt(QStringLiteral("SELECT public.onboarding_status($1)"), {m_fx.w2.id});
  // A caller outside the workspace is refused outright, both for reading the status and for
  // changing it.
  QCOMPARE(r.sqlstate, QStringLiteral("42501"));
  QCOMPARE(r.message, QStringLiteral("Acesso negado ao workspace."));
  QCOMPARE(
      c.attempt(QStringLiteral("SELECT public.onboarding_set_checklist_dismissed($1, false)"), {m_fx.w2.id}).sqlstate,
      QStringLiteral("42501"));
}

// The hub's counts: one row per type with records, equal to counting them one type at a time,
// and only of what the caller may read.
void TstSqlProcedures::recordCountsByType() {
  PgConn& c = begin(m_fx.b);
  Rollback rollback{c};
  const QString type = m_fx.w2.rows.value(QStringLiteral("custom_entities"));
  // Adds 1500 records to a type that already has the fixture's one, so the expected count is 1501.
  c.exec(QStringLiteral("INSERT INTO public.entity_instances (workspace_id, template_id) "
                        "SELECT $1, $2::bigint FROM generate_series(1, 1500)"),
         {m_fx.w2.id, type});
  const QString counts = QStringLiteral(
      "SELECT template_id, record_count FROM public.record_counts_by_type($1) ORDER BY template_id");
  const PgResult grouped = c.exec(counts, {m_fx.w2.id});
  QVERIFY2(grouped.ok, qPrintable(grouped.message));
  // The same figures counted straight from the table by the same user, under the same row
  // policies.
  const PgResult direct = c.exec(
      QStringLiteral("SELECT template_id, count(*) FROM public.entity_instances WHERE workspace_id = $1 "
                     "GROUP BY template_id ORDER BY template_id"),
      {m_fx.w2.id});
  QCOMPARE(grouped.rows, direct.rows);
  // Also rules out a pass in which both lists are empty.
  QVERIFY(grouped.rows.contains(QStringList{type, QString::number(1500 + 1)}));  // the fixture's record too

  c.actAs(m_fx.a);  // a member of the other workspace only
  QVERIFY(c.exec(counts, {m_fx.w2.id}).rows.isEmpty());
  c.actAs(m_fx.x);  // a member of none
  QVERIFY(c.exec(counts, {m_fx.w2.id}).rows.isEmpty());
}

// Covers three states: an empty workspace gets the defaults, one already seeded is left alone even
// if categories were deleted since, and one with categories of its own gets none added.
void TstSqlProcedures::seedDefaultFinancialCategories() {
  PgConn& c = begin({});
  Rollback rollback{c};
  c.actAsAdmin();
  // Removes the fixture's category, so that the workspace counts as empty for seeding.
  c.exec(QStringLiteral("DELETE FROM public.financial_categories WHERE workspace_id = $1"), {m_fx.w1.id});
  c.actAs(m_fx.e);
  QVERIFY(c.exec(QStringLiteral("SELECT public.seed_default_financial_categories($1)"), {m_fx.w1.id}).ok);
  // Three income and six expense categories. The query orders them by id, so the order of
  // insertion is checked too.
  const QString expected = QStringLiteral(
      "Vendas income #4CAF50 trending_up|Serviços income #2196F3 work_outline|Outras receitas income #009688 "
      "attach_money|"
      "Fornecedores expense #FF9800 shopping_cart_outlined|Salários expense #9C27B0 people_outline|"
      "Aluguel expense #795548 home_outlined|Marketing expense #E91E63 campaign_outlined|"
      "Impostos expense #F44336 account_balance_outlined|Outras despesas expense #607D8B more_horiz");
  const QString list = QStringLiteral(
      "SELECT string_agg(concat_ws(' ', name, type, color, icon), '|' ORDER BY id) "
      "FROM public.financial_categories WHERE workspace_id = $1");
  QCOMPARE(c.exec(list, {m_fx.w1.id}).value(), expected);
  // Once per workspace, even after the user removed some.
  c.exec(QStringLiteral("DELETE FROM public.financial_categories WHERE workspace_id = $1 AND type = 'expense'"),
         {m_fx.w1.id});
  QVERIFY(c.exec(QStringLiteral("SELECT public.seed_default_financial_categories($1)"), {m_fx.w1.id}).ok);
  // Nine minus the six deleted expense categories. A second seeding that looked only for missing
  // names would bring the total back to nine.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM public.financial_categories WHERE workspace_id = $1"), {m_fx.w1.id})
          .value(),
      QStringLiteral("3"));
  // A workspace that already has categories is only marked.
  c.actAs(m_fx.b);
  QVERIFY(c.exec(QStringLiteral("SELECT public.seed_default_financial_categories($1)"), {m_fx.w2.id}).ok);
  // Still the single category from the fixture.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM public.financial_categories WHERE workspace_id = $1"), {m_fx.w2.id})
          .value(),
      QStringLiteral("1"));
  // Only members may seed a workspace; this caller belongs to the other one.
  QCOMPARE(c.attempt(QStringLiteral("SELECT public.seed_default_financial_categories($1)"), {m_fx.w1.id}).sqlstate,
           QStringLiteral("42501"));
}

// Sends one list with repeated, foreign, empty and malformed items, and checks the answer for each
// record as well as the stock that is stored afterwards.
void TstSqlProcedures::writeOffStock() {
  PgConn& c = begin(m_fx.e);
  Rollback rollback{c};
  const QString t = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  // Ten in stock, with a unit that must survive the write-off.
  const QString x =
      c.exec(QStringLiteral(
                 "INSERT INTO public.entity_instances (template_id, field_values, stock_info) "
                 "VALUES ($1, '[\"Parafuso\"]', '{\"quantityAvailable\": 10, \"unit\": \"un\"}') RETURNING id"),
             {t})
          .value();
  // The quantity is text with a decimal comma, so the procedure has to read "1,5" as 1.5. The
  // record has no name either, which brings out the fallback name.
  const QString y = c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values, stock_info) "
                                          "VALUES ($1, '[]', '{\"quantityAvailable\": \"1,5\"}') RETURNING id"),
                           {t})
                        .value();
  // An item whose stock has no quantity yet: nothing to take, and its other keys stay.
  const QString z = c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values, stock_info) "
                                          "VALUES ($1, '[\"Cimento\"]', '{\"unit\": \"kg\"}') RETURNING id"),
                           {t})
                        .value();
  const QString foreign = m_fx.w2.rows.value(QStringLiteral("entity_instances"));
  // The record x appears twice, with 3 and 1, and y appears with 2 and 0. One entry has no
  // instanceId at all and must be dropped from the answer.
  const QString items = QStringLiteral(R"([{"instanceId": %1, "quantity": 3}, {"instanceId": %2, "quantity": 2},
        {"instanceId": %1, "quantity": 1}, {"instanceId": %3, "quantity": 1}, {"instanceId": %2, "quantity": 0},
        {"quantity": 5}, {"instanceId": %4, "quantity": 2}])")
                            .arg(x, y, foreign, z);
  const PgResult r = c.exec(QStringLiteral("SELECT public.write_off_stock($1::jsonb)"), {items});
  QVERIFY2(r.ok, qPrintable(r.message));
  const QJsonArray got = QJsonDocument::fromJson(r.value().toUtf8()).array();
  // Seven items become four entries: one for each record, in the order of first mention.
  QCOMPARE(got.size(), 4);
  auto entry = [&](int i, const char* key) { return got.at(i).toObject().value(QLatin1String(key)); };
  QCOMPARE(entry(0, "instanceId").toInteger(), x.toLongLong());
  QCOMPARE(entry(0, "itemName").toString(), QStringLiteral("Parafuso"));
  // 3 + 1 = 4, taken in full from a stock of 10.
  QCOMPARE(entry(0, "requested").toDouble(), 4.0);
  QCOMPARE(entry(0, "writtenOff").toDouble(), 4.0);
  QCOMPARE(entry(1, "itemName").toString(), QStringLiteral("Item #") + y);
  QCOMPARE(entry(1, "requested").toDouble(), 2.0);
  // Two were asked for and only 1.5 was there: the write-off stops at zero and reports what was
  // really taken.
  QCOMPARE(entry(1, "writtenOff").toDouble(), 1.5);
  QCOMPARE(entry(2, "found").toBool(), false);  // another workspace's record looks absent
  QCOMPARE(entry(2, "writtenOff").toDouble(), 0.0);
  // Found but nothing taken, which sets it apart from the foreign record above, reported as not
  // found.
  QCOMPARE(entry(3, "found").toBool(), true);
  QCOMPARE(entry(3, "writtenOff").toDouble(), 0.0);
  // The missing quantity is stored as 0 and the unit is kept. jsonb orders shorter keys first,
  // which is why unit precedes it in the text.
  QCOMPARE(c.exec(QStringLiteral("SELECT stock_info::text FROM public.entity_instances WHERE id = $1"), {z}).value(),
           QStringLiteral("{\"unit\": \"kg\", \"quantityAvailable\": 0}"));
  // 10 - 4 = 6 with its unit. For the other, 1.5 - 1.5 keeps its decimal place and prints as 0.0;
  // the dash stands for the unit it never had.
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg((stock_info->'quantityAvailable')::text || ' ' || "
                                 "coalesce(stock_info->>'unit', '-'), ',' ORDER BY id) "
                                 "FROM public.entity_instances WHERE id IN ($1, $2)"),
                  {x, y})
               .value(),
           QStringLiteral("6 un,0.0 -"));
  c.actAsAdmin();
  // Read as superuser because the acting user cannot see the foreign record, whose stock must be
  // untouched.
  QCOMPARE(
      c.exec(QStringLiteral("SELECT stock_info IS NULL FROM public.entity_instances WHERE id = $1"), {foreign}).value(),
      QStringLiteral("t"));
}

// A long list is written off as a set: one UPDATE however many items, where a statement per
// item (and an answer copied whole at each append) made the call's time grow with the
// square of the list.
void TstSqlProcedures::writeOffStockUpdatesInOneStatement_data() {
  // Two sizes with the same expectation: if the number of statements grew with the list, sixty
  // items would show it.
  QTest::addColumn<int>("items");
  QTest::newRow("two items") << 2;
  QTest::newRow("sixty items") << 60;
}

void TstSqlProcedures::writeOffStockUpdatesInOneStatement() {
  QFETCH(int, items);
  PgConn& c = begin({});
  Rollback rollback{c};
  // Counts the UPDATE statements on the table in this transaction only.
  QVERIFY(countUpdates(c, QStringLiteral("entity_instances"), "STATEMENT"));
  c.actAs(m_fx.e);
  const QString t = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  // Each item starts with a stock of 5. The counting trigger fires on updates only, so these
  // inserts do not count.
  const PgResult made =
      c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values, stock_info) "
                            "SELECT $1, jsonb_build_array('Peça ' || g), "
                            "'{\"quantityAvailable\": 5}' FROM generate_series(1, $2::int) g "
                            "RETURNING id"),
             {t, QString::number(items)});
  QCOMPARE(made.rows.size(), items);
  QJsonArray list;
  QStringList ids;
  for (const QStringList& row : made.rows) {
    // The ids go in as JSON numbers, in the order in which the insert returned them.
    list.append(
        QJsonObject{{QStringLiteral("instanceId"), row.value(0).toLongLong()}, {QStringLiteral("quantity"), 2}});
    ids << row.value(0);
  }
  const PgResult r = c.exec(QStringLiteral("SELECT public.write_off_stock($1::jsonb)"),
                            {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))});
  QVERIFY2(r.ok, qPrintable(r.message));
  // A trigger per statement adds one for each UPDATE, however many rows it touches, so 1 means a
  // single UPDATE.
  QCOMPARE(c.exec(QStringLiteral("SELECT current_setting('test.updates', true)")).value(),
           QStringLiteral("1"));
  // The answer keeps the order asked for, and every item lost what was asked of it.
  const QJsonArray got = QJsonDocument::fromJson(r.value().toUtf8()).array();
  QCOMPARE(got.size(), items);
  for (int i = 0; i < items; ++i) {
    const QJsonObject e = got.at(i).toObject();
    // Compared position by position, since a set-based update does not by itself keep the order of
    // the request.
    QCOMPARE(e.value(QLatin1String("instanceId")).toInteger(), ids.at(i).toLongLong());
    QCOMPARE(e.value(QLatin1String("writtenOff")).toDouble(), 2.0);
  }
  // 5 - 2 = 3 for each item. The ids travel as one array literal such as {11,12}, because exec
  // passes text parameters.
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.entity_instances "
                                 "WHERE id = ANY($1::bigint[]) AND stock_info -> 'quantityAvailable' = '3'"),
                  {QStringLiteral("{%1}").arg(ids.join(QLatin1Char(',')))})
               .value(),
           QString::number(items));
}

// Each case starts from 10 units at a cost of 5, set by the test. An empty entry column marks the
// cases that must be refused, and result then holds the error code.
void TstSqlProcedures::recordStockMovement_data() {
  QTest::addColumn<QString>("strategy");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<double>("quantity");
  QTest::addColumn<double>("unitCost");
  QTest::addColumn<QString>("result");  // "quantity cost" or the error code
  QTest::addColumn<QString>("entry");   // quantity_added cost_per_unit prev_cost new_cost strategy_used
  // (10 × 5 + 10 × 7) / 20 = 6, the average over old and new stock.
  QTest::newRow("weighted entry") << "weighted_average"
                                  << "entrada" << 10.0 << 7.0 << "20 6"
                                  << "10 7 5 6 weighted_average";
  // No strategy stored on the workspace must behave like the weighted average, and the entry must
  // record that name.
  QTest::newRow("default strategy") << ""
                                    << "entrada" << 10.0 << 7.0 << "20 6"
                                    << "10 7 5 6 weighted_average";
  // The new price replaces the old cost, whatever was in stock before.
  QTest::newRow("last price") << "last_price"
                              << "entrada" << 10.0 << 7.0 << "20 7"
                              << "10 7 5 7 last_price";
  // The quantity rises to 20 but the cost stays at 5: under this strategy a purchase does not
  // change it.
  QTest::newRow("manual") << "manual"
                          << "entrada" << 10.0 << 7.0 << "20 5"
                          << "10 7 5 5 manual";
  // Without a price there is nothing to average or to adopt, so the cost stays at 5 even under
  // last_price, and the entry leaves both its price and its new cost null.
  QTest::newRow("unpriced entry") << "last_price"
                                  << "entrada" << 2.0 << 0.0 << "12 5"
                                  << "2 - 5 - last_price";
  // An exit is recorded as a negative quantity and leaves the cost alone.
  QTest::newRow("exit") << "weighted_average"
                        << "saida" << 4.0 << 0.0 << "6 5"
                        << "-4 - 5 - weighted_average";
  // 11 is more than the 10 in stock. Unlike write_off_stock, which takes what is there, this call
  // refuses.
  QTest::newRow("exit beyond stock") << "weighted_average"
                                     << "saida" << 11.0 << 0.0 << "22023"
                                     << "";
  QTest::newRow("zero quantity") << "weighted_average"
                                 << "entrada" << 0.0 << 7.0 << "22023"
                                 << "";
}

void TstSqlProcedures::recordStockMovement() {
  QFETCH(QString, strategy);
  QFETCH(QString, kind);
  QFETCH(double, quantity);
  QFETCH(double, unitCost);
  QFETCH(QString, result);
  QFETCH(QString, entry);
  PgConn& c = begin({});
  Rollback rollback{c};
  c.actAsAdmin();
  // nullif turns an empty strategy into NULL, which is how the default case is set up.
  c.exec(QStringLiteral("UPDATE public.workspaces SET acquisition_cost_strategy = nullif($1, '') WHERE id = $2"),
         {strategy, m_fx.w1.id});
  const QString item = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  c.exec(QStringLiteral("UPDATE public.entity_instances SET stock_info = '{\"quantityAvailable\": 10, "
                        "\"acquisitionCost\": 5}' WHERE id = $1"),
         {item});
  const QString account = m_fx.w1.rows.value(QStringLiteral("financial_accounts"));
  c.actAs(m_fx.e);
  // The note is sent with spaces around it and is expected back trimmed.
  const PgResult r = c.attempt(QStringLiteral("SELECT public.record_stock_movement($1, $2, $3, $4, '  compra  ', $5)"),
                               {item, kind, QString::number(quantity), QString::number(unitCost), account});
  // Refused cases end here: no result is read and only the error code is compared.
  if (!entry.isEmpty()) {
    QVERIFY2(r.ok, qPrintable(r.message));
  } else {
    QCOMPARE(r.sqlstate, result);
    return;
  }
  const QJsonObject out = QJsonDocument::fromJson(r.value().toUtf8()).object();
  // The answer must match what is stored, so the same expected string is compared with both. The
  // casts to float8 in the next query drop trailing zeros, so that 20.00 reads as 20.
  QCOMPARE(QStringLiteral("%1 %2")
               .arg(out.value(QLatin1String("quantityAvailable")).toDouble())
               .arg(out.value(QLatin1String("acquisitionCost")).toDouble()),
           result);
  QCOMPARE(c.exec(QStringLiteral("SELECT (stock_info->>'quantityAvailable')::numeric::float8 || ' ' || "
                                 "(stock_info->>'acquisitionCost')::numeric::float8 "
                                 "FROM public.entity_instances WHERE id = $1"),
                  {item})
               .value(),
           result);
  // concat_ws skips nulls, so missing prices are turned into dashes to keep the columns in place.
  // The author must be the acting user.
  QCOMPARE(
      c.exec(QStringLiteral(
                 "SELECT concat_ws(' ', quantity_added::float8, coalesce(cost_per_unit::float8::text, '-'), "
                 "prev_cost::float8, "
                 "coalesce(new_cost::float8::text, '-'), strategy_used) || '|' || note || '|' || (created_by = $2) "
                 "FROM public.stock_entries WHERE id = $1"),
             {QString::number(out.value(QLatin1String("stockEntryId")).toInteger()), m_fx.e})
          .value(),
      entry + QStringLiteral("|compra|true"));
  // Only a purchase with a price costs money; exits and unpriced entries must leave transactionId
  // null.
  const bool expense = kind == QLatin1String("entrada") && unitCost > 0;
  QCOMPARE(out.value(QLatin1String("transactionId")).isNull(), !expense);
  // The amount is quantity times unit cost, 10 × 7 = 70, booked as already paid from the given
  // account, with all three dates equal.
  if (expense)
    QCOMPARE(c.exec(QStringLiteral("SELECT concat_ws('|', type, amount::float8, description, is_paid, from_account_id, "
                                   "payment_date = due_date AND due_date = release_date) FROM "
                                   "public.financial_transactions WHERE id = $1"),
                    {QString::number(out.value(QLatin1String("transactionId")).toInteger())})
                 .value(),
             QStringLiteral("saida|70|Compra de estoque: Ana|t|%1|t").arg(account));
}

// Switching the default must clear the previous one, so that a single default remains.
void TstSqlProcedures::setDefaultCompanyProfile() {
  PgConn& c = begin(m_fx.d);
  Rollback rollback{c};
  const QString first = m_fx.w1.rows.value(QStringLiteral("company_profiles"));
  // Inserted as the default, which gives the call something to take away from.
  const QString second =
      c.exec(QStringLiteral("INSERT INTO public.company_profiles (workspace_id, header_name, is_default) "
                            "VALUES ($1, 'Filial', true) RETURNING id"),
             {m_fx.w1.id})
          .value();
  QVERIFY(c.exec(QStringLiteral("SELECT public.set_default_company_profile($1)"), {first}).ok);
  // If two profiles were still default, string_agg would return two ids and the comparison would
  // fail. The query names no workspace and relies on row policies to limit it to the caller's.
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(id, ',') FROM public.company_profiles WHERE is_default")).value(),
           first);
  c.actAs(m_fx.e);
  const PgResult r = c.attempt(QStringLiteral("SELECT public.set_default_company_profile($1)"), {second});
  // A plain member sees the profile but may not change the default, hence 42501; the caller below
  // cannot see it at all, hence P0002.
  QCOMPARE(r.sqlstate, QStringLiteral("42501"));
  c.actAs(m_fx.b);
  QCOMPARE(c.attempt(QStringLiteral("SELECT public.set_default_company_profile($1)"), {second}).sqlstate,
           QStringLiteral("P0002"));
}

// Record values are stored by position, so deleting a field means cutting its slot out of each
// record. Fields that point to several stock items have no slot, and counting one by mistake would
// shift the later values.
void TstSqlProcedures::deleteCustomFieldsRealignsRecords() {
  PgConn& c = begin(m_fx.e);
  Rollback rollback{c};
  // has_stock is what turns a multiple relationship to this type into a stockable field.
  const QString stockType = c.exec(QStringLiteral("INSERT INTO public.custom_entities (workspace_id, name, has_stock) "
                                                  "VALUES ($1, 'Produtos', true) RETURNING id"),
                                   {m_fx.w1.id})
                                .value();
  const QString type =
      c.exec(QStringLiteral(
                 "INSERT INTO public.custom_entities (workspace_id, name) VALUES ($1, 'Pedidos') RETURNING id"),
             {m_fx.w1.id})
          .value();
  // Ascending ids: f3, f5, f6 (stockable: multiple relationship to a stock type), f8.
  const PgResult f = c.exec(
      QStringLiteral(
          "INSERT INTO public.custom_fields (entity_id, name, type, selection_type, referenced_entity_id) VALUES "
          "($1, 'f3', 'texto', NULL, NULL), ($1, 'f5', 'texto', NULL, NULL), "
          "($1, 'f6', 'relacionamento', 'multipla', $2), ($1, 'f8', 'texto', NULL, NULL) RETURNING id"),
      {type, stockType});
  QCOMPARE(f.rows.size(), 4);
  // The slots belong to f3, f5 and f8. The second and third records are shorter than the field
  // list, as records may be when trailing values were never filled in.
  c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values) VALUES "
                        "($1, '[\"a\", \"b\", \"c\"]'), ($1, '[\"a\"]'), ($1, '[]')"),
         {type});
  // Deletes f5, which is slot 1, and f6, which has no slot.
  const PgResult n = c.exec(QStringLiteral("SELECT public.delete_custom_fields($1, ARRAY[$2, $3]::bigint[])"),
                            {type, f.value(1), f.value(2)});
  QVERIFY2(n.ok, qPrintable(n.message));
  // Counts rewritten records: only the first is long enough to hold a value in slot 1.
  QCOMPARE(n.value(), QStringLiteral("1"));
  // "c" moves from slot 2 to slot 1 and so still lines up with f8; the short records are
  // unchanged.
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(field_values::text, '|' ORDER BY id) FROM public.entity_instances "
                                 "WHERE template_id = $1"),
                  {type})
               .value(),
           QStringLiteral("[\"a\", \"c\"]|[\"a\"]|[]"));
  QCOMPARE(
      c.exec(QStringLiteral("SELECT string_agg(name, ',' ORDER BY id) FROM public.custom_fields WHERE entity_id = $1"),
             {type})
          .value(),
      QStringLiteral("f3,f8"));
  // Deleting only a stockable field rewrites nothing.
  const QString f9 =
      c.exec(QStringLiteral(
                 "INSERT INTO public.custom_fields (entity_id, name, type, selection_type, referenced_entity_id) "
                 "VALUES ($1, 'f9', 'relacionamento', 'multipla', $2) RETURNING id"),
             {type, stockType})
          .value();
  // The field has no slot, so no record may be touched and the count is 0.
  QCOMPARE(c.exec(QStringLiteral("SELECT public.delete_custom_fields($1, ARRAY[$2]::bigint[])"), {type, f9}).value(),
           QStringLiteral("0"));
}

// Each stored list is split at the bars into one record per piece. In a multiple selection the
// slot holds a JSON array as text, in a single one the option itself.
void TstSqlProcedures::changeFieldOption_data() {
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QString>("newOption");  // null = removed
  QTest::addColumn<QString>("stored");     // slot texts, '|'-separated
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("rewritten");
  // Only the first of four records contains A. Text that is not JSON and the empty slot must pass
  // through unchanged, without failing the call.
  QTest::newRow("rename in multiple") << "multipla"
                                      << "C"
                                      << R"(["A","B"]|["B"]|not json|)"
                                      << R"(["C","B"]|["B"]|not json|)" << 1;
  // Both occurrences of A go from the first record, and the second is left with an empty array,
  // not an empty slot.
  QTest::newRow("remove in multiple") << "multipla" << QString() << R"(["A","B","A"]|["A"])"
                                      << R"(["B"]|[])" << 2;
  QTest::newRow("rename single") << "unica"
                                 << "C"
                                 << "A|B|"
                                 << "C|B|" << 1;
  // In a single selection, removing the chosen option leaves an empty text.
  QTest::newRow("remove single") << "unica" << QString() << "A|B"
                                 << "|B" << 1;
}

void TstSqlProcedures::changeFieldOption() {
  QFETCH(QString, selection);
  QFETCH(QString, newOption);
  QFETCH(QString, stored);
  QFETCH(QString, expected);
  QFETCH(int, rewritten);
  PgConn& c = begin(m_fx.e);
  Rollback rollback{c};
  const QString type =
      c.exec(QStringLiteral(
                 "INSERT INTO public.custom_entities (workspace_id, name) VALUES ($1, 'Chamados') RETURNING id"),
             {m_fx.w1.id})
          .value();
  // A text field comes first, so the selection sits in slot 1 and a procedure that always used
  // slot 0 would be caught.
  const PgResult f =
      c.exec(QStringLiteral(
                 "INSERT INTO public.custom_fields (entity_id, name, type, selection_type, options) VALUES "
                 "($1, 'Título', 'texto', NULL, '[]'), ($1, 'Situação', 'selecao', $2, '[\"A\",\"B\"]') RETURNING id"),
             {type, selection});
  // An empty piece also makes a record, so the order and number of pieces carry over to the final
  // comparison.
  for (const QString& v : stored.split(QLatin1Char('|')))
    c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values) VALUES ($1, "
                          "jsonb_build_array('t', $2::text))"),
           {type, v});
  // A null newOption is sent as SQL NULL, which the procedure takes as removal. The last argument
  // is the field's complete new option list.
  const PgResult r =
      c.exec(QStringLiteral("SELECT public.change_field_option($1, 'A', $2, $3::jsonb)"),
             {f.value(1), newOption, newOption.isNull() ? QStringLiteral("[\"B\"]") : QStringLiteral("[\"C\",\"B\"]")});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), QString::number(rewritten));
  // Reads slot 1 of the records in the order of insertion and joins them with the same bar as the
  // test data.
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(field_values->>1, '|' ORDER BY id) FROM public.entity_instances "
                                 "WHERE template_id = $1"),
                  {type})
               .value(),
           expected);
  // jsonb prints a space after each comma, which the list sent above does not have.
  QCOMPARE(c.exec(QStringLiteral("SELECT options::text FROM public.custom_fields WHERE id = $1"), {f.value(1)}).value(),
           newOption.isNull() ? QStringLiteral("[\"B\"]") : QStringLiteral("[\"C\", \"B\"]"));
}

// Deleting a run takes along the records it produced and the transactions based on them, but
// nothing of another workspace, even if the run's array names it.
void TstSqlProcedures::deleteWorkflowExecution() {
  PgConn& c = begin({});
  Rollback rollback{c};
  c.actAsAdmin(m_fx.a);
  const QString t = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  const PgResult recs =
      c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id) VALUES ($1), ($1) RETURNING id"), {t});
  // A record of the other workspace, put into the array below to check that membership is tested
  // and ids are not simply followed.
  const QString foreign = m_fx.w2.rows.value(QStringLiteral("entity_instances"));
  // A client-written array may name anything; only the run's own records go.
  const QString run =
      c.exec(QStringLiteral("INSERT INTO public.workflow_executions (workspace_id, document_instance_ids) "
                            "VALUES ($1, ARRAY[$2, NULL, $3, $4]::bigint[]) RETURNING id"),
             {m_fx.w1.id, recs.value(0), recs.value(1, 0), foreign})
          .value();
  // Tied to the first record through source_document_id, so it should go when that record does.
  c.exec(QStringLiteral(
             "INSERT INTO public.financial_transactions (workspace_id, type, amount, due_date, source_document_id) "
             "VALUES ($1, 'entrada', 5, '2026-01-01', $2)"),
         {m_fx.w1.id, recs.value(0)});
  // Counted over all workspaces as superuser, so that a transaction lost elsewhere would show too.
  const QString txBefore = c.exec(QStringLiteral("SELECT count(*) FROM public.financial_transactions")).value();
  c.actAs(m_fx.e);
  const PgResult r = c.attempt(QStringLiteral("SELECT public.delete_workflow_execution($1)"), {run});
  QVERIFY2(r.ok, qPrintable(r.message));
  c.actAsAdmin();
  // Both records are gone although a NULL stands between them in the array.
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.entity_instances WHERE id IN ($1, $2)"),
                  {recs.value(0), recs.value(1, 0)})
               .value(),
           QStringLiteral("0"));
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.workflow_executions WHERE id = $1"), {run}).value(),
           QStringLiteral("0"));
  // Exactly one fewer: the transaction that was based on a deleted record.
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.financial_transactions")).value(),
           QString::number(txBefore.toInt() - 1));
  QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.entity_instances WHERE id = $1"), {foreign}).value(),
           QStringLiteral("1"));
  c.actAs(m_fx.b);
  // To someone outside the workspace the run looks absent, the same answer as for an unknown id.
  QCOMPARE(c.attempt(QStringLiteral("SELECT public.delete_workflow_execution($1)"),
                     {m_fx.w1.rows.value(QStringLiteral("workflow_executions"))})
               .sqlstate,
           QStringLiteral("P0002"));
}

// The list given replaces the old one as a whole: two guests are written first, and then an empty
// list removes them.
void TstSqlProcedures::replaceEventAttendees() {
  PgConn& c = begin(m_fx.e);
  Rollback rollback{c};
  const QString ev = m_fx.w1.rows.value(QStringLiteral("calendar_events"));
  QVERIFY(c.exec(QStringLiteral("SELECT public.replace_event_attendees($1, $2::jsonb)"),
                 {ev, QStringLiteral(
                          R"([{"profile_id": "%1", "name": "Davi", "email": "davi@example.com", "status": "accepted"},
                                           {"name": "Caio"}])")
                          .arg(m_fx.d)})
              .ok);
  // The second guest has only a name and gets the status pending. Each row also takes over the
  // event's workspace, which the caller does not send.
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(concat_ws(' ', name, status, workspace_id = $2), ',' ORDER BY id) "
                                 "FROM public.calendar_event_attendees WHERE event_id = $1"),
                  {ev, m_fx.w1.id})
               .value(),
           QStringLiteral("Davi accepted t,Caio pending t"));
  QVERIFY(c.exec(QStringLiteral("SELECT public.replace_event_attendees($1, '[]')"), {ev}).ok);
  QCOMPARE(
      c.exec(QStringLiteral("SELECT count(*) FROM public.calendar_event_attendees WHERE event_id = $1"), {ev}).value(),
      QStringLiteral("0"));
  c.actAs(m_fx.b);
  QCOMPARE(c.attempt(QStringLiteral("SELECT public.replace_event_attendees($1, '[]')"), {ev}).sqlstate,
           QStringLiteral("P0002"));
}

// The series has five installments of 10, one per month. count is the number of rows expected to
// be written, and args is put into the call as SQL text because the cases pass different numbers
// of arguments.
void TstSqlProcedures::updateTransactionSeries_data() {
  QTest::addColumn<QString>("args");     // after the recurrence id
  QTest::addColumn<QString>("amounts");  // installment amounts after the call
  QTest::addColumn<int>("count");
  // Installments 4 and 5 change. The explicit null must clear the description, unlike a key that
  // is left out.
  QTest::newRow("from installment 4") << R"('{"amount": 20, "description": null}', 4)"
                                      << "10,10,10,20,20" << 2;
  QTest::newRow("installment 1 means all") << R"('{"amount": 20}', 1)"
                                           << "20,20,20,20,20" << 5;
  // The date falls on the third installment, which is included, so 3, 4 and 5 change.
  QTest::newRow("from a due date") << R"('{"amount": 20}', NULL, '2026-03-01')"
                                   << "10,10,20,20,20" << 3;
  // No column changes, but one row gets new dates, so one row is written.
  QTest::newRow("date shifts only")
      << R"('{}', NULL, NULL, '[{"id": {first}, "due_date": "2026-01-20", "release_date": "2026-01-02"}]')"
      << "10,10,10,10,10" << 1;
  // Two rows by amount and a different one by date: 2 + 1 = 3.
  QTest::newRow("changes and shifts, another row each")
      << R"('{"amount": 20}', 4, NULL, '[{"id": {first}, "due_date": "2026-01-20", "release_date": "2026-01-02"}]')"
      << "10,10,10,20,20" << 3;
  // The shifted row is also among the five changed ones, so the count is 5 and not 6.
  QTest::newRow("changes and shifts on the same row")
      << R"('{"amount": 20}', 1, NULL, '[{"id": {first}, "due_date": "2026-01-20", "release_date": "2026-01-02"}]')"
      << "20,20,20,20,20" << 5;
  // is_paid may not be changed through a series. Here the amounts column carries the expected
  // error code.
  QTest::newRow("column outside the list") << R"('{"is_paid": true}')"
                                           << "22023" << 0;
}

void TstSqlProcedures::updateTransactionSeries() {
  QFETCH(QString, args);
  QFETCH(QString, amounts);
  QFETCH(int, count);
  PgConn& c = begin(m_fx.e);
  Rollback rollback{c};
  // The dates come from the loop variable, so installment i falls due on the first day of month i.
  const PgResult rows = c.exec(
      QStringLiteral(
          "INSERT INTO public.financial_transactions (workspace_id, type, amount, due_date, recurrence_id, "
          "current_installment, "
          "total_installments, description) SELECT $1, 'saida', 10, make_date(2026, i, 1), 'serie-1', i, 5, 'Parcela' "
          "FROM generate_series(1, 5) AS i RETURNING id"),
      {m_fx.w1.id});
  QCOMPARE(rows.rows.size(), 5);
  // The generated id of the first installment is known only now, so the test data holds a
  // placeholder for it.
  args.replace(QLatin1String("{first}"), rows.value(0));
  // Every write of a row is counted: a row changed and moved is still written once.
  c.actAsAdmin();
  QVERIFY(countUpdates(c, QStringLiteral("financial_transactions"), "ROW"));
  c.actAs(m_fx.e);
  const PgResult r = c.attempt(QStringLiteral("SELECT public.update_transaction_series('serie-1', %1)").arg(args));
  // The refused case stops here, as there is no result to compare.
  if (amounts == QLatin1String("22023")) {
    QCOMPARE(r.sqlstate, QStringLiteral("22023"));
    return;
  }
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), QString::number(count));
  // The trigger fires once per row written, so this also fails if one row is updated twice, which
  // the returned count alone could miss.
  QCOMPARE(c.exec(QStringLiteral("SELECT coalesce(nullif(current_setting('test.updates', true), ''), '0')")).value(),
           QString::number(count));
  QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(amount::float8::text, ',' ORDER BY current_installment) "
                                 "FROM public.financial_transactions WHERE recurrence_id = 'serie-1'"))
               .value(),
           amounts);
  // Only one case passes a description; its two installments must now have none, while the other
  // three keep theirs.
  if (args.contains(QLatin1String("description")))
    QCOMPARE(c.exec(QStringLiteral("SELECT count(*) FROM public.financial_transactions WHERE recurrence_id = 'serie-1' "
                                   "AND description IS NULL"))
                 .value(),
             QStringLiteral("2"));
  // The row must hold both new dates, whether or not its amount changed in the same call.
  if (args.contains(QLatin1String("due_date")))
    QCOMPARE(c.exec(QStringLiteral(
                        "SELECT due_date || ' ' || release_date FROM public.financial_transactions WHERE id = $1"),
                    {rows.value(0)})
                 .value(),
             QStringLiteral("2026-01-20 2026-01-02"));
}

// A month of a 100,000-row ledger read as the page asks for it (latest due first, at most
// 1,000), as a member under row-level security: every scan of the ledger is an index range on
// the month's dates, never a walk of the workspace. The plans come from auto_explain, which
// shows the function's own statement.
void TstSqlProcedures::ledgerMonthRowsStayOnTheirIndexes() {
  PgConn& c = begin({});
  Rollback rollback{c};
  // The monthly totals' triggers are not what is looked at here: the rows go in without them.
  QVERIFY(c.exec(QStringLiteral("SET LOCAL session_replication_role = replica")).ok);
  // Thirty rows fall due on each day. One in four is unpaid and has no payment date; the others
  // are paid up to 39 days after they fall due, so payment and due month often differ.
  const PgResult seeded = c.exec(
      QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, "
                     "payment_date) SELECT $1, CASE WHEN g % 3 = 0 THEN 'saida' ELSE 'entrada' END, g % 500 + 1, "
                     "g % 4 <> 0, DATE '2017-01-01' + g / 30, CASE WHEN g % 4 <> 0 THEN DATE '2017-01-01' + g / 30 "
                     "+ g % 40 END FROM generate_series(1, 100000) AS g"),
      {m_fx.w1.id});
  QVERIFY2(seeded.ok, qPrintable(seeded.message));
  QVERIFY(c.exec(QStringLiteral("SET LOCAL session_replication_role = origin")).ok);
  // Gives the planner statistics on the new rows. Without them it would choose plans for the small
  // table it knew before.
  QVERIFY(c.exec(QStringLiteral("ANALYZE public.financial_transactions")).ok);
  // Loading and configuring the module happens before actAs, while the connection still has its
  // own role.
  QVERIFY(c.exec(QStringLiteral("LOAD 'auto_explain'")).ok);
  // Nested statements are logged because the query of interest runs inside the function, and the
  // message level is lowered so that the log lines reach the client.
  for (const char* setting : {"auto_explain.log_min_duration = 0", "auto_explain.log_nested_statements = on",
                              "auto_explain.log_analyze = on", "auto_explain.log_format = json",
                              "client_min_messages = log"})
    QVERIFY(c.exec(QStringLiteral("SET LOCAL ") + QLatin1String(setting)).ok);
  QStringList logged;
  // Takes the place of the connection's silent handling of notices and collects each message's
  // text in logged, which must exist as long as this receiver is installed.
  PQsetNoticeReceiver(
      c.raw(),
      [](void* out, const PGresult* r) {
        static_cast<QStringList*>(out)->append(QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)));
      },
      &logged);
  c.actAs(m_fx.a);
  // The first month, one in the middle, the last with rows and the month after it.
  for (const char* first : {"2017-01-01", "2021-06-01", "2026-02-01", "2026-03-01"}) {
    // Starts each month with an empty list, so the plans found belong to this month's query.
    logged.clear();
    const PgResult page = c.exec(
        QStringLiteral("SELECT count(*) FROM (SELECT * FROM public.ledger_month_rows($1, $2::date, "
                       "($2::date + interval '1 month' - interval '1 day')::date) ORDER BY due_date DESC, id "
                       "LIMIT 1000) AS page"),
        {m_fx.w1.id, QLatin1String(first)});
    QVERIFY2(page.ok, qPrintable(page.message));
    // Counts the ledger scans seen in the plans, so that a run in which nothing was logged cannot
    // pass.
    int scans = 0;
    // Walks the plan tree, through std::function because the lambda calls itself. A check that
    // fails in here returns from the lambda only; Qt still records the failure.
    std::function<void(const QJsonObject&, const QString&)> visit = [&](const QJsonObject& node,
                                                                        const QString& cond) {
      const QString type = node.value(QLatin1String("Node Type")).toString();
      QString indexCond = cond + node.value(QLatin1String("Index Cond")).toString();
      // Only nodes that name the ledger count. A bitmap index scan names its index and not the
      // table, so it is not counted a second time.
      if (node.value(QLatin1String("Relation Name")).toString() == QLatin1String("financial_transactions")) {
        ++scans;
        QVERIFY2(type != QLatin1String("Seq Scan"), first);
        // A bitmap scan's range sits on its index child.
        for (const QJsonValue child : node.value(QLatin1String("Plans")).toArray())
          indexCond += child.toObject().value(QLatin1String("Index Cond")).toString();
        // Either date may bound the range, since paid rows are found by payment date and unsettled
        // ones by due date.
        QVERIFY2(indexCond.contains(QLatin1String("payment_date >=")) || indexCond.contains(QLatin1String("due_date >=")),
                 qPrintable(QStringLiteral("%1: %2 without a date range").arg(QLatin1String(first), type)));
        // Rows returned plus rows read and thrown away. The returned ones alone would hide a scan
        // that reads far more than it keeps.
        const double read = node.value(QLatin1String("Actual Rows")).toDouble() +
                            node.value(QLatin1String("Rows Removed by Filter")).toDouble() +
                            node.value(QLatin1String("Rows Removed by Index Recheck")).toDouble();
        // At thirty rows a day a month has about 930 due rows, so 5000 leaves room, while a walk
        // of the 100,000 rows is far above it.
        QVERIFY2(read < 5000, qPrintable(QStringLiteral("%1: %2 rows read").arg(QLatin1String(first)).arg(read)));
      }
      for (const QJsonValue child : node.value(QLatin1String("Plans")).toArray()) visit(child.toObject(), {});
    };
    for (const QString& message : logged) {
      // Messages without a plan are skipped. The JSON starts right after "plan:", which is five
      // characters long.
      const qsizetype at = message.indexOf(QLatin1String("plan:"));
      if (at < 0) continue;
      const QJsonDocument plan = QJsonDocument::fromJson(message.mid(at + 5).trimmed().toUtf8());
      visit(plan.object().value(QLatin1String("Plan")).toObject(), {});
    }
    // Both halves of the month: the paid rows and the unsettled ones.
    QVERIFY2(scans >= 2, qPrintable(QStringLiteral("%1: %2 scans of the ledger logged").arg(QLatin1String(first)).arg(scans)));
  }
  // The connection outlives the local list that the receiver writes to, so a receiver that ignores
  // messages is put in its place.
  PQsetNoticeReceiver(c.raw(), [](void*, const PGresult*) {}, nullptr);
}

// Each row names a trigger point inside a procedure's work and the call that must run into it.
// Placeholders in braces are filled in by the test, once the ids are known.
void TstSqlProcedures::allOrNothing_data() {
  QTest::addColumn<QString>("tripwire");  // where the failing row sits
  QTest::addColumn<QString>("call");      // as Ana (owner of W1)
  // The condition lets the first item through and fails on the second.
  QTest::newRow("write_off_stock: second item")
      << "BEFORE UPDATE ON public.entity_instances FOR EACH ROW WHEN (NEW.id = {second})"
      << R"(SELECT public.write_off_stock('[{"instanceId": {first}, "quantity": 1}, {"instanceId": {second}, "quantity": 1}]'))";
  QTest::newRow("record_stock_movement: the expense")
      << "BEFORE INSERT ON public.financial_transactions FOR EACH ROW"
      << "SELECT public.record_stock_movement({first}, 'entrada', 2, 3, NULL, {financial_accounts})";
  QTest::newRow("set_default_company_profile: setting the new one")
      << "BEFORE UPDATE ON public.company_profiles FOR EACH ROW WHEN (NEW.is_default)"
      << "SELECT public.set_default_company_profile({company_profiles})";
  // {second} is the record added by the test, whose two values give the deletion something to
  // rewrite.
  QTest::newRow("delete_custom_fields: rewriting a record")
      << "BEFORE UPDATE ON public.entity_instances FOR EACH ROW WHEN (NEW.id = {second})"
      << "SELECT public.delete_custom_fields({custom_entities}, ARRAY[{custom_fields}]::bigint[])";
  QTest::newRow("change_field_option: rewriting a record")
      << "BEFORE UPDATE ON public.entity_instances FOR EACH ROW WHEN (NEW.id = {second})"
      << "SELECT public.change_field_option({custom_fields}, 'a', 'z', '[\"z\"]')";
  QTest::newRow("delete_workflow_execution: deleting the records")
      << "BEFORE DELETE ON public.entity_instances FOR EACH ROW"
      << "SELECT public.delete_workflow_execution({workflow_executions})";
  // Only the second guest trips, so the first one has passed the trigger by then.
  QTest::newRow("replace_event_attendees: inserting a guest")
      << "BEFORE INSERT ON public.calendar_event_attendees FOR EACH ROW WHEN (NEW.name = 'Zé')"
      << R"(SELECT public.replace_event_attendees({calendar_events}, '[{"name": "Lia"}, {"name": "Zé"}]'))";
  QTest::newRow("update_transaction_series: a date shift")
      << "BEFORE UPDATE ON public.financial_transactions FOR EACH ROW WHEN (NEW.due_date = '2030-01-01')"
      << R"(SELECT public.update_transaction_series('serie-x', '{"amount": 99}', NULL, NULL, '[{"id": {tx}, "due_date": "2030-01-01"}]'))";
  // Attendees hang below the workspace's events, so the failure comes from a row that the call
  // does not name.
  QTest::newRow("delete_workspace: one cascaded row") << "BEFORE DELETE ON public.calendar_event_attendees FOR EACH ROW"
                                                      << "SELECT public.delete_workspace({ws})";
  QTest::newRow("delete_account: the auth user") << "BEFORE DELETE ON auth.users FOR EACH ROW"
                                                 << "SELECT public.delete_account()";
  // Trips on the ninth and last default, when the other eight have already passed the trigger.
  QTest::newRow("seed_default_financial_categories: the last default")
      << "BEFORE INSERT ON public.financial_categories FOR EACH ROW WHEN (NEW.name = 'Outras despesas')"
      << "SELECT public.seed_default_financial_categories({ws})";
  QTest::newRow("join_workspace_by_code: consuming the invite")
      << "BEFORE UPDATE ON public.workspace_invites FOR EACH ROW"
      << "SELECT public.join_workspace_by_code({code})";
}

// Runs each call twice: first without the trigger, to show that it works on this data, and then
// with it, comparing a digest of the state from before and after.
void TstSqlProcedures::allOrNothing() {
  QFETCH(QString, tripwire);
  QFETCH(QString, call);
  PgConn& c = begin({});
  Rollback rollback{c};
  // The invite for the other workspace is written under one user's claims; the rows after it are
  // written under those of the user who makes the call.
  c.actAsAdmin(m_fx.b);
  // Material the calls work on: a second stock item, a series, a foreign invite for Ana.
  const QString t = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  const QString first = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  const QString code = randomInviteCode();
  c.exec(QStringLiteral("INSERT INTO public.workspace_invites (workspace_id, code) VALUES ($1, $2)"),
         {m_fx.w2.id, code});
  c.actAsAdmin(m_fx.a);
  const QString second =
      c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values, stock_info) "
                            "VALUES ($1, '[\"a\", \"b\"]', '{\"quantityAvailable\": 5}') RETURNING id"),
             {t})
          .value();
  // Brings the fixture's record to the same values and stock as the second one, so the calls have
  // real work on both.
  c.exec(QStringLiteral("UPDATE public.entity_instances SET field_values = '[\"a\", \"b\"]', stock_info = "
                        "'{\"quantityAvailable\": 5}' WHERE id = $1"),
         {first});
  // Ties both records to the run, so that deleting the run has records to delete.
  c.exec(QStringLiteral(
             "UPDATE public.workflow_executions SET document_instance_ids = ARRAY[$1, $2]::bigint[] WHERE id = $3"),
         {first, second, m_fx.w1.rows.value(QStringLiteral("workflow_executions"))});
  // Gives the existing transaction the series id used by the series case.
  c.exec(QStringLiteral("UPDATE public.financial_transactions SET recurrence_id = 'serie-x' WHERE workspace_id = $1"),
         {m_fx.w1.id});
  // Makes a new profile the default, so the call has one profile to clear and another to set.
  c.exec(QStringLiteral("UPDATE public.company_profiles SET is_default = false WHERE workspace_id = $1"), {m_fx.w1.id});
  c.exec(QStringLiteral("INSERT INTO public.company_profiles (workspace_id, is_default) VALUES ($1, true)"),
         {m_fx.w1.id});
  // The field has to be a single selection for the option change to apply to its records.
  c.exec(QStringLiteral("UPDATE public.custom_fields SET type = 'selecao', selection_type = 'unica' WHERE id = $1"),
         {m_fx.w1.rows.value(QStringLiteral("custom_fields"))});
  // A guest who is already there, for the replacement and the cascade to delete.
  c.exec(QStringLiteral("INSERT INTO public.calendar_event_attendees (event_id, name) VALUES ($1, 'Antigo')"),
         {m_fx.w1.rows.value(QStringLiteral("calendar_events"))});
  // Without categories the workspace is open to seeding; otherwise the call would insert nothing
  // and never reach the trigger.
  c.exec(QStringLiteral("DELETE FROM public.financial_categories WHERE workspace_id = $1"), {m_fx.w1.id});

  // Replaces the placeholders known only to this test first and leaves the rest, such as {ws} and
  // the table names, to the fixture's render.
  auto fill = [&](QString s) {
    s.replace(QLatin1String("{first}"), first)
        .replace(QLatin1String("{second}"), second)
        .replace(QLatin1String("{tx}"), m_fx.w1.rows.value(QStringLiteral("financial_transactions")))
        .replace(QLatin1String("{code}"), sqlLiteral(code));
    return m_fx.render(s, m_fx.w1);
  };
  // Without the tripwire the call succeeds (so the tripwire is what stops it below).
  QString sp = QStringLiteral("SAVEPOINT dry");
  // Set before the role switch, so rolling back to it undoes the call as well as the switch.
  c.exec(sp);
  c.actAs(m_fx.a);
  const PgResult dry = c.exec(fill(call));
  QVERIFY2(dry.ok, qPrintable(dry.message));
  c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT dry"));

  c.actAsAdmin();
  QVERIFY(c.exec(kTripwire).ok);
  // Triggers for the same event fire in name order, so the zz_ prefix lets the schema's own
  // triggers run first.
  const PgResult trig = c.exec(
      QStringLiteral("CREATE TRIGGER zz_tripwire %1 EXECUTE FUNCTION public.test_tripwire()").arg(fill(tripwire)));
  QVERIFY2(trig.ok, qPrintable(trig.message));
  // Taken as superuser and after the trigger is in place, so that only the call lies between the
  // two digests.
  const QString before = stateDigest(c);
  c.actAs(m_fx.a);
  // Runs in a savepoint, which keeps the transaction usable for the second digest after the
  // expected error.
  const PgResult r = c.attempt(fill(call));
  // The message shows that the call reached the trigger and failed there, and not earlier for some
  // other reason.
  QCOMPARE(r.message, QStringLiteral("tripwire"));
  c.actAsAdmin();
  QCOMPARE(stateDigest(c), before);
}

// Starts the tests without a GUI. The .moc include that follows is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstSqlProcedures)
#include "sql_procedures_test.moc"
