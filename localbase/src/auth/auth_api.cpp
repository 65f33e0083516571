#include "auth_api.h"

namespace lb::auth {

void registerAuthRoutes(Router& router, Services& services)
{
    (void)services;
    router.add("/auth/v1/health", [](Request&) {
        return Response::json(200, {{"version", "localbase"}, {"name", "GoTrue"},
                                    {"description", "GoTrue is a user registration and authentication API"}});
    });
}

} // namespace lb::auth
