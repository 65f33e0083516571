/*
 * Measures and paints the pieces of a drawn row without making them widgets: a text on a rounded
 * fill, and a word-wrapped text that acts as a layout item. Sizes are asked first, then the
 * layout's rectangle is stored through place() or setGeometry(), and paint() draws at that stored
 * rectangle. Wrapped text is measured and drawn through one shaped text, made on first use.
 */
#include "screens/workspace_settings/drawn_places.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "widgets/filled_shapes.h"
#include "widgets/shaped_text.h"

namespace brivanta::screens {

namespace {
constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
constexpr int kMeasuring = Qt::AlignLeft | Qt::TextWordWrap;
}  // namespace

DrawnChip::DrawnChip(const QString& text, const QFont& font, const QFont& base, const QColor& textColour,
                     const QColor& fill, const QMargins& padding)
    : m_text(text, font, textColour), m_fill(fill) {
  m_text.resolveFont(base);
  // The margins are worked out from the width of an x in the completed font, the same one m_text
  // was just given.
  m_margins = widgets::ChipLabel::chipMargins(padding, QFontMetrics(font.resolve(base)).horizontalAdvance(u'x'));
}

QSize DrawnChip::size() const {
  const QSize text = m_text.sizeHint();
  return QSize(text.width() + m_margins.left() + m_margins.right(), text.height() + m_margins.top() + m_margins.bottom());
}

void DrawnChip::place(const QRect& rect) {
  m_rect = rect;
  m_text.setGeometry(rect.marginsRemoved(m_margins));
}

void DrawnChip::paint(QPainter& painter) const {
  widgets::paintRoundedFill(painter, m_rect, m_fill, 6);
  m_text.paint(painter);
}

WrappedText::WrappedText(QString text, QFont font, QColor colour)
    : m_text(std::move(text)), m_font(std::move(font)), m_colour(std::move(colour)) {}

WrappedText::~WrappedText() = default;

widgets::ShapedText& WrappedText::shaped() const {
  // m_text and m_font stay as the constructor set them, so the shaped text needs no renewal.
  if (!m_shaped) m_shaped = widgets::sharedShapedText(m_text, m_font);
  return *m_shaped;
}

QSize WrappedText::sizeFor(int width) const {
  // A wrapping label's rule: asked for no width, it tries a line of 80 average characters, then
  // half and a quarter of it while the text stays short.
  const QFontMetrics metrics(m_font);
  int w = width;
  const bool tryWidth = w < 0;
  if (tryWidth) w = metrics.averageCharWidth() * 80;
  QRect bounds = shaped().boundingRect(QRect(0, 0, w, 2000), kMeasuring);
  const int lineSpacing = metrics.lineSpacing();
  // With an average character 7 wide, w is 560: a one-line text 200 wide skips this step, as 200
  // is not above 280, and is measured again at 140 by the next one.
  if (tryWidth && bounds.height() < 4 * lineSpacing && bounds.width() > w / 2)
    bounds = shaped().boundingRect(QRect(0, 0, w / 2, 2000), kMeasuring);
  if (tryWidth && bounds.height() < 2 * lineSpacing && bounds.width() > w / 4)
    bounds = shaped().boundingRect(QRect(0, 0, w / 4, 2000), kMeasuring);
  return bounds.size();
}

QSize WrappedText::sizeHint() const { return sizeFor(-1); }

QSize WrappedText::minimumSize() const {
  // As wide as the widest word, one line high.
  return QSize(sizeFor(0).width(), std::min(sizeFor(QWIDGETSIZE_MAX).height(), sizeHint().height()));
}

int WrappedText::heightForWidth(int width) const { return sizeFor(width).height(); }

void WrappedText::paint(QPainter& painter) const {
  painter.save();
  painter.setFont(m_font);
  painter.setPen(m_colour);
  shaped().draw(painter, m_rect, kFlags | Qt::TextForceLeftToRight);
  painter.restore();
}

}  // namespace brivanta::screens
