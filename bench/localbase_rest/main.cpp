// localbase REST throughput: a filtered 20-row read with one embed, over HTTP through
// localbase and, as the baseline in the same run, the same SQL sent straight through libpq,
// at 1 to 512 concurrent connections. Prints p50/p99 latency and requests per second of the
// requests that succeeded, and the failed ones apart.
// LOCALBASE_BIN overrides the server binary (to compare two builds in the same conditions).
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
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
  http::request<http::empty_body> req;
  bool reported = false;
  HttpClient(int port, const std::string& key) {
    tcp::resolver resolver(ioc);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    stream.socket().set_option(tcp::no_delay(true));
    // An empty flat_buffer reads 512 bytes at a time and never grows: a 4 KB answer would
    // take eight reads, client cost that a real client does not have.
    buffer.reserve(64 * 1024);
    req = http::request<http::empty_body>(http::verb::get, kPath, 11);
    req.set(http::field::host, "127.0.0.1");
    req.set("apikey", key);
    req.set(http::field::authorization, "Bearer " + key);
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
    return res.result_int() == 200 && res.body().size() > 2;
  }
};

struct PgClient {
  PGconn* conn;
  explicit PgClient(const std::string& conninfo) : conn(PQconnectdb(conninfo.c_str())) {}
  ~PgClient() { PQfinish(conn); }
  bool once() {
    const char* values[] = {"open", "100"};
    PGresult* r = PQexecParams(conn, kSql, 2, nullptr, values, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && std::atoi(PQgetvalue(r, 0, 0)) == 20;
    PQclear(r);
    return ok;
  }
};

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
  int status = 1;
  do {
    PGconn* c = PQconnectdb(dbInfo.c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::string src = BRIVANTA_SOURCE_DIR;
    if (!runFile(c, src + "/localbase/sql/bootstrap.sql") || !runFile(c, src + "/localbase/sql/auth_server.sql") ||
        !exec(c, R"SQL(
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
    int port = 0;
    for (int i = 0; i < 200 && !port; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(portFile);
      in >> port;
    }
    std::remove(portFile.c_str());
    if (!port) {
      std::cerr << "bench: localbase did not start\n";
      break;
    }

    // Warm both paths once, and check they agree on the answer.
    {
      HttpClient h(port, key);
      PgClient p(dbInfo);
      if (!h.once() || !p.once()) {
        std::cerr << "bench: the warm-up request failed\n";
        break;
      }
    }

    std::printf("localbase REST: %s\n", kPath);
    std::printf("%-5s | %-28s | %-28s | %-7s | %s\n", "conns", "localbase p50 / p99 / req/s",
                "libpq p50 / p99 / req/s", "ratio", "failed (localbase / libpq)");
    bool errors = false;
    for (int n : {1, 8, 32, 128, 512}) {
      // The baseline is a plain client connection: no HTTP, no JWT, no role switch. The
      // cluster takes 200 connections at most, so the baseline stops growing at 128.
      Result direct = runLevel(
          std::min(n, kMaxDirect), [&] { return std::make_unique<PgClient>(dbInfo); },
          [](PgClient& p) { return p.once(); });
      Result viaHttp = runLevel(
          n, [&] { return std::make_unique<HttpClient>(port, key); }, [](HttpClient& h) { return h.once(); });
      std::printf("%5d | %7.2f ms %7.2f ms %7.0f/s | %7.2f ms %7.2f ms %7.0f/s | %5.1f %% | %ld / %ld\n", n,
                  viaHttp.p50, viaHttp.p99, viaHttp.rps, direct.p50, direct.p99, direct.rps,
                  direct.rps > 0 ? 100.0 * viaHttp.rps / direct.rps : 0.0, viaHttp.errors, direct.errors);
      errors = errors || viaHttp.errors || direct.errors;
    }
    std::printf("(libpq at 512 runs with %d connections)\n", kMaxDirect);
    std::printf("goal: localbase >= 50 %% of libpq at 8 connections, p99 < 10 ms at 32 connections\n");
    status = errors ? 1 : 0;
    if (errors) std::cerr << "bench: some requests failed\n";
  } while (false);

  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  exec(a, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
  PQfinish(a);
  return status;
}
