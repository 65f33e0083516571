#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace supabase::json {

// Compact JSON text of any value, scalars included.
QString compact(const QJsonValue& value);
QByteArray compactBytes(const QJsonValue& value);
// Any JSON document, scalars included; empty input is null; nullopt when malformed.
std::optional<QJsonValue> parse(const QByteArray& body);
// The payload of a JWT (not verified), empty when unreadable.
QJsonObject jwtPayload(const QString& jwt);

}  // namespace supabase::json
