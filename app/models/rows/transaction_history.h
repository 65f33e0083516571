#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace brivanta {

enum class TxHistoryAction { created, updated, paid, unpaid, deleted, imported, batchCreated };

// The stored texts: "created", ..., "batch_created".
QString txHistoryActionToDb(TxHistoryAction action);
// Exact match of the seven stored texts; anything else is `updated`.
TxHistoryAction txHistoryActionFromDb(const QString& text);

// What a history row kept of the transaction: each part only when the row stored it.
struct TransactionSnapshot {
  std::optional<QString> description;  // when stored as a text
  std::optional<QString> fromAccountName;
  std::optional<bool> isPaid;
  std::optional<QString> dueDate;  // as stored
  std::optional<QJsonValue> amount;  // as stored: a number, or text the feed shows as it is
  QString type;                      // "entrada", "saida", "transferencia" or empty

  static TransactionSnapshot fromJson(const QJsonObject& json);
};

// One changed column of a history row, its value before and after as stored.
struct TransactionChange {
  QString column;
  QJsonValue from;
  QJsonValue to;
};

// One row of transaction_history as the workspace feed shows it.
struct TransactionHistoryEntry {
  TxHistoryAction action = TxHistoryAction::updated;
  std::optional<QString> changedBy;    // the author's name or e-mail as stored
  std::optional<QString> changedById;  // the author's user id
  QDateTime changedAt;
  std::optional<TransactionSnapshot> snapshot;
  QList<TransactionChange> diff;  // by column name
  std::optional<QString> userFullName;  // from the author's profile, filled after loading

  // Requires id and transaction_id (numbers or integer texts), action and changed_at.
  static TransactionHistoryEntry fromJson(const QJsonObject& json);

  // "Nome (e-mail)", the one of them there is, or "Desconhecido".
  QString displayUser() const;
};

}  // namespace brivanta
