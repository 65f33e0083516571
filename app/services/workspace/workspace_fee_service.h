#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/workspace_fee.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The workspace's fee list (`workspace_fees`): read by the pricing panels, written by owners
// and admins. Failures reach the caller as AppError.
class WorkspaceFeeService : public QObject {
  Q_OBJECT
 public:
  explicit WorkspaceFeeService(supabase::Client* client, QObject* parent = nullptr);

  // The fees by name from Z to A, rows without a name last. A row that does not read as a fee
  // is logged and skipped, so one bad row hides only itself.
  QCoro::Task<QList<WorkspaceFee>> listFees(QString workspaceId);
  // Stores a new fee and gives it back as stored (with its id). A percentage of 100 or more is
  // refused before it reaches the backend, which refuses it too. Made once per `createKey`.
  QCoro::Task<WorkspaceFee> createFee(WorkspaceFee fee, QString createKey = {});
  // Writes the fee's name, value and type over the stored row with its id.
  QCoro::Task<void> updateFee(WorkspaceFee fee);
  QCoro::Task<void> deleteFee(QString feeId);

  // The backend keeps percentage fees strictly below 100.
  static bool isValidPercentage(double value) { return value > 0 && value < 100; }

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
