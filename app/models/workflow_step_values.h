#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "models/value_layout.h"

// What a workflow run writes into its step records, computed without the backend: the values
// of a new step record, the run's client name, which stored record belongs to which step, and
// the values the mappings carry from one step's record into the next.
namespace brivanta {

// The record type's layout with the `has_stock` flags of its linked types.
ValueLayout stepLayout(const CustomEntityRow& type, const QHash<qint64, bool>& hasStockByType);

// The client field of a step's type: the first field, in the order the type lists them, named
// "cliente" (any case) or referencing the client record's type. Its slot, when it has one.
std::optional<int> workflowClientSlot(const CustomEntityRow& type, const ValueLayout& layout,
                                      std::optional<qint64> clientTypeId);

// One empty text per slot; the client slot, when given, holds the client record's id.
QStringList newStepValues(const ValueLayout& layout, std::optional<int> clientSlot, std::optional<qint64> clientId);

// The first non-empty value in slot order, else "Registro #<id>". Blanks count as a value.
QString clientDisplayName(const EntityInstanceRow& client);

// The stored records of a run matched to its template's steps by record type, in step order:
// each step with a type takes the first record of that type not taken by an earlier step.
struct StepRecordMatch {
  QList<std::optional<qint64>> recordOfStep;  // one entry per step
  QList<int> missingSteps;                    // steps without a record whose type exists
  QList<qint64> unmatched;                    // existing records no step took, in stored order

  // The run's record list once `created` (step index -> new record) is added: step order,
  // then the unmatched records, so no existing record drops out of the run.
  QList<qint64> recordList(const QHash<int, qint64>& created) const;
};
StepRecordMatch matchStepRecords(const QList<WorkflowStepRow>& steps, const QList<qint64>& recordIds,
                                 const QHash<qint64, qint64>& typeOfRecord, const QSet<qint64>& existingTypes);

// A mapped value in the target's options: a single option replaced by its non-empty
// translation; a JSON list translated item by item, items translated to "" dropped.
QString translateMappedValue(const QString& value, const QHash<QString, QString>& optionMap);

// The target record of step i after its mappings took the values of step i-1's record.
struct MappedCopy {
  bool changed = false;
  QStringList fieldValues;
  QJsonArray stockableRelationshipValues;
  std::optional<QJsonObject> fieldFeeSelections;  // when a fee selection was carried
};
// Rows are `entity_instances` rows (field_values, stockable_relationship_values,
// field_fee_selections); the types carry their fields.
MappedCopy copyMappedValues(const QList<FieldMapping>& mappings, const CustomEntityRow& sourceType,
                            const QJsonObject& sourceRow, const CustomEntityRow& targetType,
                            const QJsonObject& targetRow, const QHash<qint64, bool>& hasStockByType);

}  // namespace brivanta
