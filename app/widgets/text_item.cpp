#include "widgets/text_item.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace brivanta::widgets {

// One line laid out and placed the way QPainter::drawText(rect, flags, text) places it, so the
// pixels come out the same; only its lines are kept for the next paint.
struct TextItem::Shaped {
  QString text;
  QFont font;
  QTextLayout layout;
  qreal width = 0, height = 0;

  Shaped(const QString& shown, const QFont& painterFont) : text(shown), font(painterFont), layout(shown, painterFont) {
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(painterFont).leading();
    height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(0x01000000);
      height = std::ceil(height + leading);
      line.setPosition(QPointF(0, height));
      height += line.height();
      width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();
  }

  // Texts the painter would break or treat specially, and placements not copied here, are left
  // to the painter.
  static bool handles(const QString& shown, Qt::Alignment alignment, const QPainter& painter) {
    if ((alignment & (Qt::AlignRight | Qt::AlignJustify)) || painter.layoutDirection() != Qt::LeftToRight) return false;
    for (const QChar c : shown)
      if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c)) return false;
    return true;
  }

  void draw(QPainter& painter, const QRect& rect, Qt::Alignment alignment) const {
    qreal y = 0, x = 0;
    if (alignment & Qt::AlignBottom) y = rect.height() - height;
    else if (alignment & Qt::AlignVCenter) y = (rect.height() - height) / 2;
    y = std::ceil(y);
    if (alignment & Qt::AlignHCenter) x = (rect.width() - width) / 2;
    const bool clip = !QRectF(rect).contains(QRectF(rect.x() + x, rect.y() + y, width, height));
    if (clip) {
      painter.save();
      painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      const qreal lineX = alignment & Qt::AlignHCenter ? (rect.width() - line.horizontalAdvance()) / 2 : 0;
      line.draw(&painter, QPointF(rect.x() + lineX, rect.y() + y));
    }
    if (clip) painter.restore();
  }
};

TextItem::TextItem(QString text, QFont font, QColor colour, Qt::Alignment textAlignment)
    : m_text(std::move(text)), m_font(std::move(font)), m_colour(std::move(colour)), m_textAlignment(textAlignment) {}

TextItem::~TextItem() = default;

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

namespace {
// As a single-line label measures itself; an empty one keeps a line's height. Shaping a text to
// measure it costs more than the rest of a row, and rows of a list repeat their texts.
QSize measureText(const QFont& font, const QString& text) {
  static QHash<std::pair<QFont, QString>, QSize> sizes;
  const std::pair<QFont, QString> key(font, text);
  if (const auto found = sizes.constFind(key); found != sizes.cend()) return *found;
  if (sizes.size() >= 4096) sizes.clear();
  const QFontMetrics metrics(font);
  const QSize size = text.isEmpty() ? QSize(metrics.averageCharWidth(), metrics.height())
                                    : metrics.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::AlignTop, text).size();
  sizes.insert(key, size);
  return size;
}
}  // namespace

QSize TextItem::measured() const {
  if (!m_measured.isValid()) {
    if (m_fixedWidth >= 0 && m_fixedHeight >= 0) return m_measured = QSize(m_fixedWidth, m_fixedHeight);
    m_measured = measureText(m_font, m_text);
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
  // Elided once per width, not on every paint; a text that fits as measured stays whole.
  if (m_elide && (m_shown.isNull() || oldWidth != s.width()))
    m_shown = m_fixedWidth < 0 && measured().width() <= s.width()
                  ? m_text
                  : QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, s.width());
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
  const QString& shown = shownText();
  if (!Shaped::handles(shown, m_textAlignment, painter)) {
    painter.drawText(m_rect, int(m_textAlignment), shown);
    return;
  }
  if (!m_shaped || m_shaped->text != shown || m_shaped->font != painter.font())
    m_shaped = std::make_unique<Shaped>(shown, painter.font());
  m_shaped->draw(painter, m_rect, m_textAlignment);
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

DrawnLayout::DrawnLayout(QLayout* root, QFont base) : m_root(root), m_base(std::move(base)) {}

DrawnLayout::~DrawnLayout() = default;

TextItem* DrawnLayout::drawn(TextItem* item) {
  item->resolveFont(m_base);
  m_items.append(item);
  return item;
}

TextItem* DrawnLayout::place(int width, int height, Qt::Alignment alignment) {
  auto* item = (new TextItem(QString(), QFont(), QColor()))->fixedSize(width, height);
  item->setAlignment(alignment);
  return item;
}

void DrawnLayout::paint(QPainter& painter, const QColor& pen) const {
  painter.setPen(pen);
  paintTextItems(painter, m_items);
}

}  // namespace brivanta::widgets
