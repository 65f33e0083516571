#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "models/json_read.h"
#include "services/account/secure_store.h"

namespace brivanta {

// An account saved on this computer with the tokens of its last known session.
struct SavedAccount {
  QString email;
  QString name;
  std::optional<QString> avatarUrl;
  std::optional<QString> sessionJson;  // {"access_token":...,"refresh_token":...}

  QJsonObject toJson() const;
  json::OrderedMembers toJsonMembers() const;
  // Absent when "email" or "name" is not a text, or an optional value is of another type.
  static std::optional<SavedAccount> fromJson(const QJsonObject& json);
  // The session text: the two tokens, in this key order.
  static QString sessionText(const QString& accessToken, const QString& refreshToken);

  bool operator==(const SavedAccount&) const = default;
};

// A first-in, first-out lock for coroutines on the UI thread; not re-entrant.
class AsyncLock {
 public:
  struct Awaiter {
    AsyncLock* lock;
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() noexcept {}
  };
  Awaiter acquire() { return Awaiter{this}; }
  void release();
  bool isLocked() const { return m_locked; }

 private:
  bool m_locked = false;
  std::deque<std::coroutine_handle<>> m_waiting;
};

// The accounts saved on this computer, kept in the credential store under
// "secure_saved_accounts" as one JSON array, oldest stored first. Every read and every
// read-modify-write holds one process-wide lock and, for the other processes of the app that
// share the store, a lock file: each write re-reads the list under both, so no process writes
// over a list it did not read. A lock file left by a process that died is taken over.
class MultiAccountService {
 public:
  static constexpr auto kStorageKey = "secure_saved_accounts";

  static QCoro::Task<QList<SavedAccount>> getSavedAccounts();
  static QCoro::Task<void> saveAccount(SavedAccount account);
  static QCoro::Task<void> removeAccount(QString email);
  // Rewrites the tokens of an account already saved (nothing when its e-mail is not saved).
  static QCoro::Task<bool> updateTokens(QString email, QString accessToken, QString refreshToken);

  // Reads the stored text as a list, keeping every valid entry and skipping the others.
  static QList<SavedAccount> parse(const QString& text);

  // Tests replace the store and the retry waits.
  static void setStore(std::shared_ptr<SecureStore> store);
  static std::shared_ptr<SecureStore> store();
  static void setRetryDelayMs(int ms);
  // The lock file shared by the app's processes (by default in the app's data folder).
  static void setLockFilePath(const QString& path);
  static QString lockFilePath();

 private:
  static QCoro::Task<std::optional<QString>> readStore();
  static QCoro::Task<QList<SavedAccount>> readAccountsUnsafe();
  static QCoro::Task<void> writeStore(QString text);
  static AsyncLock& storeLock();
};

}  // namespace brivanta
