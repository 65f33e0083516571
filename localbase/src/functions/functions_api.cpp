/*
 * Keeps a process-wide table of named functions and serves them through one route. A request
 * passes the bearer token check, has its role filled in, is matched by the first path segment, and
 * then runs the handler with its claims and the rest of the path. The table is shared between
 * threads, so it is touched only under its mutex, while handlers run outside it.
 */
#include "functions_api.h"

#include "jira_proxy.h"

#include "util.h"

#include <map>
#include <memory>
#include <mutex>

namespace lb::functions {

using json = nlohmann::json;

namespace {

struct Registry {
  std::mutex mutex;
  // Shared ownership lets a request keep its function after the lock is released, even if
  // addFunction replaces the entry meanwhile.
  std::map<std::string, std::shared_ptr<const Function>> functions;
};

Registry& registry() {
  static Registry r;
  return r;
}

Response platformError(unsigned status, const char* code, const std::string& message) {
  Response r = Response::json(status, {{"code", code}, {"message", message}});
  r.header("sb-error-code", code);
  return r;
}

Response health(Invocation& call) {
  // A token without a text "sub", such as one that names no user, reports user_id as null.
  json sub = call.claims.contains("sub") && call.claims["sub"].is_string() ? call.claims["sub"] : json(nullptr);
  return Response::json(200, {{"status", "ok"}, {"role", call.claims.value("role", "anon")}, {"user_id", sub}});
}

}  // namespace

void addFunction(std::string name, Function function) {
  std::lock_guard lock(registry().mutex);
  registry().functions[std::move(name)] = std::make_shared<const Function>(std::move(function));
}

void registerFunctionRoutes(Router& router, Services& services) {
  addFunction("health", health);
  addFunction("jira-proxy", jiraProxy);
  // The function gateway checks the bearer token itself, not the API key.
  router.add(
      "/functions/v1",
      [&services](Request& req) -> Response {
        if (!req.caller.bearer || req.caller.bearer->empty())
          return platformError(401, "UNAUTHORIZED_NO_AUTH_HEADER", "Missing authorization header");
        const Jwt::Result& v = req.caller.bearerCheck;
        if (!v.ok())
          return platformError(
              401, v.status == Jwt::Status::Expired ? "UNAUTHORIZED_EXPIRED_JWT" : "UNAUTHORIZED_INVALID_JWT_FORMAT",
              v.status == Jwt::Status::Expired ? "JWT has expired" : "Invalid JWT");
        // A copy, because the checked result is const and the role may have to be filled in.
        // Handlers can therefore count on "role" being a string.
        json claims = v.claims;
        if (!claims.contains("role") || !claims["role"].is_string()) claims["role"] = "anon";

        std::string_view rest(req.subpath);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        // For "/jira-proxy/control" the name is "jira-proxy" and the handler's subpath "/control";
        // without a second slash the whole rest is the name and the subpath is empty.
        std::size_t slash = rest.find('/');
        std::string name(rest.substr(0, slash));
        std::shared_ptr<const Function> fn;
        {
          std::lock_guard lock(registry().mutex);
          auto it = registry().functions.find(name);
          if (it != registry().functions.end()) fn = it->second;
        }
        if (!fn) return platformError(404, "NOT_FOUND", "Requested function was not found");
        Invocation call{req, std::move(claims), services,
                        slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash))};
        return (*fn)(call);
      },
      RouteOptions{false});
}

}  // namespace lb::functions
