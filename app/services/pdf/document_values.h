#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"

namespace brivanta::pdf {

// A related record printed as a card of the fields section: one per (relationship field,
// record), with the related type's fields chosen for it, in the type's field order.
struct RelatedItemForPdf {
  qint64 fieldId = 0;
  QString title;
  EntityInstanceRow instance;
  QList<CustomFieldRow> fields;
};

// Reads the stored values of records and shows them as a document prints them. Holds the
// related records fetched for one document and each record's decoded value map, so every
// section reads a record once.
class DocumentValues {
 public:
  void clear();
  void cacheRecord(const EntityInstanceRow& record);
  const EntityInstanceRow* cachedRecord(qint64 id) const;
  bool isCached(qint64 id) const { return m_records.contains(id); }
  int cachedCount() const { return int(m_records.size()); }

  // The slot of a field in the record's values: the type's field ids less those of the
  // record's own stockable values, ascending; -1 when the field holds none.
  static int fieldIndexInOrder(const QList<CustomFieldRow>& fields, const QSet<qint64>& stockableIds, qint64 fieldId);
  static QSet<qint64> stockableIds(const EntityInstanceRow& record);

  // The stored text (raw) or its printed form: money in reais, dates as dd/MM/yyyy.
  QString valueForField(const EntityInstanceRow& record, const CustomFieldRow& field, bool raw = false) const;
  // Relationship values become the names of the records they point at ("#" and the id when
  // that record was not fetched); "--" stands for an empty relationship.
  QString fieldDisplay(const EntityInstanceRow& record, const CustomFieldRow& field) const;
  // The display of the type's first identifier field (else its first field); "#" and the id
  // when the record carries no type or the type no fields. Identifier relationships that
  // lead back to a record already being named stop at "#" and its id.
  QString displayName(const EntityInstanceRow& record) const;

  // Ids a record's relationship fields name: singles, then multiples that are not stockable.
  // `includeMultiple` false keeps the singles only.
  QList<qint64> referencedIds(const EntityInstanceRow& record, bool includeMultiple) const;

  // A relationship's stored text as ids: "[3, 5]" or "12"; unreadable pieces are dropped.
  static QList<qint64> parseIds(const QString& stored);

 private:
  const QHash<qint64, QString>& valueMap(const EntityInstanceRow& record) const;
  QString fieldDisplayImpl(const EntityInstanceRow& record, const CustomFieldRow& field, QSet<qint64>& visiting) const;
  QString displayNameImpl(const EntityInstanceRow& record, QSet<qint64>& visiting) const;
  QString nameOfId(qint64 id, QSet<qint64>& visiting) const;

  QHash<qint64, EntityInstanceRow> m_records;
  mutable QHash<qint64, QHash<qint64, QString>> m_valueMaps;
};

}  // namespace brivanta::pdf
