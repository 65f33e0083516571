#pragma once

#include <QCoroTask>

#include <optional>

#include "models/rows/pdf_settings.h"

namespace supabase {
class Client;
}

namespace brivanta {

// Reads and writes the PDF layout of a document record type (`custom_entities.pdf_settings`).
class PdfSettingsService {
 public:
  explicit PdfSettingsService(supabase::Client* client) : m_client(client) {}

  // None when the type is gone or has no usable layout (absent, null, an empty map or a value
  // this version cannot read); the caller then starts from the default layout. Throws AppError
  // when the backend cannot be read.
  QCoro::Task<std::optional<PdfSettingsRow>> loadSettings(qint64 entityId);
  // Throws AppError when the backend refuses the update or no row of that id is visible.
  QCoro::Task<void> saveSettings(qint64 entityId, PdfSettingsRow settings);

 private:
  supabase::Client* m_client;
};

}  // namespace brivanta
