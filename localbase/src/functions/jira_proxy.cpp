#include "jira_proxy.h"

#include "json_guard.h"
#include "util.h"

#include <mutex>
#include <optional>
#include <regex>
#include <string>

namespace lb::functions {

using json = nlohmann::json;

namespace {

// What a caller may ask: create a request of one of these types, or read one status.
const std::map<std::string, std::string>& requestTypes() {
  static const std::map<std::string, std::string> types{
      {"15", "bug"}, {"50", "feature"}, {"51", "feedback"}, {"2", "support"}, {"14", "contact"}};
  return types;
}
constexpr const char* kCreatePath = "/rest/servicedeskapi/request";
constexpr const char* kDeskId = "1";  // fixed here, whatever the caller sends
constexpr std::size_t kSummaryLimit = 255;
constexpr std::size_t kDescriptionLimit = 32768;

bool validKey(const std::string& key) {
  static const std::regex re("^[A-Z][A-Z0-9_]*-[0-9]+$");
  return std::regex_match(key, re);
}

// A caller's name for one create (a UUID): a create sent again with it answers the first one's ticket.
bool validClientKey(const std::string& key) {
  static const std::regex re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return std::regex_match(key, re);
}

Response deskError(unsigned status, const std::string& message) {
  return Response::json(status, {{"errorMessages", json::array({message})}, {"errors", json::object()}});
}

// One failure a test asks the desk to give on its next call.
struct NextFailure {
  unsigned status;
  json body;
};
std::mutex g_failMutex;
std::optional<NextFailure> g_nextFailure;

std::optional<NextFailure> takeFailure() {
  std::lock_guard lock(g_failMutex);
  std::optional<NextFailure> f = std::move(g_nextFailure);
  g_nextFailure.reset();
  return f;
}

void ensureDesk(Services& services) {
  static std::once_flag once;
  std::call_once(once, [&services] {
    auto c = services.adminPool.acquire();
    c->run("CREATE SCHEMA IF NOT EXISTS localbase_desk");
    c->run("REVOKE ALL ON SCHEMA localbase_desk FROM PUBLIC");
    c->run("CREATE SEQUENCE IF NOT EXISTS localbase_desk.keys");
    c->run(
        "CREATE TABLE IF NOT EXISTS localbase_desk.requests ("
        " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " issue_key text UNIQUE,"
        " service_desk_id text NOT NULL,"
        " request_type_id text NOT NULL,"
        " summary text NOT NULL,"
        " description text NOT NULL,"
        " reporter uuid NOT NULL,"
        " status text NOT NULL DEFAULT 'Aguardando suporte',"
        " created_at timestamptz NOT NULL DEFAULT now())");
  });
}

// Test control, for the service role only: set a request's status or make the next call fail.
Response control(Invocation& call, const json& body) {
  const std::string action = body.value("action", "");
  if (action == "status") {
    const std::string key = body.value("key", "");
    const std::string status = body.value("status", "");
    if (!validKey(key)) return deskError(400, "invalid key");
    ensureDesk(call.services);
    auto c = call.services.adminPool.acquire();
    PgResult r = c->run("UPDATE localbase_desk.requests SET status = $2 WHERE issue_key = $1", {key, status});
    return Response::json(200, {{"updated", std::stoi(std::string(PQcmdTuples(r.get())))}});
  }
  if (action == "fail-next") {
    std::lock_guard lock(g_failMutex);
    g_nextFailure = NextFailure{body.value("status", 500u), body.value("body", json::object())};
    return Response::json(200, {{"ok", true}});
  }
  return deskError(400, "unknown action");
}

Response create(Invocation& call, const std::string& userId, const json& request, const std::string& clientKey) {
  if (!request.is_object()) return deskError(400, "body must be an object");
  // The desk's request types are ids in text; a number is not one of them.
  const auto typeField = request.find("requestTypeId");
  if (typeField == request.end() || !typeField->is_string()) return deskError(400, "requestTypeId must be a string");
  const std::string typeId = typeField->get<std::string>();
  const auto type = requestTypes().find(typeId);
  if (type == requestTypes().end()) return deskError(400, "requestTypeId not allowed");
  // A reference, never a copy: the tree is bounded, but nothing here needs a second one.
  static const json kNone;
  const json& fields = request.contains("requestFieldValues") ? request["requestFieldValues"] : kNone;
  if (!fields.is_object() || !fields.contains("summary") || !fields["summary"].is_string())
    return Response::json(400, {{"errorMessages", json::array()}, {"errors", {{"summary", "Summary is required"}}}});
  const std::string summary = fields["summary"].get<std::string>();
  const std::string description =
      fields.contains("description") && fields["description"].is_string() ? fields["description"].get<std::string>() : "";
  if (summary.empty() || summary.size() > kSummaryLimit)
    return Response::json(400, {{"errorMessages", json::array()}, {"errors", {{"summary", "Summary is invalid"}}}});
  if (description.size() > kDescriptionLimit)
    return Response::json(400, {{"errorMessages", json::array()}, {"errors", {{"description", "Description too long"}}}});
  ensureDesk(call.services);
  auto c = call.services.adminPool.acquire();
  // The key is taken first, as every keyed create takes it: calls with one key wait for each
  // other, and each after the first finds the ticket the first one filed. The desk request and
  // the reference are written in the same transaction, so a failure leaves neither.
  c->run("BEGIN");
  try {
    if (!clientKey.empty()) {
      // The same lock the app's keyed procedures take (private.take_create_key), scoped to the user.
      c->run("SELECT pg_advisory_xact_lock(hashtextextended('create-key:support:' || $1 || ':' || $2, 0))",
             {userId, clientKey});
      PgResult made = c->run(
          "SELECT issue_key FROM public.support_ticket_refs WHERE user_id = $1::uuid AND client_key = $2::uuid AND "
          "verified",
          {userId, clientKey});
      if (made.rows() == 1) {
        const std::string key = made.text(0, 0);
        c->run("COMMIT");
        return Response::json(201, {{"issueKey", key}, {"issueId", key.substr(4)}});
      }
    }
    PgResult r = c->run(
        "INSERT INTO localbase_desk.requests (issue_key, service_desk_id, request_type_id, summary, description, "
        "reporter) VALUES ('SUP-' || nextval('localbase_desk.keys'), $1, $2, $3, $4, $5::uuid) RETURNING issue_key",
        {std::string(kDeskId), typeId, summary, description, userId});
    if (r.rows() != 1) {
      c->run("ROLLBACK");
      return deskError(500, "request not created");
    }
    const std::string key = r.text(0, 0);
    // The proxy's own reference is the one that may be read back.
    c->run(
        "INSERT INTO public.support_ticket_refs (issue_key, user_id, type, summary, verified, client_key)"
        " VALUES ($1, $2::uuid, $3, $4, true, nullif($5, '')::uuid)"
        " ON CONFLICT (issue_key, user_id) DO UPDATE SET verified = true, client_key = EXCLUDED.client_key",
        {key, userId, type->second, summary, clientKey});
    c->run("COMMIT");
    return Response::json(201, {{"issueKey", key}, {"issueId", key.substr(4)}});
  } catch (...) {
    // The connection goes back to the pool: never inside a transaction left open.
    try {
      c->run("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

Response readStatus(Invocation& call, const std::string& userId, const std::string& encodedKey) {
  const std::string key = percentDecode(encodedKey, false);
  if (!validKey(key)) return deskError(400, "invalid issue key");
  ensureDesk(call.services);
  auto c = call.services.adminPool.acquire();
  // Only a verified reference of the caller: a key typed into the table by hand reads nothing.
  PgResult ref = c->run(
      "SELECT 1 FROM public.support_ticket_refs WHERE issue_key = $1 AND user_id = $2::uuid AND verified", {key, userId});
  if (ref.rows() == 0) return deskError(404, "Request not found");
  PgResult r = c->run("SELECT status FROM localbase_desk.requests WHERE issue_key = $1", {key});
  if (r.rows() == 0) return deskError(404, "Request not found");
  return Response::json(200, {{"currentStatus", {{"status", r.text(0, 0)}}}});
}

}  // namespace

Response jiraProxy(Invocation& call) {
  if (call.request.method != "POST") return deskError(405, "method not allowed");
  json body;
  switch (parseClientJson(call.request.body(), body)) {
    case JsonCheck::TooDeep:
      return deskError(400, "body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    case JsonCheck::HasNul:
      return deskError(400, "body holds a NUL character");
    case JsonCheck::Invalid:
      return deskError(400, "body must be JSON");
    case JsonCheck::Ok:
      break;
  }
  if (!body.is_object()) return deskError(400, "body must be an object");
  const std::string role = call.claims.value("role", "anon");
  if (call.subpath == "/control") {
    if (role != "service_role") return deskError(403, "forbidden");
    return control(call, body);
  }
  const std::string userId = call.claims.contains("sub") && call.claims["sub"].is_string()
                                 ? call.claims["sub"].get<std::string>()
                                 : std::string();
  if (role != "authenticated" || userId.empty()) return deskError(401, "sign in required");
  if (!body.contains("method") || !body["method"].is_string() || !body.contains("path") || !body["path"].is_string())
    return deskError(400, "method and path required");
  const std::string method = body["method"].get<std::string>();
  const std::string path = body["path"].get<std::string>();
  const std::string readPrefix = std::string(kCreatePath) + "/";
  const bool isCreate = method == "POST" && path == kCreatePath;
  const bool isRead = method == "GET" && path.rfind(readPrefix, 0) == 0 &&
                      path.find('/', readPrefix.size()) == std::string::npos && path.size() > readPrefix.size();
  if (!isCreate && !isRead) return deskError(403, "operation not allowed");
  if (auto failure = takeFailure()) return Response::json(failure->status, failure->body);
  static const json kNone;
  if (isCreate) {
    const std::string clientKey =
        body.contains("clientKey") && body["clientKey"].is_string() ? body["clientKey"].get<std::string>() : "";
    if (!clientKey.empty() && !validClientKey(clientKey)) return deskError(400, "clientKey must be a UUID");
    return create(call, userId, body.contains("body") ? body["body"] : kNone, clientKey);
  }
  return readStatus(call, userId, path.substr(readPrefix.size()));
}

}  // namespace lb::functions
