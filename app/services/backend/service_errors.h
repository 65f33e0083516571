#pragma once

#include <QPointer>

#include <exception>
#include <optional>

#include "services/backend/app_error.h"

namespace supabase {
class Client;
}

namespace brivanta {

// A failure as the app's one error type: backend errors classified, rows that do not parse as a
// backend failure, AppError itself unchanged. The data layer's edge (services/backend/backend_request)
// applies it to every request; a service reaches for it only with a failure it kept aside.
AppError toAppError(std::exception_ptr error);

// The service's backend client, or AppError when it has gone.
supabase::Client* requireClient(const QPointer<supabase::Client>& client);

}  // namespace brivanta
