/*
 * Measures, places and paints lines of text and filled shapes as layout items, without a widget
 * for each. A layout asks an item for its size hints, which rest on one cached measurement, then
 * gives it a slot through setGeometry, which fixes the rectangle and any elided text that paint
 * uses. DrawnLayout ties this together for one row: register items and build the boxes, call
 * layOut, then paint. Fonts and fixed sizes must be set before the first measurement, because
 * nothing here clears the cached one.
 */
#include "widgets/text_item.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QStyle>

#include "widgets/shaped_text.h"

namespace brivanta::widgets {

namespace {
// How the item measures its text: as a single-line label does.
constexpr int kMeasuring = Qt::AlignLeft | Qt::AlignTop;
}  // namespace

// Holds one shaped text at a time and goes back to the shared store when the text or font differs.
// The shared pointer keeps it alive even after the store has dropped it.
ShapedText& TextItem::shaped(const QString& text, const QFont& font) const {
  if (!m_shaped || m_shaped->text() != text || m_shaped->font() != font) m_shaped = sharedShapedText(text, font);
  return *m_shaped;
}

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

QSize TextItem::measured() const {
  if (!m_measured.isValid()) {
    // With both sides fixed the font is never consulted.
    if (m_fixedWidth >= 0 && m_fixedHeight >= 0) return m_measured = QSize(m_fixedWidth, m_fixedHeight);
    // As a single-line label measures itself; an empty one keeps a line's height.
    // Measured from the text shaped for painting too.
    const QFontMetrics metrics(m_font);
    const QRect room(0, 0, 2000, 2000);
    if (m_text.isEmpty()) m_measured = QSize(metrics.averageCharWidth(), metrics.height());
    else if (shapedTextEnabled() && ShapedText::handles(m_text, kMeasuring))
      m_measured = shaped(m_text, m_font).boundingRect(room, kMeasuring).size();
    else m_measured = metrics.boundingRect(room, kMeasuring, m_text).size();
    if (m_fixedWidth >= 0) m_measured.setWidth(m_fixedWidth);
    if (m_fixedHeight >= 0) m_measured.setHeight(m_fixedHeight);
  }
  return m_measured;
}

QSize TextItem::sizeHint() const {
  QSize s = measured();
  // A fixed width wins over ignoring the width.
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
  // An aligned item shrinks to its measured size, an unaligned one fills its slot. An 80-pixel
  // text aligned right in a 200-pixel slot is moved 120 pixels to the right. This uses measured()
  // and not sizeHint(), whose width is 0 for an item that ignores its width.
  if (a & Qt::AlignHorizontal_Mask) s.setWidth(qMin(s.width(), measured().width()));
  if (a & Qt::AlignVertical_Mask) s.setHeight(qMin(s.height(), measured().height()));
  // Without a horizontal alignment a widget sits at the leading edge; vertically, centred.
  const Qt::Alignment horizontal = QStyle::visualAlignment(QGuiApplication::layoutDirection(), a);
  int x = rect.x(), y = rect.y();
  if (horizontal & Qt::AlignRight) x += rect.width() - s.width();
  else if (!(horizontal & Qt::AlignLeft)) x += (rect.width() - s.width()) / 2;
  if (a & Qt::AlignBottom) y += rect.height() - s.height();
  else if (!(a & Qt::AlignTop)) y += (rect.height() - s.height()) / 2;
  // Read before m_rect is replaced, as the elision below is redone only when the width changes.
  const int oldWidth = m_rect.width();
  m_rect = QRect(QPoint(x, y), s);
  // Elided once per width, not on every paint; a text that fits as measured stays whole.
  if (m_elide && (m_shown.isNull() || oldWidth != s.width()))
    m_shown = m_fixedWidth < 0 && measured().width() <= s.width()
                  ? m_text
                  : QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, s.width());
}

// Uses the rectangle and elided text left by setGeometry, so the item must be laid out first. The
// fill restores the painter's state, but the text's font and pen stay set on the painter.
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
  // Rules and empty places end here.
  if (m_text.isEmpty()) return;
  painter.setFont(m_font);
  if (m_colour.isValid()) painter.setPen(m_colour);
  const QString& shown = shownText();
  const int flags = int(m_textAlignment);
  if (!drawsShaped(painter, shown, flags)) {
    painter.drawText(m_rect, flags, shown);
    return;
  }
  // The painter completes a font from its device's font, so this one may differ from m_font;
  // shaped then fetches another entry than the one used for measuring.
  shaped(shown, painter.font()).draw(painter, m_rect, flags);
}

TextItem* ruleItem(const QColor& colour) {
  // The negative width leaves the width unfixed, so the rule can stretch across its slot while its
  // height stays 1.
  return (new TextItem(QString(), QFont(), QColor()))->fixedSize(-1, 1)->filled(colour);
}

void paintTextItems(QPainter& painter, const QList<TextItem*>& items) {
  const QPen pen = painter.pen();
  for (const TextItem* item : items) {
    // Reset for each item, or one without a colour would inherit the colour of the item before it.
    painter.setPen(pen);
    item->paint(painter);
  }
}

// Takes ownership of root. The item list holds plain pointers, so registered items must stay in
// that layout for as long as paint may run.
DrawnLayout::DrawnLayout(QLayout* root, QFont base) : m_root(root), m_base(std::move(base)) {}

DrawnLayout::~DrawnLayout() = default;

TextItem* DrawnLayout::drawn(TextItem* item) {
  // Must come before the layout asks for sizes, since a measurement already cached would keep the
  // old font.
  item->resolveFont(m_base);
  m_items.append(item);
  return item;
}

TextItem* DrawnLayout::place(int width, int height, Qt::Alignment alignment) {
  // Not added to m_items, so paint skips it; the caller reads its geometry to know where to draw.
  auto* item = (new TextItem(QString(), QFont(), QColor()))->fixedSize(width, height);
  item->setAlignment(alignment);
  return item;
}

bool DrawnLayout::layOut(const QRect& rect) {
  // An empty rectangle at the origin equals the unplaced mark, so it lays nothing out.
  if (rect == m_placed) return false;
  m_root->setGeometry(rect);
  m_placed = rect;
  return true;
}

void DrawnLayout::paint(QPainter& painter, const QColor& pen) const {
  painter.setPen(pen);
  paintTextItems(painter, m_items);
}

}  // namespace brivanta::widgets
