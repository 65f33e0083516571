#pragma once

#include "engine/native_channels.h"
#include "plugins/native_plugin.h"

namespace brivanta::host {

// Secure credential storage in the system's store (Credential Manager on Windows, the
// Secret Service elsewhere), never in plain files.
class SecureStoragePlugin : public NativePlugin {
 public:
  explicit SecureStoragePlugin(QString service = QStringLiteral("Brivanta"));
  QString Name() const override { return QStringLiteral("SecureStoragePlugin"); }
  QString Channel() const override { return QString::fromLatin1(engine::channels::kSecureStorage); }
  void HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) override;

  // Store jobs started and not yet freed, across all instances.
  static int liveJobs();

 private:
  QString m_service;
};

}  // namespace brivanta::host
