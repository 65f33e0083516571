#include "widgets/filled_shapes.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace brivanta::widgets {

void paintRoundedFill(QPainter& painter, const QRect& rect, const QColor& fill, int radius) {
  if (!fill.isValid() || fill.alpha() == 0 || rect.isEmpty()) return;
  // Style sheet colours have 8-bit channels: a fill of 6 % opacity is drawn at 15/255.
  const QColor colour = QColor::fromRgba(fill.rgba());
  // Corners that overlap along a side are dropped, as the style sheet does.
  const qreal r = radius > 0 && 2 * radius <= rect.width() && 2 * radius <= rect.height() ? radius : 0;
  if (r == 0) {
    painter.fillRect(rect, colour);
    return;
  }
  // The style sheet's border outline for a zero-width border: its sides run along the rect's
  // outer edges (right() and bottom() of the float rect), arcs traced clockwise from the top.
  const QRectF f(rect);
  QPainterPath path;
  path.moveTo(f.x() + r, f.y());
  path.lineTo(f.right() - r, f.y());
  path.arcTo(f.right() - 2 * r, f.y(), 2 * r, 2 * r, 90, -90);
  path.lineTo(f.right(), f.bottom() - r);
  path.arcTo(f.right() - 2 * r, f.bottom() - 2 * r, 2 * r, 2 * r, 0, -90);
  path.lineTo(f.x() + r, f.bottom());
  path.arcTo(f.x(), f.bottom() - 2 * r, 2 * r, 2 * r, 270, -90);
  path.lineTo(f.x(), f.y() + r);
  path.arcTo(f.x(), f.y(), 2 * r, 2 * r, 180, -90);
  path.closeSubpath();
  const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, colour);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

ChipLabel::ChipLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ChipLabel::setChip(const QColor& foreground, const QColor& fill, int radius, const QMargins& padding) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, foreground);
  p.setColor(QPalette::Text, foreground);
  setPalette(p);
  m_padding = padding;
  applyPadding();
  if (m_fill != fill || m_radius != radius) {
    m_fill = fill;
    m_radius = radius;
    update();
  }
}

QMargins ChipLabel::chipMargins(const QMargins& padding, int xAdvance, Qt::Alignment alignment) {
  // A padded label's padding is its frame, and a label with a frame but no indent set is
  // indented by an "x" on its aligned side when measured and by half of one when drawn.
  QMargins margins = padding;
  if (padding.isNull() || !(alignment & (Qt::AlignLeft | Qt::AlignRight))) return margins;
  const int drawn = xAdvance / 2;
  if (alignment & Qt::AlignLeft) margins += QMargins(drawn, 0, xAdvance - drawn, 0);
  else margins += QMargins(xAdvance - drawn, 0, drawn, 0);
  return margins;
}

void ChipLabel::applyPadding() {
  QMargins margins = m_padding;
  const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
  if (indent() < 0 && !m_padding.isNull() && (a & (Qt::AlignLeft | Qt::AlignRight))) {
    if (m_xAdvance < 0) m_xAdvance = fontMetrics().horizontalAdvance(u'x');
    margins = chipMargins(m_padding, m_xAdvance, a);
  }
  if (contentsMargins() != margins) setContentsMargins(margins);
}

bool ChipLabel::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  // The frame's update after a style change or polish resets the contents margins.
  switch (event->type()) {
    case QEvent::FontChange:
      m_xAdvance = -1;
      [[fallthrough]];
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
      applyPadding();
      break;
    default:
      break;
  }
  return handled;
}

void ChipLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    paintRoundedFill(painter, rect(), m_fill, m_radius);
  }
  QLabel::paintEvent(event);
}

void FilledPanel::setFill(const QColor& fill, int radius) {
  if (m_fill == fill && m_radius == radius) return;
  m_fill = fill;
  m_radius = radius;
  update();
}

void FilledPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedFill(painter, rect(), m_fill, m_radius);
}

}  // namespace brivanta::widgets
