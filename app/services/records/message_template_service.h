#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/message.h"
#include "services/records/field_value_index.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The records one resolution reads: `index` fills "campo:" and "documento" placeholders (the
// chosen document, or the client when none is chosen); `clientIndex` is the client when
// `index` is a document.
struct MessageResolveContext {
  const FieldValueIndex* index = nullptr;
  const FieldValueIndex* clientIndex = nullptr;
};

// The gateway to `message_templates`, and the filling of their placeholders. Failures reach
// the caller as AppError.
class MessageTemplateService : public QObject {
  Q_OBJECT
 public:
  explicit MessageTemplateService(supabase::Client* client, QObject* parent = nullptr);

  // The workspace's templates, by name descending.
  QCoro::Task<QList<MessageTemplateRow>> getTemplates(QString workspaceId);
  // The record with its type and fields; none when the record or its type is missing.
  QCoro::Task<std::optional<FieldValueIndex>> loadIndexForInstance(qint64 recordId);
  // Inserts a template with an id below 1, else updates it; gives the stored row.
  // Made once per `createKey` (the user action's, kept across its retries; a fresh one when
  // empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<MessageTemplateRow> saveTemplate(MessageTemplateRow tpl, QString createKey = {});
  QCoro::Task<void> deleteTemplate(qint64 templateId);
  // The fields of the workspace's document types that a template may name, each name once
  // (the first usable field bearing it), sorted by lower-cased name.
  QCoro::Task<QList<CustomFieldRow>> getDocumentFields(QString workspaceId);
  // The three starting templates of a new workspace, in one insert.
  QCoro::Task<void> seedDefaultTemplates(QString workspaceId);

  // Every "{{token}}" replaced by its value; a token without one stays as written.
  static QString resolve(const QString& text, const MessageResolveContext& context);
  static std::optional<QString> resolveToken(const QString& token, const MessageResolveContext& context);
  static QString formatFieldValue(const FieldValueIndex& index, const CustomFieldRow& field);
  // The click-to-chat number of the client's first phone field holding digits: a number of
  // 10 or 11 digits gains the country code 55.
  static std::optional<QString> whatsappNumberOf(const FieldValueIndex& client);
  // A field a placeholder may name: a name, not an image or unknown kind, not a multiple
  // relationship.
  static bool isUsableField(const CustomFieldRow& field);
  // One field per trimmed, lower-cased name, the first usable one; sorted by that name.
  static QList<CustomFieldRow> distinctUsableFields(const QList<CustomFieldRow>& fields);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
