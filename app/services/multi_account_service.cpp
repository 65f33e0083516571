/*
 * Keeps the list of saved accounts as one JSON array under a single key of a secure store. Each
 * change reads the whole list, edits it and writes it back, so the public operations take one
 * process-wide AsyncLock to keep those steps from interleaving. The store, the lock and the retry
 * delay are function-local statics shared by all callers. The helpers _read, _readAccountsUnsafe
 * and _write take no lock themselves and rely on the caller holding it.
 */
#include "services/multi_account_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <QCoroTimer>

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

// Holds the lock until the end of the scope, also when the operation throws.
class LockHold {
 public:
  // Does not acquire: build it only after acquire() has been awaited, or the destructor releases a
  // lock held by someone else. A copy would release twice, hence the deleted copy operations.
  explicit LockHold(AsyncLock& lock) : m_lock(lock) {}
  ~LockHold() { m_lock.release(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  AsyncLock& m_lock;
};

QString serialise(const QList<SavedAccount>& accounts) {
  QJsonArray array;
  for (const SavedAccount& a : accounts) array.append(a.toJson());
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

QJsonObject SavedAccount::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("email"), email);
  o.insert(QStringLiteral("name"), name);
  // An absent optional is written as null, which fromJson reads back as absent, just like a
  // missing key.
  o.insert(QStringLiteral("avatarUrl"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue(QJsonValue::Null));
  o.insert(QStringLiteral("sessionJson"), sessionJson ? QJsonValue(*sessionJson) : QJsonValue(QJsonValue::Null));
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
  // Written by hand to keep the key order fixed.
  const auto quote = [](const QString& s) {
    // QJsonDocument takes only an array or object at the top, so the string is wrapped and the
    // brackets are cut off: ab becomes ["ab"], and mid(1, 4) of those 6 bytes leaves "ab" with its
    // quotes and any escapes.
    QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
  };
  // The two-argument arg() replaces both markers in one pass, so a "%2" inside the access token is
  // left alone.
  return QStringLiteral("{\"access_token\":%1,\"refresh_token\":%2}").arg(quote(accessToken), quote(refreshToken));
}

// A free lock is taken here without suspending. The flag and the queue are plain members with no
// synchronisation, so every user must be on the same thread.
bool AsyncLock::Awaiter::await_ready() noexcept {
  if (lock->m_locked) return false;
  lock->m_locked = true;
  return true;
}

void AsyncLock::Awaiter::await_suspend(std::coroutine_handle<> handle) { lock->m_waiting.push_back(handle); }

// m_locked stays true while a waiter is being handed the lock, so a newcomer cannot slip in before
// it resumes. If A holds and B and C wait, A's release schedules B, and a D arriving then queues
// behind C.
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

// The default store is created on first use, so a setStore made earlier avoids creating it.
std::shared_ptr<SecureStore> MultiAccountService::store() {
  if (!storeSlot()) storeSlot() = defaultSecureStore();
  return storeSlot();
}

void MultiAccountService::setRetryDelayMs(int ms) { retryDelay() = ms; }

AsyncLock& MultiAccountService::_lock() {
  static AsyncLock lock;
  return lock;
}

QCoro::Task<std::optional<QString>> MultiAccountService::_read() {
  co_return co_await store()->read(QString::fromLatin1(kStorageKey));
}

QList<SavedAccount> MultiAccountService::parse(const QString& text) {
  QList<SavedAccount> accounts;
  // Empty text is an ordinary empty list and gives no warning.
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

QCoro::Task<QList<SavedAccount>> MultiAccountService::_readAccountsUnsafe() {
  const auto text = co_await _read();
  co_return text ? parse(*text) : QList<SavedAccount>();
}

// Tries at most three times, doubling the pause: with a delay of 80 the waits are 80 and 160 ms,
// and the third failure is rethrown. Only SecureStoreError is retried.
QCoro::Task<void> MultiAccountService::_write(QString text) {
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
    // The wait stands outside the handler because C++ forbids co_await inside a catch block.
    co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    delay *= 2;
  }
}

QCoro::Task<QList<SavedAccount>> MultiAccountService::getSavedAccounts() {
  co_await _lock().acquire();
  LockHold hold(_lock());
  co_return co_await _readAccountsUnsafe();
}

QCoro::Task<void> MultiAccountService::saveAccount(SavedAccount account) {
  co_await _lock().acquire();
  LockHold hold(_lock());
  QList<SavedAccount> accounts = co_await _readAccountsUnsafe();
  // Emails are compared exactly, case included. The saved account moves to the end: saving a into
  // [a, b, c] stores [b, c, a].
  accounts.removeIf([&](const SavedAccount& a) { return a.email == account.email; });
  accounts.append(account);
  co_await _write(serialise(accounts));
}

QCoro::Task<void> MultiAccountService::removeAccount(QString email) {
  co_await _lock().acquire();
  LockHold hold(_lock());
  QList<SavedAccount> accounts = co_await _readAccountsUnsafe();
  accounts.removeIf([&](const SavedAccount& a) { return a.email == email; });
  co_await _write(serialise(accounts));
}

QCoro::Task<bool> MultiAccountService::updateTokens(QString email, QString accessToken, QString refreshToken) {
  // The lock is not reentrant: holding it here would leave getSavedAccounts and saveAccount
  // waiting for it forever, so each takes it in turn.
  const QList<SavedAccount> accounts = co_await getSavedAccounts();
  for (const SavedAccount& a : accounts) {
    if (a.email != email) continue;
    SavedAccount updated = a;
    updated.sessionJson = SavedAccount::sessionText(accessToken, refreshToken);
    co_await saveAccount(updated);
    co_return true;
  }
  // An unknown email writes nothing.
  co_return false;
}

}  // namespace brivanta
