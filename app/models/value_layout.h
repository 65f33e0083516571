#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/custom_field.h"
#include "models/rows/record_rows.h"

namespace brivanta {

// What the value layout needs to know of a field.
struct LayoutField {
  qint64 id = 0;
  bool isRelationship = false;
  bool isMultiple = false;
  std::optional<qint64> referencedEntityId;
};

// The positional layout of `entity_instances.field_values`: the type's fields sorted by
// ascending id, less the stockable ones (multiple relationships to a stock-keeping type),
// each hold one slot. Display order plays no part. The one computation of the layout: the
// gateway, the editor models and FieldValueIndex all build it here.
class ValueLayout {
 public:
  ValueLayout() = default;

  // `hasStockByType` gives `has_stock` of linked types; a type missing from it keeps no stock.
  // `storedAsStockable`: fields a record holds in its stockable values; a record is read the
  // way it was written, even after its linked type stopped keeping stock. `Field` is either
  // field model or LayoutField; layoutField is the one conversion.
  template <typename Field>
  static ValueLayout build(const QList<Field>& fields, const QHash<qint64, bool>& hasStockByType,
                           const QSet<qint64>& storedAsStockable = {}) {
    return fromLayoutFields(layoutFields(fields), hasStockByType, storedAsStockable);
  }

  // The stockable rule: a multiple relationship whose linked type keeps stock (or that the
  // record stored as stockable).
  static bool isStockableField(const LayoutField& field, const QHash<qint64, bool>& hasStockByType,
                               const QSet<qint64>& storedAsStockable = {});

  // The types whose `has_stock` decides the layout: those linked by multiple relationships.
  template <typename Field>
  static QSet<qint64> linkedTypesToCheck(const QList<Field>& fields) {
    return linkedTypesOf(layoutFields(fields));
  }

  static LayoutField layoutField(const LayoutField& field) { return field; }
  static LayoutField layoutField(const CustomField& field);
  static LayoutField layoutField(const CustomFieldRow& field);
  template <typename Field>
  static QList<LayoutField> layoutFields(const QList<Field>& fields) {
    QList<LayoutField> plain;
    plain.reserve(fields.size());
    for (const Field& f : fields) plain << layoutField(f);
    return plain;
  }

  int slotCount() const { return static_cast<int>(m_slotFieldIds.size()); }
  std::optional<int> slotOf(qint64 fieldId) const;
  bool isStockable(qint64 fieldId) const { return m_stockableFieldIds.contains(fieldId); }
  // Ascending ids of the fields holding slots, and of the stockable ones.
  const QList<qint64>& slotFieldIds() const { return m_slotFieldIds; }
  const QList<qint64>& stockableFieldIds() const { return m_stockableFieldIds; }

  // The text of a slot; a slot beyond the end of the list reads as empty text.
  static QString valueAt(const QStringList& values, int slot);
  QString valueOf(const QStringList& values, qint64 fieldId) const;
  // The slots that deleting these fields frees, ascending; stockable or unknown ids free none.
  QList<int> slotsOf(const QList<qint64>& fieldIds) const;

 private:
  static ValueLayout fromLayoutFields(const QList<LayoutField>& fields, const QHash<qint64, bool>& hasStockByType,
                                      const QSet<qint64>& storedAsStockable);
  static QSet<qint64> linkedTypesOf(const QList<LayoutField>& fields);

  QList<qint64> m_slotFieldIds;
  QList<qint64> m_stockableFieldIds;
};

// The client field of a record type: the first field, in ascending id order, that is a single
// `relacionamento` linked to the client type by id (or, in the editor, by name).
std::optional<qint64> clientFieldId(const QList<CustomField>& fields, std::optional<qint64> clientTypeId,
                                    const std::optional<QString>& clientTypeName = std::nullopt);
std::optional<qint64> clientFieldId(const QList<CustomFieldRow>& fields, qint64 clientTypeId);

// `client_instance_id` from the text at the client field's slot: a trimmed decimal integer,
// or nothing when empty or not a number.
std::optional<qint64> clientInstanceIdFromText(const QString& text);

}  // namespace brivanta
