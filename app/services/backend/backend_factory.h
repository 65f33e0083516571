#pragma once

#include <QUrl>

#include "services/app_services.h"

namespace brivanta {

// The backend's address, the one origin that pictures may be fetched from; empty without a
// backend.
QUrl backendOrigin(const AppServices* services);

}  // namespace brivanta
