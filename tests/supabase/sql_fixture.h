// Two workspaces with one row in every workspace table, shared by the SQL tests.
//   W1: A owner, D admin, E employee.   W2: B owner, F employee.   X: no workspace.
#pragma once

#include "sql_harness.h"

#include <QHash>

#include <memory>

enum class Access { None, Member, Admin };

struct TableSpec {
  QString table;
  QString wsColumn = QStringLiteral("workspace_id");
  QString keyColumn = QStringLiteral("id");
  Access select = Access::Member, insert = Access::Member, update = Access::Member, del = Access::Member;
  // Placeholders: {ws}, {owner}, {outsider}, {code} and the id of another table's fixture
  // row as {table}; must return the new row's key.
  QString insertSql;
  QString updateSet;    // SET clause of the update probe
  QString probeColumn;  // column the update probe changes
};

// Every table of public with a workspace, in an order where parents come first.
const QList<TableSpec>& workspaceTables();

struct Workspace {
  QString id;
  QString owner;
  QHash<QString, QString> rows;  // table -> key of its fixture row
};

struct Fixture {
  QString a, d, e, b, f, x;
  Workspace w1, w2;
  // Users, both workspaces and one row per table in each; committed.
  bool build(PgConn& admin, QString* error);
  // Fills the placeholders of `sql` for workspace `w`.
  QString render(const QString& sql, const Workspace& w) const;
  // Adds one row per table to `w` (already holding id/owner and members).
  bool fill(PgConn& admin, Workspace& w, QString* error);
};

QString randomInviteCode();

// A scratch database holding the built fixture, connected as the superuser; false with the
// reason when any step fails.
bool openFixtureDb(std::unique_ptr<ScratchDb>& db, std::unique_ptr<PgConn>& conn, Fixture& fx, QString* error);
