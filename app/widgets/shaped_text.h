#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace brivanta::widgets {

// A plain text shaped once for a font, then broken into lines, measured and drawn the way
// QFontMetrics::boundingRect(rect, flags, text) and QPainter::drawText(rect, flags, text) do it.
// Those lay the whole text out again (shaping included) on every call; here another width only
// breaks the shaped glyphs into lines again, and the lines stay for the next paint.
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

 private:
  struct Lines {
    qreal width = 0, height = 0;
    int count = 0;
  };
  // Breaks the text into lines `lineWidth` wide, stopping once they reach `stopAt` high.
  const Lines& layOut(qreal lineWidth, bool includeTrailingSpaces, qreal stopAt);
  Lines linesFor(const QRectF& rect, int flags, bool stopWhenFull);

  QString m_text;
  QFont m_font;
  QTextLayout m_layout;
  qreal m_leading = 0, m_emptyHeight = 0;
  // What the lines in m_layout were laid out for.
  struct Laid {
    qreal lineWidth = -1;
    bool trailingSpaces = false;
    qreal stopAt = 0;
    bool operator==(const Laid&) const = default;
  };
  Laid m_laid;
  Lines m_lines;
};

}  // namespace brivanta::widgets
