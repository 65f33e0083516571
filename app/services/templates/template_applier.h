#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

#include "services/templates/template_apply_plan.h"
#include "services/templates/template_definition.h"
#include "services/templates/template_merge.h"

namespace supabase {
class Client;
}

namespace brivanta::templates {

// Writes a template into one workspace: its record types (created, merged into the workspace's
// own or kept as they are, the client type folded into the workspace's), their fields with the
// stock and address blocks, workflows, calendar sources and a little sample data. The plan is
// resolved here against the workspace's pages and written by the server in one transaction, so
// a failure anywhere leaves the workspace as it was. Additive and safe to run again.
class TemplateApplier {
 public:
  explicit TemplateApplier(supabase::Client* client);

  // What the apply did. A failure is an AppError whose message says that nothing was added, or,
  // when the answer was lost and could not be had again, that it is not known (then applying
  // again with the same `createKey` answers what the first apply did and adds nothing twice).
  // An empty key is a fresh one.
  QCoro::Task<TemplateApplyReport> apply(WorkspaceTemplate templ, QString workspaceId,
                                         std::optional<TemplateMergePlan> mergePlan = std::nullopt,
                                         QString createKey = {});

  // Requests sent by the last apply, for the catalogue's request budget.
  int requestCount() const { return m_requests; }

 private:
  QPointer<supabase::Client> m_client;
  int m_requests = 0;
};

}  // namespace brivanta::templates
