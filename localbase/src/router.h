#pragma once
// Route registration for localbase's services.
//
// Every service lives in its own files and exposes one function
//
//     void registerXxxRoutes(lb::Router& router, lb::Services& services);
//
// which main.cpp calls once at start-up. Inside it, add handlers by path prefix:
//
//     router.add("/storage/v1", [&services](lb::Request& req) -> lb::Response {
//         // req.subpath is the path after the prefix ("/object/bucket/a.png"),
//         // req.params the decoded query (apikey removed), req.caller the checked key.
//         return lb::Response::json(200, {{"ok", true}});
//     });
//
// - The longest matching prefix wins; a prefix matches whole path segments only.
// - Handlers run on one of the server's threads and may block (libpq): that thread only
//   is held up, never another connection. They must be thread-safe.
//   Throwing lb::HttpError gives its status and body; any other exception becomes a 500.
// - RouteOptions::requireApiKey (default on) applies the gateway rule: the request needs
//   an `apikey` header or query parameter holding the anon or service key, else 401 with
//   the gateway's body. Turn it off for routes a browser reaches by link.
// - Services gives the shared pieces: settings (config), the pool of privileged
//   connections (adminPool: auth tables, catalogue, storage bookkeeping), the pool of API
//   connections that drop to the caller's role (restPool, see runAsCaller in rest/), and
//   the JWT signer/verifier (jwt).
// - WebSocket: router.addUpgrade("/realtime/v1/websocket", handler) receives the socket
//   and the upgrade request when a client asks to upgrade on that exact path; the HTTP
//   session gives the connection up and the handler owns it (accept the handshake with
//   boost::beast::websocket::stream<boost::beast::tcp_stream> on the socket, passing the
//   request to async_accept). It is called on the connection's thread, which ends when it
//   returns: start asynchronous operations (the server's Asio threads run them) and return.
#include "config.h"
#include "jwt.h"
#include "pg_pool.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lb {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;

// The key (gateway) and bearer token a request came with, after signature checks.
// The router verifies each token once; handlers read the outcome from here instead of
// verifying the bearer again.
struct Caller {
  std::string apiKeyRole;             // "anon" or "service_role" ("" when no key was checked)
  std::optional<std::string> bearer;  // raw token from Authorization: Bearer
  Jwt::Result bearerCheck;            // the bearer's verification (Malformed when there is none)
};

// Where a route has a request's body written as it arrives, instead of held in memory whole
// (uploads). The server calls write() for each piece read and finish() after the last; a
// sink keeps its own failure for the handler to report.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
  virtual void finish() = 0;
};

struct Request {
  const HttpRequest& raw;
  std::string method;                                       // "GET", "POST"...
  std::string path;                                         // percent-decoded path, no query
  std::string subpath;                                      // path after the matched route prefix ("" or "/...")
  std::string query;                                        // raw query string
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in order
  std::string remoteAddress;
  Caller caller;
  std::shared_ptr<BodySink> streamed;  // the route's sink that took the body (raw's body is then empty)

  std::string header(std::string_view name) const;                // "" when absent
  std::vector<std::string> headers(std::string_view name) const;  // every occurrence
  bool hasHeader(std::string_view name) const;
  const std::string& body() const { return raw.body(); }
  std::optional<std::string> param(std::string_view name) const;  // first occurrence
};

// A body sent from an open file, in pieces as the connection takes them, instead of held
// in memory: `length` bytes from `offset`. Owns the descriptor.
struct FileBody {
  int fd = -1;
  std::uint64_t offset = 0, length = 0;
  FileBody(int f, std::uint64_t off, std::uint64_t len) : fd(f), offset(off), length(len) {}
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  ~FileBody();
};

struct Response {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::shared_ptr<FileBody> file;  // when set, the body (`body` stays empty)
  // Sent no sooner than this: the connection waits on a timer, not the handler's thread.
  std::chrono::steady_clock::time_point notBefore{};

  Response& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  static Response json(unsigned status, const nlohmann::json& body);
  static Response raw(unsigned status, std::string body, std::string contentType);
  static Response fromFile(unsigned status, std::shared_ptr<FileBody> file, std::string contentType);
  static Response empty(unsigned status);
};

// Thrown by handlers to answer with a given response.
struct HttpError : std::exception {
  Response response;
  explicit HttpError(Response r) : response(std::move(r)) {}
  const char* what() const noexcept override { return "http error"; }
};

struct Services {
  const Config& config;
  PgPool& adminPool;
  PgPool& restPool;
  const Jwt& jwt;
};

// The sink for a request whose header is `header` and whose path after the route's prefix
// is `subpath`, or null to read the body into memory.
using BodySinkFactory = std::function<std::shared_ptr<BodySink>(const HttpRequest& header, std::string_view subpath)>;

struct RouteOptions {
  bool requireApiKey = true;
  BodySinkFactory streamBody = {};
};

using Handler = std::function<Response(Request&)>;
// `hold` keeps the connection's place in the server's connection count: the handler keeps
// it for as long as the socket lives. `remoteAddress` is the client's address.
using UpgradeHandler =
    std::function<void(boost::asio::ip::tcp::socket socket, HttpRequest request, boost::beast::flat_buffer buffer,
                       std::shared_ptr<void> hold, const std::string& remoteAddress)>;

class Router {
 public:
  explicit Router(const Jwt& jwt) : m_jwt(jwt) {}
  void add(std::string prefix, Handler handler, RouteOptions options = {});
  void addUpgrade(std::string path, UpgradeHandler handler);

  // Used by the HTTP session.
  // `client`, when given, is set to "user <id>" for a request with a signed-in user's valid token.
  Response dispatch(const HttpRequest& raw, const std::string& remoteAddress, std::string* client = nullptr,
                    std::shared_ptr<BodySink> streamed = nullptr) const;
  // The sink the matching route wants the body of this request written to, if any.
  std::shared_ptr<BodySink> bodySink(const HttpRequest& header) const;
  const UpgradeHandler* findUpgrade(std::string_view path) const;

 private:
  struct Route {
    std::string prefix;
    Handler handler;
    RouteOptions options;
  };
  const Route* match(std::string_view path) const;
  const Jwt& m_jwt;
  std::vector<Route> m_routes;
  std::vector<std::pair<std::string, UpgradeHandler>> m_upgrades;
};

}  // namespace lb
