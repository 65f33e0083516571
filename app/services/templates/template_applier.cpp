/*
 * Applies one template to a workspace with a read followed by a single write call. The workspace's
 * record types are fetched first, the plan is resolved locally against them, and the whole plan
 * then goes to the server under a create key. The report joins what the plan decided with what the
 * server answered. Failures leave as exceptions, with an unconfirmed write kept apart from one
 * that did not happen.
 */
#include "services/templates/template_applier.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include <supabase/client.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTemplateApplier, "TemplateApplier")

namespace brivanta::templates {

TemplateApplier::TemplateApplier(supabase::Client* client) : m_client(client) {}

namespace {

// The server's answer to the plan. A lost answer is asked again under the same key for some
// seconds: the server hands back the first call's answer if that one landed, and applies the
// plan if it did not.
QCoro::Task<QJsonObject> applyOnServer(supabase::Client* client, QString workspaceId, QString key, QJsonObject plan,
                                       int* requests) {
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}, {u"p_client_key"_s, key}, {u"p_plan"_s, plan}};
  // Counted before the call, so a request that fails is counted as well.
  ++*requests;
  auto request = client->rpc(u"apply_workspace_template"_s, args);
  const QJsonValue answer = co_await backend::callOnce(std::move(request));
  // An answer that is not an object becomes an empty one, which leaves the report's workflow and
  // calendar lists empty.
  co_return answer.toObject();
}

}  // namespace

QCoro::Task<TemplateApplyReport> TemplateApplier::apply(WorkspaceTemplate templ, QString workspaceId,
                                                        std::optional<TemplateMergePlan> mergePlan, QString createKey) {
  m_requests = 0;
  // A blank template returns before any request, with the counter already back at zero.
  if (templ.isBlank()) co_return TemplateApplyReport{};
  try {
    supabase::Client* client = requireClient(m_client);
    RecordsGateway records(client);
    ++m_requests;
    const QList<CustomEntityRow> rows = co_await records.recordTypeSummaries(workspaceId);
    QList<ExistingEntity> existing;
    for (const CustomEntityRow& row : rows) existing.append(ExistingEntity::fromRow(row));

    const TemplateApplyPlan plan = resolveApplyPlan(templ, existing, mergePlan);
    for (const QString& piece : plan.leftOut)
      qCInfo(lcTemplateApplier).noquote() << u"Template "_s + templ.id + u" leaves out "_s + piece;
    // A key from the caller is kept, since repeating an apply under the same key is what lets the
    // server recognise it.
    if (createKey.isEmpty()) createKey = backend::newCreateKey();
    const auto planJson = plan.toJson();
    const QJsonObject answer = co_await applyOnServer(client, workspaceId, createKey, planJson, &m_requests);
    const TemplateApplyReport report = TemplateApplyReport::from(plan, answer);
    qCInfo(lcTemplateApplier).noquote() << report.message();
    co_return report;
  } catch (const backend::CreateUnconfirmed& unknown) {
    qCInfo(lcTemplateApplier).noquote() << u"Template "_s + templ.id + u" unconfirmed: "_s + unknown.message();
    // Rethrown unchanged: the handler below would say that nothing was added, which is not known
    // here.
    throw;
  } catch (...) {
    const AppError error = toAppError(std::current_exception());
    qCInfo(lcTemplateApplier).noquote() << u"Template "_s + templ.id + u" not applied: "_s + error.message();
    // Only the text changes; the kind and the backend error stay available to the caller.
    throw AppError(error.kind(), applyFailureMessage(templ.name, error.message()), error.backendError());
  }
}

}  // namespace brivanta::templates
