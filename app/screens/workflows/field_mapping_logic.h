#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"

// The rules of the field links between two consecutive steps of a workflow template: which
// fields take a link, which source fields may fill them, and the option translation of a link.
namespace brivanta::workflows::mapping {

// A client field is filled by the run itself, so it never takes a link.
bool isClientField(const CustomFieldRow& field, std::optional<qint64> clientTypeId);
// Whether `source` (previous step) may fill `target` (this step).
bool isCompatibleSource(const CustomFieldRow& source, const CustomFieldRow& target);
// The label of a field kind under a field's name.
QString fieldTypeLabel(FieldType type);

// The fields of this step that get a row: positive ids, no client fields, backend order.
QList<CustomFieldRow> targetFields(const CustomEntityRow& type, std::optional<qint64> clientTypeId);
QList<CustomFieldRow> compatibleSources(const QList<CustomFieldRow>& sources, const CustomFieldRow& target);

// The first link that fills `targetId`.
std::optional<FieldMapping> linkFor(const QList<FieldMapping>& links, qint64 targetId);
// Drops every link of `target`, then links `sourceId` to it (none: no link).
void chooseSource(QList<FieldMapping>& links, const CustomFieldRow& target, std::optional<qint64> sourceId,
                  const QList<CustomFieldRow>& sources);
// "Nenhum campo vinculado", or "N campo(s) vinculado(s)".
QString linkCountText(int count);

// An option map in insertion order: source option -> target option ("" for no counterpart).
using OptionMap = QList<QPair<QString, QString>>;
// The stored map (an unreadable text gives an empty one), completed with every option of the
// source field not yet in it: the same text when the target has it, else "".
OptionMap startingOptionMap(const std::optional<QString>& storedJson, const CustomFieldRow& source,
                            const CustomFieldRow& target);
void setOption(OptionMap& map, const QString& sourceOption, const std::optional<QString>& targetOption);
std::optional<QString> optionValue(const OptionMap& map, const QString& sourceOption);
QString optionMapJson(const OptionMap& map);
// Puts `json` on the link with the same target and source.
void setOptionMapOn(QList<FieldMapping>& links, qint64 targetId, qint64 sourceId, const QString& json);

}  // namespace brivanta::workflows::mapping
