/*
 * Paints the set-up entry of the menu by hand and keeps it in step with the provider.
 * `setProvider()` and each `changed` signal end in `sync()`, which decides visibility, refreshes
 * the accessible name and asks for a repaint; `paintEvent()` then reads the counts and progress
 * straight from the provider. Nothing but the pointer and the hover flag is stored, so there are
 * no cached numbers to go stale.
 */
#include "screens/onboarding_menu_tile.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "services/onboarding_provider.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

OnboardingMenuTile::OnboardingMenuTile(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(u"OnboardingMenuTile"_s);
  setText(u"Configuração inicial"_s);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  // Without a provider yet, this hides the tile explicitly, so showing the parent does not show
  // it.
  sync();
}

void OnboardingMenuTile::setProvider(OnboardingProvider* provider) {
  if (m_provider == provider) return;
  // Must come before the pointer is replaced, or the former provider would go on driving this
  // tile. It also removes the lambda connection, because `this` was given as its context.
  if (m_provider) disconnect(m_provider, nullptr, this, nullptr);
  m_provider = provider;
  if (m_provider) connect(m_provider, &OnboardingProvider::changed, this, [this] { sync(); });
  sync();
}

QString OnboardingMenuTile::countText() const {
  if (!m_provider) return {};
  return u"%1/%2"_s.arg(m_provider->doneCount()).arg(m_provider->totalCount());
}

void OnboardingMenuTile::sync() {
  const bool show = m_provider && m_provider->shouldShow();
  setVisible(show);
  // A custom-painted count is invisible to screen readers, so it is added to the name, as in
  // "Configuração inicial 2/8".
  if (show) setAccessibleName(text() + u" "_s + countText());
  update();
}

void OnboardingMenuTile::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void OnboardingMenuTile::leaveEvent(QEvent* e) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void OnboardingMenuTile::paintEvent(QPaintEvent*) {
  if (!m_provider) return;
  const auto& scheme = AppTheme::current(this).scheme;
  const auto& tt = AppTheme::textTheme();
  const QColor accent = QColor::fromRgba(kProgressColour);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixels centre the one-pixel outline on whole pixels and keep it sharp. At 220 by 58
  // the box is 203 by 49.
  const QRectF box = QRectF(rect()).adjusted(8.5, 4.5, -8.5, -4.5);
  p.setPen(QPen(hasFocus() ? accent : scheme.outlineVariant, 1));
  p.setBrush(m_hovered ? AppTheme::withOpacity(scheme.onSurface, 0.06) : QColor(Qt::transparent));
  p.drawRoundedRect(box, 10, 10);

  const QRectF inner = box.adjusted(10, 8, -10, -8);
  const QRectF iconRect(inner.left(), inner.top(), 20, 20);
  theme::paintIcon(p, iconRect, theme::IconMap::iconNameToData(u"checklist"_s), accent, 18);
  const QString count = countText();
  QFont countFont = tt.labelMedium.withWeight(700).font();
  const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
  const QRectF countRect(inner.right() - countWidth, inner.top(), countWidth, 20);
  // The 14 is the gap of 8 after the icon plus 6 before the count. Longer label text is elided, so
  // the count is never overdrawn.
  const QRectF labelRect(iconRect.right() + 8, inner.top(), countRect.left() - iconRect.right() - 14, 20);
  QFont labelFont = tt.labelLarge.withWeight(600).font();
  p.setFont(labelFont);
  p.setPen(scheme.onSurface);
  p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, int(labelRect.width())));
  p.setFont(countFont);
  p.setPen(scheme.onSurfaceVariant);
  p.drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);

  const QRectF track(inner.left(), inner.bottom() - 5, inner.width(), 5);
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::withOpacity(scheme.onSurface, 0.12));
  p.drawRoundedRect(track, 2.5, 2.5);
  const qreal filled = track.width() * qBound<qreal>(0, m_provider->progress(), 1);
  if (filled > 0) {
    p.setBrush(accent);
    // The bar is at least 5 wide, matching its height, so the rounded ends keep their shape: on a
    // 183 pixel track, progress 0.01 would be 1.83 and is drawn as 5. Zero draws no bar.
    p.drawRoundedRect(QRectF(track.left(), track.top(), qMax<qreal>(filled, 5), track.height()), 2.5, 2.5);
  }
}

}  // namespace brivanta::screens
