#include "pg_pool.h"

#include <cerrno>
#include <map>

#include <poll.h>

#include <iostream>
#include <thread>

namespace lb {

void listenLoop(const std::string& conninfo, const std::string& channel, std::chrono::milliseconds tick,
                const std::atomic<bool>& stop, const std::function<void(PGconn*)>& onConnected,
                const std::function<void(PGconn*, const std::vector<std::string>&)>& onWake) {
  const std::string listen = "LISTEN " + quoteIdent(channel);
  int backoffMs = 250;
  while (!stop) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    try {
      if (PQstatus(c) == CONNECTION_OK) {
        PgResult listening(PQexec(c, listen.c_str()));
        if (!listening.ok()) throw std::runtime_error(listening.errorMessage());
        onConnected(c);
        backoffMs = 250;
        while (!stop && PQstatus(c) == CONNECTION_OK) {
          // poll, not select: a connection made again while the server holds over 1,024 sockets
          // gets a descriptor past what an fd_set holds, and select on it fails for good.
          pollfd p{PQsocket(c), POLLIN, 0};
          if (::poll(&p, 1, static_cast<int>(tick.count())) < 0 && errno != EINTR) break;
          if (PQconsumeInput(c) != 1) break;
          std::vector<std::string> payloads;
          while (PGnotify* n = PQnotifies(c)) {
            payloads.emplace_back(n->extra);
            PQfreemem(n);
          }
          onWake(c, payloads);
        }
      }
    } catch (const std::exception& e) {
      std::cerr << "localbase: listening on " << channel << " failed: " << e.what() << "\n";
    }
    PQfinish(c);
    for (int waited = 0; waited < backoffMs && !stop; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    backoffMs = std::min(backoffMs * 2, 5000);
  }
}

std::optional<std::string> roleStatementTimeout(PgConnection& conn, const std::string& role) {
  using Clock = std::chrono::steady_clock;
  using Timeouts = std::map<std::string, std::optional<std::string>>;
  static std::mutex refreshing;
  static std::shared_ptr<const Timeouts> current;
  static std::atomic<Clock::rep> loadedAt{0};
  // Requests read a snapshot; one of them reads the catalogue again when it is a second
  // old (the first request of all waits for it), the others go on with the snapshot.
  const Clock::rep now = Clock::now().time_since_epoch().count();
  const bool stale = now - loadedAt.load() > Clock::duration(std::chrono::seconds(1)).count();
  std::shared_ptr<const Timeouts> snapshot = std::atomic_load(&current);
  if (stale) {
    std::unique_lock lock(refreshing, std::defer_lock);
    if (snapshot ? lock.try_lock() : (lock.lock(), true)) {
      PgResult r = conn.run(
          "SELECT r.rolname, (SELECT substr(c, 19) FROM pg_catalog.pg_db_role_setting s, unnest(s.setconfig) AS c "
          "WHERE s.setrole = r.oid AND s.setdatabase IN (0, (SELECT oid FROM pg_catalog.pg_database "
          "WHERE datname = current_database())) AND c LIKE 'statement\\_timeout=%' "
          "ORDER BY s.setdatabase DESC LIMIT 1) FROM pg_catalog.pg_roles r "
          "WHERE r.rolname IN ('anon', 'authenticated', 'service_role')");
      auto fresh = std::make_shared<Timeouts>();
      for (int i = 0; i < r.rows(); ++i) (*fresh)[r.text(i, 0)] = r.optText(i, 1);
      snapshot = fresh;
      std::atomic_store(&current, snapshot);
      loadedAt = now;
    }
  }
  if (!snapshot) return std::nullopt;
  auto it = snapshot->find(role);
  return it == snapshot->end() ? std::nullopt : it->second;
}

std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string textArrayLiteral(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

bool PgResult::ok() const {
  if (!m_r) return false;
  auto s = PQresultStatus(m_r.get());
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
}

std::string PgResult::field(int fieldCode) const {
  const char* v = m_r ? PQresultErrorField(m_r.get(), fieldCode) : nullptr;
  return v ? std::string(v) : std::string();
}

std::string PgResult::errorMessage() const {
  std::string m = field(PG_DIAG_MESSAGE_PRIMARY);
  if (m.empty() && m_r) m = PQresultErrorMessage(m_r.get());
  return m;
}

PgError::PgError(const PgResult& r)
    : std::runtime_error(r.errorMessage()), sqlState(r.sqlState()), message(r.errorMessage()) {
  if (r.get() && PQresultErrorField(r.get(), PG_DIAG_MESSAGE_DETAIL)) {
    detail = r.field(PG_DIAG_MESSAGE_DETAIL);
    hasDetail = true;
  }
  if (r.get() && PQresultErrorField(r.get(), PG_DIAG_MESSAGE_HINT)) {
    hint = r.field(PG_DIAG_MESSAGE_HINT);
    hasHint = true;
  }
  if (r.get() && PQresultErrorField(r.get(), PG_DIAG_CONTEXT)) context = r.field(PG_DIAG_CONTEXT);
  if (sqlState.empty()) sqlState = "08006";  // no SQLSTATE means the connection itself failed
}

PgError::PgError(std::string state, std::string msg)
    : std::runtime_error(msg), sqlState(std::move(state)), message(std::move(msg)) {}

PgConnection::PgConnection(std::string conninfo) : m_conninfo(std::move(conninfo)) {}

PgConnection::~PgConnection() {
  if (m_conn) PQfinish(m_conn);
}

bool PgConnection::healthy() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

// libpq learns that the server went away only when it next uses the connection, which
// would fail that request. An idle connection has nothing to read, so anything readable
// (the server's goodbye, or the end of the stream) means it is gone: look before use.
void PgConnection::dropIfClosedByServer() {
  if (!healthy() || PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) return;
  pollfd p{PQsocket(m_conn), POLLIN, 0};
  if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) return;
  if (PQconsumeInput(m_conn) == 1 && PQstatus(m_conn) == CONNECTION_OK && !PQisBusy(m_conn)) {
    // Only notices or notifications: the connection lives.
    while (PGnotify* n = PQnotifies(m_conn)) PQfreemem(n);
    if (::poll(&p, 1, 0) <= 0) return;
  }
  PQfinish(m_conn);
  m_conn = nullptr;
  m_prepared.clear();
}

void PgConnection::ensureConnected() {
  if (healthy()) return;
  m_prepared.clear();
  if (m_conn) {
    PQreset(m_conn);
  } else {
    m_conn = PQconnectdb(m_conninfo.c_str());
  }
  if (PQstatus(m_conn) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(m_conn);
    PQfinish(m_conn);
    m_conn = nullptr;
    throw PgUnavailable("database connection failed: " + msg);
  }
  PQsetNoticeProcessor(
      m_conn, [](void*, const char*) {}, nullptr);
}

namespace {
struct ParamArray {
  std::vector<const char*> values;
  explicit ParamArray(const PgParams& p) {
    values.reserve(p.size());
    for (const auto& v : p) values.push_back(v ? v->c_str() : nullptr);
  }
};
}  // namespace

PgResult PgConnection::exec(const std::string& sql, const PgParams& params) {
  ensureConnected();
  ParamArray a(params);
  PgResult r(PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, a.values.data(), nullptr,
                          nullptr, 0));
  if (!r.get() || (!r.ok() && PQstatus(m_conn) != CONNECTION_OK)) throw PgUnavailable("database connection lost");
  return r;
}

PgResult PgConnection::run(const std::string& sql, const PgParams& params) {
  PgResult r = exec(sql, params);
  if (!r.ok()) throw PgError(r);
  return r;
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStatement>& statements) {
  ensureConnected();
  constexpr std::size_t kMaxPrepared = 512;
  if (m_prepared.size() > kMaxPrepared) {
    PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
    m_prepared.clear();
  }
  if (PQenterPipelineMode(m_conn) != 1) throw PgUnavailable("pipeline mode unavailable");
  auto lost = [this]() {
    PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    return PgUnavailable("database connection lost");
  };
  // Per statement: the name of a statement prepared in this pipeline ("" = reused or none).
  std::vector<std::string> preparedNow(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const auto& s = statements[i];
    ParamArray a(s.params);
    auto it = m_prepared.find(s.sql);
    std::string name;
    if (it != m_prepared.end()) {
      name = it->second;
    } else {
      name = "lb" + std::to_string(m_nextStatement++);
      if (PQsendPrepare(m_conn, name.c_str(), s.sql.c_str(), static_cast<int>(s.params.size()), nullptr) != 1)
        throw lost();
      preparedNow[i] = name;
    }
    if (PQsendQueryPrepared(m_conn, name.c_str(), static_cast<int>(s.params.size()), a.values.data(), nullptr, nullptr,
                            0) != 1)
      throw lost();
  }
  PQpipelineSync(m_conn);
  auto next = [&]() {
    PGresult* r = PQgetResult(m_conn);
    if (!r) throw lost();
    PgResult out(r);
    // Each command's results end with a null.
    while (PGresult* extra = PQgetResult(m_conn)) PQclear(extra);
    return out;
  };
  std::vector<PgResult> results;
  results.reserve(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (!preparedNow[i].empty()) {
      PgResult prep = next();
      if (prep.ok()) {
        m_prepared.emplace(statements[i].sql, preparedNow[i]);
      } else if (!prep.aborted()) {
        // The statement itself is wrong: report that instead of the skipped execution.
        next();
        results.push_back(prep);
        continue;
      }
    }
    results.push_back(next());
  }
  // The sync point, where statements sent without BEGIN commit: it alone says they did.
  // An error there (a deferred constraint, the server gone mid-commit) means nothing was.
  std::optional<PgResult> atSync;
  for (int quiet = 0;;) {
    PGresult* r = PQgetResult(m_conn);
    if (!r) {
      if (PQstatus(m_conn) != CONNECTION_OK || ++quiet > 2) throw lost();
      continue;
    }
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    PgResult other(r);
    if (!other.ok() && !atSync) atSync = other;
  }
  PQexitPipelineMode(m_conn);
  if (atSync) throw PgError(*atSync);
  return results;
}

void PgConnection::resetTransaction() {
  if (!m_conn) return;
  if (PQstatus(m_conn) != CONNECTION_OK) return;
  if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) {
    // Drain what is left and give the connection up; it is reopened on next use.
    PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    return;
  }
  if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) PQclear(PQexec(m_conn, "ROLLBACK"));
}

PgPool::PgPool(std::string conninfo, int size, std::chrono::milliseconds acquireTimeout, int share, int groupShare)
    : m_conninfo(std::move(conninfo)),
      m_timeout(acquireTimeout),
      m_size(size),
      m_share(share),
      m_groupShare(groupShare) {}

PgPool::~PgPool() = default;

PgPool::Lease PgPool::acquire(const std::string& holder, const std::vector<std::string>& groups) {
  // The shares this lease counts in, each with its cap.
  std::vector<std::pair<std::string, int>> shares;
  if (!holder.empty() && m_share > 0) shares.emplace_back("u:" + holder, m_share);
  if (!holder.empty() && m_groupShare > 0)
    for (const auto& g : groups) shares.emplace_back("g:" + g, m_groupShare);
  std::unique_lock lock(m_mutex);
  auto mayTake = [&] {
    for (const auto& [key, cap] : shares) {
      auto it = m_held.find(key);
      if (it != m_held.end() && it->second >= cap) return false;
    }
    return !m_idle.empty() || static_cast<int>(m_all.size()) < m_size;
  };
  if (!m_cv.wait_for(lock, m_timeout, mayTake)) throw PgUnavailable("timed out waiting for a database connection");
  std::vector<std::string> counted;
  for (const auto& [key, cap] : shares) {
    ++m_held[key];
    counted.push_back(key);
  }
  PgConnection* c;
  bool fresh = m_idle.empty();
  if (fresh) {
    m_all.push_back(std::make_unique<PgConnection>(m_conninfo));
    c = m_all.back().get();
  } else {
    c = m_idle.back();
    m_idle.pop_back();
  }
  lock.unlock();
  try {
    if (!fresh) c->dropIfClosedByServer();
    c->ensureConnected();
  } catch (...) {
    release(c, counted);
    throw;
  }
  return Lease(this, c, std::move(counted));
}

void PgPool::release(PgConnection* c, const std::vector<std::string>& counted) {
  c->resetTransaction();
  {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(c);
    for (const auto& key : counted) {
      auto it = m_held.find(key);
      if (it != m_held.end() && --it->second <= 0) m_held.erase(it);
    }
  }
  // Waiters differ in what they wait for (a free connection, or one under their share): the
  // first woken may not be one that can proceed.
  m_cv.notify_all();
}

PgPool::Lease::~Lease() {
  if (m_conn) m_pool->release(m_conn, m_counted);
}

}  // namespace lb
