/*
 * Decides which workflow executions a list shows, and derives the counts, labels and shapes
 * displayed around them. apply lowers the search text once and hands each run to passes, which
 * tests the run's own data first and then, for the selected step, field values looked up in
 * stepDocValues. Those values are stored as text, either one value or a JSON array, and
 * decodeMulti brings both forms to a list for the option and relation tests. Field filters belong
 * to one step and have effect only while stepFiltersLive holds, a rule the filter count shares.
 * The remaining functions keep no state.
 */
#include "screens/workflows/execution_filters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

namespace {

// A missing field becomes nullopt, which the date, option and relation tests all treat as no
// match.
std::optional<QString> valueOf(const QHash<qint64, QString>& values, qint64 fieldId) {
  const auto it = values.constFind(fieldId);
  if (it == values.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace

// Compares in local time with both days included. A moment of 01:30 UTC on 10 March is 22:30 on 9
// March at UTC-3, so it passes a range ending on the 9th.
bool ExecutionFilters::momentInRange(const QDateTime& moment, const DateRange& range) {
  if (!moment.isValid()) return false;
  // A stored moment with a zone is brought to local time; a local one stays as it is.
  const QDateTime local = moment.timeSpec() == Qt::LocalTime ? moment : moment.toLocalTime();
  const QDateTime from(range.start, QTime(0, 0));
  const QDateTime to(range.end, QTime(23, 59, 59));
  const QDateTime plain(local.date(), local.time());
  return plain >= from && plain <= to;
}

// Filters set for one step must not act on another, so the step they were set for has to be the
// selected one. Archived runs are never tested against them.
bool ExecutionFilters::stepFiltersLive(const FilterView& view) const {
  return !view.showArchived && view.selectedStepIndex && stepFiltersStep == view.selectedStepIndex;
}

// Each active filter must pass. The query must already be in lower case, because only the client
// name is lowered here; a run without a client name fails any non-empty query.
bool ExecutionFilters::passes(const WorkflowExecutionRow& run, const FilterView& view, const QString& query) const {
  if (!query.isEmpty() && !run.clientName.value_or(QString()).toLower().contains(query)) return false;
  if (view.workflowId && run.workflowId != view.workflowId) return false;
  if (dateRange && !momentInRange(run.startedAt, *dateRange)) return false;
  if (clientFilterId && run.clientId != clientFilterId) return false;
  // Tests whether a filter is set, not its value: a set false selects the unfinished runs.
  if (statusFilter && run.isCompleted != *statusFilter) return false;
  // Has no effect without a selected step or in the archive; activeFilterCount repeats this
  // condition and must stay in step with it.
  if (onlyCurrentStep && view.selectedStepIndex && !view.showArchived &&
      run.currentStepIndex != *view.selectedStepIndex)
    return false;
  if (!stepFiltersLive(view) || !hasStepFieldFilters()) return true;
  // The lookup goes from step index to run id to field id.
  const auto step = stepDocValues.constFind(*view.selectedStepIndex);
  if (step == stepDocValues.constEnd()) return true;  // not loaded yet: nothing to test against
  const auto doc = step->constFind(run.id);
  // The step's values are loaded but hold none for this run, so it cannot meet a field filter.
  if (doc == step->constEnd()) return false;
  for (auto it = stepDateFilters.constBegin(); it != stepDateFilters.constEnd(); ++it)
    if (!dateInRange(valueOf(*doc, it.key()), it.value())) return false;
  // An empty option set means no restriction, as in hasStepFieldFilters. Within a set one matching
  // option is enough, while separate fields must all match.
  for (auto it = stepOptionFilters.constBegin(); it != stepOptionFilters.constEnd(); ++it)
    if (!it.value().isEmpty() && !selectionMatches(valueOf(*doc, it.key()), it.value())) return false;
  for (auto it = stepRelationFilters.constBegin(); it != stepRelationFilters.constEnd(); ++it)
    if (!relationMatches(valueOf(*doc, it.key()), it.value())) return false;
  return true;
}

// Keeps the order of the source.
QList<WorkflowExecutionRow> ExecutionFilters::apply(const QList<WorkflowExecutionRow>& source,
                                                   const FilterView& view) const {
  // Lower case only: the accents of the query stay, as the list's search always did.
  const QString query = searchText.toLower();
  QList<WorkflowExecutionRow> out;
  out.reserve(source.size());
  for (const WorkflowExecutionRow& run : source)
    if (passes(run, view, query)) out << run;
  return out;
}

bool ExecutionFilters::hasStepFieldFilters() const {
  if (!stepDateFilters.isEmpty() || !stepRelationFilters.isEmpty()) return true;
  return std::any_of(stepOptionFilters.cbegin(), stepOptionFilters.cend(),
                     [](const QSet<QString>& set) { return !set.isEmpty(); });
}

// Counts filtered fields, not chosen options: two date fields, one filled and one empty option set
// and one relation give 4. Filters of a step that is not live count as 0.
int ExecutionFilters::stepFieldFilterCount(const FilterView& view) const {
  if (!stepFiltersLive(view)) return 0;
  const auto options = std::count_if(stepOptionFilters.cbegin(), stepOptionFilters.cend(),
                                     [](const QSet<QString>& set) { return !set.isEmpty(); });
  return int(stepDateFilters.size() + options + stepRelationFilters.size());
}

// The search text is not counted as a filter.
int ExecutionFilters::activeFilterCount(const FilterView& view) const {
  int count = 0;
  if (dateRange) ++count;
  if (clientFilterId) ++count;
  if (statusFilter) ++count;
  if (onlyCurrentStep && view.selectedStepIndex && !view.showArchived) ++count;
  return count + stepFieldFilterCount(view);
}

// Labels go together with the relation filters they describe. stepFiltersStep and the loaded
// stepDocValues stay.
void ExecutionFilters::clearStepMaps() {
  stepDateFilters.clear();
  stepOptionFilters.clear();
  stepRelationFilters.clear();
  stepRelationLabels.clear();
}

// Leaves the search text as it is.
void ExecutionFilters::clearAll() {
  dateRange.reset();
  clientFilterId.reset();
  clientFilterName.reset();
  statusFilter.reset();
  onlyCurrentStep = false;
  clearStepMaps();
}

// Absent or blank text gives an empty list, and so does "[]". A text such as "[A]" has the
// brackets but is not valid JSON, so it is kept whole as a single item.
QStringList ExecutionFilters::decodeMulti(const std::optional<QString>& stored) {
  if (!stored) return {};
  const QString text = stored->trimmed();
  if (text.isEmpty()) return {};
  if (text.startsWith(u'[') && text.endsWith(u']')) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
      QStringList items;
      for (const QJsonValue& item : doc.array()) items << jsonValueText(item);
      return items;
    }
  }
  return {text};
}

bool ExecutionFilters::dateInRange(const std::optional<QString>& stored, const DateRange& range) {
  if (!stored || stored->trimmed().isEmpty()) return false;
  // An impossible date such as 31/02/2024 parses as invalid and is rejected below.
  const QDate date = QDate::fromString(stored->trimmed(), u"dd/MM/yyyy"_s);
  if (!date.isValid()) return false;
  return date >= range.start && date <= range.end;
}

bool ExecutionFilters::selectionMatches(const std::optional<QString>& stored, const QSet<QString>& options) {
  const QStringList items = decodeMulti(stored);
  return std::any_of(items.cbegin(), items.cend(), [&](const QString& item) { return options.contains(item); });
}

// Compares whole items as text, so record 7 matches "7" but not "17".
bool ExecutionFilters::relationMatches(const std::optional<QString>& stored, qint64 recordId) {
  return decodeMulti(stored).contains(QString::number(recordId));
}

// Today counts as one of the days: 7 days ending 10 March start on 4 March, and 1 day is today
// alone.
DateRange presetRange(int days, const QDate& today) { return DateRange{today.addDays(-(days - 1)), today}; }

// The index is zero-based and the fallback is not: index 2 with a blank name, or beyond the list,
// gives "Etapa 3".
QString stepLabel(const QList<WorkflowStepRow>& steps, int index) {
  if (index >= 0 && index < steps.size()) {
    const QString name = steps.at(index).documentTemplateName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return u"Etapa %1"_s.arg(index + 1);
}

// A run that carries no workflow falls back to the numbered label.
QString stepLabelAt(const WorkflowExecutionRow& run, int index) {
  return stepLabel(run.workflow ? run.workflow->steps : QList<WorkflowStepRow>{}, index);
}

// Both totals are counted whichever list is shown, but perStep covers only the shown one. Without
// a workflow perStep stays empty, since step positions have meaning only within one.
PipelineCounts pipelineCounts(const QList<WorkflowExecutionRow>& active, const QList<WorkflowExecutionRow>& archived,
                              const std::optional<WorkflowRow>& workflow, bool showArchived) {
  PipelineCounts counts;
  const auto inWorkflow = [&](const WorkflowExecutionRow& run) { return !workflow || run.workflowId == workflow->id; };
  for (const auto& run : active)
    if (inWorkflow(run)) ++counts.active;
  for (const auto& run : archived)
    if (inWorkflow(run)) ++counts.archived;
  if (!workflow) return counts;
  counts.perStep = QList<int>(workflow->steps.size(), 0);
  // The bounds check protects the list access. A run at index 3 of a three-step workflow counts in
  // the total but in no step, so the steps can add up to less than the total.
  for (const auto& run : showArchived ? archived : active)
    if (inWorkflow(run) && run.currentStepIndex >= 0 && run.currentStepIndex < counts.perStep.size())
      ++counts.perStep[run.currentStepIndex];
  return counts;
}

// With the run at step 2, focusing step 1 gives PastStep, step 2 gives CurrentStep and step 3
// gives None.
InlineScenario inlineScenario(std::optional<int> currentStep, std::optional<int> focusedStep, bool showArchived) {
  if (showArchived || !currentStep || !focusedStep) return InlineScenario::None;
  if (*focusedStep < *currentStep) return InlineScenario::PastStep;
  if (*focusedStep == *currentStep) return InlineScenario::CurrentStep;
  return InlineScenario::None;
}

// Half the height is the limit at which two corners meet: height 40 with radius 30 gives 20. The
// inner max keeps the upper bound from going below zero, which std::clamp requires.
qreal chevronRadius(qreal height, qreal radius) { return std::clamp(radius, 0.0, std::max(0.0, height / 2)); }

// Traces the outline clockwise from the top left. For 100 by 40 with depth 10, a pointed right
// side runs through (90,0), (100,20), (90,40), and a notched left side returns through (0,40),
// (10,20), (0,0). Rounding applies only to flat sides, and depth is used as given.
QPainterPath chevronPath(const QSizeF& size, bool notched, bool pointed, qreal depth, qreal radius) {
  const qreal w = size.width(), h = size.height();
  const qreal r = chevronRadius(h, radius);
  const qreal d = 2 * r;
  QPainterPath path;
  // arcTo angles: Qt measures counter-clockwise from 3 o'clock; negative sweeps go clockwise
  // on screen.
  if (notched) {
    path.moveTo(0, 0);
  } else {
    path.moveTo(0, r);
    // Goes from the left edge at (0,r) to the top edge at (r,0). A zero radius skips the arc and
    // leaves a square corner.
    if (r > 0) path.arcTo(QRectF(0, 0, d, d), 180, -90);
  }
  if (pointed) {
    path.lineTo(w - depth, 0);
    path.lineTo(w, h / 2);
    path.lineTo(w - depth, h);
  } else {
    path.lineTo(w - r, 0);
    if (r > 0) path.arcTo(QRectF(w - d, 0, d, d), 90, -90);
    path.lineTo(w, h - r);
    if (r > 0) path.arcTo(QRectF(w - d, h - d, d, d), 0, -90);
  }
  if (notched) {
    path.lineTo(0, h);
    path.lineTo(depth, h / 2);
  } else {
    path.lineTo(r, h);
    if (r > 0) path.arcTo(QRectF(0, h - d, d, d), 270, -90);
  }
  // Draws the last edge: from the notch's tip to the top corner, or up the flat left side.
  path.closeSubpath();
  return path;
}

QString executionTitle(const WorkflowExecutionRow& run, bool firstDocumentFound,
                       std::optional<qint64> firstDocumentNumber) {
  QString number = u"???"_s;
  if (!run.documentInstanceIds.isEmpty())
    number = QString::number(firstDocumentFound && firstDocumentNumber ? *firstDocumentNumber : run.id);
  // Both values go into one arg call, so a "%1" inside a client name is not replaced in turn.
  return u"#%1 - %2"_s.arg(number, run.clientName.value_or(u"Desconhecido"_s));
}

QString pendingExecutionTitle(const WorkflowExecutionRow& run) {
  return run.clientName ? u"#... - "_s + *run.clientName : u"..."_s;
}

// Takes the first value that is not blank, trimmed. A missing record and one with only blank
// values both give the numbered text.
QString recordLabel(const std::optional<EntityInstanceRow>& record, qint64 id) {
  if (record)
    for (const QString& value : record->fieldValues)
      if (!value.trimmed().isEmpty()) return value.trimmed();
  return u"Registro #%1"_s.arg(id);
}

}  // namespace brivanta::workflows
