#include "engine/view_controller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

#include "app_main.h"
#include "engine/platform_channels.h"

namespace brivanta::engine {

ViewController::ViewController(QSize size, Project project) : m_project(std::move(project)) {
  m_view = new QWidget;
  m_view->setObjectName(QStringLiteral("BrivantaRootView"));
  m_view->resize(size);
  m_view->setLayout(new QVBoxLayout);
  m_view->layout()->setContentsMargins(0, 0, 0, 0);
}

ViewController::~ViewController() {
  shutdownApplication();
  delete m_view.data();
}

bool ViewController::start() {
  if (!m_view) return false;
  return runApplication(m_project.arguments, m_project.assetsPath, m_view);
}

void ViewController::setNextFrameCallback(std::function<void()> callback) {
  m_nextFrame = std::move(callback);
  forceRedraw();
}

void ViewController::forceRedraw() {
  if (!m_view) return;
  m_view->update();
  if (m_nextFrame && !m_frameScheduled) {
    m_frameScheduled = true;
    QTimer::singleShot(0, m_view, [this] { renderFrame(); });
  }
}

// A hidden top-level window is never painted by the toolkit, so the first frame is rendered
// into an off-screen buffer: the same painting the window will show.
void ViewController::renderFrame() {
  m_frameScheduled = false;
  if (!m_view) return;
  QPixmap frame(m_view->size().expandedTo(QSize(1, 1)));
  m_view->render(&frame);
  if (auto callback = std::exchange(m_nextFrame, nullptr)) callback();
}

void ViewController::reloadSystemFonts() {
  // Application fonts stay registered; widgets pick up changed system fonts on repolish.
  if (!m_view) return;
  QEvent event(QEvent::ApplicationFontChange);
  QApplication::sendEvent(m_view, &event);
  m_view->update();
}

}  // namespace brivanta::engine

// ---- C interface ----

struct BrivantaViewController_ {
  brivanta::engine::ViewController controller;
};

struct BrivantaPluginRegistrar_ {
  QString pluginName;
};

namespace {

QHash<QString, BrivantaPluginRegistrar_*>& registrars() {
  static QHash<QString, BrivantaPluginRegistrar_*> map;
  return map;
}

QString utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

extern "C" {

int BrivantaEngineApiVersion(void) { return BRIVANTA_ENGINE_API_VERSION; }

BrivantaViewControllerRef BrivantaViewControllerCreate(int width, int height,
                                                       const BrivantaEngineProject* project) {
  if (!project || width < 0 || height < 0 || !qApp) return nullptr;
  brivanta::engine::ViewController::Project p;
  p.assetsPath = utf8(project->assets_path);
  p.appLibraryPath = utf8(project->app_library_path);
  p.entrypoint = utf8(project->entrypoint);
  for (int i = 0; i < project->argc; ++i) p.arguments << utf8(project->argv[i]);
  auto* ref = new BrivantaViewController_{brivanta::engine::ViewController(QSize(width, height), p)};
  if (!ref->controller.start()) {
    delete ref;
    return nullptr;
  }
  return ref;
}

void BrivantaViewControllerDestroy(BrivantaViewControllerRef controller) { delete controller; }

void* BrivantaViewControllerGetView(BrivantaViewControllerRef controller) {
  return controller ? static_cast<QWidget*>(controller->controller.view()) : nullptr;
}

void BrivantaViewControllerSetNextFrameCallback(BrivantaViewControllerRef controller,
                                                BrivantaFrameCallback callback, void* user_data) {
  if (!controller) return;
  if (!callback) {
    controller->controller.setNextFrameCallback(nullptr);
    return;
  }
  controller->controller.setNextFrameCallback([callback, user_data] { callback(user_data); });
}

void BrivantaViewControllerForceRedraw(BrivantaViewControllerRef controller) {
  if (controller) controller->controller.forceRedraw();
}

void BrivantaEngineReloadSystemFonts(BrivantaViewControllerRef controller) {
  if (controller) controller->controller.reloadSystemFonts();
}

BrivantaPluginRegistrarRef BrivantaViewControllerGetRegistrar(BrivantaViewControllerRef controller,
                                                              const char* plugin_name) {
  if (!controller || !plugin_name) return nullptr;
  auto& map = registrars();
  const QString name = utf8(plugin_name);
  auto it = map.find(name);
  if (it == map.end()) it = map.insert(name, new BrivantaPluginRegistrar_{name});
  return *it;
}

void BrivantaRegistrarSetMethodHandler(BrivantaPluginRegistrarRef registrar, const char* channel,
                                       BrivantaMethodHandler handler, void* user_data) {
  if (!registrar || !channel) return;
  using brivanta::engine::PlatformChannels;
  if (!handler) {
    PlatformChannels::instance().removeHandler(utf8(channel));
    return;
  }
  PlatformChannels::instance().setHandler(
      utf8(channel), [handler, user_data](const QString& method, const QJsonValue& args) {
        // Arguments and replies are any JSON value; the document API only takes arrays and
        // objects, so values travel inside a one-element array.
        QByteArray argsJson = QJsonDocument(QJsonArray{args}).toJson(QJsonDocument::Compact);
        argsJson = argsJson.mid(1, argsJson.size() - 2);
        char* reply = nullptr;
        const QByteArray methodUtf8 = method.toUtf8();
        const int rc = handler(methodUtf8.constData(), argsJson.constData(), &reply, user_data);
        const QByteArray replyText = reply ? QByteArray(reply) : QByteArray();
        std::free(reply);
        if (rc != 0) throw PlatformChannels::CallError{QString::fromUtf8(replyText)};
        if (replyText.isEmpty()) return QJsonValue();
        const QJsonDocument doc = QJsonDocument::fromJson("[" + replyText + "]");
        return doc.isArray() ? doc.array().at(0) : QJsonValue();
      });
}

}  // extern "C"
