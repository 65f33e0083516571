#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Rows of `workflows` (templates with their step JSON) and `workflow_executions` (runs).
// Plain values; equal by id. fromJson throws ModelError on a row the models cannot hold.
namespace brivanta {

// A whole JSON number as a 64-bit id; anything else (text, fraction, null) gives nothing.
// Id lists taken from rows and JSON go through here before they reach a filter.
std::optional<qint64> wholeId(const QJsonValue& value);

// The text form of a JSON value: texts as they are, whole numbers with every digit, arrays
// and objects as compact JSON, null as the empty text.
QString jsonValueText(const QJsonValue& value);

struct FieldMapping {
  std::optional<qint64> sourceFieldId;
  std::optional<QString> sourceFieldName;
  std::optional<qint64> targetFieldId;
  std::optional<QString> targetFieldName;
  std::optional<QString> optionMapJson;

  // Source option text -> target option text; empty when absent or not a JSON object.
  QHash<QString, QString> optionMap() const;
  // A stored option map as pairs in stored order, or none when the text is not an object of
  // texts only.
  static std::optional<QList<QPair<QString, QString>>> optionPairs(const QString& json);
  // The stored text of an option map.
  static QString optionMapText(const QList<QPair<QString, QString>>& pairs);

  static FieldMapping fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const FieldMapping&) const = default;
};

struct WorkflowStepRow {
  std::optional<qint64> documentTemplateId;
  std::optional<QString> documentTemplateName;
  QList<FieldMapping> mappings;

  static WorkflowStepRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const WorkflowStepRow&) const = default;
};

struct WorkflowRow {
  qint64 id = 0;
  QString workspaceId;
  QString name;
  std::optional<QString> description;
  QList<WorkflowStepRow> steps;

  static WorkflowRow fromJson(const QJsonObject& json);
  bool operator==(const WorkflowRow& other) const { return id == other.id; }
};

struct WorkflowExecutionRow {
  qint64 id = 0;
  QString workspaceId;
  std::optional<qint64> workflowId;
  std::optional<WorkflowRow> workflow;  // when the row embedded `workflows` as an object
  std::optional<qint64> clientId;
  std::optional<QString> clientName;
  QList<qint64> documentInstanceIds;  // step records in step order
  int currentStepIndex = 0;
  bool isCompleted = false;
  bool isArchived = false;
  QDateTime startedAt;
  std::optional<QDateTime> completedAt;

  static WorkflowExecutionRow fromJson(const QJsonObject& json);
  // As fromJson, for the rows of one reply, which embed each workflow alike: one embedded in
  // many runs is read once and kept in `read` by id.
  static WorkflowExecutionRow fromJson(const QJsonObject& json, QHash<qint64, WorkflowRow>* read);
  bool operator==(const WorkflowExecutionRow& other) const { return id == other.id; }
};

inline size_t qHash(const WorkflowRow& w, size_t seed = 0) { return ::qHash(w.id, seed); }
inline size_t qHash(const WorkflowExecutionRow& e, size_t seed = 0) { return ::qHash(e.id, seed); }

}  // namespace brivanta
