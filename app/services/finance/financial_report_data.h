#pragma once

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/transaction.h"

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
  // The period's rows, document types renamed to their record type's current name.
  QList<TransactionRow> transactions;
  QDate from, to;                    // the period the rows cover
  qint64 balanceBeforeFrom = 0;      // previousBalanceCents of the whole ledger at `from`
  // The ledger's documents, one row per distinct (document, type text) pair in first-seen
  // order, renamed like `transactions`: what the filters are built from.
  QList<TransactionRow> sources;
  QHash<qint64, QString> documentTypeNames;  // current type name by document, where resolved
  QStringList documentTypeOptions;           // first-seen order
  QList<NamedRecord> clients;         // by name
  QList<RelField> relFields;
  QStringList problems;  // lookups that failed; their filters fall back to the ledger's own texts
};

// What the filters' options come from: the ledger's documents (rows carrying only the source
// document and its type text) and its clients' ids, each in first-seen order.
struct LedgerSources {
  QList<TransactionRow> documents;
  QList<qint64> clients;
};
// The same, gathered from rows already read (latest due first, then by id).
LedgerSources sourcesOf(const QList<TransactionRow>& ledger);

// A record's display name: its first non-empty value, else `fallbackPrefix` and its id.
QString displayName(const QStringList& fieldValues, qint64 id, const QString& fallbackPrefix);

}  // namespace report

class FinancialReportDataService {
 public:
  explicit FinancialReportDataService(supabase::Client* client);

  // The rows of `from`..`to`, the balance before them and what the filters offer, the options
  // taken from the whole ledger by the backend. A failed read of the rows throws AppError; a
  // failed lookup behind a filter is listed in `problems`.
  QCoro::Task<report::ReportData> load(QString workspaceId, QDate from, QDate to);
  // Another period's rows and balance into `data`, keeping its options; document types renamed
  // as the options were. Throws AppError.
  QCoro::Task<void> loadPeriod(QString workspaceId, QDate from, QDate to, report::ReportData& data);
  // The backend's answer for report::sourcesOf over the whole ledger. Throws AppError.
  QCoro::Task<report::LedgerSources> readSources(QString workspaceId);
  // The filters' options from `sources` into `data` (its sources, type names, options, clients
  // and relationship fields); failed lookups go to `problems`.
  QCoro::Task<void> buildOptions(QString workspaceId, report::LedgerSources sources, report::ReportData& data);

  // The source documents that satisfy every relationship field with a selection (AND), or
  // none when no field has one. Throws AppError.
  QCoro::Task<std::optional<QSet<qint64>>> sourceDocumentFilter(QList<TransactionRow> transactions,
                                                                 QList<report::RelField> fields);

 private:
  QCoro::Task<void> resolveDocumentTypes(report::ReportData& data);
  QCoro::Task<void> loadClients(QList<qint64> ids, report::ReportData& data);
  QCoro::Task<void> loadRelationshipFields(QString workspaceId, report::ReportData& data);

  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
