#pragma once
// A REST request read into what it asks for: the caller, the schema and the table or
// function it names, what it does to it, and its Prefer and Accept headers.
#include "../router.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lb::rest {

struct Prefer {
  std::string returnMode;  // minimal | representation | headers-only
  std::string count;
  std::string resolution;
  bool missingDefault = false;
  bool strict = false;
  std::optional<std::int64_t> maxAffected;
  bool rollback = false;  // the transaction ends in a rollback (the setting, or tx=rollback where allowed)
  std::vector<std::string> applied;
  // The Preference-Applied header ("" when nothing was applied).
  std::string appliedHeader() const;
};

struct AcceptInfo {
  bool singleObject = false;
  bool stripNulls = false;
  bool csv = false;  // text/csv: rows as CSV, for reads
  bool geoJson = false;  // application/geo+json: rows as a FeatureCollection (PostGIS), for reads
  // application/vnd.pgrst.plan: the statement's EXPLAIN instead of its result.
  struct PlanRequest {
    bool json = false;             // +json, else text
    std::string forMedia;          // the media type the plan is for
    std::vector<std::string> options;  // analyze, verbose, settings, buffers, wal
  };
  std::optional<PlanRequest> plan;
};

// How a request's transaction ends unless it says otherwise, and whether it may (as
// PostgREST's db-tx-end: commit, commit-allow-override, rollback, rollback-allow-override).
struct TxEnd {
  bool rollback = false;
  bool overridable = false;
};

// Throws PGRST122 when handling=strict meets a preference it does not know, or tx= where the
// transaction's end may not be chosen.
Prefer parsePrefer(const Request& req, TxEnd txEnd = {});
// Throws PGRST107 when Accept names nothing the API produces (the plan media type counts
// only when `planEnabled`).
AcceptInfo parseAccept(const Request& req, bool planEnabled = false);

enum class Action { Read, Insert, Update, Delete, Unsupported };

struct ApiRequest {
  ApiRequest(const Request& req, nlohmann::json callerClaims) : http(req), claims(std::move(callerClaims)) {}
  const Request& http;
  nlohmann::json claims;  // the caller's (the anon role without a bearer)
  std::string role;
  std::string schema;
  std::string target;  // table, view or function name
  bool rpc = false;
  Action action = Action::Read;
  bool head = false;
  TxEnd txEnd;     // from the settings, before completeApiRequest()
  bool planEnabled = false;  // from the settings, before completeApiRequest()
  Prefer prefer;  // read by completeApiRequest()
  AcceptInfo accept;
};

[[noreturn]] void failTableNotFound(const std::string& schema, const std::string& name);

// Path and caller: refuses NUL characters, a bad token (401), a schema not exposed (406)
// and a path that names no table (404).
ApiRequest parseApiRequest(const Request& req, const std::vector<std::string>& schemas);
// The content negotiation headers, read once the target is known to exist.
void completeApiRequest(ApiRequest& api);

}  // namespace lb::rest
