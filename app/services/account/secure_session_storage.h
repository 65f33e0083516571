#pragma once

// The client-facing half of the credential store, apart from secure_store.h so that screens,
// which include that header, never see the client's storage interface.

#include <QString>

#include <memory>
#include <optional>

#include <QCoroTask>

#include "services/account/secure_store.h"
#include "supabase/session_storage.h"

namespace brivanta {

// The backend client's session kept in the credential store (it holds the refresh token).
class SecureSessionStorage : public supabase::SessionStorage {
 public:
  explicit SecureSessionStorage(std::shared_ptr<SecureStore> store) : m_store(std::move(store)) {}
  QCoro::Task<std::optional<QString>> getItem(const QString& key) override;
  QCoro::Task<void> setItem(const QString& key, const QString& value) override;
  QCoro::Task<void> removeItem(const QString& key) override;

 private:
  std::shared_ptr<SecureStore> m_store;
};

}  // namespace brivanta
