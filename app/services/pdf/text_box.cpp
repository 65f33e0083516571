#include "services/pdf/text_box.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

namespace brivanta::pdf {

namespace {

// 96 dpi: 96 / 0.0254 dots per metre, rounded up so the device reports exactly 96.
QPaintDevice* referenceDevice() {
  static QImage* device = [] {
    auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    image->setDotsPerMeterX(3780);
    image->setDotsPerMeterY(3780);
    return image;
  }();
  return device;
}

}  // namespace

QFont documentFont(qreal pixelSize, bool bold) {
  QFont font(QStringLiteral("Geist"));
  // Points on a 96-dpi device: the size in pixels is exact even when it is fractional.
  font.setPointSizeF(qMax<qreal>(0.5, pixelSize * 0.75));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setHintingPreference(QFont::PreferNoHinting);
  // No ligatures or kerning: text copied from the PDF reads as typed ("fi", not one glyph).
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
  return font;
}

// Paragraphs laid out on this thread, by their spans, size, width and alignment: a document's
// tables repeat the same cell texts (units, amounts, empty values) in columns of one width, and
// a layout never changes once made. Per thread, as a layout keeps caches of its own while it
// paints.
struct TextBox::Laid {
  std::shared_ptr<QTextLayout> layout;
  QList<qreal> lineTops;
  QColor color;
};

TextBox::TextBox(const QList<Span>& spans, qreal pixelSize, qreal width, Qt::Alignment align)
    : m_width(qMax<qreal>(1, width)) {
  // Enough for a document's repeated cells; a long report's thousands of distinct ones held
  // longer only cost memory.
  static constexpr qsizetype kKept = 1024;
  thread_local QHash<QString, Laid> laidOut;
  QString key = QString::number(pixelSize) + QLatin1Char(' ') + QString::number(m_width) + QLatin1Char(' ') +
                QString::number(int(align));
  for (const Span& span : spans)
    key += QLatin1Char('\x1f') + QString::number(span.color.rgba(), 16) + (span.bold ? u'b' : u'r') + span.text;
  if (const auto hit = laidOut.constFind(key); hit != laidOut.cend()) {
    m_layout = hit->layout;
    m_lineTops = hit->lineTops;
    m_color = hit->color;
    return;
  }
  layOut(spans, pixelSize, align);
  if (laidOut.size() >= kKept) laidOut.clear();
  laidOut.insert(key, Laid{m_layout, m_lineTops, m_color});
}

void TextBox::layOut(const QList<Span>& spans, qreal pixelSize, Qt::Alignment align) {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  for (const Span& span : spans) {
    QTextLayout::FormatRange range;
    range.start = int(text.size());
    range.length = int(span.text.size());
    range.format.setFont(documentFont(pixelSize, span.bold));
    range.format.setForeground(span.color);
    formats << range;
    text += span.text;
  }
  if (text.isEmpty()) return;
  if (!spans.isEmpty()) m_color = spans.first().color;
  // Line breaks in stored texts are paragraph breaks of the layout.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  m_layout = std::make_shared<QTextLayout>(text, documentFont(pixelSize, false), referenceDevice());
  QTextOption option(align);
  option.setUseDesignMetrics(true);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_layout->setTextOption(option);
  m_layout->setFormats(formats);
  m_layout->setCacheEnabled(true);
  m_layout->beginLayout();
  qreal y = 0;
  for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
    line.setLineWidth(m_width);
    line.setPosition(QPointF(0, y));
    m_lineTops << y;
    y += line.height();
  }
  m_layout->endLayout();
  m_lineTops << y;
}

TextBox TextBox::plain(const QString& text, qreal pixelSize, qreal width, bool bold, QColor color,
                       Qt::Alignment align) {
  return TextBox({Span{text, bold, color}}, pixelSize, width, align);
}

int TextBox::lineCount() const { return m_layout ? int(m_lineTops.size()) - 1 : 0; }

qreal TextBox::linesHeight(int first, int last) const {
  if (!lineCount() || last < first) return 0;
  return m_lineTops.at(qMin(last, lineCount() - 1) + 1) - m_lineTops.at(qMax(0, first));
}

qreal TextBox::naturalWidth() const {
  qreal w = 0;
  for (int i = 0; i < lineCount(); ++i) w = qMax(w, m_layout->lineAt(i).naturalTextWidth());
  return w;
}

void TextBox::draw(QPainter& painter, QPointF topLeft, int first, int last) const {
  if (!lineCount()) return;
  if (last < 0 || last >= lineCount()) last = lineCount() - 1;
  first = qBound(0, first, last);
  const QPointF origin = topLeft - QPointF(0, m_lineTops.at(first));
  // Only the pen is set and put back: a whole save and restore per paragraph makes a PDF
  // writer emit the painter's entire state again for every table cell.
  const QPen pen = painter.pen();
  painter.setPen(m_color);
  for (int i = first; i <= last; ++i) m_layout->lineAt(i).draw(&painter, origin);
  painter.setPen(pen);
}

void TextBox::drawBand(QPainter& painter, QPointF topLeft, qreal fromY, qreal toY) const {
  int first = -1;
  int last = -1;
  for (int i = 0; i < lineCount(); ++i) {
    if (m_lineTops.at(i) < fromY || m_lineTops.at(i) >= toY) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  draw(painter, topLeft + QPointF(0, m_lineTops.at(first) - fromY), first, last);
}

}  // namespace brivanta::pdf
