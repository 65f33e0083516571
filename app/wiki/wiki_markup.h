#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The help articles' line-based markup: blocks without nesting, and four inline forms.
namespace brivanta::wiki {

struct HeadingBlock {
  int level = 1;
  QString text;
  bool operator==(const HeadingBlock&) const = default;
};
struct ParagraphBlock {
  QString text;  // raw inline markup
  bool operator==(const ParagraphBlock&) const = default;
};
struct BulletListBlock {
  QStringList items;
  bool operator==(const BulletListBlock&) const = default;
};
struct OrderedListBlock {
  QStringList items;  // the source's numbers are not kept
  bool operator==(const OrderedListBlock&) const = default;
};
struct TableBlock {
  QStringList headers;
  QList<QStringList> rows;  // each as written: not padded to the header's count
  bool operator==(const TableBlock&) const = default;
};
struct CalloutBlock {
  QString type;
  std::optional<QString> title;
  QString content;
  bool operator==(const CalloutBlock&) const = default;
};
struct CodeBlock {
  QString code;
  std::optional<QString> language;
  bool operator==(const CodeBlock&) const = default;
};
struct BlockquoteBlock {
  QString text;
  bool operator==(const BlockquoteBlock&) const = default;
};
struct DividerBlock {
  bool operator==(const DividerBlock&) const = default;
};

using WikiBlock = std::variant<HeadingBlock, ParagraphBlock, BulletListBlock, OrderedListBlock, TableBlock,
                               CalloutBlock, CodeBlock, BlockquoteBlock, DividerBlock>;

struct PlainSpan {
  QString text;
  bool operator==(const PlainSpan&) const = default;
};
struct BoldSpan {
  QString text;
  bool operator==(const BoldSpan&) const = default;
};
struct ItalicSpan {
  QString text;
  bool operator==(const ItalicSpan&) const = default;
};
struct InlineCodeSpan {
  QString text;
  bool operator==(const InlineCodeSpan&) const = default;
};
struct LinkSpan {
  QString text;
  QString target;  // "article:<id>", "http:..." or "https:..."
  bool operator==(const LinkSpan&) const = default;
};

using InlineSpan = std::variant<PlainSpan, BoldSpan, ItalicSpan, InlineCodeSpan, LinkSpan>;

struct TocEntry {
  int level = 2;
  QString text;
  bool operator==(const TocEntry&) const = default;
};

// Never fails: any text gives a list of blocks, in source order.
QList<WikiBlock> parseBlocks(const QString& content);
// Never empty: a text without any form gives one plain span holding it.
QList<InlineSpan> parseInline(const QString& text);
// The level-2 and level-3 headings, in order.
QList<TocEntry> extractToc(const QList<WikiBlock>& blocks);
// Cells of one table line: outer empty pieces dropped, inner ones kept.
QStringList parseTableRow(const QString& line);

// What a reader reads of an article: every block's words, a link as its text, without any
// markup, one line per block (a list item, a table row).
QString plainText(const QString& content);

// The id an "article:" target names, or nothing for any other target.
std::optional<QString> articleIdOf(const QString& target);

}  // namespace brivanta::wiki
