#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// One row of financial_accounts: a money account or wallet. Accounts are deactivated, never
// deleted, so their transactions keep pointing at them.
struct AccountRow {
  qint64 id = 0;  // 0 until stored
  QString workspaceId;
  QString name;
  qint64 initialBalanceCents = 0;
  std::optional<QString> accountType;
  std::optional<QString> iconName;
  bool isActive = true;
  QDateTime createdAt;
  QDateTime updatedAt;

  // Throws ModelError when `id` or `name` is missing or a value has the wrong type.
  static AccountRow fromJson(const QJsonObject& json);
  // Never the id or the time stamps.
  QJsonObject toInsertJson() const;
  AccountRow copyWith(qint64 newInitialBalanceCents, const std::optional<QString>& newName = std::nullopt) const;

  bool operator==(const AccountRow& other) const { return id == other.id; }
};

inline size_t qHash(const AccountRow& account, size_t seed = 0) { return ::qHash(account.id, seed); }

}  // namespace brivanta
