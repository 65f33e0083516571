/*
 * Turns a finished Plan into the text of one SQL statement whose result PostgreSQL has already
 * shaped as JSON, CSV or GeoJSON. statementSql() chooses between mutation, read and scalar call;
 * the helpers write the source, the filters and the aggregation around them. Request values go
 * through Builder::param() and names through quoteIdent(), and building a fragment can bind
 * parameters, so a fragment is built only where its text is used. A planned count takes a separate
 * EXPLAIN statement from plannedCountStatement(), whose result plannedRows() reads.
 */
#include "statements.h"

#include "../json_guard.h"

namespace lb::rest {

namespace {

std::string tableName(const Table& t) { return quoteIdent(t.schema) + "." + quoteIdent(t.name); }

// FROM of the root rows: the table, or the call with its arguments taken from the JSON.
std::string rootSource(Plan& plan) {
  const std::string alias = " AS " + quoteIdent(plan.root.alias);
  if (!plan.call) return tableName(*plan.table) + alias;
  const CallPlan& c = *plan.call;
  Builder& b = plan.builder;
  std::string call = quoteIdent(c.fn->schema) + "." + quoteIdent(c.fn->name) + "(";
  // The whole body goes in as the one positional argument, cast to the declared type of the first
  // input.
  if (c.wholeBody) return call + b.param(c.argsJson) + "::" + c.fn->inputs[0].type + ")" + alias;
  if (c.given.empty()) return call + ")" + alias;
  std::string coldefs;
  for (std::size_t i = 0; i < c.given.size(); ++i) {
    // For add(a integer, b integer) this gives json_to_record(...) AS _lb_args("a" integer, "b"
    // integer) and the call "add"("a" := _lb_args."a", "b" := _lb_args."b"). Arguments that were
    // not given are not named, so PostgreSQL applies their defaults.
    const FunctionArg& arg = *c.given[i];
    coldefs += (i ? ", " : "") + quoteIdent(arg.name) + " " + arg.type;
    call += (i ? ", " : "") + quoteIdent(arg.name) + " := _lb_args." + quoteIdent(arg.name);
  }
  return "json_to_record(" + b.param(c.argsJson) + "::json) AS _lb_args(" + coldefs + ") CROSS JOIN LATERAL " + call +
         ")" + alias;
}

// count and JSON array of the rows `body` selects.
std::string aggregated(const std::string& body, bool stripNulls) {
  return "count(_lb_r)::bigint, " + std::string(stripNulls ? "json_strip_nulls(" : "") +
         "coalesce(json_agg(_lb_r), '[]'::json)" + (stripNulls ? ")" : "") + "::text FROM (" + body + ") AS _lb_r";
}

// As PostgREST writes CSV: a header of the first row's keys, then each row as PostgreSQL
// prints a record, without its parentheses (quoted where a value needs it, NULL empty).
std::string csvAggregated(const std::string& body) {
  return "count(_lb_r)::bigint, coalesce((SELECT string_agg(_lb_k, ',') FROM "
         "json_object_keys((array_agg(row_to_json(_lb_r)))[1]) AS _lb_k), '') || chr(10) || "
         "coalesce(string_agg(substring(_lb_r::text, 2, length(_lb_r::text) - 2), chr(10)), '') FROM (" +
         body + ") AS _lb_r";
}

// The rows as one GeoJSON FeatureCollection, each row a feature by PostGIS.
std::string geoJsonAggregated(const std::string& body) {
  return "count(_lb_r)::bigint, json_build_object('type', 'FeatureCollection', 'features', "
         "coalesce(json_agg(ST_AsGeoJSON(_lb_r)::json), '[]'::json))::text FROM (" +
         body + ") AS _lb_r";
}

std::string readSql(Plan& plan, const std::string& from, bool stripNulls) {
  const ReadPlan& r = *plan.read;
  Builder& b = plan.builder;
  std::string body = b.nodeBody(plan.root, from, {}, r.range.limit, r.range.offset);
  std::string countSql = "NULL::bigint";
  if (r.count) {
    // The total repeats the filters but not limit and offset: a page of 10 out of 250 matches
    // gives 250 in the first column and 10 in the second.
    std::string where = Builder::joinTerms(b.whereTerms(plan.root));
    countSql = "(SELECT count(*) FROM " + from + (where.empty() ? "" : " WHERE " + where) + ")";
  }
  return "SELECT " + countSql + ", " +
         (r.csv       ? csvAggregated(body)
          : r.geoJson ? geoJsonAggregated(body)
                      : aggregated(body, stripNulls));
}

// Returns a single text column, without counts. A function returning 5 gives 5, a set of 1 and 2
// gives [1, 2], and an empty set gives []. A void function still runs, because it stands in FROM.
std::string scalarCallSql(const Plan& plan, const std::string& from) {
  const Function& fn = *plan.call->fn;
  if (fn.returnsVoid()) return "SELECT NULL::text FROM " + from;
  if (fn.returnsSet)
    return "SELECT coalesce(json_agg(" + quoteIdent(plan.root.alias) + "), '[]'::json)::text FROM " + from;
  return "SELECT to_json(" + quoteIdent(plan.root.alias) + ")::text FROM " + from;
}

std::string insertSql(Plan& plan) {
  const MutatePlan& m = *plan.mutate;
  const Table& table = *plan.table;
  Builder& b = plan.builder;
  const std::string target = tableName(table);
  const std::string head = "INSERT INTO " + target + " AS " + quoteIdent(plan.root.alias);
  std::string statement;
  if (m.columns.empty()) {
    // Every column takes its default.
    statement = head + " DEFAULT VALUES";
  } else {
    // Bound only in this branch, since DEFAULT VALUES refers to no parameter.
    const std::string rows = b.param(m.rowsJson);
    std::string colList, selList;
    for (std::size_t i = 0; i < m.columns.size(); ++i) {
      const std::string& name = m.columns[i];
      colList += (i ? ", " : "") + quoteIdent(name);
      // Decides what a key missing from one object means. For [{"a":1},{"b":2}] with columns a and
      // b, the second row gets the default of a here, but NULL in the other branch. A key present
      // with null stays NULL in both.
      if (m.defaultsForMissing) {
        const Column* col = table.column(name);
        std::string dflt = !col->defaultExpr.empty() ? col->defaultExpr : "NULL";
        // An identity column has no default expression, so the next value is drawn from the
        // sequence behind it.
        if (col->identity)
          dflt = "nextval(pg_get_serial_sequence(" + b.param(table.schema + "." + quoteIdent(table.name)) + ", " +
                 b.param(col->name) + "))";
        selList += std::string(i ? ", " : "") + "CASE WHEN _lb_e.value::jsonb ? " + b.param(name) +
                   " THEN (json_populate_record(NULL::" + target + ", _lb_e.value))." + quoteIdent(name) + " ELSE " +
                   dflt + " END";
      } else {
        selList += (i ? ", " : "") + std::string("_lb_b.") + quoteIdent(name);
      }
    }
    statement =
        head + " (" + colList + ") SELECT " + selList +
        (m.defaultsForMissing
             ? " FROM json_array_elements(" + rows + "::json) WITH ORDINALITY AS _lb_e(value, n) ORDER BY _lb_e.n"
             : " FROM json_populate_recordset(NULL::" + target + ", " + rows + "::json) AS _lb_b");
  }
  if (!m.conflictTarget.empty()) {
    std::string tl;
    for (std::size_t i = 0; i < m.conflictTarget.size(); ++i) tl += (i ? ", " : "") + quoteIdent(m.conflictTarget[i]);
    statement += " ON CONFLICT (" + tl + ")";
    // DO UPDATE SET needs at least one assignment, so an insert without columns can only skip the
    // conflict.
    if (m.ignoreDuplicates || m.columns.empty()) {
      statement += " DO NOTHING";
    } else {
      statement += " DO UPDATE SET ";
      for (std::size_t i = 0; i < m.columns.size(); ++i)
        statement += (i ? ", " : "") + quoteIdent(m.columns[i]) + " = EXCLUDED." + quoteIdent(m.columns[i]);
    }
  }
  return statement;
}

// json_populate_record turns one JSON object into one row typed like the table, and that row is
// joined to the matching rows, so they all receive the same values.
std::string updateSql(Plan& plan) {
  const MutatePlan& m = *plan.mutate;
  Builder& b = plan.builder;
  const std::string target = tableName(*plan.table);
  const std::string alias = quoteIdent(plan.root.alias);
  // Nothing to change: the matching rows stay as they are (their filters bind nothing).
  if (m.columns.empty()) return "SELECT " + alias + ".* FROM " + target + " AS " + alias + " WHERE FALSE";
  std::string where = Builder::joinTerms(b.whereTerms(plan.root));
  std::string rows = b.param(m.rowsJson);
  std::string statement = "UPDATE " + target + " AS " + alias + " SET ";
  for (std::size_t i = 0; i < m.columns.size(); ++i)
    statement += (i ? ", " : "") + quoteIdent(m.columns[i]) + " = _lb_b." + quoteIdent(m.columns[i]);
  return statement + " FROM (SELECT * FROM json_populate_record(NULL::" + target + ", " + rows +
         "::json)) AS _lb_b WHERE " + where;
}

std::string mutateSql(Plan& plan, bool stripNulls) {
  const MutatePlan& m = *plan.mutate;
  std::string statement;
  bool returnsRowsItself = false;  // the update that changes nothing selects its rows
  switch (m.action) {
    case Action::Insert:
      statement = insertSql(plan);
      break;
    case Action::Update:
      statement = updateSql(plan);
      returnsRowsItself = m.columns.empty();
      break;
    // Actions other than Insert and Update become a DELETE, so a new Action value needs its own
    // case above.
    default:
      statement = "DELETE FROM " + tableName(*plan.table) + " AS " + quoteIdent(plan.root.alias) + " WHERE " +
                  Builder::joinTerms(plan.builder.whereTerms(plan.root));
  }
  if (m.countsInserted) {
    // A row the upsert inserted has no xmax; an updated one has.
    const std::string alias = quoteIdent(plan.root.alias);
    // Keeps the column order of the variant with rows: affected rows, body, inserted rows. An
    // upsert of 3 rows that updates 1 answers 3, NULL, 2.
    if (!m.returnRows)
      return "WITH _lb_ins AS (" + statement + " RETURNING " + alias +
             ".xmax = 0 AS _lb_inserted) SELECT count(*)::bigint, NULL::text, "
             "count(*) FILTER (WHERE _lb_inserted)::bigint FROM _lb_ins";
    // The table's columns are listed by name so that the helper column _lb_inserted does not show
    // up in the answer.
    std::string columns;
    for (const auto& c : plan.table->columns) columns += (columns.empty() ? "" : ", ") + quoteIdent(c.name);
    std::string shaped = plan.builder.nodeBody(plan.root, "_lb_src AS " + alias, {}, std::nullopt, std::nullopt, false);
    return "WITH _lb_ins AS (" + statement + " RETURNING " + alias + ".*, " + alias +
           ".xmax = 0 AS _lb_inserted), _lb_src AS (SELECT " + columns +
           " FROM _lb_ins) SELECT _lb_out.*, (SELECT count(*) FROM _lb_ins WHERE _lb_inserted)::bigint FROM (SELECT " +
           aggregated(shaped, stripNulls) + ") AS _lb_out";
  }
  if (!m.returnRows) return statement;
  // The rows must come from RETURNING: the outer SELECT runs on the same snapshot as the change
  // and would not see it in the table. The update without columns is already a SELECT and cannot
  // take RETURNING.
  std::string returning =
      returnsRowsItself ? statement : statement + " RETURNING " + quoteIdent(plan.root.alias) + ".*";
  // The answer is shaped by `select` over the affected rows. The root's filters are already
  // in the statement and must not apply again (an updated row may no longer match them).
  std::string shaped = plan.builder.nodeBody(plan.root, "_lb_src AS " + quoteIdent(plan.root.alias), {}, std::nullopt,
                                             std::nullopt, false);
  return "WITH _lb_src AS (" + returning + ") SELECT " + aggregated(shaped, stripNulls);
}

}  // namespace

// Gives a statement only for a table read that asks for a planned count, not for calls or
// mutations. The estimate covers the filtered rows before limit and offset.
std::optional<PgStatement> plannedCountStatement(const Plan& plan) {
  if (!plan.read || !plan.read->plannedCount || plan.call || !plan.table) return std::nullopt;
  PgStatement s;
  // The builder collects into s.params, so text and parameters leave together in `s`.
  Builder b(*plan.cache, s.params);
  // The filters of the plan's tree, written again with this statement's own parameters.
  const std::string where = Builder::joinTerms(b.whereTerms(plan.root));
  s.sql = "EXPLAIN (FORMAT JSON) SELECT 1 FROM " + tableName(*plan.table) + " AS " + quoteIdent(plan.root.alias) +
          (where.empty() ? "" : " WHERE " + where);
  return s;
}

// Expects [{"Plan": {"Plan Rows": 42}}] and gives 42. An empty or NULL result, or JSON without a
// plan, gives no estimate.
std::optional<std::int64_t> plannedRows(const PgResult& explain) {
  if (explain.rows() < 1 || explain.isNull(0, 0)) return std::nullopt;
  const nlohmann::json plan = parseJsonOr(explain.text(0, 0), kMaxJsonDepth);
  if (!plan.is_array() || plan.empty() || !plan[0].contains("Plan")) return std::nullopt;
  const nlohmann::json& rows = plan[0]["Plan"]["Plan Rows"];
  if (!rows.is_number()) return std::nullopt;
  const double n = rows.get<double>();
  // Casting a double outside the int64 range is undefined, so an estimate such as 1e19 is capped
  // at 9e18 first.
  return n < 0 ? 0 : n > 9e18 ? std::int64_t{9000000000000000000} : static_cast<std::int64_t>(n);
}

std::string statementSql(Plan& plan, bool stripNulls) {
  // Mutations are handled before rootSource(), which could otherwise bind call arguments that
  // their text does not use. A plan with neither `mutate` nor `read` must have `call` set, because
  // scalarCallSql() dereferences it.
  if (plan.mutate) return mutateSql(plan, stripNulls);
  const std::string from = rootSource(plan);
  if (plan.read) return readSql(plan, from, stripNulls);
  return scalarCallSql(plan, from);
}

}  // namespace lb::rest
