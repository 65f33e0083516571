#include "services/records/record_type_lists.h"

#include <QJsonObject>

#include "services/backend/backend_request.h"
#include "services/records/records_gateway.h"

namespace brivanta::record_type_lists {

namespace {

QList<CustomEntityRow> typed(const QList<QJsonObject>& rows) { return backend::parseRows<CustomEntityRow>(rows); }

}  // namespace

QCoro::Task<QList<CustomEntityRow>> all(RecordsGateway* gateway, QString workspaceId) {
  if (!gateway) throw AppError::notSignedIn();
  const std::optional<QString> workspace = std::move(workspaceId);
  const QList<QJsonObject> rows = co_await gateway->getAllEntityTemplates(workspace);
  co_return typed(rows);
}

QCoro::Task<QList<CustomEntityRow>> headers(RecordsGateway* gateway, QString workspaceId) {
  if (!gateway) throw AppError::notSignedIn();
  const QList<QJsonObject> rows = co_await gateway->getEntityTemplateHeaders(std::move(workspaceId));
  co_return typed(rows);
}

}  // namespace brivanta::record_type_lists
