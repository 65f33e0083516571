/*
 * Turns parsed URL parameters into the text of a SELECT plus its list of bound values.
 * parseQueryParams sorts the parameters, buildTree grows a Node tree from the select items,
 * applyScoped hangs filters, order and limits on that tree, and nodeBody renders it recursively.
 * That order matters: applyScoped finds embeds by walking nodes that buildTree must already have
 * made. SQL fragments and the parameter list grow together, so a placeholder number in a fragment
 * is a position in the shared PgParams. Nodes point into the schema cache and into the parsed
 * select items, so both must outlive the tree.
 */
#pragma once
// Turns the parsed URL of a REST request into SQL: the select tree resolved against the
// schema cache (relationships, columns), filters, logic trees, order and limits. Every
// identifier is checked against the catalogue and double-quoted; every value becomes a
// bound parameter. Catalogue errors are thrown as HttpError with the API's error body.
#include "../api_error.h"
#include "../router.h"
#include "grammar.h"
#include "schema_cache.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lb::rest {

using nlohmann::json;

// Being noreturn, it lets a caller use the child pointer right after the null check without
// another branch.
[[noreturn]] inline void failNotEmbedded(const std::string& name) {
  fail(ApiError::NotEmbedded, "'" + name + "' is not an embedded resource in this request", nullptr,
       "Verify that '" + name + "' is included in the 'select' query parameter.");
}

// Only whether an embed exists can be filtered on.
[[noreturn]] inline void failBadEmbedFilter(const std::string& name) {
  fail(ApiError::BadEmbedFilter, "Bad operator on the '" + name + "' embedded resource", nullptr,
       "Only is null or not is null filters are allowed on embedded resources");
}

// The pattern "ab*" becomes "ab%". A % or _ already in the value keeps its LIKE meaning, since
// only the asterisk is replaced.
inline std::string likePattern(std::string v) {
  std::replace(v.begin(), v.end(), '*', '%');
  return v;
}

// ---------------------------------------------------------------- request model

struct Node {
  // Borrowed from the schema cache. buildTree reads it on the node it is given, so the root needs
  // it set beforehand; children get theirs from the resolved relationship.
  const Table* table = nullptr;
  // Nested subqueries refer outward to their parent by this name, so two nodes on one path must
  // not share it: the inner one would hide the outer.
  std::string alias;         // SQL alias
  std::string key;           // output key of an embed
  std::string relationName;  // as written in select
  // How this node hangs on its parent: originColumns belong to the parent's table and
  // targetColumns to this node's, pairwise by index.
  Relationship rel;
  SelectItem::Join join = SelectItem::Join::Default;
  bool spread = false;
  bool hidden = false;     // empty embed: filtering only
  bool countOnly = false;  // `rel(count)`: how many rows, kept working with aggregates off
  struct Entry {
    // Points into the vector of items given to buildTree, so that vector must not be changed or
    // destroyed while the tree is in use.
    const SelectItem* item = nullptr;  // column or star
    Node* child = nullptr;
  };
  // The select list in the order written, columns and embeds mixed. An entry has either an item or
  // a child set, and the child is owned by the children vector.
  std::vector<Entry> entries;
  // Held through unique_ptr so that a node's address survives growth of the vector; entries and
  // the parent pointers of grandchildren rely on that.
  std::vector<std::unique_ptr<Node>> children;
  std::vector<Condition> filters;
  std::vector<LogicNode> logic;
  std::vector<OrderTerm> order;
  std::optional<std::int64_t> limit, offset;
  // 0 makes no demand. It is set by applyScoped and turned into EXISTS or NOT EXISTS on the
  // parent's rows by whereTerms.
  int nullFilter = 0;  // 1: must exist, -1: must not exist
  Node* parent = nullptr;

  // The output key is tried on all children before the relation name. With
  // select=a:users(*),users:people(*), the name "users" means the second embed, whose key it is,
  // and not the first, which was merely written that way. Returns null when neither matches.
  Node* child(const std::string& name) const {
    for (const auto& c : children)
      if (c->key == name) return c.get();
    for (const auto& c : children)
      if (c->relationName == name) return c.get();
    return nullptr;
  }
  bool mustExist() const { return join == SelectItem::Join::Inner || nullFilter == 1; }
};

// ---------------------------------------------------------------- SQL building

class Builder {
 public:
  // Both are kept as references, so the cache and the parameter list must live as long as the
  // builder.
  Builder(const SchemaCache& cache, PgParams& params) : m_cache(cache), m_params(params) {}

  // The value is appended first, so the size is its 1-based number: with two values bound, the
  // next gets $3. A fragment that has called this must end up in the statement, because PostgreSQL
  // cannot infer the type of a parameter that is never mentioned.
  std::string param(std::optional<std::string> v) {
    m_params.push_back(std::move(v));
    return "$" + std::to_string(m_params.size());
  }
  // One counter serves the whole builder, giving _lb_1, _lb_2 and so on, so tables, junctions and
  // laterals of one statement cannot collide.
  std::string nextAlias() { return "_lb_" + std::to_string(m_alias++); }

  const Table& tableOf(const Node& n) const { return *n.table; }
  // Has to be called before buildTree, which is where a select item with an aggregate is refused.
  void enableAggregates(bool on) { m_aggregates = on; }

  // The key a column item answers under: its alias, else its aggregate's or its own name.
  static std::string itemKey(const SelectItem& it) {
    if (!it.alias.empty()) return it.alias;
    return it.hasAggregate() ? it.aggregate : it.field.outputName();
  }

  // A function taking the table's row, read like a column (a computed field); null when
  // `name` names none.
  const Function* computedField(const Table& t, const std::string& name) const {
    for (const Function* f : m_cache.functions(t.schema, name)) {
      // Only a function of exactly one argument that answers a single value can stand where a
      // column does; a set or void result would not fit in a select list or a filter.
      if (f->inputs.size() != 1 || f->returnsSet || f->returnsVoid()) continue;
      const std::string& type = f->inputs[0].type;
      // The catalogue's type text may name the row type bare, with its schema, or with both parts
      // quoted, so the three spellings are compared.
      if (type == t.name || type == t.schema + "." + t.name || type == quoteIdent(t.schema) + "." + quoteIdent(t.name))
        return f;
    }
    return nullptr;
  }

  // The name PostgREST gives a node in its SQL, which its errors show: the table's at the
  // root, with the embedding depth appended below it ("messages_1").
  static std::string sqlName(const Node& n) {
    int depth = 0;
    for (const Node* p = n.parent; p; p = p->parent) ++depth;
    return depth ? n.table->name + "_" + std::to_string(depth) : n.table->name;
  }

  // Accepts a real column or a computed field, and throws otherwise, so a misspelt name is
  // answered here and not by the database.
  void checkColumn(const Node& n, const std::string& name) const {
    if (!n.table->column(name) && !computedField(*n.table, name))
      fail(ApiError::UndefinedColumn, "column " + sqlName(n) + "." + name + " does not exist");
  }

  // Gives the SQL for a column, a computed field or a JSON path below either. Each call binds the
  // path's keys again, so calling it twice for one field yields two sets of parameters.
  std::string fieldExpr(const Node& n, const Field& f, bool checked = true) {
    if (checked) checkColumn(n, f.name);
    std::string e = quoteIdent(n.alias) + "." + quoteIdent(f.name);
    if (!n.table->column(f.name)) {
      // The row rebuilt as the table's type: the alias may name a page of its rows.
      if (const Function* fn = computedField(*n.table, f.name))
        e = quoteIdent(fn->schema) + "." + quoteIdent(fn->name) + "(CAST(ROW(" + quoteIdent(n.alias) + ".*) AS " +
            quoteIdent(n.table->schema) + "." + quoteIdent(n.table->name) + "))";
    }
    // The path data->owner->>name becomes "data"->$1::text->>$2::text after the alias. The cast to
    // text selects the operator that looks up a key, while an index is written as a plain integer
    // to select the one that looks up an array element. Going through stoi and back guarantees
    // that only a number reaches the SQL.
    for (const auto& s : f.path) {
      e += s.asText ? "->>" : "->";
      if (s.isIndex) e += std::to_string(std::stoi(s.key));
      else e += param(s.key) + "::text";
    }
    return e;
  }

  // Resolves `relation` (with hint) from `origin`, by the rules PostgREST applies: the target
  // table or view by name, or (no hint) a table's foreign key by its constraint or its single
  // column; a hint names the constraint, a single column of either side or the junction. A
  // table referencing itself has one key but two relationships: its name gives the children
  // (one-to-many, a hint then names the children's column), its column the parent.
  Relationship resolve(const Table& origin, const std::string& relation, const std::string& hint) {
    using Kind = Relationship::Kind;
    auto single = [](const std::vector<std::string>& cols, const std::string& name) {
      return cols.size() == 1 && cols[0] == name;
    };
    std::vector<Relationship> matches;
    for (const auto& r : m_cache.relationships(origin)) {
      const bool direct = r.kind != Kind::ManyToMany;
      const bool named = r.target->name == relation;
      // Both ends of the key are the same table, so the target's name alone would fit the parent
      // and the children relationship alike; the branch below tells them apart by kind.
      const bool isSelf = direct && r.fk && r.fk->from == r.fk->to;
      const bool targetIsView = r.target->kind == 'v' || r.target->kind == 'm';
      bool m;
      if (isSelf) {
        m = hint.empty() ? (named && r.kind == Kind::OneToMany) ||
                               (r.kind == Kind::ManyToOne && single(r.originColumns, relation))
                         : named && r.kind == Kind::OneToMany && single(r.targetColumns, hint);
      } else if (hint.empty()) {
        // Without a hint the relation may also be a constraint name or the origin's own key
        // column, for example user_id where that column alone forms the key. Those two forms are
        // not applied to views, which are reachable by their own name only.
        m = named || (direct && !targetIsView &&
                      ((r.fk && r.fk->name == relation) || single(r.originColumns, relation)));
      } else {
        // With a hint the relation must be the target's name; the hint then only narrows the
        // choice. For a many-to-many relationship it may name the junction or either of the
        // junction's two foreign keys.
        m = named && ((direct && r.fk && r.fk->name == hint) ||
                      (direct && (single(r.originColumns, hint) || single(r.targetColumns, hint))) ||
                      (!direct && ((r.junction && r.junction->name == hint) || (r.fk && r.fk->name == hint) ||
                                   (r.fkTarget && r.fkTarget->name == hint))));
      }
      if (m) matches.push_back(r);
    }
    if (matches.empty()) {
      std::string target = relation;
      fail(ApiError::RelationshipNotFound,
           "Could not find a relationship between '" + origin.name + "' and '" + target + "' in the schema cache",
           "Searched for a foreign key relationship between '" + origin.name + "' and '" + target +
               (hint.empty() ? "" : "' using the hint '" + hint) + "' in the schema '" + origin.schema +
               "', but no matches were found.");
    }
    // Nothing is picked by preference: two foreign keys from messages to users make a bare "users"
    // ambiguous, and the answer lists both so the client can repeat the request with a hint.
    if (matches.size() > 1) {
      json details = json::array();
      std::string hintText = "Try changing '" + relation + "' to one of the following: ";
      for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto& r = matches[i];
        // As PostgREST writes it: names without their schema, each with its columns.
        auto cols = [](const std::vector<std::string>& c) {
          std::string out;
          for (const auto& n : c) out += (out.empty() ? "" : ",") + n;
          return "(" + out + ")";
        };
        // A direct key reads like "fk_author using messages(author_id) and users(id)"; a
        // many-to-many one names the junction and the columns of both its keys.
        const std::string relText = r.kind == Relationship::Kind::ManyToMany
                                        ? r.junction->name + " using " + r.fk->name + cols(r.junctionOrigin) + " and " +
                                              r.fkTarget->name + cols(r.junctionTarget)
                                        : r.fk->name + " using " + origin.name + cols(r.originColumns) + " and " +
                                              r.target->name + cols(r.targetColumns);
        details.push_back({{"cardinality", r.cardinality()},
                           {"embedding", origin.name + " with " + r.target->name},
                           {"relationship", relText}});
        const std::string suggestion = "'" + relation + "!" + r.constraintName() + "'";
        // Two relationships can share a constraint name, so a suggestion already in the text is
        // not repeated.
        if (hintText.find(suggestion) == std::string::npos) hintText += (i ? ", " : "") + suggestion;
      }
      hintText += ". Find the desired relationship in the 'details' key.";
      fail(ApiError::AmbiguousRelationship,
           "Could not embed because more than one relationship was found for '" + origin.name + "' and '" + relation +
               "'",
           details, hintText);
    }
    return matches[0];
  }

  // Fills node from its select items and recurses into embeds. The node needs its table set, since
  // columns and relationships are checked against it. Hidden embeds get a node too, so that
  // filters can still address them.
  void buildTree(Node& node, const std::vector<SelectItem>& items, int depth) {
    for (const auto& item : items) {
      if (item.kind == SelectItem::Kind::Star || item.kind == SelectItem::Kind::Column) {
        if (item.hasAggregate() && !m_aggregates)
          fail(ApiError::AggregatesDisabled, "Use of aggregate functions is not allowed");
        // An empty name is an aggregate over whole rows, such as count(), and has no column to
        // check.
        if (item.kind == SelectItem::Kind::Column && !item.field.name.empty()) checkColumn(node, item.field.name);
        node.entries.push_back({&item, nullptr});
        continue;
      }
      auto child = std::make_unique<Node>();
      child->parent = &node;
      child->rel = resolve(*node.table, item.relation, item.hint);
      child->table = child->rel.target;
      child->alias = nextAlias();
      child->relationName = item.relation;
      child->key = item.alias.empty() ? item.relation : item.alias;
      // Two embeds under one key would answer an object with the key twice, one of them
      // lost by every JSON reader: refused, as the database refuses a name used twice.
      for (const auto& other : node.children)
        if (other->key == child->key)
          fail(ApiError::DuplicateAlias, "table name \"" + node.table->name + "_" + child->key +
                                             "_1\" specified more than once");
      child->join = item.join;
      child->spread = item.kind == SelectItem::Kind::Spread;
      // An embed written with empty parentheses adds no key to the output, yet its join type and
      // filters still decide which parent rows remain.
      child->hidden = item.children.empty();
      child->countOnly = isBareCount(*child->table, item.children);
      // A bare count skips this call, and with it both the aggregate check and the column check
      // that would refuse "count". Its entries stay empty.
      if (!child->countOnly) buildTree(*child, item.children, depth + 1);
      // The raw pointer is taken before the move on the next line; moving the unique_ptr leaves
      // the node where it is.
      node.entries.push_back({nullptr, child.get()});
      node.children.push_back(std::move(child));
    }
  }

  // `count` alone in an embed, where the table has no column of that name.
  static bool isBareCount(const Table& t, const std::vector<SelectItem>& items) {
    // A table with a real count column is excluded, so rel(count) then reads that column. An
    // alias, a cast or a JSON path also makes it an ordinary column item.
    if (items.size() != 1) return false;
    const SelectItem& i = items[0];
    return i.kind == SelectItem::Kind::Column && i.field.name == "count" && i.field.path.empty() && i.cast.empty() &&
           i.alias.empty() && !t.column("count");
  }

  std::string source(const Node& n) const { return quoteIdent(n.table->schema) + "." + quoteIdent(n.table->name); }

  // Ties a child's rows to the parent row in scope under parentAlias. For a key of two columns the
  // result is a pair of equalities joined by AND, matched by position, so the two column lists
  // must be equally long and in the same order.
  std::string joinCondition(const Node& child, const std::string& parentAlias) {
    const Relationship& r = child.rel;
    std::string out;
    if (r.kind == Relationship::Kind::ManyToMany) {
      std::string j = nextAlias();
      // The junction is tested with EXISTS and not joined, so two junction rows linking the same
      // pair do not make the child row appear twice.
      out = "EXISTS (SELECT 1 FROM " + quoteIdent(r.junction->schema) + "." + quoteIdent(r.junction->name) + " AS " +
            quoteIdent(j) + " WHERE ";
      for (std::size_t i = 0; i < r.junctionOrigin.size(); ++i)
        out += (i ? " AND " : "") + quoteIdent(j) + "." + quoteIdent(r.junctionOrigin[i]) + " = " +
               quoteIdent(parentAlias) + "." + quoteIdent(r.originColumns[i]);
      // These equalities start with AND because the loop above has already written the ones for
      // the origin side.
      for (std::size_t i = 0; i < r.junctionTarget.size(); ++i)
        out += " AND " + quoteIdent(j) + "." + quoteIdent(r.junctionTarget[i]) + " = " + quoteIdent(child.alias) + "." +
               quoteIdent(r.targetColumns[i]);
      return out + ")";
    }
    for (std::size_t i = 0; i < r.originColumns.size(); ++i)
      out += (i ? " AND " : "") + quoteIdent(child.alias) + "." + quoteIdent(r.targetColumns[i]) + " = " +
             quoteIdent(parentAlias) + "." + quoteIdent(r.originColumns[i]);
    return out;
  }

  // Renders one filter against node n. A name that matches an embed takes precedence over a column
  // of the same name, unless a JSON path follows it.
  std::string condition(const Node& n, const Condition& c) {
    // A condition naming an embed: `embed.is.null` or a column of an embed (inside or=).
    if (!c.embedPath.empty() || (c.field.path.empty() && n.child(c.field.name))) {
      const Node* target = &n;
      std::vector<std::string> path = c.embedPath;
      bool onEmbed = c.embedPath.empty();
      if (c.embedPath.empty()) path.push_back(c.field.name);
      std::vector<const Node*> chain;
      for (const auto& p : path) {
        const Node* next = target->child(p);
        if (!next) failNotEmbedded(p);
        chain.push_back(next);
        target = next;
      }
      if (onEmbed) {
        if (c.op != Op::Is || (c.value != "null" && c.value != "not_null")) failBadEmbedFilter(c.field.name);
        // Both spellings and the negation fold into one flag: not.is.null has value "null" with
        // negate set, so false != true gives true, and the embed must exist. Plain is.null gives
        // false and puts NOT in front.
        bool wantExists = (c.value == "not_null") != c.negate;
        return std::string(wantExists ? "" : "NOT ") + existsChain(n, chain, nullptr);
      }
      // The copy keeps negate, so the negation applies inside the EXISTS: it asks for a related
      // row that fails the test, not for the absence of one that passes. Clearing the path makes
      // the recursive call treat the field as belonging to the last embed.
      Condition inner = c;
      inner.embedPath.clear();
      return existsChain(n, chain, &inner);
    }
    std::string lhs = fieldExpr(n, c.field);
    std::string e = predicate(n, c, lhs);
    // SQL's three-valued logic holds here: where the column is null the comparison is null, and so
    // is its negation, so such a row passes neither.
    return c.negate ? "NOT (" + e + ")" : e;
  }

  // Nests one EXISTS per embed in the chain, each joined to the one before. For a chain a, b it
  // gives EXISTS (... a ... AND EXISTS (... b ... AND last)), with the closing brackets saved up
  // to the end. A null last tests existence only.
  std::string existsChain(const Node& from, const std::vector<const Node*>& chain, const Condition* last) {
    std::string out;
    std::string closing;
    std::string parentAlias = from.alias;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const Node* c = chain[i];
      out += "EXISTS (SELECT 1 FROM " + source(*c) + " AS " + quoteIdent(c->alias) + " WHERE " +
             joinCondition(*c, parentAlias);
      if (i + 1 < chain.size()) out += " AND ";
      closing += ")";
      parentAlias = c->alias;
    }
    if (last) out += " AND " + condition(*chain.back(), *last);
    return out + closing;
  }

  // lhs must come from fieldExpr for the same field; its path keys are then already bound, so each
  // return path has to write it.
  std::string predicate(const Node& n, const Condition& c, const std::string& lhs) {
    static const std::map<Op, const char*> simple = {{Op::Eq, "="},
                                                     {Op::Neq, "<>"},
                                                     {Op::Gt, ">"},
                                                     {Op::Gte, ">="},
                                                     {Op::Lt, "<"},
                                                     {Op::Lte, "<="},
                                                     {Op::Like, "LIKE"},
                                                     {Op::Ilike, "ILIKE"},
                                                     {Op::Match, "~"},
                                                     {Op::Imatch, "~*"},
                                                     {Op::Cs, "@>"},
                                                     {Op::Cd, "<@"},
                                                     {Op::Ov, "&&"},
                                                     {Op::Sl, "<<"},
                                                     {Op::Sr, ">>"},
                                                     {Op::Nxl, "&>"},  // does not extend to the left of
                                                     {Op::Nxr, "&<"},  // does not extend to the right of
                                                     {Op::Adj, "-|-"},
                                                     {Op::IsDistinct, "IS DISTINCT FROM"}};
    bool like = c.op == Op::Like || c.op == Op::Ilike;
    if (c.quantifier != Quantifier::None) {
      std::vector<std::string> items = c.list;
      // Each pattern is converted on its own, so a list of a* and b* becomes LIKE ANY over an
      // array of a% and b%, bound as one parameter.
      if (like)
        for (auto& i : items) i = likePattern(i);
      return lhs + " " + simple.at(c.op) + (c.quantifier == Quantifier::Any ? " ANY(" : " ALL(") +
             param(textArrayLiteral(items)) + ")";
    }
    switch (c.op) {
      case Op::In:
        // No value matches: false, with the column still written, since its JSON path's keys
        // are parameters already bound.
        if (c.list.empty()) return "(" + lhs + " IS NULL AND FALSE)";
        // The whole list travels as one array literal, so in.(1,2,3) uses a single parameter and
        // the SQL text is the same for a list of any length above zero.
        return lhs + " = ANY(" + param(textArrayLiteral(c.list)) + ")";
      case Op::Is:
        if (c.value == "null") return lhs + " IS NULL";
        if (c.value == "not_null") return lhs + " IS NOT NULL";
        if (c.value == "true") return lhs + " IS TRUE";
        if (c.value == "false") return lhs + " IS FALSE";
        return lhs + " IS UNKNOWN";
      case Op::Fts:
      case Op::Plfts:
      case Op::Phfts:
      case Op::Wfts: {
        const char* fn = c.op == Op::Fts     ? "to_tsquery"
                         : c.op == Op::Plfts ? "plainto_tsquery"
                         : c.op == Op::Phfts ? "phraseto_tsquery"
                                             : "websearch_to_tsquery";
        // The configuration is bound once and its placeholder text used in both calls, as in
        // to_tsvector($1::regconfig, x) @@ to_tsquery($1::regconfig, $2).
        std::string cfg = c.ftsConfig.empty() ? "" : param(c.ftsConfig) + "::regconfig, ";
        const Column* col = n.table->column(c.field.name);
        // A tsvector column is matched as it is, since it is already processed text; other types,
        // and values reached through a JSON path, are converted first.
        std::string doc =
            col && col->type == "tsvector" && c.field.path.empty() ? lhs : "to_tsvector(" + cfg + lhs + ")";
        return doc + " @@ " + fn + "(" + cfg + param(c.value) + ")";
      }
      default:
        break;
    }
    std::string v = like ? likePattern(c.value) : c.value;
    return lhs + " " + simple.at(c.op) + " " + param(v);
  }

  // The brackets around each group keep an OR intact when its result is joined by AND with other
  // terms: (a OR (b AND c)). A leaf applies its own negation in condition, a group applies it
  // here.
  std::string logic(const Node& n, const LogicNode& t) {
    if (t.isLeaf) return condition(n, t.condition);
    std::string out;
    for (std::size_t i = 0; i < t.children.size(); ++i)
      out += (i ? (t.isAnd ? " AND " : " OR ") : "") + logic(n, t.children[i]);
    out = "(" + out + ")";
    return t.negate ? "NOT " + out : out;
  }

  // Collects the conditions a row of n must meet. An embed's own filters normally narrow only the
  // embed; they reach the parent solely through the loop over children, when the embed is an inner
  // join or carries a null filter.
  std::vector<std::string> whereTerms(const Node& n) {
    std::vector<std::string> terms;
    for (const auto& f : n.filters) terms.push_back(condition(n, f));
    for (const auto& l : n.logic) terms.push_back(logic(n, l));
    for (const auto& c : n.children) {
      if (c->mustExist() || c->nullFilter == -1) {
        std::string inner =
            "SELECT 1 FROM " + source(*c) + " AS " + quoteIdent(c->alias) + " WHERE " + joinCondition(*c, n.alias);
        // The recursion carries the child's filters and demands into the EXISTS, so an inner embed
        // with status=eq.open keeps only parents that have an open child. With NOT, a parent stays
        // when no child passes them. Those filter values are bound again when the embed itself is
        // rendered.
        for (const auto& t : whereTerms(*c)) inner += " AND " + t;
        terms.push_back(std::string(c->nullFilter == -1 ? "NOT " : "") + "EXISTS (" + inner + ")");
      }
    }
    return terms;
  }

  static std::string joinTerms(const std::vector<std::string>& terms) {
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i) out += (i ? " AND " : "") + terms[i];
    return out;
  }

  // Returns the terms without the ORDER BY keywords, or an empty string when there are none. JSON
  // path keys in a term are bound anew on each call.
  std::string orderClause(const Node& n) {
    std::string out;
    for (const auto& t : n.order) {
      std::string e;
      if (!t.relation.empty()) {
        const Node* c = n.child(t.relation);
        if (!c) failNotEmbedded(t.relation);
        // Sorting a parent by a child needs one value per parent row, which a to-many embed cannot
        // give.
        if (!c->rel.toOne())
          fail(ApiError::RelatedOrderNotToOne, "A related order on '" + t.relation + "' is not possible",
               "'" + n.table->name + "' and '" + t.relation + "' do not form a many-to-one or one-to-one relationship");
        e = "(SELECT " + fieldExpr(*c, t.field) + " FROM " + source(*c) + " AS " + quoteIdent(c->alias) + " WHERE " +
            joinCondition(*c, n.alias) + " LIMIT 1)";
      } else {
        e = fieldExpr(n, t.field);
      }
      e += t.descending ? " DESC" : " ASC";
      // A column that cannot be null sorts the same either way; left out, the clause matches
      // the column's index, which then delivers the rows in order instead of a sort of all.
      const Column* col = t.relation.empty() && t.field.path.empty() ? n.table->column(t.field.name) : nullptr;
      // A computed field, a JSON path or a related column has no catalogue entry to rely on here,
      // so it counts as nullable and keeps the requested placement of nulls.
      const bool nullable = !col || !col->notNull;
      if (nullable && t.nulls == OrderTerm::Nulls::First) e += " NULLS FIRST";
      else if (nullable && t.nulls == OrderTerm::Nulls::Last) e += " NULLS LAST";
      out += (out.empty() ? "" : ", ") + e;
    }
    return out;
  }

  // The keys a node's rows carry, in order (a spread child's among them).
  static std::vector<std::string> outputNames(const Node& n) {
    // Must follow nodeBody's select list, because spreading refers to these names as columns of
    // the rendered subquery. Hidden embeds add nothing there and are left out here.
    std::vector<std::string> out;
    for (const auto& e : n.entries) {
      if (e.item && e.item->kind == SelectItem::Kind::Star) {
        for (const auto& col : n.table->columns) out.push_back(col.name);
      } else if (e.item) {
        out.push_back(itemKey(*e.item));
      } else if (!e.child->hidden) {
        if (!e.child->spread) out.push_back(e.child->key);
        else
          for (auto& name : outputNames(*e.child)) out.push_back(std::move(name));
      }
    }
    return out;
  }

  static bool hasComputedEmbeds(const Node& n) {
    for (const auto& c : n.children)
      if (!c->hidden) return true;
    return false;
  }

  // "SELECT <list> FROM <from> <laterals> WHERE ... ORDER ... LIMIT ..." for a node.
  std::string nodeBody(Node& n, const std::string& from, const std::vector<std::string>& extraWhere,
                       std::optional<std::int64_t> limit, std::optional<std::int64_t> offset, bool ownWhere = true) {
    // The pieces are collected separately because an entry can add to the list, the lateral joins
    // and the grouping at once. Fragments may be built in any order, as placeholders are numbered
    // and not positional.
    std::string list;
    std::string laterals;
    std::string groupBy;  // the plain columns, when another is aggregated
    bool grouped = false;
    auto add = [&](const std::string& s) { list += (list.empty() ? "" : ", ") + s; };
    auto groupOn = [&](const std::string& e) { groupBy += (groupBy.empty() ? "" : ", ") + e; };
    // Beside an aggregate, an embed is one more grouping key: as jsonb, which has equality.
    const bool aggregating = std::any_of(n.entries.begin(), n.entries.end(),
                                         [](const Node::Entry& e) { return e.item && e.item->hasAggregate(); });
    auto addEmbed = [&](const std::string& expr, const std::string& key) {
      if (!aggregating) return add(expr + " AS " + quoteIdent(key));
      const std::string keyed = "CAST(" + expr + " AS jsonb)";
      groupOn(keyed);
      add(keyed + " AS " + quoteIdent(key));
    };
    for (const auto& e : n.entries) {
      if (e.item) {
        const SelectItem& it = *e.item;
        if (it.kind == SelectItem::Kind::Star) {
          add(quoteIdent(n.alias) + ".*");
          continue;
        }
        // Left empty for an aggregate without a column, which becomes the asterisk in count(*)
        // below.
        std::string expr = it.field.name.empty() ? std::string() : fieldExpr(n, it.field);
        if (!it.cast.empty()) expr = "CAST(" + expr + " AS " + it.cast + ")";
        if (it.hasAggregate()) {
          grouped = true;
          // There are two casts at different places: the one above converts the value before it is
          // aggregated, the one below converts the aggregate's result.
          expr = it.aggregate + "(" + (expr.empty() ? "*" : expr) + ")";
          if (!it.aggregateCast.empty()) expr = "CAST(" + expr + " AS " + it.aggregateCast + ")";
        } else {
          // Plain columns are recorded whether or not an aggregate follows, since one may come
          // later in the list; without any, the recorded text goes unused.
          groupOn(expr);
        }
        add(expr + " AS " + quoteIdent(itemKey(it)));
        continue;
      }
      Node& c = *e.child;
      if (c.hidden) continue;
      // The join condition refers to the parent's alias, so the subquery built from it is
      // correlated and valid only inside the parent's SELECT.
      std::vector<std::string> where{joinCondition(c, n.alias)};
      if (c.spread) {
        std::string lat = nextAlias();
        std::string body;
        if (c.rel.toOne()) {
          body = nodeBody(c, source(c) + " AS " + quoteIdent(c.alias), where, 1, {});
        } else {
          // Spread of many rows: each of their keys becomes an array of its values, in the
          // rows' order, empty when there are none.
          std::string rows = nextAlias();
          for (const auto& name : outputNames(c))
            body += (body.empty() ? "SELECT " : ", ") + std::string("coalesce(json_agg(") + quoteIdent(rows) + "." +
                    quoteIdent(name) + "), '[]'::json)" + (aggregating ? "::jsonb" : "") + " AS " + quoteIdent(name);
          // An embed with no output names has nothing to spread, so no lateral join is written for
          // it.
          if (body.empty()) continue;
          body += " FROM (" + nodeBody(c, source(c) + " AS " + quoteIdent(c.alias), where, c.limit, c.offset) +
                  ") AS " + quoteIdent(rows);
        }
        // LEFT JOIN with ON TRUE keeps a parent without a related row, its spread columns being
        // null. Dropping such parents for an inner embed is left to whereTerms.
        laterals += " LEFT JOIN LATERAL (" + body + ") AS " + quoteIdent(lat) + " ON TRUE";
        add(quoteIdent(lat) + ".*");
        // The lateral's columns stand beside the aggregate, so each must be a grouping key. This
        // is why the arrays above are cast to jsonb, as json has no equality to group by.
        if (aggregating)
          for (const auto& name : outputNames(c)) groupOn(quoteIdent(lat) + "." + quoteIdent(name));
        continue;
      }
      std::string j = nextAlias();
      if (c.countOnly) {
        // Counts the rows of the rendered embed, so its filters, limit and offset apply. Three
        // matching rows of a to-many embed answer [{"count":3}]; a to-one embed answers the object
        // without the array.
        std::string count = "json_build_object('count', (SELECT count(*) FROM (" +
                            nodeBody(c, source(c) + " AS " + quoteIdent(c.alias), where, c.limit, c.offset) +
                            ") AS " + j + "))";
        addEmbed(c.rel.toOne() ? count : "json_build_array(" + count + ")", c.key);
        continue;
      }
      // A to-one embed is a scalar subquery and becomes null when no row matches, while a to-many
      // one falls back to an empty array, because json_agg over no rows gives null.
      if (c.rel.toOne()) {
        addEmbed("(SELECT row_to_json(" + j + ") FROM (" +
                     nodeBody(c, source(c) + " AS " + quoteIdent(c.alias), where, 1, {}) + ") AS " + j + ")",
                 c.key);
      } else {
        addEmbed("coalesce((SELECT json_agg(" + j + ") FROM (" +
                     nodeBody(c, source(c) + " AS " + quoteIdent(c.alias), where, c.limit, c.offset) + ") AS " + j +
                     "), '[]'::json)",
                 c.key);
      }
    }
    if (list.empty()) list = "NULL";  // a count's rows: only how many
    std::vector<std::string> terms = extraWhere;
    // With ownWhere false only extraWhere restricts the rows; the node's filters and its demands
    // on embeds are both left out.
    if (ownWhere)
      for (auto& t : whereTerms(n)) terms.push_back(t);
    std::string where = terms.empty() ? "" : " WHERE " + joinTerms(terms);
    // An aggregate with no plain column beside it gets no GROUP BY and so answers one row even
    // over an empty table.
    if (grouped && !groupBy.empty()) where += " GROUP BY " + groupBy;
    std::string order = orderClause(n);
    std::string window;
    if (limit) window += " LIMIT " + std::to_string(*limit);
    if (offset && *offset > 0) window += " OFFSET " + std::to_string(*offset);
    // With embeds, the page of base rows is cut first: PostgreSQL would otherwise compute every
    // embed of each row it skips, so a page deep into a table would cost as much as all before it.
    const bool paged = (limit && *limit > 1) || (offset && *offset > 0);
    // Grouped queries are excluded because their limit counts groups; cutting base rows first
    // would aggregate over only part of the table.
    if (paged && hasComputedEmbeds(n) && !grouped) {
      // The page takes over the node's own alias, so the list and laterals, already written
      // against that name, work unchanged on the outer level. Filters, order and window apply
      // inside.
      std::string page = "SELECT " + quoteIdent(n.alias) + ".* FROM " + from + where +
                         (order.empty() ? "" : " ORDER BY " + order) + window;
      std::string sql = "SELECT " + list + " FROM (" + page + ") AS " + quoteIdent(n.alias) + laterals;
      // SQL does not promise that a subquery's order survives into the outer query, so the page is
      // sorted again.
      if (!order.empty()) sql += " ORDER BY " + orderClause(n);
      return sql;
    }
    std::string sql = "SELECT " + list + " FROM " + from + laterals + where;
    if (!order.empty()) sql += " ORDER BY " + order;
    return sql + window;
  }

 private:
  const SchemaCache& m_cache;
  PgParams& m_params;
  int m_alias = 1;
  bool m_aggregates = false;
};

struct ParsedQuery {
  std::vector<SelectItem> select;
  bool hasSelect = false;
  // Unset means the parameter was not given, which differs from a list that was given.
  std::optional<std::vector<std::string>> columns;
  std::optional<std::vector<std::string>> onConflict;
  struct Scoped {
    // The embeds to walk from the root, by key or relation name; empty for the root itself.
    std::vector<std::string> path;
    QueryKey key;
    std::string value;
  };
  std::vector<Scoped> scoped;  // filters, logic, order, limit, offset
  std::vector<std::pair<std::string, std::string>> rpcArgs;
};

// Sorts the parameters without looking at any table. isRpcArg tells which unscoped names are
// function arguments; an empty function turns that off, and those names stay filters. A repeated
// select, columns or on_conflict replaces the earlier one.
inline ParsedQuery parseQueryParams(const std::vector<std::pair<std::string, std::string>>& params,
                                    const std::function<bool(const std::string&)>& isRpcArg) {
  ParsedQuery q;
  for (const auto& [k, v] : params) {
    QueryKey key = classifyKey(k);
    switch (key.kind) {
      case QueryKey::Kind::Select:
        q.select = parseSelect(v);
        q.hasSelect = true;
        break;
      case QueryKey::Kind::Columns:
        q.columns = parseColumnList(v);
        break;
      case QueryKey::Kind::OnConflict:
        q.onConflict = parseColumnList(v);
        break;
      default:
        // Only a key without an embed path can be an argument. Its value is stored raw, so it is
        // not parsed as an operator and operand as a filter would be.
        if (key.kind == QueryKey::Kind::Filter && key.embedPath.empty() && isRpcArg && isRpcArg(key.column)) {
          q.rpcArgs.emplace_back(k, v);
          break;
        }
        q.scoped.push_back({key.embedPath, key, v});
    }
  }
  // No select at all means all columns of the root and no embeds.
  if (!q.hasSelect) {
    SelectItem star;
    star.kind = SelectItem::Kind::Star;
    q.select = {star};
  }
  return q;
}

// Attaches filters/order/limit to the nodes of the tree; returns whether the root got a filter.
inline bool applyScoped(Node& root, ParsedQuery& q) {
  bool rootFiltered = false;
  // Entries are applied in URL order: a repeated order, limit or offset on one node replaces the
  // earlier one, while filters and logic groups add up and must all hold.
  for (auto& s : q.scoped) {
    Node* n = &root;
    for (const auto& p : s.path) {
      Node* c = n->child(p);
      if (!c) failNotEmbedded(p);
      n = c;
    }
    switch (s.key.kind) {
      case QueryKey::Kind::Order:
        n->order = parseOrder(s.value);
        break;
      case QueryKey::Kind::Limit:
        n->limit = parseNonNegative(s.value, "limit");
        break;
      case QueryKey::Kind::Offset:
        n->offset = parseNonNegative(s.value, "offset");
        break;
      case QueryKey::Kind::Logic:
        n->logic.push_back(parseLogic(s.key.isAnd, s.key.negate, s.value));
        // Only conditions reached with an empty path count. A filter on an embed's column leaves
        // the result false, as do order, limit and offset.
        rootFiltered = rootFiltered || n == &root;
        break;
      default: {
        Condition c = parseFilter(s.key.column, s.value);
        // `embed=is.null` / `embed=not.is.null` on a child of n.
        if (c.field.path.empty() && n->child(c.field.name)) {
          Node* child = n->child(c.field.name);
          if (c.op != Op::Is || (c.value != "null" && c.value != "not_null")) failBadEmbedFilter(c.field.name);
          bool exists = (c.value == "not_null") != c.negate;
          // Stored on the child but rendered by the parent's whereTerms, so it selects parent
          // rows. It also counts as a root filter below when the parent is the root.
          child->nullFilter = exists ? 1 : -1;
        } else {
          n->filters.push_back(std::move(c));
        }
        rootFiltered = rootFiltered || n == &root;
      }
    }
  }
  return rootFiltered;
}

}  // namespace lb::rest
