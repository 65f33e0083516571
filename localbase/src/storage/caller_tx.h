#pragma once
// A transaction on an API connection that runs as the caller: the role the JWT names and
// request.jwt.claims set, so row-level security decides what the statements see and touch.
// Rolled back on destruction unless committed.
#include "pg_pool.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace lb::storage {

class CallerTx {
 public:
  CallerTx(PgConnection& conn, const nlohmann::json& claims, std::string_view method, std::string_view path,
           bool readOnly);
  ~CallerTx();
  CallerTx(const CallerTx&) = delete;
  CallerTx& operator=(const CallerTx&) = delete;

  PgResult run(const std::string& sql, const PgParams& params = {});  // throws PgError
  void commit();                                                      // throws PgError

 private:
  PgConnection& m_conn;
  bool m_open = true;
};

}  // namespace lb::storage
