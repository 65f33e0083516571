/*
 * Lists the calendars, the linked sources and the two finance switches as rows, built anew from
 * the store whenever it reports a change. A press on a row starts a change in the store and leaves
 * the row as it is; the new look comes with the rebuild that the store's changed() signal sets
 * off. Writes for calendars and sources run as coroutines that nobody waits for, and they hold the
 * panel and the store through QPointers since either may go while a dialog or a write is pending.
 * The finance switches call the store directly.
 */
#include "screens/calendar/calendar_sidebar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/calendar/calendar_dialogs.h"
#include "services/calendar/calendar_service.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/snack_bar.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;

namespace {

const char32_t kMore = theme::IconMap::iconNameToData(QStringLiteral("menu"));
constexpr QRgb kIncome = theme::kPaidColor;
constexpr QRgb kExpense = theme::kExpenseColor;

// Tells the user over the calendar why a change to a calendar or a linked source did not take;
// called while the failure is being handled. The lists stay as the store has them.
void reportFailure(QWidget* where, const QString& what) {
  // current_exception() is null outside a catch block, so a call from anywhere else would have no
  // cause to report. When the sidebar is already gone the failure passes in silence.
  if (where) widgets::showSnackBar(where, what + QStringLiteral(": ") + errorText(std::current_exception()));
}

// The sidebar's writes to the store. Each runs on its own; a failure is said on the sidebar.
// The coroutines take their arguments as copies of named values, never of temporaries.
using StoreWrite = std::function<QCoro::Task<void>(CalendarService*)>;
using ColourWrite = std::function<QCoro::Task<void>(CalendarService*, QColor)>;

void attempt(QPointer<QWidget> where, QPointer<CalendarService> store, StoreWrite write, QString failure) {
  // Without captures, what the coroutine uses lives in its own frame. `run` itself is destroyed
  // when attempt() returns, possibly long before the write ends.
  auto run = [](QPointer<QWidget> where, QPointer<CalendarService> store, StoreWrite write,
                QString failure) -> QCoro::Task<void> {
    if (!store) co_return;
    try {
      const auto version = store.data();
      // `write` stays in the frame until this wait is over, so a row captured in it outlives the
      // store call even if that call takes the row by reference.
      co_await write(version);
    } catch (...) {
      reportFailure(where, failure);
    }
  };
  auto task = run(where, store, write, failure);
  // Dropping the task does not stop the coroutine: a QCoro task runs on and frees its frame when
  // it finishes.
  Q_UNUSED(task);
}

// Asks for a new colour, then stores it.
void recolour(QPointer<QWidget> where, QPointer<CalendarService> store, QString name, QColor colour, ColourWrite write,
              QString failure) {
  auto run = [](QPointer<QWidget> where, QPointer<CalendarService> store, QString name, QColor colour,
                ColourWrite write, QString failure) -> QCoro::Task<void> {
    if (!where) co_return;
    const auto picked = co_await showColorDialog(where, name, colour);
    // The dialog may stay open for long, so the store is checked after it and not before. An empty
    // result ends here with nothing written.
    if (!picked || !store) co_return;
    try {
      const auto raw = store.data();
      co_await write(raw, *picked);
    } catch (...) {
      reportFailure(where, failure);
    }
  };
  auto task = run(where, store, name, colour, write, failure);
  Q_UNUSED(task);
}

// Asks to confirm, then removes.
void removeConfirmed(QPointer<QWidget> where, QPointer<CalendarService> store, QString name, StoreWrite write,
                     QString failure) {
  auto run = [](QPointer<QWidget> where, QPointer<CalendarService> store, QString name, StoreWrite write,
                QString failure) -> QCoro::Task<void> {
    if (!where) co_return;
    const auto confirmed = co_await confirmDelete(where, name);
    // The store can go while the question is on screen, hence the check after the answer. The
    // removal starts only with both a yes and a living store.
    if (!confirmed || !store) co_return;
    try {
      const auto version = store.data();
      co_await write(version);
    } catch (...) {
      reportFailure(where, failure);
    }
  };
  auto task = run(where, store, name, write, failure);
  Q_UNUSED(task);
}

// One calendar row: tick, label and (optionally) a menu button; a tap anywhere toggles, as
// Enter, Space and the accessible press do. Read as a check box that says whether it is shown.
class CalTile : public QWidget {
 public:
  // The shown state is fixed when the tile is made. A toggle does not repaint this tile; a new one
  // takes its place in the next rebuild().
  CalTile(const QString& label, const QColor& colour, bool visible, std::function<void()> toggle, QWidget* parent)
      : QWidget(parent), m_label(label), m_colour(colour), m_visible(visible) {
    setFixedHeight(36);
    setProperty("tileVisible", visible);
    // rebuild() uses this property twice: to tell a tile from other widgets that can hold the
    // focus, and to find the tile that follows it.
    setProperty("tileLabel", label);
    setAccessibleName(label);
    widgets::makeClickable(this, std::move(toggle), QAccessible::CheckBox);
    widgets::setAccessibleChecked(this, visible);
    widgets::setFocusRing(this, 8);
  }
  // paintEvent() ends the label before this button. Without one the label may run almost to the
  // right edge.
  void setMenuButton(QWidget* button) { m_menu = button; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    // With the fixed height of 36 the circle covers x 14 to 32 and y 9 to 27, which leaves 10
    // pixels before the label at x 42.
    const QRectF tick(14, height() / 2.0 - 9, 18, 18);
    if (m_visible) {
      p.setPen(Qt::NoPen);
      p.setBrush(m_colour);
      p.drawEllipse(tick);
      QPainterPath check;
      // In the circle above, the strokes go from (18.5, 18) down to (21.8, 21.3) and up to (27.8,
      // 14.5).
      check.moveTo(tick.left() + 4.5, tick.center().y());
      check.lineTo(tick.left() + 7.8, tick.center().y() + 3.3);
      check.lineTo(tick.right() - 4.2, tick.center().y() - 3.5);
      p.setPen(QPen(QColor::fromRgba(theme::kOnMeaningColor), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(check);
    } else {
      p.setPen(QPen(theme::legibleOn(m_colour, t), 2));
      p.setBrush(Qt::NoBrush);
      // A pen 2 wide reaches 1 pixel to each side of its path, so drawing 1 pixel further in gives
      // the ring the same outer size as the filled circle.
      p.drawEllipse(tick.adjusted(1, 1, -1, -1));
    }
    // In a tile 240 wide without a menu the label ends at 228 and has 186 pixels; with a menu
    // button at x 200 it ends at 196 and has 154.
    const int right = m_menu ? m_menu->x() - 4 : width() - 12;
    QColor text = t.scheme.onSurface;
    if (!m_visible) text = AppTheme::withOpacity(text, 0.5);
    p.setPen(text);
    p.setFont(AppTheme::textTheme().bodyMedium.font());
    const QRectF r(42, 0, right - 42, height());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_label, Qt::ElideRight, int(r.width())));
  }

 private:
  QString m_label;
  QColor m_colour;
  bool m_visible;
  QWidget* m_menu = nullptr;
};

}  // namespace

CalendarSidebar::CalendarSidebar(CalendarService* store, Actions actions, bool card, QWidget* parent)
    : QWidget(parent), m_store(store), m_actions(std::move(actions)), m_card(card) {
  setObjectName(QStringLiteral("calendarSidebar"));
  auto* outer = new QVBoxLayout(this);
  // With the card drawn, the margins hold the rows inside its edges, which paintEvent() sets 2
  // pixels in from the panel and 3 at the bottom.
  outer->setContentsMargins(card ? 4 : 0, card ? 8 : 0, card ? 4 : 0, card ? 8 : 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("calendarSidebarScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  m_list = new QWidget(scroll);
  m_list->setAutoFillBackground(false);
  m_column = new QVBoxLayout(m_list);
  m_column->setContentsMargins(4, 4, 4, 4);
  m_column->setSpacing(2);
  scroll->setWidget(m_list);
  outer->addWidget(scroll);
  if (store) connect(store, &CalendarService::changed, this, &CalendarSidebar::rebuild);
  // The signal reports only later changes, so the first rows are built here.
  rebuild();
}

void CalendarSidebar::paintEvent(QPaintEvent*) {
  if (!m_card) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::BoxDecoration card = AppTheme::cardDecoration(AppTheme::current(this).scheme);
  card.paint(p, QRectF(rect()).adjusted(2, 2, -2, -3));
}

QWidget* CalendarSidebar::header(const QString& title, std::function<void()> add, const QString& name) {
  auto* row = new QWidget(m_list);
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 8, 4, 4);
  auto* label = new QLabel(title.toUpper(), row);
  label->setFont(AppTheme::eyebrow(AppTheme::current(this).scheme.primary).font());
  // The palette's text colour (the primary one in both schemes): the narrow layout's sheet
  // builds the panel before it joins the themed window, where a colour fixed now came out
  // dark on the dark sheet.
  label->setForegroundRole(QPalette::WindowText);
  layout->addWidget(label, 1);
  // An empty callback gives a heading without a button, as the finance section asks for by passing
  // {}.
  if (add) {
    auto* plus = new widgets::IconButton(theme::icons::kAdd, row, 18);
    plus->setObjectName(QStringLiteral("sectionAdd"));
    plus->setToolTip(QStringLiteral("Adicionar"));
    plus->setAccessibleName(QStringLiteral("Adicionar em ") + title);
    connect(plus, &QAbstractButton::clicked, this, [add] { add(); });
    layout->addWidget(plus);
  }
  return row;
}

// A press on the row runs `toggle`. The menu button appears when at least one of `recolour` and
// `remove` is set, so the finance rows, which pass neither, stay plain.
QWidget* CalendarSidebar::tile(const QString& label, const QColor& colour, bool visible, std::function<void()> toggle,
                               std::function<void()> recolour, std::function<void()> remove, const QString& name) {
  auto* t = new CalTile(label, colour, visible, std::move(toggle), m_list);
  t->setObjectName(name);
  if (recolour || remove) {
    auto* menuButton = new widgets::IconButton(kMore, t, 18);
    menuButton->setObjectName(QStringLiteral("tileMenu"));
    menuButton->setToolTip(QStringLiteral("Opções"));
    widgets::nameByRow(t, label);
    auto* layout = new QHBoxLayout(t);
    layout->setContentsMargins(0, 0, 2, 0);
    // The layout places nothing but the button, pushed to the right end; the tick and the label
    // are painted by the tile.
    layout->addStretch(1);
    layout->addWidget(menuButton);
    t->setMenuButton(menuButton);
    connect(menuButton, &QAbstractButton::clicked, t, [this, menuButton, recolour, remove] {
      QMenu menu(menuButton);
      menu.setObjectName(QStringLiteral("tileMenuList"));
      const theme::ThemeData& th = AppTheme::current(this);
      // An action is added only if its callback is set: a system calendar can change colour but
      // offers no removal.
      if (recolour)
        menu.addAction(theme::glyphIcon(theme::IconMap::iconNameToData(QStringLiteral("palette")), th.scheme.primary, 18),
                       QStringLiteral("Alterar cor"))
            ->setData(QStringLiteral("color"));
      if (remove) menu.addAction(theme::glyphIcon(theme::icons::kDelete, th.scheme.error, 18), QStringLiteral("Excluir"))->setData(QStringLiteral("delete"));
      // A choice may come through the action's own trigger, which exec() does not return.
      QAction* chosen = nullptr;
      QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
      if (QAction* returned = menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())))) chosen = returned;
      // The menu was closed without a choice.
      if (!chosen) return;
      // The data string identifies the action, so the shown text can change without touching this
      // test.
      if (chosen->data() == QStringLiteral("color") && recolour) recolour();
      if (chosen->data() == QStringLiteral("delete") && remove) remove();
    });
  }
  return t;
}

void CalendarSidebar::changeEvent(QEvent* event) {
  // Some colours are fixed while the rows are built, such as the one in the style sheet of the "no
  // sources" note. A new palette reaches them only through a rebuild.
  QWidget::changeEvent(event);
  // After the palette has reached every child, not in the middle of its propagation.
  if (event->type() == QEvent::PaletteChange) QMetaObject::invokeMethod(this, &CalendarSidebar::rebuild, Qt::QueuedConnection);
}

// Replaces the rows instead of updating them, so a pointer to a tile must not be kept across a
// change of the store. Without a store the panel is left empty.
void CalendarSidebar::rebuild() {
  // A tile pressed by the keyboard is built again with the new state: the keyboard stays on it.
  QWidget* focused = QApplication::focusWidget();
  // The menu buttons and the section buttons lack this property, so focus on one of them is not
  // carried over to the new rows.
  const bool onTile = focused && m_list->isAncestorOf(focused) && focused->property("tileLabel").isValid();
  const QString focusedName = onTile ? focused->objectName() : QString();
  const QString focusedLabel = onTile ? focused->property("tileLabel").toString() : QString();
  // Carries over whether the focus ring was showing, so that a row focused with the mouse is not
  // given the reason used for a visible ring.
  const Qt::FocusReason focusReason =
      onTile && widgets::focusRingShown(focused) ? Qt::OtherFocusReason : Qt::MouseFocusReason;
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // The old tile remains a child of m_list until the event loop deletes it. With its name
      // still set, the search at the end could find it instead of its successor, as both have the
      // same label.
      w->setObjectName(QString());
      // Deletion is put off because this may be running inside the press of that very tile.
      w->deleteLater();
    }
    // takeAt() hands over the layout item but not its widget, so the two are freed separately.
    // Spacings have an item and no widget.
    delete item;
  }
  CalendarService* store = m_store;
  if (!store) return;
  m_column->addWidget(header(QStringLiteral("Minhas Agendas"), m_actions.newCalendar, QStringLiteral("sectionCalendars")));
  addCategoryTiles(store);
  m_column->addSpacing(12);
  m_column->addWidget(
      header(QStringLiteral("Registros Vinculados"), m_actions.linkRecords, QStringLiteral("sectionSources")));
  addSourceTiles(store);
  m_column->addSpacing(12);
  m_column->addWidget(header(QStringLiteral("Financeiro"), {}, QStringLiteral("sectionFinance")));
  QPointer<CalendarService> st(store);
  // No colour or removal callback is passed, so these two rows get no menu, and their colours are
  // constants and not values from the store.
  m_column->addWidget(tile(QStringLiteral("Entradas"), QColor::fromRgba(kIncome), store->showEntradas(),
                           [st] { if (st) st->toggleEntradasVisibility(); }, {}, {}, QStringLiteral("incomeTile")));
  m_column->addWidget(tile(QStringLiteral("Saídas"), QColor::fromRgba(kExpense), store->showSaidas(),
                           [st] { if (st) st->toggleSaidasVisibility(); }, {}, {}, QStringLiteral("expenseTile")));
  m_column->addSpacing(12);
  m_column->addStretch(1);
  if (!onTile) return;
  // Tiles are direct children of m_list, so the search stays at that level. If the focused row was
  // deleted nothing matches and the focus is not restored.
  for (QWidget* tile : m_list->findChildren<QWidget*>(focusedName, Qt::FindDirectChildrenOnly))
    if (tile->property("tileLabel").toString() == focusedLabel) {
      // Once the layout has shown it.
      QMetaObject::invokeMethod(
          tile, [tile, focusReason] { tile->setFocus(focusReason); }, Qt::QueuedConnection);
      // Names and labels need not be unique: of two calendars with the same label the first one
      // gets the focus.
      break;
    }
}

void CalendarSidebar::addCategoryTiles(CalendarService* store) {
  QPointer<QWidget> self(this);
  QPointer<CalendarService> st(store);
  for (const CalendarCategoryRow& c : store->categories()) {
    // The closures copy the row because the reference ends with the loop, while a press or a
    // dialog comes later. They therefore act on the values as they were at this build.
    auto toggle = [self, st, c] {
      if (!st) return;
      attempt(
          self, st, [c](CalendarService* s) { return s->toggleCategoryVisibility(c); },
          QStringLiteral("Erro ao mostrar ou ocultar a agenda"));
    };
    auto changeColour = [self, st, c] {
      recolour(
          self, st, c.name, c.color(),
          [c](CalendarService* s, QColor colour) { return s->updateCategoryColor(c, colour); },
          QStringLiteral("Erro ao mudar a cor da agenda"));
    };
    std::function<void()> remove;
    // For a system calendar `remove` stays empty, and tile() then leaves the delete action out.
    if (!c.isSystem)
      remove = [self, st, c] {
        removeConfirmed(
            self, st, c.name, [id = c.id](CalendarService* s) { return s->deleteCategory(id); },
            QStringLiteral("Erro ao excluir a agenda"));
      };
    m_column->addWidget(
        tile(c.name, c.color(), c.isVisible, toggle, changeColour, remove, QStringLiteral("categoryTile")));
  }
}

void CalendarSidebar::addSourceTiles(CalendarService* store) {
  // The note stands in for the rows: with an empty list the loop below adds nothing.
  if (store->entitySources().isEmpty()) {
    auto* none = new QLabel(QStringLiteral("Nenhuma entidade vinculada."), m_list);
    none->setObjectName(QStringLiteral("noSources"));
    QFont f = AppTheme::textTheme().bodySmall.font();
    f.setItalic(true);
    none->setFont(f);
    none->setStyleSheet(QStringLiteral("color:%1;padding-left:14px;").arg(AppTheme::current(this).scheme.onSurfaceVariant.name()));
    m_column->addWidget(none);
  }
  QPointer<QWidget> self(this);
  QPointer<CalendarService> st(store);
  for (const EntityCalendarSourceRow& s : store->entitySources()) {
    // The inner `store` is the pointer attempt() passes in when the write starts. The method's own
    // raw pointer is not captured, as it could be stale by then.
    auto toggle = [self, st, s] {
      attempt(
          self, st, [s](CalendarService* store) { return store->toggleEntitySourceVisibility(s); },
          QStringLiteral("Erro ao mostrar ou ocultar os registros vinculados"));
    };
    auto changeColour = [self, st, s] {
      recolour(
          self, st, s.displayName, s.color(),
          [s](CalendarService* store, QColor colour) { return store->updateEntitySourceColor(s, colour); },
          QStringLiteral("Erro ao mudar a cor dos registros vinculados"));
    };
    // Set without a condition, unlike for calendars, so a linked source has both menu actions.
    auto remove = [self, st, s] {
      removeConfirmed(
          self, st, s.displayName, [id = s.id](CalendarService* store) { return store->deleteEntitySource(id); },
          QStringLiteral("Erro ao remover os registros vinculados"));
    };
    m_column->addWidget(
        tile(s.displayName, s.color(), s.isVisible, toggle, changeColour, remove, QStringLiteral("sourceTile")));
  }
}

}  // namespace brivanta::calendar_ui
