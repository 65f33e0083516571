// 1,000 sequential small reads through the backend client against the same reads through a
// bare QNetworkAccessManager, in one run against localbase. Prints both and the overhead.
// Run with the local backend's variables set: `set -a; . .localbase/env; set +a`.

#include <supabase/supabase.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <libpq-fe.h>

#include <cstdio>

namespace {

// Times the same one-row reads through two paths, the backend client and a plain network manager,
// and prints the difference as a percentage. A small table is rebuilt over a direct database
// connection first, since both paths read it. Each path is a coroutine that sends one request at a
// time and returns its elapsed nanoseconds, and a helper runs it to its end on a local event loop.
// Warm-up reads come before the measured blocks and their times are dropped.
constexpr int kReads = 1000;
constexpr int kRounds = 10;  // alternate the two in blocks so drift hits both alike

// Recreates the table with ids 0 to 9, so repeated runs start alike. The statements go in one
// PQexec call, which runs them as a single transaction and reports the last result or the first
// error. With row level security on, the anon role needs both the policy and the grant to see
// rows.
bool prepareTable(const QByteArray& conninfo) {
  PGconn* c = PQconnectdb(conninfo.constData());
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "cannot connect: %s", PQerrorMessage(c));
    PQfinish(c);
    return false;
  }
  PGresult* r = PQexec(c, R"SQL(
    set client_min_messages = warning;
    drop table if exists public.bench_client_rest;
    create table public.bench_client_rest (id int primary key, label text not null);
    insert into public.bench_client_rest select g, 'item ' || g from generate_series(0, 9) g;
    alter table public.bench_client_rest enable row level security;
    create policy bench_client_rest_read on public.bench_client_rest for select to anon using (true);
    grant select on public.bench_client_rest to anon;
  )SQL");
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is printed before PQclear frees it.
  if (!ok) std::fprintf(stderr, "setup failed: %s", PQresultErrorMessage(r));
  PQclear(r);
  PQfinish(c);
  return ok;
}

QCoro::Task<qint64> throughClient(supabase::Client& client, int count, int offset) {
  QElapsedTimer t;
  t.start();
  qint64 rows = 0;
  for (int i = 0; i < count; ++i) {
    // Ids wrap within the ten stored rows: offset 3 reads 3, 4, up to 9, then 0. Each read
    // therefore matches exactly one row, which the count check below relies on.
    const int id = (offset + i) % 10;
    auto read = client.from(QStringLiteral("bench_client_rest"))
                    .select(QStringLiteral("id,label"))
                    .eq(QStringLiteral("id"), id);
    const QJsonValue v = co_await read.execute();
    rows += v.toArray().size();
  }
  if (rows != count) std::fprintf(stderr, "client: expected %d rows, got %lld\n", count, rows);
  co_return t.nsecsElapsed();
}

QCoro::Task<qint64> throughBareNam(QNetworkAccessManager& nam, const QUrl& base, const QByteArray& key, int count,
                                   int offset) {
  QElapsedTimer t;
  t.start();
  qint64 rows = 0;
  for (int i = 0; i < count; ++i) {
    QUrl url = base;
    // Appends to the base address's own path, so a prefix in it is kept.
    url.setPath(url.path() + "/rest/v1/bench_client_rest");
    url.setQuery(QStringLiteral("select=id,label&id=eq.%1").arg((offset + i) % 10));
    QNetworkRequest req(url);
    req.setRawHeader("apikey", key);
    req.setRawHeader("Authorization", "Bearer " + key);
    // The same request the client sends, so only the client's own work differs.
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("Accept-Profile", "public");
    req.setRawHeader("X-Client-Info", "brivanta-supabase-cpp/1.0");
    QNetworkReply* reply = nam.get(req);
    co_await reply;
    // A failed reply does not throw here; a body that is not a JSON array adds no rows, and the
    // mismatch is reported after the loop. Parsing stays inside the timed span because the client
    // also hands back parsed JSON.
    rows += QJsonDocument::fromJson(reply->readAll()).array().size();
    // The coroutine may resume from within the reply's own finished signal, so deletion is left to
    // the event loop.
    reply->deleteLater();
  }
  if (rows != count) std::fprintf(stderr, "bare: expected %d rows, got %lld\n", count, rows);
  co_return t.nsecsElapsed();
}

template <typename T>
T run(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> out;
  // The lambda captures nothing and takes all it needs as parameters: the task moves into the
  // coroutine's frame, while the references point to locals of run, which stay alive while the
  // loop spins. Captures would die with the temporary lambda.
  auto driver = [](QCoro::Task<T> t, std::optional<T>& o, QEventLoop& l) -> QCoro::Task<void> {
    o = co_await std::move(t);
    l.quit();
  }(std::move(task), out, loop);
  // A task that completes without suspending has already called quit, which has no effect on a
  // loop not yet running; entering exec then would wait forever.
  if (!out) loop.exec();
  return *out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray url = qgetenv("LOCALBASE_URL");
  const QByteArray key = qgetenv("LOCALBASE_ANON_KEY");
  const QByteArray db = qgetenv("LOCALBASE_DB");
  if (url.isEmpty() || key.isEmpty() || db.isEmpty()) {
    std::fprintf(stderr, "set LOCALBASE_URL, LOCALBASE_ANON_KEY and LOCALBASE_DB (source $LOCALBASE_HOME/env)\n");
    return 2;
  }
  if (!prepareTable(db)) return 1;

  supabase::ClientOptions options;
  options.autoRefreshToken = false;
  supabase::Client client(QUrl(QString::fromUtf8(url)), QString::fromUtf8(key), options);
  // One manager serves the warm-up and all rounds, so its open connections can be reused.
  QNetworkAccessManager nam;

  // Warm-up: connections, schema cache, allocator.
  try {
    run(throughClient(client, 50, 0));
  } catch (const supabase::BackendError& e) {
    std::fprintf(stderr, "read failed: %s\n", e.what());
    return 1;
  }
  run(throughBareNam(nam, QUrl(QString::fromUtf8(url)), key, 50, 0));

  qint64 clientNs = 0;
  qint64 bareNs = 0;
  // kReads must stay a multiple of kRounds: the division drops any remainder, yet the per-read
  // figures divide by kReads. Here it gives 100 reads per block.
  const int perRound = kReads / kRounds;
  for (int r = 0; r < kRounds; ++r) {
    // Both paths get the same offset in a round, so they read the same ids in the same order.
    clientNs += run(throughClient(client, perRound, r));
    bareNs += run(throughBareNam(nam, QUrl(QString::fromUtf8(url)), key, perRound, r));
  }
  const double clientMs = clientNs / 1e6;
  const double bareMs = bareNs / 1e6;
  std::printf("client_rest: %d sequential small reads\n", kReads);
  std::printf("  through supabase::Client      %8.1f ms  (%6.1f us/read)\n", clientMs, clientNs / 1e3 / kReads);
  std::printf("  bare QNetworkAccessManager    %8.1f ms  (%6.1f us/read)  [baseline]\n", bareMs, bareNs / 1e3 / kReads);
  // 525 ms against 500 ms prints +5.0 %; a negative figure means the client was faster.
  std::printf("  client overhead               %+8.1f %%  (goal: under 5 %%)\n", (clientMs / bareMs - 1.0) * 100.0);
  return 0;
}
