/*
 * Turns a record type draft into the JSON rows a save stores. The type row and its fields come
 * first, because tagRow and customFieldRow need the type's id and fieldOrder needs the ids the
 * written fields received. fieldsToWrite and fieldOrder walk the same layoutItems in the same
 * order, so a change to one walk must be made in the other.
 */
#include "models/record_type_draft.h"

#include "models/custom_entity.h"
#include "models/json_read.h"

namespace brivanta {

using namespace Qt::StringLiterals;

QJsonObject RecordTypeDraft::typeRow() const {
  QJsonObject row{
      {u"workspace_id"_s, workspaceId},
      {u"name"_s, name},
      {u"description"_s, json::orNull(description)},
      {u"icon_name"_s, iconName},
      {u"template_type"_s, templateTypeName(templateType)},
      {u"has_stock"_s, hasStock},
      {u"is_service"_s, isService},
      {u"sigla"_s, json::orNull(sigla)},
      {u"entity_category"_s, entityCategoryName(entityCategory)},
  };
  // An absent list leaves the key out of the row; an empty list is still written, as an empty
  // array.
  if (documentStatuses) {
    QJsonArray statuses;
    for (const DocumentStatusRow& s : *documentStatuses) statuses.append(s.toJson());
    row.insert(u"document_statuses"_s, statuses);
  }
  return row;
}

QJsonObject RecordTypeDraft::tagRow(qint64 typeId, const Tag& tag) const {
  return QJsonObject{
      {u"entity_id"_s, typeId},       {u"workspace_id"_s, workspaceId},
      {u"name"_s, tag.name},          {u"color_value"_s, static_cast<qint64>(tag.colorValue)},
      {u"icon_name"_s, tag.iconName},
  };
}

QList<CustomField> RecordTypeDraft::fieldsToWrite() const {
  QList<CustomField> out;
  for (const LayoutItem& item : layoutItems) {
    if (const auto* field = std::get_if<CustomField>(&item)) out.append(*field);
    else if (const auto* block = std::get_if<LayoutAddressBlock>(&item))
      for (const CustomField& f : block->fields) out.append(addressBlockField(f));
  }
  return out;
}

QJsonArray RecordTypeDraft::fieldOrder(const QList<qint64>& writtenFieldIds) const {
  QJsonArray order;
  // Index of the next unread id. With the layout field, address block of 3, stock block, field and
  // the ids 10 to 14, the order is 10, address marker, stock marker, 14: the block's ids 11 to 13
  // are stepped over, not listed.
  qsizetype next = 0;
  for (const LayoutItem& item : layoutItems) {
    if (std::holds_alternative<LayoutStockBlock>(item)) {
      order.append(kStockBlockOrderId);
    } else if (const auto* block = std::get_if<LayoutAddressBlock>(&item)) {
      order.append(kAddressBlockOrderId);
      next += block->fields.size();
    } else if (next < writtenFieldIds.size()) {
      order.append(writtenFieldIds.at(next++));
    }
  }
  return order;
}

// The field's own id is not in the row, and absent options become an empty array, not null.
QJsonObject customFieldRow(qint64 typeId, const CustomField& f) {
  return QJsonObject{
      {u"entity_id"_s, typeId},
      {u"name"_s, f.name},
      {u"type"_s, fieldTypeName(f.type)},
      {u"is_required"_s, f.isRequired},
      {u"is_identifier"_s, f.isIdentifier},
      {u"is_long_text"_s, json::orNull(f.isLongText)},
      {u"options"_s, f.options ? QJsonArray::fromStringList(*f.options) : QJsonArray()},
      {u"selection_type"_s, json::orNull(f.selectionType)},
      {u"referenced_entity_id"_s, json::orNull(f.referencedEntityId)},
      {u"financial_type"_s, f.financialType},
      {u"contributes_to_total"_s, f.contributesToTotal},
  };
}

CustomField addressBlockField(const CustomField& f) {
  // Starts from a default CustomField, so each setting not copied here falls back to its default.
  // The id is carried over too.
  CustomField kept;
  kept.id = f.id;
  kept.name = f.name;
  kept.type = f.type;
  kept.isRequired = f.isRequired;
  kept.isIdentifier = f.isIdentifier;
  return kept;
}

}  // namespace brivanta
