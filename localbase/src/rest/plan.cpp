/*
 * Turns a parsed API request into a plan: what it reads, calls or writes, with the refusals that
 * can be decided beforehand. resolveTarget looks the name up in the schema cache, and planRequest
 * takes its result and fills the Plan step by step. The order matters: a function's overload is
 * chosen before the query string is parsed, and the tree and filters are in place before the range
 * or the write is planned. Functions and reads end with a call or a read plan, and the other
 * actions with a mutate plan.
 */
#include "plan.h"

#include "../api_error.h"
#include "../json_guard.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace lb::rest {

using nlohmann::json;

// A miss may only mean that the cache is behind the database, so the catalogue is asked before
// giving up. After a reload both the cache and the lookup are taken again, so the pointers and the
// cache kept in the Target belong together. A missing table is refused here, but a missing
// function is left to chooseFunction, which can name the arguments in its error.
Target resolveTarget(const ApiRequest& api, SchemaCacheHolder& holder) {
  Target t;
  t.cache = holder.get();
  if (api.rpc) {
    t.functions = t.cache->functions(api.schema, api.target);
    if (t.functions.empty() && holder.reloadIfCatalogueHas(api.schema, api.target, true)) {
      t.cache = holder.get();
      t.functions = t.cache->functions(api.schema, api.target);
    }
    return t;
  }
  t.table = t.cache->table(api.schema, api.target);
  if (!t.table && holder.reloadIfCatalogueHas(api.schema, api.target, false)) {
    t.cache = holder.get();
    t.table = t.cache->table(api.schema, api.target);
  }
  if (!t.table) failTableNotFound(api.schema, api.target);
  return t;
}

// Picks the one overload that accepts the given argument names; none or several is an error. The
// result refers to one of the candidates and lives only as long as they do.
const Function& chooseFunction(const std::vector<const Function*>& candidates, const std::vector<std::string>& argNames,
                               bool viaGet, const std::string& schema, const std::string& name) {
  auto named = [&](const std::string& k) { return std::find(argNames.begin(), argNames.end(), k) != argNames.end(); };
  std::vector<const Function*> matches;
  for (const auto* f : candidates) {
    // A function with one unnamed JSON parameter takes the whole body, so the names in it do not
    // matter. By GET there is no body to hand over, and it is matched by name like the others.
    if (f->singleUnnamedJson() && !viaGet) {
      matches.push_back(f);
      continue;
    }
    bool ok = std::all_of(argNames.begin(), argNames.end(), [&](const std::string& k) {
      return std::any_of(f->inputs.begin(), f->inputs.end(), [&](const FunctionArg& a) { return a.name == k; });
    });
    // PostgreSQL puts parameters with defaults last, so the required ones are the first inputs.
    // With three inputs and one default, the first two must be given.
    const std::size_t required = f->inputs.size() - static_cast<std::size_t>(f->defaults);
    for (std::size_t i = 0; i < required && ok; ++i) ok = named(f->inputs[i].name);
    if (ok) matches.push_back(f);
  }
  if (matches.size() > 1) {
    // An exact-arity candidate wins over one that fills the rest with defaults.
    std::vector<const Function*> exact;
    for (const auto* f : matches)
      if (f->inputs.size() == argNames.size()) exact.push_back(f);
    // For `f(a)` and `f(a, b default 1)` called with only `a`, both match and `f(a)` is kept.
    // Unless exactly one has that arity, the matches stay as they are and the call is refused as
    // ambiguous.
    if (exact.size() == 1) matches = exact;
  }
  if (matches.empty()) {
    std::vector<std::string> ks = argNames;
    // Sorted so that the message does not depend on the order in which the arguments came.
    std::sort(ks.begin(), ks.end());
    std::string sorted;
    for (const auto& k : ks) sorted += (sorted.empty() ? "" : ", ") + k;
    fail(ApiError::FunctionNotFound,
         "Could not find the function " + schema + "." + name + "(" + sorted + ") in the schema cache",
         "Searched for the function " + schema + "." + name +
             (ks.empty() ? " without parameters" : " with parameters " + sorted) +
             " or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.");
  }
  if (matches.size() > 1)
    fail(ApiError::AmbiguousFunction, "Could not choose the best candidate function between: " + schema + "." + name,
         nullptr,
         "Try renaming the parameters or the function itself in the database so function overloading can be resolved");
  return *matches[0];
}

namespace {

// A whole number of the Range header: digits only, within int64 (nullopt otherwise).
std::optional<std::int64_t> rangeNumber(std::string_view text) {
  std::int64_t n = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so the end is compared to refuse `12a`.
  // It also reads a minus sign, hence the check for a negative number: `0--5` has no readable end.
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

// a + b, or the largest int64 where it would pass it: an offset that far finds no row.
std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::int64_t>::max() : out;
}

}  // namespace

// Merges the root's limit and offset, the Range header and the row cap into one window. The limit
// is set in every result, to maxRows at most.
ReadRange readRange(const Request& req, const Node& root, int maxRows) {
  ReadRange r;
  r.offset = root.offset.value_or(0);
  r.limit = root.limit;
  std::string spec = req.header("range");
  // The unit is dropped without being looked at: `items=0-24` and `0-24` read the same.
  if (auto eq = spec.find('='); eq != std::string::npos) spec = spec.substr(eq + 1);
  const auto dash = spec.find('-');
  // An unreadable Range header (no dash, not whole numbers, past int64) is ignored, as a
  // hosted project does.
  const std::optional<std::int64_t> from =
      dash == std::string::npos ? std::nullopt : rangeNumber(std::string_view(spec).substr(0, dash));
  // `10-` has no end: it sets the start only, and the limit comes from the query or the cap.
  const bool open = from && dash + 1 == spec.size();
  const std::optional<std::int64_t> to =
      from && !open ? rangeNumber(std::string_view(spec).substr(dash + 1)) : std::nullopt;
  if (from && (open || to)) {
    // A readable range that runs backwards, such as `9-5`, is an error, unlike an unreadable one.
    if (to && *to < *from) fail(ApiError::RangeNotSatisfiable, "Requested range not satisfiable");
    // The offset moves the start but not the end: `0-24` with offset 10 starts at 10 and leaves 24
    // - 10 + 1 = 15 rows. With offset 30 the start is past the end and the limit becomes 0.
    const std::int64_t start = saturatedAdd(*from, r.offset);
    std::optional<std::int64_t> lim;
    // to - start + 1, where start >= 0: only the + 1 can pass int64, and then no cap applies.
    if (to)
      lim = *to < start                                               ? 0
            : *to - start == std::numeric_limits<std::int64_t>::max() ? std::optional<std::int64_t>()
                                                                      : *to - start + 1;
    // The smaller of the two limits holds; an empty one means no limit from that side.
    if (r.limit && (!lim || *r.limit < *lim)) lim = r.limit;
    r.offset = start;
    r.limit = lim;
  }
  if (!r.limit || *r.limit > maxRows) r.limit = maxRows;
  return r;
}

namespace {

// A body's tree, or a discarded value when it is not JSON; nesting past what a row may hold
// is refused before anything recurses over it.
json parseBody(const std::string& text) {
  json out;
  // An empty body is read as an empty object. Callers must test for a discarded value before using
  // the tree, since malformed JSON comes back as one and is not refused here.
  if (parseJson(text.empty() ? std::string_view("{}") : std::string_view(text), out, kMaxRowDepth) ==
      JsonCheck::TooDeep)
    fail(ApiError::InvalidBody, "The request body nests deeper than " + std::to_string(kMaxRowDepth) + " levels");
  return out;
}

bool viaGet(const ApiRequest& api) { return api.action == Action::Read; }

// The overload and its arguments: from the query string (GET) or the JSON body (POST).
CallPlan planCall(const ApiRequest& api, const Target& target) {
  // The names of every overload's inputs together, because the overload is not chosen yet. On GET
  // they tell arguments from filters and other query keys, which are left out of the call.
  std::set<std::string> argNames;
  for (const auto* f : target.functions)
    for (const auto& a : f->inputs) argNames.insert(a.name);
  if (!viaGet(api) && api.action != Action::Insert)
    fail(ApiError::UnsupportedMethod, "Only GET, HEAD and POST are allowed on functions");
  CallPlan call;
  std::vector<std::string> keys;
  json args = json::object();
  if (viaGet(api)) {
    for (const auto& [k, v] : api.http.params)
      if (argNames.count(k)) {
        args[k] = v;
        keys.push_back(k);
      }
    call.argsJson = args.dump();
  } else {
    // The body's own text is passed on; the parsed tree serves to find the keys. A body that is
    // not an object has no keys and can match only a function that needs none by name.
    call.argsJson = api.http.body().empty() ? "{}" : api.http.body();
    args = parseBody(call.argsJson);
    if (args.is_discarded()) fail(ApiError::InvalidBody, "Empty or invalid json");
    if (args.is_object())
      for (auto& [k, v] : args.items()) keys.push_back(k);
  }
  call.fn = &chooseFunction(target.functions, keys, viaGet(api), api.schema, api.target);
  call.wholeBody = call.fn->singleUnnamedJson() && api.action == Action::Insert;
  // Arguments are listed in declared order, not in the order sent, and those left out are ones
  // with a default, as chooseFunction has checked. The pointers lead into the chosen function's
  // inputs.
  if (!call.wholeBody && args.is_object())
    for (const auto& a : call.fn->inputs)
      if (args.contains(a.name)) call.given.push_back(&a);
  // A GET is read-only even for a volatile function; a POST is so only when the function is
  // declared stable or immutable ('v' is PostgreSQL's mark for volatile).
  call.readOnly = viaGet(api) || call.fn->volatility != 'v';
  return call;
}

[[noreturn]] void failUnknownColumn(const std::string& column, const Table& table) {
  fail(ApiError::ColumnNotFound,
       "Could not find the '" + column + "' column of '" + table.name + "' in the schema cache");
}


MutatePlan planInsert(Plan& plan, const ApiRequest& api) {
  const Table& table = *plan.table;
  MutatePlan m;
  m.action = Action::Insert;
  const std::string& text = api.http.body();
  json body = parseBody(text);
  if (body.is_discarded() || !(body.is_object() || body.is_array()))
    fail(ApiError::InvalidBody, "Empty or invalid json");
  // The columns parameter replaces the comparison of keys below, so rows may then differ in what
  // they hold.
  if (plan.query.columns) {
    m.columns = *plan.query.columns;
  } else if (body.is_object()) {
    for (auto& [k, v] : body.items()) m.columns.push_back(k);
  } else if (!body.empty()) {
    // Without it the first row sets the columns and the others must have the same keys, in
    // whatever order. A first row that is no object is refused by the loop, which visits it too.
    // The set leaves the columns sorted.
    std::set<std::string> first;
    for (auto& [k, v] : body[0].items()) first.insert(k);
    for (const auto& row : body) {
      std::set<std::string> keys;
      if (row.is_object())
        for (auto& [k, v] : row.items()) keys.insert(k);
      if (!row.is_object() || keys != first) fail(ApiError::InvalidBody, "All object keys must match");
    }
    m.columns.assign(first.begin(), first.end());
  }
  for (const auto& c : m.columns)
    if (!table.column(c)) failUnknownColumn(c, table);
  // Reached after the column check, so an unknown name in the columns parameter is refused even
  // when there are no rows.
  if (body.is_array() && body.empty()) {
    m.emptyInsert = true;
    return m;
  }
  // A single object is wrapped so that both forms arrive as an array. The client's text is kept
  // because writing the tree out again could change long numbers.
  m.rowsJson = body.is_object() ? "[" + text + "]" : text;
  // A key can be missing only when columns was given, since otherwise the rows were checked to
  // have equal keys.
  m.defaultsForMissing = api.prefer.missingDefault && plan.query.columns.has_value();
  if (!api.prefer.resolution.empty()) {
    // Without on_conflict the primary key decides what counts as a duplicate.
    m.conflictTarget = plan.query.onConflict ? *plan.query.onConflict : table.primaryKey;
    for (const auto& c : m.conflictTarget) plan.builder.checkColumn(plan.root, c);
    m.ignoreDuplicates = api.prefer.resolution == "ignore-duplicates";
    // Only a table's rows carry xmax, which tells an inserted row from an updated one; an upsert
    // through a view keeps answering as a plain insert.
    m.countsInserted = !m.ignoreDuplicates && !m.columns.empty() && table.kind == 'r';
  }
  return m;
}

MutatePlan planUpdate(Plan& plan, const ApiRequest& api) {
  MutatePlan m;
  m.action = Action::Update;
  json body = parseBody(api.http.body());
  if (body.is_discarded() || !body.is_object()) fail(ApiError::InvalidBody, "Empty or invalid json");
  // Relies on rootFiltered, which planRequest sets from the query before it plans the write.
  // Without this check an update with no filter would reach the whole table.
  if (!plan.rootFiltered) fail(ApiError::UnfilteredWrite, "UPDATE requires a WHERE clause");
  for (auto& [k, v] : body.items()) {
    if (!plan.table->column(k)) failUnknownColumn(k, *plan.table);
    m.columns.push_back(k);
  }
  m.rowsJson = api.http.body();
  return m;
}

MutatePlan planDelete(const Plan& plan) {
  if (!plan.rootFiltered) fail(ApiError::UnfilteredWrite, "DELETE requires a WHERE clause");
  MutatePlan m;
  m.action = Action::Delete;
  return m;
}

}  // namespace

void planRequest(Plan& plan, const ApiRequest& api, const Target& target, int maxRows) {
  plan.table = target.table;
  // Comes before the query is parsed, because the parser has to know which keys are arguments of
  // the chosen overload.
  if (api.rpc) plan.call = planCall(api, target);
  const Function* fn = plan.call ? plan.call->fn : nullptr;

  // A function returning TABLE(...) or OUT columns reads like a table of those columns.
  if (fn && fn->returnsRows() && !fn->returnTable) {
    plan.synthetic.schema = api.schema;
    plan.synthetic.name = api.target;
    for (const auto& o : fn->outputs) plan.synthetic.columns.push_back(Column{o.name, o.type, 0, 0, "", false});
  }
  // What the result's rows look like: the table itself, the function's row type or the columns
  // made up above; null for a scalar result. It may point into the plan, so the Plan must not be
  // moved or copied away while its root is in use.
  const Table* rowTable = plan.table ? plan.table
                          : fn       ? (fn->returnTable     ? fn->returnTable
                                        : fn->returnsRows() ? &plan.synthetic
                                                            : nullptr)
                                     : nullptr;

  try {
    // On GET the arguments share the query string with filters, and this test tells them apart:
    // `id=5` is an argument if the function has an input `id`. On POST they come from the body, so
    // the test is false for each key.
    plan.query = parseQueryParams(api.http.params, [&](const std::string& k) {
      return fn && viaGet(api) &&
             std::any_of(fn->inputs.begin(), fn->inputs.end(), [&](const FunctionArg& a) { return a.name == k; });
    });
  } catch (const GrammarError& e) {
    fail(ApiError::InvalidQuery, e.what(), e.details);
  }

  plan.root.alias = "_lb_0";
  plan.root.table = rowTable;
  try {
    if (rowTable) {
      plan.builder.buildTree(plan.root, plan.query.select, 0);
      // The write planners read rootFiltered and readRange reads the root's limit and offset, so
      // this has to run before them.
      plan.rootFiltered = applyScoped(plan.root, plan.query);
    } else if (plan.query.hasSelect &&
               !(plan.query.select.size() == 1 && plan.query.select[0].kind == SelectItem::Kind::Star)) {
      // Scalar results take no select.
      fail(ApiError::InvalidQuery, "failed to parse select parameter",
           "a function with a scalar result has no columns");
    }
  } catch (const GrammarError& e) {
    fail(ApiError::InvalidQuery, e.what(), e.details);
  }

  if (fn) {
    if (api.prefer.strict && api.prefer.maxAffected && !fn->returnsSet)
      fail(ApiError::MaxAffectedRpcViolation,
           "Function must return SETOF or TABLE when max-affected preference is used with handling=strict");
    // A scalar function gets no read plan, only its call.
    if (rowTable) {
      ReadPlan r;
      r.range = readRange(api.http, plan.root, maxRows);
      // Any count preference asks for a count here; the planner's estimate is used only for tables
      // and views.
      r.count = !api.prefer.count.empty();
      r.readOnly = plan.call->readOnly;
      r.singleComposite = !fn->returnsSet;
      plan.read = r;
    }
    return;
  }
  if (api.action == Action::Read) {
    ReadPlan r;
    r.range = readRange(api.http, plan.root, maxRows);
    // Planned: the planner's estimate only; estimated: that, or the exact count when the
    // estimate is within max rows.
    r.count = api.prefer.count == "exact" || api.prefer.count == "estimated";
    // `exact` sets only count, `planned` only plannedCount, and `estimated` both.
    r.plannedCount = api.prefer.count == "planned" || api.prefer.count == "estimated";
    plan.read = r;
    return;
  }
  switch (api.action) {
    case Action::Insert:
      plan.mutate = planInsert(plan, api);
      break;
    case Action::Update:
      plan.mutate = planUpdate(plan, api);
      break;
    case Action::Delete:
      plan.mutate = planDelete(plan);
      break;
    default:
      fail(ApiError::UnsupportedMethod, "Unsupported HTTP method: " + api.http.method);
  }
  // A single-object Accept needs the rows back even when Prefer did not ask for them.
  plan.mutate->returnRows = api.prefer.returnMode == "representation" || api.accept.singleObject;
  // A refused count must leave the table as it was.
  plan.mutate->deferCommit = api.accept.singleObject || (api.prefer.strict && api.prefer.maxAffected.has_value());
}

}  // namespace lb::rest
