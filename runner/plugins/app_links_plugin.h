#pragma once

#include <deque>
#include <optional>

#include "plugins/native_plugin.h"

namespace brivanta::host {

// Incoming application links: the link the process was started with, and those later starts
// of the app handed over to this one ("nextLink" answers with the next, once there is one).
class AppLinksPlugin : public NativePlugin {
 public:
  explicit AppLinksPlugin(std::vector<std::string> arguments);
  ~AppLinksPlugin() override;
  QString Name() const override { return QStringLiteral("AppLinksPlugin"); }
  QString Channel() const override;
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  // The first argument that is a link of the application's scheme.
  static std::optional<QString> InitialLink(const std::vector<std::string>& arguments);
  // A link a later start handed over: to the application's waiting "nextLink" call, else kept
  // for its next one (also while no plugin exists yet). Anything not of the app's scheme is
  // dropped.
  static void Deliver(const QString& link);

 private:
  void Answer();

  std::vector<std::string> m_arguments;
  std::optional<MethodResult> m_waiting;  // the application's "nextLink" call, unanswered
};

}  // namespace brivanta::host
