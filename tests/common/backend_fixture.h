#pragma once

// Fresh users and workspaces on the local backend for the integration tests of this folder.
// The backend's address and keys come from the environment scripts/test prepares.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QUuid>
#include <QtTest>

#include <QCoroTask>

#include <memory>
#include <optional>

#include <supabase/auth.h>
#include <supabase/client.h>
#include <supabase/session_storage.h>

#include "task_wait.h"

namespace sync_test {

// Runs the task to its end in a nested event loop and gives its result, rethrowing its error.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return testing::wait(std::move(task));
}

struct Backend {
  QUrl url;
  QString anonKey;

  // Null with a message naming what is missing when not run through scripts/test.
  static std::optional<Backend> fromEnvironment(QString* problem) {
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString url = env.value("LOCALBASE_URL");
    const QString key = env.value("LOCALBASE_ANON_KEY");
    if (url.isEmpty() || key.isEmpty()) {
      *problem = "LOCALBASE_URL / LOCALBASE_ANON_KEY are not set: run through scripts/test";
      return std::nullopt;
    }
    return Backend{QUrl(url), key};
  }
};

#define SYNC_REQUIRE_BACKEND(backend)                                         \
  QString backendProblem_;                                                    \
  const auto backend = sync_test::Backend::fromEnvironment(&backendProblem_); \
  if (!backend) QFAIL(qPrintable(backendProblem_))

struct User {
  std::unique_ptr<supabase::Client> client;
  QString id;
  QString email;
};

inline std::unique_ptr<supabase::Client> newClient(const Backend& backend) {
  supabase::ClientOptions options;
  options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
  // Realtime reconnects quickly in tests.
  options.reconnectDelays = {std::chrono::milliseconds(200), std::chrono::milliseconds(500)};
  return std::make_unique<supabase::Client>(backend.url, backend.anonKey, options);
}

// A new confirmed user, signed in on a client of its own.
inline QCoro::Task<User> signUp(const Backend& backend) {
  User user;
  user.client = newClient(backend);
  co_await user.client->initialize();
  user.email = QStringLiteral("sync-%1@example.com").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(18));
  const QString password = QStringLiteral("Senha-Forte-123");
  auto response = co_await user.client->auth().signUp(user.email, password);
  if (response.session.isNull()) {
    co_await user.client->auth().signInWithPassword(user.email, password);
  }
  user.id = user.client->auth().user()->id;
  co_return user;
}

inline QCoro::Task<QString> createWorkspace(User& owner, const QString& name) {
  // Built outside the co_await: GCC 12 trips over brace-initialised literals inside one.
  const QJsonObject values{{"owner_id", owner.id}, {"name", name}};
  const QString table = QStringLiteral("workspaces");
  const QString columns = QStringLiteral("id");
  const QJsonValue row = co_await owner.client->from(table).insert(values).select(columns).single();
  co_return row.toObject().value("id").toString();
}

// Makes `member` a member of the workspace through an invite code, as the app does.
inline QCoro::Task<void> join(User& owner, User& member, const QString& workspaceId) {
  static const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
  QString code;
  for (int i = 0; i < 8; ++i) code += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
  const QJsonObject invite{{"workspace_id", workspaceId}, {"code", code}};
  const QString table = QStringLiteral("workspace_invites");
  co_await owner.client->from(table).insert(invite).execute();
  const QJsonObject args{{"p_code", code}};
  const QString procedure = QStringLiteral("join_workspace_by_code");
  co_await member.client->rpc(procedure, args).execute();
}

inline QJsonObject transaction(const QString& workspaceId, int n) {
  return QJsonObject{{"workspace_id", workspaceId},
                     {"type", QString(n % 2 ? "entrada" : "saida")},
                     {"amount", 10 + n % 97},
                     {"description", QStringLiteral("Lançamento %1").arg(n)},
                     {"due_date", "2026-03-15"}};
}

}  // namespace sync_test
