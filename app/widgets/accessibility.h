#pragma once

// What the app adds to the toolkit's accessibility: scroll areas whose child list may shrink
// between two questions of a screen reader, widgets pressed as a whole (rows, cards) that take
// Enter, Space and the accessible press, and glyphs that only decorate.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QModelIndex;

namespace brivanta::widgets {

// Marks an accessible whose press (and toggle) calls the very handler a click on its control
// calls, so that a check walking the screens can tell it from the toolkit's defaults (whose
// toggle only flips a button's state, leaving handlers of clicked() unaware).
class ClickEquivalent {
 public:
  virtual ~ClickEquivalent() = default;
};

// The accessible of one part a widget draws itself (a row, a segment, a card): a leaf reached
// through its widget's accessible, with the action interface for what pressing it does.
class DrawnPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit DrawnPartAccessible(QWidget* owner) : m_owner(owner) {}
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 private:
  QPointer<QWidget> m_owner;
};

// The accessibles of a widget's drawn parts, made on first ask and kept by index so that a
// reader gets the same one each time; they go with their owner.
class DrawnParts {
 public:
  DrawnParts() = default;
  DrawnParts(const DrawnParts&) = delete;
  DrawnParts& operator=(const DrawnParts&) = delete;
  ~DrawnParts() {
    for (QAccessible::Id id : std::as_const(m_ids)) QAccessible::deleteAccessibleInterface(id);
  }
  // The part at `index` of `count`, made by `make` the first time.
  template <typename Make>
  QAccessibleInterface* at(int index, int count, Make make) const {
    if (index < 0 || index >= count) return nullptr;
    if (auto found = m_ids.constFind(index); found != m_ids.cend())
      if (QAccessibleInterface* part = QAccessible::accessibleInterface(*found)) return part;
    QAccessibleInterface* part = make();
    m_ids.insert(index, QAccessible::registerAccessibleInterface(part));
    return part;
  }
  int indexOf(const QAccessibleInterface* part) const {
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == part) return it.key();
    return -1;
  }
  // The child of `whole` whose rectangle holds the global point.
  static QAccessibleInterface* under(const QAccessibleInterface* whole, int x, int y) {
    for (int i = 0; i < whole->childCount(); ++i)
      if (QAccessibleInterface* part = whole->child(i); part && part->rect().contains(x, y)) return part;
    return nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> m_ids;
};

// Installs the app's accessibility factories after the toolkit's own, so they are asked first.
// Needs the application object; later calls do nothing.
void installAccessibility();

// Makes `widget` a control pressed as a whole: it takes focus by Tab, Enter, Return and Space
// call `press`, and assistive technology sees it with `role`, its accessible name and the
// press action. Call it before the widget is first shown.
void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role = QAccessible::Button);

// Makes `widget` a card pressed as a whole by the mouse as well (makePressable, and a pointing
// hand): a left click on it, outside the buttons it holds, calls `press`, the very handler its
// keys and its accessible press call, so the card keeps no mouse handler of its own.
void makeClickable(QWidget* widget, std::function<void()> press, QAccessible::Role role = QAccessible::Button);

// Takes back what makePressable or makeClickable gave: the widget is no longer pressed by
// anything, reached by Tab nor read as a control (a logo that only an admin may change).
void makeUnpressable(QWidget* widget);

// Marks a pressable widget that shows or hides what is under it (a category's header) as
// expanded or collapsed, as a reader says it.
void setAccessibleExpanded(QWidget* widget, bool expanded);

// Makes the rows of a list that a click opens or picks act the same way by keyboard and by
// assistive technology: a click on a row, Return, Enter or Space on the current row and the
// accessible press of a row all call `activate` with that row (disabled rows do nothing).
// The list is read as a list of items named by their text. It replaces connecting clicked().
void makeRowsActivatable(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate);

// Gives the rows of such a list a second action beside the press (an archived run's "Reabrir
// atendimento" drawn as a small icon on its row): a reader finds it among the row's actions, and
// `keys` on the current row run it. `applies` says which rows have it.
void addRowAction(QAbstractItemView* view, const QString& name, const QKeySequence& keys,
                  std::function<bool(const QModelIndex&)> applies, std::function<void(const QModelIndex&)> run);

// Marks the rows of such a list as chosen or not, as its delegate paints them: `role` of the
// model holds whether a row is chosen. A reader hears the rows as radio buttons (`exclusive`, one
// choice) or check boxes, with the toggle action as well as the press.
void setRowsChosenBy(QAbstractItemView* view, int role, bool exclusive);

// A pressable widget reached by the keyboard (Tab, Shift+Tab, a shortcut) shows a ring in the
// theme's primary colour along its edge until it loses focus; a click shows none. The ring
// follows the widget's corners (12 unless set), in `colour` where the primary would not show
// (on the side menu's fixed dark panel); a widget that paints its own focus opts out.
void setFocusRing(QWidget* widget, qreal radius, const QColor& colour = QColor());
void setOwnFocusRing(QWidget* widget);
bool focusRingShown(const QWidget* widget);

// Marks a pressable widget as a choice that is on or off (a tab, a filter), as a reader says it.
void setAccessibleChecked(QWidget* widget, bool checked);

// Gives `widget` a value a screen reader reads as its text: a chosen account, a date, a mode,
// what a chart or a grid draws. It is the accessible's Value and its read-only text; a
// pressable widget keeps its press. An empty value takes it back.
void setAccessibleValue(QWidget* widget, const QString& value);

// Names the controls of one row of a repeated list by that row, so that a reader tells the rows
// apart: a button named "Remover item" in the row "Parafuso 6 mm" reads "Remover item Parafuso
// 6 mm", a field named "Quantidade" reads "Quantidade de Parafuso 6 mm". A control's own name
// (its accessible name, else its tooltip, text or placeholder) is kept as its base, so calling it
// again with the row's new name renames the row. Controls without a name of their own keep none.
void nameByRow(QWidget* row, const QString& rowName);
// The name `control` has without its row ("Remover item"), or its accessible name.
QString nameWithoutRow(const QWidget* control);

// Makes `button` the dialog's default: Return or Enter pressed anywhere in `dialog` that does not
// take the key itself (a line edit, not a multi-line text) clicks it, as long as it is shown and
// enabled. A reader hears it as the default button.
void setDefaultButton(QWidget* dialog, QAbstractButton* button);
QAbstractButton* defaultButton(const QWidget* dialog);

// Hides a widget that only decorates (an icon glyph beside a text saying the same) from
// assistive technology, so a screen reader does not read its private-use character.
void hideFromAccessibility(QWidget* widget);

// Reads `widget` as an alert (a message that appeared by itself: a toast) and tells assistive
// technology it has just shown, so its text is spoken without the user going to it.
void announceAsAlert(QWidget* widget);

}  // namespace brivanta::widgets
