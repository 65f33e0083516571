#include "widgets/text_item.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>

namespace brivanta::widgets {

TextItem::TextItem(QString text, QFont font, QColor colour, Qt::Alignment textAlignment)
    : m_text(std::move(text)), m_font(std::move(font)), m_colour(std::move(colour)), m_textAlignment(textAlignment) {}

TextItem* TextItem::ignoringWidth() {
  m_ignoreWidth = true;
  return this;
}

TextItem* TextItem::eliding() {
  m_elide = true;
  return this;
}

TextItem* TextItem::fixedSize(int width, int height) {
  m_fixedWidth = width;
  m_fixedHeight = height;
  return this;
}

TextItem* TextItem::filled(QColor fill, qreal radius) {
  m_fill = std::move(fill);
  m_radius = radius;
  return this;
}

QSize TextItem::measured() const {
  if (!m_measured.isValid()) {
    // As a single-line label measures itself; an empty one keeps a line's height.
    const QFontMetrics metrics(m_font);
    m_measured = m_text.isEmpty() ? QSize(metrics.averageCharWidth(), metrics.height())
                                  : metrics.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::AlignTop, m_text).size();
    if (m_fixedWidth >= 0) m_measured.setWidth(m_fixedWidth);
    if (m_fixedHeight >= 0) m_measured.setHeight(m_fixedHeight);
  }
  return m_measured;
}

QSize TextItem::sizeHint() const {
  QSize s = measured();
  if (m_ignoreWidth && m_fixedWidth < 0) s.setWidth(0);
  return s;
}

QSize TextItem::minimumSize() const { return sizeHint(); }

QSize TextItem::maximumSize() const {
  // The bounds of a widget item: fixed sides stay fixed unless the item is aligned that way.
  QSize s(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX);
  if (m_fixedWidth >= 0 && !(alignment() & Qt::AlignHorizontal_Mask)) s.setWidth(m_fixedWidth);
  if (m_fixedHeight >= 0 && !(alignment() & Qt::AlignVertical_Mask)) s.setHeight(m_fixedHeight);
  return s;
}

void TextItem::setGeometry(const QRect& rect) {
  // Placed inside its slot the way a widget item places its widget.
  QSize s = rect.size().boundedTo(maximumSize());
  const Qt::Alignment a = alignment();
  if (a & Qt::AlignHorizontal_Mask) s.setWidth(qMin(s.width(), measured().width()));
  if (a & Qt::AlignVertical_Mask) s.setHeight(qMin(s.height(), measured().height()));
  // Without a horizontal alignment a widget sits at the leading edge; vertically, centred.
  const Qt::Alignment horizontal = QStyle::visualAlignment(QGuiApplication::layoutDirection(), a);
  int x = rect.x(), y = rect.y();
  if (horizontal & Qt::AlignRight) x += rect.width() - s.width();
  else if (!(horizontal & Qt::AlignLeft)) x += (rect.width() - s.width()) / 2;
  if (a & Qt::AlignBottom) y += rect.height() - s.height();
  else if (!(a & Qt::AlignTop)) y += (rect.height() - s.height()) / 2;
  const int oldWidth = m_rect.width();
  m_rect = QRect(QPoint(x, y), s);
  // Elided once per width, not on every paint.
  if (m_elide && (m_shown.isNull() || oldWidth != s.width()))
    m_shown = QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, s.width());
}

void TextItem::paint(QPainter& painter) const {
  if (m_fill.isValid()) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    if (m_radius > 0) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.drawRoundedRect(QRectF(m_rect), m_radius, m_radius);
    } else {
      painter.drawRect(m_rect);
    }
    painter.restore();
  }
  if (m_text.isEmpty()) return;
  painter.setFont(m_font);
  if (m_colour.isValid()) painter.setPen(m_colour);
  painter.drawText(m_rect, int(m_textAlignment), shownText());
}

TextItem* ruleItem(const QColor& colour) {
  return (new TextItem(QString(), QFont(), QColor()))->fixedSize(-1, 1)->filled(colour);
}

void paintTextItems(QPainter& painter, const QList<TextItem*>& items) {
  const QPen pen = painter.pen();
  for (const TextItem* item : items) {
    painter.setPen(pen);
    item->paint(painter);
  }
}

}  // namespace brivanta::widgets
