/*
 * Forwards two reads of a workspace's record types to the gateway and turns a null gateway into a
 * not-signed-in error.
 */
#include "services/records/record_type_lists.h"

#include <QJsonObject>

#include "services/backend/backend_request.h"
#include "services/records/records_gateway.h"

namespace brivanta::record_type_lists {

QCoro::Task<QList<CustomEntityRow>> all(RecordsGateway* gateway, QString workspaceId) {
  // Thrown inside a coroutine, so the caller meets it on awaiting the task, not at the call.
  if (!gateway) throw AppError::notSignedIn();
  co_return co_await gateway->recordTypesWithFields(std::move(workspaceId));
}

QCoro::Task<QList<CustomEntityRow>> headers(RecordsGateway* gateway, QString workspaceId) {
  if (!gateway) throw AppError::notSignedIn();
  QList<CustomEntityRow> types = co_await gateway->recordTypeHeaders(std::move(workspaceId));
  co_return types;
}

}  // namespace brivanta::record_type_lists
