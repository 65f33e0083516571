#include "services/pdf/studio_data_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/app_error.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/records_gateway.h"

namespace brivanta {

namespace {

// Runs one read and turns the client's error into the app's.
template <class F>
QCoro::Task<QJsonValue> read(F query) {
  std::optional<AppError> failure;
  try {
    co_return co_await query();
  } catch (const supabase::BackendError& e) {
    failure = AppError::fromBackend(e);
  }
  throw *failure;
}

}  // namespace

QCoro::Task<QJsonArray> StudioDataService::workspaceRows(QString table, QString workspaceId, QString orderColumn) {
  ++m_queries;
  const QJsonValue rows = co_await read([&] {
    return m_client->from(table)
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("workspace_id"), workspaceId)
        .order(orderColumn, supabase::Descending, supabase::NullsLast)
        .execute();
  });
  co_return rows.toArray();
}

QCoro::Task<QList<SbCompanyProfile>> StudioDataService::loadProfiles(QString workspaceId) {
  // Locals, not temporaries, inside the co_await (GCC 12).
  const QString table = QStringLiteral("company_profiles");
  const QString order = QStringLiteral("is_default");
  const QJsonArray rows = co_await workspaceRows(table, workspaceId, order);
  QList<SbCompanyProfile> out;
  for (const QJsonValue& row : rows) out << SbCompanyProfile::fromJson(row.toObject());
  co_return out;
}

QCoro::Task<QList<QJsonObject>> StudioDataService::loadWorkspaceFees(QString workspaceId) {
  const QString table = QStringLiteral("workspace_fees");
  const QString order = QStringLiteral("name");
  const QJsonArray rows = co_await workspaceRows(table, workspaceId, order);
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
  co_return out;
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

QCoro::Task<QList<SbEntityInstance>> StudioDataService::fetchRecords(QList<qint64> ids) {
  QList<SbEntityInstance> out;
  constexpr int step = PdfGeneratorService::kIdsPerQuery;
  RecordsGateway gateway(m_client);
  for (qsizetype start = 0; start < ids.size(); start += step) {
    ++m_queries;
    RowsRead read(PdfGeneratorService::kRecordSelect);
    read.whereIn(QStringLiteral("id"), ids.mid(start, step));
    const QList<QJsonObject> rows = co_await gateway.recordRows(std::move(read));
    for (const QJsonObject& row : rows) out << SbEntityInstance::fromJson(row);
  }
  co_return out;
}

}  // namespace brivanta
