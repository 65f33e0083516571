/*
 * Paints the labelled button and the round glyph button from the state they keep and the current
 * theme. Setters store a value and ask for a repaint, plus updateGeometry() where the size hint
 * may change. Boxes, halos and glyphs go through paintCached() under a PaintKey that names what
 * they depend on, while the label and the spinner are drawn on top on each paint. The glyph
 * button's look lives in paintIconButton(), so that other surfaces can draw the same one.
 */
#include "widgets/app_button.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/paint_cache.h"
#include "widgets/shaped_text.h"
#include "widgets/spinner.h"

namespace brivanta::widgets {

using theme::AppTheme;

// The spinner's turn runs from 0 to 1 in 1.4 s and loops without end (-1), each step repainting
// the button. It stands still until setBusy(true) starts it.
AppButton::AppButton(const QString& text, Variant variant, QWidget* parent)
    : QAbstractButton(parent), m_variant(variant) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_turn.setStartValue(0.0);
  m_turn.setEndValue(1.0);
  m_turn.setDuration(1400);
  m_turn.setLoopCount(-1);
  connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AppButton::setVariant(Variant variant) {
  m_variant = variant;
  updateGeometry();
  update();
}

void AppButton::setIcon(char32_t glyph) {
  m_icon = glyph;
  updateGeometry();
  update();
}

void AppButton::setTrailingIcon(char32_t glyph) {
  m_trailingIcon = glyph;
  updateGeometry();
  update();
}

void AppButton::setCompact(bool compact) {
  m_compact = compact;
  updateGeometry();
  update();
}

void AppButton::setColors(const QColor& foreground, const QColor& background) {
  m_fg = foreground;
  m_bg = background;
  update();
}

void AppButton::setUnderlined(bool underlined) {
  m_underlined = underlined;
  update();
}

// Busy does not disable the button: mousePressEvent() and keyPressEvent() swallow presses instead,
// and the colours stay those of an enabled one.
void AppButton::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  if (busy) m_turn.start();
  else m_turn.stop();
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

namespace {
constexpr qreal kIconWidth = 18, kIconGap = 8;
}  // namespace

qreal AppButton::iconsWidth() const {
  return (m_icon ? kIconWidth + kIconGap : 0) + (m_trailingIcon ? kIconWidth + kIconGap : 0);
}

// With a label 60.3 px wide and one icon, 60.3 + 26 = 86.3 rounds up to 87, and 2 * 18 of padding
// makes 123 by 44; compact, 103 by 32. Rounding down would leave less room than the label needs,
// and paintEvent() would elide it.
QSize AppButton::sizeHint() const {
  const qreal w = textLineWidth(AppTheme::textTheme().labelLarge.font(), text()) + iconsWidth();
  const int h = m_compact ? 32 : 44;
  return QSize(qCeil(w) + 2 * padding(), h);
}

QColor AppButton::foreground() const {
  const auto& t = AppTheme::current(this);
  if (!isEnabled()) return t.components.disabledForeground;
  // A label on its own solid fill keeps its colour; one over the page must read on the theme.
  if (m_fg.isValid()) return labelOnSurface() ? theme::legibleOn(m_fg, t) : m_fg;
  return m_variant == Variant::Filled ? t.components.filledButtonForeground : t.scheme.primary;
}

// Only a filled button has a fill: the other variants ignore a background given to setColors().
QColor AppButton::background() const {
  const auto& t = AppTheme::current(this);
  if (m_variant != Variant::Filled) return Qt::transparent;
  if (!isEnabled()) return t.components.disabledBackground;
  if (!m_bg.isValid()) return t.components.filledButtonBackground;
  return labelOnSurface() ? theme::legibleOn(m_bg, t) : m_bg;
}

// Tells whether the page shows behind the label, so that its colours must suit the theme. A custom
// fill at 0.3 opacity counts as page, one at 0.8 as solid, and so does the theme's own fill.
bool AppButton::labelOnSurface() const {
  return m_variant != Variant::Filled || (m_bg.isValid() && m_bg.alphaF() < 0.5);
}

void AppButton::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  const QColor fg = foreground();
  // The inset is half of the widest outline (1.5), room for a stroke centred on the edge.
  const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  const qreal radius = m_compact ? 8 : 12;
  // State overlay in the label colour: 15 % pressed, 12 % focused, 8 % hovered.
  qreal overlay = 0;
  // The first match wins and the states do not add up: focused and hovered together give 0.12.
  if (isEnabled() && !m_busy) {
    if (isDown()) overlay = 0.15;
    else if (hasFocus() && focusPolicy() != Qt::NoFocus) overlay = 0.12;
    else if (m_hovered) overlay = 0.08;
  }
  QPen outline(Qt::NoPen);
  if (m_variant == Variant::Outlined) {
    const bool focused = hasFocus();
    outline = QPen(focused ? t.scheme.primary : (t.scheme.dark ? t.scheme.outline : QColor::fromRgba(0xFFCBCFD5)),
                   focused ? 1.5 : 1);
  }
  const QColor fill = background();
  const QColor tint = overlay > 0 ? AppTheme::withOpacity(fg, overlay) : QColor(Qt::transparent);
  const PaintLayer box = roundedFill(r, radius, fill), state = roundedFill(r, radius, tint),
                   border = roundedOutline(r, radius, outline);
  QPainter p(this);
  PaintKey key(QLatin1String("AppButton"));
  // Whatever changes a cached layer's look belongs in the key. The NoPen flag is there because a
  // pen without a line still has a colour and a width.
  key << fill << tint << outline.color() << outline.widthF() << (outline.style() == Qt::NoPen) << radius;
  // The spinner turns on every frame over the box.
  if (m_busy) {
    // The turn's value stays out of the key, so the frames can share one box and only the arc is
    // drawn anew.
    paintCached(p, *this, key, {box, border});
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = m_compact ? 16 : 20;
    Spinner::paintArc(p, QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d), fg, 2.2,
                      m_turn.currentValue().toReal());
    return;
  }
  // The label's place, from its advance measured once per text: a button squeezed below its
  // natural width (one that allows it) elides it.
  const QFont font = labelFont();
  const qreal room = width() - 2 * padding() - iconsWidth();
  QString label = text();
  if (textLineWidth(font, label) > room)
    label = QFontMetricsF(font).elidedText(label, Qt::ElideRight, qMax<qreal>(0, room));
  const qreal textW = textLineWidth(font, label);
  // Centres glyphs and label as one group. At width 123 with a 60.3 px label and a leading icon, x
  // = 61.5 - 86.3 / 2 = 18.35, and the label starts 26 further on, at 44.35.
  const qreal x = r.center().x() - (textW + iconsWidth()) / 2;
  PaintLayer icons;
  if (m_icon || m_trailingIcon)
    icons = [&](QPainter& painter) {
      painter.setRenderHint(QPainter::Antialiasing);
      if (m_icon) theme::paintIcon(painter, QRectF(x, r.top(), kIconWidth, r.height()), m_icon, fg, 18);
      const qreal after = x + (m_icon ? kIconWidth + kIconGap : 0) + textW + kIconGap;
      if (m_trailingIcon)
        theme::paintIcon(painter, QRectF(after, r.top(), kIconWidth, r.height()), m_trailingIcon, fg, 18);
    };
  // The label's text is not in the key, being drawn outside the cache; textW is, because the
  // trailing glyph's place depends on it.
  key << fg << x << textW << m_icon << m_trailingIcon;
  paintCached(p, *this, key, {box, state, border, icons});
  const QRectF textRect(x + (m_icon ? kIconWidth + kIconGap : 0), r.top(), textW + 1, r.height());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fg);
  if (m_underlined) {
    // A laid-out line draws its underline apart from drawText's: laid out on every paint.
    p.setFont(font);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, label);
  } else {
    drawTextLine(p, textRect, font, label);
  }
}

// sizeHint() measures without the underline, which does not change the advance, so both agree on
// the width.
QFont AppButton::labelFont() const {
  QFont f = AppTheme::textTheme().labelLarge.font();
  f.setUnderline(m_underlined);
  return f;
}

void AppButton::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void AppButton::leaveEvent(QEvent* e) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void AppButton::mousePressEvent(QMouseEvent* e) {
  // The base class never sees the press, so the button does not go down and the release makes no
  // click; accepting it keeps it from the parent.
  if (m_busy) {
    e->accept();
    return;
  }
  QAbstractButton::mousePressEvent(e);
}

void AppButton::keyPressEvent(QKeyEvent* e) {
  if (m_busy) {
    e->accept();
    return;
  }
  // Return and Enter click at once on the press; other keys, Space among them, are left to the
  // base class.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

void AppButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(e);
}

// With TabFocus a mouse click does not take the focus, so the focus halo does not linger after
// one. The glyph size is set only here, so the fixed size (20 + 12 = 32 a side) stays right.
IconButton::IconButton(char32_t glyph, QWidget* parent, int glyphSize)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(sizeHint());
}

void IconButton::setGlyph(char32_t glyph) {
  m_glyph = glyph;
  update();
}

void IconButton::setColor(const QColor& colour) {
  m_color = colour;
  update();
}

QSize IconButton::sizeHint() const { return QSize(iconButtonSide(m_glyphSize), iconButtonSide(m_glyphSize)); }

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal halo = isDown() ? kHaloPressed : (m_hovered || hasFocus() ? kHaloHovered : 0);
  paintIconButton(p, *this, rect(), m_glyph, m_glyphSize, m_color, halo);
}

void paintIconButton(QPainter& painter, const QWidget& owner, const QRect& rect, char32_t glyph, int glyphSize,
                     const QColor& colour, qreal halo) {
  const auto& t = AppTheme::current(&owner);
  const QColor c = colour.isValid() ? theme::legibleOn(colour, t) : t.scheme.onSurfaceVariant;
  // The layers draw from the origin, and paintCached() is given `rect` for the place, so the key
  // needs no position.
  const QRectF box(0, 0, rect.width(), rect.height());
  PaintKey key(QLatin1String("IconButton"));
  key << c << halo << glyph << glyphSize;
  PaintLayer circle;
  if (halo > 0)
    circle = [&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(AppTheme::withOpacity(c, halo));
      p.drawEllipse(box.adjusted(1, 1, -1, -1));
    };
  const PaintLayer icon = [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    theme::paintIcon(p, box, glyph, c, glyphSize);
  };
  paintCached(painter, owner, rect, key, {circle, icon});
}

void IconButton::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void IconButton::leaveEvent(QEvent* e) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

}  // namespace brivanta::widgets
