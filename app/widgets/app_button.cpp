#include "widgets/app_button.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/spinner.h"

namespace brivanta::widgets {

using theme::AppTheme;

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

QSize AppButton::sizeHint() const {
  const QFontMetricsF fm(AppTheme::textTheme().labelLarge.font());
  const qreal w = fm.horizontalAdvance(text()) + iconsWidth();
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

QColor AppButton::background() const {
  const auto& t = AppTheme::current(this);
  if (m_variant != Variant::Filled) return Qt::transparent;
  if (!isEnabled()) return t.components.disabledBackground;
  if (!m_bg.isValid()) return t.components.filledButtonBackground;
  return labelOnSurface() ? theme::legibleOn(m_bg, t) : m_bg;
}

bool AppButton::labelOnSurface() const {
  return m_variant != Variant::Filled || (m_bg.isValid() && m_bg.alphaF() < 0.5);
}

void AppButton::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  const qreal radius = m_compact ? 8 : 12;
  const QColor fg = foreground();

  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(r, radius, radius);

  // State overlay in the label colour: 15 % pressed, 12 % focused, 8 % hovered.
  qreal overlay = 0;
  if (isEnabled() && !m_busy) {
    if (isDown()) overlay = 0.15;
    else if (hasFocus() && focusPolicy() != Qt::NoFocus && hasFocus()) overlay = 0.12;
    else if (m_hovered) overlay = 0.08;
  }
  if (overlay > 0) {
    p.setBrush(AppTheme::withOpacity(fg, overlay));
    p.drawRoundedRect(r, radius, radius);
  }

  if (m_variant == Variant::Outlined) {
    const bool focused = hasFocus();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(focused ? t.scheme.primary : (t.scheme.dark ? t.scheme.outline : QColor::fromRgba(0xFFCBCFD5)),
                  focused ? 1.5 : 1));
    p.drawRoundedRect(r, radius, radius);
  }

  if (m_busy) {
    const qreal d = m_compact ? 16 : 20;
    Spinner::paintArc(p, QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d), fg, 2.2,
                      m_turn.currentValue().toReal());
    return;
  }

  const QFont font = t.text->labelLarge.font();
  QFont f = font;
  f.setUnderline(m_underlined);
  const QFontMetricsF fm(f);
  // A button squeezed below its natural width (one that allows it) elides its label.
  const qreal room = width() - 2 * padding() - iconsWidth();
  QString label = text();
  if (fm.horizontalAdvance(label) > room) label = fm.elidedText(label, Qt::ElideRight, qMax<qreal>(0, room));
  const qreal textW = fm.horizontalAdvance(label);
  qreal x = r.center().x() - (textW + iconsWidth()) / 2;
  if (m_icon) {
    theme::paintIcon(p, QRectF(x, r.top(), kIconWidth, r.height()), m_icon, fg, 18);
    x += kIconWidth + kIconGap;
  }
  p.setFont(f);
  p.setPen(fg);
  p.drawText(QRectF(x, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  x += textW + kIconGap;
  if (m_trailingIcon) theme::paintIcon(p, QRectF(x, r.top(), kIconWidth, r.height()), m_trailingIcon, fg, 18);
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

QSize IconButton::sizeHint() const { return QSize(m_glyphSize + 12, m_glyphSize + 12); }

void IconButton::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = m_color.isValid() ? theme::legibleOn(m_color, t) : t.scheme.onSurfaceVariant;
  if (isDown() || m_hovered || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(c, isDown() ? 0.18 : 0.10));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  theme::paintIcon(p, QRectF(rect()), m_glyph, c, m_glyphSize);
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
