// Each REST request is one transaction run as its caller: the context procedures and
// policies read belongs to that request alone, and a write is answered as done only when
// its commit went through. One pooled connection, so every request reuses the session of
// the one before.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <future>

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
