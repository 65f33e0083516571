#include "screens/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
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

const QByteArray& wantedPage() {
  static const QByteArray wanted = [] {
    const QByteArray value = qgetenv("BRIVANTA_STARTUP_PROBE");
    return value.isEmpty() || value == "recovery" || value == "signed-in" ? value : QByteArray("login");
  }();
  return wanted;
}

// Prints the memory resident now and the probe line, then quits.
void reportAndQuit(const char* suffix) {
  printResident();
  std::fprintf(stdout, "startup-probe: painted%s\n", suffix);
  std::fflush(stdout);
  QCoreApplication::quit();
}

// Restarts its timer at every paint under a page of the watched class; reports when it runs out.
class SettledWatcher : public QObject {
 public:
  SettledWatcher(QWidget* root, const char* pageClass) : QObject(root), m_root(root), m_class(pageClass) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(500);
    connect(&m_quiet, &QTimer::timeout, this, [] {
      engine::startupMark("app: signed-in window settled");
      reportAndQuit(" signed-in");
    });
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~SettledWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!m_root->isAncestorOf(widget) || !widget->window()->isVisible()) return false;
    for (QWidget* w = widget; w && w != m_root; w = w->parentWidget())
      if (w->inherits(m_class)) {
        if (!m_quiet.isActive()) engine::startupMark("app: signed-in window painted");
        m_quiet.start();
        break;
      }
    return false;
  }

 private:
  QWidget* m_root;
  const char* m_class;
  QTimer m_quiet;
};

}  // namespace

bool probingSignedIn() { return wantedPage() == "signed-in"; }

void reportSettledPage(QWidget* root, const char* pageClass) {
  if (!probingSignedIn() || !root) return;
  new SettledWatcher(root, pageClass);
}

void reportPagePainted(const QWidget* page, const char* pageName) {
  const QByteArray& wanted = wantedPage();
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
    reportAndQuit(login ? "" : " recovery");
  });
}

}  // namespace brivanta::screens
