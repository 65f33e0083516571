// Starts Brivanta and the baseline program alternately (ten runs each unless a count is
// given) and reports the median time from process start to the first painted frame of the
// sign-in screen (of the baseline window). Brivanta runs signed out, against whatever
// backend its settings name; it reports the painted sign-in screen when
// BRIVANTA_STARTUP_PROBE is set. With --profile it also prints the median time of each
// start-up milestone the host and the application report. Beside the times: the resident memory
// of each program when its window has painted (read from /proc at the probe line), goal 1.5
// times the minimal window's.
// With a backend in the environment (LOCALBASE_URL and LOCALBASE_ANON_KEY, or the BRIVANTA_
// ones), the same runs are made signed in: a fresh user with a workspace and onboarding done,
// whose session the launch link carries, measured to the main window painted and settled
// (no paint for half a second), its memory beside the minimal window's of the same runs.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <QJsonObject>
#include <QUrlQuery>

#include <supabase/client.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "bench_stats.h"
#include "records_backend.h"

namespace {

// Milestone label -> milliseconds after launch and CPU milliseconds the process had used by
// then, in the order first seen. On a busy machine the CPU time tells a slower step from a
// step that waited for a processor.
struct Profile {
  QStringList order;
  QMap<QString, std::vector<double>> times, cpu;
  void add(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
      if (!line.startsWith("startup-trace: ")) continue;
      const QList<QByteArray> fields = line.mid(15).split(' ');
      if (fields.size() < 3) continue;
      const QString label = QString::fromUtf8(line.mid(15 + fields[0].size() + fields[1].size() + 2));
      if (!times.contains(label)) order << label;
      times[label].push_back(fields[0].toDouble());
      cpu[label].push_back(fields[1].toDouble());
    }
  }
};

// The resident memory a program printed when its window painted ("startup-rss: N kB"), in MB.
double residentMb(const QByteArray& output) {
  for (const QByteArray& line : output.split('\n'))
    if (line.startsWith("startup-rss: ")) return line.mid(13).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// Milliseconds from start to the probe line, or -1; the memory resident then in `mb`.
double runOnce(const QString& program, QProcessEnvironment env, double* mb, Profile* profile = nullptr,
               const QStringList& arguments = {}) {
  QProcess process;
  env.insert("BRIVANTA_STARTUP_T0", QString::number(QDateTime::currentMSecsSinceEpoch()));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) return -1;
  QByteArray out;
  while (clock.elapsed() < 30000) {
    if (!process.waitForReadyRead(30000 - int(clock.elapsed()))) break;
    out += process.readAllStandardOutput();
    if (out.contains("startup-probe: ")) {
      const double ms = clock.nsecsElapsed() / 1e6;
      *mb = residentMb(out);
      process.waitForFinished(5000);
      out += process.readAllStandardOutput();
      if (profile) profile->add(out);
      if (process.state() != QProcess::NotRunning) process.kill();
      process.waitForFinished(2000);
      return ms;
    }
  }
  process.kill();
  process.waitForFinished(2000);
  return -1;
}

// A fresh user with a workspace and onboarding done; the launch link that carries its session.
std::optional<QString> signedInLink(QTextStream& out) {
  const records_testing::Backend backend = records_testing::backendFromEnvironment();
  if (!backend.missing.isEmpty()) return std::nullopt;
  try {
    auto client = records_testing::makeClient(backend);
    const QString userId = records_testing::signUpFresh(*client, records_testing::freshEmail());
    records_testing::createWorkspace(*client, userId, QStringLiteral("Bench início"));
    auto update = client->from(QStringLiteral("profiles"));
    update.update(QJsonObject{{QStringLiteral("onboarding_completed"), true}}).eq(QStringLiteral("id"), userId);
    testing::wait(update.execute());
    const std::optional<supabase::Session> session = client->auth().session();
    if (!session) throw std::runtime_error("no session after sign-up");
    QUrlQuery fragment;
    fragment.addQueryItem(QStringLiteral("access_token"), session->accessToken);
    fragment.addQueryItem(QStringLiteral("refresh_token"), session->refreshToken);
    fragment.addQueryItem(QStringLiteral("expires_in"), QString::number(session->expiresIn));
    fragment.addQueryItem(QStringLiteral("token_type"), QStringLiteral("bearer"));
    fragment.addQueryItem(QStringLiteral("type"), QStringLiteral("magiclink"));
    return QStringLiteral("brivanta://login-callback#") + fragment.toString(QUrl::FullyEncoded);
  } catch (const std::exception& e) {
    out << "startup: signed-in runs skipped, the backend refused the set-up: " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QStringList args = app.arguments().mid(1);
  const bool withProfile = args.removeAll(QStringLiteral("--profile")) > 0;
  const int runs = args.isEmpty() ? 10 : qMax(1, args.first().toInt());
  QTemporaryDir home;  // fresh preferences and caches for every run of both programs
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Off screen unless a display is there to show the windows on (xvfb-run gives one).
  if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY") && !env.contains("WAYLAND_DISPLAY"))
    env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("BRIVANTA_STARTUP_PROBE", "1");
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));

  auto loadAverage = [] {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
  };
  out << "startup: load average before: " << loadAverage() << "\n";
  out.flush();
  Profile profile;
  std::vector<double> brivanta, baseline, brivantaMb, baselineMb;
  for (int i = 0; i < runs; ++i) {
    double mbA = 0, mbB = 0;
    const double b = runOnce(QStringLiteral(BASELINE_EXE), env, &mbB);
    const double a = runOnce(QStringLiteral(BRIVANTA_EXE), env, &mbA, withProfile ? &profile : nullptr);
    brivantaMb.push_back(mbA);
    baselineMb.push_back(mbB);
    if (a < 0 || b < 0) {
      out << "startup: run " << i + 1 << " did not report a painted frame (Brivanta " << a << " ms, baseline " << b
          << " ms)\n";
      return 1;
    }
    brivanta.push_back(a);
    baseline.push_back(b);
  }
  const double mb = bench::median(brivanta), ml = bench::median(baseline);
  out << QStringLiteral("startup: Brivanta to sign-in painted, median of %1 runs: %2 ms\n")
             .arg(runs)
             .arg(mb, 0, 'f', 1);
  out << QStringLiteral("startup: minimal Qt Widgets window, median of %1 runs: %2 ms\n").arg(runs).arg(ml, 0, 'f', 1);
  out << QStringLiteral("startup: ratio %1 (goal: at most 1.5)\n").arg(mb / ml, 0, 'f', 2);
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) ratios.push_back(brivanta[size_t(i)] / baseline[size_t(i)]);
  out << QStringLiteral("startup: median of the paired ratios %1\n").arg(bench::median(ratios), 0, 'f', 2);
  const double memA = bench::median(brivantaMb), memB = bench::median(baselineMb);
  out << QStringLiteral("startup: resident memory at the painted window: Brivanta %1 MB, minimal window %2 MB, ratio %3 (goal: at most 1.5)\n")
             .arg(memA, 0, 'f', 1)
             .arg(memB, 0, 'f', 1)
             .arg(memB > 0 ? memA / memB : 0, 0, 'f', 2);
  if (const std::optional<QString> link = signedInLink(out)) {
    QProcessEnvironment signedIn = env;
    signedIn.insert("BRIVANTA_STARTUP_PROBE", "signed-in");
    const records_testing::Backend backend = records_testing::backendFromEnvironment();
    signedIn.insert("BRIVANTA_BACKEND_URL", backend.url.toString());
    signedIn.insert("BRIVANTA_BACKEND_KEY", backend.key);
    std::vector<double> appMb, minimalMb;
    for (int i = 0; i < runs; ++i) {
      double mbA = 0, mbB = 0;
      const double b = runOnce(QStringLiteral(BASELINE_EXE), env, &mbB);
      const double a = runOnce(QStringLiteral(BRIVANTA_EXE), signedIn, &mbA, nullptr, {*link});
      if (a < 0 || b < 0) {
        out << "startup: signed-in run " << i + 1 << " did not report a settled main window\n";
        break;
      }
      appMb.push_back(mbA);
      minimalMb.push_back(mbB);
    }
    if (!appMb.empty()) {
      const double a = bench::median(appMb), m = bench::median(minimalMb);
      out << QStringLiteral("startup: resident memory signed in, main window settled: Brivanta %1 MB, minimal window %2 "
                            "MB, ratio %3 (median of %4 runs)\n")
                 .arg(a, 0, 'f', 1)
                 .arg(m, 0, 'f', 1)
                 .arg(m > 0 ? a / m : 0, 0, 'f', 2)
                 .arg(appMb.size());
    }
  } else {
    out << "startup: signed-in runs skipped: no backend in the environment (source $LOCALBASE_HOME/env)\n";
  }
  out << "startup: load average after: " << loadAverage() << "\n";
  if (withProfile) {
    out << "startup: profile, median ms after launch (CPU ms used by then):\n";
    for (const QString& label : std::as_const(profile.order))
      out << QStringLiteral("  %1 (%2)  %3\n")
                 .arg(bench::median(profile.times[label]), 7, 'f', 1)
                 .arg(bench::median(profile.cpu[label]), 6, 'f', 1)
                 .arg(label);
  }
  return 0;
}
