#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "models/rows/record_rows.h"
#include "services/templates/template_definition.h"
#include "services/templates/template_merge.h"

namespace supabase {
class Client;
}

namespace brivanta::templates {

// Writes a template into one workspace: record types matched by name (the client type folded
// into the workspace's own), their fields with the stock and address blocks, workflows,
// calendar sources and a little sample data. Additive and safe to run again. It checks the
// caller's role itself (owner or admin), since the backend lets any member write these tables.
// A failure while the structure is written removes what the run wrote and is thrown as
// AppError, so no half-applied workspace is left behind and a later run completes it.
class TemplateApplier {
 public:
  explicit TemplateApplier(supabase::Client* client);

  QCoro::Task<void> apply(WorkspaceTemplate templ, QString workspaceId,
                          std::optional<TemplateMergePlan> mergePlan = std::nullopt);

  // The record type's fields that own a slot in `field_values`, in slot order.
  QCoro::Task<QList<CustomFieldRow>> fetchSimpleFields(qint64 entityId);
  // Sample client, catalogue items and one sample run; never throws.
  QCoro::Task<void> createSampleData(WorkspaceTemplate templ, QString workspaceId, QHash<QString, qint64> entityMap);

  // Called with a label before each structural write ("entity:<name>", "fields:<name>",
  // "address:<name>", "order:<name>", "merge:<name>", "workflow:<name>", "lock"); a test throws
  // from it to fail the run there.
  void setWriteHook(std::function<void(const QString&)> hook) { m_hook = std::move(hook); }
  // Requests sent by the last apply, for the catalogue's request budget.
  int requestCount() const { return m_requests; }

 private:
  friend struct ApplyRun;
  QPointer<supabase::Client> m_client;
  std::function<void(const QString&)> m_hook;
  int m_requests = 0;
};

}  // namespace brivanta::templates
