#pragma once

#include <memory>

#include "engine/platform_channels.h"
#include "plugins/secure_storage_plugin.h"

namespace shelltest {

// The host's secure-storage plugin answering the application's channel, as in the running
// program (without the C layer between them), under a service name of the test's own.
// The channel stays answered while the returned plugin lives.
inline std::shared_ptr<brivanta::host::SecureStoragePlugin> registerHostSecureStorage(const QString& service) {
  using brivanta::engine::PlatformChannels;
  auto plugin = std::make_shared<brivanta::host::SecureStoragePlugin>(service);
  std::weak_ptr<brivanta::host::SecureStoragePlugin> weak = plugin;
  PlatformChannels::instance().setHandler(
      plugin->Channel(), [weak](const QString& method, const QJsonValue& args, PlatformChannels::Reply reply) {
        const auto target = weak.lock();
        if (!target) {
          reply.error(QStringLiteral("O armazenamento seguro não está disponível"));
          return;
        }
        target->HandleMethodCall(method, args,
                                 brivanta::host::MethodResult([reply](bool ok, const QJsonValue& v, const QString& e) {
                                   if (ok) reply.success(v);
                                   else reply.error(e);
                                 }));
      });
  return plugin;
}

}  // namespace shelltest
