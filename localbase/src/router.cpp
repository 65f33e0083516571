/*
 * Matches requests to handlers by path prefix and turns what a handler returns or throws into a
 * Response. The server first asks for a body sink once the header is read, then dispatches the
 * complete request; both steps decode the path and pick the route the same way, so the sink and
 * the handler belong to one route. Dispatch settles the caller's key and bearer before the handler
 * runs. Routes are registered up front and only read while serving, as lookups take no lock.
 */
#include "router.h"

#include "api_error.h"
#include "util.h"

#include <unistd.h>

#include <iostream>

namespace lb {

// Gives "" both for an absent field and for an empty one; hasHeader tells them apart.
std::string Request::header(std::string_view name) const {
  auto it = raw.find(boost::beast::string_view(name.data(), name.size()));
  if (it == raw.end()) return {};
  return std::string(it->value());
}

std::vector<std::string> Request::headers(std::string_view name) const {
  std::vector<std::string> out;
  auto range = raw.equal_range(boost::beast::string_view(name.data(), name.size()));
  for (auto it = range.first; it != range.second; ++it) out.emplace_back(it->value());
  return out;
}

bool Request::hasHeader(std::string_view name) const {
  return raw.find(boost::beast::string_view(name.data(), name.size())) != raw.end();
}

std::optional<std::string> Request::param(std::string_view name) const {
  for (const auto& [k, v] : params)
    if (k == name) return v;
  return std::nullopt;
}

Response Response::json(unsigned status, const nlohmann::json& body) {
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw, and dispatch
  // also builds its error answers here, outside its try block.
  return raw(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
             "application/json; charset=utf-8");
}

Response Response::raw(unsigned status, std::string body, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

// The body stays empty: the session takes Content-Length from file->length and sends the bytes
// after the header.
Response Response::fromFile(unsigned status, std::shared_ptr<FileBody> file, std::string contentType) {
  Response r;
  r.status = status;
  r.file = std::move(file);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

Response Response::empty(unsigned status) {
  Response r;
  r.status = status;
  return r;
}

void Router::add(std::string prefix, Handler handler, RouteOptions options) {
  m_routes.push_back({std::move(prefix), std::move(handler), options});
}

void Router::addUpgrade(std::string path, UpgradeHandler handler) {
  m_upgrades.emplace_back(std::move(path), std::move(handler));
}

// The pointer leads into m_upgrades, so a later addUpgrade may invalidate it.
const UpgradeHandler* Router::findUpgrade(std::string_view path) const {
  for (const auto& [p, h] : m_upgrades)
    if (p == path) return &h;
  return nullptr;
}

namespace {
bool prefixMatches(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix) return false;
  // Prefix "/rest/v1" takes "/rest/v1" and "/rest/v1/x" but not "/rest/v10". The size test comes
  // first so that the index stays within the path.
  return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.ends_with('/');
}

Response gatewayError(const char* message, const char* hint) {
  return Response::json(401, {{"message", message}, {"hint", hint}});
}
}  // namespace

const Router::Route* Router::match(std::string_view path) const {
  const Route* best = nullptr;
  // The strict comparison keeps the route added first when two have the same prefix.
  for (const auto& r : m_routes)
    if (prefixMatches(path, r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
  return best;
}

std::shared_ptr<BodySink> Router::bodySink(const HttpRequest& header) const {
  std::string_view target(header.target().data(), header.target().size());
  const std::string path = percentDecode(target.substr(0, target.find('?')), false);
  const Route* route = match(path);
  if (!route || !route->options.streamBody) return nullptr;
  // The subpath is a view into the local path, so a factory must copy what its sink keeps.
  return route->options.streamBody(header, std::string_view(path).substr(route->prefix.size()));
}

Response Router::dispatch(const HttpRequest& raw, const std::string& remoteAddress, std::string* client,
                          std::shared_ptr<BodySink> streamed) const {
  std::string_view target(raw.target().data(), raw.target().size());
  std::size_t q = target.find('?');
  // Filled by position: the order must follow the fields of Request. It refers to raw, which has
  // to outlive it.
  Request req{raw,
              std::string(raw.method_string()),
              percentDecode(target.substr(0, q), false),
              {},
              q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1)),
              {},
              remoteAddress,
              {},
              {}};
  req.params = parseQuery(req.query);
  req.streamed = std::move(streamed);

  const Route* best = match(req.path);
  if (!best) return Response::json(404, {{"message", "no Route matched with those values"}});
  req.subpath = req.path.substr(best->prefix.size());

  // The key may come as a query parameter; it is never a filter.
  std::optional<std::string> key;
  // The header wins over the query, even when it is empty. Every apikey parameter is removed from
  // params, while req.query keeps the raw text.
  if (req.hasHeader("apikey")) key = req.header("apikey");
  for (auto it = req.params.begin(); it != req.params.end();) {
    if (it->first == "apikey") {
      if (!key) key = it->second;
      it = req.params.erase(it);
    } else {
      ++it;
    }
  }
  std::string auth = req.header("authorization");
  // "bearer " is 7 characters, matched in any case; a shorter or equal value leaves the bearer
  // unset. A token that fails its check is not refused here: the handler reads bearerCheck.
  if (auth.size() > 7 && toLower(auth.substr(0, 7)) == "bearer ") req.caller.bearer = trim(auth.substr(7));
  if (req.caller.bearer && !req.caller.bearer->empty()) req.caller.bearerCheck = m_jwt.verify(*req.caller.bearer);
  // Left untouched for other tokens, so the session goes on counting such a connection under its
  // present holder.
  if (client && req.caller.bearerCheck.ok()) {
    const auto& claims = req.caller.bearerCheck.claims;
    if (claims.value("role", "") == "authenticated" && claims.contains("sub") && claims["sub"].is_string())
      *client = "user " + claims["sub"].get<std::string>();
  }

  std::string keyRole;
  if (key && !key->empty()) {
    // Without a session the client sends the key as the bearer too: one check serves both.
    const Jwt::Result v = key == req.caller.bearer ? req.caller.bearerCheck : m_jwt.verify(*key);
    std::string role = v.ok() && v.claims.contains("role") && v.claims["role"].is_string()
                           ? v.claims["role"].get<std::string>()
                           : std::string();
    // A valid token with another role, such as a user's own, does not count as a key.
    if (role == "anon" || role == "service_role") keyRole = role;
  }
  if (best->options.requireApiKey) {
    if (!key || key->empty())
      return gatewayError("No API key found in request", "No `apikey` request header or url param was found.");
    if (keyRole.empty())
      return gatewayError("Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
  }
  // Without requireApiKey a missing or invalid key gets this far, and the handler sees "".
  req.caller.apiKeyRole = keyRole;

  // The order of the catches matters: HttpError is itself a std::exception, and the last one would
  // turn its response into a 500.
  try {
    return best->handler(req);
  } catch (const HttpError& e) {
    return e.response;
  } catch (const PgUnavailable& e) {
    std::cerr << "localbase: " << e.what() << "\n";
    // No connection in time (the pool busy) or the database away: either may pass shortly.
    Response r =
        apiErrorResponse(ApiError::DatabaseUnavailable, "Database client error. Retrying the connection.", e.what());
    r.header("Retry-After", "1");
    return r;
  } catch (const std::exception& e) {
    // The cause goes to the log only; the client gets a fixed body.
    std::cerr << "localbase: unexpected error on " << req.method << " " << req.path << ": " << e.what() << "\n";
    return Response::json(
        500, {{"code", "XX000"}, {"message", "internal server error"}, {"details", nullptr}, {"hint", nullptr}});
  }
}

}  // namespace lb
