#include "services/backend/app_error.h"

#include <supabase/backend_error.h>

#include "services/backend/connectivity.h"

namespace brivanta {

BackendFailure::BackendFailure(const supabase::BackendError& e)
    : BackendFailure(e.status(), e.code(), e.message(), e.details(), e.hint()) {}

AppError AppError::fromBackend(const supabase::BackendError& e) {
  Kind kind = Kind::Backend;
  if (e.isCancelled()) kind = Kind::Cancelled;
  else if (e.isNetworkError() || e.isTimeout()) kind = Kind::Network;
  else if (e.code() == QLatin1String("PGRST116") || e.status() == 404) kind = Kind::NotFound;
  else if (e.code() == QLatin1String("session_missing") || e.status() == 401) kind = Kind::NotSignedIn;
  // A reply without words reaches us as "HTTP <status>": people get a sentence instead.
  const bool wordless = e.message().isEmpty() || e.message() == QStringLiteral("HTTP %1").arg(e.status());
  QString message = wordless ? QStringLiteral("O servidor recusou a operação.") : e.message();
  if (kind == Kind::Network)
    // The client names the server it could not reach in the hint of a network error.
    message = e.isTimeout() ? QStringLiteral("O servidor não respondeu a tempo.") : noConnectionText(e.hint());
  return AppError(kind, message, BackendFailure(e));
}

}  // namespace brivanta
