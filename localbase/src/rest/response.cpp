/*
 * Turns rows and command tags from the database into HTTP responses, or throws through `fail` when
 * the result cannot be served as asked. Reads and calls go from result to response in one step. A
 * write takes three: `affectedRows` extracts the counts and body, `checkAffected` may refuse them,
 * and `mutateResponse` builds the answer, so a caller can still roll back between the first and
 * the last.
 */
#include "response.h"

#include "../api_error.h"

namespace lb::rest {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kObject = "application/vnd.pgrst.object+json; charset=utf-8";

std::string contentRange(std::int64_t offset, std::int64_t rows, std::int64_t total) {
  std::string t = total >= 0 ? std::to_string(total) : "*";
  if (rows <= 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + t;
}

// "[x]" -> "x": the one row of a single-object answer.
std::string unwrapArray(const std::string& body) { return body.size() >= 2 ? body.substr(1, body.size() - 2) : body; }

[[noreturn]] void failNotSingular(std::int64_t rows) {
  fail(ApiError::NotSingular, "JSON object requested, multiple (or no) rows returned",
       "The result contains " + std::to_string(rows) + " rows");
}

void addPreferenceApplied(Response& r, const Prefer& prefer) {
  if (!prefer.applied.empty()) r.header("Preference-Applied", prefer.appliedHeader());
}

}  // namespace

Response readResponse(const ApiRequest& api, const ReadPlan& read, const PgResult& result,
                      std::optional<std::int64_t> estimate, std::int64_t maxRows) {
  // A NULL total means no count was made; -1 carries that on, which skips the range check and the
  // 206 below.
  std::int64_t total = result.isNull(0, 0) ? -1 : std::stoll(result.text(0, 0));
  // Planned: the estimate; estimated: the exact count while the estimate stays within max
  // rows, the estimate past them (as PostgREST counts).
  if (estimate && read.plannedCount && (!read.count || *estimate > maxRows)) total = *estimate;
  const std::int64_t rows = std::stoll(result.text(0, 1));
  std::string body = result.text(0, 2);
  if (read.singleComposite) {
    // One composite: a bare object (or null), not an array.
    Response r = Response::raw(200, api.head ? "" : rows == 0 ? "null" : unwrapArray(body), kJson);
    r.header("Content-Range", contentRange(0, rows, -1));
    return r;
  }
  const ReadRange& range = read.range;
  // Zero rows fail here too, and before the range check, so a single-object read past the end
  // reports the row count, not a bad range. After this, `unwrapArray` strips an array of exactly
  // one row.
  if (api.accept.singleObject && rows != 1) failNotSingular(rows);
  unsigned status = 200;
  if (total >= 0) {
    // Offset 0 on an empty table is a plain 200. Rows are tested as well because the total may be
    // an estimate that lies below an offset that still returned some.
    if (range.offset > 0 && range.offset >= total && rows == 0)
      fail(ApiError::RangeNotSatisfiable, "Requested range not satisfiable",
           "An offset of " + std::to_string(range.offset) + " was requested, but there are only " +
               std::to_string(total) + " rows.");
    // The last page is partial too: offset 50 with 7 rows of 57 answers 206.
    if (rows < total) status = 206;
  }
  Response r;
  r.status = status;
  if (api.accept.singleObject) body = unwrapArray(body);
  r.header("Content-Type", read.csv                  ? "text/csv; charset=utf-8"
                           : read.geoJson            ? "application/geo+json; charset=utf-8"
                           : api.accept.singleObject ? kObject
                                                     : kJson);
  r.header("Content-Range", contentRange(range.offset, rows, total));
  addPreferenceApplied(r, api.prefer);
  if (!api.head) r.body = std::move(body);
  return r;
}

Response callResponse(const ApiRequest& api, const CallPlan& call, const PgResult& result) {
  if (call.fn->returnsVoid()) return Response::empty(204);
  // Both a missing row and an SQL NULL become the JSON literal null, so the body stays valid JSON.
  std::string body = result.rows() > 0 && !result.isNull(0, 0) ? result.text(0, 0) : "null";
  Response r = Response::raw(200, api.head ? "" : body, kJson);
  // One value is one row: counted, it is "0-0/1".
  r.header("Content-Range", api.prefer.count.empty() ? "0-0/*" : "0-0/1");
  addPreferenceApplied(r, api.prefer);
  return r;
}

Affected affectedRows(const MutatePlan& plan, const PgResult& result) {
  Affected a;
  if (plan.returnRows || plan.countsInserted) {
    a.rows = std::stoll(result.text(0, 0));
    a.body = result.optText(0, 1).value_or("");
    // Left unset otherwise; an unset optional does not equal 0, so `mutateResponse` answers 201
    // for an insert without this count.
    if (plan.countsInserted) a.inserted = std::stoll(result.text(0, 2));
  } else {
    const char* tuples = PQcmdTuples(result.get());
    // The command tag's count is an empty string for commands that report none, and `stoll` would
    // throw on it.
    a.rows = tuples && *tuples ? std::stoll(tuples) : 0;
  }
  return a;
}

void checkAffected(const ApiRequest& api, std::int64_t rows) {
  if (api.accept.singleObject && rows != 1) failNotSingular(rows);
  // The limit binds only under strict handling, and a count equal to it passes.
  if (api.prefer.maxAffected && api.prefer.strict && rows > *api.prefer.maxAffected)
    fail(ApiError::MaxAffectedExceeded, "Query result exceeds max-affected preference constraint",
         "The query affects " + std::to_string(rows) + " rows");
}

Response mutateResponse(const ApiRequest& api, const MutatePlan& plan, const Affected& affected) {
  const bool representation = api.prefer.returnMode == "representation";
  if (plan.emptyInsert) {
    Response r = Response::raw(201, representation && !api.head ? "[]" : "", kJson);
    r.header("Content-Range", "*/*");
    return r;
  }
  Response r;
  // As PostgREST: an upsert that only merged into existing rows created nothing.
  if (plan.action == Action::Insert) r.status = affected.inserted == 0 ? 200 : 201;
  else r.status = representation ? 200 : 204;
  if (representation || (api.accept.singleObject && api.prefer.returnMode != "minimal")) {
    // A 204 cannot carry a body, so a single-object update or delete without the representation
    // preference moves to 200.
    if (r.status == 204) r.status = 200;
    r.header("Content-Type", api.accept.singleObject ? kObject : kJson);
    r.body = api.accept.singleObject ? unwrapArray(affected.body) : affected.body;
  }
  const std::int64_t n = affected.rows;
  if (plan.action == Action::Update) r.header("Content-Range", contentRange(0, n, api.prefer.count.empty() ? -1 : n));
  else r.header("Content-Range", api.prefer.count.empty() ? "*/*" : "*/" + std::to_string(n));
  addPreferenceApplied(r, api.prefer);
  return r;
}

}  // namespace lb::rest
