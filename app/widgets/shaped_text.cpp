#include "widgets/shaped_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace brivanta::widgets {

namespace {
// The line width the painter gives text that does not wrap.
constexpr qreal kUnbounded = 0x01000000;
constexpr qsizetype kRemembered = 8;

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
  // The painter weighs a glyph's overhang (its negative right bearing) against the limit only
  // when a line comes that close to it: a limit this far past the widest line breaks nothing.
  m_slack = qAbs(metrics.minRightBearing()) + metrics.height();
  m_layout.setCacheEnabled(true);
}

ShapedText::Lines ShapedText::linesFor(QTextLayout& layout, const Breaking& breaking) const {
  Lines lines;
  if (m_text.isEmpty()) {
    lines.bottoms.append(m_emptyHeight);
    lines.widths.append(0);
    return lines;
  }
  QTextOption option;
  option.setAlignment(Qt::AlignLeft);  // placed line by line, as the painter does
  option.setTextDirection(Qt::LeftToRight);
  if (breaking.trailingSpaces) option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  // Heights add up as the painter adds them: each line starts on a whole pixel below the
  // previous one and its leading.
  qreal height = -m_leading;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(breaking.lineWidth);
    height = std::ceil(height + m_leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    lines.bottoms.append(height);
    lines.widths.append(line.naturalTextWidth());
    lines.width = qMax(lines.width, line.naturalTextWidth());
  }
  layout.endLayout();
  return lines;
}

ShapedText::Lines ShapedText::lines(Breaking breaking, bool keep) {
  const Breaking unbounded{kUnbounded, breaking.trailingSpaces};
  if (!(m_unboundedFor == unbounded)) {
    m_unboundedFor = m_laid = unbounded;
    m_unbounded = m_laidLines = linesFor(m_layout, unbounded);
  }
  if (breaking.lineWidth >= m_unbounded.width + m_slack) breaking = unbounded;
  if (breaking == unbounded && !keep) return m_unbounded;
  if (breaking == m_laid) return m_laidLines;
  if (keep) {
    m_laid = breaking;
    return m_laidLines = linesFor(m_layout, breaking);
  }
  for (const auto& [measured, lines] : m_measured)
    if (measured == breaking) return lines;
  QTextLayout measuring(m_layout.text(), m_font);
  if (m_measured.size() == kRemembered) m_measured.removeFirst();
  return m_measured.emplaceBack(breaking, linesFor(measuring, breaking)).second;
}

ShapedText::Breaking ShapedText::breakingFor(const QRectF& rect, int flags) {
  // Text that does not wrap keeps its trailing spaces in its width.
  if (!wraps(flags)) return Breaking{kUnbounded, true};
  return Breaking{qMax<qreal>(0, rect.width()), false};
}

QRect ShapedText::boundingRect(const QRect& rect, int flags) {
  const QRectF r(rect);
  const Lines laid = lines(breakingFor(r, flags), false);
  const qreal height = laid.bottoms.last();
  qreal x = 0, y = 0;
  if (flags & Qt::AlignRight) x = r.width() - laid.width;
  else if (flags & Qt::AlignHCenter) x = (r.width() - laid.width) / 2;
  if (flags & Qt::AlignBottom) y = r.height() - height;
  else if (flags & Qt::AlignVCenter) y = (r.height() - height) / 2;
  return QRectF(r.x() + x, r.y() + y, laid.width, height).toAlignedRect();
}

qreal ShapedText::advance() {
  if (m_advance < 0) m_advance = QFontMetricsF(m_font).horizontalAdvance(m_text);
  return m_advance;
}

void ShapedText::draw(QPainter& painter, const QRectF& r, int flags) {
  if (m_text.isEmpty()) return;
  const Lines laid = lines(breakingFor(r, flags), true);
  // Like the painter, draws the lines up to the first that reaches the bottom of the rectangle.
  qsizetype count = laid.bottoms.size();
  if (!(flags & Qt::TextDontClip)) {
    for (qsizetype i = 0; i < laid.bottoms.size(); ++i) {
      if (laid.bottoms[i] >= r.height()) {
        count = i + 1;
        break;
      }
    }
  }
  const qreal height = laid.bottoms[count - 1];
  qreal width = 0;
  for (qsizetype i = 0; i < count; ++i) width = qMax(width, laid.widths[i]);
  qreal y = 0;
  if (flags & Qt::AlignBottom) y = r.height() - height;
  else if (flags & Qt::AlignVCenter) y = (r.height() - height) / 2;
  qreal x = 0;
  if (flags & Qt::AlignRight) x = r.width() - width;
  else if (flags & Qt::AlignHCenter) x = (r.width() - width) / 2;
  const bool clip = !(flags & Qt::TextDontClip) && !r.contains(QRectF(r.x() + x, r.y() + y, width, height));
  if (clip) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
  }
  for (qsizetype i = 0; i < count; ++i) {
    const QTextLine line = m_layout.lineAt(int(i));
    qreal lineX = 0;
    if (flags & Qt::AlignRight) lineX = r.width() - line.horizontalAdvance();
    else if (flags & Qt::AlignHCenter) lineX = (r.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(r.x() + lineX, r.y() + y));
  }
  if (clip) painter.restore();
}

namespace {
bool& shapedTextSwitch() {
  static bool on = true;
  return on;
}
}  // namespace

bool shapedTextEnabled() { return shapedTextSwitch(); }
void setShapedTextEnabled(bool enabled) { shapedTextSwitch() = enabled; }

bool drawsShaped(const QPainter& painter, const QString& text, int flags) {
  return shapedTextEnabled() && painter.layoutDirection() == Qt::LeftToRight && ShapedText::handles(text, flags);
}

std::shared_ptr<ShapedText> sharedShapedText(const QString& text, const QFont& font) {
  static QHash<std::pair<QFont, QString>, std::shared_ptr<ShapedText>> store;
  const std::pair<QFont, QString> key(font, text);
  if (const auto found = store.constFind(key); found != store.constEnd()) return *found;
  if (store.size() >= 4096) store.clear();
  return *store.insert(key, std::make_shared<ShapedText>(text, font));
}

namespace {
constexpr int kLine = Qt::AlignLeft | Qt::AlignVCenter;
}

void drawTextLine(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text) {
  painter.setFont(font);
  if (!drawsShaped(painter, text, kLine)) {
    painter.drawText(rect, kLine, text);
    return;
  }
  // Shaped in the font as the painter resolves it, the one drawText would use.
  sharedShapedText(text, painter.font())->draw(painter, rect, kLine);
}

qreal textLineWidth(const QFont& font, const QString& text) {
  if (!shapedTextEnabled()) return QFontMetricsF(font).horizontalAdvance(text);
  return sharedShapedText(text, font)->advance();
}

qreal textLineHeight(const QFont& font, const QString& text) {
  if (!shapedTextEnabled()) return QFontMetricsF(font).height();
  return sharedShapedText(text, font)->lineHeight();
}

}  // namespace brivanta::widgets
