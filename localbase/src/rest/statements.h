#pragma once
// The one SQL statement a planned request runs; its values are bound in plan.params.
#include "plan.h"

#include <string>

namespace lb::rest {

// Read (table or function rows): one row of (total or NULL, rows, JSON array of rows).
// Scalar call: one row holding the JSON result (NULL for void).
// Write: the bare statement, or with returned rows one row of (rows, JSON array).
std::string statementSql(Plan& plan, bool stripNulls);

}  // namespace lb::rest
