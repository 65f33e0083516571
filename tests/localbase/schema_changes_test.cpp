// What the REST API serves follows the catalogue at once: a client that creates a table or
// a function and asks for it straight away is answered, even when the change's notification
// has not reached the server yet, and a name the catalogue lacks is still refused.
#include "server_harness.h"

#include <QTest>
#include <QThread>

using namespace lbtest;

class TstLocalbaseSchemaChanges : public QObject {
  Q_OBJECT

  std::unique_ptr<Server> m_server;

  HttpReply call(const std::string& method, const std::string& target, const std::string& body = {}) {
    Headers h = m_server->keyHeaders();
    if (!body.empty()) h.emplace_back("Content-Type", "application/json");
    return http(m_server->port(), method, target, h, body);
  }

 private slots:
  void initTestCase() {
    const std::string admin = qEnvironmentVariable("LOCALBASE_PG_ADMIN").toStdString();
    if (admin.empty()) QSKIP("LOCALBASE_PG_ADMIN is not set: run through scripts/test");
    m_server = std::make_unique<Server>(admin);
    QVERIFY(m_server->start());
  }

  void cleanupTestCase() { m_server.reset(); }

  void servesWhatTheCatalogueJustGained() {
    // A notified change first: the server has reloaded a moment before the silent one below.
    sql(m_server->db(),
        "CREATE TABLE public.first_table (id int PRIMARY KEY); GRANT SELECT ON public.first_table TO anon;");
    for (int i = 0; i < 100 && call("GET", "/rest/v1/first_table").status != 200; ++i) QThread::msleep(50);
    QCOMPARE(call("GET", "/rest/v1/first_table").status, 200);

    // In replica mode no event trigger fires: the server hears nothing of these.
    sql(m_server->db(), R"SQL(
SET session_replication_role = replica;
CREATE TABLE public.silent_table (id int PRIMARY KEY, label text);
INSERT INTO public.silent_table VALUES (1, 'um');
GRANT SELECT ON public.silent_table TO anon;
CREATE FUNCTION public.silent_answer() RETURNS int LANGUAGE sql AS $$ SELECT 42 $$;
GRANT EXECUTE ON FUNCTION public.silent_answer() TO anon;)SQL");

    const HttpReply table = call("GET", "/rest/v1/silent_table?select=label");
    QCOMPARE(table.status, 200);
    QVERIFY(table.json() == nlohmann::json::parse(R"([{"label":"um"}])"));
    const HttpReply function = call("POST", "/rest/v1/rpc/silent_answer", "{}");
    QCOMPARE(function.status, 200);
    QVERIFY(function.json() == nlohmann::json(42));

    const HttpReply missing = call("GET", "/rest/v1/no_such_table");
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.json().value("code", ""), std::string("PGRST205"));
    QCOMPARE(call("POST", "/rest/v1/rpc/no_such_function", "{}").status, 404);
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseSchemaChanges)
#include "schema_changes_test.moc"
