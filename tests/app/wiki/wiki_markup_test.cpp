/*
 * Pins down the help markup parser by flattening its results into short strings and comparing them
 * with expected text. The describe functions do the flattening, so a failing row shows a readable
 * difference instead of two variants. Data tables drive the block, table row and inline parsing;
 * the last slots check the table of contents and the article id taken from a link target.
 */
#include <QtTest>

#include "wiki/wiki_markup.h"
#include "test_main.h"

using namespace brivanta::wiki;

Q_DECLARE_METATYPE(QList<WikiBlock>)
Q_DECLARE_METATYPE(QList<InlineSpan>)

namespace {

// std::get_if gives null unless the block holds that type, so at most one branch matches. Whatever
// matches none is reported as HR, so a new block kind needs its own branch here or it would pass
// for a divider.
QString describe(const WikiBlock& b) {
  if (auto* h = std::get_if<HeadingBlock>(&b)) return QStringLiteral("H%1[%2]").arg(h->level).arg(h->text);
  if (auto* p = std::get_if<ParagraphBlock>(&b)) return QStringLiteral("P[%1]").arg(p->text);
  if (auto* l = std::get_if<BulletListBlock>(&b)) return QStringLiteral("UL[%1]").arg(l->items.join(u'|'));
  if (auto* l = std::get_if<OrderedListBlock>(&b)) return QStringLiteral("OL[%1]").arg(l->items.join(u'|'));
  // Commas part cells and semicolons part rows: "T[A,B/x,;só]" is a header of two cells, a row
  // whose second cell is empty, and a row of a single cell.
  if (auto* t = std::get_if<TableBlock>(&b)) {
    QStringList rows;
    for (const auto& r : t->rows) rows << r.join(u',');
    // Both strings go into one arg call, so a "%2" inside a header cell is not taken for the
    // placeholder.
    return QStringLiteral("T[%1/%2]").arg(t->headers.join(u','), rows.join(u';'));
  }
  // A missing title prints "-" and an empty one prints nothing, so the two stay distinct. The
  // language of a code block follows the same rule.
  if (auto* c = std::get_if<CalloutBlock>(&b))
    return QStringLiteral("C[%1|%2|%3]").arg(c->type, c->title.value_or(QStringLiteral("-")), c->content);
  if (auto* c = std::get_if<CodeBlock>(&b))
    return QStringLiteral("CODE[%1|%2]").arg(c->language.value_or(QStringLiteral("-")), c->code);
  if (auto* q = std::get_if<BlockquoteBlock>(&b)) return QStringLiteral("Q[%1]").arg(q->text);
  return QStringLiteral("HR");
}

// One string per block, so a comparison of the lists also catches a block too many or too few.
QStringList describe(const QList<WikiBlock>& blocks) {
  QStringList out;
  for (const auto& b : blocks) out << describe(b);
  return out;
}

// The text of a span is not trimmed: in "plain:a  / bold:b" the first of the two blanks belongs to
// the span, the second to the separator.
QString describeSpans(const QList<InlineSpan>& spans) {
  QStringList out;
  for (const auto& s : spans) {
    if (auto* p = std::get_if<PlainSpan>(&s)) out << QStringLiteral("plain:") + p->text;
    else if (auto* b = std::get_if<BoldSpan>(&s)) out << QStringLiteral("bold:") + b->text;
    else if (auto* i = std::get_if<ItalicSpan>(&s)) out << QStringLiteral("italic:") + i->text;
    else if (auto* c = std::get_if<InlineCodeSpan>(&s)) out << QStringLiteral("code:") + c->text;
    else if (auto* l = std::get_if<LinkSpan>(&s)) out << QStringLiteral("link:%1>%2").arg(l->text, l->target);
  }
  return out.join(QStringLiteral(" / "));
}

}  // namespace

class WikiMarkupTest : public QObject {
  Q_OBJECT

 private slots:
  void blocks_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("blank lines only") << QStringLiteral("\n   \n\t\n") << QStringList{};
    // One to three hashes and a blank make a heading. The last two lines fail that and become
    // paragraphs, yet they are not joined as ordinary neighbouring lines would be.
    QTest::newRow("heading levels, trimmed, CR dropped")
        << QStringLiteral("# Um\r\n##  Dois \n### Três\n#### Quatro\n#Sem espaço")
        << QStringList{"H1[Um]", "H2[Dois]", "H3[Três]", "P[#### Quatro]", "P[#Sem espaço]"};
    QTest::newRow("paragraphs joined by a space, split by a blank line")
        << QStringLiteral("linha um\n  linha dois\n\nterceira")
        << QStringList{"P[linha um linha dois]", "P[terceira]"};
    QTest::newRow("paragraph then list without blank line")
        << QStringLiteral("texto\n- item") << QStringList{"P[texto]", "UL[item]"};
    QTest::newRow("mixed bullets, indented item continues")
        << QStringLiteral("- a\n* b\n   - c") << QStringList{"UL[a|b|c]"};
    QTest::newRow("numbers not kept; no space is a paragraph")
        << QStringLiteral("1. um\n2. dois\n10. dez\n\n3.x") << QStringList{"OL[um|dois|dez]", "P[3.x]"};
    // Five dashes are no divider, but they still end the paragraph before them and do not take in
    // the line after.
    QTest::newRow("divider only when exact; longer dashes stop a paragraph")
        << QStringLiteral("---\ntexto\n-----\nfim") << QStringList{"HR", "P[texto]", "P[-----]", "P[fim]"};
    QTest::newRow("callout with title keeps markers and literal blocks")
        << QStringLiteral(":::warning Muito  importante\n**negrito**\n- não é lista\n:::\ndepois")
        << QStringList{"C[warning|Muito  importante|**negrito**\n- não é lista]", "P[depois]"};
    // The closing marker ends the first callout, so the next line can open another at once.
    // Without a closing marker, blank lines and headings become callout text.
    QTest::newRow("bare callout, no title, unclosed takes the rest")
        << QStringLiteral(":::\nsem tipo\n:::\n:::tip\nresto\n\n# não é título")
        << QStringList{"C[|-|sem tipo]", "C[tip|-|resto\n\n# não é título]"};
    QTest::newRow("code keeps indentation, language after fence, text after closing fence dropped")
        << QStringLiteral("```json\n  {\"a\": 1}\n```  fim\n```\nx\n```")
        << QStringList{"CODE[json|  {\"a\": 1}]", "CODE[-|x]"};
    QTest::newRow("unclosed code runs to the end") << QStringLiteral("```\nline\n\n# h")
                                                   << QStringList{"CODE[-|line\n\n# h]"};
    QTest::newRow("quote lines joined by line feed; '>' without space is a paragraph")
        << QStringLiteral("> um\n> dois\n>três") << QStringList{"Q[um\ndois]", "P[>três]"};
    // A row may be shorter than the header, so code that walks the cells must not take the
    // header's length for the row's.
    QTest::newRow("table: separator skipped, inner empty cell kept, rows not padded")
        << QStringLiteral("| A | B |\n|---|---|\n| x | |\n| só |")
        << QStringList{"T[A,B/x,;só]"};
    // A table needs two lines to count: the lone one leaves no block at all, not even a paragraph,
    // while a header with its separator gives a table without rows.
    QTest::newRow("single table line dropped; header and separator alone") << QStringLiteral("| só |\n\n| A |\n|--|")
                                                                           << QStringList{"T[A/]"};
  }
  void blocks() {
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(parseBlocks(source)), expected);
  }

  void tableRow_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("outer bars") << "| a | b |" << QStringList{"a", "b"};
    QTest::newRow("inner empty kept") << "|a| |" << QStringList{"a", ""};
    // The outer two bars are dropped and the one left parts two empty cells.
    QTest::newRow("only bars") << "|||" << QStringList{"", ""};
    QTest::newRow("no outer bar at end") << "| a | b" << QStringList{"a", "b"};
  }
  void tableRow() {
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    QCOMPARE(parseTableRow(line), cells);
  }

  void inlineSpans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Empty text still gives one plain span, not an empty list.
    QTest::newRow("empty") << "" << "plain:";
    QTest::newRow("no form") << "texto simples" << "plain:texto simples";
    QTest::newRow("bold wins at the same start") << "a **b** c" << "plain:a  / bold:b / plain: c";
    // Bold finds no closing pair, so italic matches from the first asterisk and keeps the second
    // as text.
    QTest::newRow("two asterisks, letter, one asterisk") << "**a*" << "italic:*a";
    QTest::newRow("digits") << "1*2*3" << "plain:1 / italic:2 / plain:3";
    // The middle asterisks close the first italic and open the second; they are not read as a bold
    // marker.
    QTest::newRow("two italics") << "*a**b*" << "italic:a / italic:b";
    QTest::newRow("asterisk inside bold stays") << "**a*b**" << "bold:a*b";
    QTest::newRow("code") << "use `x = 1` aqui" << "plain:use  / code:x = 1 / plain: aqui";
    QTest::newRow("article link") << "veja [Tags](article:tags)." << "plain:veja  / link:Tags>article:tags / plain:.";
    QTest::newRow("web link") << "[site](https://exemplo.com.br/a)" << "link:site>https://exemplo.com.br/a";
    // A refused target leaves the whole form as text, brackets included, so no link span carries
    // the script.
    QTest::newRow("other scheme stays plain") << "[x](javascript:alert(1))" << "plain:[x](javascript:alert(1))";
    QTest::newRow("empty article target stays plain") << "[x](article:)" << "plain:[x](article:)";
    QTest::newRow("unclosed markers stay") << "**a e `b" << "plain:**a e `b";
    QTest::newRow("no line break inside a form") << "*a\nb*" << "plain:*a\nb*";
  }
  void inlineSpans() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describeSpans(parseInline(text)), expected);
  }

  void tocKeepsLevelsTwoAndThreeInOrder() {
    const auto blocks = parseBlocks(QStringLiteral("# T\n## A\ntexto\n### B\n## C"));
    // The level 1 title and the paragraph are left out, and C returns to level 2 after B: the
    // entries form a flat list in document order, not a tree.
    const QList<TocEntry> expected{{2, "A"}, {3, "B"}, {2, "C"}};
    QCOMPARE(extractToc(blocks), expected);
    QVERIFY(extractToc(parseBlocks(QStringLiteral("# Só título\ntexto"))).isEmpty());
  }

  // An empty id gives no value, in line with the inline parser, which leaves "[x](article:)" as
  // plain text.
  void articleTargets() {
    QCOMPARE(articleIdOf(QStringLiteral("article:tags")), std::optional<QString>(QStringLiteral("tags")));
    QCOMPARE(articleIdOf(QStringLiteral("article:")), std::nullopt);
    QCOMPARE(articleIdOf(QStringLiteral("https://x")), std::nullopt);
  }
};

BRIVANTA_TEST_APPLESS_MAIN(WikiMarkupTest)
#include "wiki_markup_test.moc"
