/*
 * Parses workspace templates from JSON into structs and writes them back.
 * WorkspaceTemplate::fromJson starts the descent: objects hands the elements of a nested array to
 * that type's own fromJson, down to fields and option maps, while toArray mirrors this on the way
 * out. Type checks end in fail, whose ModelError leaves the whole parse, so a caller gets either a
 * full template or none. Reading and writing share key names and defaults; a key that toJson
 * leaves out must be one whose absence fromJson reads as the same value.
 */
#include "services/templates/template_definition.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"
#include "services/templates/official_templates.h"

namespace brivanta::templates {

namespace {

// Both arguments go into one arg call, so a key that itself contains "%2" is not substituted
// again. For key "name" and "a text" the message reads "name" must be a text, with the quotes
// around the key. Being noreturn lets callers use the value right after their check without an
// else branch.
[[noreturn]] void fail(const QString& key, const char* expected) {
  throw ModelError(QStringLiteral("\"%1\" must be %2").arg(key, QString::fromLatin1(expected)));
}

// A missing key yields an undefined value and fails the same check as a number or a null would. An
// empty text passes, so required here means present, not filled in.
QString reqText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) fail(key, "a text");
  return v.toString();
}

// Absence and a wrong type are kept apart: the first gives nullopt, the second throws. An empty
// text counts as present and comes back as an engaged optional.
std::optional<QString> optText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (json::isAbsent(v)) return std::nullopt;
  if (!v.isString()) fail(key, "a text");
  return v.toString();
}

// The fallback replaces an absent key only; an empty text in the JSON is kept as empty.
QString textOr(const QJsonObject& o, const QString& key, const QString& fallback) {
  return optText(o, key).value_or(fallback);
}

// Only a JSON boolean is accepted when the key is present, so 1 or "true" throws instead of being
// converted.
bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (json::isAbsent(v)) return false;
  if (!v.isBool()) fail(key, "a boolean");
  return v.toBool();
}

// An absent list and an empty one look the same to callers, which lets them loop over the result
// without a check.
QJsonArray optArray(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (json::isAbsent(v)) return {};
  if (!v.isArray()) fail(key, "an array");
  return v.toArray();
}

// T needs a static fromJson taking a QJsonObject. Order is kept, and one bad element rejects the
// whole list: a non-object is reported under the list's key, a fault inside an element under the
// inner key.
template <typename T>
QList<T> objects(const QJsonObject& o, const QString& key) {
  QList<T> out;
  for (const QJsonValue& item : optArray(o, key)) {
    if (!item.isObject()) fail(key, "an array of objects");
    out.append(T::fromJson(item.toObject()));
  }
  return out;
}

// Counterpart of objects: elements are written in list order, so reading the array back restores
// the same sequence.
template <typename T>
QJsonArray toArray(const QList<T>& items) {
  QJsonArray out;
  for (const T& item : items) out.append(item.toJson());
  return out;
}

}  // namespace

// These spellings are stored in the JSON and compared in WorkspaceTemplate::fromJson, so a change
// here needs the same change there. The switch has no default, which lets a compiler warn when a
// new enumerator is not handled; official leaves by break and shares the final return.
QString templateSourceName(TemplateSource source) {
  switch (source) {
    case TemplateSource::ai:
      return QStringLiteral("ai");
    case TemplateSource::community:
      return QStringLiteral("community");
    case TemplateSource::official:
      break;
  }
  return QStringLiteral("official");
}

QString templateSourceText(TemplateSource source) {
  return QStringLiteral("TemplateSource.") + templateSourceName(source);
}

// Only the name and the kind are required. The fallbacks repeat the member initialisers of the
// struct, so a field built in code and one parsed from minimal JSON compare equal; keep the two
// sets in step. The kind is taken as text and not checked against a list of known kinds.
TemplateFieldDef TemplateFieldDef::fromJson(const QJsonObject& json) {
  TemplateFieldDef f;
  f.name = reqText(json, QStringLiteral("name"));
  f.fieldType = reqText(json, QStringLiteral("fieldType"));
  f.isRequired = flag(json, QStringLiteral("isRequired"));
  f.isIdentifier = flag(json, QStringLiteral("isIdentifier"));
  f.isLongText = flag(json, QStringLiteral("isLongText"));
  // The element type is checked here because optArray vouches only for the array itself; toString
  // on a number would quietly give an empty option.
  for (const QJsonValue& option : optArray(json, QStringLiteral("options"))) {
    if (!option.isString()) fail(QStringLiteral("options"), "an array of texts");
    f.options.append(option.toString());
  }
  f.selectionType = textOr(json, QStringLiteral("selectionType"), QStringLiteral("unica"));
  f.referencedEntity = optText(json, QStringLiteral("referencedEntity"));
  f.financialType = textOr(json, QStringLiteral("financialType"), QStringLiteral("nenhum"));
  f.contributesToTotal = flag(json, QStringLiteral("contributesToTotal"));
  return f;
}

// Defaults are written out too, so a reader finds each key except referencedEntity, which appears
// only when set. Leaving it out reads back as nullopt, whereas an empty text would read back as a
// set reference.
QJsonObject TemplateFieldDef::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("fieldType"), fieldType},
                {QStringLiteral("isRequired"), isRequired},
                {QStringLiteral("isIdentifier"), isIdentifier},
                {QStringLiteral("isLongText"), isLongText},
                {QStringLiteral("options"), QJsonArray::fromStringList(options)},
                {QStringLiteral("selectionType"), selectionType},
                {QStringLiteral("financialType"), financialType},
                {QStringLiteral("contributesToTotal"), contributesToTotal}};
  if (referencedEntity) o.insert(QStringLiteral("referencedEntity"), *referencedEntity);
  return o;
}

// The icon name is required along with the name, while a missing "fields" key gives a record type
// with no fields. Errors thrown by a field's parse pass through unchanged, so they name the
// field's key but not the record type it belongs to.
TemplateEntityDef TemplateEntityDef::fromJson(const QJsonObject& json) {
  TemplateEntityDef e;
  e.name = reqText(json, QStringLiteral("name"));
  e.templateType = textOr(json, QStringLiteral("templateType"), QStringLiteral("entidade"));
  e.sigla = optText(json, QStringLiteral("sigla"));
  e.iconName = reqText(json, QStringLiteral("iconName"));
  e.description = textOr(json, QStringLiteral("description"), QString());
  e.hasStock = flag(json, QStringLiteral("hasStock"));
  e.isService = flag(json, QStringLiteral("isService"));
  e.entityCategory = textOr(json, QStringLiteral("entityCategory"), QStringLiteral("geral"));
  e.isClientEntity = flag(json, QStringLiteral("isClientEntity"));
  e.fields = objects<TemplateFieldDef>(json, QStringLiteral("fields"));
  return e;
}

QJsonObject TemplateEntityDef::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("templateType"), templateType},
                {QStringLiteral("iconName"), iconName},
                {QStringLiteral("description"), description},
                {QStringLiteral("hasStock"), hasStock},
                {QStringLiteral("isService"), isService},
                {QStringLiteral("entityCategory"), entityCategory},
                {QStringLiteral("fields"), toArray(fields)}};
  if (sigla) o.insert(QStringLiteral("sigla"), *sigla);
  // Written only when true. flag reads the missing key as false, so the round trip still gives an
  // equal struct.
  if (isClientEntity) o.insert(QStringLiteral("isClientEntity"), true);
  return o;
}

// The names are stored as given: whether the source record type and the fields exist in the
// template is not checked during parsing.
TemplateFieldMappingDef TemplateFieldMappingDef::fromJson(const QJsonObject& json) {
  TemplateFieldMappingDef m;
  m.sourceEntityName = reqText(json, QStringLiteral("sourceEntityName"));
  m.sourceFieldName = reqText(json, QStringLiteral("sourceFieldName"));
  m.targetFieldName = reqText(json, QStringLiteral("targetFieldName"));
  // The map is optional, but when present it must be an object whose values are all texts. For
  // example {"Aberto": "Novo"} gives one entry, while {"Aberto": 1} throws.
  const QJsonValue map = json.value(QStringLiteral("optionMap"));
  if (!json::isAbsent(map)) {
    if (!map.isObject()) fail(QStringLiteral("optionMap"), "an object");
    // The object is held in a named variable so that begin and end belong to the same object;
    // calling toObject in each place would pair iterators of two temporaries.
    const QJsonObject entries = map.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (!it.value().isString()) fail(QStringLiteral("optionMap"), "an object of texts");
      m.optionMap.insert(it.key(), it.value().toString());
    }
  }
  return m;
}

QJsonObject TemplateFieldMappingDef::toJson() const {
  QJsonObject o{{QStringLiteral("sourceEntityName"), sourceEntityName},
                {QStringLiteral("sourceFieldName"), sourceFieldName},
                {QStringLiteral("targetFieldName"), targetFieldName}};
  // An empty map is left out; fromJson turns the missing key into an empty map again.
  if (!optionMap.isEmpty()) {
    QJsonObject map;
    for (auto it = optionMap.begin(); it != optionMap.end(); ++it) map.insert(it.key(), it.value());
    o.insert(QStringLiteral("optionMap"), map);
  }
  return o;
}

// Missing mappings give an empty list, so a step that only names its document type is valid.
TemplateWorkflowStepDef TemplateWorkflowStepDef::fromJson(const QJsonObject& json) {
  TemplateWorkflowStepDef s;
  s.documentEntityName = reqText(json, QStringLiteral("documentEntityName"));
  s.mappings = objects<TemplateFieldMappingDef>(json, QStringLiteral("mappings"));
  return s;
}

QJsonObject TemplateWorkflowStepDef::toJson() const {
  return {{QStringLiteral("documentEntityName"), documentEntityName}, {QStringLiteral("mappings"), toArray(mappings)}};
}

// Steps keep their array order, and a workflow without steps parses. Text faults in a nested
// mapping surface here as the same ModelError.
TemplateWorkflowDef TemplateWorkflowDef::fromJson(const QJsonObject& json) {
  TemplateWorkflowDef w;
  w.name = reqText(json, QStringLiteral("name"));
  w.description = textOr(json, QStringLiteral("description"), QString());
  w.steps = objects<TemplateWorkflowStepDef>(json, QStringLiteral("steps"));
  return w;
}

QJsonObject TemplateWorkflowDef::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("steps"), toArray(steps)}};
  // An empty description is dropped, which loses nothing because fromJson falls back to an empty
  // text.
  if (!description.isEmpty()) o.insert(QStringLiteral("description"), description);
  return o;
}

// The record type, start date field and display name are required; the end date, time, colour and
// recurrence stay unset when absent, so code reading them must check before dereferencing.
TemplateCalendarSourceDef TemplateCalendarSourceDef::fromJson(const QJsonObject& json) {
  TemplateCalendarSourceDef c;
  c.entityName = reqText(json, QStringLiteral("entityName"));
  c.dateFieldName = reqText(json, QStringLiteral("dateFieldName"));
  c.endDateFieldName = optText(json, QStringLiteral("endDateFieldName"));
  c.timeFieldName = optText(json, QStringLiteral("timeFieldName"));
  c.displayName = reqText(json, QStringLiteral("displayName"));
  const QJsonValue colour = json.value(QStringLiteral("colorValue"));
  if (!json::isAbsent(colour)) {
    if (!colour.isDouble()) fail(QStringLiteral("colorValue"), "a number");
    // 4287837414.0 is a whole ARGB value; toInteger() alone refuses it.
    c.colorValue = json::toInt64(colour);
  }
  c.recurrence = optText(json, QStringLiteral("recurrence"));
  return c;
}

QJsonObject TemplateCalendarSourceDef::toJson() const {
  QJsonObject o{{QStringLiteral("entityName"), entityName},
                {QStringLiteral("dateFieldName"), dateFieldName},
                {QStringLiteral("displayName"), displayName}};
  if (endDateFieldName) o.insert(QStringLiteral("endDateFieldName"), *endDateFieldName);
  if (timeFieldName) o.insert(QStringLiteral("timeFieldName"), *timeFieldName);
  // An unset colour stays unset in the JSON; no default colour is filled in, so reading it back
  // still shows that none was chosen.
  if (colorValue) o.insert(QStringLiteral("colorValue"), *colorValue);
  if (recurrence) o.insert(QStringLiteral("recurrence"), *recurrence);
  return o;
}

WorkspaceTemplate WorkspaceTemplate::fromJson(const QJsonObject& json) {
  WorkspaceTemplate t;
  t.id = reqText(json, QStringLiteral("id"));
  t.iconKey = textOr(json, QStringLiteral("iconKey"), QStringLiteral("business"));
  t.icon = iconForKey(QStringLiteral("business"));
  t.name = reqText(json, QStringLiteral("name"));
  t.description = reqText(json, QStringLiteral("description"));
  // An absent source compares unequal to both texts and keeps the member's default, official. An
  // unknown text does the same without an error; only a value that is not a text throws.
  const std::optional<QString> source = optText(json, QStringLiteral("source"));
  if (source == QStringLiteral("ai")) t.source = TemplateSource::ai;
  else if (source == QStringLiteral("community")) t.source = TemplateSource::community;
  t.area = textOr(json, QStringLiteral("area"), QStringLiteral("geral"));
  // The three lists are parsed independently. Links between them are plain names and are not
  // resolved here, so a workflow naming a record type that is not in "entities" still parses.
  t.entities = objects<TemplateEntityDef>(json, QStringLiteral("entities"));
  t.workflows = objects<TemplateWorkflowDef>(json, QStringLiteral("workflows"));
  t.calendarSources = objects<TemplateCalendarSourceDef>(json, QStringLiteral("calendarSources"));
  return t;
}

// Record types are written even when there are none, while empty workflow and calendar lists are
// left out and read back as empty. The icon glyph is not part of the JSON; only its key is.
QJsonObject WorkspaceTemplate::toJson() const {
  QJsonObject o{{QStringLiteral("id"), id},
                {QStringLiteral("iconKey"), iconKey},
                {QStringLiteral("name"), name},
                {QStringLiteral("description"), description},
                {QStringLiteral("source"), templateSourceName(source)},
                {QStringLiteral("area"), area},
                {QStringLiteral("entities"), toArray(entities)}};
  if (!workflows.isEmpty()) o.insert(QStringLiteral("workflows"), toArray(workflows));
  if (!calendarSources.isEmpty()) o.insert(QStringLiteral("calendarSources"), toArray(calendarSources));
  return o;
}

// Works on a full copy, so the id, name, description and source, which Changes cannot carry, pass
// through untouched. An engaged but empty list clears that part; only a disengaged one leaves it
// alone.
WorkspaceTemplate WorkspaceTemplate::copyWith(const Changes& changes) const {
  WorkspaceTemplate t = *this;
  if (changes.iconKey) t.iconKey = *changes.iconKey;
  if (changes.icon) t.icon = *changes.icon;
  if (changes.area) t.area = *changes.area;
  if (changes.entities) t.entities = *changes.entities;
  if (changes.workflows) t.workflows = *changes.workflows;
  if (changes.calendarSources) t.calendarSources = *changes.calendarSources;
  return t;
}

}  // namespace brivanta::templates
