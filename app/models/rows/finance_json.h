#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Readers of the finance rows' dates and money (throwing ModelError like models/json_read).
namespace brivanta::finance_json {

// A date-only column ("yyyy-MM-dd"; a timestamp text gives its calendar date).
std::optional<QDate> optDate(const QJsonObject& o, const QString& key);
// Timestamp columns are read by json::optTimestamp / json::requireTimestamp.

std::optional<qint64> optCents(const QJsonObject& o, const QString& key);
qint64 requireCents(const QJsonObject& o, const QString& key);
// A required integer column (any JSON number).
qint64 requireInt64(const QJsonObject& o, const QString& key);
// Id columns of the history: a number or the text of an integer.
qint64 requireId(const QJsonObject& o, const QString& key);

QString dateText(const QDate& date);           // "yyyy-MM-dd"
QString timestampText(const QDateTime& time);  // UTC ISO 8601 with "Z"

}  // namespace brivanta::finance_json
