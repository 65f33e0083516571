/*
 * Supports workflows whose steps each hold a document: it fills the values of a new step record,
 * pairs existing records with steps, and copies mapped fields from one record to another. Slots
 * come from stepLayout, so new records and copies share the layout rule of ValueLayout.
 * matchStepRecords pairs records and reports the steps that lack one; recordList then merges in
 * the records created for them. copyMappedValues works on raw rows and returns the new values with
 * a changed flag, storing nothing itself.
 */
#include "models/workflow_step_values.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "models/json_read.h"

namespace brivanta {

namespace {

const CustomFieldRow* fieldById(const CustomEntityRow& type, qint64 id) {
  for (const CustomFieldRow& f : type.customFields)
    if (f.id == id) return &f;
  return nullptr;
}

// A value that isn't an array gives an empty list, and entries that aren't objects are dropped.
QJsonArray objectsOf(const QJsonValue& value) {
  QJsonArray list;
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) list.append(v);
  return list;
}

std::optional<qint64> entryFieldId(const QJsonValue& entry) {
  return wholeId(entry.toObject().value(QStringLiteral("fieldId")));
}

}  // namespace

ValueLayout stepLayout(const CustomEntityRow& type, const QHash<qint64, bool>& hasStockByType) {
  return ValueLayout::build(type.customFields, hasStockByType);
}

std::optional<int> workflowClientSlot(const CustomEntityRow& type, const ValueLayout& layout,
                                      std::optional<qint64> clientTypeId) {
  for (const CustomFieldRow& f : type.customFields) {
    const bool named = f.name.toLower() == QLatin1String("cliente");
    const bool linked = clientTypeId && f.referencedEntityId == clientTypeId;
    // The first field that matches by name or by link settles the answer, even when it holds no
    // slot; later fields aren't tried.
    if (named || linked) return layout.slotOf(f.id);
  }
  return std::nullopt;
}

QStringList newStepValues(const ValueLayout& layout, std::optional<int> clientSlot, std::optional<qint64> clientId) {
  QStringList values;
  // One empty text per slot keeps the list as long as the layout, so each value sits at its
  // field's position.
  for (int i = 0; i < layout.slotCount(); ++i) values << QString();
  if (clientSlot && clientId && *clientSlot >= 0 && *clientSlot < values.size())
    values[*clientSlot] = QString::number(*clientId);
  return values;
}

QString clientDisplayName(const EntityInstanceRow& client) {
  // Values are tried in slot order, which is ascending field id, not display order.
  for (const QString& value : client.fieldValues)
    if (!value.isEmpty()) return value;
  return QStringLiteral("Registro #%1").arg(client.id);
}

// Keys of `created` are step indexes, used only where a step has no record. With recordOfStep 10,
// none, 12, created 1 to 55 and unmatched 99, the list is 10, 55, 12, 99.
QList<qint64> StepRecordMatch::recordList(const QHash<int, qint64>& created) const {
  QList<qint64> list;
  for (int step = 0; step < recordOfStep.size(); ++step) {
    if (recordOfStep.at(step)) list << *recordOfStep.at(step);
    else if (created.contains(step)) list << created.value(step);
  }
  return list + unmatched;
}

// Each step takes the first untaken record of its type, in recordIds order. Two steps of the same
// type with records 7 and 8 of that type get 7 and then 8.
StepRecordMatch matchStepRecords(const QList<WorkflowStepRow>& steps, const QList<qint64>& recordIds,
                                 const QHash<qint64, qint64>& typeOfRecord, const QSet<qint64>& existingTypes) {
  StepRecordMatch match;
  // Tracked by position, not by id, so a repeated id counts as separate entries.
  QList<bool> taken(recordIds.size(), false);
  for (int step = 0; step < steps.size(); ++step) {
    const auto type = steps.at(step).documentTemplateId;
    std::optional<qint64> record;
    if (type) {
      for (int i = 0; i < recordIds.size() && !record; ++i) {
        const auto it = typeOfRecord.constFind(recordIds.at(i));
        if (!taken.at(i) && it != typeOfRecord.constEnd() && *it == *type) {
          taken[i] = true;
          record = recordIds.at(i);
        }
      }
      // A step without a type, or whose type isn't in existingTypes, stays empty without being
      // reported as missing.
      if (!record && existingTypes.contains(*type)) match.missingSteps << step;
    }
    // Appended for empty steps too, because recordList uses the index as the step number.
    match.recordOfStep << record;
  }
  // Ids that did not come back (deleted, or not this workspace's) leave the list.
  for (int i = 0; i < recordIds.size(); ++i)
    if (!taken.at(i) && typeOfRecord.contains(recordIds.at(i))) match.unmatched << recordIds.at(i);
  return match;
}

QString translateMappedValue(const QString& value, const QHash<QString, QString>& optionMap) {
  if (optionMap.isEmpty()) return value;
  if (value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']'))) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return value;
    QJsonArray translated;
    for (const QJsonValue& item : doc.array()) {
      const QString text = jsonValueText(item);
      // An option mapped to empty text leaves the list. With A mapped to X and B to empty,
      // ["A","B"] becomes ["X"]; if no entry remains, the original text is returned. A single
      // value mapped to empty also stays as it was.
      const QString out = optionMap.contains(text) ? optionMap.value(text) : text;
      if (!out.isEmpty()) translated.append(out);
    }
    return translated.isEmpty() ? value : json::compactText(translated);
  }
  const auto it = optionMap.constFind(value);
  return it != optionMap.constEnd() && !it->isEmpty() ? *it : value;
}

MappedCopy copyMappedValues(const QList<FieldMapping>& mappings, const CustomEntityRow& sourceType,
                            const QJsonObject& sourceRow, const CustomEntityRow& targetType,
                            const QJsonObject& targetRow, const QHash<qint64, bool>& hasStockByType) {
  const ValueLayout sourceLayout = stepLayout(sourceType, hasStockByType);
  const ValueLayout targetLayout = stepLayout(targetType, hasStockByType);

  QHash<qint64, QString> sourceValues;
  const QStringList stored = EntityInstanceRow::fromJson(sourceRow).fieldValues;
  // Both bounds matter, since a stored list may be shorter or longer than the current layout.
  for (int i = 0; i < sourceLayout.slotCount() && i < stored.size(); ++i)
    sourceValues.insert(sourceLayout.slotFieldIds().at(i), stored.at(i));

  MappedCopy copy;
  // Padding to slotCount keeps the slot writes below in range; stored values beyond the layout are
  // kept.
  copy.fieldValues = EntityInstanceRow::fromJson(targetRow).fieldValues;
  while (copy.fieldValues.size() < targetLayout.slotCount()) copy.fieldValues << QString();
  copy.stockableRelationshipValues = objectsOf(targetRow.value(QStringLiteral("stockable_relationship_values")));
  const QJsonArray sourceStock = objectsOf(sourceRow.value(QStringLiteral("stockable_relationship_values")));

  QList<std::pair<qint64, qint64>> feeMappings;
  for (const FieldMapping& m : mappings) {
    if (!m.sourceFieldId || !m.targetFieldId) continue;
    const CustomFieldRow* source = fieldById(sourceType, *m.sourceFieldId);
    const CustomFieldRow* target = fieldById(targetType, *m.targetFieldId);
    // Left over from an earlier arrangement of the steps.
    if (!source || !target) continue;
    // Noted before the value is looked at, so a fee choice is carried over even when the source
    // amount is empty.
    if (source->type == FieldType::valor && target->type == FieldType::valor)
      feeMappings.append({source->id, target->id});

    // The target field's entry is replaced as a whole: its old entries are filtered out and the
    // source's items are appended under the target's id, untouched by the option map. Only the
    // first source entry for the field is used, and without one the target keeps its own.
    if (sourceLayout.isStockable(source->id) && targetLayout.isStockable(target->id)) {
      for (const QJsonValue& entry : sourceStock) {
        if (entryFieldId(entry) != source->id) continue;
        QJsonArray kept;
        for (const QJsonValue& t : copy.stockableRelationshipValues)
          if (entryFieldId(t) != target->id) kept.append(t);
        kept.append(QJsonObject{{QStringLiteral("fieldId"), target->id},
                                {QStringLiteral("items"), entry.toObject().value(QStringLiteral("items"))}});
        copy.stockableRelationshipValues = kept;
        copy.changed = true;
        break;
      }
      continue;
    }

    // A pair with just one stockable side copies nothing from here on: a stockable source has no
    // text in sourceValues, and a stockable target has no slot.
    const QString value = sourceValues.value(source->id);
    // An empty source never clears the target.
    if (value.isEmpty()) continue;
    if (const auto slot = targetLayout.slotOf(target->id)) {
      copy.fieldValues[*slot] = translateMappedValue(value, m.optionMap());
      copy.changed = true;
    }
  }

  if (!feeMappings.isEmpty()) {
    const QJsonObject sourceFees = sourceRow.value(QStringLiteral("field_fee_selections")).toObject();
    // Starts from the target's own choices, so fields outside the mappings keep theirs, as does a
    // mapped field whose source has no choice.
    QJsonObject targetFees = targetRow.value(QStringLiteral("field_fee_selections")).toObject();
    bool put = false;
    for (const auto& [sourceId, targetId] : feeMappings) {
      const QString key = QString::number(sourceId);
      if (!sourceFees.contains(key)) continue;
      targetFees.insert(QString::number(targetId), sourceFees.value(key));
      put = true;
    }
    // Without a copied choice, fieldFeeSelections stays unset and the copy isn't marked as changed
    // on its account.
    if (put) {
      copy.fieldFeeSelections = targetFees;
      copy.changed = true;
    }
  }
  return copy;
}

}  // namespace brivanta
