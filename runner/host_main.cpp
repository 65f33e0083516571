#include "host_main.h"

#include <QApplication>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <iostream>
#include <utility>

#include "command_line.h"
#include "engine/startup_trace.h"
#include "engine_host_window.h"
#include "engine_library.h"
#include "engine_project.h"
#include "platform/platform.h"
#include "plugins/app_links_plugin.h"
#include "single_instance.h"
#include "window_size_memory.h"

namespace brivanta::host {

void OpenDebugConsole() {
  if (!platform::AllocateConsole()) return;
  std::ios::sync_with_stdio();
}

int RunHost(int& argc, char** argv) {
  if (!platform::AttachParentConsole() && platform::IsDebuggerAttached()) OpenDebugConsole();
  platform::AvoidSessionBusAutoLaunch();
  // Waits for a worker once, at the latest when the program ends.
  struct Waiter {
    std::function<void()> pending;
    void wait() {
      if (auto done = std::exchange(pending, nullptr)) done();
    }
    ~Waiter() { wait(); }
  };
  Waiter fontConfiguration{platform::LoadFontConfigurationAhead()};
  const QString dataFolder = QStringLiteral("data");
  const bool comReady = platform::InitializeCom();
  struct ComScope {
    bool ready;
    ~ComScope() {
      if (ready) platform::UninitializeCom();
    }
  } comScope{comReady};

  QApplication application(argc, argv);
  engine::startupMark("host: toolkit ready");
  QApplication::setApplicationName(QStringLiteral("Brivanta"));
  QApplication::setOrganizationName(QStringLiteral("Brivanta"));
  QApplication::setApplicationVersion(QStringLiteral(BRIVANTA_VERSION_TEXT));
  // The window's destruction ends the loop (SetQuitWhenDestroyed), not the toolkit.
  QApplication::setQuitOnLastWindowClosed(false);

  // One instance per user session: a later start hands its link to the running one and ends
  // before it loads anything.
  const std::vector<std::string> arguments = GetUtf8CommandLineArguments();
  SingleInstance instance;
  if (instance.claim(SingleInstance::socketPath(), AppLinksPlugin::InitialLink(arguments).value_or(QString())) ==
      SingleInstance::Claim::HandedOver)
    return 0;

  EngineProject project(dataFolder);
  project.setArguments(arguments);

  EngineLibrary engine;
  QString error;
  if (!engine.load(project.appLibraryPath(), &error)) {
    QTextStream(stderr) << "Brivanta: não foi possível carregar a biblioteca da aplicação: " << error << '\n';
    return 1;
  }
  engine::startupMark("host: application library loaded");
  // The application registers its fonts first thing: on a busy machine the worker may still
  // be reading the configuration, and the toolkit would read it a second time beside it.
  fontConfiguration.wait();

  EngineHostWindow window(engine, project);
  // Fitted to the screen before it shows (the window manager channel's set-up).
  if (!window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), RememberedWindowSize(QSize(1280, 720)))) return 1;
  engine::startupMark("host: window created");
  RememberSizeOnClose(window.GetHandle());
  QObject::connect(&instance, &SingleInstance::received, &application, [&window](const QString& link) {
    if (QWidget* frame = window.GetHandle()) {
      frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
      frame->raise();
      frame->activateWindow();
    }
    if (!link.isEmpty()) AppLinksPlugin::Deliver(link);
  });
  window.SetQuitWhenDestroyed(true);
  platform::WatchTerminationRequests([&window] {
    if (QWidget* frame = window.GetHandle()) frame->close();
  });
  return QApplication::exec();
}

}  // namespace brivanta::host
