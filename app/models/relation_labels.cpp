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
  if (first.isEmpty()) return fallback + QString::number(id);
  for (int i = 1; i <= 2 && i < values.size(); ++i) {
    const QString& next = values.at(i);
    if (!next.isEmpty()) return first + QStringLiteral(" · ") + next;
  }
  return first;
}

QString documentBaseLabel(const QJsonObject& record, const QJsonObject& type) {
  const QString prefix =
      documentPrefix(type.value(QLatin1String("sigla")).toString(), type.value(QLatin1String("name")).toString());
  const QJsonValue number = record.value(QLatin1String("document_number"));
  if (number.isDouble()) return documentLabel(prefix, json::toInt64(number));
  const QJsonArray values = record.value(QLatin1String("field_values")).toArray();
  const QString first = values.isEmpty() ? QString() : entryText(values.at(0));
  if (!first.isEmpty()) return first;
  return QLatin1Char('#') + QString::number(json::toInt64(record.value(QLatin1String("id"))));
}

std::optional<int> clientSlot(const QJsonArray& typeFields, qint64 clientTypeId,
                              const QSet<qint64>& stockableFieldIds) {
  QList<LayoutField> fields;
  for (const QJsonValue& v : typeFields) {
    const QJsonObject f = v.toObject();
    LayoutField field;
    field.id = json::toInt64(f.value(QLatin1String("id")));
    field.isRelationship = f.value(QLatin1String("type")).toString() == QLatin1String("relacionamento");
    field.isMultiple = f.value(QLatin1String("selection_type")).toString() == QLatin1String("multipla");
    const QJsonValue ref = f.value(QLatin1String("referenced_entity_id"));
    if (ref.isDouble()) field.referencedEntityId = json::toInt64(ref);
    fields << field;
  }
  std::sort(fields.begin(), fields.end(), [](const LayoutField& a, const LayoutField& b) { return a.id < b.id; });
  const auto client = std::find_if(fields.begin(), fields.end(), [&](const LayoutField& f) {
    return f.isRelationship && !f.isMultiple && f.referencedEntityId == clientTypeId;
  });
  if (client == fields.end()) return std::nullopt;
  return ValueLayout::build(fields, {}, stockableFieldIds).slotOf(client->id);
}

QSet<qint64> stockableFieldIdsOf(const QJsonObject& record) {
  QSet<qint64> ids;
  for (const QJsonValue& v : record.value(QLatin1String("stockable_relationship_values")).toArray()) {
    const QJsonValue id = v.toObject().value(QLatin1String("fieldId"));
    if (id.isDouble()) ids.insert(json::toInt64(id));
  }
  return ids;
}

QString removedLabel(qint64 id) { return QLatin1Char('#') + QString::number(id) + QStringLiteral(" (removido)"); }

QString shortUnit(const QString& unit) {
  const QString text = unit.trimmed();
  if (text.isEmpty()) return QStringLiteral("un");
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
  if (close > open) return text.mid(open + 1, close - open - 1);
  return text.section(QLatin1Char(' '), 0, 0).toLower();
}

QString quantityText(double quantity) { return numbers::editingText(numbers::Kind::Quantity, numbers::unitsOf(numbers::Kind::Quantity, quantity)); }

QString stockText(double quantity) { return numbers::formatQuantity(quantity); }

QString centsText(qint64 cents) { return money::formatCurrency(cents); }

std::optional<double> typedQuantity(const QString& text) {
  const numbers::Reading typed = numbers::readTyped(numbers::Kind::Quantity, text);
  if (typed.refused()) return std::nullopt;
  return numbers::valueOf(numbers::Kind::Quantity, typed.units.value_or(0));
}

bool sameMultiset(QList<qint64> a, QList<qint64> b) {
  if (a.size() != b.size()) return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

}  // namespace brivanta::relations
