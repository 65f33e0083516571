/*
 * Shows a short message as a child widget laid over an anchor's host and removes it when a timer
 * runs out. SnackBar::show asks overlayHostFor for the host, dismisses a bar already visible there
 * and builds the new one, whose constructor places, shows and announces it before the countdown
 * starts. An event filter on the host keeps the bar in position. The free functions at the end
 * differ only in the colours they pass.
 */
#include "widgets/snack_bar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/dialog_host.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {
constexpr int kMaxWidth = 560;
constexpr int kPadX = 16;
constexpr int kPadY = 14;
constexpr int kBottom = 24;
}  // namespace

// Needs a non-null host, which show checks first. The host becomes the parent and so owns the bar.
SnackBar::SnackBar(QWidget* host, const QString& text, const QColor& background, const QColor& foreground,
                   int durationMs)
    : QWidget(host), m_text(text), m_background(background), m_foreground(foreground) {
  setObjectName(QStringLiteral("SnackBar"));
  setAccessibleName(text);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  m_timer.setSingleShot(true);
  m_timer.setInterval(durationMs);
  connect(&m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
  host->installEventFilter(this);
  place();
  // Qualified because the class's own static show hides the inherited one.
  QWidget::show();
  raise();
  // Spoken when it shows: a save's failure or an action's result is heard without looking.
  announceAsAlert(this);
  m_timer.start();
}

SnackBar* SnackBar::current(QWidget* anchor) {
  QWidget* host = overlayHostFor(anchor);
  if (!host) return nullptr;
  // A dismissed bar stays a child until the event loop deletes it, so only a visible one counts.
  for (SnackBar* s : host->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
    if (s->isVisible()) return s;
  return nullptr;
}

SnackBar* SnackBar::show(QWidget* anchor, const QString& text, const QColor& background, const QColor& foreground,
                         int durationMs) {
  QWidget* host = overlayHostFor(anchor);
  if (!host) return nullptr;
  if (SnackBar* old = current(anchor)) old->dismiss();
  return new SnackBar(host, text, background, foreground, durationMs);
}

// Hides at once but leaves the deletion to the event loop, so the timer's own signal can call
// this.
void SnackBar::dismiss() {
  m_timer.stop();
  hide();
  deleteLater();
}

void SnackBar::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const QFont font = AppTheme::textTheme().bodyMedium.font();
  const QFontMetricsF fm(font);
  const int maxW = qMin(kMaxWidth, host->width() - 32);
  // A 100-pixel text gives max(288, 132), a bar 288 wide. A 700-pixel text in a 1000-pixel host is
  // held to 528, so the bar is 560 wide and the text wraps.
  const int textW = qMin<int>(qCeil(fm.horizontalAdvance(m_text)), maxW - 2 * kPadX);
  const int w = qMax(qMin(maxW, 288), textW + 2 * kPadX);
  // Same font and inner width as in paintEvent, so the height suits the lines drawn there.
  const QRectF bounds = fm.boundingRect(QRectF(0, 0, w - 2 * kPadX, 1000), Qt::TextWordWrap, m_text);
  const int h = qCeil(bounds.height()) + 2 * kPadY;
  setGeometry((host->width() - w) / 2, host->height() - kBottom - h, w, h);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  theme::BoxDecoration deco;
  deco.color = m_background;
  deco.radius = 10;
  deco.shadows = {theme::BoxShadow{QColor(0, 0, 0, 40), 6, QPointF(0, 2)}};
  // Painting is clipped to the widget, so the box is inset to leave its shadow some room.
  deco.paint(p, QRectF(rect()).adjusted(2, 2, -2, -3));
  p.setFont(AppTheme::textTheme().bodyMedium.font());
  p.setPen(m_foreground);
  p.drawText(QRectF(rect()).adjusted(kPadX, 0, -kPadX, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_text);
}

SnackBar* showErrorSnackBar(QWidget* anchor, const QString& text) {
  return SnackBar::show(anchor, text, QColor::fromRgba(theme::kAuthErrorColor), Qt::white);
}

SnackBar* showThemeErrorSnackBar(QWidget* anchor, const QString& text) {
  const auto& s = AppTheme::current(anchor).scheme;
  return SnackBar::show(anchor, text, s.error, s.onError);
}

SnackBar* showConfirmSnackBar(QWidget* anchor, const QString& text) {
  return SnackBar::show(anchor, text, QColor::fromRgba(theme::kConfirmColor), Qt::white);
}

SnackBar* showLeaveSnackBar(QWidget* anchor, const QString& text) {
  return SnackBar::show(anchor, text, QColor::fromRgba(theme::kLeaveColor), Qt::white);
}

SnackBar* showSnackBar(QWidget* anchor, const QString& text, int durationMs) {
  const auto& s = AppTheme::current(anchor).scheme;
  return SnackBar::show(anchor, text, s.inverseSurface, s.inversePrimary, durationMs);
}

}  // namespace brivanta::widgets
