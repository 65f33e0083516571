#include "widgets/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

#include "theme/app_theme.h"
#include "theme/decorative_accessible.h"
#include "widgets/popup_menu.h"

namespace brivanta::widgets {

namespace {

constexpr char kDecorative[] = "brivantaDecorative";
constexpr char kChecked[] = "brivantaChecked";
constexpr char kOwnFocusRing[] = "brivantaOwnFocusRing";
constexpr char kRingRadius[] = "brivantaFocusRingRadius";
constexpr char kRingColour[] = "brivantaFocusRingColour";
constexpr char kNamedByTip[] = "brivantaNamedByTip";
constexpr char kValue[] = "brivantaAccessibleValue";
constexpr char kAsWindow[] = "brivantaReadAsWindow";
constexpr char kExpanded[] = "brivantaExpanded";
constexpr char kRowBase[] = "brivantaRowBaseName";
constexpr char kAlert[] = "brivantaAlert";
constexpr char kChosenRole[] = "brivantaChosenRole";
constexpr char kExclusiveRows[] = "brivantaExclusiveRows";
constexpr char kIsDefault[] = "brivantaDefaultButton";

bool hasPrivateUse(const QString& text) {
  for (const QChar ch : text)
    if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) return true;
  return false;
}

// Text made of icon-font glyphs only (and blanks): a picture, not words.
bool glyphsOnly(const QString& text) {
  bool glyph = false;
  for (const QChar ch : text) {
    if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) glyph = true;
    else if (!ch.isSpace()) return false;
  }
  return glyph;
}

// Drops what the toolkit cached for `object`, so that the next question builds its accessible
// again through the factories (after a widget became pressable or decorative).
void forgetAccessible(QObject* object) {
  if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// The day a cell of a calendar's grid shows: the grid's first week row holds the end of the
// month before, its last two rows the start of the month after.
QDate calendarCellDate(const QCalendarWidget* calendar, const QModelIndex& cell) {
  const int headerRows = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
  const int headerColumns = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
  const int week = cell.row() - headerRows;
  bool number = false;
  const int day = cell.data(Qt::DisplayRole).toString().toInt(&number);
  if (week < 0 || cell.column() < headerColumns || !number || day < 1) return {};
  QDate month(calendar->yearShown(), calendar->monthShown(), 1);
  if (week == 0 && day > 7) month = month.addMonths(-1);
  else if (week >= 4 && day <= 14) month = month.addMonths(1);
  return QDate(month.year(), month.month(), day);
}

// A calendar's day cells are selected through assistive technology by selecting the cell in its
// grid, which the calendar itself does not take as its date: taken here, as a click would be.
// Its month arrows, glyphs only, are named.
void prepareCalendar(QCalendarWidget* calendar) {
  if (calendar->property("brivantaCalendarReady").toBool()) return;
  calendar->setProperty("brivantaCalendarReady", true);
  const std::pair<const char*, QString> arrows[] = {{"qt_calendar_prevmonth", QStringLiteral("Mês anterior")},
                                                    {"qt_calendar_nextmonth", QStringLiteral("Próximo mês")}};
  for (const auto& [objectName, name] : arrows)
    if (auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(objectName));
        arrow && arrow->accessibleName().isEmpty())
      arrow->setAccessibleName(name);
  auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  // The arrows walk the days; Tab leaves the grid for the controls after it instead of walking
  // its cells.
  if (grid) grid->setTabKeyNavigation(false);
  if (!grid || !grid->selectionModel()) return;
  if (grid->accessibleName().isEmpty()) grid->setAccessibleName(QStringLiteral("Dias do mês"));
  QPointer<QCalendarWidget> guard(calendar);
  QObject::connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, calendar,
                   [guard](const QItemSelection& selected) {
                     if (!guard || selected.indexes().size() != 1) return;
                     const QDate date = calendarCellDate(guard, selected.indexes().first());
                     if (!date.isValid() || date == guard->selectedDate() || date < guard->minimumDate() ||
                         date > guard->maximumDate())
                       return;
                     guard->setSelectedDate(date);
                     emit guard->clicked(date);
                   });
}

// A combo box's choices are chosen through assistive technology by selecting a row of its list
// while the list is closed, which the combo box itself ignores: taken here as the user's pick,
// as a pick from the open list would be.
void prepareComboBox(QComboBox* combo) {
  if (combo->property("brivantaComboReady").toBool()) return;
  combo->setProperty("brivantaComboReady", true);
  if (!combo->view() || !combo->view()->selectionModel()) return;
  QPointer<QComboBox> guard(combo);
  QObject::connect(combo->view()->selectionModel(), &QItemSelectionModel::selectionChanged, combo,
                   [guard](const QItemSelection& selected) {
                     // While the list is open the keys move through it; the pick comes when it closes.
                     if (!guard || guard->view()->isVisible() || selected.indexes().size() != 1) return;
                     const QModelIndex row = selected.indexes().first();
                     if (row.parent() != guard->rootModelIndex() || row.row() == guard->currentIndex() ||
                         !(row.flags() & Qt::ItemIsEnabled) || !guard->isEnabled())
                       return;
                     guard->setCurrentIndex(row.row());
                     emit guard->activated(row.row());
                     emit guard->textActivated(guard->currentText());
                   });
}

// A line edit named by nothing but its placeholder is named by it ("Pesquisar..." reads
// "Pesquisar"), as a sighted user reads the field; a button without text (an icon) by its
// tooltip, and by the new one when the tooltip changes.
class NamingFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A widget named while it had no parent yet was a window to the factories: once placed in
    // a window it is asked again, so that a button is read as a button, not a window.
    if (event->type() == QEvent::ParentChange && watched->property(kAsWindow).toBool() &&
        !static_cast<QWidget*>(watched)->isWindow()) {
      watched->setProperty(kAsWindow, QVariant());
      forgetAccessible(watched);
      return false;
    }
    if (event->type() != QEvent::Show && event->type() != QEvent::ToolTipChange) return false;
    if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->text().trimmed().isEmpty()) {
      // Still the name taken from the tooltip, not one set since.
      const bool ours = button->property(kNamedByTip).toString() == button->accessibleName();
      const QString tip = QTextDocumentFragment::fromHtml(button->toolTip()).toPlainText().trimmed();
      if ((ours || button->accessibleName().isEmpty()) && !tip.isEmpty() && tip != button->accessibleName()) {
        button->setAccessibleName(tip);
        button->setProperty(kNamedByTip, tip);
      }
      return false;
    }
    if (event->type() != QEvent::Show) return false;
    if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) prepareCalendar(calendar);
    // No text of the app holds tab characters: Tab in a multi-line field goes on to the next
    // control, as in every other field, instead of keeping the keyboard there.
    if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) text->setTabChangesFocus(true);
    if (auto* text = qobject_cast<QTextEdit*>(watched)) text->setTabChangesFocus(true);
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->accessibleName().isEmpty()) {
      QString name = edit->placeholderText().trimmed();
      while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026))) name.chop(1);
      if (!name.isEmpty()) edit->setAccessibleName(name);
    }
    return false;
  }
};

// The press of a pressable widget, a child of it; also its keyboard, and the ring that shows
// where the keyboard is.
class PressHandler : public QObject {
 public:
  PressHandler(QWidget* widget, std::function<void()> press, QAccessible::Role role, bool clicks)
      : QObject(widget), m_press(std::move(press)), m_role(role), m_clicks(clicks) {
    widget->installEventFilter(this);
  }
  void press() const {
    // Copied: the handler may delete the widget, and this with it.
    if (m_press) {
      const std::function<void()> run = m_press;
      run();
    }
  }
  QAccessible::Role role() const { return m_role; }
  bool ringShown() const { return m_keyboardFocus; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        // A click needs no ring; a window or pop-up taking the focus for a while leaves the
        // ring as it was when the focus comes back.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        const bool ring = event->type() == QEvent::FocusIn && reason != Qt::MouseFocusReason;
        if (ring != m_keyboardFocus) widget->update();
        m_keyboardFocus = ring;
        return false;
      }
      case QEvent::Paint:
        if (!m_keyboardFocus || !widget->hasFocus() || widget->property(kOwnFocusRing).toBool() ||
            qobject_cast<QLineEdit*>(widget))
          return false;
        // The widget paints first, the ring over its edge after.
        static_cast<QObject*>(widget)->event(event);
        paintRing(widget);
        return true;
      case QEvent::KeyPress:
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
        return m_clicks && mouse(widget, static_cast<QMouseEvent*>(event));
      default:
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (!pressKey || (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat()) return false;
    if (!static_cast<QWidget*>(watched)->isEnabled()) return false;
    press();
    return true;
  }

 private:
  // A click is a left press and its release over the widget; a second press in quick
  // succession is a second click. Presses on the buttons it holds never come here.
  bool mouse(QWidget* widget, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !widget->isEnabled()) return false;
    event->accept();
    if (event->type() != QEvent::MouseButtonRelease) {
      m_mouseDown = true;
      return true;
    }
    const bool click = m_mouseDown && widget->rect().contains(event->position().toPoint());
    m_mouseDown = false;
    if (click) press();
    return true;
  }

  static void paintRing(QWidget* widget) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    const QVariant colour = widget->property(kRingColour);
    p.setPen(QPen(colour.isValid() ? colour.value<QColor>() : theme::AppTheme::current(widget).scheme.primary,
                  kRingWidth));
    p.setBrush(Qt::NoBrush);
    const QVariant radius = widget->property(kRingRadius);
    const qreal r = radius.isValid() ? radius.toReal() : 12;
    const qreal inset = kRingWidth / 2.0;
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), r, r);
  }

  static constexpr int kRingWidth = 2;
  std::function<void()> m_press;
  QAccessible::Role m_role;
  bool m_clicks;
  bool m_mouseDown = false;
  bool m_keyboardFocus = false;
};

PressHandler* pressHandler(QWidget* widget) {
  for (QObject* child : widget->children())
    if (auto* handler = dynamic_cast<PressHandler*>(child)) return handler;
  return nullptr;
}

// A widget read with a value of its own (setAccessibleValue): the value as its Value text and
// as a read-only text a reader can walk.
class ValueAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  ValueAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  QString value() const {
    const QVariant v = widget()->property(kValue);
    if (v.isValid()) return v.toString();
    // A pressable line edit (a date field that opens its picker) is read with its text.
    if (auto* edit = qobject_cast<QLineEdit*>(widget())) return edit->text();
    return QString();
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return value();
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface && (widget()->property(kValue).isValid() || qobject_cast<QLineEdit*>(widget())))
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  // Read-only: no caret, no selection.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return value().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(value().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return QString();
  }
};

class PressableAccessible : public ValueAccessible, public ClickEquivalent {
 public:
  PressableAccessible(QWidget* widget, QAccessible::Role role) : ValueAccessible(widget, role) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QVariant checked = widget()->property(kChecked);
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
      if (role() == QAccessible::PageTab) s.selected = checked.toBool();
    }
    if (const QVariant expanded = widget()->property(kExpanded); expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !expanded.toBool();
    }
    return s;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(QAccessibleActionInterface::pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != QAccessibleActionInterface::pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    if (!widget()->isEnabled()) return;
    if (PressHandler* handler = pressHandler(widget())) handler->press();
  }
};

// The toolkit's scroll-area accessible counts its children again on every question: when a
// scroll bar hides between a reader's count and its request for the last child, it reads past
// the end of its list. This one answers such a request with no child.
class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  bool isValid() const override { return QAccessibleWidget::isValid() && area() && area()->viewport(); }
  // It takes focus to scroll by keys: a reader names it by its own name, else as what it is.
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = QStringLiteral("Área de rolagem");
    return text;
  }
  int childCount() const override { return static_cast<int>(parts().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList list = parts();
    if (index < 0 || index >= list.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!area() || !area()->isVisible()) return nullptr;
    for (QWidget* part : parts())
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(part);
    return nullptr;
  }

 private:
  QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(object()); }
  // The viewport, the shown scroll bars' containers and the corner widget, as the toolkit has them.
  QWidgetList parts() const {
    QWidgetList list;
    QAbstractScrollArea* a = area();
    if (!a) return list;
    if (QWidget* viewport = a->viewport()) list.append(viewport);
    for (QScrollBar* bar : {a->horizontalScrollBar(), a->verticalScrollBar()})
      if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget() != a) list.append(bar->parentWidget());
    if (QWidget* corner = a->cornerWidget(); corner && corner->isVisible()) list.append(corner);
    return list;
  }
};

// Every button (glyph buttons, house buttons, segments, chips, the toolkit's own): named by its
// accessible name, else its text unless it is an icon glyph, else its tooltip, so that a
// glyph-only button is read by what its tooltip says. Its press and toggle actions click it as
// the mouse does: the toolkit's toggle only flips the state, which leaves handlers of clicked()
// (an exclusive set of chips, a tab switch) unaware.
class ButtonAccessible : public QAccessibleWidget, public ClickEquivalent {
 public:
  explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
  // One of a set of which one is on: auto-exclusive, or in an exclusive group.
  static bool exclusive(const QAbstractButton* b) {
    return b->autoExclusive() || (b->group() && b->group()->exclusive());
  }
  QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(object()); }
  QAccessible::Role role() const override {
    QAbstractButton* b = button();
    if (b && b->isCheckable()) return exclusive(b) ? QAccessible::RadioButton : QAccessible::CheckBox;
    return QAccessible::Button;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (QAbstractButton* b = button()) {
      s.pressed = b->isDown();
      if (b->isCheckable()) {
        s.checkable = true;
        s.checked = b->isChecked();
      }
      if (auto* box = qobject_cast<QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked)
        s.checkStateMixed = true;
      if (auto* push = qobject_cast<QPushButton*>(b)) s.defaultButton = push->isDefault();
      if (b->property(kIsDefault).toBool()) s.defaultButton = true;
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    QAbstractButton* b = button();
    if (!b) return QString();
    if (t == QAccessible::Name) {
      QString name = b->accessibleName();
      if (name.isEmpty() && !hasPrivateUse(b->text())) name = QString(b->text()).remove(QLatin1Char('&')).trimmed();
      if (name.isEmpty()) name = b->toolTip();
      return name;
    }
    if (t == QAccessible::Description) return b->accessibleDescription();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    QAbstractButton* b = button();
    if (!b || !b->isEnabled()) return {};
    return b->isCheckable() ? QStringList{QAccessibleActionInterface::toggleAction(), pressAction()}
                            : QStringList{pressAction()};
  }
  void doAction(const QString& name) override {
    QAbstractButton* b = button();
    if (!b || !b->isEnabled()) return;
    if (name == pressAction() || name == QAccessibleActionInterface::toggleAction()) b->click();
  }
};

// One row of a pop-up menu: a menu item with the press action; a separator is a separator.
class MenuItemAccessible : public DrawnPartAccessible {
 public:
  MenuItemAccessible(PopupMenu* menu, int index) : DrawnPartAccessible(menu), m_menu(menu), m_index(index) {}
  bool isValid() const override { return m_menu && m_index < m_menu->rowCount(); }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    if (t == QAccessible::Name) return m_menu->itemText(m_index);
    if (t == QAccessible::Description) return m_menu->itemSubtitle(m_index);
    return QString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_menu->itemGeometry(m_index);
    return QRect(m_menu->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    return isValid() && m_menu->isSeparator(m_index) ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || !m_menu->isVisible()) {
      s.invisible = true;
      return s;
    }
    if (m_menu->isSeparator(m_index)) return s;
    s.focusable = true;
    s.focused = m_menu->currentIndex() == m_index;
    s.hotTracked = s.focused;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    return isValid() && !m_menu->isSeparator(m_index) ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) m_menu->trigger(m_index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<PopupMenu> m_menu;
  int m_index;
};

// A pop-up menu: its rows as menu items; its parent is the window it opened over.
class PopupMenuAccessible : public QAccessibleWidget {
 public:
  explicit PopupMenuAccessible(PopupMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
  PopupMenu* menu() const { return qobject_cast<PopupMenu*>(object()); }
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = QStringLiteral("Menu");
    return text;
  }
  QAccessibleInterface* parent() const override {
    PopupMenu* m = menu();
    if (m && m->parentWidget()) return QAccessible::queryAccessibleInterface(m->parentWidget()->window());
    return QAccessibleWidget::parent();
  }
  int childCount() const override { return menu() ? menu()->rowCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    return m_rows.at(index, childCount(), [&] { return new MenuItemAccessible(menu(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_rows.indexOf(child); }
  QAccessibleInterface* childAt(int x, int y) const override { return DrawnParts::under(this, x, y); }
  QAccessibleInterface* focusChild() const override {
    return menu() && menu()->currentIndex() >= 0 ? child(menu()->currentIndex()) : nullptr;
  }

 private:
  DrawnParts m_rows;
};

// A top-level window of the app: its widgets, then the pop-ups open over it (the app's menus,
// the toolkit's menus, pop-up frames), which the toolkit would leave out of the tree.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {
    window->setProperty(kAsWindow, true);
  }
  int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(menus().size()); }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return index < 0 ? nullptr : QAccessibleWidget::child(index);
    const QList<QWidget*> open = menus();
    return index - own < open.size() ? QAccessible::queryAccessibleInterface(open.at(index - own)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* popup = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
    if (popup && popup->isWindow()) {
      const int at = static_cast<int>(menus().indexOf(popup));
      return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
    }
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  QList<QWidget*> menus() const {
    QList<QWidget*> open;
    if (!widget()) return open;
    for (QWidget* popup : widget()->findChildren<QWidget*>())
      if (popup->isWindow() && popup->windowType() == Qt::Popup && popup->isVisible() && popup->parentWidget() &&
          popup->parentWidget()->window() == widget())
        open.append(popup);
    return open;
  }
};

// The activation of a list's rows, a child of the list: clicks, the keys that press and the
// rows' accessible press all come here.
class RowActivator : public QObject {
 public:
  RowActivator(QAbstractItemView* view, std::function<void(const QModelIndex&)> handler)
      : QObject(view), m_activate(std::move(handler)) {
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { activate(index); });
  }
  QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(parent()); }
  // A row taken as the user's: disabled rows and rows of a disabled list do nothing.
  void activate(const QModelIndex& index) {
    if (!index.isValid() || !view()->isEnabled() || !(index.flags() & Qt::ItemIsEnabled) || !m_activate) return;
    m_activate(index);
  }

  struct Extra {
    QString name;
    QKeySequence keys;
    std::function<bool(const QModelIndex&)> applies;
    std::function<void(const QModelIndex&)> run;
  };
  void addExtra(Extra extra) { m_extras.append(std::move(extra)); }
  QStringList extrasFor(const QModelIndex& index) const {
    QStringList names;
    for (const Extra& e : m_extras)
      if (index.isValid() && (index.flags() & Qt::ItemIsEnabled) && e.applies(index)) names << e.name;
    return names;
  }
  QKeySequence keysOf(const QString& name) const {
    for (const Extra& e : m_extras)
      if (e.name == name) return e.keys;
    return {};
  }
  // Runs the extra action `name` on the row, when the row has it.
  bool runExtra(const QString& name, const QModelIndex& index) {
    if (!view()->isEnabled()) return false;
    for (const Extra& e : m_extras)
      if (e.name == name && extrasFor(index).contains(name)) {
        const auto run = e.run;  // copied: it may rebuild the list, and this with it
        run(index);
        return true;
      }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent() || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() && view()->currentIndex().isValid()) {
      const QKeySequence pressed(key->keyCombination());
      for (const Extra& e : std::as_const(m_extras))
        if (!e.keys.isEmpty() && e.keys == pressed) {
          const QPersistentModelIndex index(view()->currentIndex());
          if (runExtra(e.name, index)) return true;
        }
    }
    const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (!pressKey || (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat()) return false;
    // A row being edited keeps its keys.
    if (view()->indexWidget(view()->currentIndex())) return false;
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid()) return false;
    // Copied: the handler may close the dialog that owns the list.
    const QPersistentModelIndex index(current);
    activate(index);
    return true;
  }

 private:
  std::function<void(const QModelIndex&)> m_activate;
  QList<Extra> m_extras;
};

RowActivator* rowActivator(QAbstractItemView* view) {
  for (QObject* child : view->children())
    if (auto* activator = dynamic_cast<RowActivator*>(child)) return activator;
  return nullptr;
}

// One row of such a list: a list item named by its text, with the press action.
class ListRowAccessible : public DrawnPartAccessible, public ClickEquivalent {
 public:
  ListRowAccessible(QAbstractItemView* view, int row) : DrawnPartAccessible(view), m_view(view), m_row(row) {}
  bool isValid() const override {
    return m_view && m_view->model() && m_row < m_view->model()->rowCount(m_view->rootIndex());
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const QModelIndex i = index();
    if (t == QAccessible::Name) {
      QString name = i.data(Qt::AccessibleTextRole).toString();
      if (name.isEmpty()) name = i.data(Qt::DisplayRole).toString();
      // A row drawn on two lines is read as one phrase.
      return name.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(", ")).trimmed();
    }
    if (t == QAccessible::Description) return i.data(Qt::AccessibleDescriptionRole).toString();
    return QString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_view->visualRect(index());
    return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    if (m_view && m_view->property(kChosenRole).isValid())
      return m_view->property(kExclusiveRows).toBool() ? QAccessible::RadioButton : QAccessible::CheckBox;
    return QAccessible::ListItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || !m_view->isVisible()) {
      s.invisible = true;
      return s;
    }
    const QModelIndex i = index();
    if (const QVariant role = m_view->property(kChosenRole); role.isValid()) {
      s.checkable = true;
      s.checked = i.data(role.toInt()).toBool();
    }
    if (!(i.flags() & Qt::ItemIsEnabled) || !m_view->isEnabled()) s.disabled = true;
    s.focusable = true;
    s.focused = m_view->hasFocus() && m_view->currentIndex() == i;
    s.active = m_view->currentIndex() == i;
    s.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
    s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(i);
    if (!m_view->viewport()->rect().intersects(m_view->visualRect(i))) s.offscreen = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid() || state().disabled) return {};
    QStringList names{pressAction()};
    if (m_view->property(kChosenRole).isValid()) names << toggleAction();
    if (RowActivator* activator = rowActivator(m_view)) names << activator->extrasFor(index());
    return names << setFocusAction();
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == setFocusAction()) {
      m_view->setFocus(Qt::OtherFocusReason);
      m_view->setCurrentIndex(index());
      return;
    }
    RowActivator* activator = rowActivator(m_view);
    if (!activator) return;
    if (activator->runExtra(name, index())) return;
    // A chosen row is toggled as it is pressed: the list's own handler decides.
    if (name != pressAction() && !(name == toggleAction() && m_view->property(kChosenRole).isValid())) return;
    m_view->setCurrentIndex(index());
    activator->activate(index());
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction() || name == toggleAction()) return {QStringLiteral("Return"), QStringLiteral("Space")};
    RowActivator* activator = m_view ? rowActivator(m_view) : nullptr;
    const QKeySequence keys = activator ? activator->keysOf(name) : QKeySequence();
    return keys.isEmpty() ? QStringList() : QStringList{keys.toString(QKeySequence::NativeText)};
  }

 private:
  QModelIndex index() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }
  QPointer<QAbstractItemView> m_view;
  int m_row;
};

// A list whose rows open or pick something: its rows as list items with the press action.
class ActivatableListAccessible : public QAccessibleWidget, public ClickEquivalent {
 public:
  explicit ActivatableListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
  QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(object()); }
  int childCount() const override {
    QAbstractItemView* v = view();
    return v && v->model() ? v->model()->rowCount(v->rootIndex()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    return m_rows.at(index, childCount(), [&] { return new ListRowAccessible(view(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_rows.indexOf(child); }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAbstractItemView* v = view();
    if (!v) return nullptr;
    const QModelIndex at = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    QAbstractItemView* v = view();
    return v && v->hasFocus() && v->currentIndex().isValid() ? child(v->currentIndex().row()) : nullptr;
  }

 private:
  DrawnParts m_rows;
};

bool opensMenu(QAbstractButton* button) {
  if (auto* push = qobject_cast<QPushButton*>(button)) return push->menu() != nullptr;
  if (auto* tool = qobject_cast<QToolButton*>(button)) return tool->menu() != nullptr;
  return false;
}

// Scroll areas whose toolkit accessible has children of its own making.
bool hasOwnAccessible(QAbstractScrollArea* area) {
  return qobject_cast<QAbstractItemView*>(area) || qobject_cast<QTextEdit*>(area) ||
         qobject_cast<QPlainTextEdit*>(area) || qobject_cast<QMdiArea*>(area);
}

QAccessibleInterface* appFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // Asked for the object's own class first, before the toolkit answers for a base class.
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (widget->property(kDecorative).toBool()) return new theme::DecorativeAccessible(widget);
  if (widget->property(kAlert).toBool()) return new QAccessibleWidget(widget, QAccessible::AlertMessage);
  // A label showing an icon glyph only decorates: the text beside it says what it means.
  if (auto* label = qobject_cast<QLabel*>(widget); label && glyphsOnly(label->text()))
    return new theme::DecorativeAccessible(widget);
  if (PressHandler* handler = pressHandler(widget)) return new PressableAccessible(widget, handler->role());
  if (widget->property(kValue).isValid() && !qobject_cast<QAbstractButton*>(widget))
    return new ValueAccessible(widget, qobject_cast<QLabel*>(widget)               ? QAccessible::StaticText
                                       : qobject_cast<QAbstractSpinBox*>(widget) ? QAccessible::SpinBox
                                                                                 : QAccessible::Client);
  if (auto* menu = qobject_cast<PopupMenu*>(widget)) return new PopupMenuAccessible(menu);
  // The glyph buttons of line edits (addAction): named by their action, else only decoration.
  if (className == QLatin1String("QLineEditIconButton")) {
    auto* button = qobject_cast<QToolButton*>(widget);
    QAction* action = button ? button->defaultAction() : nullptr;
    if (button && action && action->text().isEmpty() && action->toolTip().isEmpty())
      return new theme::DecorativeAccessible(widget);
    if (button) return new ButtonAccessible(button);
  }
  // Every button, whatever its class (one without Q_OBJECT is asked as its toolkit base): its
  // actions click as a mouse does. Buttons that open a menu keep the toolkit's.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !opensMenu(button))
    return new ButtonAccessible(button);
  if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && rowActivator(view))
    return new ActivatableListAccessible(view);
  // Prepared when assistive technology first asks for it, not for every combo box shown: its
  // list is built on the way. The toolkit's accessible answers.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    prepareComboBox(combo);
    return nullptr;
  }
  // Plain top-level windows only: dialogs and main windows keep the toolkit's own.
  if (widget->isWindow() && widget->windowType() == Qt::Window && !widget->inherits("QDialog") &&
      !widget->inherits("QMainWindow"))
    return new WindowAccessible(widget);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget); area && !hasOwnAccessible(area))
    return new ScrollAreaAccessible(area);
  return nullptr;
}

}  // namespace

void installAccessibility() {
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  // Factories installed later are asked first, so this one comes after the toolkit's.
  QAccessible::installFactory(appFactory);
  QCoreApplication::instance()->installEventFilter(new NamingFilter(QCoreApplication::instance()));
  // Windows made before the app was loaded (the host's) take the app's window accessible.
  for (QWidget* window : QApplication::topLevelWidgets()) forgetAccessible(window);
}

namespace {

void installPressHandler(QWidget* widget, std::function<void()> press, QAccessible::Role role, bool clicks) {
  installAccessibility();
  if (PressHandler* old = pressHandler(widget)) delete old;
  new PressHandler(widget, std::move(press), role, clicks);
  if (!(widget->focusPolicy() & Qt::TabFocus)) widget->setFocusPolicy(Qt::StrongFocus);
  forgetAccessible(widget);
}

}  // namespace

void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role) {
  installPressHandler(widget, std::move(press), role, false);
}

void makeClickable(QWidget* widget, std::function<void()> press, QAccessible::Role role) {
  installPressHandler(widget, std::move(press), role, true);
  widget->setCursor(Qt::PointingHandCursor);
}

void makeUnpressable(QWidget* widget) {
  PressHandler* handler = pressHandler(widget);
  if (!handler) return;
  // Not deleted now: it may be the one running the press that got here.
  handler->setParent(nullptr);
  widget->removeEventFilter(handler);
  handler->deleteLater();
  widget->setFocusPolicy(Qt::NoFocus);
  widget->unsetCursor();
  forgetAccessible(widget);
}

void setAccessibleExpanded(QWidget* widget, bool expanded) {
  const QVariant before = widget->property(kExpanded);
  widget->setProperty(kExpanded, expanded);
  if (before.isValid() && before.toBool() == expanded) return;
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

void makeRowsActivatable(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate) {
  installAccessibility();
  if (RowActivator* old = rowActivator(view)) delete old;
  new RowActivator(view, std::move(activate));
  forgetAccessible(view);
}

bool focusRingShown(const QWidget* widget) {
  const PressHandler* handler = pressHandler(const_cast<QWidget*>(widget));
  return handler && handler->ringShown() && widget->hasFocus() && !widget->property(kOwnFocusRing).toBool() &&
         !qobject_cast<const QLineEdit*>(widget);
}

void setFocusRing(QWidget* widget, qreal radius, const QColor& colour) {
  widget->setProperty(kRingRadius, radius);
  widget->setProperty(kRingColour, colour.isValid() ? QVariant(colour) : QVariant());
  widget->update();
}

void setOwnFocusRing(QWidget* widget) { widget->setProperty(kOwnFocusRing, true); }

void setAccessibleChecked(QWidget* widget, bool checked) {
  const QVariant before = widget->property(kChecked);
  widget->setProperty(kChecked, checked);
  if (before.isValid() && before.toBool() == checked) return;
  QAccessible::State changed;
  changed.checked = true;
  changed.selected = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

void setAccessibleValue(QWidget* widget, const QString& value) {
  installAccessibility();
  const bool had = widget->property(kValue).isValid();
  if (had && widget->property(kValue).toString() == value) return;
  widget->setProperty(kValue, value.isEmpty() ? QVariant() : QVariant(value));
  if (had != !value.isEmpty()) {
    forgetAccessible(widget);
    return;
  }
  QAccessibleValueChangeEvent event(widget, value);
  QAccessible::updateAccessibility(&event);
}

namespace {

bool typesText(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// A control's own name, as a reader would read it without the row.
QString ownName(const QWidget* w) {
  if (const QVariant base = w->property(kRowBase); base.isValid()) return base.toString();
  QString name = w->accessibleName().trimmed();
  if (auto* b = qobject_cast<const QAbstractButton*>(w); b && name.isEmpty()) {
    if (!hasPrivateUse(b->text())) name = QString(b->text()).remove(QLatin1Char('&')).trimmed();
    if (name.isEmpty()) name = QTextDocumentFragment::fromHtml(b->toolTip()).toPlainText().trimmed();
  }
  if (auto* e = qobject_cast<const QLineEdit*>(w); e && name.isEmpty()) {
    name = e->placeholderText().trimmed();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026))) name.chop(1);
  }
  return name;
}

// A line edit that does something of its own on Return (adds the option typed): the dialog's
// default button leaves that Return to it. The question is protected in QObject; the pointer to
// it taken through a class that makes it public is one of QObject's own members.
struct SignalPeek : QObject {
  using QObject::isSignalConnected;
};
bool takesReturn(const QWidget* w) {
  auto* edit = qobject_cast<const QLineEdit*>(w);
  constexpr auto connected = &SignalPeek::isSignalConnected;
  return edit && (edit->*connected)(QMetaMethod::fromSignal(&QLineEdit::returnPressed));
}

// Return and Enter that reach a dialog untaken click its default button.
class DefaultButtonFilter : public QObject {
 public:
  DefaultButtonFilter(QWidget* dialog, QAbstractButton* button) : QObject(dialog), m_button(button) {
    dialog->installEventFilter(this);
  }
  QAbstractButton* button() const { return m_button; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent() || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier) ||
        key->isAutoRepeat())
      return false;
    if (!m_button || !m_button->isVisible() || !m_button->isEnabled() || takesReturn(QApplication::focusWidget()))
      return false;
    m_button->click();
    return true;
  }

 private:
  QPointer<QAbstractButton> m_button;
};

DefaultButtonFilter* defaultFilter(const QWidget* dialog) {
  for (QObject* child : dialog->children())
    if (auto* filter = dynamic_cast<DefaultButtonFilter*>(child)) return filter;
  return nullptr;
}

}  // namespace

void nameByRow(QWidget* row, const QString& rowName) {
  const QString whose = rowName.simplified();
  for (QWidget* w : row->findChildren<QWidget*>()) {
    if (w->focusProxy()) continue;  // read through its proxy
    const bool control = qobject_cast<QAbstractButton*>(w) || typesText(w) || pressHandler(w);
    if (!control) continue;
    const QString base = ownName(w);
    if (base.isEmpty()) continue;
    w->setProperty(kRowBase, base);
    // A control that shows the row's own name (its title as a button) needs no more.
    const QString name = whose.isEmpty() || base == whose ? base
                         : typesText(w)                   ? base + QStringLiteral(" de ") + whose
                                                          : base + QLatin1Char(' ') + whose;
    if (w->accessibleName() != name) w->setAccessibleName(name);
  }
}

QString nameWithoutRow(const QWidget* control) {
  const QVariant base = control->property(kRowBase);
  return base.isValid() ? base.toString() : control->accessibleName();
}

void setDefaultButton(QWidget* dialog, QAbstractButton* button) {
  installAccessibility();
  if (DefaultButtonFilter* old = defaultFilter(dialog)) {
    if (old->button()) old->button()->setProperty(kIsDefault, QVariant());
    delete old;
  }
  if (!button) return;
  new DefaultButtonFilter(dialog, button);
  button->setProperty(kIsDefault, true);
}

QAbstractButton* defaultButton(const QWidget* dialog) {
  const DefaultButtonFilter* filter = defaultFilter(dialog);
  return filter ? filter->button() : nullptr;
}

void addRowAction(QAbstractItemView* view, const QString& name, const QKeySequence& keys,
                  std::function<bool(const QModelIndex&)> applies, std::function<void(const QModelIndex&)> run) {
  if (RowActivator* activator = rowActivator(view))
    activator->addExtra({name, keys, std::move(applies), std::move(run)});
}

void setRowsChosenBy(QAbstractItemView* view, int role, bool exclusive) {
  view->setProperty(kChosenRole, role);
  view->setProperty(kExclusiveRows, exclusive);
  if (!view->model()) return;
  // A reader hears a row's choice change as it is painted.
  QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view,
                   [view](const QModelIndex& from, const QModelIndex& to) {
                     QAccessible::State changed;
                     changed.checked = true;
                     for (int row = from.row(); row <= to.row(); ++row) {
                       QAccessibleStateChangeEvent event(view, changed);
                       event.setChild(row);
                       QAccessible::updateAccessibility(&event);
                     }
                   });
}

void hideFromAccessibility(QWidget* widget) {
  installAccessibility();
  widget->setProperty(kDecorative, true);
  widget->setFocusPolicy(Qt::NoFocus);
  forgetAccessible(widget);
}

void announceAsAlert(QWidget* widget) {
  installAccessibility();
  if (!widget->property(kAlert).toBool()) {
    widget->setProperty(kAlert, true);
    forgetAccessible(widget);
  }
  QAccessibleEvent alert(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace brivanta::widgets
