/*
 * Holds the root view the application builds its widgets in, and wraps it in a C interface of
 * opaque handles. Creating a handle makes the view and runs the application's entry point on it;
 * destroying it drops the channel handlers, shuts the application down and deletes the view, in
 * that order. Method calls cross the interface as UTF-8 names and JSON text, each with a result
 * object through which the plugin answers. The handlers live in the shared PlatformChannels
 * instance, so a handle remembers the channel names it registered in order to remove them.
 */
#include "engine/view_controller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/app_entry.h"
#include "engine/platform_channels.h"

namespace brivanta::engine {

ViewController::ViewController(QSize size, Project project) : m_project(std::move(project)) {
  m_view = new QWidget;
  m_view->setObjectName(QStringLiteral("BrivantaRootView"));
  m_view->resize(size);
  m_view->setLayout(new QVBoxLayout);
  m_view->layout()->setContentsMargins(0, 0, 0, 0);
}

// The application is shut down while the root view still exists. The view is tracked by a
// QPointer, so if something else has already deleted it, the pointer reads null and the delete
// does nothing.
ViewController::~ViewController() {
  shutdownApplication();
  delete m_view.data();
}

bool ViewController::start() {
  if (!m_view) return false;
  return runApplication(m_project.arguments, m_project.assetsPath, m_view);
}

// A callback that has not fired yet is replaced, and an empty one cancels it: a timer already
// queued then finds nothing to call.
void ViewController::setNextFrameCallback(std::function<void()> callback) {
  m_nextFrame = std::move(callback);
  forceRedraw();
}

void ViewController::forceRedraw() {
  if (!m_view) return;
  m_view->update();
  // The flag folds repeated requests into one timer: three calls before the event loop turns still
  // lead to a single frameReady().
  if (m_nextFrame && !m_frameScheduled) {
    m_frameScheduled = true;
    // The view is the timer's context object, so destroying the view cancels the call and the
    // captured `this` is not used after the controller's destructor.
    QTimer::singleShot(0, m_view, [this] { frameReady(); });
  }
}

// The toolkit paints a window only once it is shown, and drawing the view off-screen first
// would cost as much as the frame itself only to throw it away. The frame is ready once the
// pending layouts and polishing are done, so the first paint after showing draws it whole.
void ViewController::frameReady() {
  m_frameScheduled = false;
  if (!m_view) return;
  // A null receiver delivers the queued layout requests of every object now instead of on a later
  // turn of the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  m_view->ensurePolished();
  // The member is emptied before the call, so a callback fires once. One that sets a new callback
  // from inside keeps it, and since the flag is already cleared, that one gets its own timer.
  if (auto callback = std::exchange(m_nextFrame, nullptr)) callback();
}

void ViewController::reloadSystemFonts() {
  // Every widget of the view recomputes its font metrics and layout.
  if (!m_view) return;
  QEvent event(QEvent::ApplicationFontChange);
  QApplication::sendEvent(m_view, &event);
  // sendEvent reaches a single receiver, so each descendant is sent the event itself; findChildren
  // searches the whole tree, not just direct children.
  for (QWidget* child : m_view->findChildren<QWidget*>()) QApplication::sendEvent(child, &event);
  m_view->update();
}

}  // namespace brivanta::engine

// ---- C interface ----

struct BrivantaPluginRegistrar_ {
  // Back pointer without ownership: the controller owns its registrars and deletes them in its
  // destructor.
  BrivantaViewController_* owner;
  QString pluginName;
};

struct BrivantaViewController_ {
  brivanta::engine::ViewController controller;
  QHash<QString, BrivantaPluginRegistrar_*> registrars;
  QSet<QString> channels;  // registered through this controller; dropped with it

  // This body runs before the members are destroyed, so the handlers and registrars are gone by
  // the time the controller member shuts the application down.
  ~BrivantaViewController_() {
    brivanta::engine::PlatformChannels::instance().abandonPendingCalls();
    for (const QString& channel : std::as_const(channels))
      brivanta::engine::PlatformChannels::instance().removeHandler(channel);
    qDeleteAll(registrars);
  }
};

// Allocated for each incoming call and deleted by whichever of the two answer functions receives
// it, so a plugin answers once and must not use the pointer afterwards.
struct BrivantaMethodResult_ {
  brivanta::engine::PlatformChannels::Reply reply;
};

namespace {

QString utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Arguments and replies are any JSON value; the document API only takes arrays and
// objects, so values travel inside a one-element array.
QByteArray toJsonText(const QJsonValue& value) {
  // The number 5 becomes "[5]", three characters long, and dropping the first and last leaves "5".
  QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return text.mid(1, text.size() - 2);
}

// Blank text reads as JSON null, while nullopt means the text is not exactly one value: "1,2" is
// parsed as "[1,2]", has two elements and is refused.
std::optional<QJsonValue> fromJsonText(const QByteArray& text) {
  if (text.trimmed().isEmpty()) return QJsonValue();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
  return doc.array().at(0);
}

}  // namespace

extern "C" {

int BrivantaEngineApiVersion(void) { return BRIVANTA_ENGINE_API_VERSION; }

// Returns null for a missing project, a negative size, no application object or a failed start.
// The project's strings are copied, so the caller may free them afterwards; the handle is the
// caller's until BrivantaViewControllerDestroy.
BrivantaViewControllerRef BrivantaViewControllerCreate(int width, int height, const BrivantaEngineProject* project) {
  if (!project || width < 0 || height < 0 || !qApp) return nullptr;
  brivanta::engine::ViewController::Project p;
  p.assetsPath = utf8(project->assets_path);
  p.appLibraryPath = utf8(project->app_library_path);
  p.entrypoint = utf8(project->entrypoint);
  for (int i = 0; i < project->argc; ++i) p.arguments << utf8(project->argv[i]);
  // The controller is constructed directly in its member, without a copy. A temporary copy would
  // delete the shared view when it went away.
  auto* ref = new BrivantaViewController_{brivanta::engine::ViewController(QSize(width, height), p), {}, {}};
  if (!ref->controller.start()) {
    std::fprintf(stderr, "Brivanta: a aplicação não pôde ser iniciada\n");
    delete ref;
    return nullptr;
  }
  return ref;
}

void BrivantaViewControllerDestroy(BrivantaViewControllerRef controller) { delete controller; }

void* BrivantaViewControllerGetView(BrivantaViewControllerRef controller) {
  return controller ? static_cast<QWidget*>(controller->controller.view()) : nullptr;
}

void BrivantaViewControllerSetNextFrameCallback(BrivantaViewControllerRef controller, BrivantaFrameCallback callback,
                                                void* user_data) {
  if (!controller) return;
  if (!callback) {
    controller->controller.setNextFrameCallback(nullptr);
    return;
  }
  // Only the raw pointer is captured, so user_data must stay valid until the callback has fired or
  // been replaced.
  controller->controller.setNextFrameCallback([callback, user_data] { callback(user_data); });
}

void BrivantaViewControllerForceRedraw(BrivantaViewControllerRef controller) {
  if (controller) controller->controller.forceRedraw();
}

void BrivantaEngineReloadSystemFonts(BrivantaViewControllerRef controller) {
  if (controller) controller->controller.reloadSystemFonts();
}

// Asking again with the same name returns the same registrar. It stays valid until the controller
// is destroyed, and the caller must not free it.
BrivantaPluginRegistrarRef BrivantaViewControllerGetRegistrar(BrivantaViewControllerRef controller,
                                                              const char* plugin_name) {
  if (!controller || !plugin_name) return nullptr;
  const QString name = utf8(plugin_name);
  auto it = controller->registrars.find(name);
  if (it == controller->registrars.end())
    it = controller->registrars.insert(name, new BrivantaPluginRegistrar_{controller, name});
  return *it;
}

void BrivantaRegistrarSetMethodHandler(BrivantaPluginRegistrarRef registrar, const char* channel,
                                       BrivantaMethodHandler handler, void* user_data) {
  if (!registrar || !channel) return;
  using brivanta::engine::PlatformChannels;
  const QString name = utf8(channel);
  // A null handler unregisters the channel and forgets its name, so the controller's destructor no
  // longer removes it.
  if (!handler) {
    PlatformChannels::instance().removeHandler(name);
    registrar->owner->channels.remove(name);
    return;
  }
  registrar->owner->channels.insert(name);
  PlatformChannels::instance().setHandler(
      name, [handler, user_data](const QString& method, const QJsonValue& args, PlatformChannels::Reply reply) {
        // Both byte arrays end with this call, so a handler that answers later must copy the
        // method and arguments first; the result object outlives the call.
        const QByteArray methodUtf8 = method.toUtf8();
        const QByteArray argsJson = toJsonText(args);
        handler(methodUtf8.constData(), argsJson.constData(), new BrivantaMethodResult_{std::move(reply)}, user_data);
      });
}

// A null or empty reply succeeds with JSON null, and text that does not parse reaches the caller
// as an error. The result is consumed either way.
void BrivantaMethodResultSuccess(BrivantaMethodResultRef result, const char* reply_json) {
  if (!result) return;
  if (const auto value = fromJsonText(QByteArray(reply_json ? reply_json : ""))) result->reply.success(*value);
  else result->reply.error(QStringLiteral("Resposta inválida do serviço"));
  delete result;
}

void BrivantaMethodResultError(BrivantaMethodResultRef result, const char* message) {
  if (!result) return;
  result->reply.error(utf8(message));
  delete result;
}

int BrivantaViewControllerHandleTopLevelWindowMessage(BrivantaViewControllerRef, int, void*, void*) { return 0; }

}  // extern "C"
