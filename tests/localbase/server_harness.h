#pragma once
// A localbase of the test's own, for tests that change its settings, flood it or break its
// database: a database in the shared cluster (or a throw-away cluster the test starts), the
// server binary started on it, and small blocking HTTP and WebSocket clients on loopback.
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lbtest {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  int status = 0;  // 0: no answer (connection closed or failed)
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// One request on a fresh connection. `from` binds the client to another loopback address
// (127.0.0.2 ...) so a test can act as several clients.
HttpReply http(int port, const std::string& method, const std::string& target, const Headers& headers = {},
               const std::string& body = {}, const std::string& from = {});

// A connected TCP socket (file descriptor) to 127.0.0.1:port, or -1.
int openSocket(int port, const std::string& from = {});
// True when the peer has closed `fd` (reads end), waiting at most `seconds`.
bool closedByPeer(int fd, double seconds);

// Runs SQL through libpq; throws std::runtime_error on failure. Returns the first value.
std::string sql(const std::string& conninfo, const std::string& statement);

// A throw-away PostgreSQL cluster (scripts/pg) in a temporary folder.
class Cluster {
 public:
  Cluster();
  ~Cluster();
  bool ok() const { return !m_admin.empty(); }
  const std::string& admin() const { return m_admin; }
  void restart();  // pg_ctl restart on the same port

 private:
  QTemporaryDir m_dir;
  std::string m_admin;
};

// A localbase on a fresh database of `adminConninfo`'s cluster.
class Server {
 public:
  explicit Server(std::string adminConninfo, std::map<std::string, std::string> env = {});
  ~Server();
  bool start();  // false when it did not report its port
  void stop();
  bool running() const { return m_process.state() != QProcess::NotRunning; }
  qint64 pid() const { return m_process.processId(); }
  // After stop(): how the process ended (a sanitizer's report ends it with a code of its own).
  bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
  int exitCode() const { return m_process.exitCode(); }

  int port() const { return m_port; }
  const std::string& db() const { return m_dbInfo; }  // superuser conninfo of the database
  const std::string& anonKey() const { return m_anon; }
  const std::string& serviceKey() const { return m_service; }
  std::string storageDir() const;
  // A token signed with the claims given; exp is an hour ahead unless given (null: none).
  std::string token(const nlohmann::json& claims) const;
  std::string userToken(const std::string& userId) const;
  Headers keyHeaders(const std::string& bearer = {}) const;

 private:
  std::string m_admin, m_dbName, m_dbInfo, m_secret, m_anon, m_service;
  std::map<std::string, std::string> m_env;
  QTemporaryDir m_dir;
  QProcess m_process;
  int m_port = 0;
};

// A WebSocket to /realtime/v1/websocket speaking the channel protocol (version 1 frames).
class RealtimeSocket {
 public:
  // `from` binds the client to another loopback address, as http() does.
  RealtimeSocket(int port, const std::string& apiKey, const std::string& from = {});
  ~RealtimeSocket();
  bool connected() const;
  void send(const nlohmann::json& message);
  // Sends `text` as one text frame as it is (e.g. JSON this side could not print itself).
  void sendText(const std::string& text);
  // The next message, or nullopt when none came within `seconds` or the socket closed.
  std::optional<nlohmann::json> next(double seconds);
  // Joins `topic` with `config` (and an access token when given); returns the reply.
  std::optional<nlohmann::json> join(const std::string& topic, const nlohmann::json& config,
                                     const std::string& accessToken = {});
  bool closed() const { return m_closed; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_ref = 0;
  bool m_closed = false;
};

}  // namespace lbtest
