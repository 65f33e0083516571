// Starts Brivanta and the baseline program ten times each, alternating, and reports the
// median time from process start to the first painted frame of the sign-in screen (of the
// baseline window). Brivanta runs signed out, against whatever backend its settings name;
// it reports the painted sign-in screen when BRIVANTA_STARTUP_PROBE is set.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Milliseconds from start to the probe line, or -1.
double runOnce(const QString& program, const QProcessEnvironment& env) {
  QProcess process;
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
      process.waitForFinished(5000);
      if (process.state() != QProcess::NotRunning) process.kill();
      process.waitForFinished(2000);
      return ms;
    }
  }
  process.kill();
  process.waitForFinished(2000);
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int runs = 10;
  QTemporaryDir home;  // fresh preferences and caches for every run of both programs
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("BRIVANTA_STARTUP_PROBE", "1");
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));

  std::vector<double> brivanta, baseline;
  for (int i = 0; i < runs; ++i) {
    const double b = runOnce(QStringLiteral(BASELINE_EXE), env);
    const double a = runOnce(QStringLiteral(BRIVANTA_EXE), env);
    if (a < 0 || b < 0) {
      out << "startup: run " << i + 1 << " did not report a painted frame (Brivanta " << a << " ms, baseline " << b
          << " ms)\n";
      return 1;
    }
    brivanta.push_back(a);
    baseline.push_back(b);
  }
  const double mb = median(brivanta), ml = median(baseline);
  out << QStringLiteral("startup: Brivanta to sign-in painted, median of %1 runs: %2 ms\n")
             .arg(runs)
             .arg(mb, 0, 'f', 1);
  out << QStringLiteral("startup: minimal Qt Widgets window, median of %1 runs: %2 ms\n").arg(runs).arg(ml, 0, 'f', 1);
  out << QStringLiteral("startup: ratio %1 (goal: at most 1.5)\n").arg(mb / ml, 0, 'f', 2);
  return 0;
}
