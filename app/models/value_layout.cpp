/*
 * Decides which fields of a type hold a slot in the positional value list, and reads values
 * through that decision. Both field models are first reduced to LayoutField, then split into slot
 * and stockable ids, and lookups go from field id to slot to text. Texts must be read with a
 * layout built from the same fields and stock flags they were written with, or they shift. The
 * client field helpers stand apart and work on field ids.
 */
#include "models/value_layout.h"

#include <algorithm>

namespace brivanta {

namespace {

bool isMultipleRelationship(const LayoutField& f) { return f.isRelationship && f.isMultiple; }

}  // namespace

bool ValueLayout::isStockableField(const LayoutField& f, const QHash<qint64, bool>& hasStockByType,
                                   const QSet<qint64>& storedAsStockable) {
  if (!isMultipleRelationship(f)) return false;
  // Checked before the stock flag, so a field stored as stockable stays so when its linked type is
  // missing from hasStockByType or has false there.
  if (storedAsStockable.contains(f.id)) return true;
  return f.referencedEntityId && hasStockByType.value(*f.referencedEntityId, false);
}

ValueLayout ValueLayout::fromLayoutFields(const QList<LayoutField>& fields, const QHash<qint64, bool>& hasStockByType,
                                          const QSet<qint64>& storedAsStockable) {
  QList<LayoutField> sorted = fields;
  // Both id lists come out ascending, which slotOf's binary search relies on. With fields 7, 3 and
  // 5 where 5 is stockable, field 3 gets slot 0 and field 7 gets slot 1.
  std::sort(sorted.begin(), sorted.end(), [](const LayoutField& a, const LayoutField& b) { return a.id < b.id; });
  ValueLayout layout;
  for (const LayoutField& f : sorted)
    (isStockableField(f, hasStockByType, storedAsStockable) ? layout.m_stockableFieldIds : layout.m_slotFieldIds)
        .append(f.id);
  return layout;
}

LayoutField ValueLayout::layoutField(const CustomField& f) {
  return LayoutField{f.id, f.type == FieldType::relacionamento, f.isMultiple(), f.referencedEntityId};
}

LayoutField ValueLayout::layoutField(const CustomFieldRow& f) {
  return LayoutField{f.id, f.type == FieldType::relacionamento, f.isMultiple(), f.referencedEntityId};
}

QSet<qint64> ValueLayout::linkedTypesOf(const QList<LayoutField>& fields) {
  QSet<qint64> ids;
  for (const LayoutField& f : fields)
    if (isMultipleRelationship(f) && f.referencedEntityId) ids.insert(*f.referencedEntityId);
  return ids;
}

std::optional<int> ValueLayout::slotOf(qint64 fieldId) const {
  const auto it = std::lower_bound(m_slotFieldIds.begin(), m_slotFieldIds.end(), fieldId);
  // lower_bound stops at the next larger id when fieldId has no slot, so without the equality test
  // a stockable or unknown field would read its neighbour's slot.
  if (it == m_slotFieldIds.end() || *it != fieldId) return std::nullopt;
  return static_cast<int>(it - m_slotFieldIds.begin());
}

QString ValueLayout::valueAt(const QStringList& values, int slot) {
  return slot >= 0 && slot < values.size() ? values.at(slot) : QString();
}

QString ValueLayout::valueOf(const QStringList& values, qint64 fieldId) const {
  const auto slot = slotOf(fieldId);
  return slot ? valueAt(values, *slot) : QString();
}

QList<int> ValueLayout::slotsOf(const QList<qint64>& fieldIds) const {
  QList<int> freed;
  for (qint64 id : fieldIds)
    if (const auto slot = slotOf(id); slot && !freed.contains(*slot)) freed << *slot;
  std::sort(freed.begin(), freed.end());
  return freed;
}

namespace {

template <typename Field, typename Matches>
std::optional<qint64> firstSingleRelationship(const QList<Field>& fields, Matches matches) {
  // Keeps the smallest matching id instead of stopping at the first match, so the result doesn't
  // depend on the order of the list.
  std::optional<qint64> found;
  for (const Field& f : fields)
    if (!f.isMultiple() && matches(f) && (!found || f.id < *found)) found = f.id;
  return found;
}

}  // namespace

std::optional<qint64> clientFieldId(const QList<CustomField>& fields, std::optional<qint64> clientTypeId,
                                    const std::optional<QString>& clientTypeName) {
  return firstSingleRelationship(fields, [&](const CustomField& f) {
    if (f.type != FieldType::relacionamento) return false;
    // Two empty optionals compare equal, so without the first test an unlinked relationship would
    // match when no client type is given.
    if (clientTypeId && f.referencedEntityId == clientTypeId) return true;
    return clientTypeName && f.referencedEntity == clientTypeName;
  });
}

std::optional<qint64> clientFieldId(const QList<CustomFieldRow>& fields, qint64 clientTypeId) {
  return firstSingleRelationship(fields, [&](const CustomFieldRow& f) {
    return f.type == FieldType::relacionamento && f.referencedEntityId == clientTypeId;
  });
}

std::optional<qint64> clientInstanceIdFromText(const QString& text) {
  bool ok = false;
  const qint64 id = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

}  // namespace brivanta
