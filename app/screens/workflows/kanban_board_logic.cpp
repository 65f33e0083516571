/*
 * Turns workflow rows into the plain values the board is drawn from: column widths, lane colours,
 * card texts and the ids of documents to read. The functions keep no state and work only on their
 * arguments, apart from laneColor, which takes its fallback from the default statuses. A missing
 * or out-of-range value leads to a fallback, not to an error.
 */
#include "screens/workflows/kanban_board_logic.h"

#include <QSet>

#include <algorithm>

#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows::kanban {

namespace {

std::optional<QColor> parseHex(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString hex = *text;
  if (hex.startsWith(u'#')) hex.remove(0, 1);
  if (hex.size() != 6) return std::nullopt;
  bool ok = false;
  const uint rgb = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(rgb));  // opaque whatever the stored value
}

}  // namespace

// With w = 1200 and lanes {2, 2} the archive takes 280, `fixed` is 2 * 26 = 52, and (1200 - 52 -
// 24 - 280 - 4) / 4 gives lanes of 210. Each step is then 446 wide and the row 1196. Once the 150
// minimum applies, the row can be wider than w.
ColumnWidths computeColumnWidths(double w, const QList<int>& laneCounts) {
  ColumnWidths out;
  if (w >= 820) out.archiveWidth = 280;
  else if (w >= 520) out.archiveWidth = 260;
  else out.archiveWidth = std::clamp(w - 24, 200.0, 260.0);
  int lanes = 0;
  double fixed = 0;
  for (int n : laneCounts) {
    lanes += n;
    // For one lane or more this equals the (n - 1) * kLaneGap + 18 used for the step width below,
    // so the two must change together.
    fixed += n * kLaneGap + 10;
  }
  const double steps = double(laneCounts.size());
  out.laneWidth = lanes > 0 ? std::clamp((w - fixed - kColumnGap * steps - out.archiveWidth - 4) / lanes, 150.0, 230.0)
                            : 230.0;
  out.totalWidth = out.archiveWidth;
  for (int n : laneCounts) {
    const double width = n * out.laneWidth + std::max(0, n - 1) * kLaneGap + 18;
    out.stepWidths << width;
    out.totalWidth += width + kColumnGap;
  }
  return out;
}

QColor laneColor(const std::optional<QString>& color) {
  if (const auto parsed = parseHex(color)) return *parsed;
  // Dereferenced without a check: the first default status has to keep a six-digit hex colour.
  return *parseHex(WorkflowService::defaultDocumentStatuses().first().color);
}

QString laneFor(const QList<DocumentStatusRow>& statuses, const std::optional<QString>& documentStatus) {
  if (statuses.isEmpty()) return QString();
  if (documentStatus)
    for (const DocumentStatusRow& s : statuses)
      if (s.name == *documentStatus) return s.name;
  return statuses.first().name;
}

int ageInDays(const QDateTime& startedAt, const QDateTime& now) {
  if (!startedAt.isValid()) return 0;
  // 36 hours are 129600 seconds and give 1; a start 12 hours ahead gives 0.
  return int(startedAt.secsTo(now) / 86400);
}

QString cardTitle(const WorkflowExecutionRow& run, std::optional<qint64> documentNumber) {
  // A missing and an empty name take the same branch, so the dereference is reached only with a
  // value.
  const QString client = run.clientName.value_or(QString()).isEmpty() ? u"Desconhecido"_s : *run.clientName;
  return u"#%1 - %2"_s.arg(documentNumber.value_or(run.id)).arg(client);
}

QString stepLabel(const WorkflowRow& workflow, int step) {
  if (step >= 0 && step < workflow.steps.size()) {
    const QString name = workflow.steps.at(step).documentTemplateName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return u"Etapa %1"_s.arg(step + 1);
}

// A run at index 1 takes lanes of steps 0, 1 and 2; there is no limit backwards.
bool laneAccepts(int laneStep, const WorkflowExecutionRow& run) { return laneStep <= run.currentStepIndex + 1; }

QList<qint64> documentsToRead(const QList<WorkflowExecutionRow>& active, const QList<WorkflowExecutionRow>& archived) {
  QList<qint64> out;
  QSet<qint64> seen;
  const auto add = [&](qint64 id) {
    // The set drops repeats while the list keeps the order of first sight; a run at step 0 would
    // otherwise list its document twice.
    if (!seen.contains(id)) {
      seen.insert(id);
      out << id;
    }
  };
  for (const WorkflowExecutionRow& run : active) {
    if (run.documentInstanceIds.isEmpty()) continue;
    add(run.documentInstanceIds.first());
    if (run.currentStepIndex >= 0 && run.currentStepIndex < run.documentInstanceIds.size())
      add(run.documentInstanceIds.at(run.currentStepIndex));
  }
  for (const WorkflowExecutionRow& run : archived)
    if (!run.documentInstanceIds.isEmpty()) add(run.documentInstanceIds.first());
  return out;
}

std::optional<qint64> totalDocument(const WorkflowExecutionRow& run) {
  if (run.currentStepIndex >= 0 && run.currentStepIndex < run.documentInstanceIds.size())
    return run.documentInstanceIds.at(run.currentStepIndex);
  if (!run.documentInstanceIds.isEmpty()) return run.documentInstanceIds.first();
  return std::nullopt;
}

}  // namespace brivanta::workflows::kanban
