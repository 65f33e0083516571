/*
 * Gives tests a running server process with a database of its own, and blocking clients to talk to
 * it. A Server creates its database through sql() on an admin connection, which the caller
 * supplies or a Cluster provides, then launches the binary and learns the port from a file the
 * process writes. The clients connect to that port on loopback, with keys and tokens signed with
 * the same secret the process gets in its environment. The port means nothing until start() has
 * returned true, and a Cluster should outlive its Servers, whose destructors still need it to drop
 * their databases.
 */
#include "server_harness.h"

#include "jwt.h"
#include "util.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace lbtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

namespace {

// A file that cannot be opened reads as an empty string. sql() turns that into an error, because
// libpq answers an empty statement with PGRES_EMPTY_QUERY, so start() still fails.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Swaps the value up to the next blank: "host=/tmp dbname=postgres user=u" with db "t1" becomes
// "host=/tmp dbname=t1 user=u". A conninfo without "dbname=" comes back unchanged.
std::string withDb(const std::string& conninfo, const std::string& db) {
  return std::regex_replace(conninfo, std::regex("dbname=\\S+"), "dbname=" + db);
}

// Connects `socket` to 127.0.0.1:port from `from` (any loopback address) when given.
void connectFrom(tcp::socket& socket, int port, const std::string& from, int receiveBuffer = 0) {
  // Opened by hand because the buffer size and the local address can only be set on an open
  // socket.
  socket.open(tcp::v4());
  // Has to precede connect(): TCP settles its window scaling in the handshake, so a later change
  // would not limit the window in the same way.
  if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  // Port 0 lets the kernel choose the source port, so many connections can share one `from`
  // address.
  if (!from.empty()) socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
}

// Blocks for up to three minutes. A program that cannot be started or does not finish in time
// gives -1, and destroying `p` then kills whatever is still running.
int run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(180000)) return -1;
  return p.exitCode();
}

}  // namespace

// Throws nothing for a failed exchange: a refused connection, a broken reply or an oversized body
// ends in the catch. `status` is filled in only after the whole reply has been read, so 0 reliably
// means that no complete answer came.
HttpReply http(int port, const std::string& method, const std::string& target, const Headers& headers,
               const std::string& body, const std::string& from) {
  HttpReply out;
  try {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    connectFrom(socket, port, from);
    timeval tv{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bhttp::request<bhttp::string_body> req(bhttp::string_to_verb(method), target, 11);
    req.set(bhttp::field::host, "127.0.0.1");
    // set() replaces a field of the same name, so a Host given by the caller wins over the one
    // above, and of two equal names in `headers` the last is sent.
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    req.keep_alive(false);
    // Derives Content-Length from the body, so it must come after the body is assigned and before
    // the write.
    req.prepare_payload();
    bhttp::write(socket, req);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Beast stops at 8 MB for a response by default, and a larger download would then look like no
    // answer at all.
    parser.body_limit(64 * 1024 * 1024);
    // A reply to HEAD may announce a Content-Length but carries no body; without this the read
    // would wait for bytes that never come.
    parser.skip(method == "HEAD");
    bhttp::read(socket, buffer, parser);
    auto& res = parser.get();
    out.status = static_cast<int>(res.result_int());
    out.body = res.body();
    // A header sent more than once keeps only its last value here.
    for (const auto& f : res) out.headers[lb::toLower(std::string(f.name_string()))] = std::string(f.value());
  } catch (const std::exception& e) {
    // no answer: status stays 0
    if (qEnvironmentVariableIsSet("LBTEST_VERBOSE")) qWarning("http %s: %s", target.substr(0, 60).c_str(), e.what());
  }
  return out;
}

// The caller owns the descriptor and must close it. SOCK_CLOEXEC keeps a server process started
// later from inheriting it, which would hold the connection open after the test has closed its
// end.
int openSocket(int port, const std::string& from) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!from.empty()) {
    sockaddr_in local{};
    // sin_port stays zero, so the kernel picks the source port.
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads and throws away whatever arrives until end of file or an error, so the answer cannot be
// inspected afterwards. With `seconds` at 0 it returns false without looking at the socket.
bool closedByPeer(int fd, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // A timeout or an interrupted poll goes round again, and the deadline check at the top decides
    // whether to stop.
    if (n <= 0) continue;
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) return true;  // EOF or reset; data (an answer) is read past
  }
}

// Opens a connection for each call, so a SET lasts only for the statements passed along with it.
// Several statements in one string run as a single transaction unless they manage their own, and
// the result is that of the last one.
std::string sql(const std::string& conninfo, const std::string& statement) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish(), which is needed
    // even when connecting failed.
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("connect: " + msg);
  }
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, statement.c_str());
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string msg = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    throw std::runtime_error("sql: " + msg);
  }
  // Copied before PQclear() frees the row. No rows, a command without a result and a NULL value
  // all come back as an empty string.
  std::string out = st == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(c);
  return out;
}

// ------------------------------------------------------------------ Cluster

Cluster::Cluster() {
  // Failure does not throw: each early return leaves m_admin empty, which is what ok() tests.
  const QString dir = m_dir.path() + "/pg";
  if (run(BRIVANTA_SOURCE_DIR "/scripts/pg", {"start", dir}) != 0) return;
  QFile env(dir + "/pg.env");
  if (!env.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : env.readAll().split('\n'))
    if (line.startsWith("LOCALBASE_PG_ADMIN=")) m_admin = line.mid(19).toStdString();
  // The API login with the cluster's password, as scripts/pg migrate would leave it.
  QFile secret(dir + "/pgsecret");
  try {
    if (!secret.open(QIODevice::ReadOnly)) throw std::runtime_error("no pgsecret");
    // Roles belong to the whole cluster, not to one database, so this is done once here and not in
    // Server::start().
    sql(m_admin,
        "CREATE ROLE authenticator LOGIN NOINHERIT PASSWORD '" + secret.readAll().trimmed().toStdString() + "'");
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
    // Without its login role the cluster is of no use to a server, so ok() must report false
    // although PostgreSQL is running.
    m_admin.clear();
  }
}

// Runs before m_dir is destroyed, so the server has been told to stop before its data folder is
// deleted.
Cluster::~Cluster() { run(BRIVANTA_SOURCE_DIR "/scripts/pg", {"stop", m_dir.path() + "/pg"}); }

void Cluster::restart() {
  const QString data = m_dir.path() + "/pg/data";
  // pg_ctl restart keeps the port and socket options the server was started with.
  QStringList args{"-D", data, "-m", "fast", "-w", "-t", "60", "restart"};
  const QString pgCtl = "/usr/lib/postgresql/15/bin/pg_ctl";
  // pg_ctl refuses to run as root, so a root user, as in a container, goes through the postgres
  // account.
  if (geteuid() == 0) run("runuser", QStringList{"-u", "postgres", "--", pgCtl} + args);
  else run(pgCtl, args);
}

// ------------------------------------------------------------------ Server

Server::Server(std::string adminConninfo, std::map<std::string, std::string> env)
    : m_admin(std::move(adminConninfo)), m_env(std::move(env)) {
  // The process id and the random tail keep apart the databases of tests running in parallel and
  // of several Servers in one test.
  m_dbName = "lbtest_" + std::to_string(getpid()) + "_" + lb::randomHex(3);
  m_dbInfo = withDb(m_admin, m_dbName);
  m_secret = lb::randomHex(32);
  lb::Jwt jwt(m_secret);
  // The hour counts from construction, not from start(), and both keys stay the same across
  // restarts.
  const long long exp = lb::unixNow() + 3600;
  m_anon = jwt.sign({{"role", "anon"}, {"iss", "supabase"}, {"exp", exp}});
  m_service = jwt.sign({{"role", "service_role"}, {"iss", "supabase"}, {"exp", exp}});
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Server::~Server() {
  // The process goes first; FORCE then ends any sessions still open, which would otherwise block
  // the drop.
  stop();
  try {
    sql(m_admin, "DROP DATABASE IF EXISTS " + m_dbName + " WITH (FORCE)");
  } catch (const std::exception&) {
    // the cluster may be gone already
  }
}

std::string Server::storageDir() const { return m_dir.path().toStdString() + "/storage"; }

// May be called again after stop(): m_port is then set, so the database is left as it is and the
// same port is requested. On the first call the port passed is 0 and the process reports the one
// it got.
bool Server::start() {
  if (m_port == 0) {
    try {
      if (sql(m_admin, "SELECT count(*) FROM pg_database WHERE datname = '" + m_dbName + "'") == "0") {
        // Sent on its own because PostgreSQL does not allow CREATE DATABASE inside a transaction,
        // which a multi-statement string would be.
        sql(m_admin, "CREATE DATABASE " + m_dbName);
        sql(m_dbInfo, readFile(BRIVANTA_SOURCE_DIR "/localbase/sql/bootstrap.sql"));
        sql(m_dbInfo, readFile(BRIVANTA_SOURCE_DIR "/localbase/sql/auth_server.sql"));
      }
    } catch (const std::exception& e) {
      qWarning("%s", e.what());
      return false;
    }
  }
  const QString portFile = m_dir.path() + "/port";
  // A file left by an earlier run would be read at once, and start() would return before the new
  // process is listening.
  QFile::remove(portFile);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::map<std::string, std::string> vars = {
      {"LOCALBASE_DB", m_dbInfo},
      {"LOCALBASE_JWT_SECRET", m_secret},
      {"LOCALBASE_PORT", std::to_string(m_port)},
      {"LOCALBASE_PORT_FILE", portFile.toStdString()},
      {"LOCALBASE_STORAGE_DIR", storageDir()},
      {"LOCALBASE_OUTBOX_DIR", m_dir.path().toStdString() + "/outbox"},
      {"LOCALBASE_EMAIL_CONFIRM", "0"},
      {"LOCALBASE_BCRYPT_COST", "4"},
  };
  // Applied last, so a test's own settings replace the defaults above.
  for (const auto& [k, v] : m_env) vars[k] = v;
  for (const auto& [k, v] : vars) env.insert(QString::fromStdString(k), QString::fromStdString(v));
  m_process.setProcessEnvironment(env);
  // The binary scripts/localbase names (the same build under scripts/test), else this build's.
  const QString bin =
      qEnvironmentVariableIsEmpty("LOCALBASE_BIN") ? QString(LOCALBASE_BIN) : qEnvironmentVariable("LOCALBASE_BIN");
  m_process.start(bin, {});
  // 400 rounds of 25 ms give the server about ten seconds to report.
  for (int i = 0; i < 400; ++i) {
    QFile f(portFile);
    if (f.open(QIODevice::ReadOnly)) {
      // A file that is still empty converts to 0 and is read again in the next round.
      m_port = f.readAll().trimmed().toInt();
      if (m_port > 0) return true;
    }
    if (m_process.state() == QProcess::NotRunning) return false;
    QThread::msleep(25);
  }
  return false;
}

void Server::stop() {
  if (m_process.state() == QProcess::NotRunning) {
    if (m_port)
      qWarning("localbase had exited: code %d, %s", m_process.exitCode(),
               m_process.exitStatus() == QProcess::CrashExit ? "crashed" : "normal exit");
    return;
  }
  m_process.terminate();
  // SIGTERM allows an orderly end, which exitCode() can then describe. After ten seconds the
  // process is killed, and crashed() will report true.
  if (!m_process.waitForFinished(10000)) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

std::string Server::token(const json& claims) const {
  json c = claims;
  if (!c.contains("exp")) c["exp"] = lb::unixNow() + 3600;
  else if (c["exp"].is_null()) c.erase("exp");
  return lb::Jwt(m_secret).sign(c);
}

std::string Server::userToken(const std::string& userId) const {
  return token({{"sub", userId}, {"role", "authenticated"}, {"aud", "authenticated"}});
}

// The apikey stays the anonymous key even with a bearer; to act as the service role, pass
// serviceKey() as `bearer`.
Headers Server::keyHeaders(const std::string& bearer) const {
  Headers h{{"apikey", m_anon}};
  if (!bearer.empty()) h.emplace_back("Authorization", "Bearer " + bearer);
  return h;
}

// ------------------------------------------------------------------ RealtimeSocket

struct RealtimeSocket::Impl {
  // Declared before `ws`, which is built on it and must be destroyed first.
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  beast::flat_buffer buffer;
  bool reading = false, ok = false;
  std::deque<std::string> ready;
  bool failed = false;

  // Beast allows one outstanding read per stream, and `reading` enforces that. A read left pending
  // when next() times out stays in flight and is picked up by a later call.
  void startRead() {
    if (reading || failed) return;
    reading = true;
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      reading = false;
      if (ec) {
        failed = true;
        return;
      }
      ready.push_back(beast::buffers_to_string(buffer.data()));
      // Without this the next message would be appended to the one just copied.
      buffer.consume(buffer.size());
    });
  }
};

RealtimeSocket::RealtimeSocket(int port, const std::string& apiKey, const std::string& from)
    : m_impl(std::make_unique<Impl>()) {
  try {
    // A small receive buffer: a client that stops reading is noticed without megabytes
    // vanishing into the kernel first.
    connectFrom(m_impl->ws.next_layer(), port, from, 16 * 1024);
    m_impl->ws.handshake("127.0.0.1", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + apiKey);
    m_impl->ok = true;
  } catch (const std::exception&) {
    m_closed = true;
  }
}

RealtimeSocket::~RealtimeSocket() {
  beast::error_code ec;
  // Drops the TCP connection with no closing handshake, so a server that has stopped answering
  // cannot hold up the destructor. The error_code form does not throw when the socket was never
  // connected.
  m_impl->ws.next_layer().close(ec);
}

bool RealtimeSocket::connected() const { return m_impl->ok && !m_closed; }

void RealtimeSocket::send(const json& message) { sendText(message.dump()); }

void RealtimeSocket::sendText(const std::string& text) {
  if (m_closed) return;
  bool done = false;
  m_impl->ws.text(true);
  // The handler refers to `text` and `done`, which stay valid because the loop below runs until it
  // has been called. A pending read may complete in the same loop; its message waits in `ready`
  // for next().
  m_impl->ws.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
    done = true;
    if (ec) m_closed = true;
  });
  // A context that has run out of work counts as stopped, and run_one() would return 0 at once
  // without this.
  m_impl->ioc.restart();
  while (!done && m_impl->ioc.run_one() > 0) {
  }
}

std::optional<json> RealtimeSocket::next(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (m_impl->ready.empty() && !m_impl->failed && std::chrono::steady_clock::now() < end) {
    m_impl->startRead();
    m_impl->ioc.restart();
    // Returns as soon as the read completes, since no other work is left, and otherwise at the
    // deadline.
    m_impl->ioc.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
  }
  if (m_impl->ready.empty()) {
    // Set only once the queue is empty, so messages that arrived before the connection broke are
    // still delivered.
    if (m_impl->failed) m_closed = true;
    return std::nullopt;
  }
  // Text that is not JSON gives a discarded value instead of an exception, so the result is still
  // set.
  json j = json::parse(m_impl->ready.front(), nullptr, false);
  m_impl->ready.pop_front();
  return j;
}

std::optional<json> RealtimeSocket::join(const std::string& topic, const json& config, const std::string& accessToken) {
  const std::string ref = std::to_string(++m_ref);
  json payload = {{"config", config}};
  if (!accessToken.empty()) payload["access_token"] = accessToken;
  send({{"topic", topic}, {"event", "phx_join"}, {"payload", payload}, {"ref", ref}, {"join_ref", ref}});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    auto m = next(1);
    // The second join on a socket sends ref "2", so a late reply to "1" is passed over. Other
    // messages read while waiting are dropped, and a reply that refuses the join is returned like
    // any other.
    if (m && m->value("event", "") == "phx_reply" && m->value("ref", json()) == json(ref)) return m;
    if (m_closed) break;
  }
  return std::nullopt;
}

}  // namespace lbtest
