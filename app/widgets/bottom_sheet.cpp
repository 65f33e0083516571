/*
 * Shows content in a panel at the bottom of a scrim that covers the whole overlay host. The
 * constructor works out the opening height as a fraction, lays out, shows itself and takes the
 * focus. Host resizes and handle drags arrive through eventFilter() and end in relayout(), which
 * turns the fraction into pixels. A press outside the panel or Escape leads to close(), which
 * gives the focus back and deletes the sheet later.
 */
#include "widgets/bottom_sheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/scrim.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {

constexpr int kHandleHeight = 24;
constexpr qreal kRadius = 20;

// The sheet's surface: rounded top corners, drawn in the theme's surface colour.
class SheetPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppTheme::current(this).scheme;
    QPainterPath path;
    const QRectF r = rect();
    // Starts and ends one pixel below the widget, so the bottom edge is cut square and only the
    // top corners curve.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + kRadius);
    path.quadTo(r.topLeft(), QPointF(r.left() + kRadius, r.top()));
    path.lineTo(r.right() - kRadius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + kRadius));
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, s.surfaceContainerLow);
  }
};

// Only paints the grip, a 32 by 4 pill; BottomSheet::eventFilter() handles its mouse events.
class DragHandle : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppTheme::current(this).scheme;
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(s.onSurfaceVariant, 0.4));
    p.drawRoundedRect(QRectF(width() / 2.0 - 16, height() / 2.0 - 2, 32, 4), 2, 2);
  }
};

}  // namespace

BottomSheet::BottomSheet(QWidget* host, QWidget* content, Extent extent)
    : QWidget(host),
      m_content(content),
      m_previousFocus(QApplication::focusWidget()),
      m_extent(extent),
      m_fraction(extent.initial) {
  setObjectName(QStringLiteral("BottomSheet"));
  setAccessibleName(QStringLiteral("Painel"));  // it takes the keys (Escape) while it is up
  setFocusPolicy(Qt::StrongFocus);
  m_panel = new SheetPanel(this);
  auto* column = new QVBoxLayout(m_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_handle = new DragHandle(m_panel);
  m_handle->setFixedHeight(kHandleHeight);
  m_handle->setCursor(Qt::SizeVerCursor);
  m_handle->installEventFilter(this);
  column->addWidget(m_handle);
  // The layout makes the content a child of the panel, so it is deleted with the sheet.
  column->addWidget(content, 1);
  host->installEventFilter(this);
  setGeometry(host->rect());
  // Content wanting 376 px plus the 24 px handle is 400, or 0.5 of an 800 px host. The minimum
  // does not apply here, so short content keeps a low sheet; a host without height yet gets the
  // maximum.
  if (m_extent.fitContent) {
    const int wanted = kHandleHeight + std::max({content->sizeHint().height(), content->minimumSizeHint().height(),
                                                 content->minimumHeight()});
    m_fraction = host->height() > 0 ? qreal(wanted) / host->height() : m_extent.maximum;
  }
  m_fraction = qBound(m_extent.fitContent ? 0.0 : m_extent.minimum, m_fraction, m_extent.maximum);
  relayout();
  show();
  raise();
  setFocus();
}

BottomSheet* BottomSheet::open(QWidget* anchor, QWidget* content, Extent extent) {
  QWidget* host = overlayHostFor(anchor);
  if (!host || !content) return nullptr;
  return new BottomSheet(host, content, extent);
}

BottomSheet* BottomSheet::current(QWidget* anchor) {
  QWidget* host = overlayHostFor(anchor);
  if (!host) return nullptr;
  const auto sheets = host->findChildren<BottomSheet*>(QString(), Qt::FindDirectChildrenOnly);
  // Searches from the last child back, for the topmost sheet. One that has closed remains a child
  // until its deferred deletion, hence the check.
  for (auto it = sheets.crbegin(); it != sheets.crend(); ++it)
    if (!(*it)->m_closing) return *it;
  return nullptr;
}

void BottomSheet::setFraction(qreal fraction) {
  m_fraction = qBound(m_extent.fitContent ? 0.0 : m_extent.minimum, fraction, m_extent.maximum);
  relayout();
}

void BottomSheet::close() {
  if (m_closing) return;
  // Set before anything else, so that a slot on closed() calling close() again does nothing.
  // Deletion is deferred because the sheet's own event handlers call this.
  m_closing = true;
  hide();
  if (m_previousFocus) m_previousFocus->setFocus();
  emit closed();
  deleteLater();
}

// At 1000 by 800 and a fraction of 0.5, the panel is 720 by 400 at (140, 400). It never gets lower
// than the handle, which therefore stays within reach.
void BottomSheet::relayout() {
  const int h = qMax(kHandleHeight, qRound(height() * m_fraction));
  const int w = qMin(width(), 720);
  m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    relayout();
  } else if (watched == m_handle) {
    auto* mouse = dynamic_cast<QMouseEvent*>(event);  // null for the handle's other events
    if (event->type() == QEvent::MouseButtonPress) {
      m_dragStartY = qRound(mouse->globalPosition().y());
      m_dragStartFraction = m_fraction;
      return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragStartY >= 0 && height() > 0) {
      // Dragging up from y 600 to 520 on an 800 px sheet adds 0.1. Global positions are needed
      // because the handle moves with the panel, and counting from the press keeps rounding from
      // piling up.
      const qreal delta = qreal(m_dragStartY - qRound(mouse->globalPosition().y())) / height();
      setFraction(m_dragStartFraction + delta);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      m_dragStartY = -1;
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent*) { paintScrim(this); }

void BottomSheet::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Presses the panel's children leave unhandled arrive here too, so the position decides.
  if (!m_panel->geometry().contains(event->position().toPoint())) close();
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Accepted so that keys do not travel on to the host behind the sheet.
  event->accept();
}

}  // namespace brivanta::widgets
