/*
 * Brings exceptions from the backend client, the models and the standard library into AppError and
 * into text for the user. userErrorText() builds on toAppError(), and requireClient() raises the
 * error for a missing client.
 */
#include "services/service_errors.h"

#include <supabase/client.h>

#include "models/model_error.h"

namespace brivanta {

// `error` must not be null, since std::rethrow_exception needs a real exception. The
// std::exception handler stays last because it also matches derived types; an exception outside
// these four leaves the function.
AppError toAppError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AppError& e) {
    return e;
  } catch (const supabase::BackendError& e) {
    return AppError::fromBackend(e);
  } catch (const ModelError& e) {
    return AppError(AppError::Kind::Backend, QStringLiteral("Resposta inválida do servidor: %1").arg(e.message()));
  } catch (const std::exception& e) {
    return AppError(AppError::Kind::Backend, QString::fromUtf8(e.what()));
  }
}

std::optional<AppError> clientFailure(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const supabase::BackendError*>(&error)) return AppError::fromBackend(*backend);
  return std::nullopt;
}

QString userErrorText(std::exception_ptr error) {
  AppError e(AppError::Kind::Backend, QStringLiteral("erro desconhecido"));
  try {
    e = toAppError(error);
  } catch (...) {
    // Not an exception of ours or of the standard library: the generic text stays.
  }
  // The server's own message, when it has one, is preferred to AppError's.
  if (e.kind() == AppError::Kind::Backend && e.backendError() && !e.backendError()->message().isEmpty())
    return e.backendError()->message();
  return e.message();
}

// The result is a plain pointer that no longer notices the client's deletion.
supabase::Client* requireClient(const QPointer<supabase::Client>& client) {
  if (!client) throw AppError(AppError::Kind::NotSignedIn, QStringLiteral("Sem conexão com o servidor."));
  return client.data();
}

}  // namespace brivanta
