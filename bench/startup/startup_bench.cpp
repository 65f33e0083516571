// Starts Brivanta and the baseline program alternately (ten runs each unless a count is
// given) and reports the median time from process start to the first painted frame of the
// sign-in screen (of the baseline window). Brivanta runs signed out, against whatever
// backend its settings name; it reports the painted sign-in screen when
// BRIVANTA_STARTUP_PROBE is set. With --profile it also prints the median time of each
// start-up milestone the host and the application report. Beside the times: the resident memory
// of each program when its window has painted (read from /proc at the probe line), goal 1.5
// times the minimal window's.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>
#include "bench_stats.h"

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
double runOnce(const QString& program, QProcessEnvironment env, double* mb, Profile* profile = nullptr) {
  QProcess process;
  env.insert("BRIVANTA_STARTUP_T0", QString::number(QDateTime::currentMSecsSinceEpoch()));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  process.start(program, {});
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
