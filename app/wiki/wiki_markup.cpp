/*
 * Turns article markup into a flat list of typed blocks, a block's text into inline spans, and
 * both into plain text. parseBlocks walks the trimmed lines with one index, picks a block by how a
 * line opens, and each branch moves the index past the lines it used. Inline forms stay raw in the
 * blocks until parseInline runs on a block's text, as plainText does. Headings for a table of
 * contents come from the finished blocks. No state is shared beyond two compiled expressions.
 */
#include "wiki/wiki_markup.h"

#include <QRegularExpression>

namespace brivanta::wiki {

namespace {

// The expression is compiled on first use and then shared. The whitespace after the dot is
// required, so a trimmed line of just "1." is not a list item.
const QRegularExpression& numberedItem() {
  static const QRegularExpression re(QStringLiteral("^\\d+\\.\\s"));
  return re;
}

bool isTableLine(const QString& t) { return t.startsWith(u'|'); }
bool isNumbered(const QString& t) { return numberedItem().match(t).hasMatch(); }
bool isQuote(const QString& t) { return t.startsWith(QLatin1String("> ")); }
bool isBullet(const QString& t) { return t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* ")); }
bool isFence(const QString& t) { return t.startsWith(QLatin1String("```")); }

// A paragraph stops before any line that might open a block, also before "#word" and longer
// dash runs that open none.
bool stopsParagraph(const QString& t) {
  return t.isEmpty() || t.startsWith(u'#') || t.startsWith(QLatin1String("---")) || isFence(t) ||
         t.startsWith(QLatin1String(":::")) || isQuote(t) || isBullet(t) || isNumbered(t) || isTableLine(t);
}

}  // namespace

// At most one empty piece goes from each side, so an empty first cell survives: "| | x |" splits
// into "", "", "x", "" and returns "", "x". A lone "|" returns no cells.
QStringList parseTableRow(const QString& line) {
  QStringList cells = line.split(u'|');
  for (QString& c : cells) c = c.trimmed();
  if (!cells.isEmpty() && cells.first().isEmpty()) cells.removeFirst();
  if (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
  return cells;
}

QList<WikiBlock> parseBlocks(const QString& content) {
  const QStringList lines = content.split(u'\n');
  QList<WikiBlock> blocks;
  qsizetype i = 0;
  const qsizetype n = lines.size();
  while (i < n) {
    // Blocks are recognised on the trimmed line, so indentation never changes a block's kind.
    // Heading prefixes include their space, which keeps the three levels apart in whatever order
    // they are tested.
    const QString t = lines[i].trimmed();
    if (t.isEmpty()) {
      ++i;
    } else if (t.startsWith(QLatin1String("### "))) {
      blocks << HeadingBlock{3, t.mid(4).trimmed()};
      ++i;
    } else if (t.startsWith(QLatin1String("## "))) {
      blocks << HeadingBlock{2, t.mid(3).trimmed()};
      ++i;
    } else if (t.startsWith(QLatin1String("# "))) {
      blocks << HeadingBlock{1, t.mid(2).trimmed()};
      ++i;
    } else if (t == QLatin1String("---")) {
      blocks << DividerBlock{};
      ++i;
    } else if (t.startsWith(QLatin1String(":::"))) {
      // ":::tip Read this" gives type "tip" and title "Read this". Splitting an empty string still
      // yields one empty piece, so first() is valid for a bare ":::" and the type is then empty.
      const QStringList pieces = t.mid(3).trimmed().split(u' ');
      CalloutBlock callout;
      callout.type = pieces.first();
      if (pieces.size() > 1) callout.title = pieces.mid(1).join(u' ');
      QStringList body;
      ++i;
      while (i < n && lines[i].trimmed() != QLatin1String(":::")) body << lines[i++];
      if (i < n) ++i;  // the closing line
      // Inner lines keep their indentation; only the outer ends of the joined body are trimmed.
      // Without a closing line the callout takes the rest of the text.
      callout.content = body.join(u'\n').trimmed();
      blocks << callout;
    } else if (isFence(t)) {
      CodeBlock code;
      const QString language = t.mid(3).trimmed();
      if (!language.isEmpty()) code.language = language;
      QStringList body;
      ++i;
      while (i < n && !isFence(lines[i].trimmed())) body << lines[i++];
      if (i < n) ++i;
      // Unlike a callout's body, code is joined untrimmed, so leading indentation and blank lines
      // survive.
      code.code = body.join(u'\n');
      blocks << code;
    } else if (isQuote(t)) {
      QStringList parts;
      while (i < n && isQuote(lines[i].trimmed())) parts << lines[i++].trimmed().mid(2);
      blocks << BlockquoteBlock{parts.join(u'\n')};
    } else if (isBullet(t)) {
      QStringList items;
      while (i < n && isBullet(lines[i].trimmed())) items << lines[i++].trimmed().mid(2);
      blocks << BulletListBlock{items};
    } else if (isNumbered(t)) {
      QStringList items;
      while (i < n) {
        const QString line = lines[i].trimmed();
        const auto m = numberedItem().match(line);
        if (!m.hasMatch()) break;
        // The cut is at the end of the match because the number's width varies: for "12. Save" the
        // match ends at 4, leaving "Save".
        items << line.mid(m.capturedEnd());
        ++i;
      }
      blocks << OrderedListBlock{items};
    } else if (isTableLine(t)) {
      QStringList rows;
      while (i < n && isTableLine(lines[i].trimmed())) rows << lines[i++].trimmed();
      if (rows.size() < 2) continue;  // a lone table line is dropped
      TableBlock table;
      table.headers = parseTableRow(rows[0]);
      // Row 1 is taken as the separator and skipped without being looked at, so data starts at row
      // 2. Two table lines give headers and no rows.
      for (qsizetype r = 2; r < rows.size(); ++r) table.rows << parseTableRow(rows[r]);
      blocks << table;
    } else {
      QStringList parts;
      while (i < n && !stopsParagraph(lines[i].trimmed())) parts << lines[i++].trimmed();
      // "#word" or "-----": no block of its own opens there; keep the line as its own
      // paragraph so the parser always moves on and no text is lost.
      if (parts.isEmpty()) parts << lines[i++].trimmed();
      blocks << ParagraphBlock{parts.join(u' ')};
    }
  }
  return blocks;
}

// Bold is tried before italic, otherwise the first star of "**b**" could open an italic span.
// Forms do not nest: the text inside one is not parsed again. "a **b** c" gives plain "a ", bold
// "b", plain " c". A link with another kind of target stays plain text.
QList<InlineSpan> parseInline(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      "\\*\\*(.+?)\\*\\*|\\*(.+?)\\*|`(.+?)`|\\[(.+?)\\]\\((article:[^\\)]+|https?:[^\\)]+)\\)"));
  QList<InlineSpan> spans;
  qsizetype last = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (m.capturedStart() > last) spans << PlainSpan{text.mid(last, m.capturedStart() - last)};
    // A group that took no part in the match starts at -1, which tells which of the four forms was
    // found.
    if (m.capturedStart(1) >= 0) spans << BoldSpan{m.captured(1)};
    else if (m.capturedStart(2) >= 0) spans << ItalicSpan{m.captured(2)};
    else if (m.capturedStart(3) >= 0) spans << InlineCodeSpan{m.captured(3)};
    else spans << LinkSpan{m.captured(4), m.captured(5)};
    last = m.capturedEnd();
  }
  if (last < text.size()) spans << PlainSpan{text.mid(last)};
  // Reached only for an empty text, since any other text has produced a span by now.
  if (spans.isEmpty()) spans << PlainSpan{text};
  return spans;
}

QList<TocEntry> extractToc(const QList<WikiBlock>& blocks) {
  QList<TocEntry> toc;
  for (const WikiBlock& b : blocks)
    if (const auto* h = std::get_if<HeadingBlock>(&b); h && (h->level == 2 || h->level == 3))
      toc << TocEntry{h->level, h->text};
  return toc;
}

// The 8 is the length of "article:", so "article:faq" gives "faq" and a bare "article:" gives
// nothing.
std::optional<QString> articleIdOf(const QString& target) {
  if (!target.startsWith(QLatin1String("article:")) || target.size() <= 8) return std::nullopt;
  return target.mid(8);
}

namespace {

// The generic visitor relies on every span type having a text member. A link's target is left out.
QString plainInline(const QString& text) {
  QString out;
  for (const InlineSpan& span : parseInline(text))
    std::visit([&out](const auto& s) { out += s.text; }, span);
  return out;
}

}  // namespace

QString plainText(const QString& content) {
  QStringList lines;
  auto add = [&lines](const QString& text) {
    if (const QString t = plainInline(text).trimmed(); !t.isEmpty()) lines << t;
  };
  for (const WikiBlock& block : parseBlocks(content)) {
    if (const auto* h = std::get_if<HeadingBlock>(&block)) add(h->text);
    else if (const auto* p = std::get_if<ParagraphBlock>(&block)) add(p->text);
    else if (const auto* b = std::get_if<BulletListBlock>(&block)) for (const QString& item : b->items) add(item);
    else if (const auto* o = std::get_if<OrderedListBlock>(&block)) for (const QString& item : o->items) add(item);
    else if (const auto* t = std::get_if<TableBlock>(&block)) {
      add(t->headers.join(QLatin1Char(' ')));
      for (const QStringList& row : t->rows) add(row.join(QLatin1Char(' ')));
    } else if (const auto* c = std::get_if<CalloutBlock>(&block)) {
      if (c->title) add(*c->title);
      for (const QString& line : c->content.split(QLatin1Char('\n'))) add(line);
    } else if (const auto* code = std::get_if<CodeBlock>(&block)) lines << code->code.trimmed();
    else if (const auto* q = std::get_if<BlockquoteBlock>(&block)) add(q->text);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace brivanta::wiki
