#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/record_rows.h"

// Texts the relationship fields and pickers show for linked records, and the readings of the
// stock items field. Pure functions over backend rows.
namespace brivanta::relations {

// A value entry as text, trimmed (numbers in their plain form; anything else empty).
QString entryText(const QJsonValue& entry);

// The first value, then " · " and the first non-empty of the next two; `fallback` followed by
// the id when the first value is empty ("Registro #" for labels, "#" for chips).
QString simpleLabel(const QJsonArray& values, qint64 id, const QString& fallback);
// The same over values already read as text (entryText).
QString simpleLabel(const QStringList& values, qint64 id, const QString& fallback);

// The label of a document without its client: prefix ("sigla", else name, else "DOC"), "-"
// and the number padded to three digits; without a number its first value, else "#" and id.
QString documentBaseLabel(const EntityInstanceRow& record, const CustomEntityRow& type);

// The slot of the type's client field (the first single relationship to `clientTypeId`,
// ascending id) in the record's value layout, from the type's fields and the field ids the
// record keeps as stock items.
std::optional<int> clientSlot(const QList<CustomFieldRow>& typeFields, qint64 clientTypeId,
                              const QSet<qint64>& stockableFieldIds);

// The field ids a record lists in its `stockable_relationship_values`.
QSet<qint64> stockableFieldIdsOf(const EntityInstanceRow& record);

// "#5 (removido)": a linked record that no longer exists.
QString removedLabel(qint64 id);

// "kg" from "Quilograma (kg)", "caixa" from "Caixa grande", "un" when empty.
QString shortUnit(const QString& unit);
// A quantity as its input holds it: "1", "2,5", "1234,567" (numbers::editingText).
QString quantityText(double quantity);
// A stock figure as the user reads it: "12,345", "12.345" for twelve thousand.
QString stockText(double quantity);
// "R$", a no-break space and the pt_BR amount: "R$ 1.234,50".
QString centsText(qint64 cents);
// A typed quantity by the quantity input rule; empty text is 0; none when the rule refuses it.
std::optional<double> typedQuantity(const QString& text);

// The same ids the same number of times, in any order.
bool sameMultiset(QList<qint64> a, QList<qint64> b);

}  // namespace brivanta::relations
