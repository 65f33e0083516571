/*
 * Runs the engine inside the main window. OnCreate starts a view controller, hands it the plugins,
 * places its view and leaves the window to be shown by the engine's frame callback. From then on
 * messages pass through the engine before the base class, until OnDestroy or the destructor
 * releases the controller.
 */
#include "engine_host_window.h"

#include <QWidget>

#include "engine/startup_trace.h"

namespace brivanta::host {

namespace {
int messageNumber(WindowMessage::Kind kind) {
  switch (kind) {
    case WindowMessage::Kind::Close:
      return BRIVANTA_WINDOW_MESSAGE_CLOSE;
    case WindowMessage::Kind::Destroy:
      return BRIVANTA_WINDOW_MESSAGE_DESTROY;
    case WindowMessage::Kind::DpiChanged:
      return BRIVANTA_WINDOW_MESSAGE_DPI_CHANGED;
    case WindowMessage::Kind::Size:
      return BRIVANTA_WINDOW_MESSAGE_SIZE;
    case WindowMessage::Kind::Activate:
      return BRIVANTA_WINDOW_MESSAGE_ACTIVATE;
    case WindowMessage::Kind::ColorizationChanged:
      return BRIVANTA_WINDOW_MESSAGE_COLORIZATION_CHANGED;
    case WindowMessage::Kind::FontChange:
      return BRIVANTA_WINDOW_MESSAGE_FONT_CHANGE;
    case WindowMessage::Kind::Other:
      break;
  }
  return BRIVANTA_WINDOW_MESSAGE_OTHER;
}
}  // namespace

// The engine is held by reference and must outlive the window; the project is copied, so its
// description points into this window's own strings.
EngineHostWindow::EngineHostWindow(const EngineLibrary& engine, const EngineProject& project)
    : m_engine(engine), m_project(project) {}

EngineHostWindow::~EngineHostWindow() { ReleaseViewController(); }

// The member is already null while destroy runs, so a message arriving in the middle finds no
// controller and skips the engine. A second call does nothing, which lets the destructor follow
// OnDestroy.
void EngineHostWindow::ReleaseViewController() {
  if (!m_viewController) return;
  // The engine deletes its view; the plugins go once nothing can call them.
  m_engine.destroy(std::exchange(m_viewController, nullptr));
  m_plugins.clear();
}

bool EngineHostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;
  const QRect frame = ClientArea();
  ReleaseViewController();
  m_viewController = m_engine.create(frame.width(), frame.height(), m_project.description());
  if (!m_viewController) return false;
  auto* view = static_cast<QWidget*>(m_engine.getView(m_viewController));
  if (!view) return false;
  RegisterPlugins(m_viewController);
  AttachContent(view);
  // A lambda without captures can serve as a C function pointer; the window travels through the
  // void pointer instead.
  m_engine.setNextFrameCallback(
      m_viewController,
      [](void* self) {
        engine::startupMark("host: first frame rendered, showing");
        static_cast<EngineHostWindow*>(self)->ShowNormal();
      },
      this);
  // A frame drawn after the callback is set, also when the first one was already done.
  m_engine.forceRedraw(m_viewController);
  return true;
}

void EngineHostWindow::OnDestroy() {
  ReleaseViewController();
  Win32Window::OnDestroy();
}

bool EngineHostWindow::MessageHandler(QWidget* window, WindowMessage& message) {
  // A message the engine takes ends here: neither the font reload nor the base class sees it.
  if (m_viewController && m_engine.handleTopLevelWindowMessage &&
      m_engine.handleTopLevelWindowMessage(m_viewController, messageNumber(message.kind), message.event, window))
    return true;
  if (message.kind == WindowMessage::Kind::FontChange && m_viewController) m_engine.reloadSystemFonts(m_viewController);
  return Win32Window::MessageHandler(window, message);
}

void EngineHostWindow::RegisterPlugins(BrivantaViewControllerRef controller) {
  PluginContext context;
  // Looks the handle up at each call instead of storing one.
  context.window = [this] { return GetHandle(); };
  context.arguments = m_project.arguments();
  m_plugins = CreateNativePlugins(context);
  for (const auto& plugin : m_plugins) RegisterWithEngine(m_engine, controller, plugin.get());
}

}  // namespace brivanta::host
