#pragma once

#include <QAccessible>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace brivanta::widgets {

class TextItem;

// A round glyph button a surface draws itself, looking and behaving like an IconButton.
struct SurfaceAction {
  QString name;  // what it is known by ("editFee"), the same for every item
  char32_t glyph = 0;
  int glyphSize = 20;
  QColor colour;  // as IconButton::setColor: invalid for the theme's
  QString toolTip;
  bool enabled = true;
  std::function<void()> trigger;
  QRect rect;  // in the surface, set when it lays its items out
};

// The pencil and the bin of a row or card, 18 px, with the tooltips their icon buttons have.
SurfaceAction editAction(const QString& name, std::function<void()> trigger);
SurfaceAction deleteAction(const QString& name, const QColor& colour, std::function<void()> trigger);

// A row or card of a surface, with its actions in reading order.
struct SurfaceItem {
  QString id;
  QString name, description;  // what assistive technology reads
  QRect rect;
  QList<SurfaceAction> actions;
};

// What a surface's items were last built from. Its owner hands the list over on every change of
// its own state, and rebuilding items that show the same costs as much as the first time.
template <typename Row>
struct SurfaceSource {
  QList<Row> rows;
  bool editing = false;
  QList<QColor> colours;
  // Takes the new source; false when it is the one already shown.
  bool take(const QList<Row>& newRows, bool newEditing, const QList<QColor>& newColours) {
    if (newRows == rows && newEditing == editing && newColours == colours) return false;
    rows = newRows;
    editing = newEditing;
    colours = newColours;
    return true;
  }
};

// One widget that lays out and paints many items (rows, cards) with their action buttons,
// where a widget per item and per button would cost creation, polish, events and layout each.
// It gives the buttons what widgets would have: hover and press halos, clicks, tooltips, the
// pointing cursor, Tab and Shift+Tab through them with Enter or Space to press, a focus halo
// only when focus came from the keyboard, and an accessible child per item and per button.
// Subclasses set the items, place them in layoutItems() and paint them in paintItem().
class ActionSurface : public QWidget {
  Q_OBJECT
 public:
  // An action of an item: indexes into items() and their actions; invalid when item < 0.
  struct Spot {
    int item = -1, action = -1;
    bool valid() const { return item >= 0; }
    bool operator==(const Spot&) const = default;
  };

  explicit ActionSurface(QWidget* parent = nullptr);
  ~ActionSurface() override;

  int itemCount() const { return int(m_items.size()); }
  const SurfaceItem& item(int index) const { return m_items[index]; }
  int indexOf(const QString& id) const;
  int itemAt(const QPoint& pos) const;
  Spot actionAt(const QPoint& pos) const;
  // The item's action called `name`, or an invalid spot.
  Spot action(int item, const QString& name) const;
  QRect actionRect(Spot spot) const;
  // Runs an enabled action as a click on it does; false when there is none to run.
  bool triggerAction(Spot spot);
  Spot hoveredAction() const { return m_hover; }
  // The action Tab has reached, shown only while the surface has keyboard focus.
  Spot focusedAction() const { return m_focus; }

 protected:
  // Replaces the items; the actions' state (hover, press, focus) starts again.
  void setItems(QList<SurfaceItem> items);
  QList<SurfaceItem>& items() { return m_items; }
  // Puts item `index` at `rect` and each of its actions where the matching layout item was placed.
  void placeItem(int index, const QRect& rect, const QList<TextItem*>& actionPlaces);
  // Places the items and their actions for `width`: when they are set on a visible surface, and
  // when it shows or its width changes.
  virtual void layoutItems(int width) = 0;
  // Paints one item under its actions, which the surface paints over it.
  virtual void paintItem(QPainter& painter, int index) = 0;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class ActionSurfaceAccessible;
  friend class SurfaceItemAccessible;
  friend class SurfaceActionAccessible;

  void relayout();
  bool enabledAt(Spot spot) const;
  // The enabled action after (or before) `from` in reading order; from an invalid spot, the
  // first (or last).
  Spot step(Spot from, bool forward) const;
  void setHover(Spot spot);
  void setFocusSpot(Spot spot);
  void updateSpot(Spot spot);
  void syncFocusPolicy();
  // The accessible interface of an item (action < 0) or of one of its actions, made once.
  QAccessibleInterface* accessibleChild(Spot spot);
  void dropAccessibleChildren();

  QList<SurfaceItem> m_items;
  int m_laidOutWidth = -1;
  Spot m_hover, m_pressed, m_focus;
  bool m_focusShown = false;
  QHash<quint64, QAccessible::Id> m_accessible;
};

}  // namespace brivanta::widgets
