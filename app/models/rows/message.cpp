/*
 * Reads message templates and record notes from their JSON rows, and builds the insert and update
 * columns of a template. A shared helper checks the required integer ids, and the other columns go
 * through the common JSON readers. Insert and update differ in how they treat unset optional
 * columns, so the two builders are not interchangeable.
 */
#include "models/rows/message.h"

#include "models/json_read.h"
#include "models/model_error.h"

namespace brivanta {

namespace {
// JSON has one number type, which Qt reports as Double, so this test accepts integers too;
// missing, null and text values throw.
qint64 requireInt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) throw ModelError(QStringLiteral("%1: número esperado").arg(key));
  return json::toInt64(v);
}
}  // namespace

MessageTemplateRow MessageTemplateRow::fromJson(const QJsonObject& json) {
  MessageTemplateRow t;
  t.id = requireInt(json, QStringLiteral("id"));
  t.workspaceId = json::requireString(json, QStringLiteral("workspace_id"));
  t.name = json::requireString(json, QStringLiteral("name"));
  // A row without a channel becomes "ambos", for which both supportsWhatsapp and supportsEmail
  // answer true.
  t.channel = json::stringOr(json, QStringLiteral("channel"), QStringLiteral("ambos"));
  t.subject = json::optString(json, QStringLiteral("subject"));
  t.body = json::stringOr(json, QStringLiteral("body"));
  t.entityTemplateId = json::optInt64(json, QStringLiteral("entity_template_id"));
  return t;
}

QJsonObject MessageTemplateRow::toInsertJson() const {
  QJsonObject o{{QStringLiteral("workspace_id"), workspaceId},
                {QStringLiteral("name"), name},
                {QStringLiteral("channel"), channel},
                {QStringLiteral("body"), body}};
  if (subject) o.insert(QStringLiteral("subject"), *subject);
  if (entityTemplateId) o.insert(QStringLiteral("entity_template_id"), *entityTemplateId);
  return o;
}

// Nulls are sent on purpose: clearing the subject has to overwrite the stored one, and a key left
// out would not tell the database to change it.
QJsonObject MessageTemplateRow::toUpdateJson() const {
  return QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("subject"), json::orNull(subject)},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("entity_template_id"), json::orNull(entityTemplateId)}};
}

EntityNoteRow EntityNoteRow::fromJson(const QJsonObject& json) {
  EntityNoteRow n;
  n.id = requireInt(json, QStringLiteral("id"));
  n.instanceId = requireInt(json, QStringLiteral("instance_id"));
  // The result is dropped because EntityNoteRow has no workspace member; the call stays as a check
  // that throws when the column is missing. The same goes for updated_at below.
  json::requireString(json, QStringLiteral("workspace_id"));
  n.body = json::stringOr(json, QStringLiteral("body"));
  n.authorName = json::optString(json, QStringLiteral("author_name"));
  n.createdAt = json::requireTimestamp(json, QStringLiteral("created_at"));
  json::requireTimestamp(json, QStringLiteral("updated_at"));
  return n;
}

}  // namespace brivanta
