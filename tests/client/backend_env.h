#pragma once

// The local backend as the integration tests see it: the variables scripts/test exports,
// SQL through libpq on localbase's database, and access tokens signed with its secret.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QString>
#include <QUuid>

#include <libpq-fe.h>

#include <stdexcept>

struct BackendEnv {
  QString url;
  QString anonKey;
  QString serviceKey;
  QByteArray jwtSecret;
  QByteArray db;  // libpq conninfo of localbase's database (superuser)
  QString missing;

  static BackendEnv load() {
    BackendEnv e;
    auto get = [&e](const char* name) {
      const QByteArray v = qgetenv(name);
      if (v.isEmpty()) e.missing += QLatin1String(name) + QLatin1Char(' ');
      return v;
    };
    e.url = QString::fromUtf8(get("LOCALBASE_URL"));
    e.anonKey = QString::fromUtf8(get("LOCALBASE_ANON_KEY"));
    e.serviceKey = QString::fromUtf8(get("LOCALBASE_SERVICE_ROLE_KEY"));
    e.jwtSecret = get("LOCALBASE_JWT_SECRET");
    e.db = get("LOCALBASE_DB");
    return e;
  }

  bool ok() const { return missing.isEmpty(); }

  // Runs SQL (several statements allowed); throws with the server's message on failure.
  QList<QStringList> sql(const QString& statement) const { return sqlInside({}, statement, {}); }

  // Money rows as stored before amounts were held to the cent: the check is off for this
  // statement alone, inside its transaction, so older rows stand and every other write is checked.
  QList<QStringList> legacyMoneySql(const QString& statement) const {
    static const QStringList kChecks{
        QStringLiteral("financial_transactions DISABLE TRIGGER financial_transactions_amount_in_cents"),
        QStringLiteral("financial_accounts DISABLE TRIGGER financial_accounts_initial_balance_in_cents")};
    QString before = QStringLiteral("BEGIN;");
    QString after;
    for (const QString& check : kChecks) {
      before += QStringLiteral(" ALTER TABLE public.%1;").arg(check);
      after += QStringLiteral(" ALTER TABLE public.%1;").arg(QString(check).replace(QStringLiteral("DISABLE"), QStringLiteral("ENABLE")));
    }
    return sqlInside(before, statement, after + QStringLiteral(" COMMIT;"));
  }

  QList<QStringList> sqlInside(const QString& before, const QString& statement, const QString& after) const {
    PGconn* c = PQconnectdb(db.constData());
    if (PQstatus(c) != CONNECTION_OK) {
      const QString m = QString::fromUtf8(PQerrorMessage(c));
      PQfinish(c);
      throw std::runtime_error(m.toStdString());
    }
    PQclear(PQexec(c, "set client_min_messages = warning"));
    const auto run = [c](const QString& text) {
      PGresult* r = PQexec(c, text.toUtf8().constData());
      const ExecStatusType st = PQresultStatus(r);
      if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const QString m = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        PQfinish(c);
        throw std::runtime_error(m.toStdString());
      }
      return r;
    };
    if (!before.isEmpty()) PQclear(run(before));
    PGresult* r = run(statement);
    if (!after.isEmpty()) {
      PGresult* done = nullptr;
      try {
        done = run(after);
      } catch (...) {
        PQclear(r);
        throw;
      }
      PQclear(done);
    }
    QList<QStringList> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      QStringList row;
      for (int j = 0; j < PQnfields(r); ++j) row << QString::fromUtf8(PQgetvalue(r, i, j));
      rows << row;
    }
    PQclear(r);
    PQfinish(c);
    return rows;
  }

  static QByteArray b64(const QByteArray& s) {
    return s.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  }

  QByteArray sign(const QByteArray& headerAndPayload) const {
    return b64(QMessageAuthenticationCode::hash(headerAndPayload, jwtSecret, QCryptographicHash::Sha256));
  }

  // An access token for `sub` as the auth server issues them, expiring at `exp`.
  QString userToken(const QString& sub, qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600) const {
    const QJsonObject claims{{"sub", sub},
                             {"role", "authenticated"},
                             {"aud", "authenticated"},
                             {"iat", QDateTime::currentSecsSinceEpoch() - 10},
                             {"exp", exp},
                             {"email", sub + "@example.com"}};
    const QByteArray hp =
        b64(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(hp + '.' + sign(hp));
  }

  // The same token with another expiry, signed again.
  QString withExpiry(const QString& jwt, qint64 exp) const {
    const QList<QByteArray> parts = jwt.toLatin1().split('.');
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts.value(1), QByteArray::Base64UrlEncoding)).object();
    claims.insert("exp", exp);
    claims.insert("iat", exp - 3600);
    const QByteArray hp = parts.value(0) + '.' + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(hp + '.' + sign(hp));
  }

  static QString uniqueEmail(const QString& tag) {
    return QStringLiteral("client-%1-%2@example.com").arg(tag, QUuid::createUuid().toString(QUuid::Id128).left(12));
  }
};
