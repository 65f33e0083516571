// localbase REST throughput: a filtered 20-row read with one embed, over HTTP through
// localbase and, as the baseline in the same run, a minimal HTTP server on the same runtime
// (Boost.Beast over Asio) answering the same query through libpq, which pays the same HTTP hop
// between processes and nothing else; beside them the same SQL sent straight through libpq as a
// prepared statement (localbase prepares its statements too), at 1 to 512 concurrent
// connections. Then the app's real page: 1,000 ledger rows with their four embeds (both
// accounts, the category, the subcategory) out of a workspace of 100,000 transactions under the
// real migrations and row-level security, beside one prepared libpq query producing the same
// JSON, at 1 and 8 connections. Prints p50/p99 latency and requests per second of the requests
// that succeeded, and the failed ones apart. Last, save_record_changes flooded at 64 calls in
// flight, by one user and then by four members of one workspace, while 8 other users read:
// their p99 beside the same reads without a flood ("others' p99 ratio").
// LOCALBASE_BIN overrides the server binary (to compare two builds in the same conditions);
// BENCH_FLOOD_ONLY=1 runs the floods alone.
//
// Needs LOCALBASE_PG_ADMIN (scripts/localbase start; then source $LOCALBASE_HOME/env). The
// bench makes its own database in that cluster, starts its own localbase on it and drops
// both at the end. Build it optimised: cmake --build --preset ci --target bench_localbase_rest
#include "jwt.h"
#include "util.h"

#include <libpq-fe.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSecondsPerLevel = 3.0;
constexpr int kMaxDirect = 128;
const char* kPath =
    "/rest/v1/orders?select=id,total,status,created_at,customer:customers(id,name,city)"
    "&status=eq.open&total=gte.100&order=id.desc&limit=20";

// The statement localbase runs for kPath, as a client would send it directly.
const char* kSql =
    "SELECT count(_r)::bigint, coalesce(json_agg(_r), '[]'::json)::text FROM ("
    "SELECT o.id, o.total, o.status, o.created_at, (SELECT row_to_json(c) FROM (SELECT cu.id, cu.name, cu.city "
    "FROM public.customers cu WHERE cu.id = o.customer_id LIMIT 1) c) AS customer "
    "FROM public.orders o WHERE o.status = $1 AND o.total >= $2 ORDER BY o.id DESC LIMIT 20) _r";

std::string withDb(std::string conninfo, const std::string& db) {
  return std::regex_replace(conninfo, std::regex("dbname=\\S+"), "dbname=" + db);
}

bool exec(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) std::cerr << "bench: " << PQerrorMessage(c);
  PQclear(r);
  return ok;
}

bool runFile(PGconn* c, const std::string& path) {
  std::ifstream in(path);
  std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !sql.empty() && exec(c, sql);
}

struct Result {
  double p50 = 0, p99 = 0, rps = 0;
  long requests = 0;
  long errors = 0;
};

Result summarise(std::vector<std::vector<double>>& perThread, double seconds, long errors) {
  std::vector<double> all;
  for (auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
  Result r;
  r.errors = errors;
  r.requests = static_cast<long>(all.size());
  if (all.empty()) return r;
  std::sort(all.begin(), all.end());
  r.p50 = all[all.size() / 2];
  r.p99 = all[std::min(all.size() - 1, static_cast<std::size_t>(all.size() * 0.99))];
  r.rps = static_cast<double>(all.size()) / seconds;
  return r;
}

template <typename Setup, typename Once>
Result runLevel(int connections, Setup setup, Once once) {
  std::vector<std::vector<double>> latencies(connections);
  std::atomic<long> errors{0};
  std::atomic<bool> go{false};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  const auto duration = std::chrono::duration<double>(kSecondsPerLevel);
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&, i] {
      auto state = setup();
      ++ready;
      while (!go) std::this_thread::yield();
      const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
      while (Clock::now() < end) {
        auto t0 = Clock::now();
        // A failed request (a refused connection answers at once) is no sample of the speed.
        if (once(*state)) latencies[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        else ++errors;
      }
    });
  }
  while (ready < connections) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  go = true;
  for (auto& t : threads) t.join();
  return summarise(latencies, kSecondsPerLevel, errors);
}

struct HttpClient {
  boost::asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  bool reported = false;
  // A GET of `path`, or a POST of `body` as JSON when one is given.
  HttpClient(int port, const std::string& key, const std::string& path = kPath, const std::string& bearer = {},
             const std::string& body = {}) {
    tcp::resolver resolver(ioc);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    stream.socket().set_option(tcp::no_delay(true));
    // An empty flat_buffer reads 512 bytes at a time and never grows: a 4 KB answer would
    // take eight reads, client cost that a real client does not have.
    buffer.reserve(64 * 1024);
    req = http::request<http::string_body>(body.empty() ? http::verb::get : http::verb::post, path, 11);
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) {
      req.set(http::field::content_type, "application/json");
      req.body() = body;
      req.prepare_payload();
    }
    req.set("apikey", key);
    req.set(http::field::authorization, "Bearer " + (bearer.empty() ? key : bearer));
    req.keep_alive(true);
  }
  bool once() {
    http::write(stream, req);
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    if (res.result_int() != 200 && !reported) {
      std::cerr << "bench: HTTP " << res.result_int() << " " << res.body() << "\n";
      reported = true;
    }
    lastSize = res.body().size();
    return res.result_int() == 200 && res.body().size() > 2;
  }
  std::size_t lastSize = 0;
};

// The baseline prepares its statement once per connection, as localbase does: re-planning every
// query would make the direct path look slower than it is. The statement answers the row count
// and the JSON text.
struct PgClient {
  PGconn* conn;
  std::vector<std::string> params;
  int expected;
  std::size_t lastSize = 0;
  PgClient(const std::string& conninfo, const char* sql, std::vector<std::string> values, int rows)
      : conn(PQconnectdb(conninfo.c_str())), params(std::move(values)), expected(rows) {
    PGresult* r = PQprepare(conn, "read", sql, int(params.size()), nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) std::cerr << "bench: prepare failed: " << PQerrorMessage(conn);
    PQclear(r);
  }
  explicit PgClient(const std::string& conninfo) : PgClient(conninfo, kSql, {"open", "100"}, 20) {}
  ~PgClient() { PQfinish(conn); }
  bool once() {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecPrepared(conn, "read", int(values.size()), values.data(), nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && std::atoi(PQgetvalue(r, 0, 0)) == expected;
    if (ok) lastSize = std::strlen(PQgetvalue(r, 0, 1));
    PQclear(r);
    return ok;
  }
};

// The database's own share of a localbase request: the same pipeline localbase sends for
// kPath (the caller's context for the transaction, then the prepared query, committed at the
// sync) straight through libpq, with no HTTP in between. What localbase takes beyond this is
// its own work and the extra hop between processes.
struct PgAsLocalbaseClient {
  PGconn* conn;
  std::string claims = R"({"role":"anon","iss":"supabase"})";
  std::string headers = R"({"host":"127.0.0.1","accept":"*/*"})";
  explicit PgAsLocalbaseClient(const std::string& conninfo) : conn(PQconnectdb(conninfo.c_str())) {
    PQclear(PQprepare(conn, "context",
                      "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                      "set_config('request.method', $3, true), set_config('request.path', $4, true), "
                      "set_config('request.headers', $5, true), set_config('search_path', $6, true), "
                      "set_config('statement_timeout', coalesce($7, current_setting('statement_timeout')), true), "
                      "set_config('transaction_read_only', 'on', true)",
                      7, nullptr));
    PQclear(PQprepare(conn, "read", kSql, 2, nullptr));
  }
  ~PgAsLocalbaseClient() { PQfinish(conn); }
  bool once() {
    const char* context[] = {"anon",          claims.c_str(),       "GET",  "/rest/v1/orders",
                             headers.c_str(), "public, extensions", nullptr};
    const char* read[] = {"open", "100"};
    if (PQenterPipelineMode(conn) != 1) return false;
    PQsendQueryPrepared(conn, "context", 7, context, nullptr, nullptr, 0);
    PQsendQueryPrepared(conn, "read", 2, read, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    bool ok = true;
    for (int statement = 0; statement < 2; ++statement) {
      PGresult* r = PQgetResult(conn);
      if (statement == 1) ok = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == 20;
      else ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
      PQclear(PQgetResult(conn));  // the null ending each statement's results
    }
    PGresult* sync = PQgetResult(conn);
    ok = ok && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    PQexitPipelineMode(conn);
    return ok;
  }
};

// The limit a server can reach on this machine: a minimal HTTP server on the same runtime as
// localbase (Boost.Beast over Asio, in a process of its own), a thread per connection, that
// answers every request with kSql's JSON through a prepared libpq statement: no routing, no
// JWT, no role switch, no pipeline. Its database connections are as many as localbase's pool
// (32) and close once no client is connected, so the libpq baselines keep their share of the
// cluster's connections.
class MinimalServer {
 public:
  explicit MinimalServer(std::string conninfo) : m_conninfo(std::move(conninfo)) {}

  // Accepts until the process ends; writes its port to `portFile` once listening.
  [[noreturn]] void run(const std::string& portFile) {
    boost::asio::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    std::ofstream(portFile) << acceptor.local_endpoint().port() << std::flush;
    for (;;) {
      tcp::socket socket(ioc);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      if (ec) continue;
      std::thread([this, s = std::move(socket)]() mutable { serve(s); }).detach();
    }
  }

 private:
  static constexpr int kConnections = 32;

  void serve(tcp::socket& socket) {
    {
      std::lock_guard lock(m_mutex);
      ++m_clients;
    }
    socket.set_option(tcp::no_delay(true));
    beast::flat_buffer buffer;
    buffer.reserve(64 * 1024);
    const char* values[] = {"open", "100"};
    for (;;) {
      http::request<http::string_body> req;
      boost::system::error_code ec;
      http::read(socket, buffer, req, ec);
      if (ec) break;
      http::response<http::string_body> res(http::status::ok, 11);
      PGconn* c = take();
      PGresult* r = c ? PQexecPrepared(c, "read", 2, values, nullptr, nullptr, 0) : nullptr;
      if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) res.body() = PQgetvalue(r, 0, 1);
      else res.result(http::status::internal_server_error);
      PQclear(r);
      give(c);
      res.set(http::field::content_type, "application/json");
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      http::write(socket, res, ec);
      if (ec) break;
    }
    std::vector<PGconn*> closing;
    {
      std::lock_guard lock(m_mutex);
      if (--m_clients == 0) {
        closing.swap(m_idle);
        m_open -= int(closing.size());
      }
    }
    for (PGconn* c : closing) PQfinish(c);
  }

  PGconn* take() {
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [this] { return !m_idle.empty() || m_open < kConnections; });
    if (!m_idle.empty()) {
      PGconn* c = m_idle.back();
      m_idle.pop_back();
      return c;
    }
    ++m_open;
    lock.unlock();
    PGconn* c = PQconnectdb(m_conninfo.c_str());
    PGresult* r = PQprepare(c, "read", kSql, 2, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (ok) return c;
    PQfinish(c);
    give(nullptr);
    return nullptr;
  }

  void give(PGconn* c) {
    {
      std::lock_guard lock(m_mutex);
      if (c) m_idle.push_back(c);
      else --m_open;
    }
    m_free.notify_one();
  }

  std::string m_conninfo;
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::vector<PGconn*> m_idle;
  int m_open = 0;
  int m_clients = 0;
};

// The ledger's page as the app asks for it (the first page of its keyed read).
const char* kLedgerSelect =
    "*, from_account:financial_accounts!from_account_id(*), to_account:financial_accounts!to_account_id(*), "
    "category:financial_categories!category_id(*), subcategory:financial_subcategories!subcategory_id(*)";

// The same rows and embeds as one direct query (run by the database owner: no row-level security).
const char* kLedgerSql =
    "SELECT count(_r)::bigint, coalesce(json_agg(_r), '[]'::json)::text FROM ("
    "SELECT t.*, (SELECT row_to_json(a) FROM public.financial_accounts a WHERE a.id = t.from_account_id) AS "
    "from_account, "
    "(SELECT row_to_json(a) FROM public.financial_accounts a WHERE a.id = t.to_account_id) AS to_account, "
    "(SELECT row_to_json(c) FROM public.financial_categories c WHERE c.id = t.category_id) AS category, "
    "(SELECT row_to_json(sc) FROM public.financial_subcategories sc WHERE sc.id = t.subcategory_id) AS subcategory "
    "FROM public.financial_transactions t WHERE t.workspace_id = $1 ORDER BY t.due_date DESC, t.id ASC LIMIT 1000) _r";

constexpr int kLedgerRows = 100000;
constexpr int kFloodSlots = 40;  // fields of the record the flood saves
constexpr int kFloodCalls = 64;  // save_record_changes calls the flooding user keeps in flight
constexpr int kOtherUsers = 8;   // users reading meanwhile, one connection each

// The real schema, one owner with a workspace of kLedgerRows transactions over 8 accounts,
// 6 categories and 12 subcategories; gives the workspace id, or "" on failure.
std::string seedLedger(PGconn* c, const std::string& src, const std::string& userId) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(src + "/supabase/migrations"))
    if (entry.path().extension() == ".sql") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& f : files)
    if (!runFile(c, f)) return {};
  if (!runFile(c, src + "/localbase/sql/auth_server.sql")) return {};
  const std::string ws = "bench-ledger";
  const std::string sql = "INSERT INTO auth.users (id, aud, role, email) VALUES ('" + userId +
                          "', 'authenticated', 'authenticated', 'bench-ledger@example.com');"
                          "INSERT INTO public.workspaces (id, owner_id, name) VALUES ('" +
                          ws + "', '" + userId +
                          "', 'Bench ledger');"
                          R"SQL(
INSERT INTO public.financial_accounts (workspace_id, name, initial_balance)
  SELECT 'bench-ledger', 'Conta ' || g, g * 1000 FROM generate_series(1, 8) g;
INSERT INTO public.financial_categories (workspace_id, name, type)
  SELECT 'bench-ledger', 'Categoria ' || g, CASE WHEN g % 2 = 0 THEN 'income' ELSE 'expense' END FROM generate_series(1, 6) g;
INSERT INTO public.financial_subcategories (workspace_id, category_id, name)
  SELECT 'bench-ledger', c.id, 'Sub ' || c.id || '.' || g FROM public.financial_categories c, generate_series(1, 2) g;
WITH a AS (SELECT array_agg(id ORDER BY id) AS ids FROM public.financial_accounts),
     s AS (SELECT array_agg(id ORDER BY id) AS ids, array_agg(category_id ORDER BY id) AS cats FROM public.financial_subcategories)
INSERT INTO public.financial_transactions (workspace_id, type, amount, description, client_name, payment_method,
    is_paid, due_date, payment_date, release_date, from_account_id, to_account_id, category_id, subcategory_id)
SELECT 'bench-ledger', CASE WHEN g % 10 = 0 THEN 'transferencia' WHEN g % 3 = 0 THEN 'saida' ELSE 'entrada' END,
       (g % 5000) + 0.25, 'Lançamento ' || g, 'Cliente ' || (g % 700), 'Pix', g % 4 <> 0,
       DATE '2017-01-01' + (g % 3300), CASE WHEN g % 4 <> 0 THEN DATE '2017-01-01' + (g % 3300) END,
       DATE '2017-01-01' + (g % 3300), a.ids[1 + g % 8], CASE WHEN g % 10 = 0 THEN a.ids[1 + (g + 3) % 8] END,
       s.cats[1 + g % 12], s.ids[1 + g % 12]
FROM generate_series(1, )SQL" +
                          std::to_string(kLedgerRows) + R"SQL() g, a, s;
WITH e AS (INSERT INTO public.custom_entities (workspace_id, name) VALUES ('bench-ledger', 'Clientes') RETURNING id),
     f AS (INSERT INTO public.custom_fields (entity_id, workspace_id, name)
           SELECT e.id, 'bench-ledger', 'Campo ' || g FROM e, generate_series(1, )SQL" +
                          std::to_string(kFloodSlots) + R"SQL() g)
INSERT INTO public.entity_instances (workspace_id, template_id, field_values) SELECT 'bench-ledger', e.id, '[]' FROM e;)SQL";
  return exec(c, sql) && exec(c, "VACUUM ANALYZE") ? ws : std::string();
}

}  // namespace

int main() {
  const char* adminEnv = std::getenv("LOCALBASE_PG_ADMIN");
  if (!adminEnv) {
    std::cerr << "bench: LOCALBASE_PG_ADMIN is not set; start scripts/localbase and source its env file\n";
    return 1;
  }
  const std::string admin = adminEnv;
  const std::string db = "bench_localbase_" + std::to_string(getpid());
  PGconn* a = PQconnectdb(admin.c_str());
  if (PQstatus(a) != CONNECTION_OK || !exec(a, "CREATE DATABASE " + db)) {
    std::cerr << "bench: cannot create the database\n";
    return 1;
  }
  const std::string dbInfo = withDb(admin, db);
  pid_t server = -1;
  pid_t minimal = -1;
  int status = 1;
  do {
    PGconn* c = PQconnectdb(dbInfo.c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::string src = BRIVANTA_SOURCE_DIR;
    if (!runFile(c, src + "/localbase/sql/bootstrap.sql") || !runFile(c, src + "/localbase/sql/auth_server.sql")) {
      PQfinish(c);
      break;
    }
    // The real schema first: its grants must not touch the bench's own tables made after it.
    const std::string userId = "00000000-0000-4000-8000-0000000000b1";
    const std::string ledgerWs = seedLedger(c, src, userId);
    if (ledgerWs.empty()) {
      std::cerr << "bench: the ledger schema or rows could not be made\n";
      PQfinish(c);
      break;
    }
    if (!exec(c, R"SQL(
CREATE TABLE customers (id bigint PRIMARY KEY, name text NOT NULL, city text);
CREATE TABLE orders (id bigint PRIMARY KEY, customer_id bigint NOT NULL REFERENCES customers (id),
  status text NOT NULL, total numeric(12,2) NOT NULL, created_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX orders_status_id ON orders (status, id DESC);
INSERT INTO customers SELECT g, 'Cliente ' || g, (ARRAY['Recife','Natal','Belém'])[1 + g % 3] FROM generate_series(1, 2000) g;
INSERT INTO orders SELECT g, 1 + g % 2000, (ARRAY['open','paid','cancelled'])[1 + g % 3], (g % 500) + 0.5,
  now() - make_interval(mins => g) FROM generate_series(1, 50000) g;
GRANT SELECT ON customers, orders TO anon, authenticated;
ANALYZE;)SQL")) {
      PQfinish(c);
      break;
    }
    PQfinish(c);

    const std::string secret = lb::randomHex(32);
    lb::Jwt jwt(secret);
    const std::string key = jwt.sign({{"role", "anon"}, {"iss", "supabase"}, {"exp", lb::unixNow() + 3600}});
    const std::string portFile = "/tmp/bench_localbase_" + std::to_string(getpid()) + ".port";
    std::remove(portFile.c_str());
    server = fork();
    if (server == 0) {
      setenv("LOCALBASE_DB", dbInfo.c_str(), 1);
      setenv("LOCALBASE_JWT_SECRET", secret.c_str(), 1);
      setenv("LOCALBASE_PORT", "0", 1);
      setenv("LOCALBASE_PORT_FILE", portFile.c_str(), 1);
      const char* bin =
          std::getenv("LOCALBASE_BIN") && *std::getenv("LOCALBASE_BIN") ? std::getenv("LOCALBASE_BIN") : LOCALBASE_BIN;
      execl(bin, bin, static_cast<char*>(nullptr));
      _exit(127);
    }
    // The minimal server, forked before this process starts any thread.
    const std::string minimalPortFile = portFile + ".minimal";
    std::remove(minimalPortFile.c_str());
    minimal = fork();
    if (minimal == 0) MinimalServer(dbInfo).run(minimalPortFile);
    auto portIn = [](const std::string& file) {
      int found = 0;
      for (int i = 0; i < 200 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file);
        in >> found;
      }
      std::remove(file.c_str());
      return found;
    };
    const int port = portIn(portFile);
    const int minimalPort = portIn(minimalPortFile);
    if (!port || !minimalPort) {
      std::cerr << "bench: " << (port ? "the minimal server" : "localbase") << " did not start\n";
      break;
    }

    // Warm every path once, and check they agree on the answer.
    {
      HttpClient h(port, key);
      HttpClient m(minimalPort, key);
      PgClient p(dbInfo);
      if (!h.once() || !m.once() || !p.once()) {
        std::cerr << "bench: the warm-up request failed\n";
        break;
      }
      if (h.lastSize != m.lastSize)
        std::cerr << "bench: localbase answers " << h.lastSize << " bytes, the minimal server " << m.lastSize << "\n";
    }

    // An idle server should not wake: its threads' context switches over a quiet second.
    {
      auto switches = [server] {
        long total = 0;
        const std::string tasks = "/proc/" + std::to_string(server) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
          std::ifstream status(task.path() / "status");
          for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.c_str() + line.find(':') + 1);
        }
        return total;
      };
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the warm-up's connections close
      const long before = switches();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::printf("idle server: %ld thread wake-ups in one quiet second (goal 0)\n\n", switches() - before);
    }

    std::printf("localbase REST: %s\n", kPath);
    std::printf("%-5s | %-28s | %-28s | %-16s | %-28s | %-7s | %-28s | %-7s | %s\n", "conns",
                "localbase p50 / p99 / req/s", "minimal server p50 / p99 / req/s", "ratio (rate/p99)",
                "libpq p50 / p99 / req/s", "ratio", "libpq as localbase", "ratio", "failed (localbase / others)");
    bool errors = false;
    // BENCH_FLOOD_ONLY=1: only the floods at the end (their figures without the throughput runs).
    const bool floodOnly = std::getenv("BENCH_FLOOD_ONLY") && *std::getenv("BENCH_FLOOD_ONLY") == '1';
    for (int n : floodOnly ? std::vector<int>{} : std::vector<int>{1, 8, 32, 128, 512}) {
      // The baseline is a plain client connection: no HTTP, no JWT, no role switch. The
      // cluster takes 200 connections at most, so the baselines stop growing at 128.
      Result direct = runLevel(
          std::min(n, kMaxDirect), [&] { return std::make_unique<PgClient>(dbInfo); },
          [](PgClient& p) { return p.once(); });
      Result asLocalbase = runLevel(
          std::min(n, kMaxDirect), [&] { return std::make_unique<PgAsLocalbaseClient>(dbInfo); },
          [](PgAsLocalbaseClient& p) { return p.once(); });
      Result viaMinimal = runLevel(
          n, [&] { return std::make_unique<HttpClient>(minimalPort, key); }, [](HttpClient& h) { return h.once(); });
      Result viaHttp = runLevel(
          n, [&] { return std::make_unique<HttpClient>(port, key); }, [](HttpClient& h) { return h.once(); });
      std::printf(
          "%5d | %7.2f ms %7.2f ms %7.0f/s | %7.2f ms %7.2f ms %7.0f/s | %5.2fx / %5.2fx | "
          "%7.2f ms %7.2f ms %7.0f/s | %5.1f %% | %7.2f ms %7.2f ms %7.0f/s | %5.1f %% | %ld / %ld\n",
          n, viaHttp.p50, viaHttp.p99, viaHttp.rps, viaMinimal.p50, viaMinimal.p99, viaMinimal.rps,
          viaMinimal.rps > 0 ? viaHttp.rps / viaMinimal.rps : 0.0,
          viaMinimal.p99 > 0 ? viaHttp.p99 / viaMinimal.p99 : 0.0, direct.p50, direct.p99, direct.rps,
          direct.rps > 0 ? 100.0 * viaHttp.rps / direct.rps : 0.0, asLocalbase.p50, asLocalbase.p99, asLocalbase.rps,
          asLocalbase.rps > 0 ? 100.0 * viaHttp.rps / asLocalbase.rps : 0.0, viaHttp.errors,
          viaMinimal.errors + direct.errors + asLocalbase.errors);
      errors = errors || viaHttp.errors || viaMinimal.errors || direct.errors || asLocalbase.errors;
    }
    std::printf(
        "(libpq at 512 runs with %d connections; the minimal server has localbase's 32 database connections; "
        "\"libpq as localbase\": the same statements localbase sends, its context and the query in one "
        "pipeline, without HTTP)\n",
        kMaxDirect);
    std::printf(
        "goal: localbase >= 0.8x the minimal server's requests per second, its p99 at 32 connections "
        "<= 2x the minimal server's\n");

    // The app's real page, signed in as the workspace's owner (row-level security applies).
    const std::string bearer = jwt.sign({{"role", "authenticated"},
                                         {"sub", userId},
                                         {"aud", "authenticated"},
                                         {"iss", "supabase"},
                                         {"exp", lb::unixNow() + 3600}});
    const std::string ledgerPath = "/rest/v1/financial_transactions?select=" + lb::percentEncode(kLedgerSelect) +
                                   "&workspace_id=eq." + ledgerWs + "&order=due_date.desc,id.asc&limit=1000";
    std::size_t httpBytes = 0, sqlBytes = 0;
    {
      HttpClient h(port, key, ledgerPath, bearer);
      PgClient p(dbInfo, kLedgerSql, {ledgerWs}, 1000);
      if (!h.once() || !p.once()) {
        std::cerr << "bench: the ledger page could not be read\n";
        status = 1;
        break;
      }
      httpBytes = h.lastSize;
      sqlBytes = p.lastSize;
    }
    std::printf("\nthe ledger's page: 1,000 of %d transactions with both accounts, the category and the subcategory\n",
                kLedgerRows);
    std::printf("  JSON: localbase %zu bytes, libpq %zu bytes\n", httpBytes, sqlBytes);
    std::printf("%-5s | %-28s | %-28s | %-7s | %s\n", "conns", "localbase p50 / p99 / req/s",
                "libpq p50 / p99 / req/s", "ratio", "failed (localbase / libpq)");
    for (int n : floodOnly ? std::vector<int>{} : std::vector<int>{1, 8}) {
      Result direct = runLevel(
          n, [&] { return std::make_unique<PgClient>(dbInfo, kLedgerSql, std::vector<std::string>{ledgerWs}, 1000); },
          [](PgClient& p) { return p.once(); });
      Result viaHttp = runLevel(
          n, [&] { return std::make_unique<HttpClient>(port, key, ledgerPath, bearer); },
          [](HttpClient& h) { return h.once(); });
      std::printf("%5d | %7.2f ms %7.2f ms %7.0f/s | %7.2f ms %7.2f ms %7.0f/s | %5.1f %% | %ld / %ld\n", n,
                  viaHttp.p50, viaHttp.p99, viaHttp.rps, direct.p50, direct.p99, direct.rps,
                  direct.rps > 0 ? 100.0 * viaHttp.rps / direct.rps : 0.0, viaHttp.errors, direct.errors);
      errors = errors || viaHttp.errors || direct.errors;
    }
    std::printf("(libpq runs as the database owner, without row-level security; localbase as the signed-in owner)\n");

    // Floods of save_record_changes on one record (every call waits for the row, holding its
    // connection) while other users read; their p99 beside the same reads without it. First one
    // user with every call, then four members of one workspace with a quarter each: the share
    // per user holds the first, the share per workspace the second.
    {
      PGconn* q = PQconnectdb(dbInfo.c_str());
      PGresult* r = PQexec(q, "SELECT id FROM public.entity_instances WHERE workspace_id = 'bench-ledger'");
      const std::string record = PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
      PQclear(r);
      // Three more members of the workspace.
      std::vector<std::string> members{bearer};
      for (int m = 2; m <= 4; ++m) {
        const std::string id = "00000000-0000-4000-8000-0000000000c" + std::to_string(m);
        exec(q, "INSERT INTO auth.users (id, aud, role, email) VALUES ('" + id +
                    "', 'authenticated', 'authenticated', 'bench-member" + std::to_string(m) +
                    "@example.com'); INSERT INTO public.workspace_members (workspace_id, profile_id, role) VALUES "
                    "('bench-ledger', '" +
                    id + "', 'admin')");
        members.push_back(jwt.sign({{"role", "authenticated"},
                                    {"sub", id},
                                    {"aud", "authenticated"},
                                    {"iss", "supabase"},
                                    {"exp", lb::unixNow() + 3600}}));
      }
      PQfinish(q);
      std::string slots;
      for (int i = 0; i < kFloodSlots; ++i)
        slots += (i ? "," : "") + std::string("\"") + std::to_string(i) + "\":{\"base\":\"\",\"value\":\"valor\"}";
      const std::string saveBody =
          "{\"p_id\":" + record + ",\"p_seen\":null,\"p_slots\":{" + slots + "},\"p_columns\":{}}";
      std::atomic<int> nextUser{0};
      auto readers = [&] {
        return runLevel(
            kOtherUsers,
            [&] {
              const std::string sub =
                  "00000000-0000-4000-8000-0000000010" + std::to_string(10 + nextUser.fetch_add(1) % 90);
              const std::string token = jwt.sign({{"role", "authenticated"},
                                                  {"sub", sub},
                                                  {"aud", "authenticated"},
                                                  {"iss", "supabase"},
                                                  {"exp", lb::unixNow() + 3600}});
              return std::make_unique<HttpClient>(port, key, kPath, token);
            },
            [](HttpClient& h) { return h.once(); });
      };
      std::printf(
          "\nfloods of save_record_changes (%d calls in flight, %d slots, one record); %d other users "
          "reading %s\n",
          kFloodCalls, kFloodSlots, kOtherUsers, kPath);
      const Result quiet = readers();
      std::printf("  others without a flood:            p50 %.2f ms, p99 %.2f ms, %.0f/s, %ld failed\n", quiet.p50,
                  quiet.p99, quiet.rps, quiet.errors);
      errors = errors || quiet.errors;
      for (const std::size_t flooders : {std::size_t{1}, members.size()}) {
        std::atomic<bool> stop{false};
        std::atomic<long> saves{0}, failedSaves{0};
        std::vector<std::thread> flood;
        for (int i = 0; i < kFloodCalls; ++i)
          flood.emplace_back([&, i] {
            HttpClient h(port, key, "/rest/v1/rpc/save_record_changes", members[static_cast<std::size_t>(i) % flooders],
                         saveBody);
            while (!stop) {
              http::write(h.stream, h.req);
              http::response<http::string_body> res;
              http::read(h.stream, h.buffer, res);
              (res.result_int() == 200 ? saves : failedSaves)++;
            }
          });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood fills the pool first
        const Result flooded = readers();
        stop = true;
        for (auto& t : flood) t.join();
        std::printf(
            "  others during %-19s p50 %.2f ms, p99 %.2f ms, %.0f/s, %ld failed; others' p99 ratio %.2fx "
            "(flood: %ld saves 200, %ld not)\n",
            flooders == 1 ? "one user's flood:" : "4 members' flood:", flooded.p50, flooded.p99, flooded.rps,
            flooded.errors, quiet.p99 > 0 ? flooded.p99 / quiet.p99 : 0.0, saves.load(), failedSaves.load());
        errors = errors || flooded.errors;
      }
      std::printf(
          "goal: the others' p99 within 2x of its value without a flood (LOCALBASE_POOL_SHARE=0 and "
          "LOCALBASE_POOL_GROUP_SHARE=0 show it without the shares)\n");
    }
    status = errors ? 1 : 0;
    if (errors) std::cerr << "bench: some requests failed\n";
  } while (false);

  for (pid_t child : {server, minimal}) {
    if (child <= 0) continue;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  exec(a, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
  PQfinish(a);
  return status;
}
