/*
 * Converts between QJsonValue and text, adding the top-level scalars that QJsonDocument does not
 * take, and reads the payload of a JWT. Both directions handle a scalar by putting it in a
 * one-element array.
 */
#include "json_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace supabase::json {

QByteArray compactBytes(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  if (value.isUndefined()) return QByteArrayLiteral("null");
  // Scalars: serialise inside an array and strip the brackets.
  QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // The text 5 was written as [5]; dropping the first and last byte leaves 5.
  return wrapped.mid(1, wrapped.size() - 2);
}

QString compact(const QJsonValue& value) { return QString::fromUtf8(compactBytes(value)); }

std::optional<QJsonValue> parse(const QByteArray& body) {
  const QByteArray trimmed = body.trimmed();
  if (trimmed.isEmpty()) return QJsonValue(QJsonValue::Null);
  QJsonParseError error;
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (doc.isObject()) return QJsonValue(doc.object());
    return QJsonValue(doc.array());
  }
  // QJsonDocument only takes objects and arrays at the top level.
  const QJsonDocument doc = QJsonDocument::fromJson('[' + trimmed + ']', &error);
  // The size check rejects text that is only valid because of the added brackets: 1,2 would parse
  // as [1,2] with two elements.
  if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
  return doc.array().at(0);
}

QJsonObject jwtPayload(const QString& jwt) {
  const QStringList parts = jwt.split(QLatin1Char('.'));
  // A JWT is header, payload and signature joined by dots; any other shape yields an empty object.
  if (parts.size() != 3) return {};
  const QByteArray payload =
      QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QJsonDocument::fromJson(payload).object();
}

}  // namespace supabase::json
