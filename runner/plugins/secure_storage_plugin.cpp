#include "plugins/secure_storage_plugin.h"

#include <qt6keychain/keychain.h>

namespace brivanta::host {

namespace {
// Jobs live as long as the plugin: one that deletes itself once finished can take the next
// job's answer with it (a call made right after another then goes unanswered), and deleting
// it ourselves after it finished corrupts the store library's memory. The application makes
// only a few credential calls per run.
template <class JobT>
JobT* makeJob(const QString& service, const QString& key, QObject* owner) {
  auto* job = new JobT(service, owner);
  job->setAutoDelete(false);
  job->setKey(key);
  return job;
}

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
    auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, key, this);
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
      if (read->error() == QKeychain::NoError) result.Success(read->textData());
      else if (read->error() == QKeychain::EntryNotFound) result.Success(QJsonValue());
      else result.Error(storeError(read));
    });
    job->start();
  } else if (method == QLatin1String("write")) {
    auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, key, this);
    job->setTextData(args[QStringLiteral("value")].toString());
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      if (j->error() == QKeychain::NoError) result.Success();
      else result.Error(storeError(j));
    });
    job->start();
  } else if (method == QLatin1String("delete")) {
    auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, key, this);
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
