#pragma once
// libpq connections: a RAII result, a connection that can pipeline a request's
// statements into one round trip, and a fixed-size pool handed out as leases.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lb {

using PgParams = std::vector<std::optional<std::string>>;

struct PgStatement {
  std::string sql;
  PgParams params;
};

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : m_r(r, &PQclear) {}
  PGresult* get() const { return m_r.get(); }
  bool ok() const;
  bool aborted() const { return m_r && PQresultStatus(m_r.get()) == PGRES_PIPELINE_ABORTED; }
  int rows() const { return m_r ? PQntuples(m_r.get()) : 0; }
  int columns() const { return m_r ? PQnfields(m_r.get()) : 0; }
  bool isNull(int row, int col) const { return PQgetisnull(m_r.get(), row, col) != 0; }
  std::string_view value(int row, int col) const {
    return {PQgetvalue(m_r.get(), row, col), static_cast<std::size_t>(PQgetlength(m_r.get(), row, col))};
  }
  std::string text(int row, int col) const { return std::string(value(row, col)); }
  std::optional<std::string> optText(int row, int col) const {
    if (isNull(row, col)) return std::nullopt;
    return text(row, col);
  }
  int column(const char* name) const { return PQfnumber(m_r.get(), name); }
  std::string field(int fieldCode) const;
  std::string sqlState() const { return field(PG_DIAG_SQLSTATE); }
  std::string errorMessage() const;

 private:
  std::shared_ptr<PGresult> m_r;
};

// A database error as the server reports it (SQLSTATE, message, detail, hint).
struct PgError : std::runtime_error {
  std::string sqlState, message, detail, hint;
  std::string context;  // where the server was (a lock wait names the tuple it waited for)
  bool hasDetail = false, hasHint = false;
  explicit PgError(const PgResult& r);
  PgError(std::string state, std::string msg);
};

// Connection lost, pool exhausted, database unreachable.
struct PgUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// SQL text built around names and lists that come from outside.
std::string quoteIdent(std::string_view name);  // "na""me": always quoted, never a keyword
// A text[] literal for a bound parameter ($1::text[]): every item quoted and escaped.
std::string textArrayLiteral(const std::vector<std::string>& items);

// Keeps a LISTEN on `channel` until `stop`. onConnected runs after every (re)connection;
// onWake gets the payloads that arrived (none when `tick` passed quietly) with the
// connection. A lost database or a handler's exception is logged and the connection made
// again after a growing pause (0.25 s to 5 s): the listening thread never ends by it.
void listenLoop(const std::string& conninfo, const std::string& channel, std::chrono::milliseconds tick,
                const std::atomic<bool>& stop, const std::function<void(PGconn*)>& onConnected,
                const std::function<void(PGconn*, const std::vector<std::string>&)>& onWake);

class PgConnection {
 public:
  explicit PgConnection(std::string conninfo);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PGconn* raw() const { return m_conn; }
  bool healthy() const;
  void ensureConnected();
  // Closes an idle connection the server has ended (restart, crash), so the next use opens
  // a new one instead of failing.
  void dropIfClosedByServer();
  PgResult exec(const std::string& sql, const PgParams& params = {});
  // Runs exec() and throws PgError unless it succeeded.
  PgResult run(const std::string& sql, const PgParams& params = {});
  // Sends all statements in one pipeline; returns one result per statement (failed or
  // aborted ones included). Statements after a failure come back aborted. Statements are
  // prepared once per connection and reused (a request's SQL depends only on its shape).
  std::vector<PgResult> pipeline(const std::vector<PgStatement>& statements);
  // Leaves the connection idle: rolls back whatever transaction is still open.
  void resetTransaction();

 private:
  std::string m_conninfo;
  PGconn* m_conn = nullptr;
  std::unordered_map<std::string, std::string> m_prepared;  // SQL -> statement name
  int m_nextStatement = 0;
};

// The statement_timeout each role has set (ALTER ROLE ... SET, for this database or all),
// for the request's transaction: SET ROLE does not apply a role's settings by itself, and
// the API roles have time-outs of their own. Read again at most once a second, so a
// request pays no catalogue lookup; null when the role sets none (the session's holds).
std::optional<std::string> roleStatementTimeout(PgConnection& conn, const std::string& role);

// `share`: connections one holder (a user) may have at once, so one user's flood leaves the
// rest of the pool to the others; 0 lets a holder take them all. `groupShare`: the same for
// each group a holder belongs to (a workspace), so several members together cannot take it all.
class PgPool {
 public:
  PgPool(std::string conninfo, int size, std::chrono::milliseconds acquireTimeout = std::chrono::seconds(10),
         int share = 0, int groupShare = 0);
  ~PgPool();

  class Lease {
   public:
    Lease(PgPool* pool, PgConnection* conn, std::vector<std::string> counted = {})
        : m_pool(pool), m_conn(conn), m_counted(std::move(counted)) {}
    Lease(Lease&& o) noexcept : m_pool(o.m_pool), m_conn(o.m_conn), m_counted(std::move(o.m_counted)) {
      o.m_conn = nullptr;
    }
    Lease(const Lease&) = delete;
    ~Lease();
    PgConnection* operator->() const { return m_conn; }
    PgConnection& operator*() const { return *m_conn; }

   private:
    PgPool* m_pool;
    PgConnection* m_conn;
    std::vector<std::string> m_counted;  // the shares it counts in
  };

  // A connection for `holder` (empty: counted against no share) and its `groups`; waits while
  // the holder or one of its groups is at its share or none is free, PgUnavailable after the
  // acquire time-out.
  Lease acquire(const std::string& holder = {}, const std::vector<std::string>& groups = {});
  const std::string& conninfo() const { return m_conninfo; }

 private:
  void release(PgConnection* c, const std::vector<std::string>& counted);
  std::string m_conninfo;
  std::chrono::milliseconds m_timeout;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::unique_ptr<PgConnection>> m_all;
  std::vector<PgConnection*> m_idle;
  std::unordered_map<std::string, int> m_held;  // "u:" holder / "g:" group -> connections leased now
  int m_size;
  int m_share;
  int m_groupShare;
};

}  // namespace lb
