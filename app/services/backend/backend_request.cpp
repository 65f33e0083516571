/*
 * Starts each kind of query on the client and awaits it through call(), which hands whatever is
 * thrown to rethrowAsAppError(). The two builders at the end make errors for replies that arrived
 * but cannot be used, through the same AppError conversion.
 */
#include "services/backend/backend_request.h"

#include <supabase/backend_error.h>

#include "services/backend/service_errors.h"

namespace brivanta::backend {

void detail::rethrowAsAppError(Translation translate) {
  if (translate) {
    try {
      // Throws the caller's active exception again to sort it by type; with none active, this
      // would terminate the program.
      throw;
    } catch (const supabase::BackendError& e) {
      throw translate(e);
    } catch (...) {
      // Not the backend's refusal: converted below like any other failure.
    }
  }
  // The inner handler has ended by now, so current_exception() is the caller's original failure
  // again.
  throw toAppError(std::current_exception());
}

QCoro::Task<QJsonValue> execute(supabase::Query query) {
  auto request = query.execute();
  co_return co_await call(std::move(request));
}

QCoro::Task<QJsonArray> rows(supabase::Query query) {
  auto request = query.execute();
  const QJsonValue reply = co_await call(std::move(request));
  co_return reply.toArray();
}

QCoro::Task<QJsonValue> single(supabase::Query query) {
  auto request = query.single();
  co_return co_await call(std::move(request));
}

QCoro::Task<QJsonValue> maybeSingle(supabase::Query query) {
  auto request = query.maybeSingle();
  co_return co_await call(std::move(request));
}

QCoro::Task<supabase::QueryResponse> fetch(supabase::Query query) {
  auto request = query.fetch();
  co_return co_await call(std::move(request));
}

QCoro::Task<qint64> count(supabase::Query query, supabase::CountMethod method) {
  auto request = query.count(method);
  co_return co_await call(std::move(request));
}

QCoro::Task<QJsonArray> selectAll(supabase::Query query, QString uniqueColumn, int pageSize) {
  auto request = query.selectAll(uniqueColumn, pageSize);
  co_return co_await call(std::move(request));
}

AppError invalidReply(const QString& message) {
  return AppError::fromBackend(supabase::BackendError(0, QString(), message));
}

AppError notFound(const QString& message) {
  // fromBackend() picks NotFound from either the 404 or the code; an empty message would become
  // its general refusal sentence.
  return AppError::fromBackend(supabase::BackendError(404, QStringLiteral("PGRST116"), message));
}

}  // namespace brivanta::backend
