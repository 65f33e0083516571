// A stand-in application library for the host's tests: it implements the engine's C
// interface with a plain view and writes what the host asks of it to a log, so that the
// tests see the order of events from inside and outside the host process.
// BRIVANTA_FAKE_ENGINE_LOG: file to append the log to; BRIVANTA_FAKE_ENGINE_FAIL=1: the
// application cannot start; BRIVANTA_FAKE_ENGINE_CALL="<channel> <method> [json]": a
// call to a plugin made after the first frame, its answer logged.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "engine/brivanta_engine.h"

namespace {

// A static inside a function is built on first use, so the log exists whichever exported function
// runs first.
QStringList& memoryLog() {
  static QStringList log;
  return log;
}

// Adds the line to the memory log and, when a path is set, to the file. The file is opened and
// closed for each line, so another process can read it while this one still runs.
void logLine(const QString& line) {
  memoryLog() << line;
  const QByteArray path = qgetenv("BRIVANTA_FAKE_ENGINE_LOG");
  if (path.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(path));
  if (file.open(QIODevice::Append | QIODevice::Text)) file.write(line.toUtf8() + '\n');
}

// A handler together with the pointer the host registered with it, which is handed back on each
// call.
struct Channel {
  BrivantaMethodHandler handler = nullptr;
  void* userData = nullptr;
};

}  // namespace

// Created on the first request for a name and owned by its controller, which deletes it on
// destruction; the host only borrows the pointer.
struct BrivantaPluginRegistrar_ {
  QString name;
  BrivantaViewController_* owner;
};

// Made for one call and deleted by whichever of the success and error functions receives it, so a
// handler must answer exactly once and not touch the result afterwards.
struct BrivantaMethodResult_ {
  QString call;
};

// The view and the window are held by QPointer because Qt may delete either one first: a view put
// in a window is deleted with that window.
struct BrivantaViewController_ {
  QPointer<QWidget> view;
  QPointer<QWidget> hostWindow;  // the top-level window the view was put in
  BrivantaFrameCallback frameCallback = nullptr;
  void* frameData = nullptr;
  QHash<QString, BrivantaPluginRegistrar_*> registrars;
  QHash<QString, Channel> channels;
};

extern "C" {

// Gives the live log, not a copy; lines logged later appear through the same pointer.
BRIVANTA_ENGINE_EXPORT const QStringList* FakeEngineLog() { return &memoryLog(); }
BRIVANTA_ENGINE_EXPORT void FakeEngineClearLog() { memoryLog().clear(); }

// Calls a registered channel the way the application would.
BRIVANTA_ENGINE_EXPORT void FakeEngineCall(BrivantaViewControllerRef c, const char* channel, const char* method,
                                           const char* args) {
  const auto it = c->channels.constFind(QString::fromUtf8(channel));
  if (it == c->channels.constEnd()) {
    logLine(QStringLiteral("reply error no-channel"));
    return;
  }
  // Ownership of the new result passes to the handler, which may answer at once or later.
  it->handler(method, args, new BrivantaMethodResult_{QString::fromUtf8(method)}, it->userData);
}

int BrivantaEngineApiVersion(void) { return BRIVANTA_ENGINE_API_VERSION; }

// Logs its arguments before the failure check, so a start that is made to fail still leaves a
// record of what the host passed.
BrivantaViewControllerRef BrivantaViewControllerCreate(int width, int height, const BrivantaEngineProject* project) {
  QStringList args;
  for (int i = 0; i < project->argc; ++i) args << QString::fromUtf8(project->argv[i]);
  logLine(QStringLiteral("create %1x%2 argc=%3 args=[%4]")
              .arg(width)
              .arg(height)
              .arg(project->argc)
              .arg(args.join(QLatin1Char('|'))));
  logLine(QStringLiteral("version %1").arg(QCoreApplication::applicationVersion()));
  // Returns before anything is allocated, so there is nothing for the host to destroy.
  if (qgetenv("BRIVANTA_FAKE_ENGINE_FAIL") == "1") {
    std::fprintf(stderr, "fake engine: the application could not start\n");
    return nullptr;
  }
  auto* c = new BrivantaViewController_;
  c->view = new QLabel(QStringLiteral("fake engine view"));
  c->view->setObjectName(QStringLiteral("fakeEngineView"));
  c->view->resize(width, height);
  return c;
}

// The window's state is logged before anything is deleted. It reads 0 when the window is already
// gone, and also when no frame was ever drawn.
void BrivantaViewControllerDestroy(BrivantaViewControllerRef c) {
  if (!c) return;
  logLine(QStringLiteral("destroy window-alive=%1").arg(c->hostWindow ? 1 : 0));
  // Must come before deleting the controller: a pending redraw is bound to the view and is
  // cancelled with it, so it cannot run on a freed controller.
  delete c->view.data();
  qDeleteAll(c->registrars);
  delete c;
}

void* BrivantaViewControllerGetView(BrivantaViewControllerRef c) { return c ? c->view.data() : nullptr; }

void BrivantaViewControllerSetNextFrameCallback(BrivantaViewControllerRef c, BrivantaFrameCallback callback,
                                                void* data) {
  c->frameCallback = callback;
  c->frameData = data;
}

void BrivantaViewControllerForceRedraw(BrivantaViewControllerRef c) {
  // Queued instead of run directly, so the host's call returns first and the frame comes from the
  // event loop, as a real one would.
  QTimer::singleShot(0, c->view, [c] {
    if (!c->view) return;
    c->hostWindow = c->view->window();
    logLine(QStringLiteral("frame visible=%1").arg(c->hostWindow->isVisible() ? 1 : 0));
    // The callback is cleared before it runs, so it fires once and may set a new one for the next
    // frame. The lines logged around it tell whether it made the window visible.
    if (auto callback = std::exchange(c->frameCallback, nullptr)) callback(c->frameData);
    logLine(QStringLiteral("shown visible=%1").arg(c->hostWindow->isVisible() ? 1 : 0));
    const QString call = QString::fromLocal8Bit(qgetenv("BRIVANTA_FAKE_ENGINE_CALL"));
    if (!call.isEmpty()) {
      const QStringList parts = call.split(QLatin1Char(' '));
      // The JSON may contain blanks, so all parts from the third on are joined again: in `c m
      // {"a": 1}` the split gives four parts and the last two become the argument.
      const QByteArray args = parts.size() > 2 ? parts.mid(2).join(QLatin1Char(' ')).toUtf8() : QByteArray();
      FakeEngineCall(c, parts.value(0).toUtf8().constData(), parts.value(1).toUtf8().constData(), args.constData());
    }
  });
}

void BrivantaEngineReloadSystemFonts(BrivantaViewControllerRef) { logLine(QStringLiteral("fonts")); }

// Asking again for a name gives the same registrar, though each request is logged.
BrivantaPluginRegistrarRef BrivantaViewControllerGetRegistrar(BrivantaViewControllerRef c, const char* name) {
  const QString n = QString::fromUtf8(name);
  logLine(QStringLiteral("registrar %1").arg(n));
  auto it = c->registrars.find(n);
  if (it == c->registrars.end()) it = c->registrars.insert(n, new BrivantaPluginRegistrar_{n, c});
  return *it;
}

// A second handler for the same channel replaces the first, even when it comes from another
// registrar of this controller.
void BrivantaRegistrarSetMethodHandler(BrivantaPluginRegistrarRef registrar, const char* channel,
                                       BrivantaMethodHandler handler, void* data) {
  logLine(QStringLiteral("channel %1 %2").arg(registrar->name, QString::fromUtf8(channel)));
  registrar->owner->channels.insert(QString::fromUtf8(channel), Channel{handler, data});
}

void BrivantaMethodResultSuccess(BrivantaMethodResultRef result, const char* json) {
  logLine(QStringLiteral("reply ok %1 %2").arg(result->call, QString::fromUtf8(json ? json : "")));
  delete result;
}

void BrivantaMethodResultError(BrivantaMethodResultRef result, const char* message) {
  logLine(QStringLiteral("reply error %1 %2").arg(result->call, QString::fromUtf8(message ? message : "")));
  delete result;
}

// Gives 1 only for a close message with BRIVANTA_FAKE_ENGINE_KEEP_OPEN=1. Messages of the "other"
// kind are left out of the log.
int BrivantaViewControllerHandleTopLevelWindowMessage(BrivantaViewControllerRef, int message, void*, void*) {
  if (message != BRIVANTA_WINDOW_MESSAGE_OTHER) logLine(QStringLiteral("message %1").arg(message));
  // Consuming close keeps the window open, as an application asking to confirm would.
  return message == BRIVANTA_WINDOW_MESSAGE_CLOSE && qgetenv("BRIVANTA_FAKE_ENGINE_KEEP_OPEN") == "1";
}

}  // extern "C"
