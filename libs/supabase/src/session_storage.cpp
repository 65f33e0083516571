/*
 * Keeps items in memory for the life of the object; the coroutines complete without waiting, and
 * value() offers the same lookup synchronously.
 */
#include "supabase/session_storage.h"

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

// A stored empty string counts as found; nullopt means the key is absent.
std::optional<QString> MemorySessionStorage::value(const QString& key) const {
  const auto it = m_items.constFind(key);
  if (it == m_items.cend()) return std::nullopt;
  return *it;
}

}  // namespace supabase
