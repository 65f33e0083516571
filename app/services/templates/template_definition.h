/*
 * Value types that nest to describe a template: record types hold fields, workflows hold steps
 * that hold mappings, and calendar sources stand beside them. The parts refer to one another by
 * record type and field name, not by pointer or id, so renaming a record type means updating the
 * references in fields, steps, mappings and calendar sources as well. Each struct converts itself
 * to and from JSON, and defaulted equality compares all members.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The in-memory form of a workspace template: what a line of business starts with (record
// types and fields, workflows chaining document types, calendars fed by dated fields).
// Immutable values; fromJson throws ModelError on a missing required key or a mistyped value.
namespace brivanta::templates {

// A new source needs a spelling in templateSourceName and a matching branch in
// WorkspaceTemplate::fromJson, or it will read back as official.
enum class TemplateSource { official, ai, community };
QString templateSourceName(TemplateSource source);
// "TemplateSource.official" and so on.
QString templateSourceText(TemplateSource source);

struct TemplateFieldDef {
  QString name;
  QString fieldType;
  bool isRequired = false;
  bool isIdentifier = false;
  bool isLongText = false;
  QStringList options;
  QString selectionType = QStringLiteral("unica");
  // Name of another record type; nullopt when the field points to none. rewriteTemplateForPlan
  // renames it together with its target.
  std::optional<QString> referencedEntity;
  QString financialType = QStringLiteral("nenhum");
  bool contributesToTotal = false;

  static TemplateFieldDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateFieldDef&) const = default;
};

struct TemplateEntityDef {
  QString name;
  QString templateType = QStringLiteral("entidade");
  std::optional<QString> sigla;
  QString iconName;
  QString description;
  bool hasStock = false;
  bool isService = false;
  QString entityCategory = QStringLiteral("geral");
  bool isClientEntity = false;
  QList<TemplateFieldDef> fields;

  static TemplateEntityDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateEntityDef&) const = default;
};

struct TemplateFieldMappingDef {
  QString sourceEntityName;
  QString sourceFieldName;
  QString targetFieldName;
  // Source option text to target option text; empty means no translation is stored, and the key is
  // then left out of the JSON.
  QMap<QString, QString> optionMap;

  static TemplateFieldMappingDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateFieldMappingDef&) const = default;
};

struct TemplateWorkflowStepDef {
  QString documentEntityName;
  QList<TemplateFieldMappingDef> mappings;

  static TemplateWorkflowStepDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateWorkflowStepDef&) const = default;
};

struct TemplateWorkflowDef {
  QString name;
  QString description;
  QList<TemplateWorkflowStepDef> steps;

  static TemplateWorkflowDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateWorkflowDef&) const = default;
};

// As a number this is 4287837414, above the 2147483647 limit of a signed 32-bit integer, which is
// why colours are held as qint64.
inline constexpr qint64 kDefaultCalendarColor = 0xFF9334E6;

struct TemplateCalendarSourceDef {
  QString entityName;
  QString dateFieldName;
  std::optional<QString> endDateFieldName;
  std::optional<QString> timeFieldName;
  QString displayName;
  std::optional<qint64> colorValue;
  std::optional<QString> recurrence;

  static TemplateCalendarSourceDef fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
  bool operator==(const TemplateCalendarSourceDef&) const = default;
};

class WorkspaceTemplate {
 public:
  QString id;
  QString name;
  QString description;
  QString iconKey = QStringLiteral("business");
  char32_t icon = 0;  // a glyph of the icon font; set from iconKey by the catalogue loader
  TemplateSource source = TemplateSource::official;
  QString area = QStringLiteral("geral");
  QList<TemplateEntityDef> entities;
  QList<TemplateWorkflowDef> workflows;
  QList<TemplateCalendarSourceDef> calendarSources;

  // Looks at the record types alone; workflows or calendar sources do not count.
  bool isBlank() const { return entities.isEmpty(); }

  static WorkspaceTemplate fromJson(const QJsonObject& json);
  QJsonObject toJson() const;

  // Each optional separates "leave as it is" (nullopt) from "set to this", which may be an empty
  // list.
  struct Changes {
    std::optional<QString> iconKey;
    std::optional<char32_t> icon;
    std::optional<QString> area;
    std::optional<QList<TemplateEntityDef>> entities;
    std::optional<QList<TemplateWorkflowDef>> workflows;
    std::optional<QList<TemplateCalendarSourceDef>> calendarSources;
  };
  WorkspaceTemplate copyWith(const Changes& changes) const;

  bool operator==(const WorkspaceTemplate&) const = default;
};

}  // namespace brivanta::templates
