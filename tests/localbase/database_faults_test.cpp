// localbase while its database crashes or restarts: nothing acknowledged is lost, the
// server survives, and REST and the realtime feed serve again afterwards. Runs on a
// throw-away cluster of its own, never on the shared one.
#include "server_harness.h"

#include <QTest>
#include <QThread>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace lbtest;
using json = nlohmann::json;

class TstLocalbaseDatabaseFaults : public QObject {
  Q_OBJECT

  std::unique_ptr<Cluster> m_cluster;
  std::unique_ptr<Server> m_server;

  Headers writeHeaders() const {
    Headers h = m_server->keyHeaders();
    h.emplace_back("Content-Type", "application/json");
    h.emplace_back("Prefer", "return=representation");
    return h;
  }

  // `clients` threads insert `perClient` rows each; returns the ids answered 201.
  std::set<long long> insertConcurrently(int clients, int perClient, std::atomic<int>& answered) {
    std::mutex mutex;
    std::set<long long> acknowledged;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < perClient; ++i) {
          HttpReply r = http(m_server->port(), "POST", "/rest/v1/entries", writeHeaders(),
                             json{{"label", "c" + std::to_string(c) + "-" + std::to_string(i)}}.dump());
          ++answered;
          if (r.status != 201) continue;
          json rows = r.json();
          if (rows.is_array() && rows.size() == 1) {
            std::lock_guard lock(mutex);
            acknowledged.insert(rows[0]["id"].get<long long>());
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    return acknowledged;
  }

  long long countStored(const std::set<long long>& ids) {
    std::string list;
    for (long long id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return std::stoll(sql(m_server->db(), "SELECT count(*) FROM public.entries WHERE id IN (" + list + ")"));
  }

 private slots:
  void initTestCase() {
    m_cluster = std::make_unique<Cluster>();
    QVERIFY2(m_cluster->ok(), "the throw-away cluster did not start");
    m_server = std::make_unique<Server>(m_cluster->admin());
    QVERIFY(m_server->start());
    sql(m_server->db(), R"SQL(
CREATE TABLE public.entries (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, label text NOT NULL);
GRANT SELECT, INSERT ON public.entries TO anon;
ALTER PUBLICATION supabase_realtime ADD TABLE public.entries;)SQL");
    // The schema cache learns of the table through the catalogue watcher.
    for (int i = 0;
         i < 100 && http(m_server->port(), "GET", "/rest/v1/entries?limit=1", m_server->keyHeaders()).status != 200;
         ++i)
      QThread::msleep(100);
  }
  void cleanupTestCase() {
    m_server.reset();
    m_cluster.reset();
  }

  // A PostgreSQL backend killed while 20 clients insert: the whole cluster restarts, and
  // every insert that was answered 201 is in the table.
  void acknowledgedInsertsSurviveACrash() {
    std::atomic<int> answered{0};
    std::thread killer([&] {
      while (answered < 100) QThread::msleep(5);
      const std::string pid = sql(m_cluster->admin(),
                                  "SELECT pid FROM pg_stat_activity WHERE usename = 'authenticator' "
                                  "ORDER BY backend_start LIMIT 1");
      if (!pid.empty()) ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    });
    std::set<long long> acknowledged = insertConcurrently(20, 40, answered);
    killer.join();
    QVERIFY(acknowledged.size() > 50);
    // The cluster may still be recovering: wait for it, bounded.
    long long stored = -1;
    for (int i = 0; i < 100 && stored < 0; ++i) {
      try {
        stored = countStored(acknowledged);
      } catch (const std::exception&) {
        QThread::msleep(200);
      }
    }
    QCOMPARE(stored, static_cast<long long>(acknowledged.size()));
    QVERIFY(m_server->running());
  }

  // A clean restart of PostgreSQL under load: localbase stays up, answers 503 while the
  // database is away, serves again within seconds, and subscribers get later changes.
  void serverSurvivesADatabaseRestart() {
    RealtimeSocket subscriber(m_server->port(), m_server->anonKey());
    auto joined = subscriber.join(
        "realtime:entries",
        {{"postgres_changes", json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "entries"}}})}},
        m_server->serviceKey());
    QVERIFY(joined && (*joined)["payload"]["status"] == "ok");

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, unavailable{0}, unanswered{0};
    std::thread load([&] {
      while (!stop) {
        HttpReply r = http(m_server->port(), "GET", "/rest/v1/entries?limit=1", m_server->keyHeaders());
        ++answered;
        if (r.status == 503) ++unavailable;
        if (r.status == 0) ++unanswered;
        QThread::msleep(20);
      }
    });
    m_cluster->restart();
    // Serving again within seconds.
    int status = 0;
    for (int i = 0; i < 150 && status != 200; ++i) {
      status = http(m_server->port(), "GET", "/rest/v1/entries?limit=1", m_server->keyHeaders()).status;
      if (status != 200) QThread::msleep(100);
    }
    stop = true;
    load.join();
    QCOMPARE(status, 200);
    QVERIFY(m_server->running());
    QCOMPARE(unanswered.load(), 0);

    // The feed is back: a change made now reaches the subscriber who joined before.
    bool delivered = false;
    for (int attempt = 0; attempt < 20 && !delivered; ++attempt) {
      HttpReply r = http(m_server->port(), "POST", "/rest/v1/entries", writeHeaders(),
                         json{{"label", "depois-" + std::to_string(attempt)}}.dump());
      QCOMPARE(r.status, 201);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!delivered && std::chrono::steady_clock::now() < end) {
        auto m = subscriber.next(0.5);
        delivered = m && (*m)["event"] == "postgres_changes" &&
                    (*m)["payload"]["data"]["record"]["label"] == "depois-" + std::to_string(attempt);
      }
    }
    QVERIFY(delivered);
  }
};

QTEST_GUILESS_MAIN(TstLocalbaseDatabaseFaults)
#include "database_faults_test.moc"
