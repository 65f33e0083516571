/*
 * Reads, creates, changes and deletes fees in the `workspace_fees` table. Creating and updating
 * check a percentage before any request goes out, and the database's own refusal is turned into
 * the same message, so the user reads one wording either way. Updating and deleting ask for the
 * ids of the rows they touched, because a filter that matches no row is not an error in itself.
 */
#include "services/workspace_fee_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <supabase/client.h>

#include "models/model_error.h"
#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceFeeService::WorkspaceFeeService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<WorkspaceFee>> WorkspaceFeeService::listFees(QString workspaceId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    // A workspace keeps a handful of fees, but the read still pages past the row cap.
    rows = co_await client->from(u"workspace_fees"_s)
               .select(u"*"_s)
               .eq(u"workspace_id"_s, workspaceId)
               .order(u"name"_s, supabase::Descending, supabase::NullsLast)
               .selectAll();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  QList<WorkspaceFee> fees;
  for (const QJsonValue& row : rows) {
    // Each row is parsed on its own, so a malformed one is logged and left out while the rest
    // still load: three rows with one bad give a list of two.
    try {
      fees.append(WorkspaceFee::fromJson(row.toObject()));
    } catch (const ModelError& e) {
      qWarning().noquote() << u"[WorkspaceFeeService] taxa ignorada: "_s + e.message() << ":"
                           << QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
    }
  }
  co_return fees;
}

namespace {

const QString kPercentageRange = QStringLiteral("Uma taxa percentual deve ser maior que 0 e menor que 100%.");

void requireValidValue(const WorkspaceFee& fee) {
  // Only percentage fees have a range to keep; a fee of another type passes whatever its value.
  if (fee.feeType == FeeType::percentual && !WorkspaceFeeService::isValidPercentage(fee.percent))
    throw AppError(AppError::Kind::InvalidInput, kPercentageRange);
}

// The backend's range check, said as the dialog says it rather than as a constraint name.
AppError feeWriteError(std::exception_ptr error) {
  AppError e = toAppError(error);
  // 23514 is PostgreSQL's check_violation. The original failure travels along, so backendCode()
  // still gives the code behind the friendlier message.
  if (e.backendCode() == u"23514") return AppError(AppError::Kind::InvalidInput, kPercentageRange, e.backendError());
  return e;
}

}  // namespace

QCoro::Task<WorkspaceFee> WorkspaceFeeService::createFee(WorkspaceFee fee) {
  requireValidValue(fee);
  try {
    supabase::Client* client = requireClient(m_client);
    // The insert asks for the stored row back, so the returned fee is built from what the database
    // kept rather than from the argument.
    const QJsonValue row = co_await client->from(u"workspace_fees"_s).insert(fee.toJson()).select(u"*"_s).single();
    co_return WorkspaceFee::fromJson(row.toObject());
  } catch (...) {
    throw feeWriteError(std::current_exception());
  }
}

QCoro::Task<void> WorkspaceFeeService::updateFee(WorkspaceFee fee) {
  requireValidValue(fee);
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    QJsonObject values = fee.toJson();
    // The workspace is taken out of the update so that editing a fee cannot move it to another
    // workspace.
    values.remove(u"workspace_id"_s);
    rows = (co_await client->from(u"workspace_fees"_s).update(values).eq(u"id"_s, fee.id).select(u"id"_s).execute())
               .toArray();
  } catch (...) {
    throw feeWriteError(std::current_exception());
  }
  // Thrown after the try block, so this message does not pass through feeWriteError.
  if (rows.isEmpty()) throw AppError(AppError::Kind::NotFound, u"A taxa não existe mais ou você não pode alterá-la."_s);
}

QCoro::Task<void> WorkspaceFeeService::deleteFee(QString feeId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    rows = (co_await client->from(u"workspace_fees"_s).remove().eq(u"id"_s, feeId).select(u"id"_s).execute()).toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  // Deleting the same fee a second time ends here, since the first call left no row to match.
  if (rows.isEmpty()) throw AppError(AppError::Kind::NotFound, u"A taxa não existe mais ou você não pode excluí-la."_s);
}

}  // namespace brivanta
