/*
 * Shows the calendar as a month grid, a day or week time grid, or an agenda list, held as three
 * pages of one stacked layout. Entries enter through CalendarEntryModel, which indexes them by
 * day; its reset makes the view repaint. The view kind and the display date are the shared state,
 * and setView and setDisplayDate pass their changes on to the pages. The month and time pages
 * compute their boxes from that state and use the same boxes to paint and to find what was
 * pressed. PressTracker turns their mouse events into taps and long presses.
 */
#include "screens/calendar/calendar_view.h"

#include <QAbstractItemDelegate>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/calendar_tiles.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;

namespace {

const QLocale& ptBr() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

// An entry is listed on at most this many days (a runaway end date cannot flood the index).
constexpr int kMaxSpanDays = 400;
// The time grid has 17 rows from 06:00, so its last label is 22:00 and it ends at 23:00. Drawing,
// sizing and finding a pressed hour depend on both numbers.
constexpr int kFirstHour = 6;
constexpr int kHourRows = 17;
constexpr int kLabelColumn = 52;
constexpr int kMonthHeader = 24;
constexpr int kDayNumberHeight = 22;

// dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6,
// and a Monday stays.
QDate mondayOnOrBefore(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

// At most 6 days of the month before come first, so even a month of 31 days needs no more than 37
// of the 42 cells: six weeks hold any month.
QDate monthGridStart(const QDate& display) { return mondayOnOrBefore(QDate(display.year(), display.month(), 1)); }

// An entry as a screen reader says it: its time (or "Dia inteiro"), title and subtitle.
QString spokenEntry(const UnifiedCalendarEvent& e) {
  QString when = QStringLiteral("Dia inteiro");
  if (!e.isAllDay && e.startTime.isValid()) {
    const QDateTime start = e.startTime.toLocalTime();
    when = start.time().toString(QStringLiteral("HH:mm"));
    const QDateTime end = e.endTime.isValid() ? e.endTime.toLocalTime() : QDateTime();
    // The end is said just when it lies after the start, and its date is added when that is
    // another day: "14:00 às 15:30", or "22:00 às 02:00 de 5/03".
    if (end.isValid() && end > start) {
      when += QStringLiteral(" às ") + end.time().toString(QStringLiteral("HH:mm"));
      if (end.date() != start.date()) when += QStringLiteral(" de ") + ptBr().toString(end.date(), QStringLiteral("d/MM"));
    }
  }
  QString text = when + QStringLiteral(", ") + e.title;
  if (!e.subtitle.isEmpty()) text += QStringLiteral(" — ") + e.subtitle;
  return text;
}

}  // namespace

// --- model -----------------------------------------------------------------------------------

void CalendarEntryModel::setEntries(QList<UnifiedCalendarEvent> entries) {
  beginResetModel();
  m_entries = std::move(entries);
  m_byDay.clear();
  for (int i = 0; i < m_entries.size(); ++i) {
    const UnifiedCalendarEvent& e = m_entries.at(i);
    const QDate first = e.startTime.date();
    QDate last = e.endTime.date();
    // An entry without a valid start stays in the list, reachable by its index, but belongs to no
    // day.
    if (!first.isValid()) continue;
    if (!last.isValid() || last < first) last = first;
    // A timed entry ending at midnight does not reach into the next day.
    if (!e.isAllDay && last > first && e.endTime.time() == QTime(0, 0)) last = last.addDays(-1);
    // From the 3rd to the 5th the span is 2 and the entry is listed on three days; if it is timed
    // and ends on the 5th at 00:00, on two.
    const qint64 span = std::min<qint64>(first.daysTo(last), kMaxSpanDays);
    for (qint64 d = 0; d <= span; ++d) m_byDay[first.addDays(d)].append(i);
  }
  for (auto it = m_byDay.begin(); it != m_byDay.end(); ++it) {
    std::stable_sort(it->begin(), it->end(), [this](int a, int b) {
      // Each day's list has its all-day entries first, then the timed ones by start; equal ones
      // keep the order they came in. The all-day rows and the side-by-side blocks are filled in
      // this order, and the month's slots start from it.
      const UnifiedCalendarEvent& x = m_entries.at(a);
      const UnifiedCalendarEvent& y = m_entries.at(b);
      if (x.isAllDay != y.isAllDay) return x.isAllDay;
      return x.startTime < y.startTime;
    });
  }
  // Counted before the reset is announced: the month grid compares this count with the one of its
  // cached layout, and a slot that asks for its boxes must not get the old ones.
  ++m_resets;
  endResetModel();
}

const UnifiedCalendarEvent* CalendarEntryModel::entry(int index) const {
  // The pointer leads into the list that setEntries replaces, so it must not be kept across a
  // reset.
  return index >= 0 && index < m_entries.size() ? &m_entries.at(index) : nullptr;
}

QList<int> CalendarEntryModel::timedStartingOn(const QDate& day) const {
  QList<int> out;
  for (int i : m_byDay.value(day)) {
    const UnifiedCalendarEvent& e = m_entries.at(i);
    // m_byDay also lists an entry on the later days it reaches; those are skipped here, so that an
    // entry running past midnight gets one block, on the day it starts. The order by start is
    // kept.
    if (!e.isAllDay && e.startTime.date() == day) out << i;
  }
  return out;
}

int CalendarEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant CalendarEntryModel::data(const QModelIndex& index, int role) const {
  const UnifiedCalendarEvent* e = index.isValid() ? entry(index.row()) : nullptr;
  switch (role) {
    case Qt::DisplayRole:
      return e ? e->title : QString();
    case StartRole:
      return e ? e->startTime : QDateTime::currentDateTime();
    case EndRole:
      return e ? e->endTime : QDateTime::currentDateTime().addSecs(3600);
    case ColorRole:
      return e ? e->color : QColor::fromRgba(CalendarEventRow::kDefaultColor);
    case AllDayRole:
      return e ? e->isAllDay : false;
    default:
      return {};
  }
}

// --- presses ---------------------------------------------------------------------------------

PressTracker::PressTracker(QWidget* target) : QObject(target) {
  m_timer.setSingleShot(true);
  m_timer.setInterval(kLongPressMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    // A release or a drag stops the timer and clears m_down. Once it has fired, m_fired keeps the
    // release that follows from counting as a tap too.
    if (!m_down) return;
    m_fired = true;
    emit longPressed(m_pos);
  });
  target->installEventFilter(this);
}

bool PressTracker::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      // The press is taken here and does not reach the widget's own handler. The second press of a
      // double click has an event type of its own and falls to the default, so m_down stays false
      // and a double click gives a single tap.
      m_down = true;
      m_fired = false;
      m_pos = e->position().toPoint();
      m_timer.start();
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Moving more than 8 pixels, across and down added up, ends the press: 5 right and 4 down is
      // 9, and neither a tap nor a long press follows.
      if (m_down && (e->position().toPoint() - m_pos).manhattanLength() > 8) {
        m_timer.stop();
        m_down = false;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      // Read before m_down is cleared. The tap is reported where the press began, not where the
      // button was let go.
      const bool tap = m_down && !m_fired;
      m_down = false;
      m_timer.stop();
      if (tap) emit tapped(m_pos);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// --- month -----------------------------------------------------------------------------------

namespace {

// Six weeks of seven days, painted by hand. What is placed where in a week is cached in m_layout,
// while the pixel rectangles are computed anew from the current size.
class MonthGrid : public QWidget {
 public:
  explicit MonthGrid(CalendarView* view) : QWidget(view), m_view(view) {
    setObjectName(QStringLiteral("calendarMonth"));
    setMouseTracking(false);
    // Walked by the keyboard: the focused day is the view's display date.
    setFocusPolicy(Qt::StrongFocus);
    auto* presses = new PressTracker(this);
    QObject::connect(presses, &PressTracker::tapped, this, [this](QPoint pos) { tap(pos); });
    QObject::connect(presses, &PressTracker::longPressed, this, [this](QPoint pos) {
      const QDate day = dayAt(pos);
      if (day.isValid()) emit m_view->longPressed(QDateTime(day, QTime(0, 0)));
    });
  }

  QDate firstDay() const { return monthGridStart(m_view->displayDate()); }
  CalendarView* view() const { return m_view; }

  // The cell of `day` in widget coordinates (empty when the grid does not show it).
  QRectF cellRect(const QDate& day) const {
    const qint64 i = firstDay().daysTo(day);
    if (i < 0 || i >= 42) return {};
    const QRectF area = gridRect();
    const double cw = area.width() / 7.0;
    const double ch = area.height() / 6.0;
    return QRectF(area.left() + (i % 7) * cw, area.top() + (i / 7) * ch, cw, ch);
  }

  struct Box {
    QRectF rect;
    int entry = -1;  // -1: a "+n" mark
    int more = 0;
    // For an entry, the first day of this visible run, which is the day a tap on it reports.
    QDate day;
  };

  QList<Box> boxes() const {
    ensureLayout();
    QList<Box> out;
    const QRectF area = gridRect();
    const double cw = area.width() / 7.0;
    const double ch = area.height() / 6.0;
    const int maxPer = m_view->monthMaxEntries();
    // The slots share what the day number leaves of the cell, between 6 and 20 pixels each. A cell
    // 70 high with four entries gives (70 - 22 - 2) / 4 = 11.5; one 100 high with three is held at
    // 20. monthMaxEntries must be above zero here.
    const double boxH = std::clamp((ch - kDayNumberHeight - 2) / maxPer, 6.0, 20.0);
    for (int w = 0; w < 6; ++w) {
      const WeekLayout& week = m_layout.weeks.at(w);
      const double top = area.top() + w * ch + kDayNumberHeight;
      for (const Placed& p : week.placed) {
        // The visible run of days of this entry: a day shows slots below its own limit.
        int c = p.col0;
        // Crowded days cut an entry into pieces. With three slots, a Monday to Wednesday entry in
        // slot 2 and a Tuesday limited to 2, Tuesday is skipped and two boxes come out, one for
        // Monday and one for Wednesday, both with the same entry index.
        while (c <= p.col1) {
          while (c <= p.col1 && p.slot >= week.limit[c]) ++c;
          if (c > p.col1) break;
          int end = c;
          while (end + 1 <= p.col1 && p.slot < week.limit[end + 1]) ++end;
          const QRectF r(area.left() + c * cw + 2, top + p.slot * boxH + 1, (end - c + 1) * cw - 4, boxH - 2);
          out.append({r, p.entry, 0, firstDay().addDays(w * 7 + c)});
          c = end + 1;
        }
      }
      for (int c = 0; c < 7; ++c) {
        if (week.more[c] <= 0) continue;
        // The mark takes the last slot, which ensureLayout leaves free on a day with more entries
        // than fit.
        const QRectF r(area.left() + c * cw + 2, top + (maxPer - 1) * boxH + 1, cw - 4, boxH - 2);
        out.append({r, -1, week.more[c], firstDay().addDays(w * 7 + c)});
      }
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    const QRectF area = gridRect();
    const double cw = area.width() / 7.0;
    const double ch = area.height() / 6.0;
    // Weekday names, Monday first, in the secondary role: at the label size and semibold, whose
    // strokes reach their colour (thinner ones read under 4.5:1).
    p.setFont(AppTheme::textTheme().labelMedium.withWeight(600).font());
    p.setPen(t.scheme.onSurfaceVariant);
    for (int c = 0; c < 7; ++c) {
      const QDate d = firstDay().addDays(c);
      p.drawText(QRectF(area.left() + c * cw, 0, cw, kMonthHeader), Qt::AlignCenter,
                 ptBr().toString(d, QStringLiteral("ddd")));
    }
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    for (int r = 0; r <= 6; ++r) p.drawLine(QPointF(area.left(), area.top() + r * ch), QPointF(area.right(), area.top() + r * ch));
    for (int c = 1; c < 7; ++c) p.drawLine(QPointF(area.left() + c * cw, area.top()), QPointF(area.left() + c * cw, area.bottom()));
    const QDate display = m_view->displayDate();
    for (int i = 0; i < 42; ++i) {
      const QRectF cell(area.left() + (i % 7) * cw, area.top() + (i / 7) * ch, cw, ch);
      // The cells go down before the entry boxes, so that a background drawn by the cell painter
      // does not cover them. Either painter may be unset; its part is then left out.
      if (m_view->cellPainter()) m_view->cellPainter()(p, cell, firstDay().addDays(i), display);
    }
    for (const Box& b : boxes()) {
      if (b.entry >= 0) {
        if (const UnifiedCalendarEvent* e = m_view->model()->entry(b.entry); e && m_view->entryPainter())
          m_view->entryPainter()(p, b.rect, *e, BoxKind::Month);
      } else {
        p.setPen(t.scheme.onSurfaceVariant);
        p.setFont(AppTheme::textTheme().labelSmall.font());
        p.drawText(b.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(b.more));
      }
    }
    // Where the keyboard is, once it is used here; a click shows none.
    if (hasFocus() && m_keyboard) {
      p.setPen(QPen(t.scheme.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(cellRect(display).adjusted(2, 2, -2, -2), 6, 6);
    }
  }

  void keyPressEvent(QKeyEvent* e) override {
    // A key with Ctrl, Alt or Shift is left to the base class, so shortcuts keep working. The
    // keypad flag is allowed, since it comes with the arrows of the number pad.
    if (e->modifiers() & ~Qt::KeypadModifier) {
      QWidget::keyPressEvent(e);
      return;
    }
    int step = 0;
    switch (e->key()) {
      case Qt::Key_Left:
        step = -1;
        break;
      case Qt::Key_Right:
        step = 1;
        break;
      case Qt::Key_Up:
        step = -7;
        break;
      case Qt::Key_Down:
        step = 7;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (!e->isAutoRepeat()) m_view->openFocusedDay();
        return;
      default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Turns the ring on for the repaint that the move brings. Left and right step a day, up and
    // down a week, and a step past the month's end shows the next month.
    m_keyboard = true;
    m_view->moveFocusedDay(step);
  }

  void focusInEvent(QFocusEvent* e) override {
    // Coming back from another window or a closed menu keeps the ring as it was; a click hides it
    // and the other reasons, such as Tab, show it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
      m_keyboard = e->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    update();
    QWidget::focusOutEvent(e);
  }

 private:
  struct Placed {
    int entry;
    // Columns from 0 for Monday to 6 for Sunday, both ends included; slot 0 is the topmost, right
    // under the day number.
    int col0, col1, slot;
  };
  struct WeekLayout {
    QList<Placed> placed;
    // Per column, how many slots show entries, and below, how many entries the "+n" mark stands
    // for (0 for no mark).
    int limit[7];
    int more[7];
  };
  struct Layout {
    int resets = -1;
    QDate first;
    int maxPer = 0;
    QList<WeekLayout> weeks;
  };

  QRectF gridRect() const { return QRectF(0, kMonthHeader, width(), height() - kMonthHeader - 1); }

  void ensureLayout() const {
    const CalendarEntryModel* model = m_view->model();
    const QDate first = firstDay();
    const int maxPer = m_view->monthMaxEntries();
    // The widget's size is not compared, since the layout holds columns and slots; boxes() turns
    // them into pixels.
    if (m_layout.resets == model->resetCount() && m_layout.first == first && m_layout.maxPer == maxPer) return;
    m_layout = Layout{model->resetCount(), first, maxPer, {}};
    for (int w = 0; w < 6; ++w) {
      const QDate weekStart = first.addDays(w * 7);
      // Entries of the week with the columns they cover; longer spans first.
      QHash<int, std::pair<int, int>> cols;
      // `order` has each entry of the week once, in the order first met, day by day. The days of
      // an entry follow one another, so its first and last column describe it.
      QList<int> order;
      int count[7] = {};
      for (int c = 0; c < 7; ++c) {
        const QList<int> day = model->entriesOn(weekStart.addDays(c));
        count[c] = int(day.size());
        for (int i : day) {
          auto it = cols.find(i);
          if (it == cols.end()) {
            cols.insert(i, {c, c});
            order << i;
          } else {
            it->second = c;
          }
        }
      }
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Entries of several days come before those of one, by first column and, from the same
        // column, longer first. One-day entries compare equal and keep the order they were met in.
        // Take C on Monday and Tuesday, B from Tuesday to Thursday and A on Monday: the order is
        // C, B, A.
        const int la = cols[a].second - cols[a].first, lb = cols[b].second - cols[b].first;
        if (cols[a].first != cols[b].first && (la > 0 || lb > 0)) {
          if ((la > 0) != (lb > 0)) return la > 0;
          return cols[a].first < cols[b].first;
        }
        return la > lb;
      });
      WeekLayout week;
      QList<quint8> used;  // per slot, a bit per column
      for (int i : order) {
        const auto [c0, c1] = cols[i];
        quint8 mask = 0;
        // Columns 1 to 3 set bits 1 to 3, a mask of 14. The entry gets the lowest slot with none
        // of its columns taken: in the example C gets slot 0, B meets C on Tuesday and gets slot
        // 1, and A, blocked by C on Monday, fits beside B in slot 1.
        for (int c = c0; c <= c1; ++c) mask |= quint8(1u << c);
        int slot = 0;
        while (slot < used.size() && (used[slot] & mask)) ++slot;
        if (slot == used.size()) used << 0;
        used[slot] |= mask;
        week.placed.append({i, c0, c1, slot});
      }
      for (int c = 0; c < 7; ++c) {
        // A day with too many entries gives its last slot to the mark. With a maximum of 3 and 5
        // entries the limit is 2; if both slots are filled on that day, the mark says +3.
        week.limit[c] = count[c] > maxPer ? maxPer - 1 : maxPer;
        int shown = 0;
        // Counted from the placed entries rather than taken from the limit, because a slot may be
        // empty on this day.
        for (const Placed& pl : week.placed)
          if (c >= pl.col0 && c <= pl.col1 && pl.slot < week.limit[c]) ++shown;
        week.more[c] = count[c] > maxPer ? count[c] - shown : 0;
      }
      m_layout.weeks.append(week);
    }
  }

  QDate dayAt(QPoint pos) const {
    const QRectF area = gridRect();
    // Points on the weekday names give a null date. QRectF counts its right and bottom edges as
    // inside, where the division would give 7 or 6; the clamps bring them back to the last column
    // and row.
    if (!area.contains(pos)) return {};
    const int c = std::clamp(int((pos.x() - area.left()) / (area.width() / 7.0)), 0, 6);
    const int r = std::clamp(int((pos.y() - area.top()) / (area.height() / 6.0)), 0, 5);
    return firstDay().addDays(r * 7 + c);
  }

  void tap(QPoint pos) {
    const QDate day = dayAt(pos);
    for (const Box& b : boxes()) {
      // A "+n" mark is passed over, so a tap on it falls through to the day under it, with no
      // entry.
      if (b.entry >= 0 && b.rect.contains(pos)) {
        emit m_view->tapped(QDateTime(b.day, QTime(0, 0)), {b.entry});
        return;
      }
    }
    if (day.isValid()) emit m_view->tapped(QDateTime(day, QTime(0, 0)), {});
    else emit m_view->tapped(QDateTime(), {});
  }

  CalendarView* m_view;
  mutable Layout m_layout;
  bool m_keyboard = false;
};

// One day of the shown month as a reader meets it: named by its line (the day and its
// entries), focused where the keyboard is, pressed as a click on it.
class MonthDayAccessible : public widgets::DrawnPartAccessible, public widgets::ClickEquivalent {
 public:
  MonthDayAccessible(MonthGrid* grid, int index) : DrawnPartAccessible(grid), m_grid(grid), m_index(index) {}
  // The object stands for a position, not a date: after a month change the same one describes that
  // day of the new month, and index 30 is invalid while a 30-day month is shown. The QPointer
  // covers a grid that is gone.
  bool isValid() const override { return m_grid && m_index < m_grid->view()->monthLines().size(); }
  QDate day() const {
    const QDate shown = m_grid->view()->displayDate();
    return QDate(shown.year(), shown.month(), 1).addDays(m_index);
  }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? m_grid->view()->monthLines().at(m_index) : QString();
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_grid->cellRect(day()).toAlignedRect();
    return QRect(m_grid->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || !m_grid->isVisible()) {
      s.invisible = true;
      return s;
    }
    const bool current = day() == m_grid->view()->displayDate();
    s.focusable = true;
    s.selectable = true;
    s.focused = current && m_grid->hasFocus();
    s.selected = current;
    s.active = current;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    return isValid() ? QStringList{pressAction(), setFocusAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    if (!isValid() || (name != pressAction() && name != setFocusAction())) return;
    CalendarView* view = m_grid->view();
    // The day becomes the display date first, because both the focus and the opening act on that
    // date. The focus reason is not the mouse, so the ring appears when the grid gains the focus.
    view->moveFocusedDay(int(view->displayDate().daysTo(day())));
    if (name == setFocusAction()) m_grid->setFocus(Qt::OtherFocusReason);
    else view->openFocusedDay();
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return name == pressAction() ? QStringList{QStringLiteral("Return"), QStringLiteral("Space")} : QStringList();
  }

 private:
  QPointer<MonthGrid> m_grid;
  int m_index;
};

// The month grid as a reader gets it: named by its month, its days as items with the focused
// one as the focus child, and as text a line per day whose caret sits on the focused day.
class MonthGridAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MonthGridAccessible(MonthGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
  MonthGrid* grid() const { return static_cast<MonthGrid*>(widget()); }
  const QStringList& lines() const { return grid()->view()->monthLines(); }
  QString whole() const { return lines().join(QLatin1Char('\n')); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return whole();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return int(lines().size()); }
  QAccessibleInterface* child(int index) const override {
    return m_days.at(index, childCount(), [&] { return new MonthDayAccessible(grid(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_days.indexOf(child); }
  QAccessibleInterface* childAt(int x, int y) const override { return widgets::DrawnParts::under(this, x, y); }
  QAccessibleInterface* focusChild() const override {
    return grid()->hasFocus() ? child(grid()->view()->displayDate().day() - 1) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // Read-only text; the caret is at the start of the focused day's line.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    int at = 0;
    const int day = grid()->view()->displayDate().day();
    // Adds up the lines before the focused day, with one for each line break that whole() puts
    // between them. On the 3rd, after lines of 40 and 50 characters, the caret is at 92.
    for (int i = 0; i < day - 1 && i < lines().size(); ++i) at += int(lines().at(i).size()) + 1;
    return at;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return whole().mid(start, end - start); }
  int characterCount() const override { return int(whole().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return QString();
  }

 private:
  widgets::DrawnParts m_days;
};

QAccessibleInterface* monthGridFactory(const QString&, QObject* object) {
  // MonthGrid has no Q_OBJECT, so the class name Qt passes cannot tell it apart and the cast does.
  // Null lets Qt ask the next factory.
  if (auto* grid = dynamic_cast<MonthGrid*>(object)) return new MonthGridAccessible(grid);
  return nullptr;
}

// --- day and week ----------------------------------------------------------------------------

QList<QDate> gridDays(const CalendarView* view) {
  // One day for the day view and the full week for any other, so the list is never empty and the
  // column widths can be divided by its size.
  if (view->view() == CalendarView::View::Day) return {view->displayDate()};
  QList<QDate> out;
  const QDate monday = mondayOnOrBefore(view->displayDate());
  for (int i = 0; i < 7; ++i) out << monday.addDays(i);
  return out;
}

class TimeHeader : public QWidget {
 public:
  TimeHeader(CalendarView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setObjectName(QStringLiteral("calendarTimeHeader"));
    auto* presses = new PressTracker(this);
    QObject::connect(presses, &PressTracker::tapped, this, [this](QPoint pos) {
      // The all-day boxes are tried before the days. An entry is reported with its own start,
      // which for one of several days can lie before the column pressed; the corner over the hour
      // labels gives an invalid date-time.
      for (const auto& [rect, entry] : allDayBoxes())
        if (rect.contains(pos)) {
          emit m_view->tapped(m_view->model()->entry(entry)->startTime, {entry});
          return;
        }
      const QDate day = dayAt(pos);
      emit m_view->tapped(day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime(), {});
    });
  }

  int rowsNeeded() const {
    int most = 0;
    for (const QDate& d : gridDays(m_view)) {
      int n = 0;
      for (int i : m_view->model()->entriesOn(d))
        if (m_view->model()->entry(i)->isAllDay) ++n;
      most = std::max(most, n);
    }
    return std::min(most, 3);
  }

  // 48 for the day heads and 22 per row, with 4 more below if there are rows: two rows make 96.
  // The height follows the entries shown, so a change of entries, view or date has to call
  // updateGeometry().
  QSize sizeHint() const override { return QSize(400, 48 + rowsNeeded() * 22 + (rowsNeeded() ? 4 : 0)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

  QList<std::pair<QRectF, int>> allDayBoxes() const {
    QList<std::pair<QRectF, int>> out;
    const QList<QDate> days = gridDays(m_view);
    const double cw = (width() - kLabelColumn) / double(days.size());
    for (int c = 0; c < days.size(); ++c) {
      int row = 0;
      for (int i : m_view->model()->entriesOn(days.at(c))) {
        if (!m_view->model()->entry(i)->isAllDay) continue;
        if (row >= 3) break;
        out.append({QRectF(kLabelColumn + c * cw + 2, 48 + row * 22, cw - 4, 20), i});
        ++row;
      }
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    paintDayHeads(p, DayColumns::across(gridDays(m_view), kLabelColumn, width()), t);
    for (const auto& [rect, entry] : allDayBoxes())
      if (m_view->entryPainter()) m_view->entryPainter()(p, rect, *m_view->model()->entry(entry), BoxKind::Grid);
    paintBottomRule(p, this, t);
  }

 private:
  QDate dayAt(QPoint pos) const {
    if (pos.x() < kLabelColumn) return {};
    const QList<QDate> days = gridDays(m_view);
    return days.at(dayColumnAt(pos.x(), kLabelColumn, width(), int(days.size())));
  }
  CalendarView* m_view;
};

class TimeGrid : public QWidget {
 public:
  explicit TimeGrid(CalendarView* view) : QWidget(), m_view(view) {
    setObjectName(QStringLiteral("calendarTimeGrid"));
    auto* presses = new PressTracker(this);
    QObject::connect(presses, &PressTracker::tapped, this, [this](QPoint pos) {
      for (const auto& [rect, entry] : blocks())
        if (rect.contains(pos)) {
          emit m_view->tapped(m_view->model()->entry(entry)->startTime, {entry});
          return;
        }
      emit m_view->tapped(slotAt(pos), {});
    });
    QObject::connect(presses, &PressTracker::longPressed, this, [this](QPoint pos) {
      const QDateTime when = slotAt(pos);
      if (when.isValid()) emit m_view->longPressed(when);
    });
  }

  // The 8 are the 4 pixels left above the first hour, which drawing adds and slotAt takes off, and
  // as many below the last. At 60 an hour this makes 1028.
  QSize sizeHint() const override { return QSize(400, m_view->hourHeight() * kHourRows + 8); }
  QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

  // Timed entries of each shown day; overlapping ones share the column side by side.
  QList<std::pair<QRectF, int>> blocks() const {
    QList<std::pair<QRectF, int>> out;
    const QList<QDate> days = gridDays(m_view);
    const double cw = (width() - kLabelColumn) / double(days.size());
    const int hh = m_view->hourHeight();
    for (int c = 0; c < days.size(); ++c) {
      const QList<int> timed = m_view->model()->timedStartingOn(days.at(c));
      // Greedy columns within clusters of overlapping entries.
      struct Item {
        int entry;
        double top, bottom;
        int col = 0;
      };
      QList<Item> items;
      for (int i : timed) {
        const UnifiedCalendarEvent* e = m_view->model()->entry(i);
        const double top = 4 + blockTop(e->startTime.time(), hh);
        // A block stays in its start day's column, so an entry that ends on a later day is cut at
        // 23:59.
        const QTime endTime = e->endTime.date() > e->startTime.date() ? QTime(23, 59) : e->endTime.time();
        items.append({i, top, top + blockHeight(e->startTime.time(), endTime, hh)});
      }
      int clusterStart = 0;
      // A cluster is a chain of entries that overlap in time; its columns are shared out once it
      // is complete. Entries from 100 to 220, 160 to 280 and 220 to 340 form one: the first gets
      // column 0, the second 1, and the third 0 again because the first has ended at 220. All
      // three are half as wide as the day.
      double clusterEnd = -1;
      QList<double> colEnds;
      auto flush = [&](int endIndex) {
        // Uses colEnds for the width, so it must run before that list is cleared for the next
        // cluster.
        const int cols = std::max<int>(1, int(colEnds.size()));
        for (int k = clusterStart; k < endIndex; ++k) {
          const Item& it = items.at(k);
          const double w = (cw - 4) / cols;
          out.append({QRectF(kLabelColumn + c * cw + 2 + it.col * w, it.top, w - 1, it.bottom - it.top - 1), it.entry});
        }
      };
      for (int k = 0; k < items.size(); ++k) {
        Item& it = items[k];
        // Entries come sorted by start, so nothing later can overlap the cluster once one starts
        // at or below its lowest edge.
        if (it.top >= clusterEnd && k > 0) {
          flush(k);
          clusterStart = k;
          colEnds.clear();
        }
        int col = 0;
        while (col < colEnds.size() && colEnds[col] > it.top) ++col;
        if (col == colEnds.size()) colEnds << it.bottom;
        else colEnds[col] = it.bottom;
        it.col = col;
        clusterEnd = k == clusterStart ? it.bottom : std::max(clusterEnd, it.bottom);
      }
      flush(int(items.size()));
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    const DayColumns columns = DayColumns::across(gridDays(m_view), kLabelColumn, width());
    const int hh = m_view->hourHeight();
    // Painted from back to front: the grid, the blocks over its rules, and the now line over the
    // blocks. The line is left out when nowMarkerY gives no position.
    paintTimeGrid(p, columns, size(), 4, hh, kFirstHour, kHourRows, t);
    for (const auto& [rect, entry] : blocks())
      if (m_view->entryPainter()) m_view->entryPainter()(p, rect, *m_view->model()->entry(entry), BoxKind::Grid);
    if (const auto y = nowMarkerY(QTime::currentTime(), hh)) paintNowLine(p, columns, 4 + *y, t);
  }

 private:
  QDateTime slotAt(QPoint pos) const {
    if (pos.x() < kLabelColumn) return {};
    const QList<QDate> days = gridDays(m_view);
    const int c = dayColumnAt(pos.x(), kLabelColumn, width(), int(days.size()));
    // At 60 an hour, a press at 190 is (190 - 4) / 60 = 3, which is 09:00. The clamp keeps presses
    // in the margins on the first and last row.
    const int r = std::clamp(int((pos.y() - 4) / m_view->hourHeight()), 0, kHourRows - 1);
    return QDateTime(days.at(c), QTime(kFirstHour + r, 0));
  }
  CalendarView* m_view;
};

}  // namespace

// --- schedule --------------------------------------------------------------------------------

class ScheduleModel : public QAbstractListModel {
 public:
  enum Kind { MonthRow, DayRow, EntryRow };
  struct Row {
    Kind kind;
    QDate day;
    // An index into the CalendarEntryModel's list, so the rows are out of date after its reset
    // until build() runs again. It is -1 on month and day rows.
    int entry = -1;
  };
  using QAbstractListModel::QAbstractListModel;

  // The months from `from` for `months` months; days without entries and empty weeks left out.
  void build(const CalendarEntryModel* entries, const QDate& from, int months) {
    beginResetModel();
    m_entries = entries;
    m_rows.clear();
    // Starting from the 1st keeps addMonths from shortening the date at the end of a month.
    QDate month(from.year(), from.month(), 1);
    for (int m = 0; m < months; ++m, month = month.addMonths(1)) {
      m_rows.append({MonthRow, month});
      for (QDate d = month; d.month() == month.month(); d = d.addDays(1)) {
        const QList<int> list = entries->entriesOn(d);
        if (list.isEmpty()) continue;
        m_rows.append({DayRow, d});
        for (int i : list) m_rows.append({EntryRow, d, i});
      }
    }
    endResetModel();
  }
  const Row& row(int i) const { return m_rows.at(i); }
  int rowOfDay(const QDate& day) const {
    // Rows run in date order, and a day's title comes before its entries, so the first match is
    // the title of the next day that has any. Month titles are passed over.
    for (int i = 0; i < m_rows.size(); ++i)
      if (m_rows.at(i).kind != MonthRow && m_rows.at(i).day >= day) return i;
    return -1;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  // The rows are painted; their text is still what a screen reader reads out.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    const Row& r = m_rows.at(index.row());
    switch (r.kind) {
      case MonthRow:
        return r.day.toString(QStringLiteral("MM/yyyy"));
      case DayRow:
        return r.day.toString(QStringLiteral("dd/MM/yyyy"));
      case EntryRow:
        if (const UnifiedCalendarEvent* e = m_entries ? m_entries->entry(r.entry) : nullptr) {
          if (role == Qt::AccessibleTextRole) return spokenEntry(*e);
          return e->subtitle.isEmpty() ? e->title : e->title + QStringLiteral(" — ") + e->subtitle;
        }
        break;
    }
    return {};
  }

 private:
  const CalendarEntryModel* m_entries = nullptr;
  QList<Row> m_rows;
};

namespace {

class ScheduleDelegate : public QAbstractItemDelegate {
 public:
  ScheduleDelegate(CalendarView* view, ScheduleModel* model) : QAbstractItemDelegate(view), m_view(view), m_model(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    switch (m_model->row(index.row()).kind) {
      case ScheduleModel::MonthRow:
        return QSize(200, 56);
      case ScheduleModel::DayRow:
        return QSize(200, 32);
      case ScheduleModel::EntryRow:
        return QSize(200, m_view->scheduleEntryHeight());
    }
    return {};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const theme::ThemeData& t = AppTheme::current(m_view);
    const ScheduleModel::Row& row = m_model->row(index.row());
    const QRectF r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
      case ScheduleModel::MonthRow:
        p->setPen(t.scheme.onSurface);
        p->setFont(AppTheme::textTheme().titleMedium.font());
        p->drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    cap(ptBr().toString(row.day, QStringLiteral("MMMM yyyy"))));
        break;
      case ScheduleModel::DayRow: {
        const bool today = row.day == QDate::currentDate();
        p->setPen(today ? t.scheme.primary : t.scheme.onSurfaceVariant);
        p->setFont(AppTheme::textTheme().labelLarge.font());
        p->drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    cap(ptBr().toString(row.day, QStringLiteral("dddd"))) + QStringLiteral(", ") +
                        row.day.toString(QStringLiteral("dd/MM/yyyy")));
        break;
      }
      case ScheduleModel::EntryRow:
        if (const UnifiedCalendarEvent* e = m_view->model()->entry(row.entry); e && m_view->entryPainter())
          m_view->entryPainter()(*p, r.adjusted(16, 4, -16, -4), *e, BoxKind::Schedule);
        break;
    }
    // Where the keyboard is: a ring on the row under the cursor while the agenda has the focus.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
      p->setPen(QPen(t.scheme.primary, 2));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(r.adjusted(row.kind == ScheduleModel::EntryRow ? 13 : 4, 2,
                                    row.kind == ScheduleModel::EntryRow ? -13 : -4, -2),
                         8, 8);
    }
    p->restore();
  }

 private:
  CalendarView* m_view;
  ScheduleModel* m_model;
};

}  // namespace

// --- the view --------------------------------------------------------------------------------

CalendarView::CalendarView(QWidget* parent) : QWidget(parent), m_model(new CalendarEntryModel(this)) {
  setObjectName(QStringLiteral("calendarView"));
  // After the app's own factories, so that this one is asked first for the month grid.
  static const bool monthReadable = [] {
    widgets::installAccessibility();
    QAccessible::installFactory(monthGridFactory);
    return true;
  }();
  Q_UNUSED(monthReadable);
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_month = new MonthGrid(this);
  m_stack->addWidget(m_month);

  m_timePane = new QWidget(this);
  auto* paneLayout = new QVBoxLayout(m_timePane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  paneLayout->setSpacing(0);
  m_timeHeader = new TimeHeader(this, m_timePane);
  paneLayout->addWidget(m_timeHeader);
  m_timeScroll = new QScrollArea(m_timePane);
  m_timeScroll->setObjectName(QStringLiteral("calendarTimeScroll"));
  m_timeScroll->setFrameShape(QFrame::NoFrame);
  m_timeScroll->setWidgetResizable(true);
  m_timeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_timeGrid = new TimeGrid(this);
  m_timeScroll->setWidget(m_timeGrid);
  m_timeScroll->viewport()->setAutoFillBackground(false);
  // setWidget() turns this on for its widget, so it has to be turned off after that call, not
  // before.
  m_timeGrid->setAutoFillBackground(false);
  paneLayout->addWidget(m_timeScroll, 1);
  m_stack->addWidget(m_timePane);

  m_schedule = new QListView(this);
  m_schedule->setObjectName(QStringLiteral("calendarSchedule"));
  m_schedule->setFrameShape(QFrame::NoFrame);
  m_schedule->setUniformItemSizes(false);
  m_schedule->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_schedule->setSelectionMode(QAbstractItemView::NoSelection);
  m_schedule->viewport()->setAutoFillBackground(false);
  m_scheduleModel = new ScheduleModel(this);
  m_schedule->setModel(m_scheduleModel);
  m_schedule->setItemDelegate(new ScheduleDelegate(this, m_scheduleModel));
  m_schedule->setAccessibleName(QStringLiteral("Agenda"));
  // A click, Return, Space and a reader's press on a row open it alike.
  widgets::makeRowsActivatable(m_schedule, [this](const QModelIndex& index) {
    if (index.row() < 0 || index.row() >= m_scheduleModel->rowCount()) return;
    const ScheduleModel::Row& row = m_scheduleModel->row(index.row());
    if (row.kind == ScheduleModel::EntryRow) emit tapped(m_model->entry(row.entry)->startTime, {row.entry});
    else if (row.kind == ScheduleModel::DayRow) emit tapped(QDateTime(row.day, QTime(0, 0)), {});
  });
  m_stack->addWidget(m_schedule);

  connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
    // The rows hold entry indexes, so they are rebuilt first; the time header may need another
    // number of all-day rows. A hidden agenda is left as it is, because setView rebuilds it before
    // showing it.
    if (m_view == View::Schedule) rebuildSchedule();
    m_timeHeader->updateGeometry();
    refresh();
  });
  // Runs last, as it touches the pages built above. Nothing can be connected to the view yet, so
  // its first visibleDatesChanged goes unheard; an owner reads visibleDates() for the starting
  // range.
  setView(View::Month);
}

void CalendarView::setNarrow(bool narrow) {
  if (m_narrow == narrow) return;
  m_narrow = narrow;
  m_timeGrid->updateGeometry();
  m_timeGrid->adjustSize();
  m_schedule->doItemsLayout();
  refresh();
}

void CalendarView::setView(View view) {
  m_view = view;
  switch (view) {
    case View::Month:
      m_stack->setCurrentWidget(m_month);
      break;
    case View::Day:
    case View::Week:
      m_stack->setCurrentWidget(m_timePane);
      m_timeHeader->updateGeometry();
      break;
    case View::Schedule:
      rebuildSchedule();
      m_stack->setCurrentWidget(m_schedule);
      break;
  }
  refresh();
  emitVisibleDates();
}

void CalendarView::setDisplayDate(const QDate& date) {
  // An invalid date is dropped and the current one kept, as the month and week arithmetic needs a
  // valid date.
  if (!date.isValid()) return;
  m_displayDate = date;
  if (m_view == View::Schedule) rebuildSchedule();
  m_timeHeader->updateGeometry();
  refresh();
  emitVisibleDates();
}

void CalendarView::forward() {
  switch (m_view) {
    case View::Day:
      setDisplayDate(m_displayDate.addDays(1));
      break;
    case View::Week:
      setDisplayDate(m_displayDate.addDays(7));
      break;
    case View::Month:
    case View::Schedule:
      // addMonths holds the day within a shorter month: from 31 January to 28 February in a common
      // year, and then on to 28 March.
      setDisplayDate(m_displayDate.addMonths(1));
      break;
  }
}

void CalendarView::backward() {
  switch (m_view) {
    case View::Day:
      setDisplayDate(m_displayDate.addDays(-1));
      break;
    case View::Week:
      setDisplayDate(m_displayDate.addDays(-7));
      break;
    case View::Month:
    case View::Schedule:
      setDisplayDate(m_displayDate.addMonths(-1));
      break;
  }
}

QList<QDate> CalendarView::visibleDates() const {
  QList<QDate> out;
  switch (m_view) {
    case View::Month: {
      const QDate first = monthGridStart(m_displayDate);
      for (int i = 0; i < 42; ++i) out << first.addDays(i);
      break;
    }
    case View::Day:
    case View::Week:
      out = gridDays(this);
      break;
    case View::Schedule: {
      const QDate first(m_displayDate.year(), m_displayDate.month(), 1);
      for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) out << d;
      break;
    }
  }
  return out;
}

void CalendarView::scrollToHour(int hour) {
  // Hour 9 scrolls down 3 rows; an hour before the first row scrolls to the top.
  m_timeScroll->verticalScrollBar()->setValue(std::max(0, hour - kFirstHour) * hourHeight());
}

void CalendarView::refresh() {
  describeMonth();
  m_month->update();
  m_timeHeader->update();
  m_timeGrid->update();
  m_schedule->viewport()->update();
}

// The month grid is painted: a reader gets it as text, one line per day of the month with the
// entries it shows.
void CalendarView::describeMonth() {
  const QDate first(m_displayDate.year(), m_displayDate.month(), 1);
  m_month->setAccessibleName(QStringLiteral("Calendário de ") + ptBr().toString(first, QStringLiteral("MMMM 'de' yyyy")));
  QStringList lines;
  // One line for each day in order, so line i is day i + 1; the day items, the focus child and the
  // caret position all rely on it.
  for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
    QString line = ptBr().toString(d, QStringLiteral("dddd, d 'de' MMMM"));
    const QList<int> entries = m_model->entriesOn(d);
    if (entries.isEmpty()) {
      line += QStringLiteral(": nenhum compromisso");
    } else {
      QStringList spoken;
      for (int i : entries)
        if (const UnifiedCalendarEvent* e = m_model->entry(i)) spoken << spokenEntry(*e);
      line += QStringLiteral(": ") + spoken.join(QStringLiteral("; "));
    }
    lines << line + QLatin1Char('.');
  }
  // An unchanged text is not announced again. The new lines are stored before the event goes out,
  // because a reader may answer it by asking for them.
  if (lines == m_monthLines) return;
  m_monthLines = lines;
  QAccessibleValueChangeEvent changed(m_month, lines.join(QLatin1Char('\n')));
  QAccessible::updateAccessibility(&changed);
}

void CalendarView::moveFocusedDay(int days) {
  if (days == 0) return;
  // The date moves first: it refreshes monthLines, so that the events below describe the new
  // month.
  setDisplayDate(m_displayDate.addDays(days));
  // A reader follows the keyboard to the day it reached.
  if (!m_month->hasFocus()) return;
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(m_month);
  if (QAccessibleInterface* day = grid ? grid->child(m_displayDate.day() - 1) : nullptr) {
    QAccessibleEvent focus(day, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
  if (grid && grid->textInterface()) {
    QAccessibleTextCursorEvent caret(m_month, grid->textInterface()->cursorPosition());
    QAccessible::updateAccessibility(&caret);
  }
}

void CalendarView::openFocusedDay() { emit dayOpened(m_displayDate); }

void CalendarView::emitVisibleDates() {
  const QList<QDate> dates = visibleDates();
  if (dates == m_lastVisible) return;
  // Stored before the signal, so that a slot which changes the date again is compared with the new
  // range. Moving within one month leaves the month grid's range alone and sends nothing.
  m_lastVisible = dates;
  emit visibleDatesChanged(dates);
}

void CalendarView::rebuildSchedule() {
  m_scheduleModel->build(m_model, m_displayDate, 3);
  const int row = m_scheduleModel->rowOfDay(m_displayDate.month() == QDate::currentDate().month() &&
                                                    m_displayDate.year() == QDate::currentDate().year()
                                                ? QDate::currentDate()
                                                : QDate(m_displayDate.year(), m_displayDate.month(), 1));
  // The list aims at today in the current month and otherwise at the 1st, or at the next day with
  // entries. Scrolling to the row before keeps that one in view above it: with the first entries
  // on the 3rd, row 1 is their day and row 0, the month title, goes to the top. A row of -1 means
  // no such day.
  if (row > 0) m_schedule->scrollTo(m_scheduleModel->index(row - 1), QAbstractItemView::PositionAtTop);
  else m_schedule->scrollToTop();
}

}  // namespace brivanta::calendar_ui
