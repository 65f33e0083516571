#include "services/workspace_fee_service.h"

#include <QJsonArray>
#include <QJsonDocument>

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
    try {
      fees.append(WorkspaceFee::fromJson(row.toObject()));
    } catch (const ModelError& e) {
      qWarning().noquote() << u"[WorkspaceFeeService] taxa ignorada: "_s + e.message() << ":"
                           << QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
    }
  }
  co_return fees;
}

QCoro::Task<WorkspaceFee> WorkspaceFeeService::createFee(WorkspaceFee fee) {
  if (fee.feeType == FeeType::percentual && !isValidPercentage(fee.value))
    throw AppError(AppError::Kind::InvalidInput, u"Uma taxa percentual deve ser maior que 0 e menor que 100%."_s);
  try {
    supabase::Client* client = requireClient(m_client);
    const QJsonValue row = co_await client->from(u"workspace_fees"_s).insert(fee.toJson()).select(u"*"_s).single();
    co_return WorkspaceFee::fromJson(row.toObject());
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

}  // namespace brivanta
