#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace supabase {

// Where the client keeps its session (access and refresh token, user) between runs. The
// session holds a refresh token, so the application plugs in the OS credential store, never
// plain preferences.
class SessionStorage {
 public:
  virtual ~SessionStorage() = default;
  virtual QCoro::Task<std::optional<QString>> getItem(const QString& key) = 0;
  virtual QCoro::Task<void> setItem(const QString& key, const QString& value) = 0;
  virtual QCoro::Task<void> removeItem(const QString& key) = 0;
};

// Keeps items for the life of the object (tests, and a client that must not persist).
class MemorySessionStorage : public SessionStorage {
 public:
  QCoro::Task<std::optional<QString>> getItem(const QString& key) override;
  QCoro::Task<void> setItem(const QString& key, const QString& value) override;
  QCoro::Task<void> removeItem(const QString& key) override;

  // Synchronous access for tests and for seeding.
  std::optional<QString> value(const QString& key) const;
  void setValue(const QString& key, const QString& value) { m_items.insert(key, value); }
  bool contains(const QString& key) const { return m_items.contains(key); }

 private:
  QHash<QString, QString> m_items;
};

}  // namespace supabase
