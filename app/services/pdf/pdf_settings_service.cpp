#include "services/pdf/pdf_settings_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/app_error.h"

namespace brivanta {

QCoro::Task<std::optional<SbPdfSettings>> PdfSettingsService::loadSettings(qint64 entityId) {
  QString error;
  try {
    const QJsonValue row = co_await m_client->from(QStringLiteral("custom_entities"))
                               .select(QStringLiteral("pdf_settings"))
                               .eq(QStringLiteral("id"), entityId)
                               .single();
    const QJsonValue value = row.toObject().value(QStringLiteral("pdf_settings"));
    if (value.isUndefined() || value.isNull()) co_return std::nullopt;
    if (!value.isObject()) throw std::runtime_error("pdf_settings não é um objeto");
    if (value.toObject().isEmpty()) co_return std::nullopt;
    co_return SbPdfSettings::fromJson(value.toObject());
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qWarning().noquote() << "[PdfSettingsService] Erro ao carregar settings: " + error;
  co_return std::nullopt;
}

QCoro::Task<void> PdfSettingsService::saveSettings(qint64 entityId, SbPdfSettings settings) {
  std::optional<AppError> failure;
  // Built outside the co_await: GCC 12 trips over brace-initialised values inside one.
  QJsonObject values;
  values.insert(QStringLiteral("pdf_settings"), settings.toJson());
  try {
    const QJsonValue rows = co_await m_client->from(QStringLiteral("custom_entities"))
                                .update(values)
                                .eq(QStringLiteral("id"), entityId)
                                .select(QStringLiteral("id"))
                                .execute();
    // An update that matches no visible row succeeds with nothing written: that is a failure.
    if (rows.toArray().isEmpty())
      failure = AppError(AppError::Kind::NotFound, QStringLiteral("Tipo de registro não encontrado."));
  } catch (const supabase::BackendError& e) {
    failure = AppError::fromBackend(e);
  }
  if (failure) {
    qWarning().noquote() << "[PdfSettingsService] Erro ao salvar settings: " + failure->message();
    throw *failure;
  }
}

}  // namespace brivanta
