#pragma once

#include <QString>

// The column and embed shapes of the records tables that callers ask RecordsGateway for by name,
// so a change of a table's columns or of its embeds lands beside the gateway.
namespace brivanta::record_shapes {

// A type's record list, with the finalising columns and the run a record belongs to.
inline const QString kRecordList = QStringLiteral(
    "id, field_values, created_at, updated_at, document_number, template_id, tag_id, stock_info, "
    "stockable_relationship_values, is_finalized, finalized_at, workflow_execution_id, tags(*)");
// The same for a backend without the finalising columns.
inline const QString kRecordListReduced = QStringLiteral(
    "id, field_values, created_at, updated_at, document_number, template_id, tag_id, stock_info, "
    "stockable_relationship_values, tags(*)");
inline const QString kRecordWithTags = QStringLiteral("*, tags(*)");
// A record with its type and the type's fields.
inline const QString kRecordWithTypeAndFields =
    QStringLiteral("*, custom_entities(*, custom_fields!custom_fields_entity_id_fkey(*))");
inline const QString kTypeWithFieldsAndTags =
    QStringLiteral("*, custom_fields!custom_fields_entity_id_fkey(*), tags(*)");
// What a template merge compares a workspace's types by.
inline const QString kTypeMergeSummary = QStringLiteral(
    "id, name, system_code, template_type, entity_category, field_order, "
    "custom_fields!custom_fields_entity_id_fkey(id, name, type)");
// The record columns a record's calendar dates are read from.
inline const QString kRecordDateSources =
    QStringLiteral("id, template_id, field_values, stockable_relationship_values, document_number");

// A calendar source's record type: its code and the fields a date or a relation is read from.
inline const QString kSourceTypeFields = QStringLiteral(
    "custom_entities!template_id(sigla, custom_fields!custom_fields_entity_id_fkey("
    "id, type, selection_type, referenced_entity_id))");

// The dashboard's recent records, each with the type it is shown under.
inline const QString kRecentRecordWithType = QStringLiteral(
    "id, template_id, field_values, document_number, created_at, "
    "custom_entities!template_id(id, name, icon_name, template_type, sigla, system_code)");

// A stock item, with whether its type is a service (a service has no stock to move).
inline const QString kStockItem =
    QStringLiteral("id, field_values, stock_info, template_id, custom_entities(is_service)");
// Stock items a relation may pick, their type joined as a filter (only rows whose type matches).
inline const QString kStockCandidate =
    QStringLiteral("id, field_values, stock_info, template_id, custom_entities!inner(workspace_id, name, is_service)");

// A record type with its fields.
inline const QString kTypeWithFields = QStringLiteral("*, custom_fields!custom_fields_entity_id_fkey(*)");
// The same with `has_stock` of each field's linked type under "linked", which decides a workflow
// step's slots.
inline const QString kTypeWithFieldsAndLinkedStock = QStringLiteral(
    "*, custom_fields!custom_fields_entity_id_fkey(*, "
    "linked:custom_entities!custom_fields_referenced_entity_id_fkey(id, has_stock))");
// A whole record with its type read in `typeColumns`.
inline QString recordWithType(const QString& typeColumns) {
  return QStringLiteral("*, custom_entities(") + typeColumns + QStringLiteral(")");
}
// What duplicating a workflow run copies of each of its records.
inline const QString kRecordToDuplicate = QStringLiteral(
    "id, workspace_id, template_id, field_values, stockable_relationship_values, field_fee_selections, "
    "custom_entities(template_type)");
// A run's documents as a message offers them: the number and the type's name and code.
inline const QString kDocumentNumberAndType = QStringLiteral("id, document_number, custom_entities(name, sigla)");

}  // namespace brivanta::record_shapes
