// Each REST request is one transaction run as its caller: the context procedures and
// policies read belongs to that request alone, and a write is answered as done only when
// its commit went through. One pooled connection, so every request reuses the session of
// the one before.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <libpq-fe.h>

#include <future>
#include <vector>

using namespace lbtest;
using json = nlohmann::json;

namespace {
// A JSON value as text ("null" for null), for QCOMPARE.
QString text(const json& v) { return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump()); }
}  // namespace

class TstLocalbaseRestTransactions : public QObject {
  Q_OBJECT

  std::string m_admin;
  std::unique_ptr<Server> m_server;

  HttpReply call(const std::string& method, const std::string& target, Headers headers = {},
                 const std::string& body = {}, const std::string& bearer = {}) {
    Headers h = m_server->keyHeaders(bearer);
    h.insert(h.end(), headers.begin(), headers.end());
    if (!body.empty()) h.emplace_back("Content-Type", "application/json");
    return http(m_server->port(), method, target, h, body);
  }

  std::string count(const std::string& where) {
    return sql(m_server->db(), "SELECT count(*) FROM public.ledger WHERE " + where);
  }

 private slots:
  void initTestCase() {
    m_admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (m_admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(m_admin, std::map<std::string, std::string>{{"LOCALBASE_POOL_SIZE", "1"}});
    QVERIFY(m_server->start());
    sql(m_server->db(), R"SQL(
CREATE FUNCTION public.whoami() RETURNS json LANGUAGE sql STABLE AS $$
  SELECT json_build_object(
    'user', current_user,
    'sub', current_setting('request.jwt.claims', true)::json->>'sub',
    'method', current_setting('request.method', true),
    'note', current_setting('request.headers', true)::json->>'x-note',
    'authorization', current_setting('request.headers', true)::json->>'authorization',
    'read_only', current_setting('transaction_read_only'))
$$;
CREATE FUNCTION public.whoami_volatile() RETURNS json LANGUAGE sql VOLATILE AS $$ SELECT public.whoami() $$;
GRANT EXECUTE ON FUNCTION public.whoami(), public.whoami_volatile() TO anon, authenticated;
CREATE TABLE public.ledger (id bigint PRIMARY KEY, amount int NOT NULL, tag text NOT NULL DEFAULT '');
GRANT SELECT, INSERT, UPDATE, DELETE ON public.ledger TO anon;
-- Checked at commit only: a row tagged 'refused' never commits.
CREATE FUNCTION public.ledger_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.tag = 'refused' THEN RAISE EXCEPTION 'refused at commit' USING ERRCODE = '23514'; END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER ledger_check AFTER INSERT OR UPDATE ON public.ledger
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.ledger_check();
-- Conflicts that pass: a deadlock on two calls of three, a serialization failure every time.
-- The sequence counts attempts, rolled back or not.
CREATE SEQUENCE public.attempts;
CREATE FUNCTION public.deadlocks_twice() RETURNS bigint LANGUAGE plpgsql VOLATILE AS $$
DECLARE n bigint := nextval('public.attempts');
BEGIN
  INSERT INTO public.ledger (id, amount) VALUES (1000 + n, 1);
  IF n % 3 <> 0 THEN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = '40P01'; END IF;
  RETURN n;
END $$;
CREATE FUNCTION public.never_serializes() RETURNS bigint LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  PERFORM nextval('public.attempts');
  RAISE EXCEPTION 'could not serialize access' USING ERRCODE = '40001';
END $$;
GRANT USAGE ON SEQUENCE public.attempts TO anon;
GRANT EXECUTE ON FUNCTION public.deadlocks_twice(), public.never_serializes() TO anon;
-- A procedure's "not found", as the application's raise it.
CREATE FUNCTION public.move_missing(p_id bigint) RETURNS void LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = 'Registro não encontrado.';
END $$;
GRANT EXECUTE ON FUNCTION public.move_missing(bigint) TO anon;
NOTIFY pgrst, 'reload schema';)SQL");
    for (int i = 0; i < 100 && call("GET", "/rest/v1/ledger?limit=1").status != 200; ++i) QThread::msleep(100);
  }

  void cleanupTestCase() { m_server.reset(); }

  // Who the caller is, what it sent and whether it may write reach the database for its
  // request only: the next request on the same connection starts from nothing.
  void contextBelongsToItsRequest() {
    const std::string user = "7d9f1a52-0c7e-4b8e-9a53-2f1f7c1b0a11";
    HttpReply asUser = call("GET", "/rest/v1/rpc/whoami", {{"X-Note", "first"}}, {}, m_server->userToken(user));
    QCOMPARE(asUser.status, 200);
    json u = asUser.json();
    QCOMPARE(text(u["user"]), QStringLiteral("authenticated"));
    QCOMPARE(text(u["sub"]), QString::fromStdString(user));
    QCOMPARE(text(u["method"]), QStringLiteral("GET"));
    QCOMPARE(text(u["note"]), QStringLiteral("first"));
    QVERIFY(u["authorization"].is_null());  // credentials stay out of the session
    QCOMPARE(text(u["read_only"]), QStringLiteral("on"));

    HttpReply asAnon = call("POST", "/rest/v1/rpc/whoami_volatile", {}, "{}");
    QCOMPARE(asAnon.status, 200);
    json a = asAnon.json();
    QCOMPARE(text(a["user"]), QStringLiteral("anon"));
    QVERIFY(a["sub"].is_null());
    QVERIFY(a["note"].is_null());
    QCOMPARE(text(a["method"]), QStringLiteral("POST"));
    QCOMPARE(text(a["read_only"]), QStringLiteral("off"));

    // Session-level settings of earlier requests do not leak either.
    QCOMPARE(QString::fromStdString(sql(m_server->db(),
                                        "SELECT count(*) FROM pg_stat_activity WHERE usename = 'authenticator' "
                                        "AND datname = current_database() AND state = 'idle in transaction'")),
             QStringLiteral("0"));
  }

  // A write is 2xx only once committed: a refusal at commit, a count over the strict
  // maximum and a single object asked of several rows leave the table as it was.
  void writesAnsweredOnlyWhenCommitted() {
    QCOMPARE(call("POST", "/rest/v1/ledger", {}, R"([{"id":1,"amount":10},{"id":2,"amount":20}])").status, 201);

    HttpReply refused = call("POST", "/rest/v1/ledger", {}, R"({"id":3,"amount":30,"tag":"refused"})");
    QCOMPARE(refused.status, 400);
    QCOMPARE(text(refused.json()["code"]), QStringLiteral("23514"));
    QCOMPARE(QString::fromStdString(count("id = 3")), QStringLiteral("0"));

    HttpReply tooMany = call("PATCH", "/rest/v1/ledger?amount=gt.0", {{"Prefer", "handling=strict, max-affected=1"}},
                             R"({"amount":99})");
    QCOMPARE(tooMany.status, 400);
    QCOMPARE(text(tooMany.json()["code"]), QStringLiteral("PGRST124"));
    QCOMPARE(QString::fromStdString(count("amount = 99")), QStringLiteral("0"));

    HttpReply notOne = call("DELETE", "/rest/v1/ledger?amount=gt.0", {{"Accept", "application/vnd.pgrst.object+json"}});
    QCOMPARE(notOne.status, 406);
    QCOMPARE(QString::fromStdString(count("true")), QStringLiteral("2"));

    HttpReply withinLimit =
        call("PATCH", "/rest/v1/ledger?id=eq.1", {{"Prefer", "handling=strict, max-affected=1"}}, R"({"amount":11})");
    QCOMPARE(withinLimit.status, 204);
    QCOMPARE(QString::fromStdString(count("id = 1 AND amount = 11")), QStringLiteral("1"));
  }

  // A transaction another one was in the way of runs again inside localbase; only when it
  // keeps failing does the client hear of it, as a 503 it may retry, never a 500. What a
  // failed attempt wrote is gone.
  void conflictsRetriedBeforeAnswering() {
    sql(m_server->db(), "SELECT setval('public.attempts', 1, false)");
    HttpReply passed = call("POST", "/rest/v1/rpc/deadlocks_twice", {}, "{}");
    QCOMPARE(passed.status, 200);
    QCOMPARE(passed.body, std::string("3"));
    QCOMPARE(QString::fromStdString(count("id > 1000")), QStringLiteral("1"));

    sql(m_server->db(), "SELECT setval('public.attempts', 1, false)");
    HttpReply refused = call("POST", "/rest/v1/rpc/never_serializes", {}, "{}");
    QCOMPARE(refused.status, 503);
    QCOMPARE(text(refused.json()["code"]), QStringLiteral("40001"));
    QCOMPARE(QString::fromStdString(refused.headers["retry-after"]), QStringLiteral("1"));
    // The first attempt and four more.
    QCOMPARE(QString::fromStdString(sql(m_server->db(), "SELECT last_value FROM public.attempts")),
             QStringLiteral("5"));
  }

  // "Not found" raised by a procedure is the client's 404, not the server's 500.
  void procedureNotFoundIs404() {
    HttpReply r = call("POST", "/rest/v1/rpc/move_missing", {}, R"({"p_id": 5})");
    QCOMPARE(r.status, 404);
    QCOMPARE(text(r.json()["code"]), QStringLiteral("P0002"));
    QCOMPARE(text(r.json()["message"]), QStringLiteral("Registro não encontrado."));
  }

  // Keyed upserts of 40 rows by 8 and 16 writers at once, half of them in reverse order, on a
  // small pool with short waits: first while a row they all need is held elsewhere (their
  // statements time out waiting for it, the writers beyond the pool time out waiting for a
  // connection), then free (they deadlock among themselves). Every answer is a success or a
  // 503 with Retry-After, which the client may retry; never a 500.
  void contentionNeverAnswers500_data() {
    QTest::addColumn<int>("writers");
    QTest::newRow("8 writers") << 8;
    QTest::newRow("16 writers") << 16;
  }

  void contentionNeverAnswers500() {
    QFETCH(int, writers);
    Server storm(m_admin, {{"LOCALBASE_POOL_SIZE", "4"}, {"LOCALBASE_POOL_TIMEOUT", "1"}});
    QVERIFY(storm.start());
    sql(storm.db(), R"SQL(
CREATE TABLE public.storm (id int PRIMARY KEY, n int NOT NULL);
INSERT INTO public.storm SELECT g, 0 FROM generate_series(1, 40) g;
GRANT SELECT, INSERT, UPDATE ON public.storm TO anon;
CREATE FUNCTION public.timeout() RETURNS text LANGUAGE sql STABLE AS $$ SELECT current_setting('statement_timeout') $$;
GRANT EXECUTE ON FUNCTION public.timeout() TO anon;
DO $$ BEGIN
  EXECUTE format('ALTER DATABASE %I SET deadlock_timeout = ''20ms''', current_database());
  EXECUTE format('ALTER ROLE anon IN DATABASE %I SET statement_timeout = ''1s''', current_database());
END $$;
NOTIFY pgrst, 'reload schema';)SQL");
    Headers h = storm.keyHeaders();
    h.emplace_back("Content-Type", "application/json");
    // The role's time-out reaches requests within a second.
    const std::string oneSecond = "\"1s\"";
    for (int i = 0; i < 100 && http(storm.port(), "GET", "/rest/v1/rpc/timeout", h).body != oneSecond; ++i)
      QThread::msleep(100);
    QCOMPARE(http(storm.port(), "GET", "/rest/v1/rpc/timeout", h).body, oneSecond);
    Headers upsert = h;
    upsert.emplace_back("Prefer", "resolution=merge-duplicates");
    auto rows = [](bool reverse, int round) {
      json body = json::array();
      for (int i = 1; i <= 40; ++i) body.push_back({{"id", reverse ? 41 - i : i}, {"n", round}});
      return body.dump();
    };
    auto wave = [&](int round) {
      std::vector<std::future<HttpReply>> calls;
      for (int w = 0; w < writers; ++w)
        calls.push_back(std::async(std::launch::async, [&, w] {
          return http(storm.port(), "POST", "/rest/v1/storm", upsert, rows(w % 2 == 1, round));
        }));
      std::vector<HttpReply> out;
      for (auto& c : calls) out.push_back(c.get());
      return out;
    };
    // Answers other than a success: each must be a 503 with Retry-After.
    auto refusals = [](const std::vector<HttpReply>& answers) {
      std::vector<std::string> wrong;
      int refused = 0;
      for (const auto& r : answers) {
        if (r.status >= 200 && r.status < 300) continue;
        ++refused;
        if (r.status != 503 || !r.headers.count("retry-after"))
          wrong.push_back(std::to_string(r.status) + " " + r.body);
      }
      return std::pair{refused, wrong};
    };

    PGconn* holder = PQconnectdb(storm.db().c_str());
    QCOMPARE(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "SELECT * FROM public.storm WHERE id = 20 FOR UPDATE"));
    const std::vector<HttpReply> held = wave(1);
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    const auto [heldRefused, heldWrong] = refusals(held);
    QVERIFY2(heldWrong.empty(), heldWrong.empty() ? "" : heldWrong.front().c_str());
    QCOMPARE(heldRefused, writers);  // none could pass the held row

    const std::vector<HttpReply> free = wave(2);
    const auto [freeRefused, freeWrong] = refusals(free);
    QVERIFY2(freeWrong.empty(), freeWrong.empty() ? "" : freeWrong.front().c_str());
    // What was answered as done is there.
    if (freeRefused < writers)
      QCOMPARE(QString::fromStdString(sql(storm.db(), "SELECT count(*) FROM public.storm WHERE n = 2")),
               QStringLiteral("40"));
  }

  // Stopped after serving, the server ends on its own: its lanes finish, and in a sanitizer
  // build the leak check runs before the process leaves (a leak would end it with code 23).
  void stopsCleanlyAfterServing() {
    Server s(m_admin);
    QVERIFY(s.start());
    for (int i = 0; i < 100 && http(s.port(), "GET", "/rest/v1/", s.keyHeaders()).status != 200; ++i)
      QThread::msleep(100);
    QCOMPARE(http(s.port(), "GET", "/auth/v1/health", s.keyHeaders()).status, 200);
    s.stop();
    QVERIFY(!s.running());
    QVERIFY(!s.crashed());
    QCOMPARE(s.exitCode(), 0);
  }

  // Two callers locking the same rows in opposite orders: PostgreSQL breaks the deadlock by
  // failing one, which localbase runs again; both are answered as done and both writes land.
  void deadlockBetweenCallersResolved() {
    Server wide(m_admin);
    QVERIFY(wide.start());
    sql(wide.db(), R"SQL(
CREATE TABLE public.ledger (id bigint PRIMARY KEY, amount int NOT NULL);
INSERT INTO public.ledger VALUES (1, 0), (2, 0);
GRANT SELECT, UPDATE ON public.ledger TO anon;
CREATE FUNCTION public.take_both(p_first bigint, p_second bigint) RETURNS void LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  UPDATE public.ledger SET amount = amount + 1 WHERE id = p_first;
  PERFORM pg_sleep(0.3);
  UPDATE public.ledger SET amount = amount + 1 WHERE id = p_second;
END $$;
GRANT EXECUTE ON FUNCTION public.take_both(bigint, bigint) TO anon;
DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET deadlock_timeout = ''100ms''', current_database()); END $$;
NOTIFY pgrst, 'reload schema';)SQL");
    Headers h = wide.keyHeaders();
    h.emplace_back("Content-Type", "application/json");
    for (int i = 0; i < 100 && http(wide.port(), "GET", "/rest/v1/ledger?limit=1", h).status != 200; ++i)
      QThread::msleep(100);
    auto one = std::async(std::launch::async, [&] {
      return http(wide.port(), "POST", "/rest/v1/rpc/take_both", h, R"({"p_first":1,"p_second":2})").status;
    });
    auto other = std::async(std::launch::async, [&] {
      return http(wide.port(), "POST", "/rest/v1/rpc/take_both", h, R"({"p_first":2,"p_second":1})").status;
    });
    QCOMPARE(one.get(), 204);
    QCOMPARE(other.get(), 204);
    QCOMPARE(QString::fromStdString(sql(wide.db(), "SELECT string_agg(amount::text, ',' ORDER BY id) FROM public.ledger")),
             QStringLiteral("2,2"));
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseRestTransactions)
#include "rest_transactions_test.moc"
