#pragma once
// The HTTP answer of a planned request from what the database returned: status,
// Content-Range, Preference-Applied and the body as the Accept header asked for it.
#include "plan.h"

namespace lb::rest {

// A read's one row: (total or NULL, rows, JSON array); `estimate`, the planner's count of the
// rows when the read asked for one.
Response readResponse(const ApiRequest& api, const ReadPlan& read, const PgResult& result,
                      std::optional<std::int64_t> estimate = {}, std::int64_t maxRows = 0);
// A scalar call's one row (void: no row needed).
Response callResponse(const ApiRequest& api, const CallPlan& call, const PgResult& result);

struct Affected {
  std::int64_t rows = 0;
  std::string body;  // JSON array of the rows when the plan returns them
  std::optional<std::int64_t> inserted;  // rows a merge upsert inserted (counted only there)
};
// The affected rows of a write: its one row (rows, JSON array) or its command tag.
Affected affectedRows(const MutatePlan& plan, const PgResult& result);
// Throws PGRST116 / PGRST124 when the count refuses the write (before it is committed).
void checkAffected(const ApiRequest& api, std::int64_t rows);
Response mutateResponse(const ApiRequest& api, const MutatePlan& plan, const Affected& affected);

}  // namespace lb::rest
