#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/supabase/sb_transaction.h"

namespace supabase {
class Client;
}

namespace brivanta {

// What the financial report's filters are made of, read from the ledger and the records
// behind it. Record reads go through the records gateway, in slices of 300 ids.
namespace report {

struct NamedRecord {
  qint64 id = 0;
  QString name;
  bool operator==(const NamedRecord&) const = default;
};

// A single relationship field of a document type whose documents are in the ledger: its
// options are the records those documents point to.
struct RelField {
  QString name;
  qint64 fieldId = 0;
  qint64 recordTypeId = 0;
  QList<NamedRecord> options;  // by name
  QList<qint64> selected;      // in the order chosen
};

struct ReportData {
  QList<SbTransaction> transactions;  // document types renamed to their record type's current name
  QStringList documentTypeOptions;    // first-seen order
  QList<NamedRecord> clients;         // by name
  QList<RelField> relFields;
  QStringList problems;  // lookups that failed; their filters fall back to the ledger's own texts
};

// A record's display name: its first non-empty value, else `fallbackPrefix` and its id.
QString displayName(const QStringList& fieldValues, qint64 id, const QString& fallbackPrefix);

}  // namespace report

class FinancialReportDataService {
 public:
  explicit FinancialReportDataService(supabase::Client* client);

  // The ledger and what its filters offer. A failed read of the ledger throws AppError; a failed
  // lookup behind a filter is listed in `problems`.
  QCoro::Task<report::ReportData> load(QString workspaceId);

  // The source documents that satisfy every relationship field with a selection (AND), or
  // none when no field has one. Throws AppError.
  QCoro::Task<std::optional<QSet<qint64>>> sourceDocumentFilter(QList<SbTransaction> transactions,
                                                                 QList<report::RelField> fields);

 private:
  QCoro::Task<void> resolveDocumentTypes(report::ReportData& data);
  QCoro::Task<void> loadClients(report::ReportData& data);
  QCoro::Task<void> loadRelationshipFields(QString workspaceId, report::ReportData& data);

  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
