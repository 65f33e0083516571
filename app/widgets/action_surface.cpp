/*
 * Implements a widget that paints items with icon buttons itself, with no child widget per button,
 * and supplies the hover, focus, tooltip and accessibility handling that real buttons would bring.
 * A Spot, an item index and an action index into m_items, names a button throughout; action -1
 * stands for the item itself. setItems() replaces the content, relayout() has the subclass place
 * it through layoutItems(), and from then on actionAt() resolves the mouse and step() the Tab key.
 * Mouse, keyboard and assistive technology all run a button through triggerAction(). Accessible
 * children hold only indexes, so they are dropped before the items change.
 */
#include "widgets/action_surface.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>

#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/text_item.h"

namespace brivanta::widgets {

using Spot = ActionSurface::Spot;

namespace {
// The item fills the high 32 bits and action + 1 the low ones, so an item and its buttons get
// distinct keys: {2, -1} gives 2 and 0, {2, 0} gives 2 and 1.
quint64 accessibleKey(Spot spot) { return quint64(quint32(spot.item)) << 32 | quint32(spot.action + 1); }
}  // namespace

// --- accessibility: the surface, one child per item, a button child per action ----------------

class ActionSurfaceAccessible : public QAccessibleWidget {
 public:
  explicit ActionSurfaceAccessible(ActionSurface* surface) : QAccessibleWidget(surface, QAccessible::List) {}
  ActionSurface* surface() const { return static_cast<ActionSurface*>(widget()); }

  int childCount() const override { return surface()->itemCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return surface()->accessibleChild({index, -1});
  }
  int indexOfChild(const QAccessibleInterface* child) const override;
  // Assistive technology asks in screen coordinates, while itemAt() expects the surface's own.
  QAccessibleInterface* childAt(int x, int y) const override {
    const int index = surface()->itemAt(surface()->mapFromGlobal(QPoint(x, y)));
    return index < 0 ? nullptr : child(index);
  }
};

// Base of the virtual children: where they are and what they belong to.
class SurfacePartAccessible : public QAccessibleInterface {
 public:
  SurfacePartAccessible(ActionSurface* surface, Spot spot) : m_surface(surface), m_spot(spot) {}
  Spot spot() const { return m_spot; }
  ActionSurface* surface() const { return m_surface; }

  // Indexes are checked against the surface's present lists, and the QPointer turns null when the
  // surface is destroyed, so an interface that outlives its target reports itself invalid.
  bool isValid() const override {
    if (!m_surface || m_spot.item >= m_surface->itemCount()) return false;
    return m_spot.action < 0 || m_spot.action < m_surface->item(m_spot.item).actions.size();
  }
  // No QObject stands behind a part, so Qt cannot look it up or clean it up by object;
  // accessibleChild() registers it and dropAccessibleChildren() deletes it.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const QWidget* top = m_surface ? m_surface->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const SurfaceItem& item = m_surface->item(m_spot.item);
    const QRect r = m_spot.action < 0 ? item.rect : item.actions[m_spot.action].rect;
    return QRect(m_surface->mapToGlobal(r.topLeft()), r.size());
  }

 protected:
  QPointer<ActionSurface> m_surface;
  Spot m_spot;
};

class SurfaceActionAccessible : public SurfacePartAccessible, public QAccessibleActionInterface {
 public:
  using SurfacePartAccessible::SurfacePartAccessible;

  // Does no bounds check: callers must have seen isValid() return true first.
  const SurfaceAction& action() const { return m_surface->item(m_spot.item).actions[m_spot.action]; }
  QAccessibleInterface* parent() const override {
    return m_surface ? m_surface->accessibleChild({m_spot.item, -1}) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? action().toolTip : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.disabled = !action().enabled;
    s.focusable = action().enabled;
    // The surface remembers its focused spot after losing focus, so hasFocus() has to be asked as
    // well.
    s.focused = m_surface->hasFocus() && m_surface->focusedAction() == m_spot;
    s.hotTracked = m_surface->hoveredAction() == m_spot;
    s.invisible = !m_surface->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: the action interface is a second base class and lies at another address
    // than the object's first base, which a plain void pointer to this would give.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // triggerAction() checks the range and the enabled state again, so an outdated spot does
    // nothing here.
    if (name == pressAction() && m_surface) m_surface->triggerAction(m_spot);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class SurfaceItemAccessible : public SurfacePartAccessible {
 public:
  using SurfacePartAccessible::SurfacePartAccessible;

  QAccessibleInterface* parent() const override {
    return m_surface ? QAccessible::queryAccessibleInterface(m_surface) : nullptr;
  }
  int childCount() const override { return isValid() ? int(m_surface->item(m_spot.item).actions.size()) : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return m_surface->accessibleChild({m_spot.item, index});
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* part = dynamic_cast<const SurfaceActionAccessible*>(child);
    // A foreign interface or null fails the dynamic_cast and yields -1, as does a button of
    // another surface or item.
    return part && part->surface() == m_surface && part->spot().item == m_spot.item ? part->spot().action : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid()) return nullptr;
    const Spot spot = m_surface->actionAt(m_surface->mapFromGlobal(QPoint(x, y)));
    return spot.item == m_spot.item ? child(spot.action) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const SurfaceItem& item = m_surface->item(m_spot.item);
    if (t == QAccessible::Name) return item.name;
    if (t == QAccessible::Description) return item.description;
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invalid = !isValid();
    s.invisible = !m_surface || !m_surface->isVisible();
    return s;
  }
};

// Defined down here because the dynamic_cast needs SurfaceItemAccessible to be a complete type.
int ActionSurfaceAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* part = dynamic_cast<const SurfaceItemAccessible*>(child);
  return part && part->surface() == surface() ? part->spot().item : -1;
}

namespace {
// Decides by the object's type and not by the class name passed in, so subclasses of ActionSurface
// match too. Null leaves the object to other factories.
QAccessibleInterface* surfaceAccessibleFactory(const QString&, QObject* object) {
  if (auto* surface = qobject_cast<ActionSurface*>(object)) return new ActionSurfaceAccessible(surface);
  return nullptr;
}
}  // namespace

// --- the surface ------------------------------------------------------------------------------

SurfaceAction editAction(const QString& name, std::function<void()> trigger) {
  return {name, theme::icons::kEdit, 18, QColor(), QStringLiteral("Editar"), true, std::move(trigger), {}};
}

SurfaceAction deleteAction(const QString& name, const QColor& colour, std::function<void()> trigger) {
  return {name, theme::icons::kDelete, 18, colour, QStringLiteral("Excluir"), true, std::move(trigger), {}};
}

ActionSurface::ActionSurface(QWidget* parent) : QWidget(parent) {
  // The static initialiser runs once per process, when the first surface is built, and later
  // surfaces reuse the installed factory.
  static const bool installed = [] {
    QAccessible::installFactory(surfaceAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

// The registered interfaces belong to Qt's accessibility registry, not to this widget, so they
// must be removed by hand.
ActionSurface::~ActionSurface() { dropAccessibleChildren(); }

int ActionSurface::indexOf(const QString& id) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items[i].id == id) return i;
  return -1;
}

// Where rects overlap, the item earlier in the list wins.
int ActionSurface::itemAt(const QPoint& pos) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items[i].rect.contains(pos)) return i;
  return -1;
}

Spot ActionSurface::actionAt(const QPoint& pos) const {
  const int i = itemAt(pos);
  if (i < 0) return {};
  const QList<SurfaceAction>& actions = m_items[i].actions;
  for (int a = 0; a < actions.size(); ++a)
    if (actions[a].rect.contains(pos)) return {i, a};
  return {};
}

Spot ActionSurface::action(int item, const QString& name) const {
  if (item < 0 || item >= m_items.size()) return {};
  const QList<SurfaceAction>& actions = m_items[item].actions;
  for (int a = 0; a < actions.size(); ++a)
    if (actions[a].name == name) return {item, a};
  return {};
}

// A null rect means there is no such button; updateSpot(), enabledAt() and the tooltip code rely
// on that instead of checking the indexes themselves.
QRect ActionSurface::actionRect(Spot spot) const {
  if (!spot.valid() || spot.item >= m_items.size() || spot.action < 0 ||
      spot.action >= m_items[spot.item].actions.size())
    return {};
  return m_items[spot.item].actions[spot.action].rect;
}

bool ActionSurface::enabledAt(Spot spot) const {
  // The rect test comes first because it also guards the indexing after it. A button not yet
  // placed has a null rect and so counts as disabled.
  return !actionRect(spot).isNull() && m_items[spot.item].actions[spot.action].enabled;
}

// Returns true for an enabled button even if it carries no callback. Nothing of the surface is
// used after the callback returns.
bool ActionSurface::triggerAction(Spot spot) {
  if (!enabledAt(spot)) return false;
  // A copy: running it may replace the items.
  const std::function<void()> run = m_items[spot.item].actions[spot.action].trigger;
  if (run) run();
  return true;
}

void ActionSurface::setItems(QList<SurfaceItem> items) {
  // Must come before the items are replaced, since the interfaces refer to them by index.
  dropAccessibleChildren();
  m_items = std::move(items);
  // Reset directly, not through setHover(), which would look up old indexes in the new items; the
  // full update() below repaints everything anyway.
  m_hover = m_pressed = {};
  unsetCursor();
  if (!hasFocus()) m_focus = {};
  else if (!enabledAt(m_focus)) m_focus = step({}, true);
  // A hidden surface is laid out when it shows, at the width it shows at: laying out and eliding
  // at a passing width would cost as much as at the real one.
  m_laidOutWidth = -1;
  if (isVisible()) relayout();
  syncFocusPolicy();
  // Runs after relayout(), because actionAt() needs the new rects. It gives a button that landed
  // under a resting pointer its halo without waiting for a mouse move.
  if (underMouse()) setHover(actionAt(mapFromGlobal(QCursor::pos())));
  update();
  // Tells assistive technology to read the children again; the event is skipped when nobody
  // listens.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
}

// Skips disabled buttons and does not wrap. If {0, 1} is disabled among two items of two buttons,
// the order is {0, 0}, {1, 0}, {1, 1}: forward from {0, 0} gives {1, 0}, and forward from {1, 1}
// gives an invalid spot, the sign to leave the surface. An invalid or no longer enabled start
// gives the first button, or the last when going backward.
Spot ActionSurface::step(Spot from, bool forward) const {
  // Actions in reading order, as one sequence.
  QList<Spot> order;
  for (int i = 0; i < m_items.size(); ++i)
    for (int a = 0; a < m_items[i].actions.size(); ++a)
      if (m_items[i].actions[a].enabled) order.append({i, a});
  if (order.isEmpty()) return {};
  if (!from.valid()) return forward ? order.first() : order.last();
  const qsizetype at = order.indexOf(from);
  if (at < 0) return forward ? order.first() : order.last();
  const qsizetype next = at + (forward ? 1 : -1);
  return next >= 0 && next < order.size() ? order[next] : Spot{};
}

void ActionSurface::syncFocusPolicy() {
  const bool any = step({}, true).valid();
  setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
  // With no enabled button left, step() finds nothing and focusNextPrevChild() hands the focus to
  // the next widget, so it is not stranded here.
  if (!any && hasFocus()) focusNextPrevChild(true);
}

void ActionSurface::updateSpot(Spot spot) {
  const QRect r = actionRect(spot);
  if (!r.isNull()) update(r);
}

void ActionSurface::setHover(Spot spot) {
  if (spot == m_hover) return;
  updateSpot(m_hover);
  m_hover = spot;
  updateSpot(m_hover);
  if (enabledAt(spot)) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

// The old spot is repainted before m_focus moves and the new one after, so both halos are brought
// up to date.
void ActionSurface::setFocusSpot(Spot spot) {
  updateSpot(m_focus);
  m_focus = spot;
  updateSpot(m_focus);
  // Brought into view inside a scrolling page, as the scroll area does for a focused widget.
  const QRect r = actionRect(spot);
  for (QWidget* w = parentWidget(); w && !r.isNull(); w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
    const QPoint centre = mapTo(area->widget(), r.center());
    // Margins count from the button's centre: a 32 px button asks for 16 + 8 = 24 px on every
    // side.
    area->ensureVisible(centre.x(), centre.y(), r.width() / 2 + 8, r.height() / 2 + 8);
    break;
  }
  // Keyboard focus stays on the one widget while moving between buttons, so Qt announces nothing
  // by itself and the event is sent for the virtual child.
  if (QAccessible::isActive() && spot.valid() && hasFocus()) {
    QAccessibleEvent focused(accessibleChild(spot), QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
  }
}

bool ActionSurface::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Spot spot = actionAt(help->pos());
    const QRect r = actionRect(spot);
    // Off the buttons the event is consumed but ignored, which tells Qt that no tip was shown.
    if (r.isNull()) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    QToolTip::showText(help->globalPos(), m_items[spot.item].actions[spot.action].toolTip, this, r);
    return true;
  }
  return QWidget::event(event);
}

void ActionSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  const bool focusShown = m_focusShown && hasFocus();
  for (int i = 0; i < m_items.size(); ++i) {
    if (!m_items[i].rect.intersects(dirty)) continue;
    // The subclass paints the item first, so the buttons and their halos lie on top of it.
    paintItem(painter, i);
    const QList<SurfaceAction>& actions = m_items[i].actions;
    for (int a = 0; a < actions.size(); ++a) {
      const SurfaceAction& act = actions[a];
      if (!act.rect.intersects(dirty)) continue;
      const Spot spot{i, a};
      // A pressed button loses its pressed halo while the pointer is dragged off it.
      const bool down = m_pressed == spot && m_hover == spot;
      const bool lit = m_hover == spot || (focusShown && m_focus == spot);
      paintIconButton(painter, *this, act.rect, act.glyph, act.glyphSize, act.colour,
                      down ? kHaloPressed : (lit ? kHaloHovered : 0));
    }
  }
}

// actionPlaces must hold at least one entry per action, in the same order, and its items must
// already have their geometry: it is copied here without a check.
void ActionSurface::placeItem(int index, const QRect& rect, const QList<TextItem*>& actionPlaces) {
  SurfaceItem& item = m_items[index];
  item.rect = rect;
  for (int a = 0; a < item.actions.size(); ++a) item.actions[a].rect = actionPlaces[a]->geometry();
}

void ActionSurface::relayout() {
  if (width() == m_laidOutWidth) return;
  // Stored before layoutItems() runs, so a resize to the same width raised from inside it returns
  // at once. setItems() writes -1 here to force a new layout at an unchanged width.
  m_laidOutWidth = width();
  layoutItems(width());
}

void ActionSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Skipped while hidden; showEvent() catches up.
  if (isVisible()) relayout();
}

void ActionSurface::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void ActionSurface::mouseMoveEvent(QMouseEvent* event) {
  setHover(actionAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void ActionSurface::mousePressEvent(QMouseEvent* event) {
  const Spot spot = actionAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !enabledAt(spot)) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The press halo needs hover and press on the same spot, and a press may arrive without a mouse
  // move before it.
  setHover(spot);
  m_pressed = spot;
  updateSpot(spot);
  event->accept();
}

void ActionSurface::mouseReleaseEvent(QMouseEvent* event) {
  const Spot pressed = m_pressed;
  if (event->button() != Qt::LeftButton || !pressed.valid()) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // State is cleared before triggerAction(), whose callback may call setItems(). A release
  // anywhere but on the pressed button runs nothing.
  m_pressed = {};
  updateSpot(pressed);
  event->accept();
  if (actionAt(event->position().toPoint()) == pressed) triggerAction(pressed);
}

void ActionSurface::leaveEvent(QEvent* event) {
  setHover({});
  QWidget::leaveEvent(event);
}

void ActionSurface::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (m_focus.valid() && event->modifiers() == Qt::NoModifier) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      triggerAction(m_focus);
      return;
    }
    // Up and Down keep to the same button of the row before or after, where it is enabled.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      // Matched by name, because the same button can have another index in an item with more or
      // fewer actions.
      const QString name = m_items[m_focus.item].actions[m_focus.action].name;
      for (int i = m_focus.item + (key == Qt::Key_Down ? 1 : -1); i >= 0 && i < m_items.size();
           i += key == Qt::Key_Down ? 1 : -1) {
        // Items where the button is missing or disabled are passed over: going down from item 1,
        // if item 2 lacks it, the focus lands on item 3.
        const Spot next = action(i, name);
        if (enabledAt(next)) {
          m_focusShown = true;
          setFocusSpot(next);
          return;
        }
      }
      // With no match the key is still consumed and the focus stays where it was.
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void ActionSurface::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
    m_focusShown = true;
    // Tab enters at the first enabled button and Backtab at the last.
    setFocusSpot(step({}, reason == Qt::TabFocusReason));
  } else {
    // Other reasons, such as the window becoming active again, leave m_focusShown as it was, so a
    // halo shown before returns on the same button.
    if (reason == Qt::MouseFocusReason) m_focusShown = false;
    if (!enabledAt(m_focus)) setFocusSpot(step({}, true));
    else updateSpot(m_focus);
  }
  QWidget::focusInEvent(event);
}

void ActionSurface::focusOutEvent(QFocusEvent* event) {
  // m_focus itself is kept for the return; the repaint removes the halo, as paintEvent() asks
  // hasFocus().
  updateSpot(m_focus);
  QWidget::focusOutEvent(event);
}

// Qt calls this for Tab and Backtab. Returning true keeps the focus in the surface, moved by one
// button; past either end the base class moves on to another widget.
bool ActionSurface::focusNextPrevChild(bool next) {
  if (hasFocus()) {
    const Spot spot = step(m_focus, next);
    if (spot.valid()) {
      m_focusShown = true;
      setFocusSpot(spot);
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}

// Returns the same interface for a spot until the children are dropped. Qt's registry owns it, so
// callers must not delete it.
QAccessibleInterface* ActionSurface::accessibleChild(Spot spot) {
  const quint64 key = accessibleKey(spot);
  if (const auto found = m_accessible.constFind(key); found != m_accessible.cend())
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found)) return known;
  QAccessibleInterface* made = spot.action < 0
                                   ? static_cast<QAccessibleInterface*>(new SurfaceItemAccessible(this, spot))
                                   : new SurfaceActionAccessible(this, spot);
  m_accessible.insert(key, QAccessible::registerAccessibleInterface(made));
  return made;
}

// Pointers handed out earlier by accessibleChild() dangle after this.
void ActionSurface::dropAccessibleChildren() {
  for (const QAccessible::Id id : std::as_const(m_accessible)) QAccessible::deleteAccessibleInterface(id);
  m_accessible.clear();
}

}  // namespace brivanta::widgets
