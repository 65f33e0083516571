/*
 * Fetches backend rows for the document studio and turns them into typed values. Each method
 * builds a short-lived gateway on the shared client and adds to one query counter before it
 * awaits, so failed queries count too. The counter is the only state that changes between calls.
 */
#include "services/pdf/studio_data_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include "models/json_read.h"
#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/records/records_gateway.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

QCoro::Task<QList<CompanyProfile>> StudioDataService::loadProfiles(QString workspaceId) {
  ++m_queries;
  WorkspaceGateway workspaces(m_client);
  const QList<QJsonObject> rows =
      co_await workspaces.companyProfileRows(workspaceId, WorkspaceGateway::HeaderOrder::DefaultFirst);
  co_return backend::parseRows<CompanyProfile>(rows);
}

QCoro::Task<QList<WorkspaceFee>> StudioDataService::loadWorkspaceFees(QString workspaceId) {
  ++m_queries;
  WorkspaceGateway workspaces(m_client);
  co_return co_await workspaces.fees(workspaceId);
}

// No matching row is a normal answer and gives none, while a row without a readable id is treated
// as an invalid reply and throws.
QCoro::Task<std::optional<qint64>> StudioDataService::clientTypeId(QString workspaceId) {
  ++m_queries;
  RecordsGateway gateway(m_client);
  RowsRead read(QStringLiteral("id"));
  read.where(QStringLiteral("workspace_id"), workspaceId).where(QStringLiteral("system_code"), QStringLiteral("CLIENTE_PADRAO"));
  const std::optional<QJsonObject> row = co_await gateway.recordTypeRowWhere(std::move(read));
  if (!row) co_return std::nullopt;
  const std::optional<qint64> id = backend::parse([&] { return json::optInt64(*row, QStringLiteral("id")); });
  if (!id) throw backend::invalidReply(QStringLiteral("Resposta inválida do servidor ao buscar o tipo de cliente."));
  co_return id;
}

// Rows are appended batch by batch, so callers should match them by id and not by position in
// `ids`. Ids that find no row are simply missing from the result, and an empty list sends no
// query.
QCoro::Task<QList<EntityInstanceRow>> StudioDataService::fetchRecords(QList<qint64> ids) {
  QList<EntityInstanceRow> out;
  constexpr int step = PdfGeneratorService::kIdsPerQuery;
  RecordsGateway gateway(m_client);
  for (qsizetype start = 0; start < ids.size(); start += step) {
    ++m_queries;
    RowsRead read(PdfGeneratorService::kRecordSelect);
    // The last batch may be shorter, as mid() stops at the end of the list: were the step 100, 250
    // ids would go out as 100, 100 and 50.
    read.whereIn(QStringLiteral("id"), ids.mid(start, step));
    const QList<QJsonObject> rows = co_await gateway.recordRows(std::move(read));
    out << backend::parseRows<EntityInstanceRow>(rows);
  }
  co_return out;
}

}  // namespace brivanta
