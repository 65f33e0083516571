#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QString>

#include <supabase/query.h>

#include <type_traits>
#include <utility>

#include "services/backend/app_error.h"

namespace supabase {
class BackendError;
}

// The data layer's edge with the backend client: every request a service sends leaves through
// these helpers, and so does every row it reads with a model's codec. Whatever fails there (a
// refusal, no answer, a reply or row that does not read) comes out as AppError, so a service
// needs no conversion of its own and screens never see the client's error type.
namespace brivanta::backend {

// How a caller words the backend's refusal of one of its calls (the sign-in page quotes the
// authentication server); everything else converts as usual.
using Translation = AppError (*)(const supabase::BackendError&);

namespace detail {
// Rethrows the exception being handled as AppError; called only from a catch block.
[[noreturn]] void rethrowAsAppError(Translation translate = nullptr);
}  // namespace detail

// The terminals of a data-API request (see supabase::Query).
QCoro::Task<QJsonValue> execute(supabase::Query query);
// execute()'s answer as rows: an answer that is not an array reads as none.
QCoro::Task<QJsonArray> rows(supabase::Query query);
QCoro::Task<QJsonValue> single(supabase::Query query);
QCoro::Task<QJsonValue> maybeSingle(supabase::Query query);
QCoro::Task<supabase::QueryResponse> fetch(supabase::Query query);
QCoro::Task<qint64> count(supabase::Query query, supabase::CountMethod method = supabase::CountMethod::Exact);
QCoro::Task<QJsonArray> selectAll(supabase::Query query, QString uniqueColumn = QStringLiteral("id"),
                                  int pageSize = 1000);

// Any other client call (storage, server functions, auth), awaited through the same edge.
template <typename T>
QCoro::Task<T> call(QCoro::Task<T> request, Translation translate = nullptr) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(request);
    } else {
      co_return co_await std::move(request);
    }
  } catch (...) {
    detail::rethrowAsAppError(translate);
  }
}

// Runs a model's codec over a reply: a row that does not read is an invalid reply (AppError).
template <typename Read>
decltype(auto) parse(Read&& read) {
  try {
    return std::forward<Read>(read)();
  } catch (...) {
    detail::rethrowAsAppError();
  }
}

// Reads every row of a reply with its codec (`Row::fromJson`); a row that does not read makes the
// whole reply invalid.
template <typename Row>
QList<Row> parseRows(const QList<QJsonObject>& rows) {
  return parse([&] {
    QList<Row> out;
    out.reserve(rows.size());
    for (const QJsonObject& row : rows) out << Row::fromJson(row);
    return out;
  });
}

// A reply the data layer cannot use (an id missing, a number that is not one): the backend's
// failure as far as the user can tell.
AppError invalidReply(const QString& message);
// A write or read that found no row: gone, or not visible to the user.
AppError notFound(const QString& message);

}  // namespace brivanta::backend
