#include "supabase/session_storage.h"

#include "supabase/backend_error.h"

#include <qt6keychain/keychain.h>
#include <QCoroSignal>

namespace supabase {

QCoro::Task<std::optional<QString>> MemorySessionStorage::getItem(const QString& key) { co_return value(key); }

QCoro::Task<void> MemorySessionStorage::setItem(const QString& key, const QString& value) {
  m_items.insert(key, value);
  co_return;
}

QCoro::Task<void> MemorySessionStorage::removeItem(const QString& key) {
  m_items.remove(key);
  co_return;
}

std::optional<QString> MemorySessionStorage::value(const QString& key) const {
  const auto it = m_items.constFind(key);
  if (it == m_items.cend()) return std::nullopt;
  return *it;
}

KeychainSessionStorage::KeychainSessionStorage(QString service) : m_service(std::move(service)) {}

namespace {

// Runs a keychain job to its end. The job deletes itself afterwards (auto delete is on).
QCoro::Task<QKeychain::Job*> runJob(QKeychain::Job* job) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->start();
  co_return co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSessionStorage::getItem(const QString& key) {
  auto* job = new QKeychain::ReadPasswordJob(m_service);
  job->setKey(key);
  co_await runJob(job);
  if (job->error() != QKeychain::NoError) co_return std::nullopt;
  co_return job->textData();
}

QCoro::Task<void> KeychainSessionStorage::setItem(const QString& key, const QString& value) {
  auto* job = new QKeychain::WritePasswordJob(m_service);
  job->setKey(key);
  job->setTextData(value);
  co_await runJob(job);
  if (job->error() != QKeychain::NoError)
    throw BackendError(0, QStringLiteral("keychain_error"),
                       QStringLiteral("Não foi possível guardar a sessão no cofre de senhas"), job->errorString());
}

QCoro::Task<void> KeychainSessionStorage::removeItem(const QString& key) {
  auto* job = new QKeychain::DeletePasswordJob(m_service);
  job->setKey(key);
  co_await runJob(job);
  // A missing entry is already removed.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
    throw BackendError(0, QStringLiteral("keychain_error"),
                       QStringLiteral("Não foi possível apagar a sessão do cofre de senhas"), job->errorString());
}

}  // namespace supabase
