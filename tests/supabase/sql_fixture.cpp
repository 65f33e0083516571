/*
 * Builds a scratch database with two workspaces and keeps the key of one row per table for each.
 * openFixtureDb makes the database and the connection, then Fixture::build inserts users,
 * workspaces and members and calls fill for the other tables. fill walks the specs in list order,
 * and render turns each insert template into SQL with the keys saved so far, so a table must come
 * after those its template names. Both workspaces go in under one transaction, so a failure keeps
 * neither. Tests later use the saved keys and render to address these rows.
 */
#include "sql_fixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Leaves wsColumn, keyColumn and the four access levels at the struct's defaults (workspace_id,
// id, Member); makeSpecs overrides them only where a table differs.
TableSpec spec(const char* table, const char* insertSql, const char* updateSet, const char* probe) {
  TableSpec s;
  s.table = QLatin1String(table);
  s.insertSql = QLatin1String(insertSql);
  s.updateSet = QLatin1String(updateSet);
  s.probeColumn = QLatin1String(probe);
  return s;
}

// List order is insert order in fill: entity_instances names {custom_entities} and {tags}, so both
// need saved keys by then. A new table goes below every table its template refers to.
QList<TableSpec> makeSpecs() {
  QList<TableSpec> l;
  TableSpec ws =
      spec("workspaces", "INSERT INTO public.workspaces (owner_id, name) VALUES ({owner}, 'Nova') RETURNING id",
           "name = 'Alterado'", "name");
  ws.wsColumn = QStringLiteral("id");
  ws.update = Access::Admin;
  ws.del = Access::None;
  l << ws;
  // {outsider} is user X, whom build adds to neither workspace, so this insert does not meet an
  // existing membership.
  TableSpec members = spec("workspace_members",
                           "INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES ({ws}, "
                           "{outsider}, 'employee') RETURNING id",
                           "role = 'admin'", "role");
  members.insert = Access::None;
  members.update = Access::Admin;
  l << members;
  TableSpec invites =
      spec("workspace_invites",
           "INSERT INTO public.workspace_invites (workspace_id, code) VALUES ({ws}, {code}) RETURNING id",
           "code = {code}", "code");
  // The one spec that narrows select; for the other tables a plain member reads the rows.
  invites.select = invites.insert = invites.del = Access::Admin;
  invites.update = Access::None;
  l << invites;
  TableSpec headers =
      spec("company_profiles",
           "INSERT INTO public.company_profiles (workspace_id, header_name) VALUES ({ws}, 'Cabeçalho') RETURNING id",
           "header_name = 'Alterado'", "header_name");
  headers.insert = headers.update = headers.del = Access::Admin;
  l << headers;
  // The insert stores 5 and the update sets 7. The two must differ, or reading the column back
  // could not tell an applied update from a refused one.
  TableSpec fees =
      spec("workspace_fees",
           "INSERT INTO public.workspace_fees (workspace_id, name, value) VALUES ({ws}, 'Cartão', 5) RETURNING id",
           "value = 7", "value");
  fees.insert = fees.update = fees.del = Access::Admin;
  l << fees;
  l << spec("custom_entities",
            "INSERT INTO public.custom_entities (workspace_id, name) VALUES ({ws}, 'Clientes') RETURNING id",
            "name = 'Alterado'", "name");
  // The record type's single field, slot 0. saveRecordSlotsWithinFields adds two more and expects
  // slot 2 to pass and slot 3 to be refused, and moneySlotsBounded addresses its added field as
  // slot 1, so another field here would shift both.
  l << spec("custom_fields",
            "INSERT INTO public.custom_fields (entity_id, name) VALUES ({custom_entities}, 'Nome') RETURNING id",
            "name = 'Alterado'", "name");
  l << spec(
      "tags",
      "INSERT INTO public.tags (entity_id, workspace_id, name) VALUES ({custom_entities}, {ws}, 'VIP') RETURNING id",
      "name = 'Alterado'", "name");
  TableSpec workflows =
      spec("workflows", "INSERT INTO public.workflows (workspace_id, name) VALUES ({ws}, 'Venda') RETURNING id",
           "name = 'Alterado'", "name");
  workflows.del = Access::None;
  l << workflows;
  // The record-save tests send "Ana" as the base of slot 0 and expect it back in slots they leave
  // alone, so they change together with this value.
  l << spec("entity_instances",
            "INSERT INTO public.entity_instances (workspace_id, template_id, tag_id, field_values) "
            "VALUES ({ws}, {custom_entities}, {tags}, '[\"Ana\"]') RETURNING id",
            "status = 'Pago'", "status");
  l << spec("workflow_executions",
            "INSERT INTO public.workflow_executions (workspace_id, workflow_id, client_id, document_instance_ids) "
            "VALUES ({ws}, {workflows}, {entity_instances}, ARRAY[{entity_instances}]::bigint[]) RETURNING id",
            "client_name = 'Alterado'", "client_name");
  TableSpec stock =
      spec("stock_entries",
           "INSERT INTO public.stock_entries (workspace_id, instance_id, quantity_added, prev_cost, strategy_used) "
           "VALUES ({ws}, {entity_instances}, 3, 0, 'manual') RETURNING id",
           "note = 'Alterado'", "note");
  stock.update = stock.del = Access::None;
  l << stock;
  TableSpec accounts =
      spec("financial_accounts",
           "INSERT INTO public.financial_accounts (workspace_id, name) VALUES ({ws}, 'Caixa') RETURNING id",
           "name = 'Alterado'", "name");
  accounts.del = Access::None;
  l << accounts;
  l << spec("financial_categories",
            "INSERT INTO public.financial_categories (workspace_id, name, type) VALUES ({ws}, 'Vendas', 'income') "
            "RETURNING id",
            "name = 'Alterado'", "name");
  l << spec("financial_subcategories",
            "INSERT INTO public.financial_subcategories (workspace_id, category_id, name) "
            "VALUES ({ws}, {financial_categories}, 'Balcão') RETURNING id",
            "name = 'Alterado'", "name");
  // figuresReadPastBigint counts on this row: report_balance_before adds its R$ 10 as 1000 cents
  // to ten rows worth 10^19 cents, giving 10000000000000001000, while the account balance leaves
  // it out and stays at 10^19. Another amount changes the first figure.
  l << spec("financial_transactions",
            "INSERT INTO public.financial_transactions (workspace_id, type, amount, due_date, from_account_id, "
            "category_id, subcategory_id, source_document_id) VALUES ({ws}, 'entrada', 10, '2026-01-10', "
            "{financial_accounts}, {financial_categories}, {financial_subcategories}, {entity_instances}) RETURNING id",
            "amount = 11", "amount");
  // The upsert returns a key whether or not the workspace already has a settings row: the goal
  // becomes 81000 on insert and 90000 on conflict. DO NOTHING would return no row on conflict,
  // which fill reports as a failure.
  TableSpec settings =
      spec("financial_settings",
           "INSERT INTO public.financial_settings (workspace_id, annual_revenue_goal) VALUES ({ws}, 81000) "
           "ON CONFLICT (workspace_id) DO UPDATE SET annual_revenue_goal = 90000 RETURNING workspace_id",
           "annual_revenue_goal = 5", "annual_revenue_goal");
  settings.keyColumn = QStringLiteral("workspace_id");
  settings.del = Access::None;
  l << settings;
  TableSpec history = spec("transaction_history",
                           "INSERT INTO public.transaction_history (transaction_id, workspace_id, action, changed_by) "
                           "VALUES ({financial_transactions}, {ws}, 'created', 'Ana') RETURNING id",
                           "changed_by = 'Alterado'", "changed_by");
  history.update = history.del = Access::None;
  l << history;
  l << spec("calendar_categories",
            "INSERT INTO public.calendar_categories (workspace_id, name) VALUES ({ws}, 'Reuniões') RETURNING id",
            "name = 'Alterado'", "name");
  l << spec("calendar_recurrence_rules",
            "INSERT INTO public.calendar_recurrence_rules (workspace_id, frequency, \"interval\") "
            "VALUES ({ws}, 'WEEKLY', 1) RETURNING id",
            "count = 3", "count");
  l << spec("calendar_entity_sources",
            "INSERT INTO public.calendar_entity_sources (workspace_id, template_id, date_field_id, display_name) "
            "VALUES ({ws}, {custom_entities}, {custom_fields}, 'Aniversários') RETURNING id",
            "display_name = 'Alterado'", "display_name");
  l << spec("calendar_events",
            "INSERT INTO public.calendar_events (workspace_id, title, start_time, end_time, category_id, "
            "recurrence_rule_id, linked_instance_id, linked_source_id) VALUES ({ws}, 'Visita', "
            "'2026-01-10T10:00:00Z', '2026-01-10T11:00:00Z', {calendar_categories}, "
            "{calendar_recurrence_rules}, {entity_instances}, {calendar_entity_sources}) RETURNING id",
            "title = 'Alterado'", "title");
  l << spec(
      "calendar_event_attendees",
      "INSERT INTO public.calendar_event_attendees (event_id, name) VALUES ({calendar_events}, 'Bia') RETURNING id",
      "name = 'Alterado'", "name");
  l << spec("calendar_tasks",
            "INSERT INTO public.calendar_tasks (workspace_id, title, linked_instance_id) "
            "VALUES ({ws}, 'Ligar', {entity_instances}) RETURNING id",
            "title = 'Alterado'", "title");
  l << spec("message_templates",
            "INSERT INTO public.message_templates (workspace_id, name, entity_template_id) "
            "VALUES ({ws}, 'Boas-vindas', {custom_entities}) RETURNING id",
            "name = 'Alterado'", "name");
  l << spec("entity_notes",
            "INSERT INTO public.entity_notes (workspace_id, instance_id, body) VALUES ({ws}, {entity_instances}, "
            "'Nota') RETURNING id",
            "body = 'Alterado'", "body");
  return l;
}

}  // namespace

const QList<TableSpec>& workspaceTables() {
  static const QList<TableSpec> specs = makeSpecs();
  return specs;
}

QString randomInviteCode() {
  // The string has 31 characters (no I, L, O, 0 or 1) and bounded(31) yields 0 to 30. The two must
  // change together, since a larger bound would reach the terminating null.
  static const char alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  QString code;
  for (int i = 0; i < 8; ++i) code += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(31)]);
  return code;
}

// The fixed names are replaced first because the last loop looks names up in w.rows, which has no
// entry for ws or owner. For W1, {ws} becomes the literal of w1.id and {tags} that of its saved
// tag key. A table with no saved key raises no error here: its placeholder becomes the literal of
// a null QString.
QString Fixture::render(const QString& sql, const Workspace& w) const {
  QString out = sql;
  out.replace(QLatin1String("{ws}"), sqlLiteral(w.id));
  out.replace(QLatin1String("{owner}"), sqlLiteral(w.owner));
  out.replace(QLatin1String("{outsider}"), sqlLiteral(x));
  // Replaced one occurrence at a time so that each {code} draws its own value; a plain replace
  // would repeat one code. The 6 is the length of the placeholder.
  while (out.contains(QLatin1String("{code}")))
    out.replace(out.indexOf(QLatin1String("{code}")), 6, sqlLiteral(randomInviteCode()));
  // Only lower-case letters and underscores between braces match, so JSON such as {"0": 1} and an
  // empty {} pass through unchanged.
  static const QRegularExpression key(QStringLiteral("\\{([a-z_]+)\\}"));
  QRegularExpressionMatch m;
  // Each replacement moves the offsets after it, so the search starts again from the beginning
  // until no name is left.
  while ((m = key.match(out)).hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(), sqlLiteral(w.rows.value(m.captured(1))));
  return out;
}

bool Fixture::fill(PgConn& admin, Workspace& w, QString* error) {
  admin.actAsAdmin(w.owner);
  for (const TableSpec& s : workspaceTables()) {
    // addWorkspace has already inserted these two and saved their keys. Running their templates
    // would create another workspace and make X a member.
    if (s.table == QLatin1String("workspaces") || s.table == QLatin1String("workspace_members")) continue;
    const PgResult r = admin.exec(render(s.insertSql, w));
    if (!r.ok || r.rows.isEmpty()) {
      *error = QStringLiteral("fixture row of %1: %2 %3").arg(s.table, r.sqlstate, r.message);
      return false;
    }
    // Saved before the next spec is rendered, since later templates look this key up by table
    // name.
    w.rows.insert(s.table, r.value());
  }
  return true;
}

bool Fixture::build(PgConn& admin, QString* error) {
  a = createUser(admin, QStringLiteral("ana@example.com"));
  d = createUser(admin, QStringLiteral("davi@example.com"));
  e = createUser(admin, QStringLiteral("edu@example.com"));
  b = createUser(admin, QStringLiteral("bia@example.com"));
  f = createUser(admin, QStringLiteral("fabi@example.com"));
  x = createUser(admin, QStringLiteral("xavier@example.com"));
  // The users are created ahead of this BEGIN, so the rollback below covers the workspaces and
  // their rows, not the users.
  admin.exec(QStringLiteral("BEGIN"));
  auto addWorkspace = [&](Workspace& w, const QString& owner, const QString& name,
                          const QList<QPair<QString, QString>>& members) -> bool {
    w.owner = owner;
    admin.actAsAdmin(owner);
    PgResult r = admin.exec(
        QStringLiteral("INSERT INTO public.workspaces (owner_id, name) VALUES ($1, $2) RETURNING id"), {owner, name});
    if (!r.ok) {
      *error = r.message;
      return false;
    }
    w.id = r.value();
    w.rows.insert(QStringLiteral("workspaces"), w.id);
    // The order of the members decides which key survives: for W1, D's row goes in first and E's
    // replaces it in the map; W2 keeps F's.
    for (const auto& [uid, role] : members) {
      r = admin.exec(QStringLiteral("INSERT INTO public.workspace_members (workspace_id, profile_id, role) "
                                    "VALUES ($1, $2, $3) RETURNING id"),
                     {w.id, uid, role});
      if (!r.ok) {
        *error = r.message;
        return false;
      }
      // The non-owner row probed by the member tests is the last one added.
      w.rows.insert(QStringLiteral("workspace_members"), r.value());
    }
    return fill(admin, w, error);
  };
  // W2 is not attempted once W1 has failed: PostgreSQL refuses further statements in a failed
  // transaction, and that refusal would overwrite the message that tells the real cause.
  const bool ok = addWorkspace(w1, a, QStringLiteral("Loja da Ana"),
                               {{d, QStringLiteral("admin")}, {e, QStringLiteral("employee")}}) &&
                  addWorkspace(w2, b, QStringLiteral("Oficina da Bia"), {{f, QStringLiteral("employee")}});
  admin.actAsAdmin();
  admin.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
  return ok;
}

// db and conn are assigned before they are checked, so after a failure the caller still owns
// whatever was created. The connection string comes from the database, hence the order here;
// cleanupTestCase releases them in reverse. error must point to a string and is written only on
// failure.
bool openFixtureDb(std::unique_ptr<ScratchDb>& db, std::unique_ptr<PgConn>& conn, Fixture& fx, QString* error) {
  db = std::make_unique<ScratchDb>();
  if (!db->ready()) {
    *error = db->error();
    return false;
  }
  conn = std::make_unique<PgConn>(db->conninfo());
  if (!conn->isOpen()) {
    *error = conn->error();
    return false;
  }
  return fx.build(*conn, error);
}
