#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "models/custom_entity.h"
#include "models/custom_field.h"
#include "models/rows/record_rows.h"
#include "models/tag.h"

namespace brivanta::record_editor {

// The names of the address block's parts; fields are recognised by name alone.
bool isAddressFieldName(const QString& name);

// What the editor derives from one load of its record type: fields, slots and the lists the
// list and the form read. Built once per load, never per keystroke.
struct RecordTypeInfo {
  CustomEntity type;                       // id, name, template type, sigla, flags, field order
  std::optional<CustomEntityRow> row;      // the `custom_entities` row as read; none before a read
  QList<CustomField> fields;               // ascending id
  QList<Tag> tags;                         // as read
  QHash<qint64, bool> referencedHasStock;  // has_stock of linked types
  QList<qint64> sortedFieldIds;            // every field, ascending
  QList<qint64> slotFieldIds;              // ascending, without the stockable fields
  QList<qint64> displayOrderFieldIds;      // form order, address block expanded
  QList<qint64> imageFieldIds;
  QList<CustomField> filterableFields;
  std::optional<qint64> clientFieldId;

  // Fills the derived lists from `type`, `fields` and `referencedHasStock`.
  void derive();

  const CustomField* field(qint64 id) const;
  std::optional<int> slotOf(qint64 fieldId) const;
  bool isFieldStockable(const CustomField& field) const;
  bool isDocument() const { return type.isDocument(); }
  QString workspaceId() const { return row ? row->workspaceId.value_or(QString()) : QString(); }

 private:
  QHash<qint64, int> m_fieldIndex;
  QHash<qint64, int> m_slotIndex;
};

// The relationship types whose `has_stock` decides the slots.
QList<qint64> referencedTypeIds(const QList<CustomField>& fields);

}  // namespace brivanta::record_editor
