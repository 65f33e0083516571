#include "services/records/record_type_lists.h"

#include <QJsonObject>

#include "services/backend/backend_request.h"
#include "services/records/records_gateway.h"

namespace brivanta::record_type_lists {

QCoro::Task<QList<CustomEntityRow>> all(RecordsGateway* gateway, QString workspaceId) {
  if (!gateway) throw AppError::notSignedIn();
  const std::optional<QString> workspace = std::move(workspaceId);
  const QList<QJsonObject> rows = co_await gateway->getAllEntityTemplates(workspace);
  co_return backend::parseRows<CustomEntityRow>(rows);
}

QCoro::Task<QList<CustomEntityRow>> headers(RecordsGateway* gateway, QString workspaceId) {
  if (!gateway) throw AppError::notSignedIn();
  QList<CustomEntityRow> types = co_await gateway->recordTypeHeaders(std::move(workspaceId));
  co_return types;
}

}  // namespace brivanta::record_type_lists
