// Does the one thing its argument names and exits 0 if it survives it. The sanitized build must
// stop on our own faults and must let through the toolkit's findings its suppression files name.
#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>

#include "support/signal_wait.h"

namespace {

int* volatile g_pointer = nullptr;

// An empty type, as Qt's private-signal tag is: a reference to it bound from null is never read,
// so only the sanitizer can stop the program there.
struct Tag {};
void* volatile g_tag = nullptr;
[[gnu::noinline]] int take(const Tag&) { return 0; }

[[gnu::noinline]] int readThrough(const int& value) { return value == 7 ? 1 : 0; }

template <typename Wait>
int awaitTimeout(int argc, char** argv, Wait wait) {
  QCoreApplication app(argc, argv);
  QTimer timer;
  timer.setSingleShot(true);
  bool resumed = false;
  [](QTimer* timer, bool* resumed, Wait wait) -> QCoro::Task<void> {
    co_await wait(timer);
    *resumed = true;
    QCoreApplication::quit();
  }(&timer, &resumed, wait);
  timer.start(0);
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);  // a lost resumption ends the run
  app.exec();
  std::puts(resumed ? "resumed" : "never resumed");
  return resumed ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  if (!std::strcmp(what, "qcoro-timer")) {
    return awaitTimeout(argc, argv, [](QTimer* t) { return qCoro(t, &QTimer::timeout); });
  }
  if (!std::strcmp(what, "next-signal-timer")) {
    return awaitTimeout(argc, argv, [](QTimer* t) { return brivanta::nextSignal(t, &QTimer::timeout); });
  }
  if (!std::strcmp(what, "own-lambda-timer")) {
    // What the QCoro entries of ubsan.supp let through, done by a lambda of ours: still reported.
    QCoreApplication app(argc, argv);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &app, [](auto&&...) { QCoreApplication::quit(); }, Qt::QueuedConnection);
    timer.start(0);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    return 0;
  }
  if (!std::strcmp(what, "null-reference")) {
    return take(*static_cast<Tag*>(g_tag));
  }
  if (!std::strcmp(what, "leak")) {
    g_pointer = new int[16]{7};
    g_pointer = nullptr;
    return 0;
  }
  if (!std::strcmp(what, "use-after-free")) {
    g_pointer = new int(7);
    delete g_pointer;
    return readThrough(*g_pointer) == 2 ? 1 : 0;
  }
  std::fprintf(stderr, "sanitizer_probe: unknown action '%s'\n", what);
  return 64;
}
