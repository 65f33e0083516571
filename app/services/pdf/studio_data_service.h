#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/company_profile.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The reads the document studio makes besides the layout: letterheads, fees, the client
// record type and the records a document refers to, each as typed rows. Every call throws
// AppError on failure, a row that does not read included.
class StudioDataService {
 public:
  explicit StudioDataService(supabase::Client* client) : m_client(client) {}

  // The workspace's letterheads, the default first.
  QCoro::Task<QList<CompanyProfile>> loadProfiles(QString workspaceId);
  QCoro::Task<QList<WorkspaceFee>> loadWorkspaceFees(QString workspaceId);
  // The id of the workspace's client record type ("CLIENTE_PADRAO"); none when it has none.
  QCoro::Task<std::optional<qint64>> clientTypeId(QString workspaceId);
  // The records of those ids that exist and are visible, with their types embedded, in `in`
  // queries of PdfGeneratorService::kIdsPerQuery ids.
  QCoro::Task<QList<EntityInstanceRow>> fetchRecords(QList<qint64> ids);

  int queryCount() const { return m_queries; }

 private:
  supabase::Client* m_client;
  int m_queries = 0;
};

}  // namespace brivanta
