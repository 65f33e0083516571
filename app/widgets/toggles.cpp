/*
 * Paints a check box, a radio button, a sliding switch and a chip by hand, while Qt's button
 * classes keep the checked state, the keys and the signals. Each paintEvent looks the theme up
 * afresh through its widget, so a repaint is enough to pick up new theme colours. Size hints and
 * painting share the same pixel offsets without sharing constants, so a change to one has to be
 * made in the other. The switch hooks into Qt's state changes to run its slide, and the chip takes
 * mouse releases over its delete glyph for itself.
 */
#include "widgets/toggles.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
// The corners are fractions of the box, so the mark scales with it: in an 18-pixel box it runs
// from about (4.3, 9.4) through (7.7, 12.6) to (13.9, 5.8). The painter is left with this pen and
// no brush, so callers must set their own before drawing on.
void paintCheckMark(QPainter& p, const QRectF& box, const QColor& colour, qreal width) {
  QPainterPath mark;
  mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
  mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
  mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
}
}  // namespace

CheckBox::CheckBox(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckBox::sizeHint() const {
  const QFontMetricsF fm(AppTheme::textTheme().bodyMedium.font());
  // The 10 is the gap that makes the text start at 42 in paintEvent(). An advance of 50.3 gives 51
  // + 10, a hint 93 wide, and leaves 51 for the text. The font must be the one painted with, not
  // the widget's own.
  const int textW = text().isEmpty() ? 0 : qCeil(fm.horizontalAdvance(text())) + 10;
  return QSize(32 + textW, 32);
}

void CheckBox::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF halo(0, 0, 32, 32);
  if (hasFocus() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(hasFocus() ? t.components.highlight : t.components.hover);
    p.drawEllipse(halo);
  }
  // Centred on (16, 16) like the halo. The half-pixel origin puts the one-pixel border on whole
  // pixels.
  const QRectF box(7.5, 7.5, 17, 17);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? t.components.checkFill : t.components.disabledForeground);
    // Drawn without a pen, so it is grown by half a pixel to cover 7 to 25, the outer edge of the
    // unchecked border; the box keeps its size when toggled.
    p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
    paintCheckMark(p, box, t.components.checkMark, 2);
  } else {
    p.setPen(QPen(isEnabled() ? t.components.checkBorder : t.components.disabledForeground, 1));
    p.setBrush(Qt::transparent);
    p.drawRoundedRect(box, 5, 5);
  }
  if (!text().isEmpty()) {
    p.setFont(t.text->bodyMedium.font());
    p.setPen(isEnabled() ? t.scheme.onSurface : t.components.disabledForeground);
    p.drawText(QRectF(42, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
}

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RadioButton::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const auto& c = t.components;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // Disabled is tested first, so a disabled button looks the same colour whether chosen or not.
  const QColor mark = !isEnabled() ? c.disabledForeground : isChecked() ? c.checkFill : t.scheme.onSurfaceVariant;
  p.setBrush(Qt::NoBrush);
  // Even the thicker focus ring fits the 20-pixel hint: 8.25 plus half of 2.5 reaches 9.5 from the
  // centre.
  p.setPen(QPen(mark, hasFocus() ? 2.5 : 1.5));
  p.drawEllipse(centre, 8.25, 8.25);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(centre, 4.5, 4.5);
  }
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(52, 32);
  m_slide.setDuration(150);
  m_slide.setEasingCurve(QEasingCurve::OutCubic);
  m_slide.setStartValue(0.0);
  m_slide.setEndValue(0.0);
  // Run once so that the current value is 0.0, the off position, before the first paint.
  m_slide.start();
  connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Reached through setChecked(), so a state set by code jumps into place: start and end are equal,
// 1.0 for on and 0.0 for off, and a run of zero length applies them at once.
void Switch::checkStateSet() {
  m_slide.stop();
  m_slide.setStartValue(isChecked() ? 1.0 : 0.0);
  m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
  m_slide.setDuration(0);
  m_slide.start();
  m_slide.setDuration(150);
  update();
}

// Runs on a click. The thumb's position is read first because setChecked() goes through
// checkStateSet(), which snaps the slide to its end. Switching on from rest reads 0.0, snaps to
// 1.0, then slides from 0.0 to 1.0; a click in mid-slide turns back from where the thumb is.
void Switch::nextCheckState() {
  const qreal from = m_slide.currentValue().toReal();
  setChecked(!isChecked());
  m_slide.stop();
  m_slide.setStartValue(from);
  // Asks for the state again, since a slot on toggled may already have set it back.
  m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
  m_slide.start();
}

void Switch::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const auto& c = t.components;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal v = m_slide.currentValue().toReal();
  auto mix = [](const QColor& a, const QColor& b, qreal k) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
  };
  const QRectF track(0, 0, 52, 32);
  p.setPen(Qt::NoPen);
  QColor trackColor = mix(c.switchTrackOff, c.switchTrackOn, v);
  QColor thumbColor = mix(c.switchThumbOff, c.switchThumbOn, v);
  if (!isEnabled()) {
    trackColor = AppTheme::withOpacity(trackColor, 0.4);
    thumbColor = AppTheme::withOpacity(thumbColor, 0.7);
  }
  p.setBrush(trackColor);
  p.drawRoundedRect(track, 16, 16);
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(t.scheme.primary, 1.5));
    p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), 16.5, 16.5);
    p.setPen(Qt::NoPen);
  }
  const qreal d = 16 + 8 * v;  // the thumb grows when on, as on the platform's switch
  // The centre travels from 16 to 36 while the diameter goes from 16 to 24, so the thumb spans 8
  // to 24 when off and 24 to 48 when on.
  const qreal cx = 16 + (52 - 32) * v;
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawEllipse(QPointF(cx, 16.6), d / 2, d / 2);
  p.setBrush(thumbColor);
  p.drawEllipse(QPointF(cx, 16), d / 2, d / 2);
}

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A chosen chip carries a check mark and is wider.
  connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void Chip::setDeletable(bool deletable) {
  m_deletable = deletable;
  updateGeometry();
  update();
}

void Chip::setLeadingIcon(char32_t glyph) {
  m_leading = glyph;
  updateGeometry();
  update();
}

// The fixed colour and the scheme role exclude each other: each setter clears the other's value,
// so the last call wins. An invalid colour here removes the accent.
void Chip::setAccent(const QColor& colour) {
  m_accent = colour;
  m_accentRole = nullptr;
  update();
}

void Chip::setAccentRole(QColor theme::ColorScheme::*role) {
  m_accentRole = role;
  m_accent = QColor();
  update();
}

QColor Chip::accentInk() const {
  const auto& t = AppTheme::current(this);
  // The role is resolved on each call, which is how the accent follows a theme change.
  const QColor accent = m_accentRole ? t.scheme.*m_accentRole : m_accent;
  return accent.isValid() ? theme::legibleOn(accent, t) : QColor();
}

QSize Chip::sizeHint() const {
  const QFontMetricsF fm(AppTheme::textTheme().labelMedium.font());
  qreal w = fm.horizontalAdvance(text()) + 20;
  // One slot serves both marks, as the check replaces the leading icon; a chip with an icon keeps
  // its width when chosen. For text 40 wide with a mark and a delete glyph: 40 + 20 + 24 + 22 + 2
  // = 108.
  if (m_leading || isChecked()) w += 18 + 6;
  if (m_deletable) w += 16 + 6;
  return QSize(qCeil(w) + 2, 32);
}

QRectF Chip::deleteRect() const { return QRectF(width() - 10 - 16, (height() - 16) / 2.0, 16, 16); }

void Chip::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const auto& s = t.scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool selected = isCheckable() && isChecked();
  const QColor ink = accentInk();
  const bool tinted = selected && ink.isValid();
  // A chosen chip is either filled or tinted, never both; without a valid ink it falls back to the
  // primary fill.
  const bool filled = selected && !tinted;
  p.setBrush(s.surfaceContainer);
  p.setPen(Qt::NoPen);
  if (tinted) p.drawRoundedRect(r, r.height() / 2, r.height() / 2);  // the tint goes over the surface
  p.setBrush(filled ? s.primary : tinted ? AppTheme::withOpacity(ink, 0.15) : s.surfaceContainer);
  p.setPen(QPen(filled ? s.primary : tinted ? ink : (s.dark ? s.outline : s.outlineVariant), 1));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(filled ? s.onPrimary : s.onSurface, isDown() ? 0.12 : 0.06));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  const QColor fg = filled ? s.onPrimary : s.onSurface;
  qreal x = 10;
  if (selected) {
    paintCheckMark(p, QRectF(x, (height() - 18) / 2.0, 18, 18), tinted ? ink : s.onPrimary, 1.8);
    x += 24;
  } else if (m_leading) {
    theme::paintIcon(p, QRectF(x, 0, 18, height()), m_leading, s.onSurfaceVariant, 16);
    x += 24;
  }
  p.setFont(t.text->labelMedium.font());
  p.setPen(fg);
  // The 22 is the delete glyph and its gap. In a chip 108 wide with a mark, the text gets 34 to 76
  // and the glyph starts at 82.
  p.drawText(QRectF(x, 0, width() - x - 10 - (m_deletable ? 22 : 0), height()), Qt::AlignVCenter | Qt::AlignLeft,
             text());
  if (m_deletable)
    theme::paintIcon(p, deleteRect(), theme::icons::kClose, filled ? s.onPrimary : s.onSurfaceVariant, 14);
}

void Chip::mouseReleaseEvent(QMouseEvent* e) {
  // The glyph's 16-pixel square answers within 4 pixels around it. The base class is skipped here,
  // so a delete neither clicks nor toggles the chip, and the pressed state has to be cleared by
  // hand.
  if (m_deletable && deleteRect().adjusted(-4, -4, 4, 4).contains(e->position())) {
    setDown(false);
    emit deleteRequested();
    e->accept();
    return;
  }
  const bool wasChecked = isChecked();
  QAbstractButton::mouseReleaseEvent(e);
  if (wasChecked != isChecked()) updateGeometry();
}

}  // namespace brivanta::widgets
