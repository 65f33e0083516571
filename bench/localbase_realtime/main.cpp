// localbase realtime and storage figures, each beside a baseline from the same run:
//  - commit-to-delivery latency (p50/p99) of postgres_changes for 1, 10 and 100 subscribers,
//    each its own user, on one channel with a workspace filter and a membership policy,
//    beside a bare LISTEN/NOTIFY to a libpq listener;
//  - the same 10 subscribers while four anon sockets try to hold 100 channels of 100
//    bindings with `in` filters (100 values; then 5, which fills the caps) each on the same
//    table, beside the quiet run;
//  - upload (the bytes as the body, and as a multipart form) and download throughput of a
//    5 MB object, beside a plain file copy and one that is flushed to disk (fsync), as an
//    upload is.
// Run against a started backend: `scripts/localbase start; set -a; . .localbase/env; set +a`.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <libpq-fe.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each run sends this many inserts, so one subscriber gives up to 200 samples and ten give up to
// 2,000. With 200 samples the p99 is the second largest, so one outlier does not set it.
constexpr int kChanges = 200;
// Must stay a multiple of 4, because main fills the buffer in whole 32-bit steps.
constexpr qint64 kObjectBytes = 5 * 1024 * 1024;
constexpr int kTransfers = 10;

// Ends the process with status 2 on an unset or empty variable, so callers can use the value
// without checking it.
QByteArray env(const char* name) {
  QByteArray v = qgetenv(name);
  if (v.isEmpty()) {
    std::fprintf(stderr, "bench: %s is not set; start the backend and load .localbase/env\n", name);
    std::exit(2);
  }
  return v;
}

// Takes both result kinds, so it serves commands and queries alike. PQexec runs a string of
// several statements as one transaction and stops at the first failure, so a failed batch leaves
// nothing half made. The result must be cleared on both paths.
bool exec(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "bench: %s\n", PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

// Builds a compact JWT: header, claims and signature, joined by dots. The HMAC covers the encoded
// text "header.claims", not the raw JSON, so the encoding has to come first. The hash must agree
// with the alg named in the header.
QByteArray signToken(const QByteArray& secret, const QJsonObject& claims) {
  // JWT uses the URL alphabet without padding: a single byte encodes to 2 characters here, where
  // plain base64 would add "==".
  auto b64 = [](const QByteArray& d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  QByteArray input =
      b64(R"({"alg":"HS256","typ":"JWT"})") + "." + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  return input + "." + b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

// The id goes in as the sub claim, and the role is the one that main's grants and policies name.
// Times are in seconds, and the token lasts an hour from the moment of signing.
QByteArray userToken(const QByteArray& secret, const QString& id) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  return signToken(
      secret, {{"sub", id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"iat", now}, {"exp", now + 3600}});
}

struct Stats {
  double p50 = 0, p99 = 0;
};

// Takes the vector by value, so sorting leaves the caller's samples in order. No samples gives
// zeros, which main has to rule out before dividing by a p99.
Stats stats(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // Picks a sample by rank without interpolating: 200 values give index 100 for p50 and 198 for
  // p99, and a single value serves as both. The min keeps the index inside the vector.
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  return {at(0.50), at(0.99)};
}

// One subscriber: a socket joined to realtime:bench with the workspace filter.
struct Subscriber {
  std::unique_ptr<QWebSocket> socket;
  // Set by the first reply to the join, so a repeated reply cannot count the same subscriber
  // twice.
  bool joined = false;
};

// Commit-to-delivery through localbase: each INSERT is timed from the moment it is sent
// (it commits on its own) until every subscriber has its change.
std::vector<double> realtimeLatencies(PGconn* db, const QUrl& wsUrl, const QByteArray& secret,
                                      const std::vector<QString>& users, int subscribers, int& lost) {
  // Sized once, before any handler is connected, since the handlers refer to their entry by index.
  // `users` must hold at least `subscribers` ids; main makes 100 and asks for no more than that.
  std::vector<Subscriber> subs(static_cast<std::size_t>(subscribers));
  int joined = 0;
  int received = 0;
  QElapsedTimer clock;
  clock.start();
  // Shared by reference with all the message handlers: each delivery is measured against the
  // latest INSERT's start, on the same clock.
  qint64 sentAt = 0;
  std::vector<double> latencies;
  QEventLoop loop;
  for (int i = 0; i < subscribers; ++i) {
    auto& s = subs[static_cast<std::size_t>(i)];
    s.socket = std::make_unique<QWebSocket>();
    QWebSocket* ws = s.socket.get();
    QByteArray token = userToken(secret, users[static_cast<std::size_t>(i)]);
    // The join can only be sent once the socket is open. The lambda holds its own copy of the
    // token, because it runs in the event loop, after this pass of the for loop has ended.
    QObject::connect(ws, &QWebSocket::connected, ws, [ws, token] {
      QJsonObject binding{
          {"event", "*"}, {"schema", "public"}, {"table", "bench_rt"}, {"filter", "workspace_id=eq.bench"}};
      QJsonObject payload{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                          {"access_token", QString(token)}};
      ws->sendTextMessage(QJsonDocument(QJsonObject{{"topic", "realtime:bench"},
                                                    {"event", "phx_join"},
                                                    {"payload", payload},
                                                    {"ref", "1"},
                                                    {"join_ref", "1"}})
                              .toJson(QJsonDocument::Compact));
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [&, i](const QString& text) {
      const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
      const QString event = m.value("event").toString();
      // The join was sent with ref "1", so only a reply with that ref counts here. The last
      // subscriber to join ends the wait below.
      if (event == "phx_reply" && m.value("ref").toString() == "1" && !subs[static_cast<std::size_t>(i)].joined) {
        subs[static_cast<std::size_t>(i)].joined = true;
        if (++joined == subscribers) loop.quit();
      } else if (event == "postgres_changes") {
        // Nanoseconds to milliseconds: 2,500,000 ns is stored as 2.5. Every subscriber adds its
        // own sample for each insert, so the percentiles are over deliveries, not over inserts.
        latencies.push_back(static_cast<double>(clock.nsecsElapsed() - sentAt) / 1e6);
        if (++received == subscribers) loop.quit();
      }
    });
    ws->open(wsUrl);
  }
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  // The loop ends the same way after the last join and after the 20-second timer, so the count is
  // what tells them apart. Measuring with fewer subscribers would print figures under the wrong
  // heading.
  if (joined != subscribers) {
    std::fprintf(stderr, "bench: only %d of %d subscribers joined\n", joined, subscribers);
    std::exit(1);
  }
  lost = 0;
  for (int n = 0; n < kChanges; ++n) {
    // The count and the start time are reset before the INSERT is sent, so its deliveries find
    // both ready.
    received = 0;
    sentAt = clock.nsecsElapsed();
    // PQexec blocks this thread, and the socket handlers run only inside loop.exec(). Each latency
    // therefore includes the insert's own round trip to the database.
    exec(db, "INSERT INTO public.bench_rt (workspace_id, n) VALUES ('bench', 1)");
    // A new timer for each insert: it is destroyed at the end of the pass, so its timeout cannot
    // cut short the wait for the next one.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(2000);
    if (received < subscribers) loop.exec();
    // With 10 subscribers and 9 deliveries this adds 1. A missing delivery adds no latency sample,
    // so the percentiles have to be read together with this count.
    lost += subscribers - received;
  }
  for (auto& s : subs) s.socket->close();
  // Gives the sockets a turn of the event loop to send their close before they are destroyed on
  // return.
  QCoreApplication::processEvents();
  return latencies;
}

// The floor: the same INSERT with a bare pg_notify from a trigger, read by a libpq listener.
std::vector<double> notifyLatencies(PGconn* db, const QByteArray& conninfo) {
  // The listener has a connection of its own, and its LISTEN takes effect before the first INSERT;
  // a notification sent earlier would not reach it.
  PGconn* listener = PQconnectdb(conninfo.constData());
  exec(listener, "LISTEN bench_rt_plain");
  std::vector<double> out;
  QElapsedTimer clock;
  clock.start();
  for (int n = 0; n < kChanges; ++n) {
    qint64 sentAt = clock.nsecsElapsed();
    exec(db, "INSERT INTO public.bench_rt_plain (workspace_id, n) VALUES ('bench', 1)");
    bool got = false;
    while (!got) {
      PQconsumeInput(listener);
      // The queue is checked before select, because PQconsumeInput may already have moved the
      // notification out of the socket. Waiting first could then sit out the whole timeout on an
      // empty socket.
      if (PGnotify* note = PQnotifies(listener)) {
        // PQnotifies hands the notification over to the caller, who frees it.
        PQfreemem(note);
        got = true;
        break;
      }
      int sock = PQsocket(listener);
      fd_set set;
      FD_ZERO(&set);
      FD_SET(sock, &set);
      // Built again on each pass, since select may overwrite both the descriptor set and the
      // timeout. A timeout or an error gives up on this insert, which then adds no sample.
      timeval tv{2, 0};
      if (select(sock + 1, &set, nullptr, nullptr, &tv) <= 0) break;
    }
    if (got) out.push_back(static_cast<double>(clock.nsecsElapsed() - sentAt) / 1e6);
  }
  PQfinish(listener);
  return out;
}

// Four sockets with only the public key asking for as many bindings as a channel takes, on
// the table the subscribers listen to, with filters that never match. Returns once every
// join has been answered (accepted or refused); `accepted` counts the accepted ones.
std::vector<std::unique_ptr<QWebSocket>> hostileSockets(const QUrl& wsUrl, int values, int& accepted) {
  // 4 sockets of 100 channels make the 400 joins that main prints, and at 100 bindings each they
  // ask for 40,000 bindings in all.
  constexpr int kSockets = 4, kChannels = 100, kBindings = 100;
  QString list;
  // Five values give "100000,100001,100002,100003,100004", while the measured inserts write n = 1.
  // The filters have to be evaluated but select nothing.
  for (int v = 0; v < values; ++v) list += (v ? "," : "") + QString::number(100000 + v);
  QJsonArray bindings;
  for (int b = 0; b < kBindings; ++b)
    bindings.append(QJsonObject{
        {"event", "*"}, {"schema", "public"}, {"table", "bench_rt"}, {"filter", "n=in.(" + list + ")"}});
  std::vector<std::unique_ptr<QWebSocket>> out;
  int answered = 0;
  accepted = 0;
  QEventLoop loop;
  for (int s = 0; s < kSockets; ++s) {
    out.push_back(std::make_unique<QWebSocket>());
    QWebSocket* ws = out.back().get();
    QObject::connect(ws, &QWebSocket::connected, ws, [ws, bindings] {
      // All the joins go out in one burst, without waiting for replies. Each has its own topic and
      // ref.
      for (int c = 0; c < kChannels; ++c) {
        const QString ref = QString::number(c + 1);
        ws->sendTextMessage(
            QJsonDocument(QJsonObject{{"topic", "realtime:hostil-" + QString::number(c)},
                                      {"event", "phx_join"},
                                      {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", bindings}}}}},
                                      {"ref", ref},
                                      {"join_ref", ref}})
                .toJson(QJsonDocument::Compact));
      }
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [&](const QString& text) {
      const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
      if (m.value("event").toString() != "phx_reply") return;
      // A refused join is still an answer: it counts towards the end of the wait, but not as
      // accepted.
      if (m.value("payload").toObject().value("status").toString() == "ok") ++accepted;
      if (++answered == kSockets * kChannels) loop.quit();
    });
    // A closed socket answers nothing more, so the total might never be reached; a disconnect ends
    // the wait instead of leaving it to the 60-second timer.
    QObject::connect(ws, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    ws->open(wsUrl);
  }
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  // The caller owns the sockets and must keep the vector for as long as the load should last,
  // since destroying them closes the connections.
  return out;
}

// Turns an asynchronous request into a blocking one by running a local event loop. It returns the
// same reply, failed or not: the caller checks the error, reads the body and calls deleteLater.
QNetworkReply* waitFor(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished will not emit the signal again, so entering the loop would
  // wait forever.
  if (!reply->isFinished()) loop.exec();
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray db = env("LOCALBASE_DB");
  const QByteArray secret = env("LOCALBASE_JWT_SECRET");
  const QByteArray anonKey = env("LOCALBASE_ANON_KEY");
  const QUrl base(QString::fromUtf8(env("LOCALBASE_URL")));

  PGconn* c = PQconnectdb(db.constData());
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "bench: cannot connect: %s", PQerrorMessage(c));
    return 1;
  }
  exec(c, "SET client_min_messages = warning");
  // Dropping the tables first clears the remains of an interrupted run and takes bench_rt out of
  // the publication, so that it can be added again. Only bench_rt is added there; bench_rt_plain
  // reports through its trigger.
  const bool ready = exec(c, R"SQL(
      DROP TABLE IF EXISTS public.bench_rt, public.bench_rt_plain, public.bench_rt_members;
      CREATE TABLE public.bench_rt_members (workspace_id text, user_id uuid, PRIMARY KEY (workspace_id, user_id));
      CREATE TABLE public.bench_rt (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, workspace_id text NOT NULL, n int);
      ALTER TABLE public.bench_rt ENABLE ROW LEVEL SECURITY;
      GRANT SELECT ON public.bench_rt, public.bench_rt_members TO authenticated;
      CREATE POLICY bench_rt_read ON public.bench_rt FOR SELECT TO authenticated USING (
        workspace_id IN (SELECT m.workspace_id FROM public.bench_rt_members m WHERE m.user_id = auth.uid()));
      ALTER PUBLICATION supabase_realtime ADD TABLE public.bench_rt;
      CREATE TABLE public.bench_rt_plain (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, workspace_id text NOT NULL, n int);
      CREATE FUNCTION public.bench_rt_plain_notify() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN PERFORM pg_notify('bench_rt_plain', to_jsonb(NEW)::text); RETURN NULL; END $$;
      CREATE TRIGGER bench_rt_plain_notify AFTER INSERT ON public.bench_rt_plain FOR EACH ROW
        EXECUTE FUNCTION public.bench_rt_plain_notify();
      INSERT INTO storage.buckets (id, name, public) VALUES ('bench-rt', 'bench-rt', false) ON CONFLICT DO NOTHING;
      DROP POLICY IF EXISTS bench_rt_objects ON storage.objects;
      CREATE POLICY bench_rt_objects ON storage.objects FOR ALL TO authenticated
        USING (bucket_id = 'bench-rt' AND (storage.foldername(name))[1] = auth.uid()::text)
        WITH CHECK (bucket_id = 'bench-rt' AND (storage.foldername(name))[1] = auth.uid()::text);
    )SQL");
  if (!ready) return 1;
  std::vector<QString> users;
  // As many users as the largest run needs. All are members from the start, so the policy looks
  // through the same 100 rows whether 1 or 100 subscribers are listening.
  for (int i = 0; i < 100; ++i) {
    // Without braces, because the id also becomes a folder name, which the storage policy compares
    // with the text form of a uuid.
    users.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
    exec(c, QStringLiteral("INSERT INTO public.bench_rt_members VALUES ('bench', '%1')")
                .arg(users.back())
                .toUtf8()
                .constData());
  }

  QUrl wsUrl = base;
  wsUrl.setScheme(base.scheme() == "https" ? "wss" : "ws");
  wsUrl.setPath("/realtime/v1/websocket");
  wsUrl.setQuery("apikey=" + QString(anonKey) + "&vsn=1.0.0");

  std::printf("localbase realtime: commit-to-delivery of %d inserts (ms, from the INSERT's send)\n", kChanges);
  const Stats floor = stats(notifyLatencies(c, db));
  std::printf("  baseline LISTEN/NOTIFY to libpq     p50 %7.2f   p99 %7.2f\n", floor.p50, floor.p99);
  Stats quietTen;
  for (int n : {1, 10, 100}) {
    int lost = 0;
    const Stats s = stats(realtimeLatencies(c, wsUrl, secret, users, n, lost));
    // Kept as the base of the hostile runs below, which also use 10 subscribers.
    if (n == 10) quietTen = s;
    std::printf("  %3d subscriber%s, one channel       p50 %7.2f   p99 %7.2f%s\n", n, n == 1 ? " " : "s", s.p50, s.p99,
                lost ? qPrintable(QStringLiteral("   (%1 deliveries missing)").arg(lost)) : "");
  }
  for (int values : {100, 5}) {
    int accepted = 0;
    // Held in this scope so that the sockets stay connected during the measurement, and closed
    // before the next round opens its own.
    auto hostile = hostileSockets(wsUrl, values, accepted);
    int lost = 0;
    const Stats s = stats(realtimeLatencies(c, wsUrl, secret, users, 10, lost));
    std::printf("  10 subscribers, 4 hostile sockets   p50 %7.2f   p99 %7.2f   (%3d-value filters, %d of 400 joins "
                "taken; p99 %.2fx the quiet run)%s\n",
                s.p50, s.p99, values, accepted, quietTen.p99 > 0 ? s.p99 / quietTen.p99 : 0.0,
                lost ? qPrintable(QStringLiteral("   (%1 deliveries missing)").arg(lost)) : "");
    for (auto& ws : hostile) ws->close();
    QCoreApplication::processEvents();
  }

  // Storage: the same 5 MB up and down kTransfers times, beside a plain file copy.
  QByteArray data(kObjectBytes, Qt::Uninitialized);
  // Random content, so that compression along the way cannot flatter the figures. Each step writes
  // 4 bytes.
  for (qint64 i = 0; i < kObjectBytes; i += 4)
    *reinterpret_cast<quint32*>(data.data() + i) = QRandomGenerator::global()->generate();
  const QByteArray token = userToken(secret, users[0]);
  QNetworkAccessManager nam;
  QUrl objectUrl = base;
  // The first folder has to be the id of the user who signs the requests, or the bench_rt_objects
  // policy refuses the object.
  objectUrl.setPath("/storage/v1/object/bench-rt/" + users[0] + "/big.bin");
  // The same bytes as the file part of a multipart form, as browser clients send them.
  const QByteArray boundary = "----bench" + QByteArray::number(QRandomGenerator::global()->generate());
  // Built once, outside the timed part. Each part starts with "--" and the boundary, and two more
  // dashes close the form; the Content-Type header gives the boundary without these dashes.
  const QByteArray form = "--" + boundary +
                          "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + boundary +
                          "\r\nContent-Disposition: form-data; name=\"\"; filename=\"big.bin\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n" +
                          data + "\r\n--" + boundary + "--\r\n";
  QElapsedTimer t;
  qint64 upNs = 0, formNs = 0, downNs = 0;
  for (int i = 0; i < kTransfers; ++i) {
    QNetworkRequest upForm(objectUrl);
    upForm.setRawHeader("apikey", anonKey);
    upForm.setRawHeader("Authorization", "Bearer " + token);
    // Every upload goes to the same path, so from the second one on the object already exists and
    // has to be overwritten.
    upForm.setRawHeader("x-upsert", "true");
    upForm.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    t.start();
    QNetworkReply* f = waitFor(nam.post(upForm, form));
    formNs += t.nsecsElapsed();
    if (f->error() != QNetworkReply::NoError) {
      std::fprintf(stderr, "bench: multipart upload failed: %s\n", f->readAll().constData());
      return 1;
    }
    f->deleteLater();
    QNetworkRequest up(objectUrl);
    up.setRawHeader("apikey", anonKey);
    up.setRawHeader("Authorization", "Bearer " + token);
    up.setRawHeader("x-upsert", "true");
    up.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    t.start();
    QNetworkReply* r = waitFor(nam.post(up, data));
    upNs += t.nsecsElapsed();
    if (r->error() != QNetworkReply::NoError) {
      std::fprintf(stderr, "bench: upload failed: %s\n", r->readAll().constData());
      return 1;
    }
    r->deleteLater();
    QNetworkRequest down(objectUrl);
    down.setRawHeader("apikey", anonKey);
    down.setRawHeader("Authorization", "Bearer " + token);
    t.start();
    r = waitFor(nam.get(down));
    // Reading the body counts as part of the download, while the comparison after it does not. An
    // error answer also fails that comparison, since its body is not the uploaded data.
    const QByteArray back = r->readAll();
    downNs += t.nsecsElapsed();
    if (back != data) {
      std::fprintf(stderr, "bench: download differs from upload\n");
      return 1;
    }
    r->deleteLater();
  }
  QTemporaryDir dir;
  QFile src(dir.filePath("src.bin"));
  src.open(QIODevice::WriteOnly);
  src.write(data);
  src.close();
  // Two baselines: a plain copy (what a download is held to), and a copy flushed to disk
  // before it counts as done (what an upload must do to be durable).
  qint64 copyNs = 0, syncedCopyNs = 0;
  for (int i = 0; i < kTransfers; ++i) {
    // A new name for each pass, because QFile::copy refuses to overwrite an existing file.
    const QString dst = dir.filePath(QStringLiteral("copy%1.bin").arg(i));
    t.start();
    QFile::copy(src.fileName(), dst);
    copyNs += t.nsecsElapsed();
    const QString synced = dir.filePath(QStringLiteral("synced%1.bin").arg(i));
    t.start();
    QFile::copy(src.fileName(), synced);
    // The copy has already closed its own handle, so the file is opened again to get a descriptor
    // for fsync, which flushes the file's data whichever handle wrote it. Opening and closing are
    // inside the timed part.
    QFile flushed(synced);
    if (!flushed.open(QIODevice::ReadWrite) || ::fsync(flushed.handle()) != 0) {
      std::fprintf(stderr, "bench: the baseline copy could not be flushed\n");
      return 1;
    }
    flushed.close();
    syncedCopyNs += t.nsecsElapsed();
  }
  // The total of all transfers, 50 MB, as each time is a sum over the same 10 passes: 0.5 seconds
  // gives 100 MB/s.
  const double mb = static_cast<double>(kObjectBytes) * kTransfers / (1024.0 * 1024.0);
  auto rate = [mb](qint64 ns) { return mb / (static_cast<double>(ns) / 1e9); };
  std::printf("localbase storage: a 5 MB object, %d times (MB/s)\n", kTransfers);
  std::printf("  baseline plain file copy            %8.1f\n", rate(copyNs));
  std::printf("  baseline file copy with fsync       %8.1f\n", rate(syncedCopyNs));
  std::printf("  upload   (POST, upsert)             %8.1f   (%.2fx the copy with fsync)\n", rate(upNs),
              rate(upNs) / rate(syncedCopyNs));
  std::printf("  upload   (POST, multipart form)     %8.1f   (%.2fx the copy with fsync)\n", rate(formNs),
              rate(formNs) / rate(syncedCopyNs));
  std::printf("  download (GET, authenticated)       %8.1f   (%.2fx the plain copy)\n", rate(downNs),
              rate(downNs) / rate(copyNs));
  std::printf("goal: upload >= 0.5x the copy with fsync\n");

  exec(c, "DELETE FROM storage.objects WHERE bucket_id = 'bench-rt'");
  exec(c, "DROP TABLE public.bench_rt, public.bench_rt_plain, public.bench_rt_members");
  // Comes after the tables, because the trigger on bench_rt_plain depends on this function and
  // would block the drop.
  exec(c, "DROP FUNCTION public.bench_rt_plain_notify()");
  PQfinish(c);
  return 0;
}
