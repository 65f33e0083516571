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

}  // namespace brivanta::record_shapes
