#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "utils/money.h"

// Readers shared by the models' fromJson: absent keys and null give "nothing", a value of
// another JSON type throws ModelError naming the key.
namespace brivanta::json {

bool isAbsent(const QJsonValue& v);

// A JSON number without a fractional part. toInteger() alone cannot tell 0 from "not whole".
bool isWholeNumber(const QJsonValue& v);

// Integers stay exact up to 64 bits; a fractional number is truncated toward zero.
qint64 toInt64(const QJsonValue& v);

std::optional<qint64> optInt64(const QJsonObject& o, const QString& key);
std::optional<double> optDouble(const QJsonObject& o, const QString& key);
std::optional<QString> optString(const QJsonObject& o, const QString& key);
std::optional<bool> optBool(const QJsonObject& o, const QString& key);

qint64 int64Or(const QJsonObject& o, const QString& key, qint64 fallback);
double doubleOr(const QJsonObject& o, const QString& key, double fallback);
QString stringOr(const QJsonObject& o, const QString& key, const QString& fallback = {});
bool boolOr(const QJsonObject& o, const QString& key, bool fallback);

// Required keys: absent, null or mistyped all throw.
QString requireString(const QJsonObject& o, const QString& key);
double requireDouble(const QJsonObject& o, const QString& key);

// A zoned timestamp as the backend writes it, "yyyy-MM-ddTHH:mm:ss[.fraction](Z|±hh[[:]mm])" in
// ASCII digits with "T" or a space, as UTC milliseconds since the epoch. Nothing for any other
// form or an impossible value: the callers then take the general reader, so every text reads as
// it did, only the common form without it (the general reader is most of a long list's decoding).
// Digits beyond milliseconds are cut (parseTimestamp) or rounded (Qt's ISO reader).
enum class Fraction { Cut, Round };
std::optional<qint64> zonedUtcMsecs(QStringView text, Fraction fraction);
// The moment QDateTime::fromString(text, Qt::ISODateWithMs) reads (invalid when it reads none);
// a zoned backend timestamp comes back in UTC.
QDateTime isoInstant(const QString& text);

// A backend timestamp as UTC. Accepts ISO 8601 with "T" or a space, any number of fraction
// digits (cut to milliseconds), a zone as "Z", "+hh:mm" or "+hh"; zone-less text (written by
// older versions) and a date-only text are local time, the latter its midnight.
std::optional<QDateTime> parseTimestamp(const QString& text);
// Timestamp columns: absent or null give nothing; anything else that is not a timestamp, and
// a missing required one, throw ModelError naming the key.
std::optional<QDateTime> optTimestamp(const QJsonObject& o, const QString& key);
QDateTime requireTimestamp(const QJsonObject& o, const QString& key);

// JSON null for nothing, the value otherwise.
QJsonValue orNull(const std::optional<qint64>& v);
QJsonValue orNull(const std::optional<double>& v);
// A stored amount: a JSON number (or its decimal text) read by the money type; absent or null is
// nothing. Throws ModelError on any other JSON type.
std::optional<money::Money> optMoney(const QJsonObject& o, const QString& key);
QJsonValue orNull(const std::optional<money::Money>& v);
QJsonValue orNull(const std::optional<QString>& v);
QJsonValue orNull(const std::optional<bool>& v);
QJsonValue orNull(const std::optional<int>& v);

// Compact JSON text of an array, as stored in value slots.
QString compactText(const QJsonArray& a);

// A JSON string literal, quotes and escapes included.
QByteArray quoted(const QString& text);

// Compact JSON text of an object whose keys keep the given order (QJsonObject sorts them).
using OrderedMembers = QList<QPair<QString, QJsonValue>>;
QByteArray orderedText(const OrderedMembers& members);

}  // namespace brivanta::json
