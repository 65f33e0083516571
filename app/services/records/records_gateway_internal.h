#pragma once

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <exception>

#include <supabase/backend_error.h>

#include "models/json_read.h"
#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/realtime_sync_service.h"

// Helpers shared by the gateway's source files.
namespace brivanta::gateway {

// The tables the gateway alone reads and writes.
inline const QString kRecords = QStringLiteral("entity_instances");
inline const QString kRecordTypes = QStringLiteral("custom_entities");
inline const QString kFields = QStringLiteral("custom_fields");

// Records this client wrote, for the change feed to take their echoes as its own. Only the rows
// named are marked: another member's change of any other record still reaches the screens.
inline void markRecordsWritten(const QList<qint64>& ids) {
  RealtimeSyncService::instance().markLocalWrite(kRecords, ids);
}
// Records rewritten by a server function that does not name them: noted for the kept reads,
// and their echoes refresh the screens like anyone's change.
inline void noteRecordsWritten() { RealtimeSyncService::instance().noteLocalWrite(kRecords); }

// The text a log line shows for any failure: the backend's code beside its words.
inline QString errorText(const std::exception& error) {
  if (const auto* app = dynamic_cast<const AppError*>(&error); app && !app->backendCode().isEmpty())
    return app->message() + QStringLiteral(" (%1)").arg(app->backendCode());
  if (const auto* backend = dynamic_cast<const supabase::BackendError*>(&error)) return backend->toString();
  return QString::fromUtf8(error.what());
}

inline void logFailure(const QString& prefix, const std::exception& error) {
  qWarning().noquote() << prefix + errorText(error);
}

// An id read back from the backend: a whole JSON number, else an error.
inline qint64 requireId(const QJsonValue& row, const char* what) {
  const QJsonValue id = row.toObject().value(QStringLiteral("id"));
  if (!json::isWholeNumber(id))
    throw backend::invalidReply(
        QStringLiteral("Resposta inválida do servidor: id de %1 ausente.").arg(QString::fromLatin1(what)));
  return id.toInteger();
}

// A write that matched no row (gone, or not visible to the user) is a failure, not a save.
inline void requireWritten(const QJsonValue& rows, const QString& message) {
  if (!rows.isArray() || rows.toArray().isEmpty())
    throw backend::notFound(message);
}

inline QVariantList idList(const QList<qint64>& ids) {
  QVariantList list;
  for (qint64 id : ids) list.append(QVariant::fromValue(id));
  return list;
}

inline QString idListText(const QList<qint64>& ids) {
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace brivanta::gateway
