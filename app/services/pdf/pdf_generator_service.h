#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "services/backend/service_guard.h"
#include "models/rows/company_profile.h"
#include "models/rows/record_rows.h"
#include "models/rows/pdf_settings.h"
#include "services/pdf/document_values.h"
#include "services/pdf/page_layout.h"

namespace supabase {
class Client;
}

namespace brivanta {
class AppServices;

// Writes a document record as PDF bytes: the studio's laid-out pages one PDF page each, or,
// without pages, the document flowed onto pages by the same layout. One call at a time per
// object (the studio disables its export while one runs).
class PdfGeneratorService {
 public:
  // Ids per `in` query; longer lists are read in several requests.
  static constexpr int kIdsPerQuery = 150;
  static const QString kRecordSelect;

  PdfGeneratorService() = default;

  // Records the caller already holds (the studio loads them); only the ids they do not cover
  // are fetched. Used by the next call, then forgotten.
  void setKnownRecords(QList<EntityInstanceRow> records) { m_known = std::move(records); }

  // Throws AppError for a document without its record type or when the fonts cannot load.
  // Failed related-record reads never fail it: the records print as "#" and their id.
  QCoro::Task<QByteArray> generateDocumentPdf(std::optional<EntityInstanceRow> client,
                                              std::optional<qint64> clientFieldId,
                                              std::optional<CompanyProfile> profile, EntityInstanceRow document,
                                              std::optional<QList<LayoutPage>> pages,
                                              QList<pdf::RelatedItemForPdf> relatedItems,
                                              QList<CustomFieldRow> clientFields, PdfSettingsRow settings,
                                              supabase::Client* backend, QList<WorkspaceFee> workspaceFees);
  // The same over the backend client of `services` (none without them); a bare nullptr still
  // picks the form above.
  QCoro::Task<QByteArray> generateDocumentPdf(std::optional<EntityInstanceRow> client,
                                              std::optional<qint64> clientFieldId,
                                              std::optional<CompanyProfile> profile, EntityInstanceRow document,
                                              std::optional<QList<LayoutPage>> pages,
                                              QList<pdf::RelatedItemForPdf> relatedItems,
                                              QList<CustomFieldRow> clientFields, PdfSettingsRow settings,
                                              QPointer<AppServices> services, QList<WorkspaceFee> workspaceFees);

  // The drawing step alone, over the records already in values(): the bytes and the number of
  // pages written.
  QByteArray writePdf(const pdf::DocumentInput& input, const std::optional<QList<LayoutPage>>& pages,
                      int* pageCount = nullptr) const;

  // Writes a small sample document (a client, text and money fields, an item table, totals)
  // into memory, so the code, glyphs and engines an export runs are loaded before the first
  // export a user asks for. Part of pdf::warmDocumentEngines.
  static void writeSampleDocument();

  // The export's file name: the type's sigla, the number and the client's name (pdfFileName).
  QString generatePdfFileName(const std::optional<EntityInstanceRow>& client, const EntityInstanceRow& document) const;
  // Names the file, writes it to the documents folder and opens it; returns the path.
  QCoro::Task<QString> saveAndOpen(QByteArray bytes, std::optional<EntityInstanceRow> client, EntityInstanceRow document,
                                   QString documentsDir = {});

  const pdf::DocumentValues& values() const { return m_values; }
  // Requests made by the last call (for tests and diagnostics).
  int lastQueryCount() const { return m_queries; }

 private:
  QCoro::Task<void> cacheAllRelatedInstances(const EntityInstanceRow& document);
  QCoro::Task<void> cacheClientSubRelations(const EntityInstanceRow& client);
  // Reads the rows of those ids in chunks; throws on the first failure.
  QCoro::Task<void> fetchInto(QList<qint64> ids);

  ServiceLifetime m_lifetime;  // the studio may close while a call's reads run
  supabase::Client* m_backend = nullptr;
  pdf::DocumentValues m_values;
  QList<EntityInstanceRow> m_known;
  int m_queries = 0;
};

}  // namespace brivanta
