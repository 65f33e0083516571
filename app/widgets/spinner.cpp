/*
 * Paints two progress indicators, a turning arc and a thin bar, each driven by an endlessly
 * looping animation from 0 to 1. Each animation step only asks for a repaint, and the paint event
 * works out the shape from the animation's current value. Show and hide events start and stop the
 * animations, so nothing ticks while a widget is hidden. The bar animates only while it has no set
 * value.
 */
#include "widgets/spinner.h"

#include <QPainter>

#include <cmath>

#include "theme/app_theme.h"

namespace brivanta::widgets {

using theme::AppTheme;

Spinner::Spinner(QWidget* parent, int diameter) : QWidget(parent), m_diameter(diameter) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_turn.setStartValue(0.0);
  m_turn.setEndValue(1.0);
  m_turn.setDuration(1400);
  m_turn.setLoopCount(-1);
  connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColor(const QColor& colour) {
  m_color = colour;
  update();
}

void Spinner::setStrokeWidth(qreal width) {
  m_stroke = width;
  update();
}

void Spinner::paintArc(QPainter& painter, const QRectF& rect, const QColor& colour, qreal stroke, qreal phase) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, stroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The pen straddles its path, so half a stroke is taken off each side to keep the arc inside the
  // rectangle.
  const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // The arc grows and shrinks while the whole turns, like the platform indicator.
  const qreal wave = 0.5 + 0.5 * std::cos(phase * 2 * M_PI * 2);
  // Angles are in sixteenths of a degree. At phase 0 the wave is 1 and the arc spans 270 degrees;
  // at 0.25 it is 0 and the arc spans 40.
  const int span = int((40 + 230 * wave) * 16);
  // Phase 1 starts at -840 degrees, the same place as -120 at phase 0, so the loop shows no jump.
  const int start = int((-phase * 360 * 2 - wave * 120) * 16);
  painter.drawArc(r, start, -span);
  painter.restore();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor c = m_color.isValid() ? m_color : AppTheme::current(this).scheme.primary;
  paintArc(painter, QRectF(rect()), c, m_stroke, m_turn.currentValue().toReal());
}

void Spinner::showEvent(QShowEvent*) { m_turn.start(); }
void Spinner::hideEvent(QHideEvent*) { m_turn.stop(); }

LinearProgress::LinearProgress(QWidget* parent) : QWidget(parent) {
  setFixedHeight(3);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_sweep.setStartValue(0.0);
  m_sweep.setEndValue(1.0);
  m_sweep.setDuration(1600);
  m_sweep.setLoopCount(-1);
  connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LinearProgress::setValue(std::optional<qreal> value) {
  // Out-of-range values are clamped: 1.5 is kept as 1.
  m_value = value ? std::optional<qreal>(qBound<qreal>(0, *value, 1)) : std::nullopt;
  // A hidden bar is not started here; showEvent does that once it appears.
  if (m_value) m_sweep.stop();
  else if (isVisible()) m_sweep.start();
  update();
}

void LinearProgress::setColors(const QColor& bar, const QColor& track) {
  m_bar = bar;
  m_track = track;
  update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& scheme = AppTheme::current(this).scheme;
  const QColor bar = m_bar.isValid() ? m_bar : scheme.primary;
  const QColor track = m_track.isValid() ? m_track : AppTheme::withOpacity(scheme.primary, 0.12);
  const QRectF r(rect());
  painter.fillRect(r, track);
  if (m_value) {
    painter.fillRect(QRectF(r.left(), r.top(), r.width() * *m_value, r.height()), bar);
  } else {
    const qreal t = m_sweep.currentValue().toReal();
    const qreal w = r.width() * 0.35;
    // On a 200-pixel track the piece is 70 wide and runs from -70 to 200, so it is out of sight at
    // both ends when the loop restarts.
    const qreal x = -w + (r.width() + w) * t;
    painter.fillRect(QRectF(x, r.top(), w, r.height()).intersected(r), bar);
  }
}

void LinearProgress::showEvent(QShowEvent*) {
  if (!m_value) m_sweep.start();
}
void LinearProgress::hideEvent(QHideEvent*) { m_sweep.stop(); }

}  // namespace brivanta::widgets
