#pragma once
// The `filter` of a postgres_changes binding: `<column>=<op>.<value>` with op one of eq,
// neq, lt, lte, gt, gte, in (`in.(a,b,"c,d")`), matched against a row as JSON.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lb::realtime {

struct Filter {
  enum class Op { Eq, Neq, Lt, Lte, Gt, Gte, In };
  std::string column;
  Op op = Op::Eq;
  std::vector<std::string> values;  // one, or the list of `in`

  // Throws std::invalid_argument with the reason on a malformed filter.
  static Filter parse(const std::string& text);
  bool matches(const nlohmann::json& row) const;
};

}  // namespace lb::realtime
