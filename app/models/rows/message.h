#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// One row of message_templates.
struct MessageTemplateRow {
  qint64 id = 0;  // 0 until stored
  QString workspaceId;
  QString name;
  QString channel = QStringLiteral("ambos");  // "whatsapp", "email" or "ambos"
  std::optional<QString> subject;
  QString body;
  std::optional<qint64> entityTemplateId;  // the record type it is tied to; none: every client

  bool supportsWhatsapp() const { return channel == u"whatsapp" || channel == u"ambos"; }
  bool supportsEmail() const { return channel == u"email" || channel == u"ambos"; }

  // Throws ModelError on a missing id, workspace or name, or a value of the wrong kind.
  static MessageTemplateRow fromJson(const QJsonObject& json);
  // Never the id; subject and record type only when set.
  QJsonObject toInsertJson() const;
  // The columns an update writes: name, channel, subject, body, entity_template_id (nulls
  // included), never the workspace.
  QJsonObject toUpdateJson() const;
};

// One row of entity_notes as the panel holds it.
struct EntityNoteRow {
  qint64 id = 0;
  qint64 instanceId = 0;
  QString body;
  std::optional<QString> authorName;
  QDateTime createdAt;  // UTC

  // Throws ModelError when a required column is missing or of the wrong kind.
  static EntityNoteRow fromJson(const QJsonObject& json);
};

}  // namespace brivanta
