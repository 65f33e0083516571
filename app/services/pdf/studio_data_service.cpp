#include "services/pdf/studio_data_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include "services/backend/app_error.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/records/records_gateway.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

QCoro::Task<QList<CompanyProfile>> StudioDataService::loadProfiles(QString workspaceId) {
  ++m_queries;
  WorkspaceGateway workspaces(m_client);
  const QList<QJsonObject> rows =
      co_await workspaces.companyProfileRows(workspaceId, WorkspaceGateway::HeaderOrder::DefaultFirst);
  QList<CompanyProfile> out;
  for (const QJsonObject& row : rows) out << CompanyProfile::fromJson(row);
  co_return out;
}

QCoro::Task<QList<WorkspaceFee>> StudioDataService::loadWorkspaceFees(QString workspaceId) {
  ++m_queries;
  WorkspaceGateway workspaces(m_client);
  co_return co_await workspaces.fees(workspaceId);
}

QCoro::Task<std::optional<qint64>> StudioDataService::clientTypeId(QString workspaceId) {
  ++m_queries;
  RecordsGateway gateway(m_client);
  RowsRead read(QStringLiteral("id"));
  read.where(QStringLiteral("workspace_id"), workspaceId).where(QStringLiteral("system_code"), QStringLiteral("CLIENTE_PADRAO"));
  const std::optional<QJsonObject> row = co_await gateway.recordTypeRowWhere(std::move(read));
  if (!row) co_return std::nullopt;
  co_return row->value(QStringLiteral("id")).toInteger();
}

QCoro::Task<QList<EntityInstanceRow>> StudioDataService::fetchRecords(QList<qint64> ids) {
  QList<EntityInstanceRow> out;
  constexpr int step = PdfGeneratorService::kIdsPerQuery;
  RecordsGateway gateway(m_client);
  for (qsizetype start = 0; start < ids.size(); start += step) {
    ++m_queries;
    RowsRead read(PdfGeneratorService::kRecordSelect);
    read.whereIn(QStringLiteral("id"), ids.mid(start, step));
    const QList<QJsonObject> rows = co_await gateway.recordRows(std::move(read));
    for (const QJsonObject& row : rows) out << EntityInstanceRow::fromJson(row);
  }
  co_return out;
}

}  // namespace brivanta
