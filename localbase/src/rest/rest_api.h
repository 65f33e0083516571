#pragma once
// The REST data API under /rest/v1: tables, views and rpc/ functions.
#include "../router.h"
#include "schema_cache.h"

#include <nlohmann/json.hpp>

namespace lb::rest {

// Claims of the caller (from Authorization: Bearer, else the anon role). Throws HttpError
// with the 401 body of the REST API when the token is malformed, forged or expired.
nlohmann::json callerClaims(const Request& req);

// Runs `statements` in one transaction as `claims.role` with request.jwt.claims set, so
// row-level security applies. Returns the results of `statements`; a failing statement
// throws PgError after the rollback. With commit=false the transaction stays open for the
// caller to end (the pool rolls back whatever a released connection left open).
std::vector<PgResult> runAsCaller(PgConnection& conn, const nlohmann::json& claims, const Request& req, bool readOnly,
                                  const std::vector<PgStatement>& statements, bool commit = true,
                                  const std::string& schema = "public");

// The body and status a database error is answered with.
Response errorResponse(const PgError& e, const std::string& role);

void registerRestRoutes(Router& router, Services& services, SchemaCacheHolder& cache);

}  // namespace lb::rest
