/*
 * Sorts transactions into groups by what their source documents hold in one field, working only on
 * data handed in. The transactions are first filtered by document type and date; referencedIds
 * then tells which linked records the grouping will look up, and groupByField resolves each
 * transaction to labels and collects it under them. The lookup and the grouping both find ids
 * through referencedBy, so they agree on what a document refers to. Group totals may count a
 * transaction in several groups, while the totals of the result count it once.
 */
#include "services/finance/field_report.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "utils/money.h"

namespace brivanta::report {

using namespace Qt::StringLiterals;

namespace {

qint64 sumOf(const QList<TransactionRow>& transactions, TransactionType type) {
  qint64 sum = 0;
  for (const TransactionRow& t : transactions)
    if (t.type == type) sum = money::addCents(sum, t.amountCents);
  return sum;
}

// The result points into the document's own list, so it is valid only while that document lives
// unchanged.
const StockableRelationshipValue* stockValueOf(const EntityInstanceRow& document, qint64 fieldId) {
  for (const StockableRelationshipValue& v : document.stockableRelationshipValues)
    if (v.fieldId == fieldId) return &v;
  return nullptr;
}

// The ids a relationship holds in the document: its stock items, or the ids in its value.
// `items` tells whether the ids came from a stock list (whose entries may lack an id).
struct Referenced {
  QList<std::optional<qint64>> ids;
  bool fromStock = false;
};

Referenced referencedBy(const EntityInstanceRow& document, const CustomFieldRow& field, const DocumentShape& shape) {
  Referenced r;
  // A stock entry for the field wins even when its item list is empty; the field's plain value is
  // then not looked at.
  if (const StockableRelationshipValue* stock = stockValueOf(document, field.id)) {
    r.fromStock = true;
    // An item without an id stays in the list as an empty entry: resolveKeys turns it into
    // kNoName, and referencedIds passes over it.
    for (const RelatedItemWithValue& item : stock->items) r.ids << item.instanceId;
    return r;
  }
  const QString value = shape.layoutOf(document).valueOf(document.fieldValues, field.id);
  for (qint64 id : parseIdList(value)) r.ids << id;
  return r;
}

}  // namespace

qint64 ReportGroup::totalEntrada() const { return sumOf(transactions, TransactionType::entrada); }
qint64 ReportGroup::totalSaida() const { return sumOf(transactions, TransactionType::saida); }

QStringList ReportGroup::extraFields() const {
  if (!linkedRecord) return {};
  QStringList values;
  for (const QString& v : linkedRecord->fieldValues)
    if (!v.trimmed().isEmpty()) values << v.trimmed();
  // Blanks are dropped before counting: the values A, blank, B, C, D, E give B, C, D.
  return values.size() >= 2 ? values.mid(1, 3) : QStringList{};
}

QList<qint64> parseIdList(const QString& text) {
  QList<qint64> ids;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  // A bare 42 is not an array and goes on to the plain number parse below.
  if (error.error == QJsonParseError::NoError && doc.isArray()) {
    for (const QJsonValue& v : doc.array()) {
      bool ok = false;
      const qint64 id = v.isDouble() ? v.toInteger(-1) : v.toString().trimmed().toLongLong(&ok);
      // Numbers must be whole and texts must parse completely: [7, "8", 2.5, "x"] gives 7 and 8.
      // For 2.5 toInteger() falls back to 0, which differs from 2.5, so the entry is dropped.
      // Repeated ids are kept.
      if (v.isDouble() ? v.toDouble() == double(v.toInteger()) : ok) ids << id;
    }
    return ids;
  }
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  if (ok) ids << id;
  return ids;
}

QString fieldReportDisplayName(const EntityInstanceRow& record) {
  for (const QString& v : record.fieldValues)
    if (!v.trimmed().isEmpty()) return v.trimmed();
  if (record.documentNumber) return u"#"_s + QString::number(*record.documentNumber);
  return u"ID "_s + QString::number(record.id);
}

// The layout is built per document, not once per type, because the set of fields stored as stock
// lists comes from the document itself.
ValueLayout DocumentShape::layoutOf(const EntityInstanceRow& document) const {
  QSet<qint64> stored;
  for (const StockableRelationshipValue& v : document.stockableRelationshipValues)
    if (v.fieldId) stored.insert(*v.fieldId);
  return ValueLayout::build(type.customFields, hasStockByType, stored);
}

QList<TransactionRow> fieldReportTransactions(const QList<TransactionRow>& transactions,
                                             const QHash<qint64, qint64>& typeOfDocument, qint64 typeId,
                                             std::optional<QDate> from, std::optional<QDate> to) {
  QList<TransactionRow> kept;
  for (const TransactionRow& t : transactions) {
    // A document missing from the map gets -1, which relies on no type having that id; its
    // transactions are dropped, like those without a source document.
    if (!t.sourceDocumentId || typeOfDocument.value(*t.sourceDocumentId, -1) != typeId) continue;
    const QDate date = t.effectiveDate();
    if ((from && date < *from) || (to && date > *to)) continue;
    kept << t;
  }
  return kept;
}

QSet<qint64> referencedIds(const QList<EntityInstanceRow>& documents, const CustomFieldRow& field,
                           const DocumentShape& shape) {
  QSet<qint64> ids;
  // A value such as "12" in another kind of field is text, not a record id, so it must not be
  // collected.
  if (field.type != FieldType::relacionamento) return ids;
  for (const EntityInstanceRow& doc : documents)
    for (const auto& id : referencedBy(doc, field, shape).ids)
      if (id) ids.insert(*id);
  return ids;
}

QList<GroupKey> resolveKeys(const std::optional<EntityInstanceRow>& document, const CustomFieldRow& field,
                            const DocumentShape& shape, const QHash<qint64, EntityInstanceRow>& referenced) {
  if (!document) return {GroupKey{kNoLink, std::nullopt}};
  if (field.type != FieldType::relacionamento) {
    const QString value = shape.layoutOf(*document).valueOf(document->fieldValues, field.id);
    return {GroupKey{value.isEmpty() ? kNotInformed : value, std::nullopt}};
  }
  QList<GroupKey> keys;
  const Referenced r = referencedBy(*document, field, shape);
  for (const auto& id : r.ids) {
    if (!id) {
      keys << GroupKey{kNoName, std::nullopt};
      continue;
    }
    const auto record = referenced.constFind(*id);
    // A referenced record that was not handed in still gets a key of its own: id 42 becomes "ID
    // 42", without a linked record.
    if (record != referenced.cend()) keys << GroupKey{fieldReportDisplayName(*record), *record};
    else keys << GroupKey{u"ID "_s + QString::number(*id), std::nullopt};
  }
  if (keys.isEmpty()) keys << GroupKey{kNotInformed, std::nullopt};
  return keys;
}

FieldReportResult groupByField(const QList<TransactionRow>& kept, const QHash<qint64, EntityInstanceRow>& documents,
                               const CustomFieldRow& field, const DocumentShape& shape,
                               const QHash<qint64, EntityInstanceRow>& referenced) {
  FieldReportResult result;
  QList<ReportGroup> groups;
  // Holds positions in groups rather than pointers, since appending a group can move the others in
  // memory.
  QHash<QString, qsizetype> index;
  for (const TransactionRow& t : kept) {
    std::optional<EntityInstanceRow> document;
    if (t.sourceDocumentId && documents.contains(*t.sourceDocumentId)) document = documents.value(*t.sourceDocumentId);
    const QList<GroupKey> keys = resolveKeys(document, field, shape, referenced);
    // Keys are counted before equal labels are merged, so a document listing one record twice sets
    // the flag too.
    if (keys.size() > 1) result.hasMultiItems = true;
    QSet<QString> joined;
    for (const GroupKey& key : keys) {
      auto it = index.constFind(key.label);
      if (it == index.cend()) {
        it = index.insert(key.label, groups.size());
        groups << ReportGroup{key.label, {}, std::nullopt};
      }
      // The reference is taken after the append above, which could otherwise leave it dangling.
      ReportGroup& group = groups[*it];
      // Groups are joined by label alone, so records that share a display name share a group, and
      // the last one seen supplies the linked record.
      if (key.linkedRecord) group.linkedRecord = key.linkedRecord;
      // The same record twice in one document still puts the transaction in its group once.
      if (!joined.contains(key.label)) {
        joined.insert(key.label);
        group.transactions << t;
      }
    }
  }
  // The order follows turnover, not balance: 100 in and 80 out (180) comes before 150 in alone.
  // Being stable, the sort leaves equal groups in order of first appearance.
  std::stable_sort(groups.begin(), groups.end(), [](const ReportGroup& a, const ReportGroup& b) {
    return a.totalEntrada() + a.totalSaida() > b.totalEntrada() + b.totalSaida();
  });
  QSet<qint64> counted;
  for (const ReportGroup& g : groups)
    for (const TransactionRow& t : g.transactions) {
      // A transaction of 100 that sits in two groups adds 100 to each group's total but only 100
      // to the result.
      if (counted.contains(t.id)) continue;
      counted.insert(t.id);
      ++result.transactionCount;
      if (t.type == TransactionType::entrada) result.totalEntrada = money::addCents(result.totalEntrada, t.amountCents);
      else if (t.type == TransactionType::saida) result.totalSaida = money::addCents(result.totalSaida, t.amountCents);
    }
  result.groups = groups;
  return result;
}

}  // namespace brivanta::report
