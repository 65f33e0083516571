#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/value_layout.h"

// The report by document field: transactions grouped by what their source documents hold in
// one selection or relationship field of one document type.
namespace brivanta::report {

// One key a transaction falls under: a label, and the referenced record behind it if any.
struct GroupKey {
  QString label;
  std::optional<EntityInstanceRow> linkedRecord;
};

inline const QString kNoLink = QStringLiteral("(sem vínculo)");
inline const QString kNotInformed = QStringLiteral("(não informado)");
inline const QString kNoName = QStringLiteral("(sem nome)");

struct ReportGroup {
  QString label;
  QList<TransactionRow> transactions;  // each once, in the order handed in
  std::optional<EntityInstanceRow> linkedRecord;

  qint64 totalEntrada() const;
  qint64 totalSaida() const;
  qint64 saldo() const { return totalEntrada() - totalSaida(); }
  int count() const { return int(transactions.size()); }
  // The linked record's second to fourth non-blank values (its first is the label).
  QStringList extraFields() const;
};

struct FieldReportResult {
  QList<ReportGroup> groups;  // by income plus expense, largest first
  bool hasMultiItems = false;
  qint64 totalEntrada = 0;  // each transaction once, whatever its groups
  qint64 totalSaida = 0;
  int transactionCount = 0;
};

// A JSON array of ids (integers or their texts), or one bare id; anything else gives none.
QList<qint64> parseIdList(const QString& text);
// A referenced record's first non-blank value, trimmed; else "#" and its number; else "ID " and
// its id.
QString fieldReportDisplayName(const EntityInstanceRow& record);

// The transactions of `type`'s documents within the dates (inclusive; either may be absent).
QList<TransactionRow> fieldReportTransactions(const QList<TransactionRow>& transactions,
                                             const QHash<qint64, qint64>& typeOfDocument, qint64 typeId,
                                             std::optional<QDate> from, std::optional<QDate> to);

// Where a document keeps each field's value: the record layout of its type, with the stock flags
// of the linked types and the fields the document stored as stock lists.
struct DocumentShape {
  CustomEntityRow type;
  QHash<qint64, bool> hasStockByType;
  ValueLayout layoutOf(const EntityInstanceRow& document) const;
};

// The records the documents reference through `field` (items of a stock list or ids in the
// value).
QSet<qint64> referencedIds(const QList<EntityInstanceRow>& documents, const CustomFieldRow& field,
                           const DocumentShape& shape);

// The keys of one transaction's document (absent: not read) under `field`; never empty.
QList<GroupKey> resolveKeys(const std::optional<EntityInstanceRow>& document, const CustomFieldRow& field,
                            const DocumentShape& shape, const QHash<qint64, EntityInstanceRow>& referenced);

// Groups the kept transactions. A transaction joins a group once even when two of its keys
// share the label.
FieldReportResult groupByField(const QList<TransactionRow>& kept, const QHash<qint64, EntityInstanceRow>& documents,
                               const CustomFieldRow& field, const DocumentShape& shape,
                               const QHash<qint64, EntityInstanceRow>& referenced);

}  // namespace brivanta::report
