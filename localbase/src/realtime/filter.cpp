/*
 * Parses a binding's filter text once into a column, an operator and its values, then tests JSON
 * rows against it. Parsing rejects bad input by throwing, and leaves at least one value in the
 * filter, which matching relies on when it reads the first. Matching turns the column into text
 * and compares it as a number only when the row holds a JSON number.
 */
#include "filter.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace lb::realtime {

namespace {
std::optional<double> asNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(s.c_str(), &end);
  // The whole string must be consumed, so "12abc" is no number; out-of-range input is refused
  // through errno, which strtod only sets on failure and so is cleared first.
  if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// The text a column value compares as: strings as they are, numbers and booleans as
// PostgreSQL prints them.
std::optional<std::string> asText(const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return v.dump();
}

// Numbers compare by value (a column of a numeric type), everything else as text.
int compareValues(const std::string& a, const std::string& b, bool numeric) {
  // With a numeric column 9 sorts before 10; as text "9" sorts after "10". If either side does not
  // parse, both fall back to text.
  auto na = numeric ? asNumber(a) : std::nullopt, nb = numeric ? asNumber(b) : std::nullopt;
  if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::vector<std::string> parseList(const std::string& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    throw std::invalid_argument("`in` needs a list in parentheses");
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  // The bounds leave out the outer parentheses.
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // A backslash takes the next character literally, unless that would be the closing
      // parenthesis.
      if (c == '\\' && i + 2 < text.size()) cur.push_back(text[++i]);
      else if (c == '"') quoted = false;
      else cur.push_back(c);
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (quoted) throw std::invalid_argument("unterminated quote in `in` list");
  // The last item has no comma after it, so it is added here; "()" therefore gives one empty
  // value, not an empty list.
  out.push_back(cur);
  if (out.size() > 100) throw std::invalid_argument("`in` accepts at most 100 values");
  return out;
}
}  // namespace

Filter Filter::parse(const std::string& text) {
  std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw std::invalid_argument("expected <column>=<operator>.<value>");
  // Only the first dot after the equals sign splits, so price=gte.1.5 gives column price, operator
  // gte and value 1.5.
  std::size_t dot = text.find('.', eq + 1);
  if (dot == std::string::npos) throw std::invalid_argument("expected <column>=<operator>.<value>");
  Filter f;
  f.column = text.substr(0, eq);
  std::string op = text.substr(eq + 1, dot - eq - 1);
  std::string value = text.substr(dot + 1);
  static const std::pair<const char*, Op> ops[] = {{"eq", Op::Eq}, {"neq", Op::Neq}, {"lt", Op::Lt}, {"lte", Op::Lte},
                                                   {"gt", Op::Gt}, {"gte", Op::Gte}, {"in", Op::In}};
  bool known = false;
  for (const auto& [name, o] : ops)
    if (op == name) {
      f.op = o;
      known = true;
    }
  if (!known) throw std::invalid_argument("unknown operator `" + op + "`");
  if (f.op == Op::In) f.values = parseList(value);
  else f.values.push_back(value);
  return f;
}

bool Filter::matches(const nlohmann::json& row) const {
  // The key must be known to exist before row[column], since indexing a const JSON object does not
  // insert a missing one.
  if (!row.is_object() || !row.contains(column)) return false;
  auto text = asText(row[column]);
  if (!text) return false;  // null compares with nothing, as in SQL
  const bool numeric = row[column].is_number();
  auto compare = [numeric](const std::string& a, const std::string& b) { return compareValues(a, b, numeric); };
  switch (op) {
    case Op::Eq:
      return compare(*text, values[0]) == 0;
    case Op::Neq:
      return compare(*text, values[0]) != 0;
    case Op::Lt:
      return compare(*text, values[0]) < 0;
    case Op::Lte:
      return compare(*text, values[0]) <= 0;
    case Op::Gt:
      return compare(*text, values[0]) > 0;
    case Op::Gte:
      return compare(*text, values[0]) >= 0;
    case Op::In:
      for (const auto& v : values)
        if (compare(*text, v) == 0) return true;
      return false;
  }
  return false;
}

}  // namespace lb::realtime
