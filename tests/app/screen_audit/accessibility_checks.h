#pragma once

// What the screen audit checks for people who work by keyboard or with a screen reader, on the
// page or dialog it looks at: every shown control that takes a click has a name, is reached by
// Tab and has an accessible action that does what the click does (its accessible routes the
// action to the click's own handler); no focusable widget goes without a name or a role; no two
// controls of a window share a name; Tab leaves every text field. The audit adds a dialog's own
// keys (Enter and Escape) and where the focus goes when it closes.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "accessibility_walk.h"
#include "audit_checks.h"
#include "widgets/accessibility.h"

namespace a11y_audit {

// Findings known and not yet mended, matched as the audit's own: by screen, widget and kind,
// each with why it is left.
struct Known {
  QString screen, widget, kind;
};
inline const QList<Known>& knownFindings() {
  static const QList<Known> known{};
  return known;
}

inline bool isKnown(const QString& finding) {
  const QString screen = finding.section(QStringLiteral(": "), 0, 0);
  for (const Known& k : knownFindings())
    if (screen.contains(k.screen) && finding.contains(k.widget) && finding.contains(k.kind)) return true;
  return false;
}

inline bool actsAsClick(QAccessibleInterface* iface) {
  return iface && dynamic_cast<brivanta::widgets::ClickEquivalent*>(iface) != nullptr;
}

inline bool tabReachable(const QWidget* w) {
  const QWidget* target = w;
  while (target->focusProxy()) target = target->focusProxy();
  return (target->focusPolicy() & Qt::TabFocus) && target->isEnabled();
}

inline bool opensMenu(const QAbstractButton* b) {
  if (auto* push = qobject_cast<const QPushButton*>(b)) return push->menu() != nullptr;
  if (auto* tool = qobject_cast<const QToolButton*>(b)) return tool->menu() != nullptr;
  return false;
}

// Whether a list reacts to a click on its rows. The question is protected in QObject; the
// pointer to it taken through a class that makes it public is one of QObject's own members.
struct SignalPeek : QObject {
  using QObject::isSignalConnected;
};
inline bool clickedIsConnected(const QAbstractItemView* view) {
  constexpr auto connected = &SignalPeek::isSignalConnected;
  for (const QMetaMethod signal :
       {QMetaMethod::fromSignal(&QAbstractItemView::clicked), QMetaMethod::fromSignal(&QAbstractItemView::pressed),
        QMetaMethod::fromSignal(&QAbstractItemView::doubleClicked)})
    if ((view->*connected)(signal)) return true;
  return false;
}

inline bool handCursor(const QWidget* w) {
  return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Inside a control that is pressed as a whole (a card, a row, a button): the click is its.
inline bool insidePressable(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
    if (qobject_cast<const QAbstractButton*>(p)) return true;
    if (actsAsClick(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(p)))) return true;
  }
  return false;
}

// How many findings the checks made over the run, said when the test ends.
struct Tally {
  int screens = 0, found = 0, known = 0;
  ~Tally() {
    if (screens > 0)
      qInfo().noquote() << QStringLiteral("[audit] accessibility: %1 screens, %2 findings (%3 known)")
                               .arg(screens)
                               .arg(found + known)
                               .arg(known);
  }
};
inline Tally& tally() {
  static Tally t;
  return t;
}

inline void report(QStringList found, QStringList* findings);

// Checks the shown controls under `root`; findings read "a11y <screen>: <widget>: <kind>".
// The checks do not depend on the theme: the light one of each size is enough.
inline void check(QWidget* root, const QString& screen, QStringList* findings) {
  if (screen.contains(QStringLiteral("_dark_"))) return;
  ++tally().screens;
  QStringList found;
  for (const QString& p : a11y_walk::problems(root)) found << screen + QStringLiteral(": ") + p;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->isVisible() || !w->isEnabled() || w->window() != root->window()) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || iface->state().invisible) continue;
    const QString who = screen + QStringLiteral(": ") + audit::nameOf(w) + QStringLiteral(": ");
    const QString name = iface->text(QAccessible::Name).trimmed();
    const QStringList actions = a11y_walk::actionsOf(iface);
    bool takesClick = false;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      takesClick = true;
      if (!opensMenu(button) && !actsAsClick(iface)) found << who + QStringLiteral("action is not a click");
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      if (clickedIsConnected(view)) {
        takesClick = true;
        if (!actsAsClick(iface)) found << who + QStringLiteral("rows act on a mouse click only");
      }
    } else if (actsAsClick(iface)) {
      takesClick = true;
    } else if (handCursor(w) && !insidePressable(w, root)) {
      takesClick = true;
      if (actions.isEmpty()) found << who + QStringLiteral("clickable without an accessible action");
    }
    if (takesClick && !tabReachable(w)) found << who + QStringLiteral("not reached by Tab");
    if (takesClick && name.isEmpty()) found << who + QStringLiteral("clickable without a name");
    const bool genericRole = iface->role() == QAccessible::Client || iface->role() == QAccessible::NoRole;
    if (!takesClick && tabReachable(w) && !w->focusProxy() && name.isEmpty())
      found << who + (genericRole ? QStringLiteral("focusable without a name or role")
                                  : QStringLiteral("focusable without a name"));
  }
  for (const QString& p : a11y_walk::repeatedNames(root)) found << screen + QStringLiteral(": ") + p;
  for (const QString& p : a11y_walk::tabTraps(root)) found << screen + QStringLiteral(": ") + p;
  report(found, findings);
}

// Findings of the run's own making (a dialog's keys, the focus after it), counted and matched
// against the known list as check()'s are.
inline void report(QStringList found, QStringList* findings) {
  found.removeDuplicates();
  for (const QString& f : std::as_const(found)) {
    if (isKnown(f)) {
      ++tally().known;
      continue;
    }
    ++tally().found;
    *findings << QStringLiteral("a11y ") + f;
  }
}

// A dialog's Enter: one that is typed into has a default button that Enter presses.
inline QStringList dialogKeys(QWidget* dialog, const QString& screen) {
  constexpr auto connected = &SignalPeek::isSignalConnected;
  QList<QWidget*> widgets = dialog->findChildren<QWidget*>();
  widgets.prepend(dialog);
  bool typed = false, hasDefault = false;
  for (QWidget* w : widgets) {
    if (!w->isVisible() || w->window() != dialog->window()) continue;
    // A field that does something of its own on Return (a search that picks) needs no default.
    auto* edit = qobject_cast<QLineEdit*>(w);
    typed = typed || (a11y_walk::typedInto(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w) &&
                      !(edit && (edit->*connected)(QMetaMethod::fromSignal(&QLineEdit::returnPressed))));
    if (QAbstractButton* b = brivanta::widgets::defaultButton(w); b && b->isVisible()) hasDefault = true;
    if (auto* push = qobject_cast<QPushButton*>(w); push && push->isDefault()) hasDefault = true;
  }
  if (typed && !hasDefault) return {screen + QStringLiteral(": Enter presses no default button in ") + audit::nameOf(dialog)};
  return {};
}

}  // namespace a11y_audit
