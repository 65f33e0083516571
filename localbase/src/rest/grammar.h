#pragma once
// The URL grammar of the REST API: `select`, filters, logic trees (`or`/`and`), `order`,
// `columns`/`on_conflict`, limit/offset and the classification of query keys. Pure
// parsing, no database: the output names columns and relations that the query builder
// checks against the catalogue before anything reaches SQL.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lb::rest {

// A malformed parameter (PGRST100).
struct GrammarError : std::runtime_error {
  std::string details;
  GrammarError(std::string message, std::string detailText)
      : std::runtime_error(std::move(message)), details(std::move(detailText)) {}
};

struct JsonStep {
  bool asText = false;  // ->> instead of ->
  std::string key;
  bool isIndex = false;  // key is an integer array index
};

struct Field {
  std::string name;
  std::vector<JsonStep> path;
  // Output key: the last JSON key, or the column name.
  std::string outputName() const { return path.empty() ? name : path.back().key; }
};

struct SelectItem {
  enum class Kind { Star, Column, Embed, Spread };
  enum class Join { Default, Inner, Left };
  Kind kind = Kind::Column;
  std::string alias;
  Field field;
  std::string cast;
  std::string relation;
  std::string hint;
  Join join = Join::Default;
  std::vector<SelectItem> children;
  std::string aggregate;      // sum | avg | min | max | count ("count" with no field: count())
  std::string aggregateCast;  // cast of the aggregate's result

  bool hasAggregate() const { return !aggregate.empty(); }
};

enum class Op {
  Eq,
  Neq,
  Gt,
  Gte,
  Lt,
  Lte,
  Like,
  Ilike,
  Match,
  Imatch,
  In,
  Is,
  IsDistinct,
  Cs,
  Cd,
  Ov,
  Sl,
  Sr,
  Nxl,
  Nxr,
  Adj,
  Fts,
  Plfts,
  Phfts,
  Wfts
};
enum class Quantifier { None, Any, All };

struct Condition {
  std::vector<std::string> embedPath;  // conditions inside logic trees may name an embed
  Field field;
  bool negate = false;
  Op op = Op::Eq;
  Quantifier quantifier = Quantifier::None;
  std::string ftsConfig;
  std::string value;              // scalar operand (verbatim)
  std::vector<std::string> list;  // `in` elements or quantified operands
};

struct LogicNode {
  bool isLeaf = false;
  Condition condition;
  bool isAnd = false;
  bool negate = false;
  std::vector<LogicNode> children;
};

struct OrderTerm {
  std::string relation;  // `target(col)` orders by a to-one embed's column
  Field field;
  bool descending = false;
  enum class Nulls { Default, First, Last } nulls = Nulls::Default;
};

// A query key split into its embed path and its last segment.
struct QueryKey {
  enum class Kind { Select, Columns, OnConflict, Order, Limit, Offset, Logic, Filter };
  Kind kind = Kind::Filter;
  std::vector<std::string> embedPath;  // alias/relation path for embedded modifiers
  std::string column;                  // for Filter: the field text (may hold a JSON path)
  bool isAnd = false;                  // Logic
  bool negate = false;                 // Logic: `not.or` / `not.and`
};

constexpr int kMaxDepth = 32;

std::vector<SelectItem> parseSelect(std::string_view text);
Field parseField(std::string_view text);
Condition parseFilter(std::string_view fieldText, std::string_view value);
LogicNode parseLogic(bool isAnd, bool negate, std::string_view value);
std::vector<OrderTerm> parseOrder(std::string_view text);
std::vector<std::string> parseColumnList(std::string_view text);
std::int64_t parseNonNegative(std::string_view text, std::string_view what);
QueryKey classifyKey(std::string_view key);
const char* opName(Op op);

}  // namespace lb::rest
