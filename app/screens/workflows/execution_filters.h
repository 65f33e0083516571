#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"

// The executions screen's filters and counts, without widgets: what the list shows for the
// loaded runs, the figures of the filter button and the pipeline, and the chevron outline.
namespace brivanta::workflows {

// Calendar days, both ends included; time parts never count.
struct DateRange {
  QDate start;
  QDate end;
  bool operator==(const DateRange&) const = default;
};

// What the filters read of the screen's own selection.
struct FilterView {
  bool showArchived = false;
  std::optional<qint64> workflowId;  // the chosen workflow, none: all
  std::optional<int> selectedStepIndex;
};

// Run id -> field id -> stored value of the run's document at one step.
using StepValues = QHash<qint64, QHash<qint64, QString>>;

class ExecutionFilters {
 public:
  QString searchText;
  std::optional<DateRange> dateRange;
  std::optional<qint64> clientFilterId;
  std::optional<QString> clientFilterName;
  std::optional<bool> statusFilter;  // false: in progress, true: concluded
  bool onlyCurrentStep = false;
  std::optional<CustomEntityRow> stepSchema;
  QHash<qint64, DateRange> stepDateFilters;
  QHash<qint64, QSet<QString>> stepOptionFilters;
  QHash<qint64, qint64> stepRelationFilters;
  QHash<qint64, QString> stepRelationLabels;
  std::optional<int> stepFiltersStep;
  QHash<int, StepValues> stepDocValues;  // by step index; emptied by each load

  // The runs of `source` that pass every test, in source order.
  QList<WorkflowExecutionRow> apply(const QList<WorkflowExecutionRow>& source, const FilterView& view) const;
  bool passes(const WorkflowExecutionRow& run, const FilterView& view, const QString& query) const;

  // The step-field maps are meaningful for the view: a step focused in the active view, and
  // the maps made for that step.
  bool stepFiltersLive(const FilterView& view) const;
  bool hasStepFieldFilters() const;
  int stepFieldFilterCount(const FilterView& view) const;
  int activeFilterCount(const FilterView& view) const;

  // Period, client, status, current-step switch and the four step maps.
  void clearAll();
  // The step maps, as a workflow choice or a dialog opened on another step drops them.
  void clearStepMaps();

  static QStringList decodeMulti(const std::optional<QString>& stored);
  static bool dateInRange(const std::optional<QString>& stored, const DateRange& range);
  static bool selectionMatches(const std::optional<QString>& stored, const QSet<QString>& options);
  static bool relationMatches(const std::optional<QString>& stored, qint64 recordId);
  // Whether a moment falls within the range's days, taken in local time.
  static bool momentInRange(const QDateTime& moment, const DateRange& range);
};

// "Hoje" (1), "7 dias", "30 dias": today and the n-1 days before.
DateRange presetRange(int days, const QDate& today);

// The label of step i of a template: its record type's name, trimmed, else "Etapa i+1".
QString stepLabel(const QList<WorkflowStepRow>& steps, int index);
// The same over the run's embedded template (none: no steps).
QString stepLabelAt(const WorkflowExecutionRow& run, int index);

// The figures of the step pipeline, before search and filters.
struct PipelineCounts {
  int active = 0;
  int archived = 0;
  QList<int> perStep;  // of the archived list in the archived view, else of the active list
};
PipelineCounts pipelineCounts(const QList<WorkflowExecutionRow>& active, const QList<WorkflowExecutionRow>& archived,
                              const std::optional<WorkflowRow>& workflow, bool showArchived);

// Which inline buttons follow the focused step.
enum class InlineScenario { None, PastStep, CurrentStep };
InlineScenario inlineScenario(std::optional<int> currentStep, std::optional<int> focusedStep, bool showArchived);

// The outline of a chevron: a notched left side, a pointed right side, corners of `radius`
// clamped to half the height.
QPainterPath chevronPath(const QSizeF& size, bool notched, bool pointed, qreal depth, qreal radius = 6);
// The corner radius a chevron of that height gets.
qreal chevronRadius(qreal height, qreal radius = 6);

// "#<number> - <client>", the number the first document's, else the run's id; "???" without
// documents; "Desconhecido" without a client name.
QString executionTitle(const WorkflowExecutionRow& run, bool firstDocumentFound,
                       std::optional<qint64> firstDocumentNumber);
// The title while its read runs: "#... - <client>", "..." without a client name.
QString pendingExecutionTitle(const WorkflowExecutionRow& run);

// The label a picked record gets: its first non-blank stored value, trimmed, else "Registro #id".
QString recordLabel(const std::optional<EntityInstanceRow>& record, qint64 id);

}  // namespace brivanta::workflows
