#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"

// The sums and rules of the kanban board, apart from its widgets.
namespace brivanta::workflows::kanban {

struct ColumnWidths {
  double archiveWidth = 280;
  double laneWidth = 230;
  QList<double> stepWidths;  // one per step
  double totalWidth = 0;     // the row: step columns, archive column and the gaps between them
};
inline constexpr double kLaneGap = 8;
inline constexpr double kColumnGap = 12;
// The columns for an available width W and the number of lanes of each step.
ColumnWidths computeColumnWidths(double availableWidth, const QList<int>& laneCounts);

// "#RRGGBB" or "RRGGBB" as an opaque colour; anything else the grey of "Não iniciado".
QColor laneColor(const std::optional<QString>& color);
// The lane a document's status puts its card in: the status when it names one, else the first.
QString laneFor(const QList<DocumentStatusRow>& statuses, const std::optional<QString>& documentStatus);
// Whole days from the start to now, cut toward zero.
int ageInDays(const QDateTime& startedAt, const QDateTime& now);
// "#" and the document number (else the run's id), " - " and the client (else "Desconhecido").
QString cardTitle(const WorkflowExecutionRow& run, std::optional<qint64> documentNumber);
// The step's trimmed type name, else "Etapa N".
QString stepLabel(const WorkflowRow& workflow, int step);
// A lane takes a run dropped on it up to one step past the run's current one.
bool laneAccepts(int laneStep, const WorkflowExecutionRow& run);
// The documents the board reads: every run's first and its current step's; archived runs' first.
QList<qint64> documentsToRead(const QList<WorkflowExecutionRow>& active, const QList<WorkflowExecutionRow>& archived);
// The document whose total a card shows: the current step's when it exists, else the first.
std::optional<qint64> totalDocument(const WorkflowExecutionRow& run);

}  // namespace brivanta::workflows::kanban
