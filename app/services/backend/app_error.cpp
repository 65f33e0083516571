#include "services/backend/app_error.h"

#include <supabase/backend_error.h>

namespace brivanta {

BackendFailure::BackendFailure(const supabase::BackendError& e)
    : BackendFailure(e.status(), e.code(), e.message(), e.details(), e.hint()) {}

QString AppError::noConnection(const QString& address) {
  if (address.isEmpty()) return QStringLiteral("Sem conexão com o servidor.");
  return QStringLiteral("Sem conexão com o servidor (%1).").arg(address);
}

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
    message = e.isTimeout() ? QStringLiteral("O servidor não respondeu a tempo.") : noConnection(e.address());
  return AppError(kind, message, BackendFailure(e));
}

}  // namespace brivanta
