/*
 * Turns the text of REST query parameters into select items, conditions, logic trees and order
 * terms by recursive descent. The parsers for select, fields, filters, logic, order and column
 * lists put a Cursor over their text and pass it by reference to helpers, which share its position
 * and leave it just past what they read. The outermost parser then checks that nothing is left
 * over. Malformed text throws GrammarError, so a caller gets a whole result or none. classifyKey
 * and parseNonNegative scan their text directly, and classifyKey takes a key it does not recognise
 * as a filter.
 */
#include "grammar.h"

#include <cctype>

namespace lb::rest {

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 name passes byte by byte without being
// decoded. The unsigned cast is needed because isalnum is undefined for negative values. A space
// counts too, which is why names are trimmed once read.
bool isNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == ' ' || u >= 0x80;
}

std::string quoteForMessage(char c) { return std::string("\"") + c + "\""; }

// A read position over text it does not own: the text must outlive the cursor. The position never
// passes the end, which keeps the substr calls on the rest of the text from throwing. Callers that
// move it with setPos first look at the character they skip.
class Cursor {
 public:
  Cursor(std::string_view text, std::string message) : m_text(text), m_message(std::move(message)) {}

  bool atEnd() const { return m_pos >= m_text.size(); }
  // Past the end this gives NUL, so callers can compare the next character without a bounds check
  // of their own.
  char peek(std::size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }
  bool startsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
  bool consume(std::string_view s) {
    if (!startsWith(s)) return false;
    m_pos += s.size();
    return true;
  }
  // The position moves only on a match, so the error column points at the offending character.
  // `what` completes the phrase "expecting ...".
  void expect(char c, std::string_view what) {
    if (peek() != c) fail(std::string("expecting ") + std::string(what));
    ++m_pos;
  }
  void skipSpaces() {
    while (peek() == ' ') ++m_pos;
  }
  std::size_t pos() const { return m_pos; }
  void setPos(std::size_t p) { m_pos = p; }
  std::string_view rest() const { return m_text.substr(m_pos); }

  [[noreturn]] void fail(const std::string& expecting) const {
    // Arranged as PostgREST's parser reports: where in `message`, what in `details`.
    std::string unexpected = atEnd() ? std::string("end of input") : quoteForMessage(peek());
    // The column counts bytes from 1. For select `a,,b` the second comma sits at position 2, which
    // gives column 3 and the details `unexpected "," expecting field name`.
    throw GrammarError("\"" + m_message + "\" (line 1, column " + std::to_string(m_pos + 1) + ")",
                       "unexpected " + unexpected + " " + expecting);
  }

  // "..." with \" and \\ escapes.
  std::string quoted() {
    expect('"', "\"");
    std::string out;
    while (true) {
      if (atEnd()) fail("expecting closing quote");
      char c = m_text[m_pos++];
      if (c == '"') break;
      // The character after a backslash is taken as it is, whichever it is, so `\n` gives the
      // letter n. A backslash at the very end is kept as text, and the next round then fails for
      // want of a closing quote.
      if (c == '\\' && !atEnd()) {
        out += m_text[m_pos++];
        continue;
      }
      out += c;
    }
    return out;
  }

  // An identifier: quoted, or name characters with single dashes not followed by '>'.
  std::string name(std::string_view what = "field name") {
    skipSpaces();
    if (peek() == '"') return quoted();
    std::string out;
    while (!atEnd()) {
      char c = peek();
      if (isNameChar(c)) {
        out += c;
        ++m_pos;
      } else if (c == '-' && peek(1) != '>' && !out.empty() && isNameChar(peek(1))) {
        // A dash belongs to the name only between two name characters: `a-b` is one name, while
        // `a->b` stops at `a` and leaves the arrow to jsonPathAt.
        out += c;
        ++m_pos;
      } else {
        break;
      }
    }
    // Spaces inside stay and those at the end go: `first name ,x` gives `first name`. A quoted
    // name has returned before this and keeps its spaces.
    std::string t = trimmed(out);
    if (t.empty()) fail("expecting " + std::string(what));
    return t;
  }

  static std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
  }

 private:
  std::string_view m_text;
  std::string m_message;
  std::size_t m_pos = 0;
};

// At most nine characters, sign included, count as an index, so the number fits 32 bits. `-1` is
// an index; `-` alone and a ten-digit key are not.
bool isIntegerKey(const std::string& key) {
  std::size_t i = key.size() > 1 && key[0] == '-' ? 1 : 0;
  if (i >= key.size()) return false;
  for (; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return key.size() < 10;
}

// Reads zero or more arrow steps. `data->items->0->>name` after the field `data` gives `items`,
// the index `0`, and `name` as text.
void jsonPathAt(Cursor& c, Field& f) {
  while (c.startsWith("->")) {
    JsonStep step;
    // The longer arrow is tried first because `->` is also the start of `->>`.
    if (c.consume("->>")) step.asText = true;
    else c.consume("->");
    // A quoted key leaves isIndex false, so `->"0"` means the object key 0 and `->0` the array
    // index.
    if (c.peek() == '"') {
      step.key = c.quoted();
    } else {
      std::string key;
      // A leading minus is taken here so that `->-1` can be read. A minus with nothing after it is
      // refused below.
      if (c.peek() == '-') {
        key += '-';
        c.setPos(c.pos() + 1);
      }
      // A dash followed by `>` starts the next arrow and ends this key.
      while (!c.atEnd() && (isNameChar(c.peek()) || (c.peek() == '-' && c.peek(1) != '>')))
        key += c.peek(), c.setPos(c.pos() + 1);
      key = Cursor::trimmed(key);
      if (key.empty() || key == "-") c.fail("expecting a JSON key or array index");
      step.key = key;
      step.isIndex = isIntegerKey(key);
    }
    f.path.push_back(std::move(step));
  }
}

Field fieldAt(Cursor& c) {
  Field f;
  f.name = c.name();
  jsonPathAt(c, f);
  return f;
}

// Only letters, digits, underscores and one trailing `[]` can get into a type name. Other text,
// such as the `(10)` of `varchar(10)`, stays unread and makes the caller fail.
std::string castAt(Cursor& c) {
  std::string t;
  while (!c.atEnd() && (std::isalnum(static_cast<unsigned char>(c.peek())) || c.peek() == '_'))
    t += c.peek(), c.setPos(c.pos() + 1);
  if (t.empty()) c.fail("expecting a type name");
  if (c.consume("[]")) t += "[]";
  return t;
}

// `::type` after an aggregate casts its result.
void aggregateCastAt(Cursor& c, SelectItem& item) {
  c.skipSpaces();
  if (c.consume("::")) {
    item.aggregateCast = castAt(c);
    c.skipSpaces();
  }
}

// Declared ahead because an embed's item reads a list, and a list reads items.
std::vector<SelectItem> selectListAt(Cursor& c, int depth, bool nested);

// The first name alone does not tell a column from an embed; the character after it decides. `!`
// or `(` makes it an embed or spread, and anything else a column with an optional path, cast and
// aggregate.
SelectItem selectItemAt(Cursor& c, int depth) {
  c.skipSpaces();
  SelectItem item;
  if (c.consume("*")) {
    item.kind = SelectItem::Kind::Star;
    return item;
  }
  bool spread = c.consume("...");
  std::string first = c.name();
  c.skipSpaces();
  // One colon ends an alias and two start a cast: `a:b::text` is column b, aliased a, cast to
  // text. The dots of a spread may stand before the name or after the alias.
  if (!spread && c.peek() == ':' && c.peek(1) != ':') {
    c.setPos(c.pos() + 1);
    item.alias = first;
    c.skipSpaces();
    spread = c.consume("...");
    first = c.name();
  }
  c.skipSpaces();
  if (c.peek() == '!' || c.peek() == '(') {
    item.kind = spread ? SelectItem::Kind::Spread : SelectItem::Kind::Embed;
    item.relation = first;
    // The join words and the hint may come in either order. `inner` and `left` are read as joins,
    // so a relationship with one of those names cannot serve as a hint.
    while (c.consume("!")) {
      std::string word = c.name("relationship hint");
      if (word == "inner") item.join = SelectItem::Join::Inner;
      else if (word == "left") item.join = SelectItem::Join::Left;
      else if (item.hint.empty()) item.hint = word;
      else c.fail("expecting \"(\": only one hint is allowed");
    }
    c.expect('(', "\"(\"");
    // Bounds the recursion for hostile or mistaken input: top-level items have depth 0, so 32
    // embeds may nest and the next one is refused.
    if (depth + 1 > kMaxDepth) c.fail("expecting fewer nested embeds (at most " + std::to_string(kMaxDepth) + ")");
    c.skipSpaces();
    if (c.peek() == ')') {
      // Only a bare `count()` is the aggregate, with or without an alias. With a hint, a join word
      // or spread dots it stays an embed of a relation named count, with no children.
      if (item.relation == "count" && item.hint.empty() && !spread && item.join == SelectItem::Join::Default) {
        // `count()`: how many rows (per group of the other columns).
        c.expect(')', "\")\"");
        item.kind = SelectItem::Kind::Column;
        item.relation.clear();
        item.aggregate = "count";
        aggregateCastAt(c, item);
        return item;
      }
    } else {
      item.children = selectListAt(c, depth + 1, true);
    }
    c.expect(')', "\",\" or \")\"");
    return item;
  }
  if (spread) c.fail("expecting \"(\" after a spread relation");
  // Plain column with optional JSON path and cast.
  item.kind = SelectItem::Kind::Column;
  item.field.name = first;
  jsonPathAt(c, item.field);
  c.skipSpaces();
  // This cast applies to the column before it is aggregated and the later one to the result:
  // `price::int.sum()::text` fills cast with int and aggregateCast with text.
  if (c.consume("::")) {
    item.cast = castAt(c);
    c.skipSpaces();
  }
  if (c.peek() == '.') {
    std::string_view r = c.rest().substr(1);
    // The parentheses are part of the match. For `.sum()` the cursor moves 1 + 3 + 2 = 6
    // characters. An unknown suffix is left at its dot, where selectListAt refuses it.
    for (std::string_view agg : {"sum", "avg", "min", "max", "count"})
      if (r.substr(0, agg.size()) == agg && r.substr(agg.size(), 2) == "()") {
        c.setPos(c.pos() + 1 + agg.size() + 2);
        item.aggregate = std::string(agg);
        aggregateCastAt(c, item);
        break;
      }
  }
  return item;
}

// A nested list stops at its `)` without taking it, since selectItemAt expects it there. A comma
// demands another item, so `a,` fails.
std::vector<SelectItem> selectListAt(Cursor& c, int depth, bool nested) {
  std::vector<SelectItem> items;
  while (true) {
    items.push_back(selectItemAt(c, depth));
    c.skipSpaces();
    if (c.consume(",")) continue;
    if (nested && c.peek() == ')') return items;
    if (!nested && c.atEnd()) return items;
    c.fail(nested ? "expecting \",\" or \")\"" : "expecting \",\" or end of input");
  }
}

struct OpInfo {
  const char* name;
  Op op;
};
// Words are compared whole, so `gt` and `gte` may stand in either order. The table serves both
// directions: an Op without a row here cannot be written in a filter, and opName gives "?" for it.
const OpInfo kOps[] = {
    {"eq", Op::Eq},       {"neq", Op::Neq},       {"gte", Op::Gte},     {"gt", Op::Gt},
    {"lte", Op::Lte},     {"lt", Op::Lt},         {"like", Op::Like},   {"ilike", Op::Ilike},
    {"match", Op::Match}, {"imatch", Op::Imatch}, {"in", Op::In},       {"isdistinct", Op::IsDistinct},
    {"is", Op::Is},       {"cs", Op::Cs},         {"cd", Op::Cd},       {"ov", Op::Ov},
    {"sl", Op::Sl},       {"sr", Op::Sr},         {"nxl", Op::Nxl},     {"nxr", Op::Nxr},
    {"adj", Op::Adj},     {"fts", Op::Fts},       {"plfts", Op::Plfts}, {"phfts", Op::Phfts},
    {"wfts", Op::Wfts},
};

std::optional<Op> opFromWord(std::string_view w) {
  for (const auto& o : kOps)
    if (w == o.name) return o.op;
  return std::nullopt;
}

// The operators that may take `(any)` or `(all)`; on the others operationAt refuses them.
bool quantifiable(Op op) {
  switch (op) {
    case Op::Eq:
    case Op::Neq:
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte:
    case Op::Like:
    case Op::Ilike:
    case Op::Match:
    case Op::Imatch:
      return true;
    default:
      return false;
  }
}

bool isFts(Op op) { return op == Op::Fts || op == Op::Plfts || op == Op::Phfts || op == Op::Wfts; }

// Parses "{a,b,"c,d"}" or "(a,b)" element lists.
std::vector<std::string> listElements(Cursor& c, char open, char close) {
  c.expect(open, std::string("\"") + open + "\"");
  std::vector<std::string> out;
  // `{}` holds no elements, while `{""}` holds one empty string, and so does the end of `{a,}`.
  // Unquoted elements keep their spaces.
  if (c.consume(std::string_view(&close, 1))) return out;
  while (true) {
    std::string el;
    if (c.peek() == '"') {
      el = c.quoted();
    } else {
      while (!c.atEnd() && c.peek() != ',' && c.peek() != close && c.peek() != open)
        el += c.peek(), c.setPos(c.pos() + 1);
    }
    out.push_back(el);
    if (c.consume(",")) continue;
    c.expect(close, std::string("\",\" or \"") + close + "\"");
    return out;
  }
}

// Reads "op.value" (after the field). `inTree` selects the logic-tree value rules.
void operationAt(Cursor& c, Condition& cond, bool inTree) {
  // One `not.` at most is taken here; a second one is read as an operator word and refused.
  if (c.startsWith("not.")) {
    c.consume("not.");
    cond.negate = true;
  }
  std::string word;
  while (!c.atEnd() && std::isalpha(static_cast<unsigned char>(c.peek()))) word += c.peek(), c.setPos(c.pos() + 1);
  auto op = opFromWord(word);
  if (!op) c.fail("expecting an operator (eq, gt, in, is, like...)");
  cond.op = *op;
  // The parentheses mean different things by operator: `fts(english).cat` sets a configuration,
  // `eq(any).{1,2}` a quantifier. An operator that takes neither fails here.
  if (c.peek() == '(') {
    c.setPos(c.pos() + 1);
    std::string inside;
    while (!c.atEnd() && c.peek() != ')') inside += c.peek(), c.setPos(c.pos() + 1);
    c.expect(')', "\")\"");
    if (isFts(*op)) {
      if (inside.empty()) c.fail("expecting a text search configuration");
      // The configuration name is held to letters, digits and underscores, so quotes and dots
      // cannot get into ftsConfig.
      for (char ch : inside)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
          c.fail("expecting a text search configuration name");
      cond.ftsConfig = inside;
    } else if (quantifiable(*op) && (inside == "any" || inside == "all")) {
      cond.quantifier = inside == "any" ? Quantifier::Any : Quantifier::All;
    } else {
      c.fail("expecting \"(any)\" or \"(all)\"");
    }
  }
  c.expect('.', "\".\" after the operator");

  // `in` and the quantified operators fill list and leave value empty. What follows the closing
  // bracket is for the caller to check.
  if (cond.op == Op::In) {
    cond.list = listElements(c, '(', ')');
    return;
  }
  if (cond.quantifier != Quantifier::None) {
    cond.list = listElements(c, '{', '}');
    return;
  }
  std::string value;
  // Outside a tree the rest of the text is the value, with its commas, parentheses and quotes:
  // `eq."a"` compares with the quotes included.
  if (!inTree) {
    value = std::string(c.rest());
    c.setPos(c.pos() + value.size());
  } else if (c.peek() == '"') {
    value = c.quoted();
  } else {
    // In a tree a comma or `)` ends the value, except inside braces: `tags.cs.{a,b}` keeps its
    // comma. An unquoted `(` is refused because its `)` would be taken for the end of the tree.
    int braces = 0;
    while (!c.atEnd()) {
      char ch = c.peek();
      if (ch == '{') ++braces;
      else if (ch == '}') --braces;
      else if (braces <= 0 && (ch == ',' || ch == ')')) break;
      else if (braces <= 0 && ch == '(') c.fail("expecting a double-quoted value (it contains \"(\")");
      value += ch;
      c.setPos(c.pos() + 1);
    }
  }
  // The word is matched without regard to case and stored in lower case, so later code meets one
  // of five spellings.
  if (cond.op == Op::Is) {
    std::string lower;
    for (char ch : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower != "null" && lower != "true" && lower != "false" && lower != "unknown" && lower != "not_null")
      throw GrammarError("\"failed to parse filter (is." + value + ")\" (line 1, column 4)",
                         "unexpected \"" + value + "\" expecting null, not_null, true, false or unknown");
    value = lower;
  }
  cond.value = std::move(value);
}

LogicNode logicAt(Cursor& c, bool isAnd, bool negate, int depth);

LogicNode conditionOrTreeAt(Cursor& c, int depth) {
  // Nested tree?
  std::size_t save = c.pos();
  // `not.` is given back when no tree follows, since it may be a column called not: `not.eq.1` is
  // then read as that field.
  bool neg = c.consume("not.");
  if (c.startsWith("and(") || c.startsWith("or(")) {
    bool isAnd = c.consume("and");
    if (!isAnd) c.consume("or");
    return logicAt(c, isAnd, neg, depth + 1);
  }
  c.setPos(save);
  LogicNode leaf;
  leaf.isLeaf = true;
  Condition& cond = leaf.condition;
  // field[.field...].[not.]op.value — words before the operator form the embed path.
  std::vector<Field> parts;
  parts.push_back(fieldAt(c));
  // Each word is looked at before it is taken. In `orders.total.gt.5`, `total` is no operator and
  // becomes a field, `gt` before a dot ends the loop: embedPath is `orders` and the field `total`.
  // A column named like an operator must be quoted to be read as one after an embed.
  while (true) {
    c.expect('.', "\".\"");
    std::size_t p = c.pos();
    std::string word;
    while (!c.atEnd() && std::isalpha(static_cast<unsigned char>(c.peek()))) word += c.peek(), c.setPos(c.pos() + 1);
    c.setPos(p);
    bool looksLikeOp =
        (word == "not" && c.rest().substr(3, 1) == ".") ||
        (opFromWord(word) && (c.rest().substr(word.size(), 1) == "." || c.rest().substr(word.size(), 1) == "("));
    if (looksLikeOp) break;
    parts.push_back(fieldAt(c));
  }
  // Only the last part may carry a JSON path, because the ones before it name embeds.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!parts[i].path.empty()) c.fail("expecting an embedded resource name before \".\"");
    cond.embedPath.push_back(parts[i].name);
  }
  cond.field = parts.back();
  operationAt(c, cond, true);
  return leaf;
}

// The cursor must stand on the opening parenthesis, with the `and` or `or` already taken. At least
// one child is needed, so `()` fails. The root has depth 0 and trees may nest 32 deep below it.
LogicNode logicAt(Cursor& c, bool isAnd, bool negate, int depth) {
  if (depth > kMaxDepth) c.fail("expecting fewer nested logic trees (at most " + std::to_string(kMaxDepth) + ")");
  LogicNode node;
  node.isAnd = isAnd;
  node.negate = negate;
  c.expect('(', "\"(\"");
  while (true) {
    node.children.push_back(conditionOrTreeAt(c, depth));
    if (c.consume(",")) continue;
    c.expect(')', "\",\" or \")\"");
    return node;
  }
}

}  // namespace

std::vector<SelectItem> parseSelect(std::string_view text) {
  Cursor c(text, "failed to parse select parameter (" + std::string(text) + ")");
  // An empty select means `*`; the list parser would demand a name here.
  if (text.empty()) {
    SelectItem star;
    star.kind = SelectItem::Kind::Star;
    return {star};
  }
  return selectListAt(c, 0, false);
}

Field parseField(std::string_view text) {
  Cursor c(text, "failed to parse filter (" + std::string(text) + ")");
  Field f = fieldAt(c);
  // The text must be one field only: `a.b` is refused, so an embed path has to be split off
  // beforehand.
  if (!c.atEnd()) c.fail("expecting \"->\" or end of field");
  return f;
}

// Field and value have separate cursors, so an error quotes the half that failed. `age` with
// `not.gte.18` gives a negated Gte with the value `18`.
Condition parseFilter(std::string_view fieldText, std::string_view value) {
  Condition cond;
  cond.field = parseField(fieldText);
  Cursor c(value, "failed to parse filter (" + std::string(value) + ")");
  operationAt(c, cond, false);
  if (!c.atEnd()) c.fail("expecting end of input");
  return cond;
}

// The value starts with its parenthesis, as in `(a.eq.1,b.gt.2)`; the operator and its negation
// come from the key.
LogicNode parseLogic(bool isAnd, bool negate, std::string_view value) {
  Cursor c(value, "failed to parse logic tree (" + std::string(value) + ")");
  LogicNode node = logicAt(c, isAnd, negate, 0);
  if (!c.atEnd()) c.fail("expecting end of input");
  return node;
}

std::vector<OrderTerm> parseOrder(std::string_view text) {
  Cursor c(text, "failed to parse order (" + std::string(text) + ")");
  std::vector<OrderTerm> out;
  while (true) {
    OrderTerm t;
    Field f = fieldAt(c);
    // `relation(column)` orders by an embed's column; the word before the parenthesis names a
    // relation and so cannot have a JSON path.
    if (c.peek() == '(') {
      if (!f.path.empty()) c.fail("expecting \".\" or \",\"");
      c.setPos(c.pos() + 1);
      t.relation = f.name;
      t.field = fieldAt(c);
      c.expect(')', "\")\"");
    } else {
      t.field = std::move(f);
    }
    // Direction and nulls placement are both optional and come in either order. A third modifier
    // leaves its dot unread and fails below, as does a longer word such as `ascx`.
    for (int i = 0; i < 2 && c.peek() == '.'; ++i) {
      c.setPos(c.pos() + 1);
      if (c.consume("asc")) t.descending = false;
      else if (c.consume("desc")) t.descending = true;
      else if (c.consume("nullsfirst")) t.nulls = OrderTerm::Nulls::First;
      else if (c.consume("nullslast")) t.nulls = OrderTerm::Nulls::Last;
      else c.fail("expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"");
    }
    out.push_back(std::move(t));
    if (c.consume(",")) continue;
    if (!c.atEnd()) c.fail("expecting \",\" or end of input");
    return out;
  }
}

// Plain names only: a JSON path stops at its arrow and is refused.
std::vector<std::string> parseColumnList(std::string_view text) {
  Cursor c(text, "failed to parse columns parameter (" + std::string(text) + ")");
  std::vector<std::string> out;
  while (true) {
    out.push_back(c.name());
    c.skipSpaces();
    if (c.consume(",")) continue;
    if (!c.atEnd()) c.fail("expecting \",\" or end of input");
    return out;
  }
}

std::int64_t parseNonNegative(std::string_view text, std::string_view what) {
  std::int64_t n = 0;
  // Fifteen digits stay well below the int64 limit, so the loop that follows cannot overflow.
  if (text.empty() || text.size() > 15)
    throw GrammarError("failed to parse " + std::string(what) + " parameter (" + std::string(text) + ")",
                       "expecting a non-negative whole number");
  for (char ch : text) {
    if (!std::isdigit(static_cast<unsigned char>(ch)))
      throw GrammarError("failed to parse " + std::string(what) + " parameter (" + std::string(text) + ")",
                         "expecting a non-negative whole number");
    n = n * 10 + (ch - '0');
  }
  return n;
}

QueryKey classifyKey(std::string_view key) {
  QueryKey k;
  // These three count only as the whole key. `x.select` falls through to a filter on the column
  // select of x.
  if (key == "select") {
    k.kind = QueryKey::Kind::Select;
    return k;
  }
  if (key == "columns") {
    k.kind = QueryKey::Kind::Columns;
    return k;
  }
  if (key == "on_conflict") {
    k.kind = QueryKey::Kind::OnConflict;
    return k;
  }
  // Split on dots outside double quotes.
  std::vector<std::string> parts;
  std::string cur;
  // The quotes stay in the pieces: `"a.b"` is one piece that still reads as a quoted name when
  // parseField gets it.
  bool inQuotes = false;
  for (char ch : key) {
    if (ch == '"') inQuotes = !inQuotes;
    if (ch == '.' && !inQuotes) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  parts.push_back(cur);
  const std::string last = parts.back();
  auto prefix = [&](std::size_t drop) {
    return std::vector<std::string>(parts.begin(), parts.end() - static_cast<long>(drop));
  };
  // `orders.items.limit` gives Limit with the path orders, items. A column called limit can still
  // be filtered by quoting it, since the kept quotes make the piece differ.
  if (last == "order" || last == "limit" || last == "offset") {
    k.kind = last == "order" ? QueryKey::Kind::Order : last == "limit" ? QueryKey::Kind::Limit : QueryKey::Kind::Offset;
    k.embedPath = prefix(1);
    return k;
  }
  if (last == "or" || last == "and") {
    k.kind = QueryKey::Kind::Logic;
    k.isAnd = last == "and";
    // `orders.not.or` negates the tree and drops two pieces, which leaves orders as the path. The
    // size check comes first so that a lone `or` does not read before the start.
    if (parts.size() >= 2 && parts[parts.size() - 2] == "not") {
      k.negate = true;
      k.embedPath = prefix(2);
    } else {
      k.embedPath = prefix(1);
    }
    return k;
  }
  k.kind = QueryKey::Kind::Filter;
  k.embedPath = prefix(1);
  k.column = last;
  return k;
}

const char* opName(Op op) {
  for (const auto& o : kOps)
    if (o.op == op) return o.name;
  return "?";
}

}  // namespace lb::rest
