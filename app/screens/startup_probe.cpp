#include "screens/startup_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "engine/startup_trace.h"

namespace brivanta::screens {

namespace {

// The memory resident when the window has painted, for the start-up benchmark to weigh against
// a minimal window's (Linux: its status file; elsewhere nothing is printed).
void printResident() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) std::fprintf(stdout, "startup-rss: %s\n", line.mid(6).trimmed().constData());
}

}  // namespace

void reportPagePainted(const QWidget* page, const char* pageName) {
  static const QByteArray wanted = [] {
    const QByteArray value = qgetenv("BRIVANTA_STARTUP_PROBE");
    return value.isEmpty() ? value : (value == "recovery" ? value : QByteArray("login"));
  }();
  static bool reported = false;
  // Only a paint of the shown window counts, not one into an off-screen picture.
  if (wanted.isEmpty() || reported || wanted != pageName || !page->window()->isVisible()) return;
  reported = true;
  const bool login = std::strcmp(pageName, "login") == 0;
  engine::startupMark(login ? "app: sign-in painted" : "app: recovery page painted");
  // The paint pass (the rest of the window, then the flush) ends before the event loop runs
  // the timer.
  QTimer::singleShot(0, qApp, [login] {
    engine::startupMark("app: frame flushed");
    printResident();
    std::fputs(login ? "startup-probe: painted\n" : "startup-probe: painted recovery\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
}

}  // namespace brivanta::screens
