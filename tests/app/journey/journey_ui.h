#pragma once

// What a user does in the window: find a control by its accessible name, object name or
// text among what is shown, click it, type into it. Nothing here reaches a service or a
// screen's state.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <functional>

#include "checked_wait.h"
#include "screens/content_placeholder.h"
#include "screens/placeholder_screen.h"
#include "shell_test_support.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"

namespace journey {

// Every shown widget of class T, in every top-level window (dialogs included).
template <typename T = QWidget>
QList<T*> shown() {
  QList<T*> out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* t = qobject_cast<T*>(top)) out << t;
    for (T* w : top->findChildren<T*>())
      if (w->isVisible()) out << w;
  }
  return out;
}

inline QString buttonText(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return QString();
}

// The shown T named `name` (accessible name, object name or button text), the last one
// found when several match: a dialog is created after the page it covers.
template <typename T = QWidget>
T* named(const QString& name) {
  T* found = nullptr;
  for (T* w : shown<T>())
    if (w->accessibleName() == name || w->objectName() == name || buttonText(w) == name) found = w;
  return found;
}

// Waits for the shown T named `name` and gives it; null (after `ms`) when none shows.
// Waits for the shown T named `name`, enabled and where a click lands (its window's
// animations settled, its containers laid out), and gives it; null (after `ms`) when none shows.
template <typename T = QWidget>
T* waitFor(const QString& name, int ms = 30000) {
  // Callers say what a missing control means (a probe with ms 0 among them): no failure here.
  T* w = nullptr;
  const bool ready = QTest::qWaitFor(
      [&] {
        w = named<T>(name);
        return w && w->isEnabled() && shelltest::animationsSettled(w->window()) && shelltest::laidOut(w, w->window());
      },
      ms);
  return ready || (w && w->isEnabled()) ? w : nullptr;
}

inline void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Clicks the control named `name` once it shows and is enabled; false when it never does.
inline bool clickOn(const QString& name, int ms = 30000) {
  QWidget* w = waitFor(name, ms);
  if (!w) return false;
  click(w);
  return true;
}

// Types into a text field as a user would, replacing what it held.
inline void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// The text box named `name`: an input field by its object name, or a line edit by its
// accessible name (an input field gives its line edit its label) or object name.
inline QLineEdit* textBox(const QString& name) {
  if (auto* field = named<brivanta::widgets::InputField>(name)) return field->lineEdit();
  return named<QLineEdit>(name);
}

inline bool typeInto(const QString& name, const QString& text, int ms = 30000) {
  QLineEdit* edit = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            edit = textBox(name);
            return edit && edit->isEnabled() && shelltest::animationsSettled(edit->window());
          },
          ms))
    return false;
  typeInto(edit, text);
  return true;
}

// True when some shown label reads `text` (or contains it, when `partial`).
inline bool showsText(const QString& text, bool partial = false) {
  for (QLabel* l : shown<QLabel>())
    if (partial ? l->text().contains(text) : l->text() == text) return true;
  return false;
}

// Clicks the row of a shown item view whose display text is `text`.
inline bool clickRow(QAbstractItemView* view, const QString& text) {
  testing::waitOrFail([view] { return shelltest::animationsSettled(view->window()); }, 5000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QModelIndexList hits = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                    Qt::MatchContains | Qt::MatchRecursive);
  if (hits.isEmpty()) return false;
  view->scrollTo(hits.first());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(hits.first()).center());
  return true;
}

// Clicks the shown button whose text contains `prefix`.
inline bool clickButtonContaining(const QString& prefix, int ms = 30000) {
  QAbstractButton* hit = nullptr;
  testing::waitOrFail(
      [&] {
        for (QAbstractButton* b : shown<QAbstractButton>())
          if (b->text().contains(prefix) && b->isEnabled()) hit = b;
        return hit && shelltest::animationsSettled(hit->window());
      },
      ms);
  if (!hit) return false;
  click(hit);
  return true;
}

// The list shown in the dialog named `dialog`, once it shows a row reading `row`.
inline QAbstractItemView* listIn(const QString& dialog, const QString& row, int ms = 30000) {
  QAbstractItemView* found = nullptr;
  testing::waitOrFail(
      [&] {
        QWidget* d = named(dialog);
        if (!d) return false;
        for (QAbstractItemView* v : d->findChildren<QAbstractItemView*>()) {
          if (!v->isVisible()) continue;
          if (!v->model()->match(v->model()->index(0, 0), Qt::DisplayRole, row, 1, Qt::MatchContains).isEmpty()) {
            found = v;
            return true;
          }
        }
        return false;
      },
      ms);
  return found;
}

// Picks the item `text` of the shown pop-up menu with the keyboard (Down to it, Return).
inline bool pickFromMenu(const QString& text, int ms = 10000) {
  brivanta::widgets::PopupMenu* menu = nullptr;
  if (!QTest::qWaitFor([&] { return !(shown<brivanta::widgets::PopupMenu>()).isEmpty(); }, ms)) return false;
  menu = shown<brivanta::widgets::PopupMenu>().last();
  int steps = 0;
  for (int i = 0; i < menu->rowCount(); ++i) {
    const QString item = menu->itemText(i);
    if (item.isEmpty()) continue;  // a separator
    ++steps;
    if (item == text) {
      for (int k = 0; k < steps; ++k) QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  }
  return false;
}

// Why `page` is a placeholder rather than a real view, or "" when it is real: a placeholder
// class, a "TODO" shown, or nothing on it but text (a title and a line saying what will come).
inline QString placeholderProblem(QWidget* page) {
  if (!page) return QStringLiteral("nothing opened");
  if (qobject_cast<brivanta::screens::ContentPlaceholder*>(page) ||
      page->findChild<brivanta::screens::ContentPlaceholder*>())
    return QStringLiteral("content placeholder");
  for (auto* p : page->findChildren<brivanta::screens::PlaceholderScreen*>())
    if (p->isVisible()) return QStringLiteral("placeholder screen");
  int controls = 0;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().contains(QStringLiteral("TODO"))) return QStringLiteral("TODO shown: ") + label->text();
      continue;
    }
    ++controls;
  }
  return controls >= 3 ? QString() : QStringLiteral("only text on the page");
}

// The dialogs shown now (the window's own and those of their own window), and the document
// studio when it shows.
inline QList<QWidget*> openedViews() {
  QList<QWidget*> out;
  for (QWidget* w : shown<brivanta::widgets::AppDialog>()) out << w;
  for (QWidget* w : shown<QDialog>()) out << w;
  if (QWidget* studio = named(QStringLiteral("documentStudio"))) out << studio;
  return out;
}

// Runs `trigger` and gives the dialog or studio it opened (null after `ms` when none did).
inline QWidget* viewOpenedBy(const std::function<void()>& trigger, int ms = 60000) {
  const QList<QWidget*> before = openedViews();
  trigger();
  QWidget* opened = nullptr;
  testing::waitOrFail(
      [&] {
        for (QWidget* w : openedViews())
          if (!before.contains(w) && shelltest::animationsSettled(w->window())) opened = w;
        return opened != nullptr;
      },
      ms);
  return opened;
}

// What a user sees under `top` (or every window), one line a control: for finding names when
// a step fails.
inline QString describeShown(QWidget* top = nullptr) {
  QStringList lines;
  const QList<QWidget*> all = top ? top->findChildren<QWidget*>() : shown<QWidget>();
  for (QWidget* w : all) {
    if (!w->isVisible()) continue;
    QString text = buttonText(w);
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (w->objectName().isEmpty() && w->accessibleName().isEmpty() && text.isEmpty()) continue;
    lines << QStringLiteral("%1 #%2 [%3] \"%4\"")
                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName(),
                      text.left(60));
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace journey
