// localbase against clients that hold connections, trickle, send what no parser should take,
// never read their WebSocket, or try to read other workspaces' deletions. Each case runs on
// a localbase of its own (short time-outs) over a database of its own in the shared cluster.
#include "server_harness.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

using namespace lbtest;
using json = nlohmann::json;

class TstLocalbaseHostileClients : public QObject {
  Q_OBJECT

  std::string m_admin;
  std::unique_ptr<Server> m_server;

  // The changes a socket gets before the next notice (a change everyone may see, made last):
  // whoever gets the notice has been sent everything before it.
  static std::vector<json> changesUntilNotice(RealtimeSocket& s) {
    std::vector<json> changes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      auto m = s.next(1);
      if (!m || (*m)["event"] != "postgres_changes") continue;
      const json& data = (*m)["payload"]["data"];
      if (data["table"] == "notices") return changes;
      changes.push_back(*m);
    }
    return std::vector<json>{json("no notice arrived")};
  }

  // The changes a socket has been sent by the time the server answers a heartbeat sent now.
  // A socket's messages leave in the order they were made, so once a witness has had a later
  // change, this holds every earlier one meant for this socket, even for a socket that is
  // sent nothing at all (waiting for a notice it may not see would only run out the clock).
  static std::vector<json> changesBeforeHeartbeat(RealtimeSocket& s) {
    s.send({{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", json::object()}, {"ref", "heartbeat"}});
    std::vector<json> changes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end && !s.closed()) {
      auto m = s.next(1);
      if (!m) continue;
      if ((*m)["event"] == "phx_reply" && (*m)["ref"] == "heartbeat") return changes;
      if ((*m)["event"] == "postgres_changes") changes.push_back(*m);
    }
    return std::vector<json>{json("no heartbeat reply")};
  }

 private slots:
  void initTestCase() {
    m_admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (m_admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    // 2,000 idle sockets and their server-side ends.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4500) QSKIP("needs 4,500 open files");
    m_server = std::make_unique<Server>(m_admin, std::map<std::string, std::string>{
                                                     {"LOCALBASE_HEADER_TIMEOUT", "2"},
                                                     {"LOCALBASE_BODY_TIMEOUT", "2"},
                                                     {"LOCALBASE_IDLE_TIMEOUT", "2"},
                                                     {"LOCALBASE_MAX_CONNECTIONS", "2100"},
                                                 });
    // Uploads cut short by a crash of an earlier run.
    std::filesystem::create_directories(m_server->storageDir() + "/.tmp");
    std::ofstream(m_server->storageDir() + "/.tmp/upload-left-by-a-crash") << "half an object";
    QVERIFY(m_server->start());
    sql(m_server->db(), R"SQL(
CREATE TABLE public.deals (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, workspace text NOT NULL,
  client_name text, amount int, note text);
ALTER TABLE public.deals ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, DELETE ON public.deals TO anon, authenticated;
CREATE POLICY own ON public.deals FOR SELECT TO authenticated
  USING (workspace = current_setting('request.jwt.claims', true)::json ->> 'workspace');
CREATE TABLE public.notices (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, body text);
GRANT SELECT, INSERT ON public.notices TO anon, authenticated;
CREATE TABLE public.docs (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, body jsonb);
GRANT SELECT, INSERT ON public.docs TO anon, authenticated;
ALTER PUBLICATION supabase_realtime ADD TABLE public.deals, public.notices;)SQL");
  }

  void cleanupTestCase() { m_server.reset(); }

  void stagingLeftoversAreClearedAtStart() {
    QVERIFY(!std::filesystem::exists(m_server->storageDir() + "/.tmp/upload-left-by-a-crash"));
  }

  // Idle sockets and a slow header hold no thread: a normal request still answers, the
  // idle ones are closed after the header time-out, and past the connection limit a
  // newcomer takes the place of an idle one (503 is left for a server full of busy ones).
  void idleAndTricklingClientsLockNobodyOut() {
    const int port = m_server->port();
    std::vector<int> idle;
    for (int i = 0; i < 2000; ++i) {
      int fd = openSocket(port);
      QVERIFY2(fd >= 0, "could not open an idle connection");
      idle.push_back(fd);
    }
    int trickler = openSocket(port);
    QVERIFY(trickler >= 0);
    std::atomic<bool> stopTrickle{false};
    // Joined on every way out: a failed check returns early, and a joinable thread's
    // destructor would abort the whole run.
    std::thread trickle;
    const auto joinTrickle = qScopeGuard([&] {
      stopTrickle = true;
      if (trickle.joinable()) trickle.join();
    });
    trickle = std::thread([&] {
      const std::string header = "GET /rest/v1/deals HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      for (std::size_t i = 0; !stopTrickle && i < 400; ++i) {
        char c = i < header.size() ? header[i] : 'a';
        if (::send(trickler, &c, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });

    HttpReply normal = http(port, "GET", "/rest/v1/notices?select=id", m_server->keyHeaders());
    QCOMPARE(normal.status, 200);

    // Over the limit (2,100 here) the newcomers take the places of idle connections: the
    // last of them is served.
    std::vector<int> extra;
    for (int i = 0; i < 150; ++i) extra.push_back(openSocket(port));
    std::string answer;
    {
      const std::string request = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: " + m_server->anonKey() +
                                  "\r\nConnection: close\r\n\r\n";
      ::send(extra.back(), request.data(), request.size(), MSG_NOSIGNAL);
      // Generous: on a loaded two-core machine the server is closing 2,000 idle sockets
      // at the same moment, and the answer waits on a database round trip.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      char buf[512];
      while (answer.find("\r\n\r\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{extra.back(), POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::recv(extra.back(), buf, sizeof buf, 0);
        if (n <= 0) {
          answer += n == 0 ? "[closed by the server]" : "[reset]";
          break;
        }
        answer.append(buf, static_cast<std::size_t>(n));
      }
    }
    QVERIFY2(answer.rfind("HTTP/1.1 200", 0) == 0, answer.empty() ? "no answer in 30 s" : answer.c_str());

    // The header time-out is 2 s: every idle socket and the trickler are closed by then.
    int closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int fd : idle) {
      const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
      if (!closedByPeer(fd, std::max(0.01, left.count()))) break;
      ++closed;
    }
    QCOMPARE(closed, static_cast<int>(idle.size()));
    QVERIFY(closedByPeer(trickler, 10.0));
    for (int fd : idle) ::close(fd);
    for (int fd : extra) ::close(fd);
    ::close(trickler);
    QCOMPARE(http(port, "GET", "/rest/v1/notices?select=id", m_server->keyHeaders()).status, 200);
  }

  // A connection that gives up after a second: a server that stopped accepting fills its
  // backlog, and a plain connect would then wait for minutes.
  static int connectWithin(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // At the connection limit every newcomer evicts an idle connection while clients close
  // others: a session the eviction looks at may be let go by its lane at that moment, and
  // must not end its life under the lock the eviction holds (the acceptor, then every lane,
  // stopped for good). Afterwards the server still answers.
  void evictionsBesideClosingClientsLeaveTheServerServing() {
    Server server(m_admin, {{"LOCALBASE_HEADER_TIMEOUT", "1"}, {"LOCALBASE_MAX_CONNECTIONS", "100"}});
    QVERIFY(server.start());
    const int port = server.port();
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<int> open;
    std::vector<std::thread> clients;
    const auto joinClients = qScopeGuard([&] {
      stop = true;
      for (std::thread& t : clients) t.join();
      for (int fd : open) ::close(fd);
    });
    for (int i = 0; i < 4; ++i)
      clients.emplace_back([&] {
        while (!stop) {
          const int fd = connectWithin(port);
          if (fd < 0) continue;
          std::lock_guard lock(mutex);
          open.push_back(fd);
        }
      });
    for (int i = 0; i < 2; ++i)
      clients.emplace_back([&, seed = i] {
        std::minstd_rand pick(seed);
        while (!stop) {
          std::vector<int> closing;
          {
            std::lock_guard lock(mutex);
            while (open.size() > 60 && closing.size() < 20) {
              const std::size_t at = pick() % open.size();
              closing.push_back(open[at]);
              open[at] = open.back();
              open.pop_back();
            }
          }
          for (int fd : closing) ::close(fd);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (std::thread& t : clients) t.join();
    clients.clear();
    for (int fd : open) ::close(fd);
    open.clear();
    // Asked with a bounded connect: a stopped acceptor leaves a plain connect waiting for minutes.
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answer.empty() && std::chrono::steady_clock::now() < until) {
      const int fd = connectWithin(port);
      if (fd < 0) continue;
      const std::string request = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey() +
                                  "\r\nConnection: close\r\n\r\n";
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      pollfd p{fd, POLLIN, 0};
      char buf[64];
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<qint64>(1, left.count()))) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) answer.assign(buf, static_cast<std::size_t>(n));
      }
      ::close(fd);
    }
    QVERIFY2(answer.rfind("HTTP/1.1 200", 0) == 0, answer.empty() ? "no answer in 30 s" : answer.c_str());
  }

  // A body announced but never sent is given up after the body time-out.
  void missingBodyIsGivenUp() {
    int fd = openSocket(m_server->port());
    const std::string head = "POST /rest/v1/notices HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + m_server->anonKey() +
                             "\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"body\":";
    QCOMPARE(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    QVERIFY(closedByPeer(fd, 10.0));
    ::close(fd);
  }

  void refusedRequests_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("headerBytes");
    QTest::addColumn<int>("nesting");
    QTest::addColumn<int>("status");
    QTest::newRow("URL over 16 KB") << "GET"
                                    << "/rest/v1/notices?body=eq." + QString(20000, 'a') << 0 << 0 << 414;
    QTest::newRow("URL far over the header limit")
        << "GET"
        << "/rest/v1/notices?body=eq." + QString(100000, 'a') << 0 << 0 << 414;
    QTest::newRow("header fields over 64 KB") << "GET"
                                              << "/rest/v1/notices" << 70000 << 0 << 431;
    QTest::newRow("NUL in a filter value") << "GET"
                                           << "/rest/v1/notices?id=eq.1%00garbage" << 0 << 0 << 400;
    QTest::newRow("NUL in a column name") << "GET"
                                          << "/rest/v1/notices?i%00d=eq.1" << 0 << 0 << 400;
    QTest::newRow("JSON nested 200,000 deep") << "POST"
                                              << "/rest/v1/docs" << 0 << 200000 << 400;
  }
  void refusedRequests() {
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(int, headerBytes);
    QFETCH(int, nesting);
    QFETCH(int, status);
    Headers h = m_server->keyHeaders();
    for (int i = 0; i * 30000 < headerBytes; ++i)
      h.emplace_back("X-Padding-" + std::to_string(i),
                     std::string(static_cast<std::size_t>(std::min(30000, headerBytes - i * 30000)), 'p'));
    std::string body;
    if (nesting) {
      h.emplace_back("Content-Type", "application/json");
      body = "{\"body\":" + std::string(static_cast<std::size_t>(nesting), '[') +
             std::string(static_cast<std::size_t>(nesting), ']') + "}";
    }
    HttpReply r = http(m_server->port(), method.toStdString(), target.toStdString(), h, body);
    QCOMPARE(r.status, status);
    QVERIFY2(r.json().is_object(), r.body.c_str());
  }

  // A deletion is an event only for those whose SELECT policy admitted the deleted row;
  // filters never reveal its values to anybody else.
  void deletionsReachOnlyThoseWhoCouldSeeTheRow() {
    const int port = m_server->port();
    const std::string tokenA = m_server->token(
        {{"sub", "00000000-0000-0000-0000-00000000000a"}, {"role", "authenticated"}, {"workspace", "ws-a"}});
    const std::string tokenB = m_server->token(
        {{"sub", "00000000-0000-0000-0000-00000000000b"}, {"role", "authenticated"}, {"workspace", "ws-b"}});
    sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name, amount) VALUES ('ws-a', 'Padaria', 5000)");

    json bindings = json::array(
        {{{"event", "DELETE"}, {"schema", "public"}, {"table", "deals"}},
         {{"event", "DELETE"}, {"schema", "public"}, {"table", "deals"}, {"filter", "amount=gt.1000"}},
         {{"event", "DELETE"}, {"schema", "public"}, {"table", "deals"}, {"filter", "client_name=eq.Padaria"}},
         {{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}}});
    RealtimeSocket owner(port, m_server->anonKey()), other(port, m_server->anonKey()),
        keyOnly(port, m_server->anonKey());
    QVERIFY(owner.connected() && other.connected() && keyOnly.connected());
    for (auto [socket, token] :
         {std::pair{&owner, tokenA}, std::pair{&other, tokenB}, std::pair{&keyOnly, std::string()}}) {
      auto reply = socket->join("realtime:deals", {{"postgres_changes", bindings}}, token);
      QVERIFY(reply && (*reply)["payload"]["status"] == "ok");
    }
    sql(m_server->db(), "DELETE FROM public.deals WHERE workspace = 'ws-a'");
    sql(m_server->db(), "INSERT INTO public.notices (body) VALUES ('depois')");

    auto mine = changesUntilNotice(owner);
    QCOMPARE(mine.size(), std::size_t(1));
    QVERIFY(mine[0]["payload"]["data"]["type"] == json("DELETE"));
    QCOMPARE(mine[0]["payload"]["ids"].size(), std::size_t(3));
    QCOMPARE(changesUntilNotice(other).size(), std::size_t(0));
    QCOMPARE(changesUntilNotice(keyOnly).size(), std::size_t(0));
  }

  // The subscribers of one change are checked together, yet each by its own token: the
  // owner's workspace sees the row on each of its sockets and the service key sees it; another
  // workspace, the bare key, the anon role carrying the owner's workspace claim and a role the
  // database does not know see nothing.
  void eachSubscriberOfAChangeIsJudgedByItsOwnToken() {
    const int port = m_server->port();
    auto claims = [](const char* role, const char* workspace) {
      return json{{"sub", "00000000-0000-0000-0000-0000000000c1"}, {"role", role}, {"workspace", workspace}};
    };
    const std::string owner = m_server->token(claims("authenticated", "ws-c"));
    const struct {
      const char* who;
      std::string token;
      bool sees;
    } subscribers[] = {
        {"owner", owner, true},
        {"owner, second socket", owner, true},
        {"service key", m_server->serviceKey(), true},
        {"other workspace", m_server->token(claims("authenticated", "ws-d")), false},
        {"bare key", {}, false},
        {"anon with the owner's claim", m_server->token(claims("anon", "ws-c")), false},
        {"unknown role", m_server->token(claims("fantasma", "ws-c")), false},
    };
    const json bindings = json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "deals"}},
                                       {{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}}});
    std::vector<std::unique_ptr<RealtimeSocket>> sockets;
    for (const auto& s : subscribers) {
      sockets.push_back(std::make_unique<RealtimeSocket>(port, m_server->anonKey()));
      QVERIFY2(sockets.back()->connected(), s.who);
      auto reply = sockets.back()->join("realtime:negocios", {{"postgres_changes", bindings}}, s.token);
      QVERIFY2(reply && (*reply)["payload"]["status"] == "ok", s.who);
    }
    sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name, amount) VALUES ('ws-c', 'Mercado', 700)");
    sql(m_server->db(), "INSERT INTO public.notices (body) VALUES ('depois do mercado')");
    // Once the service key has the notice, made last, the deal has been handed to every
    // socket. A role the database does not know sees no table at all, the notice included.
    const std::size_t witness = 2;
    std::vector<std::vector<json>> got(sockets.size());
    got[witness] = changesUntilNotice(*sockets[witness]);
    for (std::size_t i = 0; i < sockets.size(); ++i)
      if (i != witness) got[i] = changesBeforeHeartbeat(*sockets[i]);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      const auto& changes = got[i];
      QVERIFY2(std::all_of(changes.begin(), changes.end(), [](const json& c) { return c.is_object(); }),
               subscribers[i].who);
      std::vector<json> deals;
      std::copy_if(changes.begin(), changes.end(), std::back_inserter(deals),
                   [](const json& c) { return c["payload"]["data"]["table"] == json("deals"); });
      QVERIFY2(deals.size() == (subscribers[i].sees ? 1u : 0u), subscribers[i].who);
      if (subscribers[i].sees)
        QVERIFY2(deals[0]["payload"]["data"]["record"]["client_name"] == json("Mercado"), subscribers[i].who);
    }
  }

  // The row conditions kept between changes follow the table's policies and grants: a
  // policy added, a grant taken away and given back each decide from the very next change.
  void policyChangesDecideFromTheNextChange() {
    const int port = m_server->port();
    auto token = [&](const char* sub, const char* workspace) {
      return m_server->token({{"sub", sub}, {"role", "authenticated"}, {"workspace", workspace}});
    };
    RealtimeSocket member(port, m_server->anonKey()), outsider(port, m_server->anonKey());
    QVERIFY(member.connected() && outsider.connected());
    const json bindings = json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "deals"}},
                                       {{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}}});
    for (auto [socket, t] : {std::pair{&member, token("00000000-0000-0000-0000-0000000000e1", "ws-e")},
                             std::pair{&outsider, token("00000000-0000-0000-0000-0000000000e2", "ws-f")}}) {
      auto reply = socket->join("realtime:politicas", {{"postgres_changes", bindings}}, t);
      QVERIFY(reply && (*reply)["payload"]["status"] == "ok");
    }
    auto restore = qScopeGuard([&] {
      sql(m_server->db(),
          "DROP POLICY IF EXISTS everyone ON public.deals; "
          "GRANT SELECT ON public.deals TO authenticated");
    });
    const struct {
      const char* change;  // run before the insert
      bool memberSees, outsiderSees;
    } steps[] = {
        {"SELECT 1", true, false},
        {"CREATE POLICY everyone ON public.deals FOR SELECT TO authenticated USING (true)", true, true},
        {"REVOKE SELECT ON public.deals FROM authenticated", false, false},
        {"GRANT SELECT ON public.deals TO authenticated; DROP POLICY everyone ON public.deals", true, false},
    };
    int n = 0;
    for (const auto& step : steps) {
      sql(m_server->db(), step.change);
      const std::string client = "Cliente " + std::to_string(++n);
      sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name) VALUES ('ws-e', '" + client + "')");
      sql(m_server->db(), "INSERT INTO public.notices (body) VALUES ('depois')");
      for (auto [socket, sees] : {std::pair{&member, step.memberSees}, std::pair{&outsider, step.outsiderSees}}) {
        const std::vector<json> got = changesUntilNotice(*socket);
        QVERIFY2(got.size() == (sees ? 1u : 0u), step.change);
        if (sees) QVERIFY2(got[0]["payload"]["data"]["record"]["client_name"] == json(client), step.change);
      }
    }
  }

  void channelAndBindingCaps() {
    RealtimeSocket s(m_server->port(), m_server->anonKey());
    json many = json::array();
    for (int i = 0; i < 101; ++i) many.push_back({{"event", "*"}, {"schema", "public"}, {"table", "notices"}});
    auto tooMany = s.join("realtime:muitos", {{"postgres_changes", many}});
    QVERIFY(tooMany);
    QVERIFY((*tooMany)["payload"]["status"] == json("error"));
    for (int i = 0; i < 100; ++i) {
      auto r = s.join("realtime:c" + std::to_string(i), {{"postgres_changes", json::array()}});
      QVERIFY(r && (*r)["payload"]["status"] == "ok");
    }
    auto over = s.join("realtime:c100", {{"postgres_changes", json::array()}});
    QVERIFY(over);
    QVERIFY((*over)["payload"]["status"] == json("error"));
  }

  // A subscriber that never reads is dropped once its queue passes the cap, instead of the
  // server holding megabytes for it.
  void aSocketThatNeverReadsIsDropped() {
    RealtimeSocket stalled(m_server->port(), m_server->anonKey());
    auto reply = stalled.join(
        "realtime:lento",
        {{"postgres_changes", json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}}})}},
        m_server->serviceKey());
    QVERIFY(reply && (*reply)["payload"]["status"] == "ok");
    // A subscriber of another table that does read: the server hands changes out one after
    // another in commit order, so once this one has the change made after the flood, the
    // whole flood has been offered to the stalled socket, however slow the build.
    RealtimeSocket witness(m_server->port(), m_server->anonKey());
    reply = witness.join(
        "realtime:testemunha",
        {{"postgres_changes", json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "deals"}}})}},
        m_server->serviceKey());
    QVERIFY(reply && (*reply)["payload"]["status"] == "ok");
    // About 16 MB of events while the client reads nothing: past the server's queue cap and
    // what the two sockets' buffers hold.
    constexpr int kRows = 4000;
    sql(m_server->db(), "INSERT INTO public.notices (body) SELECT repeat(md5(g::text), 120) FROM generate_series(1, " +
                            std::to_string(kRows) + ") g");
    sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name) VALUES ('ws-t', 'depois da enxurrada')");
    bool offered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!offered && !witness.closed() && std::chrono::steady_clock::now() < end) {
      auto m = witness.next(1);
      offered = m && (*m)["event"] == "postgres_changes" &&
                (*m)["payload"]["data"]["record"]["client_name"] == json("depois da enxurrada");
    }
    QVERIFY2(offered, "the change after the flood did not reach the reading subscriber");
    int received = 0;
    while (auto m = stalled.next(5))
      if ((*m)["event"] == "postgres_changes") ++received;
    QVERIFY2(stalled.closed(), "the server kept the stalled socket");
    QVERIFY(received < kRows);
    QVERIFY(m_server->running());
  }

  // Subscribers come and go by the hundred, cut while they join and while changes fan out to
  // them, and the database ends the feed's own LISTEN connection while the server holds over
  // a thousand sockets: a subscriber that stayed still gets every later change, and so does
  // one that joins afterwards.
  void theFeedOutlivesDrops() {
    const int port = m_server->port();
    const json deals = json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "deals"}}});
    const std::string member = m_server->token(
        {{"sub", "00000000-0000-0000-0000-0000000000d1"}, {"role", "authenticated"}, {"workspace", "ws-q"}});
    auto subscriber = [&](const std::string& topic) {
      auto s = std::make_unique<RealtimeSocket>(port, m_server->anonKey());
      auto reply = s->join(topic, {{"postgres_changes", deals}}, member);
      return reply && (*reply)["payload"]["status"] == "ok" ? std::move(s) : nullptr;
    };
    // Whether `s` gets the deal named `name` within 15 s. A change made while the feed is
    // between connections is lost by design, so the deal is made again each second.
    int made = 0;
    auto reaches = [&](RealtimeSocket& s, const std::string& name) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      auto nextInsert = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() < end && !s.closed()) {
        if (std::chrono::steady_clock::now() >= nextInsert) {
          sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name) VALUES ('ws-q', '" + name + "-" +
                                  std::to_string(++made) + "')");
          nextInsert += std::chrono::seconds(1);
        }
        auto m = s.next(0.2);
        if (m && (*m)["event"] == "postgres_changes" &&
            (*m)["payload"]["data"]["record"]["client_name"].get<std::string>().rfind(name + "-", 0) == 0)
          return true;
      }
      return false;
    };
    std::unique_ptr<RealtimeSocket> witness = subscriber("realtime:fica");
    QVERIFY(witness);
    QVERIFY(reaches(*witness, "antes"));

    for (int round = 0; round < 300; ++round) {
      const std::string from = "127.0.0." + std::to_string(2 + round % 4);
      RealtimeSocket passing(port, m_server->anonKey(), from);
      if (round % 3 == 0) {
        // Cut before the join's answer.
        passing.send({{"topic", "realtime:passa"},
                      {"event", "phx_join"},
                      {"payload", {{"config", {{"postgres_changes", deals}}}, {"access_token", member}}},
                      {"ref", "1"},
                      {"join_ref", "1"}});
        continue;
      }
      QVERIFY(passing.join("realtime:passa", {{"postgres_changes", deals}}, member));
      // Cut while a change is on its way to it.
      if (round % 3 == 1)
        sql(m_server->db(), "INSERT INTO public.deals (workspace, client_name) VALUES ('ws-q', 'de passagem')");
    }
    QVERIFY(reaches(*witness, "depois-das-quedas"));

    // Sockets the server holds, from several addresses (each may hold 256), then the feed's
    // connection ends: the one it makes again gets a descriptor past 1,024.
    std::vector<std::unique_ptr<RealtimeSocket>> held;
    for (int i = 0; i < 1150; ++i) {
      held.push_back(std::make_unique<RealtimeSocket>(port, m_server->anonKey(), "127.0.0." + std::to_string(10 + i % 5)));
      QVERIFY(held.back()->connected());
    }
    QCOMPARE(sql(m_server->db(),
                 "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND (query LIKE 'LISTEN \"localbase_realtime\"%' OR query LIKE 'DELETE FROM localbase.realtime_outbox%')"),
             std::string("1"));
    QVERIFY(reaches(*witness, "depois-do-listen"));
    std::unique_ptr<RealtimeSocket> newcomer = subscriber("realtime:chega");
    QVERIFY(newcomer);
    QVERIFY(reaches(*newcomer, "para-quem-chega"));
    QVERIFY(m_server->running());
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseHostileClients)
#include "hostile_clients_test.moc"
