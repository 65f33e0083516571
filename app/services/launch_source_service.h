#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// What the financial launch reads of records besides the document: the unit costs of the
// stock items it holds and its client's name. Failures come back as AppError.
class LaunchSourceService {
 public:
  explicit LaunchSourceService(supabase::Client* client);

  // Unit cost in cents by stock record id: a kit's composition cost, else the acquisition
  // cost (0 when absent). Records without a stock_info object are left out. Throws AppError
  // when the records cannot be read.
  QCoro::Task<QHash<qint64, qint64>> readUnitCosts(QList<qint64> ids);
  // The first stored value of the client record; none without one.
  QCoro::Task<std::optional<QString>> readClientName(qint64 clientRecordId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
