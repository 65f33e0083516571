/*
 * Paints a glyph centred on a filled circle, in two widgets. GlyphCircle is given one colour and
 * derives its pale fill from it, while ThemedGlyphCircle asks its callback for both colours on
 * each paint and so picks up the current scheme. The setters store a value and call update(),
 * leaving the drawing to paintEvent().
 */
#include "widgets/glyph_circle.h"

#include <QMouseEvent>
#include <QPainter>

#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::widgets {

using theme::AppTheme;

GlyphCircle::GlyphCircle(char32_t glyph, const QColor& colour, int diameter, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_color(colour), m_diameter(diameter) {
  setFixedSize(diameter, diameter);
}

void GlyphCircle::setGlyph(char32_t glyph) {
  m_glyph = glyph;
  update();
}

void GlyphCircle::setColor(const QColor& colour) {
  m_color = colour;
  update();
}

// Zero stands for no badge in paintEvent().
void GlyphCircle::setBadge(char32_t badgeGlyph) {
  m_badge = badgeGlyph;
  setCursor(Qt::PointingHandCursor);
  update();
}

void GlyphCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::withOpacity(m_color, 0.14));
  p.drawEllipse(r);
  theme::paintIcon(p, r, m_glyph, m_color, m_diameter * 0.5);
  if (m_badge) {
    const auto& s = AppTheme::current(this).scheme;
    const qreal b = m_diameter * 0.32;
    // Sits in the lower right corner of the bounding square: for a diameter of 100 it is 32 wide
    // and spans 68 to 100 both ways. The outline in the surface colour sets it apart from the
    // circle.
    const QRectF badge(r.right() - b, r.bottom() - b, b, b);
    p.setBrush(s.primary);
    p.setPen(QPen(s.surface, 2));
    p.drawEllipse(badge);
    theme::paintIcon(p, badge, m_badge, s.onPrimary, b * 0.55);
  }
}

void GlyphCircle::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the widget and released outside does not count. The test is against the
  // square, so its corners are clickable too.
  if (rect().contains(event->position().toPoint())) emit clicked();
}

ThemedGlyphCircle::ThemedGlyphCircle(char32_t glyph, int diameter, qreal glyphSize, Colours colours, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_colours(std::move(colours)) {
  setFixedSize(diameter, diameter);
}

void ThemedGlyphCircle::paintEvent(QPaintEvent*) {
  const auto [fill, ink] = m_colours(AppTheme::current(this).scheme);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(rect()));
  theme::paintIcon(p, QRectF(rect()), m_glyph, ink, m_glyphSize);
}

}  // namespace brivanta::widgets
