/*
 * Creates a throwaway PostgreSQL database, loads the bootstrap script and the migrations into it,
 * and wraps libpq connections in Qt types. A ScratchDb takes its administrative conninfo from the
 * environment, creates the database over one connection and applies the SQL over a second; callers
 * then open their own PgConn on the resulting conninfo. Failed statements come back as a PgResult
 * with ok false, so each caller decides whether a failure matters. Savepoints and role switches
 * are transaction-local, so attempt and actAs need a BEGIN first.
 */
#include "sql_harness.h"

#include <libpq-fe.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace {

QString adminConninfo() { return qEnvironmentVariable("LOCALBASE_PG_ADMIN"); }

// Failure shows only in *error: an empty file also returns an empty string, so callers test the
// error and not the text.
QString readFile(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1").arg(path);
    return {};
  }
  return QString::fromUtf8(f.readAll());
}

// Replaces dbname in a key=value conninfo.
QString withDatabase(const QString& conninfo, const QString& db) {
  // Expects pairs separated by spaces, with no space inside a value: "host=h dbname=p user=u"
  // becomes "host=h user=u dbname=x".
  QStringList parts = conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  parts.erase(std::remove_if(parts.begin(), parts.end(),
                             [](const QString& p) { return p.startsWith(QLatin1String("dbname=")); }),
              parts.end());
  parts << QStringLiteral("dbname=%1").arg(db);
  return parts.join(QLatin1Char(' '));
}

}  // namespace

// Doubles single quotes, so it's becomes 'it''s'. Backslashes pass through, which suits
// PostgreSQL's default standard_conforming_strings.
QString sqlLiteral(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

PgConn::PgConn(const QString& conninfo) {
  m_conn = PQconnectdb(conninfo.toUtf8().constData());
  if (PQstatus(m_conn) != CONNECTION_OK) {
    // A failed attempt still yields a connection object, which holds the message and which the
    // destructor must finish.
    m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return;
  }
  PQsetNoticeProcessor(
      m_conn, [](void*, const char*) {}, nullptr);
}

PgConn::~PgConn() {
  if (m_conn) PQfinish(m_conn);
}

bool PgConn::isOpen() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

// Without parameters the simple protocol is used, which accepts several statements in one string,
// as whole SQL files need; with parameters only one statement is allowed. A null QString is sent
// as SQL NULL.
PgResult PgConn::exec(const QString& sql, const QStringList& params) {
  PgResult out;
  QList<QByteArray> storage;
  std::vector<const char*> values;
  for (const QString& p : params) {
    // Owns the UTF-8 bytes that values points into until the call returns.
    storage << (p.isNull() ? QByteArray() : p.toUtf8());
    values.push_back(p.isNull() ? nullptr : storage.last().constData());
  }
  PGresult* res = params.isEmpty() ? PQexec(m_conn, sql.toUtf8().constData())
                                   : PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr,
                                                  values.data(), nullptr, nullptr, 0);
  // libpq reports a null result as a fatal error, so a lost connection also takes the failure
  // branch.
  const ExecStatusType st = PQresultStatus(res);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
    out.ok = true;
    const int n = PQntuples(res), m = PQnfields(res);
    for (int r = 0; r < n; ++r) {
      QStringList row;
      QList<bool> nulls;
      for (int c = 0; c < m; ++c) {
        row << QString::fromUtf8(PQgetvalue(res, r, c));
        nulls << bool(PQgetisnull(res, r, c));
      }
      out.rows << row;
      out.nulls << nulls;
    }
    const char* tuples = PQcmdTuples(res);
    // Commands without a row count, such as BEGIN, give an empty string here and fall back to the
    // number of rows returned.
    out.affected = (tuples && *tuples) ? QByteArray(tuples).toInt() : n;
  } else {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char* msg = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    out.sqlstate = state ? QString::fromUtf8(state) : QStringLiteral("?????");
    out.message = msg ? QString::fromUtf8(msg) : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
  }
  PQclear(res);
  return out;
}

// The counter gives each savepoint its own name. Rolling back to it also undoes role or setting
// changes made by the failed statement.
PgResult PgConn::attempt(const QString& sql, const QStringList& params) {
  const QString sp = QStringLiteral("attempt_%1").arg(++m_savepoint);
  exec(QStringLiteral("SAVEPOINT %1").arg(sp));
  PgResult r = exec(sql, params);
  exec(r.ok ? QStringLiteral("RELEASE SAVEPOINT %1").arg(sp) : QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(sp));
  return r;
}

void PgConn::actAs(const QString& uid) {
  exec(QStringLiteral("SELECT set_config('request.jwt.claims', $1, true), set_config('role', 'authenticated', true)"),
       {QStringLiteral(R"({"sub":"%1","role":"authenticated","aud":"authenticated"})").arg(uid)});
}

void PgConn::actAsAdmin(const QString& claimsUid) {
  exec(QStringLiteral("RESET ROLE"));
  exec(QStringLiteral("SELECT set_config('request.jwt.claims', $1, true)"),
       {claimsUid.isEmpty() ? QString(QLatin1String(""))
                            : QStringLiteral(R"({"sub":"%1","role":"authenticated"})").arg(claimsUid)});
}

ScratchDb::ScratchDb() {
  m_adminInfo = adminConninfo();
  if (m_adminInfo.isEmpty()) {
    m_error = QStringLiteral("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    return;
  }
  m_name = QStringLiteral("brivanta_sqltest_%1_%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::system()->bounded(1000000));
  PgConn admin(m_adminInfo);
  if (!admin.isOpen()) {
    m_error = QStringLiteral("cannot connect with LOCALBASE_PG_ADMIN: %1").arg(admin.error());
    return;
  }
  PgResult r = admin.exec(QStringLiteral("CREATE DATABASE %1").arg(m_name));
  if (!r.ok) {
    m_error = QStringLiteral("CREATE DATABASE failed: %1").arg(r.message);
    // An empty name tells the destructor that there is nothing to drop.
    m_name.clear();
    return;
  }
  m_conninfo = withDatabase(m_adminInfo, m_name);
  PgConn db(m_conninfo);
  if (!db.isOpen()) {
    m_error = db.error();
    return;
  }
  db.exec(QStringLiteral("SET client_min_messages = error"));
  const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR);
  QStringList files{root + QStringLiteral("/localbase/sql/bootstrap.sql")};
  const QDir migrations(root + QStringLiteral("/supabase/migrations"));
  for (const QString& f : migrations.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
    files << migrations.filePath(f);
  for (const QString& file : files) {
    const QString sql = readFile(file, &m_error);
    if (!m_error.isEmpty()) return;
    // One transaction per file: the first failing file is undone and ends the setup, and later
    // files are not tried.
    db.exec(QStringLiteral("BEGIN"));
    PgResult applied = db.exec(sql);
    if (!applied.ok) {
      m_error = QStringLiteral("%1: %2 %3").arg(QFileInfo(file).fileName(), applied.sqlstate, applied.message);
      db.exec(QStringLiteral("ROLLBACK"));
      return;
    }
    db.exec(QStringLiteral("COMMIT"));
  }
}

// Connects through the administrative conninfo because a database cannot be dropped from inside
// itself; FORCE ends sessions still attached to it.
ScratchDb::~ScratchDb() {
  if (m_name.isEmpty()) return;
  PgConn admin(m_adminInfo);
  if (admin.isOpen()) admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

QString createUser(PgConn& admin, const QString& email) {
  // Generated on the client, so the id can be returned without reading it back.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  admin.exec(QStringLiteral("INSERT INTO auth.users (id, aud, role, email, encrypted_password, email_confirmed_at, "
                            "raw_app_meta_data, raw_user_meta_data, created_at, updated_at) VALUES "
                            "($1, 'authenticated', 'authenticated', $2, '', now(), "
                            "'{\"provider\":\"email\",\"providers\":[\"email\"]}', "
                            "'{\"terms_accepted_version\":\"2026-06-22\",\"terms_accepted_at\":\"2026-06-22T10:00:"
                            "00Z\"}', now(), now())"),
             {id, email});
  return id;
}
