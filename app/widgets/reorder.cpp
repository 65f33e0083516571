/*
 * Stacks rows in a column and lets the user reorder them by dragging a handle or with Alt+Up and
 * Alt+Down. The column never moves a row itself: it emits moved(from, to) and leaves the
 * rebuilding to its owner. The target is an insertion position counted while the row is still in
 * its old place. Rows and handles are two lists with matching indexes, and the drag state is a
 * pair of indexes into them, -1 when idle.
 */
#include "widgets/reorder.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/app_theme.h"

namespace brivanta::widgets {

ReorderableColumn::ReorderableColumn(QWidget* parent, int spacing) : QWidget(parent) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(spacing);
}

// A null handle is stored too, to keep both lists aligned. Such a row cannot be dragged and has no
// shortcuts.
void ReorderableColumn::addRow(QWidget* row, QWidget* handle) {
  m_layout->addWidget(row);
  m_rows.append(row);
  m_handles.append(handle);
  if (handle) {
    handle->setCursor(Qt::OpenHandCursor);
    handle->installEventFilter(this);
    // Shortcuts, not key presses: a button of the row would take Up and Down to move the focus.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::ALT | Qt::Key_Up), -1},
                                     std::pair{QKeySequence(Qt::ALT | Qt::Key_Down), 1}}) {
      // Owned by the row and active only while the focus is inside it, so every row can bind the
      // same two keys without a clash.
      auto* shortcut = new QShortcut(keys, row, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
      connect(shortcut, &QShortcut::activated, this, [this, row = QPointer<QWidget>(row), step = step] {
        if (row) moveByKeys(row, step);
      });
    }
  }
}

namespace {

// The controls of a row a keyboard user stops at, in the order they were made: the same place in
// the row rebuilt after a move.
QList<QWidget*> keyStops(QWidget* row) {
  QList<QWidget*> stops;
  // Widgets with a focus proxy are left out because the focus lands on the proxy instead, and
  // disabled ones cannot take it.
  for (QWidget* w : row->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled()) stops << w;
  return stops;
}

}  // namespace

void ReorderableColumn::moveByKeys(QWidget* row, int step) {
  const int from = static_cast<int>(m_rows.indexOf(row));
  const int count = rowCount();
  const int landing = from + step;
  // Refuses a row no longer listed, a step past either end, and a landing place held by a row
  // without a handle.
  if (from < 0 || landing < 0 || landing >= count || !m_handles.value(landing)) return;
  const int stop = static_cast<int>(keyStops(row).indexOf(QApplication::focusWidget()));
  // The old row widgets, compared by address only: a widget not among them at the landing place
  // shows that the owner has rebuilt the rows.
  QSet<QWidget*> before;
  for (const QPointer<QWidget>& r : std::as_const(m_rows)) before << r.data();
  // The owner rebuilds the rows, at once or on its next turn, maybe in a new column: the
  // keyboard goes back to the moved row once it stands in its new place.
  QPointer<QWidget> area = parentWidget() ? parentWidget() : this;
  const QString name = objectName();
  // With four rows, row 1 stepping down lands at 2 and is sent as position 3, in front of the old
  // row 3; stepping up it is sent as position 0.
  emit moved(from, step > 0 ? from + 2 : from - 1);
  // The owner may have deleted this column while handling the signal, so from here on only local
  // values are used.
  if (!area) return;
  QTimer::singleShot(0, area, [area, name, before, landing, count, stop] {
    ReorderableColumn* column = nullptr;
    for (ReorderableColumn* c : area->findChildren<ReorderableColumn*>(name))
      if (c->rowCount() == count && c->rowAt(landing) && !before.contains(c->rowAt(landing))) column = c;
    if (!column) return;
    QWidget* moved = column->rowAt(landing);
    const QList<QWidget*> stops = keyStops(moved);
    // When the focus was on none of the row's stops the index is -1, and the first stop is taken.
    QWidget* target = stops.value(stop, stops.value(0));
    if (!target) return;
    target->setAccessibleDescription(QStringLiteral("Posição %1 de %2").arg(landing + 1).arg(count));
    target->setFocus(Qt::ShortcutFocusReason);
    QAccessibleEvent described(target, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
  });
}

// Rows are deleted later because the owner may clear the column from within moved, while an event
// of one of their handles is still being handled. Deleting a layout item does not delete its
// widget.
void ReorderableColumn::clear() {
  for (const QPointer<QWidget>& row : m_rows)
    if (row) row->deleteLater();
  m_rows.clear();
  m_handles.clear();
  while (QLayoutItem* item = m_layout->takeAt(0)) delete item;
  m_dragging = m_dropAt = -1;
}

// Returns 0 up to the row count, switching at each row's middle. With three 40 px rows and no
// spacing, y = 50 gives 1, y = 70 gives 2 and y = 110 gives 3.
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
        // The drag state and the cursor are settled before the signal, since the owner may rebuild
        // the rows in answer to it.
        m_dragging = m_dropAt = -1;
        handle->setCursor(Qt::OpenHandCursor);
        update();
        // Both edges of the dragged row mean no move: for row 1 these are positions 1 and 2. A
        // plain click therefore emits nothing.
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
  // The line sits in the middle of the gap: with 8 px spacing and a row top at 100, y is 96 and
  // the line covers 95 to 97. Past the last row it goes below that row.
  int y = 0;
  if (m_dropAt < m_rows.size() && m_rows.at(m_dropAt))
    y = m_rows.at(m_dropAt)->geometry().top() - m_layout->spacing() / 2;
  else if (!m_rows.isEmpty() && m_rows.last()) y = m_rows.last()->geometry().bottom() + m_layout->spacing() / 2;
  p.fillRect(QRect(0, y - 1, width(), 3), theme::AppTheme::current(this).scheme.primary);
}

}  // namespace brivanta::widgets
