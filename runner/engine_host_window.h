#pragma once

#include <memory>
#include <vector>

#include "engine_library.h"
#include "engine_project.h"
#include "plugins/native_plugin.h"
#include "win32_window.h"

namespace brivanta::host {

// The main window: its content is the engine's view. Creating it starts the engine with
// the project, registers the native plugins and shows the window on the engine's first
// frame; the engine sees every top-level message first and is released when the window
// is destroyed.
class EngineHostWindow : public Win32Window {
 public:
  EngineHostWindow(const EngineLibrary& engine, const EngineProject& project);
  ~EngineHostWindow() override;

  BrivantaViewControllerRef controller() const { return m_viewController; }
  const std::vector<std::unique_ptr<NativePlugin>>& plugins() const { return m_plugins; }

 protected:
  bool OnCreate() override;
  void OnDestroy() override;
  bool MessageHandler(QWidget* window, WindowMessage& message) override;

 private:
  void RegisterPlugins(BrivantaViewControllerRef controller);
  void ReleaseViewController();

  const EngineLibrary& m_engine;
  EngineProject m_project;
  BrivantaViewControllerRef m_viewController = nullptr;
  std::vector<std::unique_ptr<NativePlugin>> m_plugins;
};

}  // namespace brivanta::host
