#include "host_main.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>

#include "command_line.h"
#include "engine/startup_trace.h"
#include "engine_host_window.h"
#include "engine_library.h"
#include "engine_project.h"
#include "platform/platform.h"

namespace brivanta::host {

void OpenDebugConsole() {
  if (!platform::AllocateConsole()) return;
  std::ios::sync_with_stdio();
}

int RunHost(int& argc, char** argv) {
  if (!platform::AttachParentConsole() && platform::IsDebuggerAttached()) OpenDebugConsole();
  platform::AvoidSessionBusAutoLaunch();
  struct WaitAtExit {
    std::function<void()> wait;
    ~WaitAtExit() { wait(); }
  } fontConfiguration{platform::LoadFontConfigurationAhead()};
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

  EngineProject project(QStringLiteral("data"));
  project.setArguments(GetUtf8CommandLineArguments());

  EngineLibrary engine;
  QString error;
  if (!engine.load(project.appLibraryPath(), &error)) {
    QTextStream(stderr) << "Brivanta: não foi possível carregar a biblioteca da aplicação: " << error << '\n';
    return 1;
  }
  engine::startupMark("host: application library loaded");

  EngineHostWindow window(engine, project);
  if (!window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(1280, 720))) return 1;
  engine::startupMark("host: window created");
  window.SetQuitWhenDestroyed(true);
  platform::WatchTerminationRequests([&window] {
    if (QWidget* frame = window.GetHandle()) frame->close();
  });
  return QApplication::exec();
}

}  // namespace brivanta::host
