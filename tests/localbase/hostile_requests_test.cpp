// localbase against one hostile client holding only the public key: bodies nested to take
// the stack, values that would become headers of their own, guessed e-mail codes, NUL
// bytes, sockets and realtime bindings by the thousand, a database that restarts under the
// pool, an upsert whose commit fails. Clients act from several loopback addresses
// (127.0.0.x) where a limit counts per address.
#include "server_harness.h"
#include "util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

using namespace lbtest;
using json = nlohmann::json;

namespace {

std::string nested(int levels, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

// The error code of an auth or storage error body.
std::string errorCode(const HttpReply& r) {
  json b = r.json();
  if (!b.is_object()) return {};
  if (b.contains("error_code") && b["error_code"].is_string()) return b["error_code"];
  if (b.contains("error") && b["error"].is_string()) return b["error"];
  return {};
}

// What a raw request brings back before the server closes (at most `seconds`).
std::string rawExchange(int port, const std::string& request, double seconds, const std::string& from = {}) {
  int fd = openSocket(port, from);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

}  // namespace

class TstLocalbaseHostile : public QObject {
  Q_OBJECT

  std::string m_admin;
  std::unique_ptr<Server> m_server;
  std::string m_ownerToken;  // a signed-up user's access token
  int m_users = 0;

  Headers serviceHeaders() const {
    return {{"apikey", m_server->serviceKey()}, {"Authorization", "Bearer " + m_server->serviceKey()}};
  }

  HttpReply post(const std::string& target, const std::string& body, const std::string& bearer = {}) {
    Headers h = m_server->keyHeaders(bearer);
    h.emplace_back("Content-Type", "application/json");
    return http(m_server->port(), "POST", target, h, body);
  }

  // A new confirmed user (the server confirms at sign-up); returns the session.
  json signUp(const std::string& email) {
    HttpReply r = post("/auth/v1/signup", json{{"email", email}, {"password", "senha-forte-1"}}.dump());
    return r.json();
  }

  std::string freshEmail(const char* what) { return std::string(what) + "-" + std::to_string(++m_users) + "@exemplo.com"; }

  // The code of the last mail sent to `email`.
  std::string lastCode(const std::string& email) {
    HttpReply r = http(m_server->port(), "GET", "/auth/v1/_outbox?email=" + email, serviceHeaders());
    json mails = r.json();
    if (!mails.is_array() || mails.empty()) return {};
    return mails.back().value("token", "");
  }

  HttpReply upload(const std::string& path, const std::string& bytes, const std::string& cacheControl,
                   const std::string& metadata, bool upsert) {
    const std::string boundary = "----limite7f3a";
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" +
                       cacheControl + "\r\n";
    if (!metadata.empty())
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n" + metadata + "\r\n";
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"\"; filename=\"f.txt\"\r\nContent-Type: text/plain\r\n\r\n" +
            bytes + "\r\n--" + boundary + "--\r\n";
    Headers h = serviceHeaders();
    h.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (upsert) h.emplace_back("x-upsert", "true");
    return http(m_server->port(), "POST", "/storage/v1/object/" + path, h, body);
  }

  bool healthy() { return http(m_server->port(), "GET", "/auth/v1/health", m_server->keyHeaders()).status == 200; }

 private slots:
  void initTestCase() {
    m_admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (m_admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(m_admin, std::map<std::string, std::string>{
                                                     {"LOCALBASE_MAX_CONNECTIONS", "60"},
                                                     {"LOCALBASE_SOCKETS_PER_ADDRESS", "20"},
                                                     {"LOCALBASE_BINDINGS_PER_ADDRESS", "300"},
                                                     {"LOCALBASE_MAIL_RESEND_INTERVAL", "0"},
                                                     {"LOCALBASE_REDIRECT_URLS", "brivanta://"},
                                                     {"LOCALBASE_DB_PLAN_ENABLED", "1"},
                                                 });
    QVERIFY(m_server->start());
    sql(m_server->db(), R"SQL(
CREATE TABLE public.notices (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, body text);
GRANT SELECT, INSERT ON public.notices TO anon, authenticated;
ALTER PUBLICATION supabase_realtime ADD TABLE public.notices;
-- Fails the commit of any object row whose metadata asks for it.
CREATE FUNCTION public.refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.user_metadata ->> 'refuse' = 'yes' THEN RAISE EXCEPTION 'refused at commit'; END IF;
  RETURN NEW;
END $$;
CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT OR UPDATE ON storage.objects
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.refuse_at_commit();
CREATE FUNCTION public.echo(payload jsonb) RETURNS jsonb LANGUAGE sql AS $$ SELECT payload $$;
CREATE FUNCTION public.nap(seconds float8) RETURNS int LANGUAGE sql AS $$ SELECT 1 FROM pg_sleep(seconds) $$;
GRANT EXECUTE ON FUNCTION public.echo(jsonb), public.nap(float8) TO anon, authenticated;
CREATE TABLE public.docs (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, title text, doc jsonb);
GRANT SELECT ON public.docs TO anon, authenticated;
GRANT SELECT, UPDATE, DELETE ON public.docs TO service_role;
ALTER PUBLICATION supabase_realtime ADD TABLE public.docs;
CREATE TABLE public.support_ticket_refs (issue_key text, user_id uuid, type text, summary text,
  verified boolean NOT NULL DEFAULT false, client_key uuid, PRIMARY KEY (issue_key, user_id));)SQL");
    for (int i = 0;
         i < 100 && http(m_server->port(), "GET", "/rest/v1/notices?limit=1", m_server->keyHeaders()).status != 200;
         ++i)
      QThread::msleep(100);
    Headers h = serviceHeaders();
    h.emplace_back("Content-Type", "application/json");
    HttpReply bucket = http(m_server->port(), "POST", "/storage/v1/bucket", h,
                            json{{"id", "publico"}, {"name", "publico"}, {"public", true}}.dump());
    QVERIFY2(bucket.status == 200, bucket.body.c_str());
    m_ownerToken = signUp("dono@exemplo.com").value("access_token", "");
    QVERIFY(!m_ownerToken.empty());
  }

  void cleanupTestCase() { m_server.reset(); }

  // A plan counts the rows the caller's policies filter out, other users' among them: only
  // the service role, which sees every row anyway, may ask for one.
  void planOnlyForTheServiceRole() {
    sql(m_server->db(), "INSERT INTO public.docs (title, doc) SELECT 'd' || g, '{}' FROM generate_series(1, 20) g");
    const std::string plan = "application/vnd.pgrst.plan+text; options=analyze";
    Headers user = m_server->keyHeaders(m_ownerToken);
    user.emplace_back("Accept", plan);
    HttpReply refused = http(m_server->port(), "GET", "/rest/v1/docs?title=eq.none", user);
    QCOMPARE(refused.status, 406);
    QCOMPARE(QString::fromStdString(refused.json().value("code", "")), QStringLiteral("PGRST107"));
    Headers service = serviceHeaders();
    service.emplace_back("Accept", plan);
    HttpReply shown = http(m_server->port(), "GET", "/rest/v1/docs?title=eq.none", service);
    QCOMPARE(shown.status, 200);
    QVERIFY2(shown.body.find("Rows Removed by Filter") != std::string::npos, shown.body.c_str());
  }

  // An empty in.() on a JSON path matches nothing, alone, negated, inside or= and on writes:
  // its path's key is bound like any other value.
  void emptyInOnJsonPath_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("read") << "GET"
                          << "/rest/v1/docs?select=id&doc->>k=in.()" << 200;
    QTest::newRow("read, negated") << "GET"
                                   << "/rest/v1/docs?select=id&doc->>k=not.in.()&limit=1" << 206;
    QTest::newRow("read, inside or") << "GET"
                                     << "/rest/v1/docs?select=id&or=(doc->>k.in.(),id.eq.0)" << 200;
    QTest::newRow("read, counted") << "HEAD"
                                   << "/rest/v1/docs?doc->k=in.()" << 200;
    QTest::newRow("update") << "PATCH"
                            << "/rest/v1/docs?doc->>k=in.()" << 204;
    QTest::newRow("delete") << "DELETE"
                            << "/rest/v1/docs?doc->0->>k=in.()" << 204;
  }

  void emptyInOnJsonPath() {
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(int, status);
    Headers h = serviceHeaders();
    h.emplace_back("Content-Type", "application/json");
    h.emplace_back("Prefer", "count=exact");
    HttpReply r = http(m_server->port(), method.toStdString(), target.toStdString(), h,
                       method == QLatin1String("PATCH") ? R"({"title":"x"})" : "");
    QVERIFY2(r.status == status, r.body.c_str());
    if (method == QLatin1String("GET") && !target.contains(QLatin1String("not."))) QCOMPARE(r.body, std::string("[]"));
  }

  // Every door JSON comes in by refuses nesting past the limit with 400 and lives on;
  // ordinary nesting still passes.
  void deeplyNestedJsonIsRefused_data() {
    QTest::addColumn<QString>("door");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("status");
    QTest::newRow("sign-up data, 200,000 levels") << "signup" << 200000 << 400;
    QTest::newRow("sign-up data, 8 levels") << "signup" << 8 << 200;
    QTest::newRow("user data, 200,000 levels") << "user" << 200000 << 400;
    QTest::newRow("upload metadata, 200,000 levels") << "metadata" << 200000 << 400;
    QTest::newRow("upload metadata, 8 levels") << "metadata" << 8 << 200;
    QTest::newRow("storage list body, 200,000 levels") << "list" << 200000 << 400;
    QTest::newRow("realtime join, 200,000 levels") << "realtime" << 200000 << 0;
  }
  void deeplyNestedJsonIsRefused() {
    QFETCH(QString, door);
    QFETCH(int, levels);
    QFETCH(int, status);
    const std::string deep = nested(levels);
    if (door == "signup") {
      HttpReply r = post("/auth/v1/signup", "{\"email\":\"" + freshEmail("fundo") +
                                                "\",\"password\":\"senha-forte-1\",\"data\":{\"x\":" + deep + "}}");
      QCOMPARE(r.status, status);
    } else if (door == "user") {
      Headers h = m_server->keyHeaders(m_ownerToken);
      h.emplace_back("Content-Type", "application/json");
      QCOMPARE(http(m_server->port(), "PUT", "/auth/v1/user", h, "{\"data\":{\"x\":" + deep + "}}").status, status);
    } else if (door == "metadata") {
      HttpReply r = upload("publico/fundo-" + std::to_string(levels) + ".txt", "bytes", "60", "{\"x\":" + deep + "}",
                           true);
      QCOMPARE(r.status, status);
    } else if (door == "list") {
      Headers h = serviceHeaders();
      h.emplace_back("Content-Type", "application/json");
      QCOMPARE(
          http(m_server->port(), "POST", "/storage/v1/object/list/publico", h, "{\"prefix\":" + deep + "}").status,
          status);
    } else {
      RealtimeSocket s(m_server->port(), m_server->anonKey());
      QVERIFY(s.connected());
      s.sendText(R"({"topic":"realtime:fundo","event":"phx_join","ref":"1","join_ref":"1","payload":{"config":)"
                 R"({"postgres_changes":[{"event":"*","schema":"public","table":"notices","x":)" +
                 deep + "}]}}}");
      // Refused by closing the socket; nothing is echoed.
      while (auto m = s.next(3)) QVERIFY((*m).value("event", "") != "phx_reply");
    }
    QVERIFY2(m_server->running(), "the server died");
    QVERIFY(healthy());
  }

  // One JSON entry bounds every door: each route and function that reads a body answers
  // a body nested 300,000 deep (600 KB) with a client error, and the server lives on.
  void deepJsonReachesNoHandler_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");  // DEEP stands for the nested value
    QTest::addColumn<QString>("as");    // anon, service or user
    QTest::newRow("REST insert") << "POST" << "/rest/v1/notices" << R"([{"body":DEEP}])" << "anon";
    QTest::newRow("REST update") << "PATCH" << "/rest/v1/notices?id=eq.1" << R"({"body":DEEP})" << "service";
    QTest::newRow("REST function") << "POST" << "/rest/v1/rpc/echo" << R"({"payload":DEEP})" << "anon";
    QTest::newRow("auth sign-in") << "POST" << "/auth/v1/token?grant_type=password" << R"({"email":DEEP})" << "anon";
    QTest::newRow("auth refresh") << "POST" << "/auth/v1/token?grant_type=refresh_token"
                                  << R"({"refresh_token":DEEP})" << "anon";
    QTest::newRow("auth code by mail") << "POST" << "/auth/v1/otp" << R"({"email":DEEP})" << "anon";
    QTest::newRow("auth verify") << "POST" << "/auth/v1/verify" << R"({"type":"signup","token":DEEP})" << "anon";
    QTest::newRow("auth recover") << "POST" << "/auth/v1/recover" << R"({"email":DEEP})" << "anon";
    QTest::newRow("storage sign") << "POST" << "/storage/v1/object/sign/publico/a.txt" << R"({"expiresIn":DEEP})"
                                  << "service";
    QTest::newRow("storage sign many") << "POST" << "/storage/v1/object/sign/publico" << R"({"paths":DEEP})"
                                       << "service";
    QTest::newRow("storage move") << "POST" << "/storage/v1/object/move" << R"({"bucketId":DEEP})" << "service";
    QTest::newRow("storage copy") << "POST" << "/storage/v1/object/copy" << R"({"bucketId":DEEP})" << "service";
    QTest::newRow("storage remove") << "DELETE" << "/storage/v1/object/publico" << R"({"prefixes":DEEP})"
                                    << "service";
    QTest::newRow("storage new bucket") << "POST" << "/storage/v1/bucket" << R"({"id":DEEP})" << "service";
    QTest::newRow("function jira-proxy, request fields")
        << "POST" << "/functions/v1/jira-proxy"
        << R"({"method":"POST","path":"/rest/servicedeskapi/request","body":{"requestTypeId":"2","requestFieldValues":DEEP}})"
        << "user";
    QTest::newRow("function jira-proxy, control") << "POST" << "/functions/v1/jira-proxy/control"
                                                  << R"({"action":"fail-next","body":DEEP})" << "service";
    QTest::newRow("function health") << "POST" << "/functions/v1/health" << "DEEP" << "user";
  }
  void deepJsonReachesNoHandler() {
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, as);
    std::string text = body.toStdString();
    text.replace(text.find("DEEP"), 4, nested(300000));
    Headers h = as == "service" ? serviceHeaders() : m_server->keyHeaders(as == "user" ? m_ownerToken : std::string());
    h.emplace_back("Content-Type", "application/json");
    HttpReply r = http(m_server->port(), method.toStdString(), target.toStdString(), h, text);
    QVERIFY2(m_server->running(), "the server died");
    // The health function reads no body; every other door refuses this one.
    if (target.endsWith("/health")) QCOMPARE(r.status, 200);
    else QVERIFY2(r.status >= 400 && r.status < 500, (std::to_string(r.status) + " " + r.body.substr(0, 200)).c_str());
    QVERIFY(healthy());
  }

  // A token's payload is read before its signature is checked: nesting there is bounded too.
  void deepTokenPayloadIsRefused() {
    const std::string payload = "{\"role\":\"anon\",\"x\":" + nested(20000) + "}";
    const std::string token = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + lb::base64UrlEncode(payload) + ".c2lnbmF0dXJh";
    HttpReply r = http(m_server->port(), "GET", "/rest/v1/notices?select=id", m_server->keyHeaders(token));
    QCOMPARE(r.status, 401);
    HttpReply f = http(m_server->port(), "POST", "/functions/v1/health", {{"Authorization", "Bearer " + token}});
    QCOMPARE(f.status, 401);
    QVERIFY2(m_server->running(), "the server died");
  }

  // A jsonb column may nest as deep as PostgreSQL takes (about 12,000 levels): the change
  // still reaches subscribers, the deep column left out and the event marked, and the
  // feed goes on with the next change whole.
  void deepRowReachesSubscribersWithoutTheDeepColumn() {
    RealtimeSocket s(m_server->port(), m_server->anonKey());
    QVERIFY(s.connected());
    auto reply = s.join("realtime:docs", {{"postgres_changes", json::array({{{"event", "INSERT"},
                                                                              {"schema", "public"},
                                                                              {"table", "docs"}}})}});
    QVERIFY(reply && (*reply)["payload"].value("status", "") == "ok");
    sql(m_server->db(), "INSERT INTO public.docs (title, doc) VALUES ('fundo', '" + nested(12000) + "')");
    sql(m_server->db(), "INSERT INTO public.docs (title, doc) VALUES ('raso', '[[1]]')");
    std::vector<json> events;
    while (events.size() < 2) {
      auto m = s.next(10);
      QVERIFY2(m, "a change did not arrive");
      if ((*m)["event"] == "postgres_changes") events.push_back((*m)["payload"]["data"]);
    }
    QVERIFY(events[0]["record"]["title"] == json("fundo"));
    QVERIFY(!events[0]["record"].contains("doc"));
    QVERIFY(events[0]["errors"] == json::array({"Error 413: Payload Too Large"}));
    QVERIFY(events[1]["record"]["title"] == json("raso"));
    QVERIFY(events[1]["record"]["doc"] == json::array({json::array({1})}));
    QVERIFY(events[1]["errors"].is_null());
    QVERIFY2(m_server->running(), "the server died");
  }

  // The support desk's inputs: text that libpq would cut, and a type that is not text.
  void supportRequestInputIsChecked_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("a good request (the desk is made on the first)") << R"({"requestTypeId":"2","requestFieldValues":{"summary":"Ajuda"}})" << 201;
    QTest::newRow("NUL in the summary") << R"({"requestTypeId":"2","requestFieldValues":{"summary":"abc\u0000def"}})"
                                        << 400;
    QTest::newRow("request type as a number") << R"({"requestTypeId":2,"requestFieldValues":{"summary":"abc"}})"
                                              << 400;
  }
  void supportRequestInputIsChecked() {
    QFETCH(QString, request);
    QFETCH(int, status);
    Headers h = m_server->keyHeaders(m_ownerToken);
    h.emplace_back("Content-Type", "application/json");
    HttpReply r = http(m_server->port(), "POST", "/functions/v1/jira-proxy", h,
                       R"({"method":"POST","path":"/rest/servicedeskapi/request","body":)" + request.toStdString() +
                           "}");
    QCOMPARE(r.status, status);
    if (status == 400) QVERIFY(r.json().contains("errorMessages"));
    QCOMPARE(sql(m_server->db(), "SELECT count(*) FROM localbase_desk.requests WHERE summary = 'abc'"),
             std::string("0"));
  }

  // HTTP/1.1: a Transfer-Encoding that does not end in chunked leaves the body's length
  // unknown; the request is refused and the connection closed, so nothing after it is
  // taken for a request of its own.
  void transferEncodingNotEndingInChunkedIsRefused_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("chunked, identity") << "chunked, identity" << false;
    QTest::newRow("xchunked") << "xchunked" << false;
    QTest::newRow("identity") << "identity" << false;
    QTest::newRow("chunked in a field, identity in another") << "chunked\r\nTransfer-Encoding: identity" << false;
    QTest::newRow("chunked") << "chunked" << true;
    QTest::newRow("Chunked, any case") << "Chunked" << true;
  }
  void transferEncodingNotEndingInChunkedIsRefused() {
    QFETCH(QString, encoding);
    QFETCH(bool, accepted);
    const std::string smuggled =
        "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: " + m_server->anonKey() + "\r\n\r\n";
    const std::string request = "POST /rest/v1/notices HTTP/1.1\r\nHost: x\r\napikey: " + m_server->anonKey() +
                                "\r\nContent-Type: application/json\r\nTransfer-Encoding: " +
                                encoding.toStdString() + "\r\n\r\n";
    const std::string chunk = "{\"body\":\"por partes\"}";
    char size[16];
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    const std::string answer =
        rawExchange(m_server->port(), request + size + "\r\n" + chunk + "\r\n0\r\n\r\n" + smuggled, 3);
    std::size_t answers = 0;
    for (std::size_t p = answer.find("HTTP/1.1 "); p != std::string::npos; p = answer.find("HTTP/1.1 ", p + 1))
      ++answers;
    if (accepted) {
      QVERIFY2(answer.rfind("HTTP/1.1 201", 0) == 0, answer.substr(0, 80).c_str());
      QCOMPARE(answers, std::size_t(2));
    } else {
      QVERIFY2(answer.rfind("HTTP/1.1 400", 0) == 0, answer.substr(0, 80).c_str());
      QCOMPARE(answers, std::size_t(1));
    }
  }

  // Objects are files: a name the disk cannot hold, or one that is a folder of other
  // objects, is the client's error in storage's own shape, and nothing is left behind.
  void storageNamesTheDiskCannotHold_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("error");
    QTest::newRow("a segment over 255 bytes") << "" << "longo/" + QString(256, 'a') + ".txt" << "InvalidKey";
    QTest::newRow("an object where a folder is") << "pasta/dentro.txt" << "pasta" << "Conflict";
    QTest::newRow("a folder where an object is") << "arquivo" << "arquivo/dentro.txt" << "Conflict";
  }
  void storageNamesTheDiskCannotHold() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, error);
    if (!first.isEmpty()) QCOMPARE(upload("publico/" + first.toStdString(), "primeiro", "60", "", false).status, 200);
    HttpReply r = upload("publico/" + second.toStdString(), "segundo", "60", "", false);
    QVERIFY2(r.status == 400, r.body.c_str());
    QCOMPARE(QString::fromStdString(errorCode(r)), error);
    QVERIFY(r.json().contains("statusCode") && r.json().contains("message"));
    QCOMPARE(sql(m_server->db(), "SELECT count(*) FROM storage.objects WHERE name = '" + second.toStdString() + "'"),
             std::string("0"));
    if (!first.isEmpty()) {
      // A move onto such a name is refused the same way.
      const std::string loose = "solto-" + error.toStdString() + "-" + std::to_string(++m_users) + ".txt";
      QCOMPARE(upload("publico/" + loose, "solto", "60", "", false).status, 200);
      Headers h = serviceHeaders();
      h.emplace_back("Content-Type", "application/json");
      HttpReply moved = http(
          m_server->port(), "POST", "/storage/v1/object/move", h,
          json{{"bucketId", "publico"}, {"sourceKey", loose}, {"destinationKey", second.toStdString()}}.dump());
      QCOMPARE(moved.status, 400);
      QCOMPARE(QString::fromStdString(errorCode(moved)), error);
    }
  }

  // Each API role has its statement time-out, set as on the hosted service (ALTER ROLE,
  // here for this database alone): a statement past it is cancelled, another role's is not.
  void rolesHaveTheirStatementTimeouts() {
    sql(m_server->db(), "DO $$BEGIN EXECUTE format('ALTER ROLE anon IN DATABASE %I SET statement_timeout = "
                        "''500ms''', current_database()); END$$");
    auto nap = [&](const std::string& bearer) {
      Headers h = m_server->keyHeaders(bearer);
      h.emplace_back("Content-Type", "application/json");
      return http(m_server->port(), "POST", "/rest/v1/rpc/nap", h, R"({"seconds":1.5})");
    };
    // The server reads the roles' settings again within a second.
    HttpReply anon;
    auto cancelled = [](const HttpReply& r) { return r.json().is_object() && r.json().value("code", "") == "57014"; };
    QTRY_VERIFY_WITH_TIMEOUT(cancelled(anon = nap({})), 10000);
    sql(m_server->db(), "DO $$BEGIN EXECUTE format('ALTER ROLE anon IN DATABASE %I RESET statement_timeout', "
                        "current_database()); END$$");
    QVERIFY2(anon.status >= 500, anon.body.c_str());
    HttpReply user = nap(m_ownerToken);
    QVERIFY2(user.status == 200, user.body.c_str());
  }

  // A slow statement holds up its own request only: requests on other connections are
  // answered meanwhile, whichever thread their connection landed on.
  void slowStatementDelaysOnlyItsOwnRequest() {
    Server small(m_admin, {{"LOCALBASE_THREADS", "4"}});
    QVERIFY(small.start());
    sql(small.db(),
        "CREATE FUNCTION public.nap(seconds float8) RETURNS int LANGUAGE sql AS "
        "$$ SELECT 1 FROM pg_sleep(seconds) $$; GRANT EXECUTE ON FUNCTION public.nap(float8) TO anon;"
        "CREATE TABLE public.quick (id int); GRANT SELECT ON public.quick TO anon;");
    QTRY_COMPARE_WITH_TIMEOUT(http(small.port(), "GET", "/rest/v1/quick", small.keyHeaders()).status, 200, 10000);
    // std::async's future waits for the call at the end of the test, however it ends.
    auto slow = std::async(std::launch::async, [&] {
      Headers h = small.keyHeaders();
      h.emplace_back("Content-Type", "application/json");
      return http(small.port(), "POST", "/rest/v1/rpc/nap", h, R"({"seconds":2.5})").status;
    });
    // The slow call is in the database...
    QTRY_VERIFY_WITH_TIMEOUT(sql(small.db(), "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%nap%' "
                                             "AND state = 'active' AND pid <> pg_backend_pid()") != "0",
                             10000);
    // ...while new connections, dealt out over the I/O threads in turn, are answered: eight
    // of them meet the slow call's thread twice.
    for (int i = 0; i < 8; ++i) QCOMPARE(http(small.port(), "GET", "/rest/v1/quick", small.keyHeaders()).status, 200);
    QVERIFY2(slow.wait_for(std::chrono::seconds(0)) != std::future_status::ready,
             "the quick reads waited for the slow call");
    QCOMPARE(slow.get(), 200);
  }

  // Sockets of one signed-in user use that user's share of bindings: another user joining
  // from the same (loopback) address is not refused for it.
  void bindingSharesAreKeptPerUser() {
    const std::string other = signUp("vizinha@exemplo.com").value("access_token", "");
    QVERIFY(!other.empty());
    json list = json::array();
    for (int i = 0; i < 100; ++i) list.push_back({{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}});
    std::vector<std::unique_ptr<RealtimeSocket>> hog;
    int accepted = 0;
    for (int i = 0; i < 5; ++i) {
      hog.push_back(std::make_unique<RealtimeSocket>(m_server->port(), m_server->anonKey(), "127.0.0.10"));
      for (const char* topic : {"realtime:u1", "realtime:u2"}) {
        auto r = hog.back()->join(topic, {{"postgres_changes", list}}, m_ownerToken);
        if (r && (*r)["payload"].value("status", "") == "ok") ++accepted;
      }
    }
    QCOMPARE(accepted, 3);  // the server's 300 per client
    RealtimeSocket neighbour(m_server->port(), m_server->anonKey(), "127.0.0.10");
    auto r = neighbour.join("realtime:v1", {{"postgres_changes", list}}, other);
    QVERIFY(r);
    QCOMPARE((*r)["payload"].value("status", ""), std::string("ok"));
  }

  // Values that travel back as headers cannot carry a field of their own, and redirects
  // lead only to the configured addresses.
  void uploadedCacheControlCannotInjectAHeader() {
    HttpReply r = upload("publico/avatar.html", "<script>alert(1)</script>",
                         "3600\r\nContent-Type: text/html\r\nX-Injetado: sim", "", false);
    QCOMPARE(r.status, 400);
    HttpReply got = http(m_server->port(), "GET", "/storage/v1/object/public/publico/avatar.html");
    QVERIFY(got.headers.count("x-injetado") == 0);
    QVERIFY(got.headers["content-type"].find("text/html") == std::string::npos);
  }

  void verifyRedirectsOnlyWhereAllowed_data() {
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<bool>("kept");
    QTest::newRow("CR LF and a cookie") << "brivanta://auth/%0d%0aSet-Cookie:%20sessao=roubada" << false;
    QTest::newRow("another site") << "https://golpe.example/entrar" << false;
    QTest::newRow("the server's address as a prefix of another host") << "{public}.golpe.example/" << false;
    QTest::newRow("an allowed launch link") << "brivanta://auth/" << true;
    QTest::newRow("the server's own address") << "{public}/confirmado" << true;
  }
  void verifyRedirectsOnlyWhereAllowed() {
    QFETCH(QString, redirect);
    QFETCH(bool, kept);
    const std::string publicUrl = "http://127.0.0.1:" + std::to_string(m_server->port());
    std::string target = redirect.toStdString();
    if (auto p = target.find("{public}"); p != std::string::npos) target.replace(p, 8, publicUrl);
    HttpReply r = http(m_server->port(), "GET", "/auth/v1/verify?token=nao-existe&type=signup&redirect_to=" + target);
    QCOMPARE(r.status, 303);
    QVERIFY(r.headers.count("set-cookie") == 0);
    const std::string location = r.headers["location"];
    QVERIFY(location.find_first_of("\r\n") == std::string::npos);
    const std::string kept_ = kept ? target : publicUrl;
    QVERIFY2(location.rfind(kept_ + "#", 0) == 0, location.c_str());
  }

  // A six-digit code allows a few wrong tries; then it is void and the answer 429.
  void emailCodesCannotBeGuessed_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("rightStatus");
    QTest::newRow("magic link, two wrong codes, then the right one") << "magiclink" << 2 << 200;
    QTest::newRow("magic link, five wrong codes void it") << "magiclink" << 5 << 429;
    QTest::newRow("recovery, five wrong codes void it") << "recovery" << 5 << 429;
  }
  void emailCodesCannotBeGuessed() {
    QFETCH(QString, type);
    QFETCH(int, wrong);
    QFETCH(int, rightStatus);
    const std::string email = freshEmail("codigo");
    QVERIFY(signUp(email).contains("access_token"));
    const bool recovery = type == "recovery";
    QCOMPARE(post(recovery ? "/auth/v1/recover" : "/auth/v1/otp", json{{"email", email}}.dump()).status, 200);
    const std::string code = lastCode(email);
    QCOMPARE(code.size(), std::size_t(6));
    auto verify = [&](const std::string& token) {
      return post("/auth/v1/verify", json{{"type", type.toStdString()}, {"email", email}, {"token", token}}.dump());
    };
    for (int i = 1; i <= wrong; ++i) {
      char guess[8];
      std::snprintf(guess, sizeof guess, "%06d", (std::stoi(code) + i) % 1000000);
      QCOMPARE(verify(guess).status, i < 5 ? 403 : 429);
    }
    QCOMPARE(verify(code).status, rightStatus);
    if (rightStatus == 429) {
      // A new mail brings a new code with fresh tries.
      QCOMPARE(post(recovery ? "/auth/v1/recover" : "/auth/v1/otp", json{{"email", email}}.dump()).status, 200);
      QCOMPARE(verify(lastCode(email)).status, 200);
    }
  }

  // libpq ends a parameter at NUL while the checks before it see the whole text.
  void nulInAuthAndStorageInputIsRefused_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::newRow("sign-up password cut to two characters")
        << "/auth/v1/signup" << R"({"email":"nul-senha@exemplo.com","password":"ab\u0000cdefgh"})"
        << "validation_failed";
    QTest::newRow("sign-in e-mail with a NUL suffix, past the throttle")
        << "/auth/v1/token?grant_type=password" << R"({"email":"dono@exemplo.com\u0000a","password":"errada"})"
        << "validation_failed";
    QTest::newRow("NUL in a user data key") << "/auth/v1/signup"
                                            << R"({"email":"nul-dado@exemplo.com","password":"senha-forte-1",)"
                                               R"("data":{"a\u0000b":1}})"
                                            << "validation_failed";
    QTest::newRow("storage list prefix") << "/storage/v1/object/list/publico" << R"({"prefix":"a\u0000b"})"
                                         << "InvalidRequest";
  }
  void nulInAuthAndStorageInputIsRefused() {
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, code);
    Headers h = target.startsWith("/storage") ? serviceHeaders() : m_server->keyHeaders();
    h.emplace_back("Content-Type", "application/json");
    HttpReply r = http(m_server->port(), "POST", target.toStdString(), h, body.toStdString());
    QCOMPARE(r.status, 400);
    QCOMPARE(QString::fromStdString(errorCode(r)), code);
  }

  // WebSockets are connections for the whole of their life: counted in the server's cap
  // and per client address, refused with 503 beyond either.
  void socketsCountInTheConnectionCap() {
    const int port = m_server->port();
    std::vector<std::unique_ptr<RealtimeSocket>> held;
    for (int i = 0; i < 20; ++i) {
      held.push_back(std::make_unique<RealtimeSocket>(port, m_server->anonKey(), "127.0.0.3"));
      QVERIFY(held.back()->connected());
    }
    const Headers upgrade{{"Upgrade", "websocket"},
                          {"Connection", "Upgrade"},
                          {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                          {"Sec-WebSocket-Version", "13"}};
    const std::string path = "/realtime/v1/websocket?vsn=1.0.0&apikey=" + m_server->anonKey();
    QCOMPARE(http(port, "GET", path, upgrade, {}, "127.0.0.3").status, 503);
    // Two more addresses fill the server's 60 connections...
    for (const char* from : {"127.0.0.4", "127.0.0.5"})
      for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RealtimeSocket>(port, m_server->anonKey(), from));
        QVERIFY(held.back()->connected());
      }
    // ...so anybody else is told the server is full.
    const std::string busy = rawExchange(port, "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n\r\n", 5, "127.0.0.6");
    QVERIFY2(busy.rfind("HTTP/1.1 503", 0) == 0, busy.substr(0, 80).c_str());
    held.clear();
    QTRY_VERIFY_WITH_TIMEOUT(healthy(), 10000);
    RealtimeSocket again(port, m_server->anonKey(), "127.0.0.3");
    QVERIFY(again.connected());
  }

  // One client holding every connection keeps nobody out: at the cap a newcomer takes the
  // place of an idle connection of the biggest holder, whatever their addresses.
  void oneClientCannotHoldEveryConnection() {
    const int port = m_server->port();
    std::vector<int> held;
    for (int i = 0; i < 60; ++i) {
      const int fd = openSocket(port, "127.0.0.11");
      QVERIFY(fd >= 0);
      held.push_back(fd);
    }
    HttpReply r = http(port, "GET", "/auth/v1/health", m_server->keyHeaders(), {}, "127.0.0.12");
    QCOMPARE(r.status, 200);
    int closed = 0;
    for (int fd : held) {
      if (closedByPeer(fd, 0.05)) ++closed;
      ::close(fd);
    }
    QVERIFY(closed >= 1);
  }

  // Bindings are capped per socket (count and `in` values) and per address, and what a
  // socket held is given back when it goes.
  void bindingCapsPerSocketAndAddress() {
    const int port = m_server->port();
    auto bindings = [](int n, int inValues) {
      json list = json::array();
      std::string filter;
      if (inValues) {
        filter = "id=in.(";
        for (int v = 0; v < inValues; ++v) filter += (v ? "," : "") + std::to_string(v);
        filter += ")";
      }
      for (int i = 0; i < n; ++i) {
        json b = {{"event", "INSERT"}, {"schema", "public"}, {"table", "notices"}};
        if (!filter.empty()) b["filter"] = filter;
        list.push_back(b);
      }
      return json{{"postgres_changes", list}};
    };
    auto status = [](const std::optional<json>& reply) {
      return reply ? (*reply)["payload"].value("status", "") : std::string("no reply");
    };
    auto a = std::make_unique<RealtimeSocket>(port, m_server->anonKey(), "127.0.0.7");
    QCOMPARE(status(a->join("realtime:a1", bindings(100, 0))), std::string("ok"));
    QCOMPARE(status(a->join("realtime:a2", bindings(100, 0))), std::string("ok"));
    QCOMPARE(status(a->join("realtime:a3", bindings(1, 0))), std::string("error"));

    RealtimeSocket values(port, m_server->anonKey(), "127.0.0.8");
    QCOMPARE(status(values.join("realtime:v1", bindings(11, 100))), std::string("error"));
    QCOMPARE(status(values.join("realtime:v2", bindings(10, 100))), std::string("ok"));

    // The address of `a` holds 200 of its 300.
    RealtimeSocket sameAddress(port, m_server->anonKey(), "127.0.0.7");
    QCOMPARE(status(sameAddress.join("realtime:c1", bindings(100, 0))), std::string("ok"));
    QCOMPARE(status(sameAddress.join("realtime:c2", bindings(1, 0))), std::string("error"));
    RealtimeSocket elsewhere(port, m_server->anonKey(), "127.0.0.9");
    QCOMPARE(status(elsewhere.join("realtime:d1", bindings(1, 0))), std::string("ok"));

    a.reset();
    QTRY_COMPARE_WITH_TIMEOUT(status(sameAddress.join("realtime:c3", bindings(1, 0))), std::string("ok"), 10000);

    // The capped socket still gets its changes.
    sql(m_server->db(), "INSERT INTO public.notices (body) VALUES ('depois dos limites')");
    bool delivered = false;
    while (auto m = elsewhere.next(5))
      if ((*m)["event"] == "postgres_changes") {
        delivered = true;
        break;
      }
    QVERIFY(delivered);
  }

  // An upsert whose commit fails leaves the old object whole: bytes and metadata.
  // Sends `head` and `body` on a connection of its own and reads the answer to its end; the
  // answer's status, 0 when none came.
  int exchange(const std::string& head, const std::string& body) {
    const int fd = openSocket(m_server->port());
    if (fd < 0) return 0;
    timeval tv{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string out = head + body;
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // refused before the end: the answer still comes
      sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
  }

  // An upload is written to disk as it arrives, however it is framed and whether it is the
  // object's bytes or a multipart form: the object holds the bytes sent, its eTag is their
  // MD5, the form's fields count wherever they stand, and nothing is left staged. A download
  // gives the bytes back whole, and any range of them. A chunked body that runs past the
  // body limit is refused and leaves no file either.
  void uploadsAreStoredWhole_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    QTest::newRow("POST with a length") << "POST" << false << false << 3 * 1024 * 1024 + 17 << 200;
    QTest::newRow("PUT with a length") << "PUT" << false << false << 1 << 200;
    QTest::newRow("POST chunked") << "POST" << false << true << 3 * 1024 * 1024 + 17 << 200;
    QTest::newRow("empty") << "POST" << false << false << 0 << 200;
    QTest::newRow("chunked past the limit") << "POST" << false << true << 10 * 1024 * 1024 + 1 << 413;
    QTest::newRow("form with a length") << "POST" << true << false << 9 * 1024 * 1024 + 3 << 200;
    QTest::newRow("form chunked") << "PUT" << true << true << 5 * 1024 * 1024 + 1 << 200;
    QTest::newRow("form of one byte") << "POST" << true << false << 1 << 200;
    QTest::newRow("form of no bytes") << "POST" << true << false << 0 << 200;
    QTest::newRow("form past the limit") << "POST" << true << true << 10 * 1024 * 1024 << 413;
  }
  void uploadsAreStoredWhole() {
    QFETCH(QString, method);
    QFETCH(bool, form);
    QFETCH(bool, chunked);
    QFETCH(int, size);
    QFETCH(int, status);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string boundary = "----limite9c1e";
    // What nearly ends the form's file part, inside it: every prefix of its end.
    for (std::size_t at = 1000, cut = 1; form && cut <= boundary.size() + 3 && at + 64 < bytes.size();
         at += 300 * 1000, ++cut) {
      const std::string almost = ("\r\n--" + boundary).substr(0, cut);
      bytes.replace(at, almost.size(), almost);
    }
    const std::string key = std::string("fluxo/") + (form ? "form-" : "") + method.toLower().toStdString() +
                            (chunked ? "-partes-" : "-") + std::to_string(size) + ".bin";
    std::string head = method.toStdString() + " /storage/v1/object/publico/" + key +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nx-upsert: true\r\n";
    head += form ? "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n"
                 : std::string("Content-Type: application/octet-stream\r\n");
    for (const auto& [k, v] : serviceHeaders()) head += k + ": " + v + "\r\n";
    // A form as browsers send it, with one field before the file and one after.
    const std::string content =
        !form ? bytes
              : "--" + boundary + "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n{\"origem\":\"form\"}\r\n--" +
                    boundary +
                    "\r\nContent-Disposition: form-data; name=\"\"; filename=\"b.bin\"\r\n"
                    "Content-Type: application/x-teste\r\n\r\n" +
                    bytes + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n77\r\n--" +
                    boundary + "--\r\n";
    std::string body;
    if (chunked) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      constexpr std::size_t piece = 100 * 1000;
      for (std::size_t at = 0; at < content.size(); at += piece) {
        const std::size_t n = std::min(piece, content.size() - at);
        char size16[32];
        std::snprintf(size16, sizeof size16, "%zx\r\n", n);
        body += size16 + content.substr(at, n) + "\r\n";
      }
      body += "0\r\n\r\n";
    } else {
      head += "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
      body = content;
    }
    QCOMPARE(exchange(head, body), status);
    const QString staging = QString::fromStdString(m_server->storageDir() + "/.tmp");
    QTRY_COMPARE(QDir(staging).entryList(QDir::Files).size(), 0);
    if (status != 200) return;
    const std::string url = "/storage/v1/object/public/publico/" + key;
    HttpReply got = http(m_server->port(), "GET", url);
    QCOMPARE(got.status, 200);
    QVERIFY(got.body == bytes);
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex();
    const std::string row = "FROM storage.objects WHERE bucket_id = 'publico' AND name = '" + key + "'";
    QCOMPARE(sql(m_server->db(), "SELECT metadata ->> 'eTag' " + row), "\"" + md5.toStdString() + "\"");
    if (form) {
      QCOMPARE(sql(m_server->db(), "SELECT concat_ws(' ', metadata ->> 'mimetype', metadata ->> 'cacheControl', "
                                   "user_metadata ->> 'origem') " +
                                       row),
               std::string("application/x-teste max-age=77 form"));
    }
    QCOMPARE(http(m_server->port(), "HEAD", url).headers["content-length"], std::to_string(bytes.size()));
    if (bytes.size() < 3) return;
    // A range across the middle, sent from the file as the whole is.
    const std::size_t first = bytes.size() / 3, last = bytes.size() - bytes.size() / 5;
    HttpReply part = http(m_server->port(), "GET", url,
                          {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)}});
    QCOMPARE(part.status, 206);
    QVERIFY(part.body == bytes.substr(first, last - first + 1));
  }

  // An upload cut off mid-body leaves nothing: no staged file (once the connection is gone),
  // no object and no row; while it came, its bytes were going to disk, not piling up in
  // memory.
  void cutUploadLeavesNothing_data() {
    QTest::addColumn<bool>("form");
    QTest::newRow("object bytes") << false;
    QTest::newRow("multipart form") << true;
  }
  void cutUploadLeavesNothing() {
    QFETCH(bool, form);
    const std::string boundary = "----corte";
    const std::string key = std::string("corte/") + (form ? "form" : "raw") + ".bin";
    const std::size_t size = 8 * 1024 * 1024;
    std::string head = "POST /storage/v1/object/publico/" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    head += form ? "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n"
                 : std::string("Content-Type: application/octet-stream\r\n");
    for (const auto& [k, v] : serviceHeaders()) head += k + ": " + v + "\r\n";
    head += "Content-Length: " + std::to_string(size) + "\r\n\r\n";
    std::string sent = head;
    if (form)
      sent += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c.bin\"\r\n\r\n";
    sent += std::string(size / 2, 'x');
    const int fd = openSocket(m_server->port());
    QVERIFY(fd >= 0);
    for (std::size_t at = 0; at < sent.size();) {
      const ssize_t n = ::send(fd, sent.data() + at, sent.size() - at, MSG_NOSIGNAL);
      QVERIFY(n > 0);
      at += static_cast<std::size_t>(n);
    }
    const std::filesystem::path staging(m_server->storageDir() + "/.tmp");
    auto stagedBytes = [&] {
      std::error_code ec;
      std::uintmax_t total = 0;
      for (std::filesystem::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        total += std::filesystem::file_size(it->path(), ec);
      return total;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stagedBytes() >= size / 4, 10000);
    ::close(fd);
    QTRY_COMPARE(QDir(QString::fromStdString(staging.string())).entryList(QDir::Files).size(), 0);
    QVERIFY(!std::filesystem::exists(m_server->storageDir() + "/publico/" + key));
    QCOMPARE(sql(m_server->db(), "SELECT count(*) FROM storage.objects WHERE name = '" + key + "'"), std::string("0"));
  }

  void failedUpsertKeepsTheOldObject() {
    QCOMPARE(upload("publico/contrato.txt", "versao antiga", "60", "{\"v\":1}", true).status, 200);
    HttpReply refused = upload("publico/contrato.txt", "versao nova", "60", "{\"refuse\":\"yes\"}", true);
    QVERIFY2(refused.status >= 400, refused.body.c_str());
    HttpReply got = http(m_server->port(), "GET", "/storage/v1/object/public/publico/contrato.txt");
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, std::string("versao antiga"));
    QCOMPARE(upload("publico/contrato.txt", "versao nova", "60", "{\"v\":2}", true).status, 200);
    QCOMPARE(http(m_server->port(), "GET", "/storage/v1/object/public/publico/contrato.txt").body,
             std::string("versao nova"));
  }

  void byteRanges_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("contentRange");
    QTest::newRow("first four") << "bytes=0-3" << 206 << "0123"
                                << "bytes 0-3/10";
    QTest::newRow("from 7 on") << "bytes=7-" << 206 << "789"
                               << "bytes 7-9/10";
    QTest::newRow("last two") << "bytes=-2" << 206 << "89"
                              << "bytes 8-9/10";
    QTest::newRow("end past the size") << "bytes=8-100" << 206 << "89"
                                       << "bytes 8-9/10";
    QTest::newRow("start past the size") << "bytes=10-" << 416 << ""
                                         << "bytes */10";
    QTest::newRow("inverted: ignored") << "bytes=5-2" << 200 << "0123456789"
                                       << "";
    QTest::newRow("several ranges: whole object") << "bytes=0-1,4-5" << 200 << "0123456789"
                                                  << "";
  }
  void byteRanges() {
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, contentRange);
    static bool uploaded = false;
    if (!uploaded) QCOMPARE(upload("publico/digitos.txt", "0123456789", "60", "", true).status, 200);
    uploaded = true;
    HttpReply r = http(m_server->port(), "GET", "/storage/v1/object/public/publico/digitos.txt",
                       {{"Range", range.toStdString()}});
    QCOMPARE(r.status, status);
    if (status != 416) QCOMPARE(QString::fromStdString(r.body), body);
    QCOMPARE(QString::fromStdString(r.headers["content-range"]), contentRange);
  }

  // A body announced over 10 MB is refused from its header, with an answer.
  void declaredOversizeBodyIsAnswered413() {
    const std::string answer =
        rawExchange(m_server->port(),
                    "POST /rest/v1/notices HTTP/1.1\r\nHost: x\r\napikey: " + m_server->anonKey() +
                        "\r\nContent-Type: application/json\r\nContent-Length: 20000000\r\n\r\n",
                    5);
    QVERIFY2(answer.rfind("HTTP/1.1 413", 0) == 0, answer.substr(0, 80).c_str());
  }

  void headerThatIsNotUtf8IsABadRequest() {
    Headers h = m_server->keyHeaders();
    h.emplace_back("X-Cliente", "caf\xe9 padaria");
    HttpReply r = http(m_server->port(), "GET", "/rest/v1/notices?select=id", h);
    QCOMPARE(r.status, 400);
    QVERIFY(r.json().is_object());
    h.back().second = "caf\xc3\xa9 padaria";
    QCOMPARE(http(m_server->port(), "GET", "/rest/v1/notices?select=id", h).status, 200);
  }

  // With confirmation on, signing up an address that exists does the same password hashing
  // as a new sign-up: counted by the database, not timed.
  void signUpOfAnExistingAddressHashesToo() {
    Server confirming(m_admin, {{"LOCALBASE_EMAIL_CONFIRM", "1"}, {"LOCALBASE_MAIL_RESEND_INTERVAL", "0"}});
    QVERIFY(confirming.start());
    sql(confirming.db(),
        "DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET track_functions = ''all''', current_database()); END$$");
    confirming.stop();
    QVERIFY(confirming.start());  // its connections start with the setting
    auto hashes = [&] {
      return std::stoll(sql(confirming.db(),
                            "SELECT coalesce(sum(calls), 0) FROM pg_stat_user_functions WHERE funcname = 'crypt'"));
    };
    auto signUpThere = [&](const std::string& email) {
      Headers h = confirming.keyHeaders();
      h.emplace_back("Content-Type", "application/json");
      return http(confirming.port(), "POST", "/auth/v1/signup", h,
                  json{{"email", email}, {"password", "senha-forte-1"}}.dump());
    };
    QCOMPARE(signUpThere("novo@exemplo.com").status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(hashes() >= 1, 20000);
    for (const char* state : {"unconfirmed", "confirmed"}) {
      if (std::string(state) == "confirmed")
        sql(confirming.db(), "UPDATE auth.users SET email_confirmed_at = now() WHERE email = 'novo@exemplo.com'");
      const long long before = hashes();
      QCOMPARE(signUpThere("novo@exemplo.com").status, 200);
      QTRY_VERIFY2_WITH_TIMEOUT(hashes() > before, state, 20000);
    }
  }

  // The health check reaches the database, and after the database restarts no request
  // fails on a pooled connection that it ended.
  void healthAndPoolFollowTheDatabase() {
    Cluster cluster;
    QVERIFY2(cluster.ok(), "the throw-away cluster did not start");
    Server server(cluster.admin());
    QVERIFY(server.start());
    sql(server.db(), "CREATE TABLE public.entries (id int); GRANT SELECT ON public.entries TO anon");
    auto parallelGets = [&](int n) {
      std::atomic<int> failed{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
          if (http(server.port(), "GET", "/rest/v1/entries?select=id", server.keyHeaders()).status != 200) ++failed;
        });
      for (auto& t : threads) t.join();
      return failed.load();
    };
    QTRY_COMPARE_WITH_TIMEOUT(parallelGets(1), 0, 10000);
    QCOMPARE(parallelGets(8), 0);  // several pooled connections open
    cluster.restart();
    QCOMPARE(parallelGets(8), 0);
    QCOMPARE(parallelGets(8), 0);
    QCOMPARE(http(server.port(), "GET", "/auth/v1/health", server.keyHeaders()).status, 200);
    const std::string name = sql(server.db(), "SELECT current_database()");
    sql(cluster.admin(), "DROP DATABASE " + name + " WITH (FORCE)");
    QCOMPARE(http(server.port(), "GET", "/auth/v1/health", server.keyHeaders()).status, 503);
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseHostile)
#include "hostile_requests_test.moc"
