#pragma once

// Shared by the records integration tests and the record-list benchmark: the local backend
// named by the environment, fresh users and workspaces, and a blocking wait on tasks.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include <supabase/client.h>

#include "task_wait.h"

namespace records_testing {

using testing::wait;

struct Backend {
  QUrl url;
  QString key;
  QString missing;  // what the environment lacks; empty when usable
};

inline Backend backendFromEnvironment() {
  Backend b;
  QString url = qEnvironmentVariable("BRIVANTA_BACKEND_URL");
  if (url.isEmpty()) url = qEnvironmentVariable("LOCALBASE_URL");
  QString key = qEnvironmentVariable("BRIVANTA_BACKEND_KEY");
  if (key.isEmpty()) key = qEnvironmentVariable("LOCALBASE_ANON_KEY");
  if (url.isEmpty() || key.isEmpty())
    b.missing = QStringLiteral(
        "BRIVANTA_BACKEND_URL/BRIVANTA_BACKEND_KEY (or LOCALBASE_URL/LOCALBASE_ANON_KEY) are not set: "
        "run through scripts/test, or source $LOCALBASE_HOME/env");
  b.url = QUrl(url);
  b.key = key;
  return b;
}

// A client with its session in memory only.
inline std::unique_ptr<supabase::Client> makeClient(const Backend& backend) {
  supabase::ClientOptions options;
  options.persistSession = false;
  options.autoRefreshToken = false;
  options.detectSessionInUrl = false;
  options.timeout = std::chrono::milliseconds(120000);
  return std::make_unique<supabase::Client>(backend.url, backend.key, options);
}

inline QString freshEmail() {
  return QStringLiteral("records-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
}

inline const QString kPassword = QStringLiteral("Senha-forte-123");

// Signs a new user up; gives the user id.
inline QString signUpFresh(supabase::Client& client, const QString& email) {
  const supabase::AuthResponse response = wait(client.auth().signUp(email, kPassword));
  if (response.session.isNull()) wait(client.auth().signInWithPassword(email, kPassword));
  return response.user.id;
}

// A workspace owned by the signed-in user; the backend adds the owner's membership.
inline QString createWorkspace(supabase::Client& client, const QString& userId, const QString& name) {
  const QJsonObject row{{QStringLiteral("owner_id"), userId}, {QStringLiteral("name"), name}};
  const QJsonValue inserted =
      wait(client.from(QStringLiteral("workspaces")).insert(row).select(QStringLiteral("id")).single());
  return inserted.toObject().value(QStringLiteral("id")).toString();
}

// Inserts rows in pages under the 1000-row cap; gives the inserted rows' `select` columns.
inline QJsonArray insertInPages(supabase::Client& client, const QString& table, const QJsonArray& rows,
                                const QString& select = QStringLiteral("id")) {
  QJsonArray out;
  for (qsizetype start = 0; start < rows.size(); start += 1000) {
    QJsonArray page;
    for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + 1000); ++i) page.append(rows.at(i));
    const QJsonValue inserted = wait(client.from(table).insert(page).select(select).execute());
    for (const QJsonValue& v : inserted.toArray()) out.append(v);
  }
  return out;
}

// Counts the HTTP requests a client's network sends.
class RequestCounter : public QObject {
 public:
  explicit RequestCounter(QNetworkAccessManager* network) {
    connect(network, &QNetworkAccessManager::finished, this, [this](QNetworkReply*) { ++m_count; });
  }
  int count() const { return m_count; }
  void reset() { m_count = 0; }

 private:
  int m_count = 0;
};

}  // namespace records_testing
