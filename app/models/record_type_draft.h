#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

#include "models/custom_field.h"
#include "models/field_type.h"
#include "models/rows/record_rows.h"
#include "models/tag.h"

namespace brivanta {

// The stock block of a record type's layout (a service block when the type is a service).
struct LayoutStockBlock {
  friend bool operator==(const LayoutStockBlock&, const LayoutStockBlock&) { return true; }
};

// The address block: its fields in block order. They are stored but not listed in the
// display order, which holds the block's marker instead.
struct LayoutAddressBlock {
  QList<CustomField> fields;
};

// One entry of a record type's layout, in display order.
using LayoutItem = std::variant<CustomField, LayoutStockBlock, LayoutAddressBlock>;

// A record type as the designer saves it: its settings, its layout and its tags, with what
// the save removes. The records gateway writes it through the row forms below, so that the
// stored rows have one definition.
struct RecordTypeDraft {
  QString workspaceId;
  QString name;
  std::optional<QString> description;
  QString iconName;
  TemplateType templateType = TemplateType::entidade;
  bool hasStock = false;
  bool isService = false;
  std::optional<QString> sigla;
  EntityCategory entityCategory = EntityCategory::geral;
  // Written only when given: an edit that leaves them out keeps the stored ones.
  std::optional<QList<DocumentStatusRow>> documentStatuses;
  // The stored type's id when the save updates it.
  std::optional<qint64> existingId;
  // The key of the designer's create of this type (a fresh one when empty): a save sent again
  // after a lost answer finds the type and the fields the first one made and writes to them.
  QString clientKey;
  QList<LayoutItem> layoutItems;
  QList<qint64> fieldIdsToDelete;
  QList<Tag> tags;
  QList<qint64> tagIdsToDelete;
  // Renamed document statuses, stored name -> new name: the type's records move with them.
  QList<std::pair<QString, QString>> statusRenames;

  // The `custom_entities` columns a save writes. system_code, is_deletable,
  // next_document_number and field_order are not among them: an update keeps the first
  // three, a new type takes the backend's defaults, and the order needs the fields' ids.
  QJsonObject typeRow() const;
  // A `tags` row of this type.
  QJsonObject tagRow(qint64 typeId, const Tag& tag) const;
  // The fields to write, in layout order, address fields included (with only the settings
  // an address field keeps).
  QList<CustomField> fieldsToWrite() const;
  // `field_order` from the ids fieldsToWrite's fields received, in the same order: each listed
  // field's id, -1 for the stock block, -2 for the address block.
  QJsonArray fieldOrder(const QList<qint64>& writtenFieldIds) const;
};

// A `custom_fields` row of the type `typeId` holding `field`'s settings.
QJsonObject customFieldRow(qint64 typeId, const CustomField& field);

// What an address field keeps when stored: its name, kind and the two flags.
CustomField addressBlockField(const CustomField& field);

}  // namespace brivanta
