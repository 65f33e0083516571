#pragma once
// The one SQL statement a planned request runs; its values are bound in plan.params.
#include "plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lb::rest {

// Read (table or function rows): one row of (total or NULL, rows, JSON array of rows).
// Scalar call: one row holding the JSON result (NULL for void).
// Write: the bare statement, or with returned rows one row of (rows, JSON array).
std::string statementSql(Plan& plan, bool stripNulls);

// The planner's estimate of a read's rows: EXPLAIN (FORMAT JSON) of its filtered rows, with
// parameters of its own. Nothing when the read asks for none or reads a function.
std::optional<PgStatement> plannedCountStatement(const Plan& plan);
// "Plan Rows" of that EXPLAIN's answer.
std::optional<std::int64_t> plannedRows(const PgResult& explain);

}  // namespace lb::rest
