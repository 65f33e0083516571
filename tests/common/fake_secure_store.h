/*
 * Keeps values in one in-memory hash and lets a test steer failures and read counters through
 * public fields. Both counters rise before the failure check, so refused calls count too.
 */
#pragma once

#include <QHash>
#include <QStringList>

#include "services/account/secure_store.h"

// A credential store in memory that can be told to fail, and records the largest piece
// ever written.
class FakeSecureStore : public brivanta::SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ++reads;
    if (failReads) throw brivanta::SecureStoreError(QStringLiteral("leitura falhou"));
    if (!items.contains(key)) co_return std::nullopt;
    co_return items.value(key);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    ++writeAttempts;
    // Counts down per refused write: with failWrites at 2, the next two writes throw and store
    // nothing, and the third succeeds.
    if (failWrites > 0) {
      --failWrites;
      throw brivanta::SecureStoreError(QStringLiteral("gravação falhou %1").arg(writeAttempts));
    }
    // Measured in UTF-8 bytes, not characters: "é" counts as 2.
    largestPiece = qMax(largestPiece, int(value.toUtf8().size()));
    items.insert(key, value);
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    items.remove(key);
    co_return;
  }

  QHash<QString, QString> items;
  int failWrites = 0;
  bool failReads = false;
  int reads = 0;
  int writeAttempts = 0;
  int largestPiece = 0;
};
