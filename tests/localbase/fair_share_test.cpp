// One user, or the members of one workspace together, cannot take the whole connection pool:
// while their requests hold their share, waiting on something only the test can release,
// another user is still answered.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <future>
#include <vector>

using namespace lbtest;
using json = nlohmann::json;

class TstLocalbaseFairShare : public QObject {
  Q_OBJECT

  std::unique_ptr<Server> m_server;

  HttpReply callAs(const std::string& user, const std::string& fn) {
    Headers h = m_server->keyHeaders(m_server->userToken(user));
    h.emplace_back("Content-Type", "application/json");
    return http(m_server->port(), "POST", "/rest/v1/rpc/" + fn, h, "{}");
  }

  // Requests of this database waiting on the gate.
  int waiting() {
    return std::stoi(sql(m_server->db(),
                         "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                         "AND wait_event_type = 'Lock' AND wait_event = 'advisory'"));
  }

 private slots:
  void initTestCase() {
    const std::string admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(
        admin, std::map<std::string, std::string>{
                   {"LOCALBASE_POOL_SIZE", "4"}, {"LOCALBASE_POOL_SHARE", "2"}, {"LOCALBASE_POOL_GROUP_SHARE", "2"}});
    QVERIFY(m_server->start());
    sql(m_server->db(), R"SQL(
CREATE FUNCTION public.through_gate() RETURNS int LANGUAGE sql VOLATILE AS $$
  SELECT pg_advisory_lock_shared(42); SELECT pg_advisory_unlock_shared(42)::int
$$;
CREATE FUNCTION public.ping() RETURNS int LANGUAGE sql STABLE AS $$ SELECT 1 $$;
GRANT EXECUTE ON FUNCTION public.through_gate(), public.ping() TO authenticated;
-- The users ...c* are members of one workspace.
CREATE SCHEMA IF NOT EXISTS private;
CREATE FUNCTION private.pool_groups(p_user uuid) RETURNS SETOF text LANGUAGE sql STABLE AS $$
  SELECT 'workspace-c' WHERE p_user::text LIKE '%c_'
$$;
NOTIFY pgrst, 'reload schema';)SQL");
    for (int i = 0; i < 100 && callAs("00000000-0000-4000-8000-00000000000f", "ping").status != 200; ++i)
      QThread::msleep(100);
  }

  void cleanupTestCase() { m_server.reset(); }

  void oneUserHoldsOnlyItsShare() {
    const std::string flooder = "00000000-0000-4000-8000-0000000000a1";
    const std::string other = "00000000-0000-4000-8000-0000000000b2";
    PGconn* gate = PQconnectdb(m_server->db().c_str());
    QCOMPARE(PQstatus(gate), CONNECTION_OK);
    PQclear(PQexec(gate, "SELECT pg_advisory_lock(42)"));

    // Four calls of one user against a pool of four: two reach the database, two wait for
    // the user's share.
    std::vector<std::future<int>> flood;
    for (int i = 0; i < 4; ++i)
      flood.push_back(std::async(std::launch::async, [&] { return callAs(flooder, "through_gate").status; }));
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), 2, 10000);

    // The rest of the pool is the others'.
    HttpReply answered = callAs(other, "ping");
    QCOMPARE(answered.status, 200);
    QCOMPARE(answered.body, std::string("1"));
    QCOMPARE(waiting(), 2);

    PQclear(PQexec(gate, "SELECT pg_advisory_unlock(42)"));
    PQfinish(gate);
    for (auto& f : flood) QCOMPARE(f.get(), 200);
  }

  // Members of one workspace together hold only the workspace's share: two members with
  // two calls each (within their own shares) reach the database two at a time, and the
  // rest of the pool still answers the others.
  void oneWorkspaceHoldsOnlyItsShare() {
    const std::string members[] = {"00000000-0000-4000-8000-0000000000c1", "00000000-0000-4000-8000-0000000000c2"};
    const std::string other = "00000000-0000-4000-8000-0000000000d3";
    PGconn* gate = PQconnectdb(m_server->db().c_str());
    QCOMPARE(PQstatus(gate), CONNECTION_OK);
    PQclear(PQexec(gate, "SELECT pg_advisory_lock(42)"));

    std::vector<std::future<int>> flood;
    for (const auto& member : members)
      for (int i = 0; i < 2; ++i)
        flood.push_back(std::async(std::launch::async, [&] { return callAs(member, "through_gate").status; }));
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), 2, 10000);

    HttpReply answered = callAs(other, "ping");
    QCOMPARE(answered.status, 200);
    QCOMPARE(waiting(), 2);

    PQclear(PQexec(gate, "SELECT pg_advisory_unlock(42)"));
    PQfinish(gate);
    for (auto& f : flood) QCOMPARE(f.get(), 200);
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseFairShare)
#include "fair_share_test.moc"
