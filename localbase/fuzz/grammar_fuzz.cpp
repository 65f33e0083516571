// libFuzzer target for the select/filter/order/logic parsers, the request headers and the SQL
// they become. Input: first line = `select`, each further line = one query parameter
// "key=value", or a header "@name: value" (Range, Prefer, Accept, Content-Profile, ...) with
// "@method: PATCH" and "@body: {...}" choosing the verb and its body; the request then goes
// the server's whole way from headers and URL to its statement.
// Checks, beyond "no crash and no runaway recursion" (the sanitizers and the depth limit):
// every double-quoted identifier in the SQL is a catalogue name, a builder alias or an
// output label, no
// quote/comment/semicolon of the input appears outside identifiers, and every bound
// parameter is used exactly as numbered.
#include "rest/plan.h"
#include "rest/query_builder.h"
#include "rest/statements.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using namespace lb::rest;

namespace {

// Serves as the schema and as the source of the allowed names. The column with quotes in its name
// makes the builder double them, which checkSql has to undo.
const char* kTables = R"([
 {"oid":1,"schema":"public","name":"authors","kind":"r","columns":[
   {"name":"id","type":"bigint","typeOid":20,"attnum":1,"identity":true,"default":null},
   {"name":"name","type":"text","typeOid":25,"attnum":2,"identity":false,"default":null}]},
 {"oid":2,"schema":"public","name":"books","kind":"r","columns":[
   {"name":"id","type":"bigint","typeOid":20,"attnum":1,"identity":true,"default":null},
   {"name":"title","type":"text","typeOid":25,"attnum":2,"identity":false,"default":null},
   {"name":"author_id","type":"bigint","typeOid":20,"attnum":3,"identity":false,"default":null},
   {"name":"editor_id","type":"bigint","typeOid":20,"attnum":4,"identity":false,"default":null},
   {"name":"meta","type":"jsonb","typeOid":3802,"attnum":5,"identity":false,"default":null},
   {"name":"doc","type":"tsvector","typeOid":3614,"attnum":6,"identity":false,"default":null},
   {"name":"odd \"name\"","type":"text","typeOid":25,"attnum":7,"identity":false,"default":null}]},
 {"oid":3,"schema":"public","name":"tags","kind":"r","columns":[
   {"name":"id","type":"integer","typeOid":23,"attnum":1,"identity":false,"default":null},
   {"name":"name","type":"text","typeOid":25,"attnum":2,"identity":false,"default":null}]},
 {"oid":4,"schema":"public","name":"book_tags","kind":"r","columns":[
   {"name":"book_id","type":"bigint","typeOid":20,"attnum":1,"identity":false,"default":null},
   {"name":"tag_id","type":"integer","typeOid":23,"attnum":2,"identity":false,"default":null}]}])";

// rel and frel are the oids from the tables above, with frel 0 for primary keys. Two foreign keys
// lead from books to authors, and book_tags links books with tags, so embeds can meet both several
// routes and a junction table.
const char* kConstraints = R"([
 {"name":"authors_pkey","type":"p","rel":1,"frel":0,"cols":["id"],"fcols":null},
 {"name":"books_pkey","type":"p","rel":2,"frel":0,"cols":["id"],"fcols":null},
 {"name":"tags_pkey","type":"p","rel":3,"frel":0,"cols":["id"],"fcols":null},
 {"name":"book_tags_pkey","type":"p","rel":4,"frel":0,"cols":["book_id","tag_id"],"fcols":null},
 {"name":"books_author_id_fkey","type":"f","rel":2,"frel":1,"cols":["author_id"],"fcols":["id"]},
 {"name":"books_editor_id_fkey","type":"f","rel":2,"frel":1,"cols":["editor_id"],"fcols":["id"]},
 {"name":"book_tags_book_id_fkey","type":"f","rel":4,"frel":2,"cols":["book_id"],"fcols":["id"]},
 {"name":"book_tags_tag_id_fkey","type":"f","rel":4,"frel":3,"cols":["tag_id"],"fcols":["id"]}])";

// Built on first use and then shared by all inputs, so the schema is not parsed again on each run.
const std::shared_ptr<const SchemaCache>& cache() {
  static auto c = SchemaCache::fromCatalogue(json::parse(kTables), json::parse(kConstraints), json::array());
  return c;
}

// Reads the names from kTables, so a table or column added there is allowed at once; the schema
// name is added by hand. The set is flat: a column name also passes where a table name stands.
const std::set<std::string>& allowedIdentifiers() {
  static std::set<std::string> names = [] {
    std::set<std::string> n{"public"};
    for (const auto& t : json::parse(kTables)) {
      n.insert(t["name"].get<std::string>());
      for (const auto& c : t["columns"]) n.insert(c["name"].get<std::string>());
    }
    return n;
  }();
  return names;
}

// "_lb_0" and "_lb_12" pass, "_lb_1x" does not. The size test is needed because a bare "_lb_"
// would pass a loop that finds no digits to check.
bool isAlias(const std::string& id) {
  if (id.rfind("_lb_", 0) != 0 || id.size() == 4) return false;
  for (std::size_t i = 4; i < id.size(); ++i)
    if (id[i] < '0' || id[i] > '9') return false;
  return true;
}

// The abort is what makes the fuzzer record the input as a failure.
[[noreturn]] void violation(const std::string& what, const std::string& sql) {
  std::fprintf(stderr, "violation: %s\nSQL: %s\n", what.c_str(), sql.c_str());
  std::abort();
}

// Splits the SQL in one pass into quoted identifiers, placeholders and the rest. Identifiers
// shrink to an empty pair of quotes in `outside`, so a semicolon within a client's label does not
// trip the searches at the end, while one anywhere else does.
void checkSql(const std::string& sql, std::size_t paramCount) {
  std::string outside;
  // Placeholders count from 1, hence the extra slot; index 0 stays unused.
  std::vector<bool> used(paramCount + 1, false);
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '"') {
      std::string id;
      ++i;
      for (; i < sql.size(); ++i) {
        if (sql[i] == '"') {
          // A doubled quote stands for one quote within the name and does not end it.
          if (i + 1 < sql.size() && sql[i + 1] == '"') {
            id += '"';
            ++i;
            continue;
          }
          break;
        }
        id += sql[i];
      }
      if (i >= sql.size()) violation("unterminated identifier", sql);
      // Output labels ("... AS "label"") are the client's own names, quoted.
      bool label = outside.size() >= 3 && outside.compare(outside.size() - 3, 3, "AS ") == 0;
      if (!label && !allowedIdentifiers().count(id) && !isAlias(id))
        violation("identifier not from the catalogue: " + id, sql);
      outside += "\"\"";
      continue;
    }
    if (sql[i] == '$') {
      std::size_t j = i + 1;
      std::size_t n = 0;
      while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') n = n * 10 + static_cast<std::size_t>(sql[j++] - '0');
      // Fails for "$" without digits, for $0 and for a number above the count, such as $4 with
      // three parameters.
      if (j == i + 1 || n == 0 || n > paramCount) violation("placeholder out of range", sql);
      used[n] = true;
      // Stops on the last digit, because the loop's own increment moves past it.
      i = j - 1;
      outside += '$';
      continue;
    }
    outside += sql[i];
  }
  for (std::size_t n = 1; n <= paramCount; ++n)
    if (!used[n]) violation("parameter $" + std::to_string(n) + " never used", sql);
  // The builder's only literals.
  for (const char* lit : {"'[]'::json", "'count'", "','", "''", "'type'", "'FeatureCollection'", "'features'"}) {
    // Each listed literal is erased until none is left, so a single quote found afterwards did not
    // come from this list.
    std::size_t p;
    while ((p = outside.find(lit)) != std::string::npos) outside.erase(p, std::string(lit).size());
  }
  if (outside.find('\'') != std::string::npos || outside.find(';') != std::string::npos ||
      outside.find("--") != std::string::npos || outside.find("/*") != std::string::npos)
    violation("quote, comment or semicolon outside identifiers", sql);
  // Accepts printable ASCII only; a line break or a UTF-8 byte outside an identifier is a
  // violation.
  for (unsigned char c : outside)
    if (c < 0x20 || c >= 0x7F) violation("input byte outside identifiers", sql);
}

}  // namespace

namespace {

struct Input {
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string method = "GET";
  std::string body;
};

// Even empty input passes through the loop once and yields a `select` with an empty value, so
// params[0] exists for the caller.
Input readInput(const std::string& input) {
  Input in;
  std::size_t start = 0;
  bool first = true;
  // The cap counts parameters and headers together; @method and @body lines do not add to it.
  while (start <= input.size() && in.params.size() + in.headers.size() < 24) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (first) {
      in.params.emplace_back("select", line);
      first = false;
    } else if (!line.empty() && line[0] == '@') {
      const std::size_t colon = line.find(':');
      // In "@Range: 0-9" the colon is at index 6, so five characters after the "@" form the name;
      // one space after the colon is dropped from the value.
      std::string name = line.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      if (name == "method") in.method = value;
      else if (name == "body") in.body = value;
      else in.headers.emplace_back(std::move(name), std::move(value));
    } else {
      // Splits at the first "=", so "id=eq.a=b" gives key "id" and value "eq.a=b". A line without
      // one becomes a key with an empty value.
      std::size_t eq = line.find('=');
      in.params.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
  }
  return in;
}

// The URL and headers as the server takes them: the request, its plan and its statement.
void wholeRequest(const Input& in) {
  lb::HttpRequest raw;
  raw.method_string(in.method);
  raw.body() = in.body;
  for (const auto& [k, v] : in.headers) {
    // What the HTTP parser lets through: a name without separators, a value without line breaks.
    if (k.empty() || k.find_first_of(" \t\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos)
      continue;
    // A header the library refuses is left out and the request goes on without it.
    try {
      raw.insert(k, v);
    } catch (const std::exception&) {
    }
  }
  lb::Request req{raw, in.method, "/rest/v1/books", "/books", "", in.params, "127.0.0.1", {}, {}};
  // GrammarError and HttpError are accepted ways to refuse a request; another exception type would
  // leave this function and surface as a failure.
  try {
    ApiRequest api = parseApiRequest(req, {"public", "other"});
    completeApiRequest(api);
    Target target;
    target.cache = cache();
    target.table = cache()->table(api.schema, api.target);
    // A request can name the schema "other", for which the catalogue has no tables; there is then
    // nothing to plan.
    if (!target.table) return;
    Plan plan(target.cache);
    plan.builder.enableAggregates(true);
    planRequest(plan, api, target, 1000);
    // The 1000 given to planRequest is the row cap, so a read must end up with a limit from 0 to
    // 1000 and no negative offset. A missing limit is a violation too, printed as -1.
    if (plan.read) {
      const ReadRange& r = plan.read->range;
      if (r.offset < 0 || !r.limit || *r.limit < 0 || *r.limit > 1000) {
        std::fprintf(stderr, "violation: range offset %lld limit %lld\n", static_cast<long long>(r.offset),
                     static_cast<long long>(r.limit.value_or(-1)));
        std::abort();
      }
    }
    if (plan.mutate && plan.mutate->emptyInsert) return;
    const std::string sql = statementSql(plan, api.accept.stripNulls);  // binds plan.params as it goes
    // The parameter count is final only once statementSql has returned, so the two calls cannot be
    // merged or swapped.
    checkSql(sql, plan.params.size());
  } catch (const GrammarError&) {
  } catch (const lb::HttpError&) {
  }
}

}  // namespace

// Takes one input through three stages: the single parsers, the builder on the parsed query, and
// the whole request. A refusal in one stage does not stop the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = readInput(std::string(reinterpret_cast<const char*>(data), size));
  const auto& params = in.params;
  // The parsers on their own (each must either parse or throw GrammarError).
  try {
    parseSelect(params[0].second);
  } catch (const GrammarError&) {
  }
  // Each parameter has its own try block, so one malformed line does not keep the later ones from
  // being parsed.
  for (std::size_t i = 1; i < params.size(); ++i) {
    try {
      auto key = classifyKey(params[i].first);
      if (key.kind == QueryKey::Kind::Filter) parseFilter(key.column, params[i].second);
      else if (key.kind == QueryKey::Kind::Logic) parseLogic(key.isAnd, key.negate, params[i].second);
      else if (key.kind == QueryKey::Kind::Order) parseOrder(params[i].second);
    } catch (const GrammarError&) {
    }
  }
  // The builder alone, on every shape of select and filter.
  try {
    ParsedQuery q = parseQueryParams(params, nullptr);
    lb::PgParams bound;
    Builder b(*cache(), bound);
    b.enableAggregates(true);  // their SQL too
    Node root;
    // Must match the alias in the FROM text given to nodeBody below.
    root.alias = "_lb_0";
    root.table = cache()->table("public", "books");
    b.buildTree(root, q.select, 0);
    applyScoped(root, q);
    std::string sql = b.nodeBody(root, "\"public\".\"books\" AS \"_lb_0\"", {}, 1000, 0);
    checkSql(sql, bound.size());
  } catch (const GrammarError&) {
  } catch (const lb::HttpError&) {
  }
  wholeRequest(in);
  return 0;
}
