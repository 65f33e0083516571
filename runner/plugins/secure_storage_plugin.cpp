#include "plugins/secure_storage_plugin.h"

#include <qt6keychain/keychain.h>

namespace brivanta::host {

namespace {
QString storeError(const QKeychain::Job* job) {
  return QStringLiteral("Não foi possível acessar o armazenamento seguro: %1").arg(job->errorString());
}
}  // namespace

SecureStoragePlugin::SecureStoragePlugin(QString service) : m_service(std::move(service)) {}

void SecureStoragePlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  const QString key = args[QStringLiteral("key")].toString();
  if (key.isEmpty() &&
      (method == QLatin1String("read") || method == QLatin1String("write") || method == QLatin1String("delete"))) {
    result.Error(QStringLiteral("Chave vazia"));
    return;
  }
  if (method == QLatin1String("read")) {
    auto* job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
      if (read->error() == QKeychain::NoError) result.Success(read->textData());
      else if (read->error() == QKeychain::EntryNotFound) result.Success(QJsonValue());
      else result.Error(storeError(read));
    });
    job->start();
  } else if (method == QLatin1String("write")) {
    auto* job = new QKeychain::WritePasswordJob(m_service, this);
    job->setKey(key);
    job->setTextData(args[QStringLiteral("value")].toString());
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      if (j->error() == QKeychain::NoError) result.Success();
      else result.Error(storeError(j));
    });
    job->start();
  } else if (method == QLatin1String("delete")) {
    auto* job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound) result.Success();
      else result.Error(storeError(j));
    });
    job->start();
  } else {
    UnknownMethod(method, result);
  }
}

}  // namespace brivanta::host
