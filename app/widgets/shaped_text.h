#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace brivanta::widgets {

// A plain text broken into lines, measured and drawn the way QFontMetrics::boundingRect(rect,
// flags, text) and QPainter::drawText(rect, flags, text) do it. Those lay the whole text out
// again (shaping included) on every call. Here it is laid out once without a width limit, which
// answers for every limit wider than its lines; the lines for a few narrower limits are
// remembered, and the lines painted stay for the next paint.
class ShapedText {
 public:
  // Whether the text and flags are handled here: left-to-right text without tabs, mnemonics,
  // length variants, justification or wrapping anywhere.
  static bool handles(const QString& text, int flags);

  ShapedText(const QString& text, const QFont& font);
  ShapedText(const ShapedText&) = delete;
  ShapedText& operator=(const ShapedText&) = delete;

  const QString& text() const { return m_text; }
  const QFont& font() const { return m_font; }

  // QFontMetrics(font).boundingRect(rect, flags, text).
  QRect boundingRect(const QRect& rect, int flags);
  // QPainter::drawText(rect, flags, text) in the painter's pen.
  void draw(QPainter& painter, const QRectF& rect, int flags);
  // QFontMetricsF(font).horizontalAdvance(text), worked out once.
  qreal advance();
  // QFontMetricsF(font).height().
  qreal lineHeight() const { return m_emptyHeight; }

 private:
  struct Lines {
    qreal width = 0;
    QList<qreal> bottoms;  // where each line ends, from the top of the first
    QList<qreal> widths;   // each line's natural width
  };
  // The painter breaks text that wraps into lines at most `lineWidth` wide, and keeps trailing
  // spaces in the width of text that does not.
  struct Breaking {
    qreal lineWidth = -1;
    bool trailingSpaces = false;
    bool operator==(const Breaking&) const = default;
  };
  Lines linesFor(QTextLayout& layout, const Breaking& breaking) const;
  // The lines for `breaking`, with the kept layout laid out for them when `keep`.
  Lines lines(Breaking breaking, bool keep);
  Breaking breakingFor(const QRectF& rect, int flags);

  QString m_text;
  QFont m_font;
  qreal m_leading = 0, m_emptyHeight = 0, m_slack = 0;
  qreal m_advance = -1;  // not worked out yet
  // Laid out for painting. Laying a layout out again drops its shaped glyphs, so lines for
  // other widths are measured on a layout of their own.
  QTextLayout m_layout;
  Breaking m_laid;
  Lines m_laidLines;
  // The lines with no width limit: any wider limit breaks the text alike.
  Breaking m_unboundedFor;
  Lines m_unbounded;
  // The last few measured for other limits, most recent last.
  QList<std::pair<Breaking, Lines>> m_measured;
};

// Off, text labels, drawn text items and text lines measure and draw through Qt's own text path
// (QLabel, QFontMetricsF, QPainter::drawText) instead: the benchmarks of the settings open and of
// the record form print their figures both ways.
bool shapedTextEnabled();
void setShapedTextEnabled(bool enabled);
// Whether `text` drawn with `flags` on `painter` comes from the store: it is on, and the text and
// the painter's direction are ones it handles (the painter lays text out in its own direction).
bool drawsShaped(const QPainter& painter, const QString& text, int flags);

// The text shaped for a font, shared by everything that shows it (labels, drawn items, the text
// lines of buttons and fields): a screen built again shows the same texts. The only store of
// laid-out text. Against Qt's own path on a loaded machine (medians of three runs, the two in
// alternate rounds) it took a warm settings open from 26 to 18 ms (about 14 to 6 ms beyond its
// reads) and the first open of a fresh process from 142 to 131 ms; the record form's keystrokes
// came out the same either way. The store forgets them all at once when a great many have
// gathered.
std::shared_ptr<ShapedText> sharedShapedText(const QString& text, const QFont& font);

// One line of text from the store, as QPainter::drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
// text) draws it in `font`.
void drawTextLine(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text);
// The advance of that line (QFontMetricsF::horizontalAdvance).
qreal textLineWidth(const QFont& font, const QString& text);
// Its height (QFontMetricsF::height).
qreal textLineHeight(const QFont& font, const QString& text);

}  // namespace brivanta::widgets
