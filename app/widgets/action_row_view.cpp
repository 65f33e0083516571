/*
 * Runs a list whose rows carry painted round buttons, and brings pointer, shortcut and
 * context-menu input on them to one signal, actionTriggered. Row texts sit in RowTextModel, while
 * the subclass tells through rowActions() and actionRects() which buttons a row has and where they
 * lie; both are asked again when needed, not stored. A button is known by a Spot, its row number
 * and action name, which spotAt() finds from a position and actionRect() turns back into a
 * rectangle. Clicks and the view's QActions both end in trigger(), which checks that the button is
 * enabled. setRows() has to run before the keyboard can work the list, as it creates the QActions
 * and sets the focus policy.
 */
#include "widgets/action_row_view.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QScrollArea>
#include <QToolTip>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"

namespace brivanta::widgets {

RowAction editRowAction(const QString& name) {
  return {name, QStringLiteral("Editar"), theme::icons::kEdit, 18, QColor(), true};
}

RowAction deleteRowAction(const QString& name, const QColor& colour) {
  return {name, QStringLiteral("Excluir"), theme::icons::kDelete, 18, colour, true};
}

// --- RowTextModel -------------------------------------------------------------------------------

void RowTextModel::setRows(QList<Row> rows) {
  // An equal list emits nothing, so a repeated refresh costs no relayout and no repaint from the
  // model.
  if (rows == m_rows) return;
  if (rows.size() == m_rows.size()) {
    // The same rows with other texts: the view keeps its current row and accessible children.
    m_rows = std::move(rows);
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    return;
  }
  // Another row count needs a reset, which also clears the view's current index;
  // ActionRowView::setRows() then makes row 0 current.
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

QVariant RowTextModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row& row = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.name;
    case Qt::AccessibleDescriptionRole:
      return row.description;
    case Qt::UserRole:
      return row.id;
    case Qt::CheckStateRole:
      // Three states in one int: -1 gives an empty QVariant, so the row has no check state at all,
      // 0 reads as unchecked and 1 as checked.
      return row.checked < 0 ? QVariant() : QVariant(row.checked ? Qt::Checked : Qt::Unchecked);
    default:
      return {};
  }
}

// --- ActionRowView ------------------------------------------------------------------------------

ActionRowView::ActionRowView(QWidget* parent) : QListView(parent), m_model(new RowTextModel(this)) {
  setModel(m_model);
  // Rows are shown whole inside the page, which scrolls; the view paints only its rows.
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(ScrollPerPixel);
  viewport()->setAutoFillBackground(false);
  setSelectionMode(NoSelection);
  setEditTriggers(NoEditTriggers);
  setMouseTracking(true);
  // Qt builds the context menu from the QActions that setRows() adds to the view.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setFocusPolicy(Qt::NoFocus);
}

int ActionRowView::indexOf(const QString& id) const {
  const auto& rows = m_model->rows();
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return i;
  return -1;
}

QRect ActionRowView::actionRect(int row, const QString& name) const {
  if (row < 0 || row >= rowCount()) return {};
  const QList<RowAction> actions = rowActions(row);
  const QList<QRect> rects = actionRects(row, visualRect(m_model->index(row)));
  // The two lists are matched by position, and the shorter one sets the limit: with three actions
  // and two rects, the third action has no place and cannot be hit.
  for (int a = 0; a < actions.size() && a < rects.size(); ++a)
    if (actions[a].name == name) return rects[a];
  return {};
}

// A default Spot has row -1 and so counts as disabled, which lets callers pass the result of
// spotAt() unchecked.
bool ActionRowView::enabledAt(const Spot& spot) const {
  if (spot.row < 0 || spot.row >= rowCount()) return false;
  for (const RowAction& action : rowActions(spot.row))
    if (action.name == spot.name) return action.enabled;
  return false;
}

// The signal is emitted synchronously and no member is used after it, so a slot may replace the
// rows.
bool ActionRowView::trigger(int row, const QString& name) {
  if (!enabledAt({row, name})) return false;
  emit actionTriggered(row, name);
  return true;
}

QAction* ActionRowView::rowAction(const QString& name) const {
  for (QAction* action : m_actions)
    if (action->objectName() == name) return action;
  return nullptr;
}

void ActionRowView::setRows(QList<RowTextModel::Row> rows, const QList<std::pair<RowAction, QKeySequence>>& kinds) {
  // Spots hold row numbers, which may mean other rows once the list changes. The hover comes back
  // with the next mouse move.
  m_hover = m_pressed = {};
  viewport()->unsetCursor();
  m_model->setRows(std::move(rows));
  QStringList names;
  for (const auto& kind : kinds) names << kind.first.name;
  QStringList known;
  for (QAction* action : m_actions) known << action->objectName();
  // Names are compared in order. When they match, the existing QActions stay with the text and
  // shortcut they were created with; otherwise the whole set is rebuilt.
  if (names != known) {
    qDeleteAll(m_actions);
    m_actions.clear();
    for (const auto& [kind, keys] : kinds) {
      auto* action = new QAction(kind.text, this);
      action->setObjectName(kind.name);
      action->setShortcut(keys);
      action->setShortcutContext(Qt::WidgetShortcut);
      // The row is read when the action fires, not when it is connected, so one QAction serves
      // whichever row is current then. Without a current row it is -1 and trigger() refuses it.
      connect(action, &QAction::triggered, this, [this, name = kind.name] { trigger(currentIndex().row(), name); });
      addAction(action);
      m_actions.append(action);
    }
  }
  // Reached by Tab only when a row has something to do; a click on a button keeps the focus where it is.
  setFocusPolicy(m_actions.isEmpty() || rowCount() == 0 ? Qt::NoFocus : Qt::TabFocus);
  if (!currentIndex().isValid() && rowCount() > 0) setCurrentIndex(m_model->index(0));
  // Needed even when the current row stays the same: currentChanged() does not run then, yet the
  // row's buttons may have been enabled or disabled.
  syncActions();
  viewport()->update();
}

// A disabled QAction ignores its shortcut, so the keys follow what the current row allows. With no
// current row they are all disabled.
void ActionRowView::syncActions() {
  const int row = currentIndex().row();
  for (QAction* action : m_actions) action->setEnabled(enabledAt({row, action->objectName()}));
}

void ActionRowView::paintActions(QPainter& painter, int row, const QRect& itemRect) const {
  const QList<RowAction> actions = rowActions(row);
  const QList<QRect> rects = actionRects(row, itemRect);
  for (int a = 0; a < actions.size() && a < rects.size(); ++a) {
    const RowAction& action = actions[a];
    if (!action.glyph) continue;
    const Spot spot{row, action.name};
    // The pressed halo needs the pointer still on the button: dragging off removes it, and
    // dragging back before the release restores it.
    const bool down = m_pressed == spot && m_hover == spot;
    paintIconButton(painter, *this, rects[a], action.glyph, action.glyphSize, action.colour,
                    down ? kHaloPressed : (m_hover == spot && action.enabled ? kHaloHovered : 0));
  }
  // The keyboard's row, while the keyboard works the list (not after a click or a window activation).
  if (m_keyboardFocus && hasFocus() && currentIndex().row() == row) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::AppTheme::current(this).scheme.primary, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on the path, so insetting by 1 px keeps the outline within the row.
    painter.drawRoundedRect(QRectF(itemRect).adjusted(1, 1, -1, -1), 8, 8);
    painter.restore();
  }
}

ActionRowView::Spot ActionRowView::spotAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return {};
  const QList<RowAction> actions = rowActions(index.row());
  const QList<QRect> rects = actionRects(index.row(), visualRect(index));
  for (int a = 0; a < actions.size() && a < rects.size(); ++a)
    if (rects[a].contains(pos)) return {index.row(), actions[a].name};
  return {};
}

void ActionRowView::updateSpot(const Spot& spot) {
  const QRect r = actionRect(spot.row, spot.name);
  if (!r.isNull()) viewport()->update(r);
}

void ActionRowView::setHover(const Spot& spot) {
  if (spot == m_hover) return;
  // Both the old and the new button are repainted, one to lose its halo and one to gain it.
  updateSpot(m_hover);
  m_hover = spot;
  updateSpot(m_hover);
  if (enabledAt(spot)) viewport()->setCursor(Qt::PointingHandCursor);
  else viewport()->unsetCursor();
}

bool ActionRowView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Spot spot = spotAt(help->pos());
    // Tooltip events end here whether or not a button is found, so QListView shows no tip of its
    // own. Passing the button's rect makes the tip vanish once the pointer leaves it.
    for (const RowAction& action : spot.row < 0 ? QList<RowAction>() : rowActions(spot.row)) {
      if (action.name != spot.name || !action.glyph) continue;
      QToolTip::showText(help->globalPos(), action.text, viewport(), actionRect(spot.row, spot.name));
      return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QListView::viewportEvent(event);
}

void ActionRowView::mouseMoveEvent(QMouseEvent* event) {
  setHover(spotAt(event->position().toPoint()));
  QListView::mouseMoveEvent(event);
}

void ActionRowView::mousePressEvent(QMouseEvent* event) {
  const Spot spot = spotAt(event->position().toPoint());
  // A press on an enabled button is kept from QListView, so it does not change the current row;
  // other presses go to the base class.
  if (event->button() != Qt::LeftButton || !enabledAt(spot)) {
    QListView::mousePressEvent(event);
    return;
  }
  setHover(spot);
  m_pressed = spot;
  updateSpot(spot);
  event->accept();
}

void ActionRowView::mouseReleaseEvent(QMouseEvent* event) {
  const Spot pressed = m_pressed;
  if (event->button() != Qt::LeftButton || pressed.row < 0) {
    QListView::mouseReleaseEvent(event);
    return;
  }
  // Cleared and repainted before trigger(), whose slot may call setRows() and renumber the rows.
  // Releasing away from the pressed button cancels the click.
  m_pressed = {};
  updateSpot(pressed);
  event->accept();
  if (spotAt(event->position().toPoint()) == pressed) trigger(pressed.row, pressed.name);
}

void ActionRowView::leaveEvent(QEvent* event) {
  setHover({});
  QListView::leaveEvent(event);
}

void ActionRowView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Row geometry is redone for a new width only. This also ends the cycle when the parent answers
  // updateGeometry() with a change of height alone.
  if (event->size().width() == event->oldSize().width()) return;
  executeDelayedItemsLayout();
  doItemsLayout();
  updateGeometry();
}

// An ignored wheel event passes on to the parent widget.
void ActionRowView::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ActionRowView::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Any other reason, such as a click or the window becoming active, hides the outline until a key
  // is pressed.
  m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  QListView::focusInEvent(event);
  viewport()->update();
}

// m_keyboardFocus keeps its value; the outline goes because paintActions() also asks hasFocus().
void ActionRowView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void ActionRowView::keyPressEvent(QKeyEvent* event) {
  if (!m_keyboardFocus) {
    m_keyboardFocus = true;
    viewport()->update();
  }
  QListView::keyPressEvent(event);
}

void ActionRowView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  syncActions();
  viewport()->update();
  // Without focus the page stays put, so setRows() choosing row 0 in an unfocused list does not
  // scroll it.
  if (!hasFocus() || !current.isValid()) return;
  // Brought into view inside the scrolling page, as the scroll area does for a focused widget.
  const QRect r = visualRect(current);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
    const QPoint centre = viewport()->mapTo(area->widget(), r.center());
    // Margins count from the row's centre: a row 48 px high asks for 24 + 8 = 32 px above and
    // below, the whole row and 8 px of air. The search stops at the nearest enclosing scroll area.
    area->ensureVisible(centre.x(), centre.y(), r.width() / 2, r.height() / 2 + 8);
    break;
  }
}

}  // namespace brivanta::widgets
