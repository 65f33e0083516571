#include "widgets/shaped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <cmath>
#include <limits>

namespace brivanta::widgets {

namespace {
// The line width the painter gives text that does not wrap.
constexpr qreal kUnbounded = 0x01000000;
constexpr qreal kNoStop = std::numeric_limits<qreal>::infinity();

bool wraps(int flags) { return flags & Qt::TextWordWrap; }

// The painter's own rewriting of a text before laying it out: a line feed starts a new line,
// a carriage return is a space.
QString paintedForm(QString text) {
  for (QChar& c : text) {
    if (c == u'\n') c = QChar::LineSeparator;
    else if (c == u'\r') c = u' ';
  }
  return text;
}
}  // namespace

bool ShapedText::handles(const QString& text, int flags) {
  if (flags & (Qt::AlignJustify | Qt::TextWrapAnywhere | Qt::TextJustificationForced | Qt::TextShowMnemonic |
               Qt::TextHideMnemonic | Qt::TextSingleLine | Qt::TextForceRightToLeft))
    return false;
  for (const QChar c : text)
    if (c == u'\t' || c == QChar(0x9c)) return false;
  return !text.isRightToLeft();
}

ShapedText::ShapedText(const QString& text, const QFont& font)
    : m_text(text), m_font(font), m_layout(paintedForm(text), font) {
  const QFontMetricsF metrics(font);
  m_leading = metrics.leading();
  m_emptyHeight = metrics.height();
  QTextOption option;
  option.setAlignment(Qt::AlignLeft);  // placed line by line, as the painter does
  option.setTextDirection(Qt::LeftToRight);
  m_layout.setTextOption(option);
  // Keeps the shaped glyphs when the lines are laid out again.
  m_layout.setCacheEnabled(true);
}

const ShapedText::Lines& ShapedText::layOut(qreal lineWidth, bool includeTrailingSpaces, qreal stopAt) {
  const Laid wanted{lineWidth, includeTrailingSpaces, stopAt};
  if (wanted == m_laid) return m_lines;
  m_laid = wanted;
  m_lines = Lines{};
  if (m_text.isEmpty()) {
    m_lines.height = m_emptyHeight;
    return m_lines;
  }
  QTextOption option = m_layout.textOption();
  option.setFlags(includeTrailingSpaces ? QTextOption::IncludeTrailingSpaces : QTextOption::Flags());
  m_layout.setTextOption(option);
  // Heights add up as the painter adds them: each line starts on a whole pixel below the
  // previous one and its leading.
  qreal height = -m_leading;
  m_layout.beginLayout();
  for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
    line.setLineWidth(lineWidth);
    height = std::ceil(height + m_leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    m_lines.width = qMax(m_lines.width, line.naturalTextWidth());
    ++m_lines.count;
    if (height >= stopAt) break;
  }
  m_layout.endLayout();
  m_lines.height = height;
  return m_lines;
}

ShapedText::Lines ShapedText::linesFor(const QRectF& rect, int flags, bool stopWhenFull) {
  const bool wrap = wraps(flags);
  // Text that does not wrap keeps its trailing spaces in its width.
  return layOut(wrap ? qMax<qreal>(0, rect.width()) : kUnbounded, !wrap,
                stopWhenFull && !(flags & Qt::TextDontClip) ? rect.height() : kNoStop);
}

QRect ShapedText::boundingRect(const QRect& rect, int flags) {
  const QRectF r(rect);
  const Lines lines = linesFor(r, flags, false);
  qreal x = 0, y = 0;
  if (flags & Qt::AlignRight) x = r.width() - lines.width;
  else if (flags & Qt::AlignHCenter) x = (r.width() - lines.width) / 2;
  if (flags & Qt::AlignBottom) y = r.height() - lines.height;
  else if (flags & Qt::AlignVCenter) y = (r.height() - lines.height) / 2;
  return QRectF(r.x() + x, r.y() + y, lines.width, lines.height).toAlignedRect();
}

void ShapedText::draw(QPainter& painter, const QRectF& r, int flags) {
  if (m_text.isEmpty()) return;
  // Like the painter, lays lines out only until they fill the rectangle.
  const Lines lines = linesFor(r, flags, true);
  qreal y = 0;
  if (flags & Qt::AlignBottom) y = r.height() - lines.height;
  else if (flags & Qt::AlignVCenter) y = (r.height() - lines.height) / 2;
  qreal x = 0;
  if (flags & Qt::AlignRight) x = r.width() - lines.width;
  else if (flags & Qt::AlignHCenter) x = (r.width() - lines.width) / 2;
  const bool clip = !(flags & Qt::TextDontClip) && !r.contains(QRectF(r.x() + x, r.y() + y, lines.width, lines.height));
  if (clip) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
  }
  for (int i = 0; i < lines.count; ++i) {
    const QTextLine line = m_layout.lineAt(i);
    qreal lineX = 0;
    if (flags & Qt::AlignRight) lineX = r.width() - line.horizontalAdvance();
    else if (flags & Qt::AlignHCenter) lineX = (r.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(r.x() + lineX, r.y() + y));
  }
  if (clip) painter.restore();
}

}  // namespace brivanta::widgets
