#include "widgets/reorder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/app_theme.h"

namespace brivanta::widgets {

ReorderableColumn::ReorderableColumn(QWidget* parent, int spacing) : QWidget(parent) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(spacing);
}

void ReorderableColumn::addRow(QWidget* row, QWidget* handle) {
  m_layout->addWidget(row);
  m_rows.append(row);
  m_handles.append(handle);
  if (handle) {
    handle->setCursor(Qt::OpenHandCursor);
    handle->installEventFilter(this);
  }
}

void ReorderableColumn::clear() {
  for (const QPointer<QWidget>& row : m_rows)
    if (row) row->deleteLater();
  m_rows.clear();
  m_handles.clear();
  while (QLayoutItem* item = m_layout->takeAt(0)) delete item;
  m_dragging = m_dropAt = -1;
}

int ReorderableColumn::dropPositionAt(int y) const {
  for (int i = 0; i < m_rows.size(); ++i) {
    const QWidget* row = m_rows.at(i);
    if (row && y < row->geometry().center().y()) return i;
  }
  return static_cast<int>(m_rows.size());
}

bool ReorderableColumn::eventFilter(QObject* watched, QEvent* event) {
  const int handleIndex = m_handles.indexOf(qobject_cast<QWidget*>(watched));
  if (handleIndex < 0) return QWidget::eventFilter(watched, event);
  auto* handle = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_dragging = handleIndex;
        m_dropAt = -1;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (m_dragging >= 0) {
        const QPoint p = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        m_dropAt = dropPositionAt(p.y());
        update();
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (m_dragging >= 0) {
        const QPoint p = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        const int from = m_dragging;
        const int to = dropPositionAt(p.y());
        m_dragging = m_dropAt = -1;
        handle->setCursor(Qt::OpenHandCursor);
        update();
        if (to != from && to != from + 1) emit moved(from, to);
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ReorderableColumn::paintEvent(QPaintEvent*) {
  if (m_dragging < 0 || m_dropAt < 0) return;
  // The drop line between the rows where the dragged row would land.
  QPainter p(this);
  int y = 0;
  if (m_dropAt < m_rows.size() && m_rows.at(m_dropAt))
    y = m_rows.at(m_dropAt)->geometry().top() - m_layout->spacing() / 2;
  else if (!m_rows.isEmpty() && m_rows.last()) y = m_rows.last()->geometry().bottom() + m_layout->spacing() / 2;
  p.fillRect(QRect(0, y - 1, width(), 3), theme::AppTheme::current(this).scheme.primary);
}

}  // namespace brivanta::widgets
