#include "services/backend/backend_request.h"

#include <supabase/backend_error.h>

#include "services/backend/service_errors.h"

namespace brivanta::backend {

void detail::rethrowAsAppError() { throw toAppError(std::current_exception()); }

QCoro::Task<QJsonValue> execute(supabase::Query query) { co_return co_await call(query.execute()); }

QCoro::Task<QJsonArray> rows(supabase::Query query) { co_return (co_await call(query.execute())).toArray(); }

QCoro::Task<QJsonValue> single(supabase::Query query) { co_return co_await call(query.single()); }

QCoro::Task<QJsonValue> maybeSingle(supabase::Query query) { co_return co_await call(query.maybeSingle()); }

QCoro::Task<supabase::QueryResponse> fetch(supabase::Query query) { co_return co_await call(query.fetch()); }

QCoro::Task<qint64> count(supabase::Query query, supabase::CountMethod method) {
  co_return co_await call(query.count(method));
}

QCoro::Task<QJsonArray> selectAll(supabase::Query query, QString uniqueColumn, int pageSize) {
  co_return co_await call(query.selectAll(uniqueColumn, pageSize));
}

AppError invalidReply(const QString& message) {
  return AppError::fromBackend(supabase::BackendError(0, QString(), message));
}

AppError notFound(const QString& message) {
  return AppError::fromBackend(supabase::BackendError(404, QStringLiteral("PGRST116"), message));
}

}  // namespace brivanta::backend
