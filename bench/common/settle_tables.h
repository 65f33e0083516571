#pragma once

// A workspace's records are read long after they were written, once autovacuum has marked their
// pages all-visible, so counts run as index-only scans. A bulk insert leaves every page unmarked
// and each count then visits the heap row by row (10x slower): settle the tables the way
// autovacuum would before measuring. Needs psql and LOCALBASE_DB (the backend's env file).

#include <QProcess>
#include <QStringList>
#include <QTextStream>

namespace bench {

inline void settleTables(QTextStream& out, const QStringList& tables) {
  const QString db = qEnvironmentVariable("LOCALBASE_DB");
  if (db.isEmpty()) {
    out << "  (LOCALBASE_DB not set: measuring freshly inserted, unvacuumed pages)\n";
    return;
  }
  QStringList args{db, QStringLiteral("-q")};
  for (const QString& table : tables) args << QStringLiteral("-c") << QStringLiteral("VACUUM ANALYZE ") + table;
  QProcess psql;
  psql.start(QStringLiteral("psql"), args);
  if (!psql.waitForFinished(180000) || psql.exitCode() != 0)
    out << "  (VACUUM failed: " << psql.readAllStandardError().trimmed() << ")\n";
}

}  // namespace bench
