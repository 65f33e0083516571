#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/custom_entity.h"
#include "models/ids.h"
#include "models/stock_info.h"
#include "models/tag.h"

namespace brivanta {

struct EntityInstanceRow;

// The editor model of a record: the record editor holds it. Its stored row is read by
// EntityInstanceRow (the row codec) and turned into this by fromRow. `fieldValues` follows the positional value layout
// of its record type (see ValueLayout).
struct EntityInstance {
  qint64 id = kUnsavedId;
  // The record's type when its reader has it, one copy shared by every record read with it:
  // held inline it made each record several hundred bytes larger, and a long list paid for
  // that in every copy and move.
  std::shared_ptr<const CustomEntity> entity;
  std::optional<Tag> tag;
  QStringList fieldValues;
  QList<StockableRelationshipValue> stockableRelationshipValues;
  std::optional<StockInfo> stockInfo;
  QDateTime createdAt = QDateTime::currentDateTime();
  std::optional<qint64> documentNumber;
  bool isFinalized = false;
  std::optional<QDateTime> finalizedAt;
  // The stored `updated_at` as read, verbatim: a save tells the server what it saw.
  QString updatedAt;

  QJsonObject toJson() const;

  // The editor's reading of a stored record; its `tag_id` is resolved against the type's tags
  // when the type is given. A missing creation time reads as now. Throws ModelError on a
  // mistyped stock figure.
  static EntityInstance fromRow(const EntityInstanceRow& row, std::shared_ptr<const CustomEntity> entity = nullptr);
};

// Timestamps are written in UTC with "Z".
QString toIsoUtc(const QDateTime& time);

}  // namespace brivanta
