#include "rest_api.h"

#include "../util.h"
#include "grammar.h"
#include "query_builder.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace lb::rest {

using nlohmann::json;

namespace {
struct Prefer {
  std::string returnMode;  // minimal | representation | headers-only
  std::string count;
  std::string resolution;
  bool missingDefault = false;
  bool strict = false;
  std::optional<std::int64_t> maxAffected;
  std::vector<std::string> applied;
};

Prefer parsePrefer(const Request& req) {
  Prefer p;
  std::vector<std::string> unknown;
  for (const auto& h : req.headers("prefer")) {
    for (const auto& raw : split(h, ',')) {
      std::string t = trim(raw);
      if (t.empty()) continue;
      auto eq = t.find('=');
      std::string k = eq == std::string::npos ? t : trim(t.substr(0, eq));
      std::string v = eq == std::string::npos ? "" : trim(t.substr(eq + 1));
      if (k == "return" && (v == "minimal" || v == "representation" || v == "headers-only")) {
        p.returnMode = v;
        p.applied.push_back(t);
      } else if (k == "count" && (v == "exact" || v == "planned" || v == "estimated")) {
        p.count = v;
        p.applied.push_back(t);
      } else if (k == "resolution" && (v == "merge-duplicates" || v == "ignore-duplicates")) {
        p.resolution = v;
        p.applied.push_back(t);
      } else if (k == "missing" && (v == "default" || v == "null")) {
        p.missingDefault = v == "default";
        p.applied.push_back(t);
      } else if (k == "handling" && (v == "strict" || v == "lenient")) {
        p.strict = v == "strict";
        p.applied.push_back(t);
      } else if (k == "max-affected") {
        try {
          p.maxAffected = std::stoll(v);
          p.applied.push_back(t);
        } catch (...) {
          unknown.push_back(t);
        }
      } else if (k == "tx" || k == "timezone" || k == "params") {
        // accepted, nothing to do
      } else {
        unknown.push_back(t);
      }
    }
  }
  if (p.strict && !unknown.empty()) {
    std::string list;
    for (const auto& u : unknown) list += (list.empty() ? "" : ", ") + u;
    fail(400, "PGRST122", "Invalid preferences given with handling=strict", "Invalid preferences: " + list);
  }
  return p;
}

struct AcceptInfo {
  bool singleObject = false;
  bool stripNulls = false;
};

AcceptInfo parseAccept(const Request& req) {
  AcceptInfo a;
  std::string accept = req.header("accept");
  if (accept.empty()) return a;
  for (const auto& rawPart : split(accept, ',')) {
    std::string part = trim(rawPart);
    auto params = split(part, ';');
    std::string media = toLower(trim(params[0]));
    bool strip = false;
    for (std::size_t i = 1; i < params.size(); ++i)
      if (trim(params[i]) == "nulls=stripped") strip = true;
    if (media == "application/vnd.pgrst.object+json" || media == "application/vnd.pgrst.object") {
      a.singleObject = true;
      a.stripNulls = strip;
      return a;
    }
    if (media == "application/json" || media == "*/*" || media == "application/*" ||
        media == "application/vnd.pgrst.array+json" || media == "application/vnd.pgrst.array" || media.empty()) {
      a.stripNulls = strip;
      return a;
    }
  }
  fail(406, "PGRST107", "None of these media types are available: " + accept);
}

// ---------------------------------------------------------------- the handler

struct ReadRange {
  std::int64_t offset = 0;
  std::optional<std::int64_t> limit;
};

class RestHandler {
 public:
  RestHandler(Services& s, SchemaCacheHolder& c) : m_services(s), m_cacheHolder(c) {}

  Response handle(Request& req);

 private:
  Services& m_services;
  SchemaCacheHolder& m_cacheHolder;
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
  Response resp =
      Response::json(401, {{"code", "PGRST301"}, {"details", nullptr}, {"hint", nullptr}, {"message", msg}});
  resp.header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + msg + "\"");
  throw HttpError(resp);
}

std::vector<PgResult> runAsCaller(PgConnection& conn, const json& claims, const Request& req, bool readOnly,
                                  const std::vector<PgStatement>& statements, bool commit) {
  std::vector<PgStatement> all;
  all.push_back(
      {readOnly ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY" : "BEGIN ISOLATION LEVEL READ COMMITTED", {}});
  json headers = json::object();
  for (const auto& f : req.raw) {
    std::string name = toLower(std::string(f.name_string()));
    if (name == "authorization" || name == "apikey" || name == "cookie")
      continue;  // credentials stay out of the database session
    headers[name] = std::string(f.value());
  }
  all.push_back(
      {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
       "set_config('request.method', $3, true), set_config('request.path', $4, true), "
       "set_config('request.headers', $5, true), set_config('search_path', $6, true)",
       {claims["role"].get<std::string>(), claims.dump(), req.method, req.path, headers.dump(), "public, extensions"}});
  for (const auto& s : statements) all.push_back(s);
  if (commit) all.push_back({"COMMIT", {}});
  auto results = conn.pipeline(all);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].ok()) {
      if (results[i].aborted()) continue;
      PgError err(results[i]);
      conn.resetTransaction();
      throw err;
    }
  }
  return std::vector<PgResult>(results.begin() + 2, results.begin() + 2 + static_cast<long>(statements.size()));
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
  else if (s == "54001") status = 400;  // a body nested deeper than the server's stack allows
  else if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") || starts("3B") ||
           starts("40") || s == "53400" || starts("54") || starts("55") || starts("57") || starts("58") ||
           starts("F0") || starts("HV") || starts("XX") || s == "42P17")
    status = 500;
  if (s == "PGRST") {
    // RAISE SQLSTATE 'PGRST' USING message = '{"code":..,"message":..}', detail = '{"status":..,"headers":{}}'
    json m = json::parse(e.message, nullptr, false);
    json d = json::parse(e.detail, nullptr, false);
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
  return r;
}

// ---------------------------------------------------------------- request handling

namespace {

struct Outcome {
  std::int64_t total = -1;  // -1: not counted
  std::int64_t rows = 0;
  std::string body;
};

std::string contentRange(std::int64_t offset, std::int64_t rows, std::int64_t total) {
  std::string t = total >= 0 ? std::to_string(total) : "*";
  if (rows <= 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + t;
}

ReadRange rangeFor(const Request& req, const Node& root, int maxRows, bool allowHeader) {
  ReadRange r;
  r.offset = root.offset.value_or(0);
  r.limit = root.limit;
  std::string range = allowHeader ? req.header("range") : std::string();
  if (!range.empty()) {
    std::string spec = range;
    auto eq = spec.find('=');
    if (eq != std::string::npos) spec = spec.substr(eq + 1);
    auto dash = spec.find('-');
    try {
      if (dash == std::string::npos) throw std::invalid_argument(spec);
      std::int64_t from = std::stoll(spec.substr(0, dash));
      std::optional<std::int64_t> to;
      if (dash + 1 < spec.size()) to = std::stoll(spec.substr(dash + 1));
      if (from < 0 || (to && *to < from)) fail(416, "PGRST103", "Requested range not satisfiable", nullptr);
      std::int64_t start = from + r.offset;
      std::optional<std::int64_t> lim = to ? std::optional<std::int64_t>(*to - start + 1) : std::nullopt;
      if (lim && *lim < 0) lim = 0;
      if (r.limit && (!lim || *r.limit < *lim)) lim = r.limit;
      r.offset = start;
      r.limit = lim;
    } catch (const HttpError&) {
      throw;
    } catch (const std::exception&) {
      // An unreadable Range header is ignored, as a hosted project does.
    }
  }
  if (!r.limit || *r.limit > maxRows) r.limit = maxRows;
  return r;
}

Response finishRead(const Request& req, const Outcome& o, const ReadRange& range, const AcceptInfo& accept,
                    const Prefer& prefer, bool head) {
  if (accept.singleObject && o.rows != 1)
    fail(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
         "The result contains " + std::to_string(o.rows) + " rows");
  unsigned status = 200;
  if (o.total >= 0) {
    if (range.offset > 0 && range.offset >= o.total && o.rows == 0 && o.total >= 0)
      fail(416, "PGRST103", "Requested range not satisfiable",
           "An offset of " + std::to_string(range.offset) + " was requested, but there are only " +
               std::to_string(o.total) + " rows.");
    if (o.rows < o.total) status = 206;
  }
  Response r;
  r.status = status;
  std::string body = o.body;
  if (accept.singleObject && body.size() >= 2) body = body.substr(1, body.size() - 2);
  r.header("Content-Type", accept.singleObject ? "application/vnd.pgrst.object+json; charset=utf-8"
                                               : "application/json; charset=utf-8");
  r.header("Content-Range", contentRange(range.offset, o.rows, o.total));
  if (!prefer.applied.empty()) {
    std::string applied;
    for (const auto& a : prefer.applied) applied += (applied.empty() ? "" : ", ") + a;
    r.header("Preference-Applied", applied);
  }
  if (!head) r.body = std::move(body);
  (void)req;
  return r;
}

}  // namespace

Response RestHandler::handle(Request& req) {
  // PostgreSQL text ends at a NUL: a name or value holding one would be cut and match
  // something other than what was asked.
  auto hasNul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
  bool nul = hasNul(req.path);
  for (const auto& [k, v] : req.params) nul = nul || hasNul(k) || hasNul(v);
  if (nul) fail(400, "PGRST100", "A name or value holds a NUL character, which is not allowed");
  json claims = callerClaims(req);
  std::string role = claims["role"].get<std::string>();

  const auto& schemas = m_cacheHolder.schemas();
  bool reading = req.method == "GET" || req.method == "HEAD";
  std::string profile = reading ? req.header("accept-profile") : req.header("content-profile");
  std::string schema = profile.empty() ? schemas.front() : profile;
  if (std::find(schemas.begin(), schemas.end(), schema) == schemas.end()) {
    std::string list;
    for (const auto& s : schemas) list += (list.empty() ? "" : ", ") + s;
    fail(406, "PGRST106", "The schema must be one of the following: " + list);
  }

  std::string sub = req.subpath;
  if (sub.empty() || sub == "/")
    fail(404, "PGRST205", "Could not find the table '" + schema + ".' in the schema cache");
  sub = sub.substr(1);
  bool isRpc = sub.rfind("rpc/", 0) == 0;
  std::string name = isRpc ? sub.substr(4) : sub;
  if (name.empty() || name.find('/') != std::string::npos)
    fail(404, "PGRST205", "Could not find the table '" + schema + "." + name + "' in the schema cache");

  auto cache = m_cacheHolder.get();
  const Table* table = nullptr;
  std::vector<const Function*> fns;
  if (isRpc) {
    fns = cache->functions(schema, name);
    if (fns.empty() && m_cacheHolder.reloadIfStale()) {
      cache = m_cacheHolder.get();
      fns = cache->functions(schema, name);
    }
  } else {
    table = cache->table(schema, name);
    if (!table && m_cacheHolder.reloadIfStale()) {
      cache = m_cacheHolder.get();
      table = cache->table(schema, name);
    }
    if (!table)
      fail(404, "PGRST205", "Could not find the table '" + schema + "." + name + "' in the schema cache", nullptr,
           nullptr);
  }

  Prefer prefer = parsePrefer(req);
  AcceptInfo accept = parseAccept(req);
  const bool head = req.method == "HEAD";
  const int maxRows = m_services.config.maxRows;

  // ---- RPC: pick the function by name and argument names.
  json rpcArgs = json::object();
  const Function* fn = nullptr;
  std::string bodyText;
  if (isRpc) {
    std::set<std::string> argNames;
    for (const auto* f : fns)
      for (const auto& a : f->inputs) argNames.insert(a.name);
    bool viaGet = req.method == "GET" || req.method == "HEAD";
    if (!viaGet && req.method != "POST") fail(405, "PGRST101", "Only GET, HEAD and POST are allowed on functions");
    std::vector<std::string> keys;
    if (viaGet) {
      for (const auto& [k, v] : req.params)
        if (argNames.count(k)) {
          rpcArgs[k] = v;
          keys.push_back(k);
        }
      bodyText = rpcArgs.dump();
    } else {
      bodyText = req.body().empty() ? "{}" : req.body();
      json body = json::parse(bodyText, nullptr, false);
      if (body.is_discarded()) fail(400, "PGRST102", "Empty or invalid json");
      if (body.is_object())
        for (auto& [k, v] : body.items()) keys.push_back(k);
    }
    std::vector<const Function*> matches;
    for (const auto* f : fns) {
      if (f->singleUnnamedJson() && !viaGet) {
        matches.push_back(f);
        continue;
      }
      bool ok = true;
      std::size_t required = f->inputs.size() - static_cast<std::size_t>(f->defaults);
      for (const auto& k : keys) {
        bool found = false;
        for (const auto& a : f->inputs) found = found || a.name == k;
        ok = ok && found;
      }
      for (std::size_t i = 0; i < required && ok; ++i)
        ok = std::find(keys.begin(), keys.end(), f->inputs[i].name) != keys.end();
      if (ok) matches.push_back(f);
    }
    if (matches.size() > 1) {
      // An exact-arity candidate wins over one that fills the rest with defaults.
      std::vector<const Function*> exact;
      for (const auto* f : matches)
        if (f->inputs.size() == keys.size()) exact.push_back(f);
      if (exact.size() == 1) matches = exact;
    }
    if (matches.empty()) {
      std::string sorted;
      std::vector<std::string> ks = keys;
      std::sort(ks.begin(), ks.end());
      for (const auto& k : ks) sorted += (sorted.empty() ? "" : ", ") + k;
      fail(404, "PGRST202",
           "Could not find the function " + schema + "." + name + "(" + sorted + ") in the schema cache",
           "Searched for the function " + schema + "." + name +
               (ks.empty() ? " without parameters" : " with parameters " + sorted) +
               " or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.");
    }
    if (matches.size() > 1)
      fail(
          300, "PGRST203", "Could not choose the best candidate function between: " + schema + "." + name, nullptr,
          "Try renaming the parameters or the function itself in the database so function overloading can be resolved");
    fn = matches[0];
  }

  // Synthetic table for functions returning TABLE(...)/OUT columns.
  Table synthetic;
  if (fn && fn->returnsRows() && !fn->returnTable) {
    synthetic.schema = schema;
    synthetic.name = name;
    for (const auto& o : fn->outputs) synthetic.columns.push_back(Column{o.name, o.type, 0, 0, "", false});
  }
  const Table* rowTable = table ? table
                          : fn  ? (fn->returnTable     ? fn->returnTable
                                   : fn->returnsRows() ? &synthetic
                                                       : nullptr)
                                : nullptr;

  ParsedQuery q;
  std::set<std::string> fnArgNames;
  if (fn)
    for (const auto& a : fn->inputs) fnArgNames.insert(a.name);
  try {
    q = parseQueryParams(req.params, [&](const std::string& k) {
      return fn && (req.method == "GET" || req.method == "HEAD") && fnArgNames.count(k) > 0;
    });
  } catch (const GrammarError& e) {
    fail(400, "PGRST100", e.what(), e.details);
  } catch (const AggregateError& e) {
    fail(400, "PGRST123", e.what());
  }

  PgParams params;
  Builder b(*cache, params);
  Node root;
  root.alias = "_lb_0";
  root.table = rowTable;
  bool rootFiltered = false;
  std::string from;

  try {
    if (rowTable) {
      b.buildTree(root, q.select, 0);
      rootFiltered = applyScoped(root, q);
    } else if (!q.scoped.empty() || q.hasSelect) {
      // Scalar results take no select or filters.
      if (q.hasSelect && !(q.select.size() == 1 && q.select[0].kind == SelectItem::Kind::Star))
        fail(400, "PGRST100", "failed to parse select parameter", "a function with a scalar result has no columns");
    }
  } catch (const GrammarError& e) {
    fail(400, "PGRST100", e.what(), e.details);
  }

  // ---- the FROM source of the root
  if (fn) {
    std::string call = quoteIdent(fn->schema) + "." + quoteIdent(fn->name) + "(";
    if (fn->singleUnnamedJson() && req.method == "POST") {
      call += b.param(bodyText) + "::" + fn->inputs[0].type + ")";
      from = call + " AS " + quoteIdent(root.alias);
    } else {
      std::string coldefs;
      std::vector<std::string> present;
      json bodyJson = json::parse(bodyText, nullptr, false);
      for (const auto& a : fn->inputs)
        if (bodyJson.is_object() && bodyJson.contains(a.name)) present.push_back(a.name);
      for (std::size_t i = 0; i < present.size(); ++i) {
        const FunctionArg* arg = nullptr;
        for (const auto& a : fn->inputs)
          if (a.name == present[i]) arg = &a;
        coldefs += (i ? ", " : "") + quoteIdent(arg->name) + " " + arg->type;
        call += (i ? ", " : "") + quoteIdent(arg->name) + " := _lb_args." + quoteIdent(arg->name);
      }
      call += ")";
      if (present.empty()) from = call + " AS " + quoteIdent(root.alias);
      else
        from = "json_to_record(" + b.param(bodyText) + "::json) AS _lb_args(" + coldefs + ") CROSS JOIN LATERAL " +
               call + " AS " + quoteIdent(root.alias);
    }
  } else {
    from = quoteIdent(table->schema) + "." + quoteIdent(table->name) + " AS " + quoteIdent(root.alias);
  }

  auto lease = m_services.restPool.acquire();
  std::string stripOpen = accept.stripNulls ? "json_strip_nulls(" : "";
  std::string stripClose = accept.stripNulls ? ")" : "";

  try {
    // ---------------- reads (tables and row-returning functions)
    if ((reading && !fn) || (fn && rowTable)) {
      ReadRange range = rangeFor(req, root, maxRows, true);
      std::string body = b.nodeBody(root, from, {}, range.limit, range.offset);
      std::string countSql = "NULL::bigint";
      if (!prefer.count.empty()) {
        std::string where = Builder::joinTerms(b.whereTerms(root));
        countSql = "(SELECT count(*) FROM " + from + (where.empty() ? "" : " WHERE " + where) + ")";
      }
      std::string sql = "SELECT " + countSql + ", count(_lb_r)::bigint, " + stripOpen +
                        "coalesce(json_agg(_lb_r), '[]'::json)" + stripClose + "::text FROM (" + body + ") AS _lb_r";
      bool readOnly = reading || (fn && fn->volatility != 'v');
      auto res = runAsCaller(*lease, claims, req, readOnly, {{sql, params}}, true);
      Outcome o;
      o.total = res[0].isNull(0, 0) ? -1 : std::stoll(res[0].text(0, 0));
      o.rows = std::stoll(res[0].text(0, 1));
      o.body = res[0].text(0, 2);
      if (fn && !fn->returnsSet) {
        // One composite: a bare object (or null), not an array.
        std::string one = o.rows == 0 ? "null" : o.body.substr(1, o.body.size() - 2);
        Response r = Response::raw(200, head ? "" : one, "application/json; charset=utf-8");
        r.header("Content-Range", contentRange(0, o.rows, -1));
        return r;
      }
      return finishRead(req, o, range, accept, prefer, head);
    }
    if (fn) {
      // Scalar, set of scalars or void.
      std::string sql;
      if (fn->returnsVoid()) sql = "SELECT NULL::text FROM " + from;
      else if (fn->returnsSet)
        sql = "SELECT coalesce(json_agg(" + quoteIdent(root.alias) + "), '[]'::json)::text FROM " + from;
      else sql = "SELECT to_json(" + quoteIdent(root.alias) + ")::text FROM " + from;
      bool readOnly = reading || fn->volatility != 'v';
      auto res = runAsCaller(*lease, claims, req, readOnly, {{sql, params}}, true);
      if (fn->returnsVoid()) {
        Response r = Response::empty(204);
        return r;
      }
      std::string body = res[0].rows() > 0 && !res[0].isNull(0, 0) ? res[0].text(0, 0) : "null";
      Response r = Response::raw(200, head ? "" : body, "application/json; charset=utf-8");
      r.header("Content-Range", "0-0/*");
      return r;
    }

    // ---------------- writes
    const std::string tableSql = quoteIdent(table->schema) + "." + quoteIdent(table->name);
    const bool representation = prefer.returnMode == "representation";
    std::string statement;
    std::string contentRangeMode;
    if (req.method == "POST") {
      const std::string& text = req.body();
      json body = json::parse(text.empty() ? std::string("{}") : text, nullptr, false);
      if (body.is_discarded() || !(body.is_object() || body.is_array())) fail(400, "PGRST102", "Empty or invalid json");
      std::vector<std::string> cols;
      if (q.columns) {
        cols = *q.columns;
      } else if (body.is_object()) {
        for (auto& [k, v] : body.items()) cols.push_back(k);
      } else if (!body.empty()) {
        std::set<std::string> first;
        for (auto& [k, v] : body[0].items()) first.insert(k);
        for (const auto& row : body) {
          std::set<std::string> keys;
          if (row.is_object())
            for (auto& [k, v] : row.items()) keys.insert(k);
          if (!row.is_object() || keys != first) fail(400, "PGRST102", "All object keys must match");
        }
        cols.assign(first.begin(), first.end());
      }
      for (const auto& c : cols)
        if (!table->column(c))
          fail(400, "PGRST204", "Could not find the '" + c + "' column of '" + table->name + "' in the schema cache");
      if (body.is_array() && body.empty()) {
        Response r = Response::raw(201, representation && !head ? "[]" : "", "application/json; charset=utf-8");
        if (!representation) r.body.clear();
        r.header("Content-Range", "*/*");
        return r;
      }
      std::string rows = body.is_object() ? "[" + text + "]" : text;
      std::string bodyParam = cols.empty() ? std::string() : b.param(rows);
      std::string colList, selList;
      for (std::size_t i = 0; i < cols.size(); ++i) {
        colList += (i ? ", " : "") + quoteIdent(cols[i]);
        if (prefer.missingDefault && q.columns) {
          const Column* col = table->column(cols[i]);
          std::string dflt = !col->defaultExpr.empty() ? col->defaultExpr : "NULL";
          if (col->identity)
            dflt = "nextval(pg_get_serial_sequence(" + b.param(table->schema + "." + quoteIdent(table->name)) + ", " +
                   b.param(col->name) + "))";
          selList += std::string(i ? ", " : "") + "CASE WHEN _lb_e.value::jsonb ? " + b.param(cols[i]) +
                     " THEN (json_populate_record(NULL::" + tableSql + ", _lb_e.value))." + quoteIdent(cols[i]) +
                     " ELSE " + dflt + " END";
        } else {
          selList += (i ? ", " : "") + std::string("_lb_b.") + quoteIdent(cols[i]);
        }
      }
      if (cols.empty()) {
        // Every column takes its default.
        statement = "INSERT INTO " + tableSql + " AS " + quoteIdent(root.alias) + " DEFAULT VALUES";
      } else if (prefer.missingDefault && q.columns) {
        statement = "INSERT INTO " + tableSql + " AS " + quoteIdent(root.alias) + " (" + colList + ") SELECT " +
                    selList + " FROM json_array_elements(" + bodyParam +
                    "::json) WITH ORDINALITY AS _lb_e(value, n) ORDER BY _lb_e.n";
      } else {
        statement = "INSERT INTO " + tableSql + " AS " + quoteIdent(root.alias) + " (" + colList + ") SELECT " +
                    selList + " FROM json_populate_recordset(NULL::" + tableSql + ", " + bodyParam + "::json) AS _lb_b";
      }
      if (!prefer.resolution.empty()) {
        std::vector<std::string> target = q.onConflict ? *q.onConflict : table->primaryKey;
        for (const auto& c : target) b.checkColumn(root, c);
        if (!target.empty()) {
          std::string tl;
          for (std::size_t i = 0; i < target.size(); ++i) tl += (i ? ", " : "") + quoteIdent(target[i]);
          statement += " ON CONFLICT (" + tl + ")";
          if (prefer.resolution == "ignore-duplicates" || cols.empty()) {
            statement += " DO NOTHING";
          } else {
            statement += " DO UPDATE SET ";
            for (std::size_t i = 0; i < cols.size(); ++i)
              statement += (i ? ", " : "") + quoteIdent(cols[i]) + " = EXCLUDED." + quoteIdent(cols[i]);
          }
        }
      }
      contentRangeMode = "post";
    } else if (req.method == "PATCH") {
      json body = json::parse(req.body().empty() ? std::string("{}") : req.body(), nullptr, false);
      if (body.is_discarded() || !body.is_object()) fail(400, "PGRST102", "Empty or invalid json");
      if (!rootFiltered) fail(400, "21000", "UPDATE requires a WHERE clause");
      std::vector<std::string> cols;
      for (auto& [k, v] : body.items()) {
        if (!table->column(k))
          fail(400, "PGRST204", "Could not find the '" + k + "' column of '" + table->name + "' in the schema cache");
        cols.push_back(k);
      }
      std::string where = Builder::joinTerms(b.whereTerms(root));
      if (cols.empty()) {
        // Nothing to change: the matching rows stay as they are.
        statement = "SELECT " + quoteIdent(root.alias) + ".* FROM " + tableSql + " AS " + quoteIdent(root.alias) +
                    " WHERE FALSE";
      } else {
        std::string bodyParam = b.param(req.body());
        statement = "UPDATE " + tableSql + " AS " + quoteIdent(root.alias) + " SET ";
        for (std::size_t i = 0; i < cols.size(); ++i)
          statement += (i ? ", " : "") + quoteIdent(cols[i]) + " = _lb_b." + quoteIdent(cols[i]);
        statement += " FROM (SELECT * FROM json_populate_record(NULL::" + tableSql + ", " + bodyParam +
                     "::json)) AS _lb_b WHERE " + where;
      }
      contentRangeMode = "patch";
    } else if (req.method == "DELETE") {
      if (!rootFiltered) fail(400, "21000", "DELETE requires a WHERE clause");
      statement = "DELETE FROM " + tableSql + " AS " + quoteIdent(root.alias) + " WHERE " +
                  Builder::joinTerms(b.whereTerms(root));
      contentRangeMode = "delete";
    } else {
      fail(405, "PGRST101", "Unsupported HTTP method: " + req.method);
    }

    bool isSelectNoop = statement.rfind("SELECT", 0) == 0;
    std::string sql;
    if (representation || accept.singleObject) {
      std::string returning = isSelectNoop ? statement : statement + " RETURNING " + quoteIdent(root.alias) + ".*";
      Node shaped;
      // The representation is shaped by `select` over the affected rows.
      std::string shapedBody =
          b.nodeBody(root, "_lb_src AS " + quoteIdent(root.alias), {}, std::nullopt, std::nullopt, false);
      (void)shaped;
      sql = "WITH _lb_src AS (" + returning + ") SELECT count(_lb_r)::bigint, " + stripOpen +
            "coalesce(json_agg(_lb_r), '[]'::json)" + stripClose + "::text FROM (" + shapedBody + ") AS _lb_r";
    } else {
      sql = statement;
    }
    // Filters of the root were already part of the statement; the shaped body must not
    // apply them again over the affected rows (they may no longer match after an update).
    auto res = runAsCaller(*lease, claims, req, false, {{sql, params}}, !accept.singleObject);
    std::int64_t n = 0;
    std::string body;
    if (representation || accept.singleObject) {
      n = std::stoll(res[0].text(0, 0));
      body = res[0].text(0, 1);
    } else {
      const char* tuples = PQcmdTuples(res[0].get());
      n = tuples && *tuples ? std::stoll(tuples) : 0;
    }
    if (accept.singleObject) {
      if (n != 1) {
        lease->resetTransaction();
        fail(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
             "The result contains " + std::to_string(n) + " rows");
      }
      lease->run("COMMIT");
    }
    if (prefer.maxAffected && prefer.strict && n > *prefer.maxAffected)
      fail(400, "PGRST124", "Query result exceeds max-affected preference constraint",
           "The query affects " + std::to_string(n) + " rows");
    Response r;
    if (contentRangeMode == "post") r.status = 201;
    else r.status = representation ? 200 : 204;
    if (representation || (accept.singleObject && prefer.returnMode != "minimal")) {
      if (r.status == 204) r.status = 200;
      r.header("Content-Type", accept.singleObject ? "application/vnd.pgrst.object+json; charset=utf-8"
                                                   : "application/json; charset=utf-8");
      r.body = accept.singleObject && body.size() >= 2 ? body.substr(1, body.size() - 2) : body;
    }
    if (contentRangeMode == "patch") r.header("Content-Range", n > 0 ? "0-" + std::to_string(n - 1) + "/*" : "*/*");
    else r.header("Content-Range", prefer.count.empty() ? "*/*" : "*/" + std::to_string(n));
    if (!prefer.applied.empty()) {
      std::string applied;
      for (const auto& a : prefer.applied) applied += (applied.empty() ? "" : ", ") + a;
      r.header("Preference-Applied", applied);
    }
    return r;
  } catch (const PgError& e) {
    return errorResponse(e, role);
  }
}

void registerRestRoutes(Router& router, Services& services, SchemaCacheHolder& cache) {
  auto handler = std::make_shared<RestHandler>(services, cache);
  router.add("/rest/v1", [handler](Request& req) { return handler->handle(req); });
}

}  // namespace lb::rest
