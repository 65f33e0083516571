// Scratch databases and role switching for the SQL-level tests.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct pg_conn;

struct PgResult {
  bool ok = false;
  QString sqlstate;  // empty on success
  QString message;
  int affected = 0;  // rows changed by INSERT/UPDATE/DELETE, or rows returned
  QList<QStringList> rows;
  bool nullAt(int r, int c) const { return nulls.value(r).value(c); }
  QString value(int r = 0, int c = 0) const { return rows.value(r).value(c); }
  QList<QList<bool>> nulls;
};

class PgConn {
 public:
  explicit PgConn(const QString& conninfo);
  ~PgConn();
  PgConn(const PgConn&) = delete;
  PgConn& operator=(const PgConn&) = delete;

  bool isOpen() const;
  QString error() const { return m_error; }
  PgResult exec(const QString& sql, const QStringList& params = {});
  // Runs `sql` inside a savepoint so a failure leaves the surrounding transaction usable.
  PgResult attempt(const QString& sql, const QStringList& params = {});
  // Inside a transaction: act as the signed-in user `uid` (role authenticated, JWT claims).
  void actAs(const QString& uid);
  // Back to the superuser with no claims; `claimsUid` keeps auth.uid() for defaults.
  void actAsAdmin(const QString& claimsUid = {});
  pg_conn* raw() { return m_conn; }

 private:
  pg_conn* m_conn = nullptr;
  QString m_error;
  int m_savepoint = 0;
};

// A fresh database with the bootstrap and every migration applied; dropped on destruction.
class ScratchDb {
 public:
  ScratchDb();
  ~ScratchDb();
  bool ready() const { return m_error.isEmpty(); }
  QString error() const { return m_error; }
  QString conninfo() const { return m_conninfo; }

 private:
  QString m_adminInfo;
  QString m_name;
  QString m_conninfo;
  QString m_error;
};

QString sqlLiteral(const QString& text);
// Creates a confirmed auth user (the profile row comes from the sign-up trigger).
QString createUser(PgConn& admin, const QString& email);
