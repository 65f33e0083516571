/*
 * Turns an HTTP request into the ApiRequest that the REST code works on. parseApiRequest runs
 * first and settles role, action, schema and target from the claims, method, headers and path.
 * completeApiRequest then fills in the Prefer and Accept results; it reads txEnd and planEnabled,
 * so these must have their final values by then. Input that cannot be honoured ends in fail.
 */
#include "api_request.h"

#include "../api_error.h"
#include "../util.h"
#include "rest_api.h"

#include <algorithm>

namespace lb::rest {

namespace {
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}
}  // namespace

void failTableNotFound(const std::string& schema, const std::string& name) {
  fail(ApiError::TableNotFound, "Could not find the table '" + schema + "." + name + "' in the schema cache");
}

std::string Prefer::appliedHeader() const { return joined(applied); }

// Goes through every Prefer header and sorts its comma-separated items into applied and unknown.
// When a preference is repeated the later value wins, though both are listed as applied. Names and
// values are matched case-sensitively.
Prefer parsePrefer(const Request& req, TxEnd txEnd) {
  Prefer p;
  // The configured transaction end is the default, which a tx preference below may replace.
  p.rollback = txEnd.rollback;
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
          // stoll throws on text without a leading number and on one out of range, so
          // max-affected=x ends up among the unknown items.
          p.maxAffected = std::stoll(v);
          p.applied.push_back(t);
        } catch (...) {
          unknown.push_back(t);
        }
      } else if (k == "tx" && (v == "commit" || v == "rollback") && txEnd.overridable) {
        // Reached only where overriding is allowed; elsewhere the same item counts as unknown, and
        // strict handling refuses it.
        p.rollback = v == "rollback";
        p.applied.push_back(t);
      } else if (k == "timezone" || k == "params") {
        // accepted, nothing to do
      } else {
        unknown.push_back(t);
      }
    }
  }
  // Checked after the loop because handling=strict may come after the item it rejects. Without it
  // unknown items are ignored.
  if (p.strict && !unknown.empty())
    fail(ApiError::InvalidPreferences, "Invalid preferences given with handling=strict",
         "Invalid preferences: " + joined(unknown));
  return p;
}

// The first supported media type in header order wins and q weights are not read: "text/html,
// text/csv;q=0.1, application/json" selects CSV. A missing header leaves the defaults, while a
// header with no supported type is refused.
AcceptInfo parseAccept(const Request& req, bool planEnabled) {
  AcceptInfo a;
  std::string accept = req.header("accept");
  if (accept.empty()) return a;
  for (const auto& rawPart : split(accept, ',')) {
    std::string part = trim(rawPart);
    auto params = split(part, ';');
    std::string media = toLower(trim(params[0]));
    bool strip = false;
    // Index 0 is the media type itself; parameters start at 1. Only the object and JSON branches
    // use the flag.
    for (std::size_t i = 1; i < params.size(); ++i)
      if (trim(params[i]) == "nulls=stripped") strip = true;
    if (media == "application/vnd.pgrst.object+json" || media == "application/vnd.pgrst.object") {
      a.singleObject = true;
      a.stripNulls = strip;
      return a;
    }
    if (planEnabled && (media == "application/vnd.pgrst.plan" || media == "application/vnd.pgrst.plan+text" ||
                        media == "application/vnd.pgrst.plan+json")) {
      AcceptInfo::PlanRequest plan;
      // With planEnabled off the plan types match no branch, so the next entry in the header is
      // tried. The bare type and +text both give a text plan.
      plan.json = media == "application/vnd.pgrst.plan+json";
      plan.forMedia = "application/json";
      for (std::size_t i = 1; i < params.size(); ++i) {
        std::string param = trim(params[i]);
        auto eq = param.find('=');
        if (eq == std::string::npos) continue;
        std::string key = toLower(trim(param.substr(0, eq)));
        std::string value = trim(param.substr(eq + 1));
        // for="text/csv" yields text/csv. The size test keeps a lone quote from being taken for
        // both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (key == "for") plan.forMedia = value;
        if (key == "options")
          for (const auto& o : split(value, '|')) {
            // Options are separated by '|', as in analyze|verbose. An unrecognised one refuses the
            // request at once, even if a later Accept entry would be supported.
            std::string option = toLower(trim(o));
            if (option.empty()) continue;  // the official client sends `options=` when none is chosen
            if (option != "analyze" && option != "verbose" && option != "settings" && option != "buffers" &&
                option != "wal")
              fail(ApiError::NotAcceptable, "None of these media types are available: " + accept);
            plan.options.push_back(option);
          }
      }
      a.plan = plan;
      return a;
    }
    if (media == "text/csv") {
      a.csv = true;
      return a;
    }
    // As PostgREST does: the rows go through PostGIS's ST_AsGeoJSON, so without PostGIS the
    // database answers that the function does not exist (404, 42883).
    if (media == "application/geo+json") {
      a.geoJson = true;
      return a;
    }
    if (media == "application/json" || media == "*/*" || media == "application/*" ||
        media == "application/vnd.pgrst.array+json" || media == "application/vnd.pgrst.array" || media.empty()) {
      // An empty media name is treated as JSON, like the wildcards.
      a.stripNulls = strip;
      return a;
    }
  }
  fail(ApiError::NotAcceptable, "None of these media types are available: " + accept);
}

ApiRequest parseApiRequest(const Request& req, const std::vector<std::string>& schemas) {
  // PostgreSQL text ends at a NUL: a name or value holding one would be cut and match
  // something other than what was asked.
  auto hasNul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
  bool nul = hasNul(req.path);
  for (const auto& [k, v] : req.params) nul = nul || hasNul(k) || hasNul(v);
  if (nul) fail(ApiError::InvalidQuery, "A name or value holds a NUL character, which is not allowed");

  ApiRequest api(req, callerClaims(req));
  // Relies on the claims holding a string role; get throws on any other type.
  api.role = api.claims["role"].get<std::string>();
  // HEAD takes the same path as GET, and this flag keeps the two apart.
  api.head = req.method == "HEAD";
  const bool reading = req.method == "GET" || api.head;
  api.action = reading                  ? Action::Read
               : req.method == "POST"   ? Action::Insert
               : req.method == "PATCH"  ? Action::Update
               : req.method == "DELETE" ? Action::Delete
                                        : Action::Unsupported;

  // Reads choose their schema by Accept-Profile and other methods by Content-Profile, so a POST to
  // a function uses the latter.
  std::string profile = reading ? req.header("accept-profile") : req.header("content-profile");
  // The first schema is the default, so the list must not be empty.
  api.schema = profile.empty() ? schemas.front() : profile;
  if (std::find(schemas.begin(), schemas.end(), api.schema) == schemas.end())
    fail(ApiError::SchemaNotExposed, "The schema must be one of the following: " + joined(schemas));

  std::string sub = req.subpath;
  if (sub.empty() || sub == "/") failTableNotFound(api.schema, "");
  sub = sub.substr(1);
  // "/films" gives the table films, "/rpc/add" the function add, and "/rpc" alone a table named
  // rpc. A further slash, as in "/a/b", is answered as an unknown table.
  api.rpc = sub.rfind("rpc/", 0) == 0;
  api.target = api.rpc ? sub.substr(4) : sub;
  if (api.target.empty() || api.target.find('/') != std::string::npos) failTableNotFound(api.schema, api.target);
  return api;
}

void completeApiRequest(ApiRequest& api) {
  // Parsed before Accept, so a request with both headers wrong is refused for its preferences.
  api.prefer = parsePrefer(api.http, api.txEnd);
  api.accept = parseAccept(api.http, api.planEnabled);
}

}  // namespace lb::rest
