#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

enum class TxHistoryAction { created, updated, paid, unpaid, deleted, imported, batchCreated };

// The stored texts: "created", ..., "batch_created".
QString txHistoryActionToDb(TxHistoryAction action);
// Exact match of the seven stored texts; anything else is `updated`.
TxHistoryAction txHistoryActionFromDb(const QString& text);

// One row of transaction_history as the workspace feed shows it.
struct TransactionHistoryEntry {
  TxHistoryAction action = TxHistoryAction::updated;
  std::optional<QString> changedBy;    // the author's name or e-mail as stored
  std::optional<QString> changedById;  // the author's user id
  QDateTime changedAt;
  std::optional<QJsonObject> snapshot;
  std::optional<QJsonObject> diff;      // key -> {"from", "to"}
  std::optional<QString> userFullName;  // from the author's profile, filled after loading

  // Requires id and transaction_id (numbers or integer texts), action and changed_at.
  static TransactionHistoryEntry fromJson(const QJsonObject& json);

  // "Nome (e-mail)", the one of them there is, or "Desconhecido".
  QString displayUser() const;
};

}  // namespace brivanta
