/*
 * Serves the read, write and delete calls of a channel by starting one QtKeychain job per call.
 * The call returns before the store has replied; the MethodResult is answered later, from the
 * job's finished signal. The three operations build their job through makeJob, connect the handler
 * and only then call start. A counter shared by all instances rises in makeJob and falls when the
 * job object is destroyed.
 */
#include "plugins/secure_storage_plugin.h"

#include <qt6keychain/keychain.h>

#include <atomic>

namespace brivanta::host {

namespace {
std::atomic<int> g_liveJobs{0};

// The library frees a job itself (deleteLater once `finished` has been emitted), so a job
// outlives neither its answer nor the plugin; the answer is only delivered while the plugin lives.
template <class JobT>
JobT* makeJob(const QString& service, const QString& key) {
  auto* job = new JobT(service);
  job->setAutoDelete(true);
  job->setKey(key);
  g_liveJobs.fetch_add(1, std::memory_order_relaxed);
  // Tied to destroyed rather than finished, so a job that has answered but still awaits its
  // deferred deletion counts as live. No plugin is involved, so the count also comes down after
  // the plugin is gone.
  QObject::connect(job, &QObject::destroyed, [] { g_liveJobs.fetch_sub(1, std::memory_order_relaxed); });
  return job;
}

QString storeError(const QKeychain::Job* job) {
  return QStringLiteral("Não foi possível acessar o armazenamento seguro: %1").arg(job->errorString());
}
}  // namespace

int SecureStoragePlugin::liveJobs() { return g_liveJobs.load(std::memory_order_relaxed); }

SecureStoragePlugin::SecureStoragePlugin(QString service) : m_service(std::move(service)) {}

void SecureStoragePlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  const QString key = args[QStringLiteral("key")].toString();
  // Only the three known methods need a key; another name falls through to UnknownMethod whatever
  // its arguments.
  if (key.isEmpty() &&
      (method == QLatin1String("read") || method == QLatin1String("write") || method == QLatin1String("delete"))) {
    result.Error(QStringLiteral("Chave vazia"));
    return;
  }
  if (method == QLatin1String("read")) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
      // A missing entry is a success with a JSON null, so the caller can tell "nothing stored"
      // from a store that failed.
      if (read->error() == QKeychain::NoError) result.Success(read->textData());
      else if (read->error() == QKeychain::EntryNotFound) result.Success(QJsonValue());
      else result.Error(storeError(read));
    });
    job->start();
  } else if (method == QLatin1String("write")) {
    auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(args[QStringLiteral("value")].toString());
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      if (j->error() == QKeychain::NoError) result.Success();
      else result.Error(storeError(j));
    });
    job->start();
  } else if (method == QLatin1String("delete")) {
    auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    connect(job, &QKeychain::Job::finished, this, [result](QKeychain::Job* j) {
      // Deleting a key that is not there succeeds, so a delete can be repeated.
      if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound) result.Success();
      else result.Error(storeError(j));
    });
    job->start();
  } else {
    UnknownMethod(method, result);
  }
}

}  // namespace brivanta::host
