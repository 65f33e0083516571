#pragma once
// The plan of a REST request: the table or function it reaches, resolved against the
// schema cache, with its select tree, filters, range and body checked. Building the SQL and
// shaping the answer work from a plan alone; every error a request can be refused with
// before it reaches the database is raised here.
#include "api_request.h"
#include "query_builder.h"
#include "schema_cache.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lb::rest {

struct ReadRange {
  std::int64_t offset = 0;
  std::optional<std::int64_t> limit;
};

// Rows of a table, or of a function that returns rows.
struct ReadPlan {
  ReadRange range;
  bool count = false;         // the exact count, in the statement
  bool plannedCount = false;  // the planner's estimate too (count=planned, or estimated past max rows)
  bool readOnly = true;
  bool singleComposite = false;  // a function returning one composite: an object or null
  bool csv = false;              // rows as CSV text instead of a JSON array
  bool geoJson = false;          // rows as one GeoJSON FeatureCollection (ST_AsGeoJSON of each)
};

// POST, PATCH or DELETE on a table.
struct MutatePlan {
  Action action = Action::Insert;
  std::string rowsJson;  // insert: the rows as a JSON array; update: the object of new values
  std::vector<std::string> columns;
  bool emptyInsert = false;                 // an empty array: nothing to run
  bool defaultsForMissing = false;          // missing=default with columns=: absent keys take the default
  std::vector<std::string> conflictTarget;  // upsert on these columns (empty: plain insert)
  bool ignoreDuplicates = false;
  // A merge upsert answers 200 when it inserted no row: the statement counts the inserts.
  bool countsInserted = false;
  bool returnRows = false;   // the affected rows are answered (representation or one object)
  bool deferCommit = false;  // the count of affected rows decides between commit and rollback
};

// A function call: the candidate chosen and how its arguments are passed.
struct CallPlan {
  const Function* fn = nullptr;
  std::string argsJson;                   // the arguments as a JSON object (or the whole body)
  bool wholeBody = false;                 // one unnamed json parameter takes the body as it is
  std::vector<const FunctionArg*> given;  // named arguments present, in the function's order
  bool readOnly = true;
};

struct Target {
  std::shared_ptr<const SchemaCache> cache;
  const Table* table = nullptr;            // a table or view
  std::vector<const Function*> functions;  // rpc/: every overload of the name
};

struct Plan {
  explicit Plan(std::shared_ptr<const SchemaCache> c) : cache(std::move(c)), builder(*cache, params) {}
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  std::shared_ptr<const SchemaCache> cache;
  PgParams params;
  Builder builder;
  const Table* table = nullptr;  // the table read or written
  Table synthetic;               // a function's TABLE(...) / OUT columns as a row type
  ParsedQuery query;
  Node root;  // the select tree over the rows read or returned
  bool rootFiltered = false;
  std::optional<CallPlan> call;
  std::optional<ReadPlan> read;  // also for a call that returns rows
  std::optional<MutatePlan> mutate;
};

// Finds the table or the functions a request names (404 for an unknown table; reloads the
// cache once when the name is new to it).
Target resolveTarget(const ApiRequest& api, SchemaCacheHolder& cache);

// The candidate whose parameters the given argument names fit: every name a parameter,
// every parameter without a default named. A single unnamed json parameter takes any POST
// body. Of several fits, the one taking exactly the names given wins. Throws PGRST202 when
// none fits and PGRST203 when the choice stays open.
const Function& chooseFunction(const std::vector<const Function*>& candidates, const std::vector<std::string>& argNames,
                               bool viaGet, const std::string& schema, const std::string& name);

// offset/limit of the root and the Range header, capped at maxRows. Throws PGRST103.
ReadRange readRange(const Request& req, const Node& root, int maxRows);

void planRequest(Plan& plan, const ApiRequest& api, const Target& target, int maxRows);

}  // namespace lb::rest
