#include "rest_api.h"

#include "../api_error.h"
#include "../json_guard.h"
#include "../util.h"
#include "api_request.h"
#include "plan.h"
#include "response.h"
#include "statements.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace lb::rest {

using nlohmann::json;

namespace {

// Failures that say only "another transaction was in the way": the same request may pass now.
bool isTransientConflict(const std::string& state) { return state == "40001" || state == "40P01"; }

// Held up rather than failed by itself: a lock not granted in time, or a statement cancelled at
// its time-out, whether it waited for a row another transaction held or for a machine busy with
// others' work (a loaded server cannot tell the two apart). The client may try again later.
bool isLockWait(const PgError& e) { return e.sqlState == "55P03" || e.sqlState == "57014"; }

// Whose share of the pool a request counts against: the token's subject. Requests without
// one (the public and service keys) count against none: on this machine they come from one
// address shared by every tool and test.
std::string poolHolder(const json& claims) {
  if (auto it = claims.find("sub"); it != claims.end() && it->is_string()) return it->get<std::string>();
  return {};
}

// The groups (workspaces) a user's requests count against, from the database's function
// named by LOCALBASE_POOL_GROUPS, kept a few seconds per user so a request costs no lookup.
// Without the function no request is counted against a group.
class PoolGroups {
 public:
  PoolGroups(PgPool& admin, const std::string& function) : m_admin(admin) {
    if (function.empty()) return;
    const auto dot = function.find('.');
    m_sql =
        "SELECT coalesce(array_agg(g::text), '{}')::text FROM " +
        (dot == std::string::npos ? quoteIdent(function)
                                  : quoteIdent(function.substr(0, dot)) + "." + quoteIdent(function.substr(dot + 1))) +
        "($1::uuid) AS g";
  }

  std::vector<std::string> of(const std::string& user) {
    using Clock = std::chrono::steady_clock;
    if (m_sql.empty() || user.empty()) return {};
    const auto now = Clock::now();
    {
      std::lock_guard lock(m_mutex);
      if (auto it = m_known.find(user); it != m_known.end() && now - it->second.loaded < kKeep)
        return it->second.groups;
    }
    std::vector<std::string> groups;
    try {
      auto conn = m_admin.acquire();
      PgResult r = conn->exec(m_sql, {user});
      if (r.ok() && r.rows() == 1) groups = parseTextArray(r.text(0, 0));
    } catch (const std::exception&) {
      // No database for the lookup: the request is counted against its user only.
    }
    std::lock_guard lock(m_mutex);
    if (m_known.size() > kMaxUsers)
      std::erase_if(m_known, [&](const auto& kv) { return now - kv.second.loaded >= kKeep; });
    m_known[user] = {groups, now};
    return groups;
  }

 private:
  static constexpr auto kKeep = std::chrono::seconds(5);
  static constexpr std::size_t kMaxUsers = 10000;
  struct Entry {
    std::vector<std::string> groups;
    std::chrono::steady_clock::time_point loaded;
  };

  // "{a,b}" of text ids without quotes or commas in them (workspace ids); others are skipped.
  static std::vector<std::string> parseTextArray(const std::string& text) {
    std::vector<std::string> out;
    if (text.size() < 2) return out;
    std::size_t start = 1;
    while (start < text.size() - 1) {
      std::size_t end = text.find(',', start);
      if (end == std::string::npos || end > text.size() - 1) end = text.size() - 1;
      std::string item = text.substr(start, end - start);
      if (!item.empty() && item.find('"') == std::string::npos) out.push_back(std::move(item));
      start = end + 1;
    }
    return out;
  }

  PgPool& m_admin;
  std::string m_sql;
  std::mutex m_mutex;
  std::unordered_map<std::string, Entry> m_known;
};

// parse -> plan -> SQL -> run as the caller -> answer.
class RestHandler {
 public:
  RestHandler(Services& s, SchemaCacheHolder& c)
      : m_services(s), m_cacheHolder(c), m_groups(s.adminPool, s.config.poolGroups) {}

  Response handle(Request& req) {
    ApiRequest api = parseApiRequest(req, m_cacheHolder.schemas());
    const Target target = resolveTarget(api, m_cacheHolder);
    const std::string& txEnd = m_services.config.txEnd;
    api.txEnd = {txEnd.rfind("rollback", 0) == 0, txEnd.find("allow-override") != std::string::npos};
    // A plan counts rows the caller's policies filter out (other tenants' among them): only
    // the service role, which sees every row anyway, may ask for one.
    api.planEnabled = m_services.config.dbPlan && api.role == "service_role";
    completeApiRequest(api);
    Plan plan(target.cache);
    plan.builder.enableAggregates(m_services.config.dbAggregates);
    planRequest(plan, api, target, m_services.config.maxRows);
    if (plan.mutate && plan.mutate->emptyInsert) return mutateResponse(api, *plan.mutate, {});
    if (api.accept.csv) {
      if (!plan.read || plan.read->singleComposite)
        fail(ApiError::NotAcceptable, "None of these media types are available: text/csv");
      plan.read->csv = true;
    }
    if (api.accept.geoJson) {
      if (!plan.read || plan.read->singleComposite)
        fail(ApiError::NotAcceptable, "None of these media types are available: application/geo+json");
      plan.read->geoJson = true;
    }
    const std::string sql = statementSql(plan, api.accept.stripNulls);

    const std::string holder = poolHolder(api.claims);
    auto lease = m_services.restPool.acquire(holder, m_groups.of(holder));
    if (api.accept.plan) {
      try {
        return explain(*lease, api, plan, sql, req);
      } catch (const PgError& e) {
        return errorResponse(e, api.role);
      }
    }
    // A deadlock or serialization failure rolled the whole transaction back: nothing of it
    // was committed, so it runs again, after a short pause that lets the other side finish.
    for (int attempt = 0;; ++attempt) {
      try {
        Response r = run(*lease, api, plan, sql, req);
        // With more than one schema, the answer names the one it came from.
        if (m_cacheHolder.schemas().size() > 1) r.header("Content-Profile", api.schema);
        return r;
      } catch (const PgError& e) {
        if (isTransientConflict(e.sqlState) && attempt < kConflictRetries) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
          continue;
        }
        return errorResponse(e, api.role);
      }
    }
  }

 private:
  static constexpr int kConflictRetries = 4;

  // One attempt. A request whose transaction ends in a rollback (tx=rollback) or whose end
  // depends on what it did sends its own BEGIN and ends it here; the others commit at the sync.
  Response run(PgConnection& conn, const ApiRequest& api, Plan& plan, const std::string& sql, Request& req) {
    if (plan.read || plan.call) {
      const bool readOnly = plan.read ? plan.read->readOnly : plan.call->readOnly;
      const bool rollback = api.prefer.rollback && !readOnly;
      // A function's rows held to max-affected: too many, and what it did is undone.
      const bool limited = plan.call && plan.read && api.prefer.strict && api.prefer.maxAffected;
      std::vector<PgStatement> statements{{sql, plan.params}};
      const std::optional<PgStatement> planned = plannedCountStatement(plan);
      if (planned) statements.insert(statements.begin(), *planned);
      auto res = runAsCaller(conn, api.claims, req, readOnly, statements, !(rollback || limited), api.schema);
      std::optional<std::int64_t> estimate;
      if (planned) {
        estimate = plannedRows(res.front());
        res.erase(res.begin());
      }
      if (limited) {
        try {
          checkAffected(api, std::stoll(res[0].text(0, 1)));
        } catch (const HttpError&) {
          conn.resetTransaction();
          throw;
        }
      }
      Response r = plan.read ? readResponse(api, *plan.read, res[0], estimate, m_services.config.maxRows)
                             : callResponse(api, *plan.call, res[0]);
      if (rollback) conn.resetTransaction();
      else if (limited) conn.run("COMMIT");
      return r;
    }
    const MutatePlan& m = *plan.mutate;
    const bool endsHere = m.deferCommit || api.prefer.rollback;
    auto res = runAsCaller(conn, api.claims, req, false, {{sql, plan.params}}, !endsHere, api.schema);
    const Affected affected = affectedRows(m, res[0]);
    if (endsHere) {
      try {
        checkAffected(api, affected.rows);
      } catch (const HttpError&) {
        conn.resetTransaction();
        throw;
      }
      if (api.prefer.rollback) conn.resetTransaction();
      else conn.run("COMMIT");
    }
    return mutateResponse(api, m, affected);
  }

  // The statement's plan (EXPLAIN, with ANALYZE when asked, which runs it): whatever it did
  // is rolled back.
  Response explain(PgConnection& conn, const ApiRequest& api, Plan& plan, const std::string& sql, Request& req) {
    const AcceptInfo::PlanRequest& p = *api.accept.plan;
    std::string options = p.json ? "FORMAT JSON" : "FORMAT TEXT";
    for (const auto& o : p.options) options += ", " + o;  // checked against the known names
    const bool readOnly = plan.read ? plan.read->readOnly : plan.call ? plan.call->readOnly : false;
    auto res = runAsCaller(conn, api.claims, req, readOnly, {{"EXPLAIN (" + options + ") " + sql, plan.params}}, false,
                           api.schema);
    conn.resetTransaction();
    std::string body;
    for (int row = 0; row < res[0].rows(); ++row) {
      if (row) body += '\n';
      body += res[0].text(row, 0);
    }
    return Response::raw(200, body,
                         std::string("application/vnd.pgrst.plan+") + (p.json ? "json" : "text") + "; for=\"" +
                             p.forMedia + "\"; charset=utf-8");
  }

  Services& m_services;
  SchemaCacheHolder& m_cacheHolder;
  PoolGroups m_groups;
};

}  // namespace

// ---------------------------------------------------------------- public helpers

json callerClaims(const Request& req) {
  if (!req.caller.bearer || req.caller.bearer->empty()) return json{{"role", "anon"}};
  const Jwt::Result& r = req.caller.bearerCheck;
  if (r.ok()) {
    json claims = r.claims;
    if (!claims.contains("role") || !claims["role"].is_string()) claims["role"] = "anon";
    return claims;
  }
  std::string msg =
      r.status == Jwt::Status::Expired ? "JWT expired"
      : r.status == Jwt::Status::BadSignature
          ? "JWSError JWSInvalidSignature"
          : "JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got " +
                std::to_string(std::count(req.caller.bearer->begin(), req.caller.bearer->end(), '.') + 1) + ")";
  Response resp = apiErrorResponse(ApiError::InvalidToken, msg);
  resp.header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + msg + "\"");
  throw HttpError(resp);
}

namespace {
// The caller's context, set for the current transaction only. Read-only is set here too
// (turning it on is allowed at any point of a transaction), so no BEGIN is needed. The
// role's own statement_timeout ($7, see roleStatementTimeout) applies as if it had logged in.
// A wait for one lock ends at half of it ($8): a statement held up by others then answers
// "try again" (55P03, a 503) rather than running into its own time-out (a 500).
#define LB_CONTEXT_SQL                                                                      \
  "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "       \
  "set_config('request.method', $3, true), set_config('request.path', $4, true), "         \
  "set_config('request.headers', $5, true), set_config('search_path', $6, true), "         \
  "set_config('statement_timeout', coalesce($7, current_setting('statement_timeout')), true), " \
  "set_config('lock_timeout', coalesce($8, current_setting('lock_timeout')), true)"
constexpr const char* kContextSql = LB_CONTEXT_SQL;
constexpr const char* kReadOnlyContextSql = LB_CONTEXT_SQL ", set_config('transaction_read_only', 'on', true)";
#undef LB_CONTEXT_SQL
}  // namespace

namespace {
// Half of a duration as PostgreSQL writes it ("8s", "500ms", "1min", a bare number of ms), in
// ms; nothing for none or no limit.
std::optional<std::string> halfOf(const std::optional<std::string>& duration) {
  if (!duration) return std::nullopt;
  const std::string& d = *duration;
  std::size_t digits = 0;
  while (digits < d.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(d[digits]))) ++digits;
  if (digits == 0) return std::nullopt;
  const long long n = std::stoll(d.substr(0, digits));
  const std::string unit = trim(d.substr(digits));
  const long long ms = unit.empty() || unit == "ms" ? n
                       : unit == "s"                ? n * 1000
                       : unit == "min"              ? n * 60000
                       : unit == "h"                ? n * 3600000
                                                    : -1;
  if (ms <= 1) return std::nullopt;
  return std::to_string(ms / 2) + "ms";
}
}  // namespace

std::vector<PgResult> runAsCaller(PgConnection& conn, const json& claims, const Request& req, bool readOnly,
                                  const std::vector<PgStatement>& statements, bool commit,
                                  const std::string& schema) {
  // Statements sent up to one sync run as one transaction, committed at the sync (rolled
  // back when one fails): the context and the query go in a single round trip with no
  // BEGIN or COMMIT. A transaction the caller ends itself needs its BEGIN.
  std::vector<PgStatement> all;
  all.reserve(statements.size() + 2);
  if (!commit) all.push_back({"BEGIN ISOLATION LEVEL READ COMMITTED", {}});
  json headers = json::object();
  for (const auto& f : req.raw) {
    std::string name = toLower(std::string(f.name_string()));
    if (name == "authorization" || name == "apikey" || name == "cookie")
      continue;  // credentials stay out of the database session
    // The headers travel to the database as JSON text, which holds UTF-8 only.
    if (!validUtf8(std::string_view(f.value().data(), f.value().size())) || !validUtf8(name))
      fail(ApiError::InvalidQuery, "The request header " + percentEncode(name) + " is not valid UTF-8");
    headers[name] = std::string(f.value());
  }
  const std::optional<std::string> timeout = roleStatementTimeout(conn, claims["role"].get<std::string>());
  all.push_back(
      {readOnly ? kReadOnlyContextSql : kContextSql,
       {claims["role"].get<std::string>(), claims.dump(), req.method, req.path, headers.dump(),
        // Unqualified names in the caller's functions resolve in the schema it chose first.
        schema == "public" ? std::string("public, extensions") : quoteIdent(schema) + ", public, extensions",
        timeout, halfOf(timeout)}});
  const auto first = static_cast<long>(all.size());
  all.insert(all.end(), statements.begin(), statements.end());
  auto results = conn.pipeline(all);
  for (const auto& r : results) {
    if (!r.ok()) {
      if (r.aborted()) continue;
      PgError err(r);
      conn.resetTransaction();
      throw err;
    }
  }
  return std::vector<PgResult>(results.begin() + first, results.end());
}

Response errorResponse(const PgError& e, const std::string& role) {
  const std::string& s = e.sqlState;
  unsigned status = 400;
  auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
  if (s == "23505" || s == "23503") status = 409;
  else if (s == "42501") status = role == "anon" ? 401 : 403;
  else if (starts("28") || starts("0L") || starts("0P")) status = 403;
  else if (s == "42883" || s == "42P01") status = 404;
  else if (s == "25006") status = 405;
  else if (s == "P0001") status = 400;
  else if (s == "P0002") status = 404;  // a procedure's "not found"
  else if (starts("P0")) status = 500;
  else if (starts("PT") && s.size() == 5) {
    try {
      status = static_cast<unsigned>(std::stoi(s.substr(2)));
    } catch (...) {
      status = 500;
    }
  } else if (s == "21000") status = e.message.find("requires a WHERE clause") != std::string::npos ? 400 : 500;
  else if ((starts("08") || starts("53")) && s != "53400") status = 503;
  else if (s == "57P01") status = 503;
  else if (isTransientConflict(s) || isLockWait(e)) status = 503;  // others in the way: the client may retry
  else if (s == "54001") status = 400;  // a body nested deeper than the server's stack allows
  else if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") || starts("3B") ||
           starts("40") || s == "53400" || starts("54") || starts("55") || starts("57") || starts("58") ||
           starts("F0") || starts("HV") || starts("XX") || s == "42P17")
    status = 500;
  if (s == "PGRST") {
    // RAISE SQLSTATE 'PGRST' USING message = '{"code":..,"message":..}', detail = '{"status":..,"headers":{}}'
    json m = parseJsonOr(e.message, kMaxJsonDepth);
    json d = parseJsonOr(e.detail, kMaxJsonDepth);
    if (m.is_object() && d.is_object() && d.contains("status") && d["status"].is_number_integer()) {
      json body = {{"code", m.value("code", json(nullptr))},
                   {"message", m.value("message", json(nullptr))},
                   {"details", m.value("details", json(nullptr))},
                   {"hint", m.value("hint", json(nullptr))}};
      Response r = Response::json(d["status"].get<unsigned>(), body);
      if (d.contains("headers") && d["headers"].is_object())
        for (auto& [k, v] : d["headers"].items())
          if (v.is_string()) r.header(k, v.get<std::string>());
      return r;
    }
    status = 500;
  }
  json body = {{"code", s},
               {"message", e.message},
               {"details", e.hasDetail ? json(e.detail) : json(nullptr)},
               {"hint", e.hasHint ? json(e.hint) : json(nullptr)}};
  Response r = Response::json(status, body);
  if (status == 401) r.header("WWW-Authenticate", "Bearer");
  if (isTransientConflict(s) || isLockWait(e)) r.header("Retry-After", "1");
  return r;
}

void registerRestRoutes(Router& router, Services& services, SchemaCacheHolder& cache) {
  auto handler = std::make_shared<RestHandler>(services, cache);
  router.add("/rest/v1", [handler](Request& req) { return handler->handle(req); });
}

}  // namespace lb::rest
