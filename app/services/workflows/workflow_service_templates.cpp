// The workflow gateway's writes for workspace templates: the templates a workspace template
// brings, found again by name on a later run and healed in place.
#include "services/workflows/workflow_service.h"

#include <QPointer>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/service_errors.h"
#include "services/workflows/workflow_service_internal.h"
#include "services/backend/write_undo.h"

namespace brivanta {

using namespace workflow_gateway;
using namespace Qt::StringLiterals;

namespace {

const QString kWorkflows = u"workflows"_s;

// Puts a template's steps back as they were.
QCoro::Task<void> writeSteps(QPointer<supabase::Client> client, qint64 workflowId, QJsonValue steps) {
  const QJsonObject columns{{u"steps"_s, steps}};
  co_await backend::execute(requireClient(client)->from(kWorkflows).update(columns).eq(u"id"_s, workflowId));
}

}  // namespace

QCoro::Task<QList<QJsonObject>> WorkflowService::workflowRows(QString workspaceId) {
  const QJsonArray rows = co_await backend::rows(
      requireClient(m_client)->from(kWorkflows).select(u"*"_s).eq(u"workspace_id"_s, workspaceId));
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  co_return out;
}

QCoro::Task<QJsonObject> WorkflowService::insertTemplateWorkflow(QString workspaceId, QString name, QString description,
                                                                 QJsonArray steps) {
  QJsonObject row{{u"workspace_id"_s, workspaceId}, {u"name"_s, name}};
  if (!description.isEmpty()) row.insert(u"description"_s, description);
  row.insert(u"steps"_s, steps);
  row.insert(u"is_archived"_s, false);
  const QJsonValue inserted =
      co_await backend::single(requireClient(m_client)->from(kWorkflows).insert(row).select(u"*"_s));
  co_return inserted.toObject();
}

QCoro::Task<void> WorkflowService::replaceWorkflowSteps(qint64 workflowId, QJsonValue previousSteps, QJsonArray steps,
                                                        QString description, WriteUndo& undo) {
  const QPointer<supabase::Client> client = m_client;
  QJsonObject columns{{u"steps"_s, steps}};
  if (!description.isEmpty()) columns.insert(u"description"_s, description);
  // Listed before the write: a write whose answer is lost may still have landed.
  undo.add([client, workflowId, previousSteps] { return writeSteps(client, workflowId, previousSteps); });
  co_await backend::execute(requireClient(client)->from(kWorkflows).update(columns).eq(u"id"_s, workflowId));
}

QCoro::Task<bool> WorkflowService::hasExecutions(qint64 workflowId) {
  const QJsonArray runs = co_await backend::rows(
      requireClient(m_client)->from(kRuns).select(u"id"_s).eq(u"workflow_id"_s, workflowId).limit(1));
  co_return !runs.isEmpty();
}

}  // namespace brivanta
