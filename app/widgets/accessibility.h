#pragma once

// What the app adds to the toolkit's accessibility: scroll areas whose child list may shrink
// between two questions of a screen reader, widgets pressed as a whole (rows, cards) that take
// Enter, Space and the accessible press, and glyphs that only decorate.

#include <QAccessible>
#include <QColor>

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace brivanta::widgets {

// Marks an accessible whose press (and toggle) calls the very handler a click on its control
// calls, so that a check walking the screens can tell it from the toolkit's defaults (whose
// toggle only flips a button's state, leaving handlers of clicked() unaware).
class ClickEquivalent {
 public:
  virtual ~ClickEquivalent() = default;
};

// Installs the app's accessibility factories after the toolkit's own, so they are asked first.
// Needs the application object; later calls do nothing.
void installAccessibility();

// Makes `widget` a control pressed as a whole: it takes focus by Tab, Enter, Return and Space
// call `press`, and assistive technology sees it with `role`, its accessible name and the
// press action. Call it before the widget is first shown.
void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role = QAccessible::Button);

// Makes the rows of a list that a click opens or picks act the same way by keyboard and by
// assistive technology: a click on a row, Return, Enter or Space on the current row and the
// accessible press of a row all call `activate` with that row (disabled rows do nothing).
// The list is read as a list of items named by their text. It replaces connecting clicked().
void makeRowsActivatable(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate);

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

// Hides a widget that only decorates (an icon glyph beside a text saying the same) from
// assistive technology, so a screen reader does not read its private-use character.
void hideFromAccessibility(QWidget* widget);

}  // namespace brivanta::widgets
