/*
 * Converts workflow templates, their steps and field mappings, and workflow runs from JSON, and
 * writes steps and mappings back. Reading goes top down: a run reads its embedded workflow, which
 * reads its steps, which read their mappings, and a ModelError at any level ends the whole read.
 * Ids pass through wholeId, which requireId turns into an error and the id list of a run uses as a
 * filter. Runs of one reply can share a hash of workflows already read.
 */
#include "models/rows/workflow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "models/json_read.h"
#include "models/model_error.h"

namespace brivanta {

namespace {

// The strict form of wholeId for a row's own id: a missing, textual or fractional value throws and
// names the key.
qint64 requireId(const QJsonObject& o, const QString& key) {
  const auto id = wholeId(o.value(key));
  if (!id) throw ModelError(QStringLiteral("Valor inválido em \"%1\": esperado um número inteiro.").arg(key));
  return *id;
}

}  // namespace

// Each JSON type has its own branch; null and undefined match none of them and end as the empty
// text.
QString jsonValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    // Whole numbers are printed as integers first, because the 'g' format below may switch to an
    // exponent for large values. A fraction such as 2.5 goes on to the shortest text that reads
    // back as the same double.
    if (const auto whole = wholeId(v)) return QString::number(*whole);
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
  }
  if (v.isArray()) return json::compactText(v.toArray());
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  return QString();
}

std::optional<qint64> wholeId(const QJsonValue& value) {
  // The check has to come first: toInteger gives 0 for a value that is not a whole number, which
  // would pass for an id.
  if (!json::isWholeNumber(value)) return std::nullopt;
  return value.toInteger();
}

// The lenient reader: values that are not texts are converted, so {"a":1} maps "a" to "1", and
// text that does not parse gives an empty map instead of an error.
QHash<QString, QString> FieldMapping::optionMap() const {
  QHash<QString, QString> map;
  if (!optionMapJson || optionMapJson->isEmpty()) return map;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(optionMapJson->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return map;
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), jsonValueText(it.value()));
  return map;
}

// The strict counterpart of optionMap: one value that is not a text rejects the whole map, so
// {"a":1} gives none here. An empty object is valid and gives an empty list, which callers must
// tell apart from none.
std::optional<QList<QPair<QString, QString>>> FieldMapping::optionPairs(const QString& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  QList<QPair<QString, QString>> pairs;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
    pairs << qMakePair(it.key(), it.value().toString());
  }
  return pairs;
}

// Keys are unique in a JSON object, so when two pairs share a key the later one wins. The text
// follows the key order of QJsonObject, not the order of the list.
QString FieldMapping::optionMapText(const QList<QPair<QString, QString>>& pairs) {
  QJsonObject o;
  for (const auto& [key, value] : pairs) o.insert(key, value);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

FieldMapping FieldMapping::fromJson(const QJsonObject& o) {
  // The values are matched to the fields by position, so this order must follow the declaration in
  // the struct. Swapping two fields of the same type would still compile and exchange their
  // values.
  return FieldMapping{
      json::optInt64(o, QStringLiteral("sourceFieldId")), json::optString(o, QStringLiteral("sourceFieldName")),
      json::optInt64(o, QStringLiteral("targetFieldId")), json::optString(o, QStringLiteral("targetFieldName")),
      json::optString(o, QStringLiteral("optionMapJson"))};
}

QJsonObject FieldMapping::toJson() const {
  return QJsonObject{{QStringLiteral("sourceFieldId"), json::orNull(sourceFieldId)},
                     {QStringLiteral("sourceFieldName"), json::orNull(sourceFieldName)},
                     {QStringLiteral("targetFieldId"), json::orNull(targetFieldId)},
                     {QStringLiteral("targetFieldName"), json::orNull(targetFieldName)},
                     {QStringLiteral("optionMapJson"), json::orNull(optionMapJson)}};
}

WorkflowStepRow WorkflowStepRow::fromJson(const QJsonObject& o) {
  WorkflowStepRow step;
  step.documentTemplateId = json::optInt64(o, QStringLiteral("documentTemplateId"));
  step.documentTemplateName = json::optString(o, QStringLiteral("documentTemplateName"));
  const QJsonValue mappings = o.value(QStringLiteral("mappings"));
  // A missing or null list, or a value of another type, means a step without mappings; inside a
  // list, however, an entry that is not an object throws rather than being dropped.
  if (mappings.isArray()) {
    for (const QJsonValue& m : mappings.toArray()) {
      if (!m.isObject()) throw ModelError(QStringLiteral("Valor inválido em \"mappings\"."));
      step.mappings << FieldMapping::fromJson(m.toObject());
    }
  }
  return step;
}

QJsonObject WorkflowStepRow::toJson() const {
  QJsonArray list;
  for (const FieldMapping& m : mappings) list.append(m.toJson());
  return QJsonObject{{QStringLiteral("documentTemplateId"), json::orNull(documentTemplateId)},
                     {QStringLiteral("documentTemplateName"), json::orNull(documentTemplateName)},
                     {QStringLiteral("mappings"), list}};
}

WorkflowRow WorkflowRow::fromJson(const QJsonObject& o) {
  WorkflowRow w;
  w.id = requireId(o, QStringLiteral("id"));
  w.workspaceId = json::requireString(o, QStringLiteral("workspace_id"));
  w.name = json::requireString(o, QStringLiteral("name"));
  w.description = json::optString(o, QStringLiteral("description"));
  json::optBool(o, QStringLiteral("is_archived"));
  // WorkflowRow has no fields for these time stamps, so the results are dropped, but a row must
  // still carry them to be read.
  json::requireTimestamp(o, QStringLiteral("created_at"));
  json::requireTimestamp(o, QStringLiteral("updated_at"));
  const QJsonValue steps = o.value(QStringLiteral("steps"));
  // Steps follow the same rule as mappings: no array gives no steps, a bad entry fails the
  // workflow.
  if (steps.isArray()) {
    for (const QJsonValue& s : steps.toArray()) {
      if (!s.isObject()) throw ModelError(QStringLiteral("Valor inválido em \"steps\"."));
      w.steps << WorkflowStepRow::fromJson(s.toObject());
    }
  }
  return w;
}

// Without a hash each embedded workflow is parsed anew.
WorkflowExecutionRow WorkflowExecutionRow::fromJson(const QJsonObject& o) { return fromJson(o, nullptr); }

WorkflowExecutionRow WorkflowExecutionRow::fromJson(const QJsonObject& o, QHash<qint64, WorkflowRow>* read) {
  WorkflowExecutionRow e;
  e.id = requireId(o, QStringLiteral("id"));
  e.workspaceId = json::requireString(o, QStringLiteral("workspace_id"));
  e.workflowId = json::optInt64(o, QStringLiteral("workflow_id"));
  const QJsonValue workflow = o.value(QStringLiteral("workflows"));
  if (workflow.isObject()) {
    const QJsonObject embedded = workflow.toObject();
    // The id is looked up only when there is a hash to search, so an empty workflowId also covers
    // the null pointer, and later uses of `read` rest on it.
    const std::optional<qint64> workflowId = read ? wholeId(embedded.value(QStringLiteral("id"))) : std::nullopt;
    const auto known = workflowId ? read->constFind(*workflowId) : QHash<qint64, WorkflowRow>::const_iterator();
    // workflowId is tested first because without an id `known` is a default iterator that belongs
    // to no hash and must not be compared or dereferenced. With three runs of workflow 7, the
    // first parses and stores it and the other two copy it.
    if (workflowId && known != read->cend()) {
      e.workflow = *known;
    } else {
      e.workflow = WorkflowRow::fromJson(embedded);
      // Stored only after fromJson has succeeded, so a workflow that throws never enters the hash.
      if (workflowId) read->insert(*workflowId, *e.workflow);
    }
  }
  e.clientId = json::optInt64(o, QStringLiteral("client_id"));
  e.clientName = json::optString(o, QStringLiteral("client_name"));
  const QJsonValue ids = o.value(QStringLiteral("document_instance_ids"));
  // Entries that are not whole numbers are skipped: [5, null, 8] becomes [5, 8], so the list can
  // be shorter than the stored one.
  if (ids.isArray())
    for (const QJsonValue& v : ids.toArray())
      if (const auto id = wholeId(v)) e.documentInstanceIds << *id;
  e.currentStepIndex = static_cast<int>(json::int64Or(o, QStringLiteral("current_step_index"), 0));
  e.isCompleted = json::boolOr(o, QStringLiteral("is_completed"), false);
  e.isArchived = json::boolOr(o, QStringLiteral("is_archived"), false);
  e.startedAt = json::requireTimestamp(o, QStringLiteral("started_at"));
  e.completedAt = json::optTimestamp(o, QStringLiteral("completed_at"));
  json::requireTimestamp(o, QStringLiteral("created_at"));
  json::requireTimestamp(o, QStringLiteral("updated_at"));
  return e;
}

}  // namespace brivanta
