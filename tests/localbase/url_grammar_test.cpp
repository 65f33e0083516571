// The REST URL grammar: a table of accepted inputs with the structure they parse to, and
// of rejected inputs (which must fail with a parse error, never crash or succeed).
#include "rest/grammar.h"

#include <QtTest>

using namespace lb::rest;

namespace {

// Renders a field as its name followed by each path step with its arrow, and puts "#" after a step
// parsed as an index. The mark tells arr->0 the position ("arr->0#") from a text key spelled 0. An
// empty name prints nothing, which is how a bare count() comes out as "col()".
std::string describe(const Field& f) {
  std::string out = f.name;
  for (const auto& s : f.path) out += (s.asText ? "->>" : "->") + s.key + (s.isIndex ? "#" : "");
  return out;
}

// Declared ahead because the item and list overloads call each other: an embed's children are a
// list, and a list is made of items.
std::string describe(const std::vector<SelectItem>& items);

// Writes the parts in one fixed order with the alias last, wherever they stood in the input. For
// "total:amount::int.sum()::text" it appends col(amount), ::int, .sum(), ::text and then " as
// total", so a cast before the aggregate stays distinct from one after it.
std::string describe(const SelectItem& i) {
  std::string out;
  switch (i.kind) {
    case SelectItem::Kind::Star:
      // Returns before the alias step below, so an alias on a star item would not show in the
      // text.
      return "*";
    case SelectItem::Kind::Column:
      out = "col(" + describe(i.field) + ")";
      if (!i.cast.empty()) out += "::" + i.cast;
      if (i.hasAggregate()) out += "." + i.aggregate + "()";
      if (!i.aggregateCast.empty()) out += "::" + i.aggregateCast;
      break;
    case SelectItem::Kind::Embed:
    case SelectItem::Kind::Spread:
      out = std::string(i.kind == SelectItem::Kind::Spread ? "spread(" : "embed(") + i.relation;
      // The hint is printed before the join whichever came first in the URL, so both spellings of
      // an embed compare against the same form.
      if (!i.hint.empty()) out += "!" + i.hint;
      if (i.join == SelectItem::Join::Inner) out += " inner";
      if (i.join == SelectItem::Join::Left) out += " left";
      out += ")[" + describe(i.children) + "]";
      break;
  }
  if (!i.alias.empty()) out += " as " + i.alias;
  return out;
}

std::string describe(const std::vector<SelectItem>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : " ") + describe(i);
  return out;
}

// Puts the embed path, field, negation, operator and operand on one line. Whatever the parser
// stores must show here, since the tests compare only this text.
std::string describe(const Condition& c) {
  std::string out;
  for (const auto& e : c.embedPath) out += e + ".";
  out += describe(c.field) + " " + (c.negate ? "not " : "") + opName(c.op);
  if (c.quantifier != Quantifier::None) out += c.quantifier == Quantifier::Any ? "(any)" : "(all)";
  if (!c.ftsConfig.empty()) out += "(" + c.ftsConfig + ")";
  // "in" and the quantified operators are shown by their list and the others by their single
  // value, so c.value is not checked for a list condition. The "|" between elements keeps a comma
  // inside one from looking like a split: (1,"a,b") gives [1|a,b].
  if (c.op == Op::In || c.quantifier != Quantifier::None) {
    out += " [";
    for (std::size_t k = 0; k < c.list.size(); ++k) out += (k ? "|" : "") + c.list[k];
    return out + "]";
  }
  // The angle brackets make an empty value visible as "<>" and would show stray spaces at either
  // end.
  return out + " <" + c.value + ">";
}

// A leaf prints only its condition, so its negation has to be in condition.negate; n.negate is
// read for and/or groups alone.
std::string describe(const LogicNode& n) {
  if (n.isLeaf) return describe(n.condition);
  // One side has to be a std::string, since two string literals cannot be added with +.
  std::string out = std::string(n.negate ? "not " : "") + (n.isAnd ? "and(" : "or(");
  for (std::size_t k = 0; k < n.children.size(); ++k) out += (k ? ", " : "") + describe(n.children[k]);
  return out + ")";
}

std::string describe(const std::vector<OrderTerm>& terms) {
  std::string out;
  for (const auto& t : terms) {
    out += out.empty() ? "" : ", ";
    // A term on an embedded relation wraps its field in the relation's name, the same form the URL
    // uses.
    out += t.relation.empty() ? describe(t.field) : t.relation + "(" + describe(t.field) + ")";
    // The direction is always written, so "name" and "name.asc" both read "name asc". Null
    // placement is printed only when the term sets it.
    out += t.descending ? " desc" : " asc";
    if (t.nulls == OrderTerm::Nulls::First) out += " nullsfirst";
    if (t.nulls == OrderTerm::Nulls::Last) out += " nullslast";
  }
  return out;
}

std::string describe(const QueryKey& k) {
  // Indexed by the numeric value of QueryKey::Kind, so the names must stay in the order of that
  // enum. A kind added there needs its name here, or the lookup reads the wrong entry or past the
  // end.
  static const char* kinds[] = {"select", "columns", "on_conflict", "order", "limit", "offset", "logic", "filter"};
  std::string out = kinds[static_cast<int>(k.kind)];
  // Each embed step gets a leading space and a trailing dot: items.product.name becomes "filter",
  // " items.", " product." and finally " name".
  for (const auto& p : k.embedPath) out += " " + p + ".";
  if (k.kind == QueryKey::Kind::Filter) out += " " + k.column;
  if (k.kind == QueryKey::Kind::Logic) out += std::string(k.negate ? " not" : "") + (k.isAnd ? " and" : " or");
  return out;
}

// Parses `input` as `kind`; returns the description or throws GrammarError.
std::string parse(const QString& kind, const QString& input) {
  const std::string in = input.toStdString();
  if (kind == "select") return describe(parseSelect(in));
  if (kind == "filter") {
    // A filter row holds the key and the value of one URL parameter, split at the first "|"; later
    // bars stay in the value. Each row needs a bar: without one, find gives npos, npos + 1 wraps
    // to 0, and both halves become the whole input.
    auto bar = in.find('|');
    return describe(parseFilter(in.substr(0, bar), in.substr(bar + 1)));
  }
  if (kind == "order") return describe(parseOrder(in));
  // With both flags false the outer group is a plain "or", as for a key of "or", so the input
  // starts at its parenthesis.
  if (kind == "or") return describe(parseLogic(false, false, in));
  if (kind == "key") return describe(classifyKey(in));
  if (kind == "columns") {
    std::string out;
    for (const auto& c : parseColumnList(in)) out += (out.empty() ? "" : "|") + c;
    return out;
  }
  if (kind == "limit") return std::to_string(parseNonNegative(in, "limit"));
  // Ends the process, so a mistyped kind in a row cannot pass for a rejected input. It does not
  // return, which is why no return statement follows.
  qFatal("unknown kind");
}

}  // namespace

// QtTest finds the private slots by name: each _data slot fills a table, and the slot of the same
// name without the suffix runs once per row. depthIsBounded has no table because it builds its
// inputs in loops.
class TestUrlGrammar : public QObject {
  Q_OBJECT
 private slots:
  void accepted_data();
  void accepted();
  void rejected_data();
  void rejected();
  void depthIsBounded();
};

// The values of a row are streamed in the order the columns are added, and accepted() fetches them
// by these names and types.
void TestUrlGrammar::accepted_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  // select
  QTest::newRow("empty select is star") << "select"
                                        << ""
                                        << "*";
  QTest::newRow("columns") << "select"
                           << "id,name"
                           << "col(id) col(name)";
  QTest::newRow("alias and cast") << "select"
                                  << "total:amount::text"
                                  << "col(amount)::text as total";
  QTest::newRow("array cast") << "select"
                              << "ids::int8[]"
                              << "col(ids)::int8[]";
  // The alias x stands before its column in the URL but after it in the description, and only the
  // numeric step carries "#".
  QTest::newRow("json paths") << "select"
                              << "data->a->>b,arr->0,x:data->>k"
                              << "col(data->a->>b) col(arr->0#) col(data->>k) as x";
  // The comma inside the quotes does not split the item, and each \" becomes a plain quote.
  QTest::newRow("quoted name with escapes") << "select"
                                            << R"("odd, \"name\"")"
                                            << R"(col(odd, "name"))";
  QTest::newRow("dashed name") << "select"
                               << "first-name"
                               << "col(first-name)";
  QTest::newRow("embed") << "select"
                         << "id,tags(name)"
                         << "col(id) embed(tags)[col(name)]";
  QTest::newRow("embed hint then inner") << "select"
                                         << "a:authors!books_author_fk!inner(*)"
                                         << "embed(authors!books_author_fk inner)[*] as a";
  QTest::newRow("embed inner then hint") << "select"
                                         << "authors!inner!author_id(id)"
                                         << "embed(authors!author_id inner)[col(id)]";
  QTest::newRow("left join") << "select"
                             << "x!left(id)"
                             << "embed(x left)[col(id)]";
  // Empty parentheses give an embed with no children, unlike an empty top-level select, which
  // means "*".
  QTest::newRow("empty embed") << "select"
                               << "id,tags()"
                               << "col(id) embed(tags)[]";
  QTest::newRow("nested embeds") << "select"
                                 << "*,items(*,product:products!items_product_fk(name))"
                                 << "* embed(items)[* embed(products!items_product_fk)[col(name)] as product]";
  QTest::newRow("spread") << "select"
                          << "id,...author(name)"
                          << "col(id) spread(author)[col(name)]";
  QTest::newRow("aggregates with casts and aliases")
      << "select"
      << "customer,total:amount::int.sum()::text,amount.avg(),count(),n:count()::int"
      << "col(customer) col(amount)::int.sum()::text as total col(amount).avg() col().count() col().count()::int as n";
  // A "!" after the name makes count a relation, while count() in the row above is the aggregate.
  QTest::newRow("an embed named count is no aggregate") << "select"
                                                         << "count!hint(),count!inner()"
                                                         << "embed(count!hint)[] embed(count inner)[]";
  QTest::newRow("spaces around items") << "select"
                                       << "id, name , tags ( name )"
                                       << "col(id) col(name) embed(tags)[col(name)]";

  // filters: the value is everything after the operator, verbatim
  QTest::newRow("eq keeps commas and parens") << "filter"
                                              << "name|eq.a,b (c)"
                                              << "name eq <a,b (c)>";
  // Quotes are part of the value for a plain operator; only list elements and values inside a
  // logic tree are unquoted.
  QTest::newRow("eq keeps quotes") << "filter"
                                   << "name|eq.\"x\""
                                   << "name eq <\"x\">";
  QTest::newRow("not") << "filter"
                       << "age|not.gte.18"
                       << "age not gte <18>";
  QTest::newRow("empty value") << "filter"
                               << "name|eq."
                               << "name eq <>";
  QTest::newRow("in with quoted element") << "filter"
                                          << R"(id|in.(1,"a,b",c d,"q\"x"))"
                                          << R"(id in [1|a,b|c d|q"x])";
  QTest::newRow("in empty") << "filter"
                            << "id|in.()"
                            << "id in []";
  QTest::newRow("is null case-insensitive") << "filter"
                                            << "x|is.NULL"
                                            << "x is <null>";
  QTest::newRow("is not_null") << "filter"
                               << "x|is.not_null"
                               << "x is <not_null>";
  QTest::newRow("json path filter") << "filter"
                                    << "data->>k|eq.1"
                                    << "data->>k eq <1>";
  // With a quantifier the braces are list syntax and are taken off, while in "cs.{a,b}" below they
  // belong to the value. The "*" stays as written.
  QTest::newRow("quantified") << "filter"
                              << "name|like(any).{a*,\"*b,c\"}"
                              << "name like(any) [a*|*b,c]";
  QTest::newRow("fts with config") << "filter"
                                   << "doc|fts(portuguese).casa"
                                   << "doc fts(portuguese) <casa>";
  QTest::newRow("contains array literal") << "filter"
                                          << "tags|cs.{a,b}"
                                          << "tags cs <{a,b}>";
  QTest::newRow("range adjacency") << "filter"
                                   << "r|adj.[1,5)"
                                   << "r adj <[1,5)>";
  QTest::newRow("isdistinct") << "filter"
                              << "x|isdistinct.1"
                              << "x isdistinct <1>";

  // logic trees
  QTest::newRow("or with nested and") << "or"
                                      << R"((status.eq.open,and(amount.gte.10,note.eq."a,b"),tags.cs.{x,y}))"
                                      << "or(status eq <open>, and(amount gte <10>, note eq <a,b>), tags cs <{x,y}>)";
  // Negation is accepted in two places: after the column, where it lands on the condition, and
  // before a group, where it lands on the node. The comma in (1,2) does not end the condition.
  QTest::newRow("not inside") << "or"
                              << "(a.not.eq.1,not.and(b.is.null,c.in.(1,2)))"
                              << "or(a not eq <1>, not and(b is <null>, c in [1|2]))";
  // "is" directly after the first name makes items the field itself; in the next row a further
  // name comes before the operator, so there items is an embed path.
  QTest::newRow("embed null in or") << "or"
                                    << "(items.is.null,id.eq.3)"
                                    << "or(items is <null>, id eq <3>)";
  QTest::newRow("embedded column in or") << "or"
                                         << "(items.price.gt.5)"
                                         << "or(items.price gt <5>)";
  QTest::newRow("json path in or") << "or"
                                   << "(data->>k.eq.v)"
                                   << "or(data->>k eq <v>)";

  // order
  QTest::newRow("order default") << "order"
                                 << "name"
                                 << "name asc";
  // c.nullslast gives null placement without a direction, and the direction falls back to
  // ascending.
  QTest::newRow("order several") << "order"
                                 << "a.desc,b.asc.nullsfirst,c.nullslast"
                                 << "a desc, b asc nullsfirst, c asc nullslast";
  QTest::newRow("order by embed") << "order"
                                  << "author(name).desc"
                                  << "author(name) desc";
  QTest::newRow("order json") << "order"
                              << "data->>k.desc"
                              << "data->>k desc";

  // query keys
  QTest::newRow("key filter") << "key"
                              << "name"
                              << "filter name";
  // The last segment is the column and those before it the embed path, unless the last one is a
  // reserved word such as order, limit or and, as in the rows below.
  QTest::newRow("key embedded filter") << "key"
                                       << "items.product.name"
                                       << "filter items. product. name";
  QTest::newRow("key embedded order") << "key"
                                      << "items.order"
                                      << "order items.";
  QTest::newRow("key not.or") << "key"
                              << "not.or"
                              << "logic not or";
  QTest::newRow("key embedded and") << "key"
                                    << "items.and"
                                    << "logic items. and";
  QTest::newRow("key limit") << "key"
                             << "items.limit"
                             << "limit items.";
  QTest::newRow("key on_conflict") << "key"
                                   << "on_conflict"
                                   << "on_conflict";

  QTest::newRow("columns quoted") << "columns"
                                  << R"("a","b c",d)"
                                  << "a|b c|d";
  QTest::newRow("limit") << "limit"
                         << "25"
                         << "25";
}

void TestUrlGrammar::accepted() {
  QFETCH(QString, kind);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  try {
    // QCOMPARE returns from the slot on a mismatch, so the catch is reached only when the parser
    // throws.
    QCOMPARE(QString::fromStdString(parse(kind, input)), expected);
  } catch (const GrammarError& e) {
    QFAIL(qPrintable(QString("rejected: %1 %2").arg(e.what(), QString::fromStdString(e.details))));
  }
}

// Has no expected column: a row passes when parsing throws a GrammarError of the form checked in
// rejected().
void TestUrlGrammar::rejected_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("input");

  QTest::newRow("trailing comma") << "select"
                                  << "id,";
  QTest::newRow("unclosed embed") << "select"
                                  << "id,tags(name";
  QTest::newRow("unclosed quote") << "select"
                                  << "\"abc";
  QTest::newRow("stray paren") << "select"
                               << "id)";
  QTest::newRow("cast with injection") << "select"
                                       << "id::text);drop table x;--";
  QTest::newRow("cast with space") << "select"
                                   << "id::double precision";
  QTest::newRow("empty json key") << "select"
                                  << "data->";
  // One hint may be joined by !inner or !left, as the accepted rows show, but a second hint is an
  // error.
  QTest::newRow("two hints") << "select"
                             << "a!b!c(id)";
  QTest::newRow("spread without parens") << "select"
                                         << "...author";
  QTest::newRow("semicolon in name") << "select"
                                     << "id;x";

  QTest::newRow("no operator") << "filter"
                               << "name|abc";
  QTest::newRow("unknown operator") << "filter"
                                    << "name|between.1";
  // The dot is required even when no value follows: "eq." is accepted with an empty value, "eq" is
  // not.
  QTest::newRow("operator without dot") << "filter"
                                        << "name|eq";
  QTest::newRow("in without parens") << "filter"
                                     << "id|in.1,2";
  QTest::newRow("in unclosed") << "filter"
                               << "id|in.(1,2";
  QTest::newRow("in trailing text") << "filter"
                                    << "id|in.(1,2)x";
  QTest::newRow("is other value") << "filter"
                                  << "x|is.maybe";
  QTest::newRow("quantifier on in") << "filter"
                                    << "x|in(any).(1)";
  QTest::newRow("bad fts config") << "filter"
                                  << "doc|fts(a'b).x";
  QTest::newRow("quantified without braces") << "filter"
                                             << "x|eq(any).1,2";
  QTest::newRow("bad field") << "filter"
                             << "a b->|eq.1";

  QTest::newRow("or without parens") << "or"
                                     << "a.eq.1";
  QTest::newRow("or unclosed") << "or"
                               << "(a.eq.1";
  QTest::newRow("or trailing") << "or"
                               << "(a.eq.1)x";
  // Inside a logic tree parentheses are structure, so a value holding them must be quoted. The
  // same characters are fine in a plain filter, which takes the rest of the text verbatim.
  QTest::newRow("or unquoted paren") << "or"
                                     << "(a.eq.x(y))";
  QTest::newRow("or missing op") << "or"
                                 << "(a.1)";

  QTest::newRow("order bad direction") << "order"
                                       << "a.up";
  QTest::newRow("order trailing comma") << "order"
                                        << "a,";
  QTest::newRow("limit negative") << "limit"
                                  << "-1";
  QTest::newRow("limit text") << "limit"
                              << "ten";
  QTest::newRow("columns empty item") << "columns"
                                      << "a,,b";
}

void TestUrlGrammar::rejected() {
  QFETCH(QString, kind);
  QFETCH(QString, input);
  try {
    std::string got = parse(kind, input);
    // Reached only if parse returned, and the description shows what the input was taken for.
    QFAIL(qPrintable("accepted as: " + QString::fromStdString(got)));
  } catch (const GrammarError& e) {
    // As PostgREST arranges a parse error: where in the message, what in the details.
    const QString message = QString(e.what());
    QVERIFY2(message.startsWith("failed to parse") ||
                 QRegularExpression(R"(^"failed to parse .*" \(line 1, column \d+\)$)").match(message).hasMatch(),
             qPrintable(message));
    QVERIFY(!e.details.empty());
    // The position belongs in the message alone, so the word "column" must not turn up in the
    // details.
    QVERIFY(!QString::fromStdString(e.details).contains("column"));
  }
}

// Nesting far beyond the limit must end in a GrammarError instead of using up the stack in
// recursion.
void TestUrlGrammar::depthIsBounded() {
  std::string select, logic;
  for (int i = 0; i < 10000; ++i) {
    select += "a(";
    logic += "and(";
  }
  QVERIFY_THROWS_EXCEPTION(GrammarError, parseSelect(select));
  // The extra "(" opens the outer group that parseLogic expects, so the parser gets as far as the
  // nested groups.
  QVERIFY_THROWS_EXCEPTION(GrammarError, parseLogic(false, false, "(" + logic));
  // Within the bound, nesting parses.
  std::string ok = "id";
  // Wraps from the inside out, so a kMaxDepth of 3 would give r1(r0(id)): two embeds around a
  // column. The numbers keep the relation names distinct.
  for (int i = 0; i < kMaxDepth - 1; ++i) ok = "r" + std::to_string(i) + "(" + ok + ")";
  // Counts the top-level list only: however deep the nesting, it is one item.
  QCOMPARE(parseSelect(ok).size(), std::size_t(1));
}

// Supplies main() with a core application and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestUrlGrammar)
#include "url_grammar_test.moc"
