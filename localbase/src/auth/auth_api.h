#pragma once
// The auth API under /auth/v1: sign-up, sessions with rotating refresh tokens, e-mail
// verification through an outbox folder, the user object.
#include "../router.h"

namespace lb::auth {

void registerAuthRoutes(Router& router, Services& services);

}  // namespace lb::auth
