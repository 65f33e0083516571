/*
 * Turns a caught exception into an AppError, or straight into its message text. The overloads that
 * take an exception_ptr rethrow it to learn its type, so the pointer must not be null.
 */
#include "services/backend/service_errors.h"

#include "services/backend/error_text.h"

#include <supabase/client.h>

#include "models/model_error.h"

namespace brivanta {

namespace {

// The one conversion: everything else here reads a failure through it.
AppError converted(const std::exception& error) {
  // Tried first so that an error already classified keeps its kind and message. The bare what()
  // text is the last resort, for a type that none of the casts recognises.
  if (const auto* app = dynamic_cast<const AppError*>(&error)) return *app;
  if (const auto* backend = dynamic_cast<const supabase::BackendError*>(&error)) return AppError::fromBackend(*backend);
  if (const auto* model = dynamic_cast<const ModelError*>(&error))
    return AppError(AppError::Kind::Backend, QStringLiteral("Resposta inválida do servidor: %1").arg(model->message()));
  return AppError(AppError::Kind::Backend, QString::fromUtf8(error.what()));
}

}  // namespace

AppError toAppError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Something that is not a std::exception is not caught here and travels on to the caller,
    // whereas errorText answers it with a fixed text.
    return converted(e);
  }
}

QString errorText(const std::exception& error) { return converted(error).message(); }

QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    // Not an exception of ours or of the standard library.
    return QStringLiteral("erro desconhecido");
  }
}

supabase::Client* requireClient(const QPointer<supabase::Client>& client) {
  if (!client) throw AppError(AppError::Kind::NotSignedIn, QStringLiteral("Sem conexão com o servidor."));
  return client.data();
}

}  // namespace brivanta
