#include "services/account/multi_account_service.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>

#include "models/json_read.h"

namespace brivanta {

namespace {

std::shared_ptr<SecureStore>& storeSlot() {
  static std::shared_ptr<SecureStore> store;
  return store;
}

int& retryDelay() {
  static int ms = 80;
  return ms;
}

QString& lockPathSlot() {
  static QString path;
  return path;
}

// Another process may hold the list for a keychain prompt; past this the operation fails
// rather than hang.
constexpr qint64 kFileLockWaitMs = 30000;

// Takes the lock file shared with the app's other processes, polling without blocking the UI
// thread. Null when the file cannot be made at all: the process-wide lock still holds.
QCoro::Task<std::unique_ptr<QLockFile>> acquireFileLock() {
  const QString path = MultiAccountService::lockFilePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto lock = std::make_unique<QLockFile>(path);
  // Only a dead owner makes the file stale, never its age: a live one may sit in a prompt.
  lock->setStaleLockTime(0);
  QElapsedTimer waited;
  waited.start();
  int pauseMs = 2;
  while (!lock->tryLock(0)) {
    if (lock->error() != QLockFile::LockFailedError) {
      qWarning().noquote() << "[MultiAccountService] lock file unusable, other processes are not kept out:" << path;
      co_return std::unique_ptr<QLockFile>();
    }
    if (waited.elapsed() > kFileLockWaitMs)
      throw SecureStoreError(QStringLiteral("Outra janela do Brivanta está usando as contas salvas."));
    const auto pause = std::chrono::milliseconds(pauseMs);
    co_await QCoro::sleepFor(pause);
    pauseMs = std::min(pauseMs * 2, 40);
  }
  co_return lock;
}

// Holds the lock until the end of the scope, also when the operation throws.
class LockHold {
 public:
  explicit LockHold(AsyncLock& lock) : m_lock(lock) {}
  ~LockHold() { m_lock.release(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  AsyncLock& m_lock;
};

// Each entry's keys in their declared order, as the stored form lists them.
QString serialise(const QList<SavedAccount>& accounts) {
  QByteArray text = "[";
  for (qsizetype i = 0; i < accounts.size(); ++i) {
    if (i) text += ',';
    text += json::orderedText(accounts[i].toJsonMembers());
  }
  return QString::fromUtf8(text + ']');
}

}  // namespace

json::OrderedMembers SavedAccount::toJsonMembers() const {
  return {{QStringLiteral("email"), email},
          {QStringLiteral("name"), name},
          {QStringLiteral("avatarUrl"), json::orNull(avatarUrl)},
          {QStringLiteral("sessionJson"), json::orNull(sessionJson)}};
}

QJsonObject SavedAccount::toJson() const {
  QJsonObject o;
  for (const auto& [key, value] : toJsonMembers()) o.insert(key, value);
  return o;
}

std::optional<SavedAccount> SavedAccount::fromJson(const QJsonObject& json) {
  const QJsonValue email = json.value(QStringLiteral("email"));
  const QJsonValue name = json.value(QStringLiteral("name"));
  if (!email.isString() || !name.isString()) return std::nullopt;
  SavedAccount a;
  a.email = email.toString();
  a.name = name.toString();
  const QJsonValue avatar = json.value(QStringLiteral("avatarUrl"));
  const QJsonValue session = json.value(QStringLiteral("sessionJson"));
  if (avatar.isString()) a.avatarUrl = avatar.toString();
  else if (!avatar.isNull() && !avatar.isUndefined()) return std::nullopt;
  if (session.isString()) a.sessionJson = session.toString();
  else if (!session.isNull() && !session.isUndefined()) return std::nullopt;
  return a;
}

QString SavedAccount::sessionText(const QString& accessToken, const QString& refreshToken) {
  // The key order is part of the stored form.
  return QString::fromUtf8(json::orderedText(
      {{QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken}}));
}

bool AsyncLock::Awaiter::await_ready() noexcept {
  if (lock->m_locked) return false;
  lock->m_locked = true;
  return true;
}

void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> handle) { lock->m_waiting.push_back(handle); }

void AsyncLock::release() {
  if (m_waiting.empty()) {
    m_locked = false;
    return;
  }
  // The lock passes straight to the next waiter, resumed from the event loop so that the
  // releasing coroutine finishes first.
  const auto next = m_waiting.front();
  m_waiting.pop_front();
  QTimer::singleShot(0, [next] { next.resume(); });
}

void MultiAccountService::setStore(std::shared_ptr<SecureStore> store) { storeSlot() = std::move(store); }

std::shared_ptr<SecureStore> MultiAccountService::store() {
  if (!storeSlot()) storeSlot() = defaultSecureStore();
  return storeSlot();
}

void MultiAccountService::setRetryDelayMs(int ms) { retryDelay() = ms; }

void MultiAccountService::setLockFilePath(const QString& path) { lockPathSlot() = path; }

QString MultiAccountService::lockFilePath() {
  if (lockPathSlot().isEmpty())
    lockPathSlot() = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                     QStringLiteral("/saved_accounts.lock");
  return lockPathSlot();
}

AsyncLock& MultiAccountService::storeLock() {
  static AsyncLock lock;
  return lock;
}

QCoro::Task<std::optional<QString>> MultiAccountService::readStore() {
  const auto key = QString::fromLatin1(kStorageKey);
  co_return co_await store()->read(key);
}

QList<SavedAccount> MultiAccountService::parse(const QString& text) {
  QList<SavedAccount> accounts;
  if (text.isEmpty()) return accounts;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isArray()) {
    qWarning().noquote() << "[MultiAccountService] stored list unreadable; starting a new one";
    return accounts;
  }
  int skipped = 0;
  for (const QJsonValue& v : doc.array()) {
    const auto account = v.isObject() ? SavedAccount::fromJson(v.toObject()) : std::nullopt;
    if (account) accounts.append(*account);
    else ++skipped;
  }
  // One damaged entry must not cost the user every other saved account.
  if (skipped) qWarning().noquote() << "[MultiAccountService] skipped" << skipped << "unreadable entries";
  return accounts;
}

QCoro::Task<QList<SavedAccount>> MultiAccountService::readAccountsUnsafe() {
  const auto text = co_await readStore();
  co_return text ? parse(*text) : QList<SavedAccount>();
}

QCoro::Task<void> MultiAccountService::writeStore(QString text) {
  const QString key = QString::fromLatin1(kStorageKey);
  int delay = retryDelay();
  for (int attempt = 1;; ++attempt) {
    try {
      co_await store()->write(key, text);
      co_return;
    } catch (const SecureStoreError& e) {
      if (attempt >= 3) throw;
      qWarning().noquote() << "[MultiAccountService] write failed, retrying:" << e.message();
    }
    const auto wait = std::chrono::milliseconds(delay);
    co_await QCoro::sleepFor(wait);
    delay *= 2;
  }
}

QCoro::Task<QList<SavedAccount>> MultiAccountService::getSavedAccounts() {
  co_await storeLock().acquire();
  LockHold hold(storeLock());
  const auto fileLock = co_await acquireFileLock();
  co_return co_await readAccountsUnsafe();
}

QCoro::Task<void> MultiAccountService::saveAccount(SavedAccount account) {
  co_await storeLock().acquire();
  LockHold hold(storeLock());
  const auto fileLock = co_await acquireFileLock();
  QList<SavedAccount> accounts = co_await readAccountsUnsafe();
  accounts.removeIf([&](const SavedAccount& a) { return a.email == account.email; });
  accounts.append(account);
  const auto text = serialise(accounts);
  co_await writeStore(text);
}

QCoro::Task<void> MultiAccountService::removeAccount(QString email) {
  co_await storeLock().acquire();
  LockHold hold(storeLock());
  const auto fileLock = co_await acquireFileLock();
  QList<SavedAccount> accounts = co_await readAccountsUnsafe();
  accounts.removeIf([&](const SavedAccount& a) { return a.email == email; });
  const auto text = serialise(accounts);
  co_await writeStore(text);
}

QCoro::Task<bool> MultiAccountService::updateTokens(QString email, QString accessToken, QString refreshToken) {
  // One turn of the lock for the read and the write: released in between, a removal could
  // slip in and the write would bring the removed account back.
  co_await storeLock().acquire();
  LockHold hold(storeLock());
  const auto fileLock = co_await acquireFileLock();
  QList<SavedAccount> accounts = co_await readAccountsUnsafe();
  const auto it =
      std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.email == email; });
  if (it == accounts.end()) co_return false;
  SavedAccount updated = *it;
  updated.sessionJson = SavedAccount::sessionText(accessToken, refreshToken);
  accounts.removeIf([&](const SavedAccount& a) { return a.email == email; });
  accounts.append(updated);
  const auto text = serialise(accounts);
  co_await writeStore(text);
  co_return true;
}

}  // namespace brivanta
