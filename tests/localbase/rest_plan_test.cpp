// The REST planner without a database: which overload a call picks, what a request is
// refused with before it reaches SQL, and that every error has one code and status.
#include "api_error.h"
#include "rest/plan.h"
#include "rest/statements.h"

#include <QTest>

#include <cctype>
#include <limits>
#include <map>
#include <set>

#include "test_main.h"

using namespace lb;
using namespace lb::rest;
using nlohmann::json;

namespace {

// Plans requests built in memory against hand-written catalogue JSON, then inspects the plan, its
// SQL and its parameters, or the code of the error thrown. Fixture carries most of this: the
// constructor assembles a request and run() parses, completes and plans it, so a test may swap the
// schema in between and may read the plan only after run(). Refusals arrive as HttpError, which
// codeOf turns into a code, with an empty string for a request that passed.
const char* kTables = R"([
 {"oid":1,"schema":"public","name":"items","kind":"r","columns":[
   {"name":"id","type":"bigint","typeOid":20,"attnum":1,"identity":true,"default":null},
   {"name":"name","type":"text","typeOid":25,"attnum":2,"identity":false,"default":null},
   {"name":"qty","type":"integer","typeOid":23,"attnum":3,"identity":false,"default":"0"}]}])";
// rel refers to the oid of the table above. A primary key points at no other table, hence frel 0
// and null fcols.
const char* kConstraints = R"([{"name":"items_pkey","type":"p","rel":1,"frel":0,"cols":["id"],"fcols":null}])";

// Built on the first call and shared from then on; it is const, so one test cannot change what
// another sees.
std::shared_ptr<const SchemaCache> cache() {
  static auto c = SchemaCache::fromCatalogue(json::parse(kTables), json::parse(kConstraints), json::array());
  return c;
}

// Two tables with JSON columns, one embedding the other.
const char* kDocTables = R"([
 {"oid":1,"schema":"public","name":"items","kind":"r","columns":[
   {"name":"id","type":"bigint","typeOid":20,"attnum":1,"identity":true,"default":null},
   {"name":"name","type":"text","typeOid":25,"attnum":2,"identity":false,"default":null},
   {"name":"info","type":"jsonb","typeOid":3802,"attnum":3,"identity":false,"default":null}]},
 {"oid":2,"schema":"public","name":"notes","kind":"r","columns":[
   {"name":"id","type":"bigint","typeOid":20,"attnum":1,"identity":true,"default":null},
   {"name":"item_id","type":"bigint","typeOid":20,"attnum":2,"identity":false,"default":null},
   {"name":"body","type":"jsonb","typeOid":3802,"attnum":3,"identity":false,"default":null}]}])";
// The foreign key runs from notes (rel 2) to items (frel 1). Without it a select of notes(*) on
// items would have no relationship to follow.
const char* kDocConstraints = R"([
 {"name":"items_pkey","type":"p","rel":1,"frel":0,"cols":["id"],"fcols":null},
 {"name":"notes_pkey","type":"p","rel":2,"frel":0,"cols":["id"],"fcols":null},
 {"name":"notes_item_id_fkey","type":"f","rel":2,"frel":1,"cols":["item_id"],"fcols":["id"]}])";

// Its items table has info but no qty, so tests that use qty need cache() instead.
std::shared_ptr<const SchemaCache> docCache() {
  static auto c = SchemaCache::fromCatalogue(json::parse(kDocTables), json::parse(kDocConstraints), json::array());
  return c;
}

// The placeholders a statement names ($1, $2, ...), each once.
std::set<int> placeholders(const std::string& sql) {
  std::set<int> out;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    // Skips a dollar sign that ends the text or has no digit behind it. The cast matters because
    // isdigit is undefined for negative char values.
    if (sql[i] != '$' || i + 1 >= sql.size() || !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) continue;
    int n = 0;
    while (i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) n = n * 10 + (sql[++i] - '0');
    // For $12 the loop builds 1 and then 12 and stops on the last digit, so the outer loop goes on
    // right behind the number.
    out.insert(n);
  }
  return out;
}

// Builds an overload named f whose parameters all share one type. defaults counts from the end, as
// PostgreSQL allows defaults only on trailing parameters: fn({"a","b","c"}, 1) is f(a, b, c =
// default).
Function fn(std::vector<std::string> args, int defaults = 0, std::string type = "integer") {
  Function f;
  f.schema = "public";
  f.name = "f";
  for (auto& a : args) f.inputs.push_back({a, type, 'i'});
  f.defaults = defaults;
  f.returnType = "integer";
  return f;
}

// The code of the HttpError `f` throws ("" when it throws none).
template <typename F>
std::string codeOf(F&& f) {
  // Only HttpError is caught; any other exception leaves the function and fails the test.
  try {
    f();
  } catch (const HttpError& e) {
    return json::parse(e.response.body).value("code", "");
  }
  return {};
}

// A request to /rest/v1/items (or `subpath`) and its plan.
struct Fixture {
  HttpRequest raw;
  std::unique_ptr<Request> req;
  std::unique_ptr<ApiRequest> api;
  std::unique_ptr<Plan> plan;

  // Replace this before run(), which takes both the cache and the table from it. Holding it here
  // also keeps the cache alive as long as the fixture.
  std::shared_ptr<const SchemaCache> schema = cache();

  Fixture(const std::string& method, std::vector<std::pair<std::string, std::string>> params,
          const std::string& body = {}, std::vector<std::pair<std::string, std::string>> headers = {}) {
    // Takes the verb as text, so a test can send any method, including one the planner refuses.
    raw.method_string(method);
    raw.body() = body;
    for (auto& [k, v] : headers) raw.insert(k, v);
    // The path is fixed and the parameters come in already split and decoded, so no URL parsing is
    // covered here. params is moved from and must not be used afterwards.
    req = std::make_unique<Request>(
        Request{raw, method, "/rest/v1/items", "/items", "", std::move(params), "127.0.0.1", {}, {}});
  }
  // Parsing, completing and planning must run in this order, each on the result of the one before.
  // Any of them may throw, and plan may then be unset or half filled. maxRows is the cap behind
  // the limit of 1000 that many range cases expect.
  void run(int maxRows = 1000) {
    api = std::make_unique<ApiRequest>(parseApiRequest(*req, {"public"}));
    completeApiRequest(*api);
    Target t;
    t.cache = schema;
    t.table = schema->table("public", "items");
    plan = std::make_unique<Plan>(t.cache);
    planRequest(*plan, *api, t, maxRows);
  }
};

}  // namespace

class TstLocalbaseRestPlan : public QObject {
  Q_OBJECT

 private slots:
  void errorTableHasOneCodePerError() {
    std::set<std::string> codes;
    for (const auto& e : kApiErrors) {
      // insert reports false for a code already in the set, and the message then names the
      // duplicate.
      QVERIFY2(codes.insert(e.code).second, e.code);
      QVERIFY2(e.status >= 300 && e.status < 600, e.code);
    }
    Response r = apiErrorResponse(ApiError::NotSingular, "m", "d");
    QCOMPARE(r.status, 406u);
    json body = json::parse(r.body);
    // The whole body is compared, so hint has to be present as null even though no hint was given.
    QVERIFY(body == json({{"code", "PGRST116"}, {"message", "m"}, {"details", "d"}, {"hint", nullptr}}));
  }

  void chooseFunction_data() {
    // An index into the sets built in chooseFunction(); the two lists have to change together.
    QTest::addColumn<int>("set");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("viaGet");
    QTest::addColumn<int>("chosen");  // index in the set, -1: refused
    QTest::addColumn<QString>("code");
    // Set 0: f(a, b), f(a, b, c = default)
    QTest::newRow("exact arity wins over defaults") << 0 << QStringList{"a", "b"} << false << 0 << "";
    // Only the second overload has a parameter c, so naming it settles the choice.
    QTest::newRow("default named") << 0 << QStringList{"a", "b", "c"} << false << 1 << "";
    // b has no default in either overload, so neither can take the call.
    QTest::newRow("required missing") << 0 << QStringList{"a"} << false << -1 << "PGRST202";
    QTest::newRow("unknown name") << 0 << QStringList{"a", "b", "x"} << false << -1 << "PGRST202";
    // Set 1: f(a, b = default), f(a, c = default): both take {a}, neither exactly
    QTest::newRow("ambiguous") << 1 << QStringList{"a"} << false << -1 << "PGRST203";
    // c exists only in the second overload, whose b-less signature then fits exactly.
    QTest::newRow("a default tells them apart") << 1 << QStringList{"a", "c"} << false << 1 << "";
    // Set 2: f(json) unnamed, f(a)
    QTest::newRow("GET never feeds the json parameter") << 2 << QStringList{"a"} << true << 1 << "";
    // Neither x nor y is a parameter of f(a), so the whole body goes to the single unnamed json
    // parameter.
    QTest::newRow("POST body of other names goes to json") << 2 << QStringList{"x", "y"} << false << 0 << "";
    // Set 3: f(), f(a = default)
    QTest::newRow("no arguments: the one without parameters") << 3 << QStringList{} << true << 0 << "";
  }

  void chooseFunction() {
    QFETCH(int, set);
    QFETCH(QStringList, args);
    QFETCH(bool, viaGet);
    QFETCH(int, chosen);
    QFETCH(QString, code);
    std::vector<std::vector<Function>> sets = {
        {fn({"a", "b"}), fn({"a", "b", "c"}, 1)},
        {fn({"a", "b"}, 1), fn({"a", "c"}, 1)},
        {fn({""}, 0, "json"), fn({"a"})},
        {fn({}), fn({"a"}, 1)},
    };
    // The candidates point into sets, which therefore must stay unchanged while they are in use.
    std::vector<const Function*> candidates;
    for (const auto& f : sets[static_cast<std::size_t>(set)]) candidates.push_back(&f);
    std::vector<std::string> names;
    for (const auto& a : args) names.push_back(a.toStdString());
    // Stays null when the call throws; the refused cases carry -1 and skip the comparison below.
    const Function* got = nullptr;
    QCOMPARE(QString::fromStdString(
                 codeOf([&] { got = &lb::rest::chooseFunction(candidates, names, viaGet, "public", "f"); })),
             code);
    // Compares addresses, so it must be that very overload and not one that looks the same.
    if (chosen >= 0) QCOMPARE(got, candidates[static_cast<std::size_t>(chosen)]);
  }

  void refusedBeforeSql_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("query");  // k=v&k=v
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("code");
    // Without a filter the statement would reach every row of the table, so it is refused instead.
    QTest::newRow("update without filter") << "PATCH"
                                           << ""
                                           << R"({"qty":1})"
                                           << ""
                                           << "21000";
    QTest::newRow("delete without filter") << "DELETE"
                                           << ""
                                           << ""
                                           << ""
                                           << "21000";
    QTest::newRow("update of an unknown column") << "PATCH"
                                                 << "id=eq.1"
                                                 << R"({"nope":1})"
                                                 << ""
                                                 << "PGRST204";
    // An array is refused even with a single element: an update takes one object.
    QTest::newRow("update body not an object") << "PATCH"
                                               << "id=eq.1"
                                               << "[1]"
                                               << ""
                                               << "PGRST102";
    // One insert has one column list, and these two rows name different columns.
    QTest::newRow("insert rows of different keys") << "POST"
                                                   << ""
                                                   << R"([{"name":"a"},{"qty":1}])"
                                                   << ""
                                                   << "PGRST102";
    QTest::newRow("insert of an unknown column") << "POST"
                                                 << ""
                                                 << R"({"name":"a","x":1})"
                                                 << ""
                                                 << "PGRST204";
    // The conflict column is looked at only for an upsert, which the Prefer header added in
    // refusedBeforeSql() asks for.
    QTest::newRow("upsert on an unknown column") << "POST"
                                                 << "on_conflict=x"
                                                 << R"({"name":"a"})"
                                                 << ""
                                                 << "42703";
    QTest::newRow("range past its end") << "GET"
                                        << ""
                                        << ""
                                        << "5-2"
                                        << "PGRST103";
    QTest::newRow("bad filter") << "GET"
                                << "qty=zz.1"
                                << ""
                                << ""
                                << "PGRST100";
    QTest::newRow("unsupported method") << "PUT"
                                        << ""
                                        << "{}"
                                        << ""
                                        << "PGRST101";
    // An empty code means that the request is planned without an error; this is the accepted
    // counterpart of the unfiltered update.
    QTest::newRow("filtered update passes") << "PATCH"
                                            << "id=eq.1"
                                            << R"({"qty":1})"
                                            << ""
                                            << "";
    // Has the same unknown conflict column as the refused upsert, but with no rows to insert it
    // passes.
    QTest::newRow("empty insert passes") << "POST"
                                         << "on_conflict=x"
                                         << "[]"
                                         << ""
                                         << "";
  }

  void refusedBeforeSql() {
    QFETCH(QString, method);
    QFETCH(QString, query);
    QFETCH(QString, body);
    QFETCH(QString, range);
    QFETCH(QString, code);
    std::vector<std::pair<std::string, std::string>> params;
    // Skipping empty parts turns an empty query into no parameters instead of one with an empty
    // name.
    for (const auto& kv : query.split('&', Qt::SkipEmptyParts)) {
      // Splits at the first equals sign: "id=eq.1" becomes the name id and the value eq.1.
      auto eq = kv.indexOf('=');
      params.emplace_back(kv.left(eq).toStdString(), kv.mid(eq + 1).toStdString());
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (!range.isEmpty()) headers.emplace_back("Range", range.toStdString());
    // Sent with every case because the upsert cases need it; the other cases must keep their
    // result in spite of it.
    headers.emplace_back("Prefer", "resolution=merge-duplicates");
    Fixture f(method.toStdString(), params, body.toStdString(), headers);
    QCOMPARE(QString::fromStdString(codeOf([&] { f.run(); })), code);
  }

  void rangeFollowsHeaderAndCap() {
    // The header starts at row 0 and the offset parameter adds 2, so reading starts at 2.
    Fixture f("GET", {{"offset", "2"}}, {}, {{"Range", "0-9"}});
    f.run(5);
    QCOMPARE(f.plan->read->range.offset, std::int64_t{2});
    QCOMPARE(*f.plan->read->range.limit, std::int64_t{5});  // 10 asked, capped at maxRows
    Fixture g("GET", {{"limit", "3"}}, {}, {{"Range", "garbage"}});
    g.run();
    QCOMPARE(*g.plan->read->range.limit, std::int64_t{3});  // an unreadable Range is ignored
  }

  // Every number of the Range header is checked before it is added to: one past what a
  // 64-bit integer holds is as unreadable as garbage, a sum past it finds no rows.
  void rangeNumbersCannotOverflow_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<qint64>("wantOffset");
    QTest::addColumn<qint64>("wantLimit");
    const qint64 max = std::numeric_limits<qint64>::max();
    // From 0 to the largest value is one row more than 64 bits can count, so the length must not
    // be computed naively. The cap then brings it to 1000.
    QTest::newRow("last to the largest") << "0-9223372036854775807"
                                         << "" << qint64(0) << qint64(1000);
    QTest::newRow("items= form") << "items=0-9223372036854775807"
                                 << "" << qint64(0) << qint64(1000);
    // The largest value plus 10 does not fit, so the offset stays at the maximum instead of
    // wrapping to a negative number.
    QTest::newRow("from the largest, with an offset") << "9223372036854775807-"
                                                      << "10" << max << qint64(1000);
    // The offset is again held at the maximum, which is also the last row asked for: max - max + 1
    // leaves one row.
    QTest::newRow("both the largest, with an offset") << "9223372036854775807-9223372036854775807"
                                                      << "10" << max << qint64(1);
    // This number is 2^63. The whole header is dropped, start included, which leaves the defaults.
    QTest::newRow("one past int64 is unreadable") << "0-9223372036854775808"
                                                  << "" << qint64(0) << qint64(1000);
    QTest::newRow("negative is unreadable") << "-5-3"
                                            << "" << qint64(0) << qint64(1000);
    // Rows 5 to 9 with two skipped start at 5 + 2 = 7, and 9 - 7 + 1 = 3 rows remain.
    QTest::newRow("plain") << "5-9"
                           << "2" << qint64(7) << qint64(3);
  }

  void rangeNumbersCannotOverflow() {
    QFETCH(QString, range);
    QFETCH(QString, offset);
    QFETCH(qint64, wantOffset);
    QFETCH(qint64, wantLimit);
    std::vector<std::pair<std::string, std::string>> params;
    if (!offset.isEmpty()) params.emplace_back("offset", offset.toStdString());
    Fixture f("GET", params, {}, {{"Range", range.toStdString()}});
    f.run();
    // qint64 and std::int64_t can be different types of the same size, and QCOMPARE wants the same
    // type on both sides.
    QCOMPARE(qint64(f.plan->read->range.offset), wantOffset);
    QCOMPARE(qint64(*f.plan->read->range.limit), wantLimit);
    // A range that can be read but runs backwards is an error, unlike an unreadable one, which is
    // ignored.
    QCOMPARE(codeOf([] {
               Fixture g("GET", {}, {}, {{"Range", "9-3"}});
               g.run();
             }),
             std::string("PGRST103"));
  }

  // Every filter shape binds exactly the parameters its SQL names: each operator on a plain
  // column and on JSON paths, with no, one and several values, alone, negated, inside or=/and=
  // and on an embed, for reads (counted too), updates and deletes. A parameter bound but not
  // named fails the whole statement in the database ("bind message supplies 1 parameters").
  void everyFilterBindsWhatItsSqlNames() {
    struct OpValues {
      const char* op;
      std::vector<std::string> values;  // none, one, several
    };
    // The empty entries matter most: a condition on an empty list may need no parameter in its
    // SQL, and then none may be bound.
    const std::vector<std::string> scalar{"", "a", "a b"}, list{"()", "(a)", "(a,b)"}, array{"{}", "{a}", "{a,b}"};
    const std::vector<OpValues> ops{{"eq", scalar},
                                    {"neq", scalar},
                                    {"gt", scalar},
                                    {"gte", scalar},
                                    {"lt", scalar},
                                    {"lte", scalar},
                                    {"like", scalar},
                                    {"ilike", scalar},
                                    {"match", scalar},
                                    {"imatch", scalar},
                                    {"isdistinct", scalar},
                                    {"in", list},
                                    {"is", {"null", "true", "unknown"}},
                                    {"cs", array},
                                    {"cd", array},
                                    {"ov", array},
                                    {"sl", scalar},
                                    {"sr", scalar},
                                    {"nxl", scalar},
                                    {"nxr", scalar},
                                    {"adj", scalar},
                                    {"fts", scalar},
                                    {"plfts", scalar},
                                    {"phfts", scalar},
                                    {"wfts", scalar},
                                    {"fts(english)", scalar},
                                    {"eq(any)", array},
                                    {"like(all)", array}};
    // One plain column and several JSON paths: ending in -> (json) or ->> (text), through an array
    // index, and nested.
    const std::vector<std::string> columns{"name", "info->k", "info->>k", "info->0->>k", "info->a->b"};
    int built = 0;
    std::set<std::string> emptyInOnPath;
    for (const auto& [op, values] : ops)
      for (const auto& column : columns)
        for (const auto& value : values)
          for (const std::string verb : {"GET", "PATCH", "PATCH nothing", "DELETE"}) {
            // An update of nothing changes no row and binds no filter.
            const std::string method = verb.substr(0, verb.find(' '));
            // "PATCH nothing" is cut at the space to the method PATCH and sends an empty object;
            // the other verbs have no space and are used whole.
            const std::string body = verb == "PATCH" ? R"({"name":"x"})" : verb == "PATCH nothing" ? "{}" : "";
            const std::string cond = std::string(op) + "." + value;
            // Carries the path over to the embedded table: info->0->>k becomes body->0->>k. notes
            // has no column called name, so id takes its place.
            const std::string embedCol = column == "name" ? "id" : "body" + column.substr(4);
            // In order: plain, negated, inside or, nested in and/or, under a negated or, on an
            // embed, in an or on an inner embed, and on an embed from an or of the parent. The
            // embed shapes carry a condition on the parent too, so a write is not refused merely
            // for lacking a filter.
            const std::vector<std::vector<std::pair<std::string, std::string>>> shapes{
                {{column, cond}},
                {{column, "not." + cond}},
                {{"or", "(" + column + "." + cond + ",id.eq.1)"}},
                {{"and", "(" + column + ".not." + cond + ",or(id.eq.1," + column + "." + cond + "))"}},
                {{"not.or", "(" + column + "." + cond + ",id.eq.1)"}},
                {{"select", "*,notes(*)"}, {"id", "eq.1"}, {"notes." + embedCol, cond}},
                {{"select", "*,notes!inner(*)"},
                 {"id", "eq.1"},
                 {"notes.or", "(" + embedCol + "." + cond + ",id.eq.2)"}},
                {{"select", "*,notes(*)"}, {"or", "(notes." + embedCol + "." + cond + ",id.eq.2)"}},
            };
            for (const auto& params : shapes) {
              std::vector<std::pair<std::string, std::string>> headers{{"Prefer", "count=exact"}};
              Fixture f(method, params, body, headers);
              // Must come before run(), since the default schema has neither info nor notes.
              f.schema = docCache();
              std::string sql;
              try {
                f.run();
                sql = statementSql(*f.plan, false);
              } catch (const HttpError&) {
                continue;  // refused before SQL (a write's embed, a shape the grammar does not take)
              }
              // Counts the combinations that got as far as SQL, because the refused ones are
              // skipped silently.
              ++built;
              // The wanted set is 1 up to the number of bound parameters. With two bound and only
              // $1 named, {1} differs from {1, 2}; a placeholder without a parameter fails in the
              // same way.
              std::set<int> want;
              for (int i = 1; i <= static_cast<int>(f.plan->params.size()); ++i) want.insert(i);
              std::string where = verb + " ";
              for (const auto& [k, v] : params) where += k + "=" + v + "&";
              QVERIFY2(placeholders(sql) == want, (where + "\n" + sql).c_str());
              // Reached only after the check above, so an entry means that this method built a
              // matching statement for an empty list on a JSON path.
              if (std::string(op) == "in" && value == "()" && column != "name") emptyInOnPath.insert(method);
            }
          }
    // Without this the test would also pass if every combination were refused.
    QVERIFY(built > 0);
    // The shapes that failed in the database: an empty in.() on a JSON path, on every verb.
    QCOMPARE(emptyInOnPath, (std::set<std::string>{"DELETE", "GET", "PATCH"}));
  }

  // A write whose count can refuse it stays uncommitted until the count is known.
  void deferredCommit_data() {
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QString>("prefer");
    QTest::addColumn<bool>("deferred");
    QTest::addColumn<bool>("returnRows");
    QTest::newRow("plain") << ""
                           << "" << false << false;
    QTest::newRow("representation") << ""
                                    << "return=representation" << false << true;
    // This media type asks for exactly one row, and the number is known only after the delete has
    // run, so the commit has to wait. The object itself is the answer, so rows are returned.
    QTest::newRow("one object") << "application/vnd.pgrst.object+json"
                                << "" << true << true;
    // Only strict handling lets max-affected refuse the write; the next case sends the same limit
    // without it and commits at once.
    QTest::newRow("strict max-affected") << ""
                                         << "handling=strict, max-affected=1" << true << false;
    QTest::newRow("lenient max-affected") << ""
                                          << "max-affected=1" << false << false;
  }

  void deferredCommit() {
    QFETCH(QString, accept);
    QFETCH(QString, prefer);
    QFETCH(bool, deferred);
    QFETCH(bool, returnRows);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!accept.isEmpty()) headers.emplace_back("Accept", accept.toStdString());
    if (!prefer.isEmpty()) headers.emplace_back("Prefer", prefer.toStdString());
    // The filter is needed for the request to be planned at all, as an unfiltered delete is
    // refused with 21000.
    Fixture f("DELETE", {{"qty", "gt.1"}}, {}, headers);
    f.run();
    QCOMPARE(f.plan->mutate->deferCommit, deferred);
    QCOMPARE(f.plan->mutate->returnRows, returnRows);
  }

  // Values from the URL and the body reach SQL only as bound parameters.
  void valuesAreBoundNotSpliced() {
    // The quote and the parenthesis would close a literal if the value were pasted into the
    // statement.
    const std::string evil = "x'); DROP TABLE items; --";
    Fixture f("PATCH", {{"name", "eq." + evil}}, json({{"name", evil}}).dump(), {{"Prefer", "return=representation"}});
    f.run();
    std::string sql = statementSql(*f.plan, false);
    QVERIFY2(sql.find("DROP") == std::string::npos, sql.c_str());
    // Two parameters carry everything: first the filter value without its "eq." prefix, then the
    // whole body as one JSON text.
    QCOMPARE(f.plan->params.size(), std::size_t{2});
    QCOMPARE(*f.plan->params[0], evil);
    QCOMPARE(*f.plan->params[1], json({{"name", evil}}).dump());
  }

  // A view over a table of an unexposed schema takes the table's keys and foreign keys for the
  // columns it shows unchanged, so embeds resolve through it; the table itself stays hidden.
  void viewsTakeTheKeysOfWhatTheyShow() {
    // Every column is text with no default, as only its name and its number play a part here.
    auto col = [](const char* name, int attnum) {
      return json{{"name", name},     {"type", "text"},    {"typeOid", 25},
                  {"attnum", attnum}, {"identity", false}, {"default", nullptr}};
    };
    // kind is "r" for a table and "v" for a view. exposed decides whether a relation can be looked
    // up; an unexposed one can still lend its keys to a view.
    auto rel = [](int oid, const char* schema, const char* name, const char* kind, json columns, bool exposed) {
      return json{{"oid", oid},   {"schema", schema},   {"name", name},
                  {"kind", kind}, {"columns", columns}, {"exposed", exposed}};
    };
    const json tables = json::array({
        rel(10, "private", "people", "r", {col("id", 1), col("name", 2), col("pin", 3)}, false),
        rel(11, "public", "people", "v", {col("id", 1), col("name", 2), col("pin", 3)}, true),
        rel(12, "public", "members", "r", {col("id", 1), col("person_id", 2)}, true),
        rel(13, "public", "people_names", "v", {col("id", 1), col("name", 2)}, true),
        rel(14, "public", "masked", "v", {col("id", 1), col("name", 2)}, true),
    });
    // The foreign key of members points at relation 10, the unexposed table. No constraint names a
    // view, so whatever the views have must be derived.
    const json constraints = json::parse(R"([
      {"name":"people_pkey","type":"p","rel":10,"frel":0,"cols":["id"],"fcols":null},
      {"name":"members_pkey","type":"p","rel":12,"frel":0,"cols":["id"],"fcols":null},
      {"name":"members_person_id_fkey","type":"f","rel":12,"frel":10,"cols":["person_id"],"fcols":["id"]}])");
    // Writes one column of a view in the text form PostgreSQL keeps for query trees. resorigtbl
    // and resorigcol name the table and column it shows; 0 and 0 mean that it is computed.
    auto entry = [](int resno, const char* name, int table, int column) {
      return "{TARGETENTRY :expr {VAR :varno 1} :resno " + std::to_string(resno) + " :resname " + name +
             " :ressortgroupref 0 :resorigtbl " + std::to_string(table) + " :resorigcol " + std::to_string(column) +
             " :resjunk false}";
    };
    // The subquery's entries come first and point elsewhere: only the view's own list counts.
    const std::string people = "({QUERY :rtable ({RTE :subquery {QUERY :targetList (" + entry(1, "id", 12, 1) +
                               ")}}) :targetList (" + entry(1, "id", 10, 1) + " " + entry(2, "name", 10, 2) + " " +
                               entry(3, "pin", 0, 0) + ")})";
    // This view reads from view 11 and not from the table, so its key is found only by following
    // the origin twice: 13 to 11, then 11 to 10.
    const std::string names = "({QUERY :targetList (" + entry(1, "id", 11, 1) + " " + entry(2, "name", 11, 2) + ")})";
    // Its id is computed: no key and no relationship.
    const std::string masked = "({QUERY :targetList (" + entry(1, "id", 0, 0) + " " + entry(2, "name", 10, 2) + ")})";
    // Pairs each view's oid with its query text.
    const json views = json::array(
        {{{"view", 11}, {"action", people}}, {{"view", 13}, {"action", names}}, {{"view", 14}, {"action", masked}}});
    auto c = SchemaCache::fromCatalogue(tables, constraints, json::array(), views);

    // Its keys were used for the views, yet a lookup by name must not find it.
    QVERIFY(!c->table("private", "people"));
    const Table* members = c->table("public", "members");
    QVERIFY(members);
    QCOMPARE(c->table("public", "people")->primaryKey, std::vector<std::string>{"id"});
    QCOMPARE(c->table("public", "people_names")->primaryKey, std::vector<std::string>{"id"});
    // It shows name unchanged, but the key column id is computed, so no key can be carried over.
    QVERIFY(c->table("public", "masked")->primaryKey.empty());

    std::map<std::string, Relationship> fromMembers;
    // emplace reports false when a target is already there, so a relationship listed twice for one
    // view fails here with its name.
    for (const Relationship& r : c->relationships(*members))
      QVERIFY2(fromMembers.emplace(r.target->schema + "." + r.target->name, r).second, r.target->name.c_str());
    // The two views that show id; neither the hidden table nor the masked view may appear.
    QCOMPARE(fromMembers.size(), std::size_t{2});
    for (const char* target : {"public.people", "public.people_names"}) {
      QVERIFY2(fromMembers.count(target), target);
      const Relationship& r = fromMembers.at(target);
      QCOMPARE(r.cardinality(), std::string("many-to-one"));
      QCOMPARE(r.originColumns, std::vector<std::string>{"person_id"});
      QCOMPARE(r.targetColumns, std::vector<std::string>{"id"});
      // The derived relationship keeps the name of the real constraint, although that one points
      // at the hidden table.
      QCOMPARE(r.constraintName(), std::string("members_person_id_fkey"));
    }

    // The same foreign key seen from the view: one person, many members.
    const auto back = c->relationships(*c->table("public", "people"));
    QCOMPARE(back.size(), std::size_t{1});
    // Compares pointers: the target is the table object that the cache itself hands out.
    QCOMPARE(back[0].target, members);
    QCOMPARE(back[0].cardinality(), std::string("one-to-many"));
    QVERIFY(c->relationships(*c->table("public", "masked")).empty());
  }
};

BRIVANTA_TEST_GUILESS_MAIN(TstLocalbaseRestPlan)
#include "rest_plan_test.moc"
