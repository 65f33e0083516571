#pragma once
// Server functions under /functions/v1/<name>: handlers written in C++ and registered by
// name. Every call carries a verified JWT (a user's access token or a project key); the
// handler gets its claims.
#include "../router.h"

#include <functional>
#include <string>

namespace lb::functions {

struct Invocation {
  Request& request;
  nlohmann::json claims;  // of the verified bearer token (role, sub...)
  Services& services;
  std::string subpath;  // what follows the name ("" or "/...")
};

using Function = std::function<Response(Invocation&)>;

// Adds (or replaces) a function; call before the server starts.
void addFunction(std::string name, Function function);

// Registers the built-in functions (`health`) and the /functions/v1 route.
void registerFunctionRoutes(Router& router, Services& services);

}  // namespace lb::functions
