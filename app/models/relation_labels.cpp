/*
 * Turns linked records, units and quantities into the texts shown for them, and reads typed
 * quantities back. Values pass through entryText before simpleLabel joins them, while documents
 * take their prefix and number format from the record label functions. clientSlot finds where a
 * record keeps its client, given the stock field ids that stockableFieldIdsOf collects from that
 * same record.
 */
#include "models/relation_labels.h"

#include <cmath>

#include <algorithm>

#include "models/json_read.h"
#include "models/record_label.h"
#include "models/value_layout.h"
#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::relations {

QString entryText(const QJsonValue& entry) {
  if (entry.isString()) return entry.toString().trimmed();
  if (entry.isDouble()) {
    if (json::isWholeNumber(entry)) return QString::number(entry.toInteger());
    // 17 significant digits are enough for the text to read back as the same double.
    return QString::number(entry.toDouble(), 'g', 17);
  }
  if (entry.isBool()) return entry.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

QString simpleLabel(const QJsonArray& values, qint64 id, const QString& fallback) {
  QStringList texts;
  // Only the first three count.
  for (qsizetype i = 0; i < 3 && i < values.size(); ++i) texts << entryText(values.at(i));
  return simpleLabel(texts, id, fallback);
}

QString simpleLabel(const QStringList& values, qint64 id, const QString& fallback) {
  const QString first = values.isEmpty() ? QString() : values.at(0);
  // An empty first value decides alone: the fallback is used even when the second or third value
  // has text. Otherwise "Ana", "", "Recife" gives "Ana · Recife".
  if (first.isEmpty()) return fallback + QString::number(id);
  for (int i = 1; i <= 2 && i < values.size(); ++i) {
    const QString& next = values.at(i);
    if (!next.isEmpty()) return first + QStringLiteral(" · ") + next;
  }
  return first;
}

QString documentBaseLabel(const EntityInstanceRow& record, const CustomEntityRow& type) {
  const QString prefix = documentPrefix(type.sigla.value_or(QString()), type.name);
  if (record.documentNumber) return documentLabel(prefix, *record.documentNumber);
  // Trimmed before the test, so a first value of only spaces falls through to "#" and the id.
  const QString first = record.fieldValues.isEmpty() ? QString() : record.fieldValues.first().trimmed();
  if (!first.isEmpty()) return first;
  return QLatin1Char('#') + QString::number(record.id);
}

std::optional<int> clientSlot(const QList<CustomFieldRow>& typeFields, qint64 clientTypeId,
                              const QSet<qint64>& stockableFieldIds) {
  QList<LayoutField> fields;
  for (const CustomFieldRow& f : typeFields)
    fields << LayoutField{f.id, f.type == FieldType::relacionamento, f.isMultiple(), f.referencedEntityId};
  // Sorting by id makes the choice independent of the order the rows arrive in: if fields 9 and 4
  // both point singly at the client type, field 4 is taken. A field with no referenced type never
  // matches.
  std::sort(fields.begin(), fields.end(), [](const LayoutField& a, const LayoutField& b) { return a.id < b.id; });
  const auto client = std::find_if(fields.begin(), fields.end(), [&](const LayoutField& f) {
    return f.isRelationship && !f.isMultiple && f.referencedEntityId == clientTypeId;
  });
  if (client == fields.end()) return std::nullopt;
  return ValueLayout::build(fields, {}, stockableFieldIds).slotOf(client->id);
}

QSet<qint64> stockableFieldIdsOf(const EntityInstanceRow& record) {
  QSet<qint64> ids;
  // Entries without a field id are skipped, and repeated ids collapse in the set.
  for (const StockableRelationshipValue& v : record.stockableRelationshipValues)
    if (v.fieldId) ids.insert(*v.fieldId);
  return ids;
}

QString removedLabel(qint64 id) { return QLatin1Char('#') + QString::number(id) + QStringLiteral(" (removido)"); }

QString shortUnit(const QString& unit) {
  const QString text = unit.trimmed();
  if (text.isEmpty()) return QStringLiteral("un");
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
  // In "Quilograma (kg)" the brackets are at 11 and 14, so two characters from 12 are taken, with
  // their case kept. Without a closing bracket after the opening one, close is -1 and the first
  // word in lower case is used instead.
  if (close > open) return text.mid(open + 1, close - open - 1);
  return text.section(QLatin1Char(' '), 0, 0).toLower();
}

QString quantityText(double quantity) { return numbers::editingText(numbers::Kind::Quantity, numbers::unitsOf(numbers::Kind::Quantity, quantity)); }

QString stockText(double quantity) { return numbers::formatQuantity(quantity); }

QString centsText(qint64 cents) { return money::formatCurrency(cents); }

std::optional<double> typedQuantity(const QString& text) {
  const numbers::Reading typed = numbers::readTyped(numbers::Kind::Quantity, text);
  // A refused text gives no value, so callers can tell it from an empty one, which reads as 0.
  if (typed.refused()) return std::nullopt;
  return numbers::valueOf(numbers::Kind::Quantity, typed.units.value_or(0));
}

// Both lists are taken by value because they are sorted here; the caller's order is untouched. 3,
// 1, 3 matches 3, 3, 1 but not 3, 1, 1.
bool sameMultiset(QList<qint64> a, QList<qint64> b) {
  if (a.size() != b.size()) return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

}  // namespace brivanta::relations
