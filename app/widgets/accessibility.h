#pragma once

// What the app adds to the toolkit's accessibility: scroll areas whose child list may shrink
// between two questions of a screen reader, widgets pressed as a whole (rows, cards) that take
// Enter, Space and the accessible press, and glyphs that only decorate.

#include <QAccessible>

#include <functional>

class QWidget;

namespace brivanta::widgets {

// Installs the app's accessibility factories after the toolkit's own, so they are asked first.
// Needs the application object; later calls do nothing.
void installAccessibility();

// Makes `widget` a control pressed as a whole: it takes focus by Tab, Enter, Return and Space
// call `press`, and assistive technology sees it with `role`, its accessible name and the
// press action. Call it before the widget is first shown.
void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role = QAccessible::Button);

// Marks a pressable widget as a choice that is on or off (a tab, a filter), as a reader says it.
void setAccessibleChecked(QWidget* widget, bool checked);

// Hides a widget that only decorates (an icon glyph beside a text saying the same) from
// assistive technology, so a screen reader does not read its private-use character.
void hideFromAccessibility(QWidget* widget);

}  // namespace brivanta::widgets
