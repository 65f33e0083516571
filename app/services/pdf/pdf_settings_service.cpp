/*
 * Moves a record type's PDF layout between its stored JSON and a typed row, through a records
 * gateway made for each call. Loading separates a read that fails, which throws, from a layout
 * that is absent or unreadable, which yields none. Saving logs a refusal and passes it on.
 */
#include "services/pdf/pdf_settings_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/records/records_gateway.h"

namespace brivanta {

QCoro::Task<std::optional<PdfSettingsRow>> PdfSettingsService::loadSettings(qint64 entityId) {
  RecordsGateway gateway(m_client);
  // A failed read throws: starting from the default layout would let a save overwrite the stored one.
  const std::optional<QJsonValue> stored = co_await gateway.pdfSettingsOf(entityId);
  if (!stored) co_return std::nullopt;
  const QJsonValue value = *stored;
  // Absent, null and, further down, an empty object all count as having no layout, and none of
  // them is logged.
  if (value.isUndefined() || value.isNull()) co_return std::nullopt;
  QString error;
  try {
    if (!value.isObject()) throw backend::invalidReply(QStringLiteral("pdf_settings não é um objeto"));
    if (value.toObject().isEmpty()) co_return std::nullopt;
    co_return PdfSettingsRow::fromJson(value.toObject());
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // A stored layout this version cannot read: the default layout replaces it.
  qWarning().noquote() << "[PdfSettingsService] Erro ao carregar settings: " + error;
  co_return std::nullopt;
}

QCoro::Task<void> PdfSettingsService::saveSettings(qint64 entityId, PdfSettingsRow settings) {
  std::optional<AppError> failure;
  // Converted before the try block, so only errors from the gateway call are logged here.
  const QJsonObject values = settings.toJson();
  try {
    RecordsGateway gateway(m_client);
    co_await gateway.savePdfSettings(entityId, values);
  } catch (const AppError& e) {
    // The error is copied out of the handler, then logged and thrown again, so the caller still
    // learns that nothing was confirmed as saved.
    failure = e;
  }
  if (failure) {
    qWarning().noquote() << "[PdfSettingsService] Erro ao salvar settings: " + failure->message();
    throw *failure;
  }
}

}  // namespace brivanta
