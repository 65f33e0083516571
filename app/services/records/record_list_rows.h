#pragma once

#include <QJsonArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "models/entity_instance.h"

// The record editor's list rows as the backend and the list cache hold them, read into records.
namespace brivanta {

// One list row turned into a record, with what the list keeps beside it.
struct ParsedRow {
  EntityInstance instance;
  std::optional<qint64> workflowExecutionId;
  std::optional<QString> unit;
};

// One record as the record form reads it again: the record, and the workspace fee each value
// field chose (field id -> fee id; none where the choice was cleared).
struct StoredRecord {
  ParsedRow row;
  QHash<qint64, std::optional<QString>> feeSelections;
};

// Parses one row; nothing (and the reason in `error`) for a row that cannot be read. Scalars
// in `field_values` become text; numbers written as text in `stock_info` are read as numbers.
std::optional<ParsedRow> parseRecordRow(const QJsonObject& row, QString* error = nullptr);

// Parses every row, skipping and logging the bad ones; `readable`, when given, receives the
// rows that were read, as stored.
QList<ParsedRow> parseRecordRows(const QJsonArray& rows, QJsonArray* readable = nullptr);

}  // namespace brivanta
