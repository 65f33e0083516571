/*
 * Guards the workspace's fee list: values are checked before a write, and the gateway's outcome is
 * turned into errors a dialog can show. Each call builds a short-lived WorkspaceGateway around the
 * stored client, so the service keeps no fees between calls. A write is validated first and then
 * sent; a false answer from the gateway becomes NotFound, because nothing else signals that no row
 * was touched.
 */
#include "services/workspace/workspace_fee_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "models/model_error.h"
#include <supabase/client.h>

#include "services/backend/create_key.h"
#include "services/backend/service_errors.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceFeeService::WorkspaceFeeService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<WorkspaceFee>> WorkspaceFeeService::listFees(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  co_return co_await workspaces.fees(workspaceId);
}

namespace {

const QString kPercentageRange = QStringLiteral("Uma taxa percentual deve ser maior que 0 e menor que 100%.");

// Only percentual fees have a range here: 99.9 passes, while 0 and 100 are refused. Other fee
// types go through whatever their value.
void requireValidValue(const WorkspaceFee& fee) {
  if (fee.feeType == FeeType::percentual && !WorkspaceFeeService::isValidPercentage(fee.percent))
    throw AppError(AppError::Kind::InvalidInput, kPercentageRange);
}

// The backend's range check, said as the dialog says it rather than as a constraint name.
AppError feeWriteError(std::exception_ptr error) {
  AppError e = toAppError(error);
  // 23514 is PostgreSQL's code for a violated check constraint. The backend's own error travels
  // along inside the new one.
  if (e.backendCode() == u"23514") return AppError(AppError::Kind::InvalidInput, kPercentageRange, e.backendError());
  return e;
}

}  // namespace

QCoro::Task<WorkspaceFee> WorkspaceFeeService::createFee(WorkspaceFee fee, QString createKey) {
  requireValidValue(fee);
  try {
    WorkspaceGateway workspaces(m_client);
    co_return co_await workspaces.insertFee(fee, createKey);
  } catch (const backend::CreateUnconfirmed&) {
    // These two create outcomes must keep their own type, so they are caught before the catch-all,
    // which would turn them into a plain AppError.
    throw;
  } catch (const backend::CreateNotSaved&) {
    throw;
  } catch (...) {
    throw feeWriteError(std::current_exception());
  }
}

QCoro::Task<void> WorkspaceFeeService::updateFee(WorkspaceFee fee) {
  requireValidValue(fee);
  bool written = false;
  try {
    WorkspaceGateway workspaces(m_client);
    written = co_await workspaces.updateFee(fee);
  } catch (...) {
    throw feeWriteError(std::current_exception());
  }
  // Thrown outside the try block, so this error does not pass through feeWriteError.
  if (!written) throw AppError(AppError::Kind::NotFound, u"A taxa não existe mais ou você não pode alterá-la."_s);
}

QCoro::Task<void> WorkspaceFeeService::deleteFee(QString feeId) {
  WorkspaceGateway workspaces(m_client);
  const bool done = co_await workspaces.deleteFee(feeId);
  if (!done)
    throw AppError(AppError::Kind::NotFound, u"A taxa não existe mais ou você não pode excluí-la."_s);
}

}  // namespace brivanta
