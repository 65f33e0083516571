#include "widgets/segmented_choice.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"

namespace brivanta::widgets {

using theme::AppTheme;

SegmentedChoice::SegmentedChoice(const QStringList& labels, QWidget* parent) : QWidget(parent), m_labels(labels) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(labels.join(QStringLiteral(" / ")));
}

void SegmentedChoice::setCurrent(int index) {
  if (index < 0 || index >= m_labels.size() || index == m_current) return;
  m_current = index;
  update();
}

void SegmentedChoice::setLocked(bool locked) {
  m_locked = locked;
  setCursor(locked ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
  update();
}

void SegmentedChoice::choose(int index) {
  if (m_locked || index < 0 || index >= m_labels.size()) return;
  setCurrent(index);
  emit chosen(index);
}

QSize SegmentedChoice::sizeHint() const {
  const QFontMetrics fm(AppTheme::textTheme().labelLarge.font());
  int w = 0;
  for (const QString& l : m_labels) w = std::max(w, fm.horizontalAdvance(l) + 48);
  return QSize(w * static_cast<int>(m_labels.size()), 40);
}

QRectF SegmentedChoice::segmentRect(int index) const {
  const qreal w = (width() - 1.0) / std::max<qsizetype>(1, m_labels.size());
  return QRectF(0.5 + index * w, 0.5, w, height() - 1.0);
}

void SegmentedChoice::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_locked) p.setOpacity(0.6);
  const QRectF outer = rect().adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
  p.setClipPath(clip);
  const QRectF chosen = segmentRect(m_current);
  p.fillRect(chosen, t.scheme.secondaryContainer);
  p.setClipping(false);
  p.setPen(QPen(t.scheme.outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(clip);
  for (int i = 1; i < m_labels.size(); ++i) {
    const qreal x = segmentRect(i).left();
    p.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
  }
  p.setFont(t.text->labelLarge.font());
  for (int i = 0; i < m_labels.size(); ++i) {
    p.setPen(i == m_current ? t.scheme.onSecondaryContainer : t.scheme.onSurface);
    p.drawText(segmentRect(i), Qt::AlignCenter, (i == m_current ? QStringLiteral("✓ ") : QString()) + m_labels.at(i));
  }
  if (hasFocus() && !m_locked) {
    p.setPen(QPen(t.components.focus, 2));
    p.drawPath(clip);
  }
}

void SegmentedChoice::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < m_labels.size(); ++i)
    if (segmentRect(i).contains(event->position())) choose(i);
}

void SegmentedChoice::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) choose(m_current - 1);
  else if (event->key() == Qt::Key_Right) choose(m_current + 1);
  else QWidget::keyPressEvent(event);
}

}  // namespace brivanta::widgets
