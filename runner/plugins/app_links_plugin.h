#pragma once

#include <optional>

#include "plugins/native_plugin.h"

namespace brivanta::host {

// Incoming application links: the link the process was started with.
class AppLinksPlugin : public NativePlugin {
 public:
  explicit AppLinksPlugin(std::vector<std::string> arguments);
  QString Name() const override { return QStringLiteral("AppLinksPlugin"); }
  QString Channel() const override;
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  // The first argument that is a link of the application's scheme.
  static std::optional<QString> InitialLink(const std::vector<std::string>& arguments);

 private:
  std::vector<std::string> m_arguments;
};

}  // namespace brivanta::host
