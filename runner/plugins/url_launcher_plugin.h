#pragma once

#include <QUrl>

#include <functional>

#include "plugins/native_plugin.h"

namespace brivanta::host {

// Opens web, e-mail, phone and messaging addresses in the system's handler. Other
// schemes (files, programs, custom handlers) are refused: the addresses come from
// records any workspace member can edit.
class UrlLauncherPlugin : public NativePlugin {
 public:
  using Opener = std::function<bool(const QUrl&)>;
  explicit UrlLauncherPlugin(Opener opener = {});
  QString Name() const override { return QStringLiteral("UrlLauncherPlugin"); }
  QString Channel() const override;
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  static bool IsLaunchable(const QUrl& url);

 private:
  Opener m_opener;
};

}  // namespace brivanta::host
