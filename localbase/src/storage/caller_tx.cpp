/*
 * Runs one transaction as the caller: the constructor opens it and sets role, claims and limits,
 * run() sends statements, and commit() or the destructor ends it.
 */
#include "caller_tx.h"

namespace lb::storage {

CallerTx::CallerTx(PgConnection& conn, const nlohmann::json& claims, std::string_view method, std::string_view path,
                   bool readOnly)
    : m_conn(conn) {
  std::string role = claims.contains("role") && claims["role"].is_string() ? claims["role"].get<std::string>() : "anon";
  auto results = m_conn.pipeline(
      {{readOnly ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY" : "BEGIN ISOLATION LEVEL READ COMMITTED", {}},
       {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
        "set_config('request.method', $3, true), set_config('request.path', $4, true), "
        "set_config('search_path', 'public, extensions', true), "
        "set_config('statement_timeout', coalesce($5, current_setting('statement_timeout')), true)",
        {role, claims.dump(), std::string(method), std::string(path), roleStatementTimeout(m_conn, role)}}});
  for (auto& r : results) {
    if (!r.ok()) {
      PgError err(r);
      // A throwing constructor never reaches the destructor, so the reset happens here.
      m_conn.resetTransaction();
      m_open = false;
      throw err;
    }
  }
}

CallerTx::~CallerTx() {
  if (m_open) m_conn.resetTransaction();
}

PgResult CallerTx::run(const std::string& sql, const PgParams& params) { return m_conn.run(sql, params); }

void CallerTx::commit() {
  // Cleared first, so the destructor does not reset again after a failed COMMIT.
  m_open = false;
  PgResult r = m_conn.exec("COMMIT");
  if (!r.ok()) {
    PgError err(r);
    m_conn.resetTransaction();
    throw err;
  }
}

}  // namespace lb::storage
