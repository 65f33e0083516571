/*
 * Reads tables, keys, views and functions of the exposed schemas from PostgreSQL's catalogues and
 * answers lookups on them. load() runs four queries that each return one JSON document;
 * fromCatalogue() turns these into tables, then constraints, then keys inherited by views, then
 * functions, each later step finding its tables by oid. The cache owns these objects and links
 * them with raw pointers, so a pointer it hands out lives only as long as the cache.
 * SchemaCacheHolder swaps in a finished cache under a mutex while readers keep their own
 * shared_ptr.
 */
#include "schema_cache.h"

#include "../json_guard.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <tuple>

namespace lb::rest {

using nlohmann::json;

const Column* Table::column(const std::string& n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

// Extra columns do no harm: with a key {id}, the columns {id, lang} still pick at most one row,
// while a key {id, lang} is not covered by {id} alone. An empty key is skipped, as it would fit
// into any list.
bool Table::isUnique(const std::vector<std::string>& cols) const {
  for (const auto& u : uniques) {
    bool all = !u.empty();
    for (const auto& k : u) {
      bool found = false;
      for (const auto& c : cols) found = found || c == k;
      all = all && found;
    }
    if (all) return true;
  }
  return false;
}

std::string Relationship::cardinality() const {
  switch (kind) {
    case Kind::ManyToOne:
      return "many-to-one";
    case Kind::OneToMany:
      return "one-to-many";
    case Kind::OneToOne:
      return "one-to-one";
    case Kind::ManyToMany:
      return "many-to-many";
  }
  return "";
}

// A many-to-many link gives the junction table's name, not that of either foreign key. A null
// pointer yields an empty string.
std::string Relationship::constraintName() const {
  if (kind == Kind::ManyToMany) return junction ? junction->name : "";
  return fk ? fk->name : "";
}

bool Function::singleUnnamedJson() const {
  return inputs.size() == 1 && inputs[0].name.empty() && (inputs[0].type == "json" || inputs[0].type == "jsonb");
}

namespace {
// The relations of the exposed schemas and the tables their views read from (in any schema).
#define LB_LOADED_RELATIONS                                                                \
  "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"             \
  " WHERE n.nspname = ANY($1::text[])"                                                     \
  " UNION SELECT d.refobjid FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid"         \
  " JOIN pg_class v ON v.oid = r.ev_class JOIN pg_namespace vn ON vn.oid = v.relnamespace" \
  " WHERE d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass"      \
  " AND d.refobjsubid > 0 AND vn.nspname = ANY($1::text[])"

// System columns (attnum below 1) and dropped ones are left out, so attnum can have gaps and is no
// index into the list. A generated column reports no default, because its pg_attrdef entry is the
// generation expression.
const char* kTablesSql = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'oid', c.oid::bigint, 'schema', n.nspname, 'name', c.relname, 'kind', c.relkind,
  'exposed', n.nspname = ANY($1::text[]),
  'columns', (SELECT coalesce(json_agg(json_build_object(
       'name', a.attname, 'type', format_type(a.atttypid, a.atttypmod), 'typeOid', a.atttypid::bigint,
       'attnum', a.attnum, 'identity', a.attidentity <> '', 'notNull', a.attnotnull,
       'default', CASE WHEN a.attgenerated = '' THEN pg_get_expr(d.adbin, d.adrelid) END) ORDER BY a.attnum), '[]')
     FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
     WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped))), '[]')::text
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE c.relkind IN ('r','v','m','f','p') AND c.oid IN ()SQL" LB_LOADED_RELATIONS R"SQL()
)SQL";

// WITH ORDINALITY keeps the order of conkey and confkey, so cols[i] refers to fcols[i] in a key
// over several columns. Primary and unique constraints have no confkey; their 'fcols' is null,
// which names() turns into an empty list.
const char* kConstraintsSql = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'name', con.conname, 'type', con.contype, 'rel', con.conrelid::bigint, 'frel', con.confrelid::bigint,
  'cols', (SELECT json_agg(a.attname ORDER BY k.i) FROM unnest(con.conkey) WITH ORDINALITY k(n, i)
           JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n),
  'fcols', (SELECT json_agg(a.attname ORDER BY k.i) FROM unnest(con.confkey) WITH ORDINALITY k(n, i)
            JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n))), '[]')::text
FROM pg_constraint con
WHERE con.contype IN ('p','u','f') AND con.conrelid IN ()SQL" LB_LOADED_RELATIONS R"SQL()
)SQL";

// The query of a view or materialized view is stored as its _RETURN rule, and ev_action as text is
// the query tree that columnOrigins() searches. Only views of the exposed schemas are read.
const char* kViewsSql = R"SQL(
SELECT coalesce(json_agg(json_build_object('view', c.oid::bigint, 'action', r.ev_action::text)), '[]')::text
FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = ANY($1::text[]) AND c.relkind IN ('v','m') AND r.rulename = '_RETURN'
)SQL";

// proallargtypes is NULL when a function has only input arguments; the types then come from
// proargtypes, which counts from 0, hence i - 1. Missing names become '' and missing modes 'i'.
// prokind = 'f' leaves out procedures, aggregates and window functions.
const char* kFunctionsSql = R"SQL(
SELECT coalesce(json_agg(json_build_object(
  'schema', n.nspname, 'name', p.proname, 'defaults', p.pronargdefaults, 'set', p.proretset,
  'volatility', p.provolatile, 'rettype', format_type(p.prorettype, NULL), 'typtype', t.typtype,
  'typrelid', t.typrelid::bigint,
  'args', (SELECT coalesce(json_agg(json_build_object(
              'name', coalesce(p.proargnames[i], ''),
              'type', format_type(CASE WHEN p.proallargtypes IS NULL THEN p.proargtypes[i - 1]
                                       ELSE p.proallargtypes[i] END, NULL),
              'mode', coalesce(p.proargmodes[i], 'i')) ORDER BY i), '[]')
           FROM generate_series(1, coalesce(array_length(p.proallargtypes, 1), p.pronargs)) i))), '[]')::text
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type t ON t.oid = p.prorettype
WHERE n.nspname = ANY($1::text[]) AND p.prokind = 'f'
)SQL";

std::vector<std::string> names(const json& arr) {
  std::vector<std::string> out;
  if (arr.is_array())
    for (const auto& v : arr) out.push_back(v.get<std::string>());
  return out;
}
}  // namespace

// The four queries may run in any order, since C++ does not fix the evaluation order of arguments;
// none depends on another's result.
std::shared_ptr<const SchemaCache> SchemaCache::load(PgConnection& conn, const std::vector<std::string>& schemas) {
  PgParams p{textArrayLiteral(schemas)};
  return fromCatalogue(
      rowJson(conn.run(kTablesSql, p).value(0, 0)), rowJson(conn.run(kConstraintsSql, p).value(0, 0)),
      rowJson(conn.run(kFunctionsSql, p).value(0, 0)), rowJson(conn.run(kViewsSql, p).value(0, 0)));
}

// The loops must stay in this order: constraints and functions find their tables through m_byOid,
// and inferViewKeys() copies keys that the constraint loop has set.
std::shared_ptr<const SchemaCache> SchemaCache::fromCatalogue(const json& tables, const json& cons, const json& fns,
                                                              const json& views) {
  auto cache = std::make_shared<SchemaCache>();
  for (const auto& t : tables) {
    auto table = std::make_unique<Table>();
    table->schema = t["schema"];
    table->name = t["name"];
    table->oid = t["oid"];
    table->kind = t["kind"].get<std::string>()[0];
    table->exposed = t.value("exposed", true);
    for (const auto& c : t["columns"]) {
      Column col;
      col.name = c["name"];
      col.type = c["type"];
      col.typeOid = c["typeOid"];
      col.attnum = c["attnum"];
      col.identity = c["identity"];
      col.notNull = c.value("notNull", false);
      if (c["default"].is_string()) col.defaultExpr = c["default"];
      table->columns.push_back(std::move(col));
    }
    // The raw pointer has to be taken before the move below empties `table`. It stays valid
    // because the Table itself remains in place on the heap.
    cache->m_byOid[table->oid] = table.get();
    cache->m_tables[{table->schema, table->name}] = std::move(table);
  }
  for (const auto& c : cons) {
    auto it = cache->m_byOid.find(c["rel"].get<unsigned>());
    if (it == cache->m_byOid.end()) continue;
    // The tables were created non-const above and the cache has not been returned yet, so they may
    // still be filled in.
    Table* t = const_cast<Table*>(it->second);
    std::string type = c["type"];
    auto cols = names(c["cols"]);
    if (type == "p") {
      t->primaryKey = cols;
      t->uniques.push_back(cols);
    } else if (type == "u") {
      t->uniques.push_back(cols);
    } else if (type == "f") {
      auto to = cache->m_byOid.find(c["frel"].get<unsigned>());
      // A foreign key whose other end was not loaded has nothing to point to and is dropped.
      if (to == cache->m_byOid.end()) continue;
      auto fk = std::make_unique<ForeignKey>();
      fk->name = c["name"];
      fk->from = t;
      fk->fromColumns = cols;
      fk->to = to->second;
      fk->toColumns = names(c["fcols"]);
      cache->m_fks.push_back(std::move(fk));
    }
  }
  cache->inferViewKeys(views);
  for (const auto& f : fns) {
    auto fn = std::make_unique<Function>();
    fn->schema = f["schema"];
    fn->name = f["name"];
    fn->defaults = f["defaults"];
    fn->returnsSet = f["set"];
    fn->volatility = f["volatility"].get<std::string>()[0];
    fn->returnType = f["rettype"];
    fn->returnTypeType = f["typtype"].get<std::string>()[0];
    unsigned relid = f["typrelid"];
    // typrelid is 0 unless the return type is composite. A composite whose relation was not loaded
    // leaves returnTable null.
    if (relid) {
      auto rt = cache->m_byOid.find(relid);
      if (rt != cache->m_byOid.end()) fn->returnTable = rt->second;
    }
    for (const auto& a : f["args"]) {
      FunctionArg arg{a["name"], a["type"], a["mode"].get<std::string>()[0]};
      // For f(a int, INOUT b int, OUT c int) the inputs are a and b, the outputs b and c. VARIADIC
      // arguments ('v') end up with the inputs.
      if (arg.mode == 'o' || arg.mode == 't') fn->outputs.push_back(arg);
      else if (arg.mode == 'b') {
        fn->inputs.push_back(arg);
        fn->outputs.push_back(arg);
      } else fn->inputs.push_back(arg);
    }
    // Built before `fn` is moved away. Overloads share this key, hence the multimap.
    std::pair<std::string, std::string> key{fn->schema, fn->name};
    cache->m_functions.emplace(key, std::move(fn));
  }
  return cache;
}

namespace {

// The view's columns that show a column of another relation unchanged: view column name →
// (relation oid, attnum). Read from the target list of the view's query tree, whose entries
// carry their origin; computed columns have none. Nested queries come before the top-level
// target list in the text, so the last entry for each position is the view's own.
std::map<std::string, std::pair<unsigned, int>> columnOrigins(const std::string& action, const Table& view) {
  // The resname part accepts a backslash together with the character after it, because the tree
  // text escapes blanks in names that way; a bare blank ends the token.
  static const std::regex entry(
      R"(:resno (\d+) :resname ((?:\\.|[^\s\\])+) :ressortgroupref \d+ :resorigtbl (\d+) :resorigcol (\d+))");
  std::map<int, std::tuple<std::string, unsigned, int>> byPosition;
  for (auto it = std::sregex_iterator(action.begin(), action.end(), entry); it != std::sregex_iterator(); ++it) {
    std::string name;
    const std::string raw = (*it)[2];
    for (std::size_t i = 0; i < raw.size(); ++i) name += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
    byPosition[std::stoi((*it)[1])] = {name, unsigned(std::stoul((*it)[3])), std::stoi((*it)[4])};
  }
  std::map<std::string, std::pair<unsigned, int>> out;
  for (const Column& c : view.columns) {
    auto found = byPosition.find(c.attnum);
    if (found == byPosition.end()) continue;
    const auto& [name, table, attnum] = found->second;
    if (name == c.name && table != 0 && attnum > 0) out[c.name] = {table, attnum};
  }
  return out;
}

}  // namespace

// Views have no constraints in the catalogue, so they borrow those of the tables they show. Each
// view column is first traced to a base column; `shown` then serves both to copy primary and
// unique keys and to derive foreign keys.
void SchemaCache::inferViewKeys(const json& views) {
  // View column → the base table column it shows, following views over views.
  std::map<unsigned, std::map<std::string, std::pair<unsigned, int>>> origins;
  for (const auto& v : views) {
    auto view = m_byOid.find(v["view"].get<unsigned>());
    if (view == m_byOid.end()) continue;
    origins[view->first] = columnOrigins(v["action"].get<std::string>(), *view->second);
  }
  auto columnName = [&](unsigned table, int attnum) -> const Column* {
    auto t = m_byOid.find(table);
    if (t == m_byOid.end()) return nullptr;
    for (const Column& c : t->second->columns)
      if (c.attnum == attnum) return &c;
    return nullptr;
  };
  // For each view, base table → (base column → view column).
  std::map<const Table*, std::map<const Table*, std::map<std::string, std::string>>> shown;
  for (const auto& [viewOid, columns] : origins) {
    const Table* view = m_byOid.at(viewOid);
    for (const auto& [viewColumn, origin] : columns) {
      std::pair<unsigned, int> at = origin;
      // Each turn goes one view deeper. If view b shows a.label and view a shows films.title as
      // label, `at` moves from (a, label) to (films, title), which has no further origin. The
      // bound ends the walk after 16 steps at the latest.
      for (int depth = 0; depth < 16; ++depth) {
        auto inner = origins.find(at.first);
        if (inner == origins.end()) break;
        const Column* c = columnName(at.first, at.second);
        auto next = c ? inner->second.find(c->name) : inner->second.end();
        if (next == inner->second.end()) break;
        at = next->second;
      }
      auto base = m_byOid.find(at.first);
      const Column* c = columnName(at.first, at.second);
      // A chain that still ends on a plain view, for example at a computed column, has no base
      // column to take keys from.
      if (base == m_byOid.end() || !c || base->second->kind == 'v') continue;
      // emplace keeps the first entry. When a view shows a base column twice, the view column that
      // sorts first stands for it: `a_id` before `id`.
      shown[view][base->second].emplace(c->name, viewColumn);
    }
  }
  // The view's names for `columns` of `base`, or nothing when it does not show them all.
  auto mapped = [&](const Table* view, const Table* base,
                    const std::vector<std::string>& columns) -> std::optional<std::vector<std::string>> {
    // Callers pass only pairs that `shown` already holds; operator[] would add an empty entry for
    // another.
    const auto& names = shown[view][base];
    std::vector<std::string> out;
    for (const auto& c : columns) {
      auto it = names.find(c);
      if (it == names.end()) return std::nullopt;
      out.push_back(it->second);
    }
    return out;
  };
  for (auto& [view, bases] : shown) {
    Table* target = const_cast<Table*>(view);
    for (const auto& [base, names] : bases) {
      // A base key (id, lang) shown as (film_id, lang) becomes the view's key under those names.
      // If lang is not shown, the key is left out, as film_id alone need not be unique.
      if (target->primaryKey.empty())
        if (auto pk = base->primaryKey.empty() ? std::nullopt : mapped(view, base, base->primaryKey))
          target->primaryKey = *pk;
      for (const auto& unique : base->uniques)
        if (auto cols = mapped(view, base, unique)) target->uniques.push_back(*cols);
    }
  }
  // Each foreign key also joins the views that show both of its ends' columns.
  using End = std::pair<const Table*, std::vector<std::string>>;
  auto ends = [&](const Table* table, const std::vector<std::string>& columns) {
    std::vector<End> out{{table, columns}};
    for (const auto& [view, bases] : shown)
      if (bases.count(table))
        if (auto cols = mapped(view, table, columns)) out.push_back({view, *cols});
    return out;
  };
  // Derived keys are appended to the vector being walked, so the count is fixed first; otherwise
  // they would be expanded in turn. `fk` survives the growth because the vector holds pointers.
  const std::size_t original = m_fks.size();
  for (std::size_t i = 0; i < original; ++i) {
    const ForeignKey& fk = *m_fks[i];
    const std::vector<End> froms = ends(fk.from, fk.fromColumns), tos = ends(fk.to, fk.toColumns);
    for (const End& from : froms)
      for (const End& to : tos) {
        // Leaves out the original key itself. With one view showing the `from` columns and two
        // showing the `to` columns, 2 × 3 = 6 pairs give 5 derived keys.
        if (from.first == fk.from && to.first == fk.to) continue;
        auto derived = std::make_unique<ForeignKey>();
        derived->name = fk.name;
        derived->from = from.first;
        derived->fromColumns = from.second;
        derived->to = to.first;
        derived->toColumns = to.second;
        m_fks.push_back(std::move(derived));
      }
  }
}

const Table* SchemaCache::table(const std::string& schema, const std::string& name) const {
  auto it = m_tables.find({schema, name});
  // An unexposed table only lends its keys to views, so a lookup reports it as missing.
  return it == m_tables.end() || !it->second->exposed ? nullptr : it->second.get();
}

std::vector<const Function*> SchemaCache::functions(const std::string& schema, const std::string& name) const {
  std::vector<const Function*> out;
  auto range = m_functions.equal_range({schema, name});
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second.get());
  return out;
}

// `origin` must be a Table of this very cache, because ends are compared by address; one from an
// earlier cache would match nothing. Derived keys are in m_fks too, so views get relationships the
// same way.
std::vector<Relationship> SchemaCache::relationships(const Table& origin) const {
  std::vector<Relationship> out;
  for (const auto& fk : m_fks) {
    if (!fk->from->exposed || !fk->to->exposed) continue;
    if (fk->from == &origin) {
      Relationship r;
      // Unique referring columns allow at most one row per target row, which makes the link
      // one-to-one. A key to its own table yields an entry in each direction; it stays many-to-one
      // here and one-to-many below, so the two can be told apart.
      r.kind = origin.isUnique(fk->fromColumns) && fk->to != &origin ? Relationship::Kind::OneToOne
                                                                     : Relationship::Kind::ManyToOne;
      r.origin = &origin;
      r.target = fk->to;
      r.fk = fk.get();
      r.originColumns = fk->fromColumns;
      r.targetColumns = fk->toColumns;
      out.push_back(r);
    }
    if (fk->to == &origin) {
      Relationship r;
      r.kind = fk->from->isUnique(fk->fromColumns) && fk->from != &origin ? Relationship::Kind::OneToOne
                                                                          : Relationship::Kind::OneToMany;
      r.origin = &origin;
      r.target = fk->from;
      r.fk = fk.get();
      r.originColumns = fk->toColumns;
      r.targetColumns = fk->fromColumns;
      out.push_back(r);
    }
  }
  // Many-to-many through a junction whose primary key holds both foreign keys.
  for (const auto& f1 : m_fks) {
    // f1 leads from the junction to `origin`, f2 from the same junction on to the target. Both may
    // end at `origin`, as in a table of friendships; each key then takes the role of f1 once.
    if (f1->to != &origin) continue;
    const Table* j = f1->from;
    if (!j->exposed) continue;
    for (const auto& f2 : m_fks) {
      if (f2.get() == f1.get() || f2->from != j || !f2->to->exposed) continue;
      std::vector<std::string> both = f1->fromColumns;
      both.insert(both.end(), f2->fromColumns.begin(), f2->fromColumns.end());
      // With primary key (film_id, actor_id) and a foreign key on each column, films reach actors.
      // With a separate id as primary key, the two columns lie outside it and no link arises.
      bool pkCovers = !j->primaryKey.empty();
      for (const auto& c : both) {
        bool in = false;
        for (const auto& k : j->primaryKey) in = in || k == c;
        pkCovers = pkCovers && in;
      }
      if (!pkCovers) continue;
      Relationship r;
      r.kind = Relationship::Kind::ManyToMany;
      r.origin = &origin;
      r.target = f2->to;
      r.fk = f1.get();
      r.fkTarget = f2.get();
      r.junction = j;
      r.originColumns = f1->toColumns;
      r.junctionOrigin = f1->fromColumns;
      r.targetColumns = f2->toColumns;
      r.junctionTarget = f2->fromColumns;
      out.push_back(r);
    }
  }
  return out;
}

SchemaCacheHolder::SchemaCacheHolder(PgPool& pool, std::vector<std::string> schemas)
    : m_pool(pool), m_schemas(std::move(schemas)) {}

// The returned pointer keeps its cache alive across a reload, so hold it while using anything
// obtained from it. It is null until a first reload() has succeeded.
std::shared_ptr<const SchemaCache> SchemaCacheHolder::get() const {
  std::lock_guard lock(m_mutex);
  return m_cache;
}

// m_reloadMutex admits one reload at a time, so an older reading of the catalogue cannot replace a
// newer one. m_mutex is taken only for the swap, so get() does not wait for the queries. If
// loading throws, the former cache stays.
void SchemaCacheHolder::reload() {
  std::lock_guard reloadLock(m_reloadMutex);
  auto lease = m_pool.acquire();
  auto fresh = SchemaCache::load(*lease, m_schemas);
  std::lock_guard lock(m_mutex);
  m_cache = std::move(fresh);
}

bool SchemaCacheHolder::reloadIfCatalogueHas(const std::string& schema, const std::string& name, bool function) {
  static const std::string kRelationSql =
      "SELECT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      " WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r','v','m','f','p'))";
  static const std::string kFunctionSql =
      "SELECT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
      " WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = 'f')";
  // Names of an unexposed schema would stay hidden after a reload too, so no query is spent on
  // them.
  if (std::find(m_schemas.begin(), m_schemas.end(), schema) == m_schemas.end()) return false;
  {
    // The inner block ends this lease before reload() acquires its own, so one call does not hold
    // two connections at once.
    auto lease = m_pool.acquire();
    if (lease->run(function ? kFunctionSql : kRelationSql, PgParams{schema, name}).text(0, 0) != "t") return false;
  }
  reload();
  return true;
}

}  // namespace lb::rest
