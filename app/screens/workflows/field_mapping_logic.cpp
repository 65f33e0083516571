/*
 * Holds the rules for linking fields of two steps, on plain lists and without widgets.
 * chooseSource() keeps one link per target field, and linkFor() counts on that by returning the
 * first match. An option map is an ordered list of source and target option pairs, which
 * FieldMapping reads from and writes to JSON text.
 */
#include "screens/workflows/field_mapping_logic.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows::mapping {

bool isClientField(const CustomFieldRow& field, std::optional<qint64> clientTypeId) {
  if (field.name.toLower() == u"cliente"_s) return true;
  // The id is tested first because two empty optionals compare equal: without a client type, every
  // field that references nothing would otherwise count as a client field.
  return clientTypeId && field.referencedEntityId == clientTypeId;
}

bool isCompatibleSource(const CustomFieldRow& source, const CustomFieldRow& target) {
  if (source.type != target.type) return false;
  // Relations must point to the same record type and agree on the selection type. has_value()
  // keeps two relations without a target type from matching.
  if (target.type == FieldType::relacionamento)
    return source.selectionType == target.selectionType && source.referencedEntityId.has_value() &&
           source.referencedEntityId == target.referencedEntityId;
  return source.id > 0;
}

QString fieldTypeLabel(FieldType type) { return QString::fromUtf16(fieldKind(type).mappingLabel); }

QList<CustomFieldRow> targetFields(const CustomEntityRow& type, std::optional<qint64> clientTypeId) {
  QList<CustomFieldRow> out;
  for (const CustomFieldRow& f : type.customFields)
    if (f.id > 0 && !isClientField(f, clientTypeId)) out << f;
  return out;
}

QList<CustomFieldRow> compatibleSources(const QList<CustomFieldRow>& sources, const CustomFieldRow& target) {
  QList<CustomFieldRow> out;
  for (const CustomFieldRow& s : sources)
    if (isCompatibleSource(s, target)) out << s;
  return out;
}

std::optional<FieldMapping> linkFor(const QList<FieldMapping>& links, qint64 targetId) {
  for (const FieldMapping& m : links)
    if (m.targetFieldId == targetId) return m;
  return std::nullopt;
}

void chooseSource(QList<FieldMapping>& links, const CustomFieldRow& target, std::optional<qint64> sourceId,
                  const QList<CustomFieldRow>& sources) {
  // Removing the old link first avoids duplicates, and for an empty source it is the whole job.
  links.removeIf([&](const FieldMapping& m) { return m.targetFieldId == target.id; });
  if (!sourceId) return;
  std::optional<QString> sourceName;
  for (const CustomFieldRow& s : sources)
    if (s.id == *sourceId) sourceName = s.name;
  links << FieldMapping{sourceId, sourceName, target.id, target.name, std::nullopt};
}

QString linkCountText(int count) {
  if (count == 0) return u"Nenhum campo vinculado"_s;
  const QString s = count == 1 ? QString() : u"s"_s;
  // Both %2 marks take the same ending: "1 campo vinculado", "2 campos vinculados".
  return u"%1 campo%2 vinculado%2"_s.arg(count).arg(s);
}

OptionMap startingOptionMap(const std::optional<QString>& storedJson, const CustomFieldRow& source,
                            const CustomFieldRow& target) {
  OptionMap map;
  if (storedJson && !storedJson->isEmpty())
    if (const auto stored = FieldMapping::optionPairs(*storedJson)) map = *stored;
  for (const QString& option : source.options) {
    // Stored choices win; only options missing from the map are filled, with the target option of
    // the same text or else an empty value.
    if (optionValue(map, option)) continue;
    map << qMakePair(option, target.options.contains(option) ? option : QString());
  }
  return map;
}

void setOption(OptionMap& map, const QString& sourceOption, const std::optional<QString>& targetOption) {
  for (qsizetype i = 0; i < map.size(); ++i) {
    if (map[i].first != sourceOption) continue;
    if (targetOption) map[i].second = *targetOption;
    else map.removeAt(i);
    // Stops at the first match, so the loop does not go on over a list that removeAt() has just
    // shifted.
    return;
  }
  if (targetOption) map << qMakePair(sourceOption, *targetOption);
}

// None means there is no entry, which differs from an entry with an empty value.
std::optional<QString> optionValue(const OptionMap& map, const QString& sourceOption) {
  for (const auto& [key, value] : map)
    if (key == sourceOption) return value;
  return std::nullopt;
}

QString optionMapJson(const OptionMap& map) { return FieldMapping::optionMapText(map); }

void setOptionMapOn(QList<FieldMapping>& links, qint64 targetId, qint64 sourceId, const QString& json) {
  for (FieldMapping& m : links)
    if (m.targetFieldId == targetId && m.sourceFieldId == sourceId) m.optionMapJson = json;
}

}  // namespace brivanta::workflows::mapping
