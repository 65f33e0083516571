#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "models/rows/workflow.h"

namespace supabase {
class Client;
class Query;
}  // namespace supabase

namespace brivanta {


// What the kanban board shows of a step record.
struct KanbanInfo {
  std::optional<QString> status;
  std::optional<qint64> documentNumber;
  EntityInstanceRow instance;
};

// The gateway to workflow templates, runs and their step records. Holds only the backend
// client: every screen makes its own and drops it with itself. A call that awaits more than
// once runs on a copy of the service, so the screen may close meanwhile and a started write
// still completes with its clean-up. Failures come back as AppError.
class WorkflowService {
 public:
  explicit WorkflowService(supabase::Client* client) : m_client(client) {}

  supabase::Client* client() const { return m_client; }

  // --- starting, syncing, duplicating ----------------------------------------------------

  // A new run of the template for the client record, one numbered record per step whose type
  // exists, written together or not at all. Made once per `createKey` (the user action's, kept
  // across its retries; a fresh one when empty): a retry answers the run the first attempt made.
  QCoro::Task<WorkflowExecutionRow> startWorkflowExecution(EntityInstanceRow client, WorkflowRow workflow,
                                                          QString workspaceId, QString createKey = {});
  // Adds records for the steps that have none (steps added to the template later), together
  // with the run's new list. The run as given when nothing is missing; the stored run when
  // another client synced first. Made once per `createKey`, as a start is.
  QCoro::Task<WorkflowExecutionRow> syncExecutionSteps(WorkflowExecutionRow execution, QString createKey = {});
  // A fresh copy of the run at step 0 with copies of its records; documents renumbered.
  // Made once per `createKey`, as a start is.
  QCoro::Task<WorkflowExecutionRow> duplicateExecution(qint64 executionId, QString workspaceId,
                                                      QString createKey = {});

  // --- mapped data -----------------------------------------------------------------------

  // Carries the mapped values of step i-1's record into step i's record.
  QCoro::Task<void> copyMappedDataForStep(WorkflowExecutionRow execution, int stepIndex);
  // Run id -> field id -> value text of the record each run holds at the step.
  QCoro::Task<QHash<qint64, QHash<qint64, QString>>> getStepDocumentValues(QList<WorkflowExecutionRow> executions,
                                                                           int stepIndex, CustomEntityRow stepType);

  // --- reads -----------------------------------------------------------------------------

  // Lists skip (and log) a row they cannot read; single reads fail on it.
  QCoro::Task<QList<WorkflowRow>> getWorkflows(QString workspaceId);
  QCoro::Task<QList<WorkflowExecutionRow>> getExecutions(QString workspaceId);
  QCoro::Task<QList<WorkflowExecutionRow>> getArchivedExecutions(QString workspaceId);
  // The runs still open (neither completed nor archived): the `limit` last started, and how
  // many there are in all (the count of the same read, not the length of its page).
  struct OpenRuns {
    QList<WorkflowExecutionRow> runs;
    qint64 total = 0;
  };
  QCoro::Task<OpenRuns> getOpenExecutions(QString workspaceId, int limit);
  QCoro::Task<QList<WorkflowExecutionRow>> getExecutionsByClient(qint64 clientId);
  QCoro::Task<std::optional<WorkflowExecutionRow>> getExecution(qint64 executionId);
  // The first run of the workspace whose step records include `recordId`, with its workflow.
  QCoro::Task<std::optional<WorkflowExecutionRow>> getExecutionForDocument(QString workspaceId, qint64 recordId);
  QCoro::Task<std::optional<EntityInstanceRow>> getEntityInstance(qint64 recordId);
  // Step records of a run in one read: each with its type and fields embedded, and `has_stock`
  // of the types those fields link to (what places a field's value slot).
  struct StepRecords {
    QHash<qint64, EntityInstanceRow> records;
    QHash<qint64, bool> hasStock;
  };
  QCoro::Task<StepRecords> getStepRecords(QList<qint64> recordIds);
  QCoro::Task<std::optional<CustomEntityRow>> getTemplateWithFields(qint64 recordTypeId);
  QCoro::Task<std::optional<CustomEntityRow>> getClientTemplate(QString workspaceId);
  QCoro::Task<QList<CustomEntityRow>> getDocumentTemplates(QString workspaceId);
  QCoro::Task<QHash<qint64, bool>> getEntityHasStockMap(QList<qint64> recordTypeIds);
  // The document number of each record found (none for a record without one): a list's row
  // titles, without the records' values.
  QCoro::Task<QHash<qint64, std::optional<qint64>>> getDocumentNumbers(QList<qint64> recordIds);
  QCoro::Task<QHash<qint64, KanbanInfo>> getInstancesKanbanInfo(QList<qint64> recordIds);
  // The workspace's fees (workspace_fees rows), which a document's amounts may have chosen.
  QCoro::Task<QList<WorkspaceFee>> getWorkspaceFees(QString workspaceId);
  QCoro::Task<QHash<qint64, QList<DocumentStatusRow>>> getDocumentStatusesForTemplates(QList<qint64> recordTypeIds);
  // A board's record types in one read: each with its fields, its document statuses (in order,
  // the default ones for a type without any or not read) and `has_stock` of the types its
  // fields link to.
  struct BoardTypes {
    QHash<qint64, CustomEntityRow> types;
    QHash<qint64, QList<DocumentStatusRow>> statuses;
    QHash<qint64, bool> hasStock;
  };
  QCoro::Task<BoardTypes> getBoardTypes(QList<qint64> recordTypeIds);

  static QList<DocumentStatusRow> defaultDocumentStatuses();

  // --- writes ----------------------------------------------------------------------------

  // Inserts a template, or updates the one with `workflowId`; an emptied description is
  // cleared on update. Gives the stored row.
  // A new template is keyed by `createKey` (a fresh one when empty; see backend::insertOnce).
  QCoro::Task<WorkflowRow> saveWorkflow(QString workspaceId, QString name, std::optional<QString> description,
                                        QList<WorkflowStepRow> steps, std::optional<qint64> workflowId = std::nullopt,
                                        QString createKey = {});
  // Archives the template; runs that point at it still read it.
  QCoro::Task<void> deleteWorkflow(qint64 workflowId);
  QCoro::Task<WorkflowExecutionRow> updateExecutionStep(qint64 executionId, int stepIndex, bool completed);
  QCoro::Task<WorkflowExecutionRow> archiveExecution(qint64 executionId);
  QCoro::Task<void> unarchiveExecution(qint64 executionId);
  QCoro::Task<void> updateInstanceStatus(qint64 recordId, QString status);
  QCoro::Task<void> unfinalizeInstance(qint64 recordId);
  // Writes the new client into each record's client slot (record id -> slot), then the run.
  QCoro::Task<void> updateClientForExecution(QHash<qint64, int> clientSlots, QList<qint64> recordIds,
                                             qint64 executionId, qint64 clientId, QString clientName);
  // The run, its records and their transactions, in one transaction on the backend, confined
  // to the run's workspace. A run that no longer exists deletes nothing.
  QCoro::Task<void> deleteExecution(qint64 executionId);

  // Ids per `in` filter, so request lines stay short.
  static constexpr int kIdChunk = 300;

 private:
  QCoro::Task<QList<WorkflowExecutionRow>> workspaceRunList(QString workspaceId, bool archived);
  // Records by id with the given columns, as JSON rows: duplicating and copying between steps
  // hand the stored values on as they are.
  QCoro::Task<QJsonArray> readByIds(QString table, QString columns, QList<qint64> ids);
  QCoro::Task<QHash<qint64, qint64>> recordTypesIn(QList<qint64> recordIds, std::optional<QString> workspaceId);
  QCoro::Task<QHash<qint64, bool>> readHasStock(QList<qint64> recordTypeIds);
  // The types with their fields, and `has_stock` of the types their fields link to, in one read.
  struct StepTypes {
    QHash<qint64, CustomEntityRow> types;
    QHash<qint64, bool> hasStock;
  };
  QCoro::Task<StepTypes> readStepTypes(QList<qint64> recordTypeIds);
  // The number of one document type, or one shared by several, taken once per `key`: asked
  // again with it (a retry, a second press) it answers the number it gave.
  QCoro::Task<qint64> allocateNumber(QList<qint64> documentTypes, QString key);
  // The numbers one create takes, each under a key derived from the create's.
  struct RunNumbers {
    QString createKey;
    std::optional<qint64> shared;
    QSet<qint64> numbered;
    int taken = 0;
  };
  // One number for the first record of each of these document types; nothing without types.
  QCoro::Task<void> sharedNumber(QList<qint64> documentTypes, RunNumbers* numbers);
  // A run's numbering: the first record of each document type takes the shared number, every
  // later one of that type a fresh number of its own.
  QCoro::Task<qint64> documentNumber(qint64 typeId, RunNumbers* numbers);
  // Updates the run and reads it back with its template.
  QCoro::Task<WorkflowExecutionRow> updateRun(qint64 executionId, QJsonObject values);
  // The run and its step records (each given the run's id) in one procedure call, all or
  // nothing; a key already used answers the run it made. Read back with its template.
  QCoro::Task<WorkflowExecutionRow> createRun(QJsonObject run, QJsonArray records, QString createKey);
  // Runs with their template embedded.
  supabase::Query runs() const;

  QCoro::Task<WorkflowExecutionRow> startImpl(EntityInstanceRow client, WorkflowRow workflow, QString workspaceId,
                                              QString createKey);
  QCoro::Task<WorkflowExecutionRow> syncImpl(WorkflowExecutionRow execution, QString createKey);
  QCoro::Task<WorkflowExecutionRow> duplicateImpl(qint64 executionId, QString workspaceId, QString createKey);
  QCoro::Task<void> copyImpl(WorkflowExecutionRow execution, int stepIndex);

  supabase::Client* m_client;
};

}  // namespace brivanta
