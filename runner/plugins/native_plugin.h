#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/brivanta_engine.h"

class QWidget;

namespace brivanta::host {

struct EngineLibrary;

// The answer to one method call: the first Success or Error counts; a call whose every
// copy is dropped unanswered fails.
class MethodResult {
 public:
  using Answer = std::function<void(bool ok, const QJsonValue& value, const QString& error)>;
  explicit MethodResult(Answer answer);
  void Success(const QJsonValue& value = QJsonValue()) const;
  void Error(const QString& message) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// A native plugin answering the application's calls on one channel, on the UI thread.
class NativePlugin : public QObject {
 public:
  virtual QString Name() const = 0;
  virtual QString Channel() const = 0;
  virtual void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) = 0;

 protected:
  static void UnknownMethod(const QString& method, const MethodResult& result);
};

// What the plugins need from the host.
struct PluginContext {
  std::function<QWidget*()> window;    // the main window, none before it exists
  std::vector<std::string> arguments;  // the application's arguments
};

// The host's plugins in registration order.
std::vector<std::unique_ptr<NativePlugin>> CreateNativePlugins(const PluginContext& context);

// Hands a plugin's channel to the engine through the registrar of the plugin's name.
void RegisterWithEngine(const EngineLibrary& engine, BrivantaViewControllerRef controller, NativePlugin* plugin);

}  // namespace brivanta::host
