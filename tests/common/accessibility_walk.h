#pragma once

// Reads a window's accessibility tree as a screen reader does: every node's role, state, texts
// and actions; the audit of what a reader would stumble on; and the stale reads of a reader
// that counted a node's children before the screen changed.

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCursor>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "widgets/accessibility.h"

namespace a11y_walk {

inline bool hasPrivateUseChar(const QString& text) {
  for (const QChar ch : text)
    if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) return true;
  return false;
}

inline QStringList actionsOf(QAccessibleInterface* iface) {
  QAccessibleActionInterface* actions = iface->actionInterface();
  return actions ? actions->actionNames() : QStringList();
}

// Roles a user presses.
inline bool pressRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ListItem:
      return true;
    default:
      return false;
  }
}

inline QString describe(QAccessibleInterface* iface) {
  QString what = QStringLiteral("role %1").arg(int(iface->role()));
  if (QObject* o = iface->object()) {
    what += QStringLiteral(" %1").arg(QString::fromLatin1(o->metaObject()->className()));
    if (!o->objectName().isEmpty()) what += QStringLiteral(" \"%1\"").arg(o->objectName());
    if (auto* parent = o->parent(); parent && !parent->objectName().isEmpty())
      what += QStringLiteral(" in \"%1\"").arg(parent->objectName());
  }
  const QString name = iface->text(QAccessible::Name);
  if (!name.isEmpty()) what += QStringLiteral(" named \"%1\"").arg(name);
  return what;
}

inline QString describeWidget(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface ? describe(iface) : QString::fromLatin1(w->metaObject()->className());
}

// What a screen reader would stumble on under `root`, shown nodes only: a focusable or
// pressable control without a name, an icon glyph read as text, a control that takes clicks
// (a pressing role, or a pointing-hand cursor) without an action.
inline QStringList problems(QWidget* root) {
  // What the app installs at start (the test builds its screens without the app's start).
  brivanta::widgets::installAccessibility();
  QStringList found;
  QSet<QAccessibleInterface*> seen;
  std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* iface, int depth) {
    if (!iface || !iface->isValid() || seen.contains(iface) || depth > 80) return;
    seen.insert(iface);
    const QAccessible::State state = iface->state();
    if (state.invisible) return;
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name);
    const QStringList actions = actionsOf(iface);
    auto* widget = qobject_cast<QWidget*>(iface->object());
    const bool handCursor = widget && widget->testAttribute(Qt::WA_SetCursor) &&
                            widget->cursor().shape() == Qt::PointingHandCursor && widget->isEnabled();
    const bool pressable = (pressRole(role) && !state.disabled) || handCursor;
    if ((state.focusable || pressable) && !state.disabled && name.trimmed().isEmpty())
      found << QStringLiteral("no name: ") + describe(iface);
    for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
      if (hasPrivateUseChar(iface->text(t))) found << QStringLiteral("icon glyph as text: ") + describe(iface);
    if (pressable && actions.isEmpty() && role != QAccessible::ListItem)
      found << QStringLiteral("no action: ") + describe(iface);
    for (int i = 0; i < iface->childCount(); ++i) visit(iface->child(i), depth + 1);
  };
  visit(QAccessible::queryAccessibleInterface(root), 0);
  found.removeDuplicates();
  return found;
}

// Touches every node under `iface` the way a reader lists it; returns how many it read.
inline int readAll(QAccessibleInterface* iface, int depth = 0) {
  if (!iface || !iface->isValid() || depth > 80) return 0;
  int read = 1;
  (void)iface->text(QAccessible::Name);
  (void)iface->text(QAccessible::Value);
  (void)iface->state();
  (void)iface->rect();
  (void)actionsOf(iface);
  const int count = iface->childCount();
  for (int i = 0; i < count; ++i) read += readAll(iface->child(i), depth + 1);
  return read;
}

// A reader that counted children and asks for them later, after the screen moved on.
struct StaleReader {
  struct Counted {
    QAccessible::Id id;
    int count;
  };
  QList<Counted> counted;

  void count(QAccessibleInterface* iface, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80) return;
    const int n = iface->childCount();
    counted.append({QAccessible::uniqueId(iface), n});
    for (int i = 0; i < n; ++i) count(iface->child(i), depth + 1);
  }
  // Asks every counted node for every child it had; returns how many answered.
  int askAgain() {
    int answered = 0;
    for (const Counted& c : counted) {
      QAccessibleInterface* iface = QAccessible::accessibleInterface(c.id);
      if (!iface || !iface->isValid()) continue;
      for (int i = 0; i < c.count; ++i)
        if (QAccessibleInterface* child = iface->child(i)) {
          (void)child->text(QAccessible::Name);
          ++answered;
        }
    }
    counted.clear();
    return answered;
  }
};

// Replaces a text field's whole text the way a screen reader or dictation tool does: through
// the field's accessible editable-text interface, with no key event. False when the field
// offers no such interface.
inline bool setTextAccessibly(QWidget* field, const QString& text) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
  if (!iface || !iface->editableTextInterface() || !iface->textInterface()) return false;
  iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), text);
  return true;
}

// Where Tab takes the keyboard from `start`, until it comes back to a stop already met or after
// `limit` presses: the widgets in the order a keyboard user meets them. A widget may keep the
// focus for a few presses (a text with links moves from link to link).
inline QList<QWidget*> tabStops(QWidget* start, int limit = 120) {
  QList<QWidget*> stops;
  start->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  int stay = 0;
  for (int i = 0; i < limit; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) break;
    if (!stops.isEmpty() && stops.last() == focus) {
      if (++stay > 8) break;  // it keeps the keyboard
    } else {
      if (stops.contains(focus)) break;
      stops << focus;
      stay = 0;
    }
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    QApplication::processEvents();
  }
  return stops;
}

// The place of each of `wanted` among `stops` (-1 where missing), for a failure that says which
// control the keyboard skipped or met out of order.
inline QString tabOrderProblems(const QList<QWidget*>& stops, const QList<QWidget*>& wanted,
                                const QStringList& names) {
  QStringList out;
  int last = -1;
  for (int i = 0; i < wanted.size(); ++i) {
    const int at = int(stops.indexOf(wanted[i]));
    if (at < 0) out << QStringLiteral("never reached: %1").arg(names.value(i));
    else if (at < last) out << QStringLiteral("out of order: %1").arg(names.value(i));
    if (at >= 0) last = qMax(last, at);
  }
  return out.join(QStringLiteral("; "));
}

// Whether `w` is a field text is typed into (a multi-line one included), not read-only.
inline bool typedInto(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return !e->isReadOnly();
  return false;
}

// Controls of one window that a reader cannot tell apart: the same control repeated (the same
// class and object name: "Remover item" on every row of a list), shown, taking focus or a press,
// and named alike. A scroll area, which takes the focus only to scroll, is passed over. One
// finding per name.
inline QStringList repeatedNames(QWidget* root) {
  brivanta::widgets::installAccessibility();
  QHash<QString, int> count;
  QStringList order;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->isVisible() || !w->isEnabled() || w->window() != root->window() || w->focusProxy()) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || !iface->isValid()) continue;
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen || state.disabled) continue;
    if (!state.focusable && !(pressRole(iface->role()) && !actionsOf(iface).isEmpty())) continue;
    if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w) && !typedInto(w)) continue;
    const QString name = iface->text(QAccessible::Name).trimmed();
    if (name.isEmpty()) continue;
    const QString key = QStringLiteral("%1\n%2\n%3").arg(name, QString::fromLatin1(w->metaObject()->className()),
                                                         w->objectName());
    if (count[key]++ == 0) order << key;
  }
  QStringList found;
  for (const QString& key : std::as_const(order))
    if (count.value(key) > 1)
      found << QStringLiteral("%1 controls named \"%2\"").arg(count.value(key)).arg(key.section(QLatin1Char('\n'), 0, 0));
  return found;
}

inline QString plainText(const QWidget* w) {
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
  return QString();
}

// The shown text fields under `root` that keep the keyboard on Tab (a multi-line field that
// types a tab instead): each is focused, Tab pressed, and what it typed taken back. The focus is
// left where it was.
inline QStringList tabTraps(QWidget* root) {
  QStringList found;
  QPointer<QWidget> before = QApplication::focusWidget();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || w->window() != root->window() || w->focusProxy() || !typedInto(w) ||
        !(w->focusPolicy() & Qt::TabFocus) || w->visibleRegion().isEmpty())
      continue;
    QPointer<QWidget> field(w);
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (!field || QApplication::focusWidget() != field) continue;
    const QString text = plainText(w);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
    if (!field) continue;
    QWidget* now = QApplication::focusWidget();
    if (now == field || (now && field->isAncestorOf(now))) found << QStringLiteral("Tab stays in ") + describeWidget(w);
    if (plainText(w) != text) {
      if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(text);
      else if (auto* e = qobject_cast<QTextEdit*>(w)) e->setPlainText(text);
    }
  }
  if (before) before->setFocus(Qt::OtherFocusReason);
  return found;
}

}  // namespace a11y_walk
