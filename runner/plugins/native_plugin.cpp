/*
 * Connects the engine's C callbacks to the plugin objects and carries their answers back.
 * RegisterWithEngine gives the engine a Binding as user data. On a call, dispatch recovers the
 * plugin from it, parses the arguments and passes on a MethodResult, which may be answered later.
 * Copies of that result share one State, so the engine gets a single reply whichever copy answers.
 */
#include "plugins/native_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "engine_library.h"
#include "plugins/app_links_plugin.h"
#include "plugins/file_selector_plugin.h"
#include "plugins/screen_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/updater_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/window_manager_plugin.h"

namespace brivanta::host {

struct MethodResult::State {
  Answer answer;
  bool done = false;
  // The flag is set before the answer runs, so a second answer, even one made from inside the
  // first, is ignored. The destructor relies on this too: it reports a failure only if nothing was
  // answered.
  void finish(bool ok, const QJsonValue& value, const QString& error) {
    if (std::exchange(done, true) || !answer) return;
    answer(ok, value, error);
  }
  ~State() { finish(false, {}, QStringLiteral("O serviço não respondeu")); }
};

MethodResult::MethodResult(Answer answer) : m_state(std::make_shared<State>()) { m_state->answer = std::move(answer); }

void MethodResult::Success(const QJsonValue& value) const { m_state->finish(true, value, {}); }

void MethodResult::Error(const QString& message) const { m_state->finish(false, {}, message); }

void NativePlugin::UnknownMethod(const QString& method, const MethodResult& result) {
  result.Error(QStringLiteral("Método desconhecido: %1").arg(method));
}

// The window is passed as a function rather than a pointer; FileSelectorPlugin, for one, calls it
// per dialog, so it can be created before the window.
std::vector<std::unique_ptr<NativePlugin>> CreateNativePlugins(const PluginContext& context) {
  std::vector<std::unique_ptr<NativePlugin>> plugins;
  plugins.push_back(std::make_unique<AppLinksPlugin>(context.arguments));
  plugins.push_back(std::make_unique<UpdaterPlugin>(context.window));
  plugins.push_back(std::make_unique<FileSelectorPlugin>(context.window));
  plugins.push_back(std::make_unique<SecureStoragePlugin>());
  plugins.push_back(std::make_unique<ScreenPlugin>());
  plugins.push_back(std::make_unique<UrlLauncherPlugin>());
  plugins.push_back(std::make_unique<WindowManagerPlugin>(context.window));
  return plugins;
}

namespace {

struct Binding {
  const EngineLibrary* engine;
  NativePlugin* plugin;
};

// A plain value is wrapped in an array for the document and the two brackets are cut off again: 5
// becomes [5], then 5.
QByteArray toJsonText(const QJsonValue& value) {
  QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return text.mid(1, text.size() - 2);
}

void dispatch(const char* method, const char* argsJson, BrivantaMethodResultRef ref, void* userData) {
  const auto* binding = static_cast<const Binding*>(userData);
  const EngineLibrary* engine = binding->engine;
  // Built before the arguments are parsed, so that a parse failure is answered through it as well.
  // The texts handed to the engine are temporaries, valid only during the call.
  MethodResult result([engine, ref](bool ok, const QJsonValue& value, const QString& error) {
    if (ok) engine->resultSuccess(ref, toJsonText(value).constData());
    else engine->resultError(ref, error.toUtf8().constData());
  });
  const QByteArray text = argsJson ? QByteArray(argsJson) : QByteArray();
  QJsonValue args;
  if (!text.trimmed().isEmpty()) {
    // The same wrapping in reverse lets a bare string or number parse as a document. Absent or
    // blank arguments skip this and reach the plugin as null.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
    if (!doc.isArray()) {
      result.Error(QStringLiteral("Argumentos inválidos"));
      return;
    }
    args = doc.array().at(0);
  }
  binding->plugin->HandleMethodCall(QString::fromUtf8(method ? method : ""), args, std::move(result));
}

}  // namespace

// The binding holds bare pointers, so the engine table and the plugin must outlive any call the
// engine makes to the handler. Without a registrar the channel stays unregistered.
void RegisterWithEngine(const EngineLibrary& engine, BrivantaViewControllerRef controller, NativePlugin* plugin) {
  BrivantaPluginRegistrarRef registrar = engine.getRegistrar(controller, plugin->Name().toUtf8().constData());
  if (!registrar) return;
  // The binding lives as long as the plugin it points at.
  auto* binding = new Binding{&engine, plugin};
  QObject::connect(plugin, &QObject::destroyed, [binding] { delete binding; });
  engine.setMethodHandler(registrar, plugin->Channel().toUtf8().constData(), &dispatch, binding);
}

}  // namespace brivanta::host
