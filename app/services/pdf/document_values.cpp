/*
 * Decodes the positional value list of a record into texts by field id and turns them into what a
 * document prints. Records fetched for the document are put in with cacheRecord first; names of
 * related records are then found among them by id. Display goes back and forth between a field's
 * text and a record's name, since a record is named by one of its fields and that field may point
 * at another record. A set of the ids being named travels along this recursion and ends loops.
 */
#include "services/pdf/document_values.h"

#include <algorithm>

#include "services/pdf/pdf_format.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta::pdf {

namespace {

// Surrounding spaces are allowed, so " 5" reads as 5; empty text or text with other characters
// gives no id.
std::optional<qint64> readId(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString idName(qint64 id) { return QStringLiteral("#") + QString::number(id); }

const QString kEmpty = QStringLiteral("--");

}  // namespace

void DocumentValues::clear() {
  m_records.clear();
  m_valueMaps.clear();
}

// The decoded map belongs to the earlier copy of the record, so it is dropped and built again on
// the next read.
void DocumentValues::cacheRecord(const EntityInstanceRow& record) {
  m_records.insert(record.id, record);
  m_valueMaps.remove(record.id);
}

// The pointer leads into the hash, so use it before the next cacheRecord or clear.
const EntityInstanceRow* DocumentValues::cachedRecord(qint64 id) const {
  const auto it = m_records.constFind(id);
  return it == m_records.cend() ? nullptr : &*it;
}

QSet<qint64> DocumentValues::stockableIds(const EntityInstanceRow& record) {
  QSet<qint64> ids;
  for (const StockableRelationshipValue& v : record.stockableRelationshipValues)
    if (v.fieldId) ids.insert(*v.fieldId);
  return ids;
}

// Fields 9, 4 and 7 with 7 stockable leave 4, 9: field 9 has slot 1 and field 7 gets -1.
int DocumentValues::fieldIndexInOrder(const QList<CustomFieldRow>& fields, const QSet<qint64>& stockable,
                                      qint64 fieldId) {
  QList<qint64> ids;
  for (const CustomFieldRow& f : fields)
    if (!stockable.contains(f.id)) ids << f.id;
  std::sort(ids.begin(), ids.end());
  return int(ids.indexOf(fieldId));
}

// Maps are kept by record id alone, so a changed record with a known id must go through
// cacheRecord or it reads the old values. The reference holds only until another map is inserted.
const QHash<qint64, QString>& DocumentValues::valueMap(const EntityInstanceRow& record) const {
  auto it = m_valueMaps.find(record.id);
  if (it != m_valueMaps.end()) return *it;
  QHash<qint64, QString> map;
  if (record.customEntity) {
    const QSet<qint64> stockable = stockableIds(record);
    QList<qint64> ids;
    for (const CustomFieldRow& f : record.customEntity->customFields)
      if (!stockable.contains(f.id)) ids << f.id;
    std::sort(ids.begin(), ids.end());
    // Stops at the shorter list: a field without a value gets no entry and later reads as empty
    // text.
    for (int i = 0; i < ids.size() && i < record.fieldValues.size(); ++i) map.insert(ids[i], record.fieldValues[i]);
  }
  return *m_valueMaps.insert(record.id, map);
}

QString DocumentValues::valueForField(const EntityInstanceRow& record, const CustomFieldRow& field, bool raw) const {
  const QString stored = valueMap(record).value(field.id);
  if (raw) return stored;
  const ValueFormat format = fieldKind(field.type).format;
  if (format == ValueFormat::money) return money::formatCurrency(money::readStoredCents(stored));
  if (format == ValueFormat::discount || format == ValueFormat::surcharge) {
    const money::Adjustment a =
        format == ValueFormat::surcharge ? money::readSurchargeText(stored) : money::readDiscountText(stored);
    return a.isPercent ? money::formatPercent(a.percent, 4) : money::formatCurrency(a.amount.cents());
  }
  if (format == ValueFormat::date) return formatDate(stored);
  return stored;  // relationship ids as stored: fieldDisplay names them
}

QString DocumentValues::fieldDisplay(const EntityInstanceRow& record, const CustomFieldRow& field) const {
  QSet<qint64> visiting;
  return fieldDisplayImpl(record, field, visiting);
}

QString DocumentValues::displayName(const EntityInstanceRow& record) const {
  QSet<qint64> visiting;
  return displayNameImpl(record, visiting);
}

// A record that is not cached, or whose name is already being worked out further up the call
// chain, is shown by its id.
QString DocumentValues::nameOfId(qint64 id, QSet<qint64>& visiting) const {
  const EntityInstanceRow* target = cachedRecord(id);
  if (!target || visiting.contains(id)) return idName(id);
  return displayNameImpl(*target, visiting);
}

QString DocumentValues::fieldDisplayImpl(const EntityInstanceRow& record, const CustomFieldRow& field,
                                         QSet<qint64>& visiting) const {
  if (fieldKind(field.type).format != ValueFormat::records) return valueForField(record, field);
  const QString stored = valueForField(record, field, true);
  if (field.isMultiple()) {
    QStringList names;
    for (qint64 id : parseIds(stored)) names << nameOfId(id, visiting);
    return names.isEmpty() ? kEmpty : names.join(QStringLiteral(", "));
  }
  const auto id = readId(stored);
  // A single relationship whose text is not a number is printed as it is stored.
  if (!id) return stored.isEmpty() ? kEmpty : stored;
  return nameOfId(*id, visiting);
}

QString DocumentValues::displayNameImpl(const EntityInstanceRow& record, QSet<qint64>& visiting) const {
  if (!record.customEntity || record.customEntity->customFields.isEmpty()) return idName(record.id);
  const QList<CustomFieldRow>& fields = record.customEntity->customFields;
  const auto identifier =
      std::find_if(fields.cbegin(), fields.cend(), [](const CustomFieldRow& f) { return f.isIdentifier; });
  const CustomFieldRow& field = identifier != fields.cend() ? *identifier : fields.first();
  // The id is in the set only while this record is being named, so a record listed twice side by
  // side keeps its name both times. If 5 is named by 8 and 8 by 5, naming 5 ends in "#5".
  visiting.insert(record.id);
  QString name = fieldDisplayImpl(record, field, visiting);
  visiting.remove(record.id);
  return name;
}

QList<qint64> DocumentValues::parseIds(const QString& stored) {
  QString text = stored;
  text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  QList<qint64> ids;
  for (const QString& piece : text.split(QLatin1Char(',')))
    if (const auto id = readId(piece)) ids << *id;
  return ids;
}

// Ids come in the type's field order and repeats are kept. A multiple field counts only when its
// text starts with "[".
QList<qint64> DocumentValues::referencedIds(const EntityInstanceRow& record, bool includeMultiple) const {
  QList<qint64> ids;
  if (!record.customEntity) return ids;
  const QSet<qint64> stockable = stockableIds(record);
  for (const CustomFieldRow& f : record.customEntity->customFields) {
    if (f.type != FieldType::relacionamento || stockable.contains(f.id)) continue;
    const QString stored = valueForField(record, f, true);
    if (!f.isMultiple()) {
      if (const auto id = readId(stored)) ids << *id;
    } else if (includeMultiple && stored.trimmed().startsWith(QLatin1Char('['))) {
      ids << parseIds(stored);
    }
  }
  return ids;
}

}  // namespace brivanta::pdf
