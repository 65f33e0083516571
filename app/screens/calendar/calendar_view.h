#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "models/rows/calendar.h"

class QListView;
class QScrollArea;
class QStackedLayout;

namespace brivanta::calendar_ui {

// The merged entries the calendar views draw, with an index of the entries of each day built
// once per reset. Reset only when the store's list changed.
class CalendarEntryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { StartRole = Qt::UserRole + 1, EndRole, ColorRole, AllDayRole };
  using QAbstractListModel::QAbstractListModel;

  void setEntries(QList<UnifiedCalendarEvent> entries);
  const QList<UnifiedCalendarEvent>& entries() const { return m_entries; }
  const UnifiedCalendarEvent* entry(int index) const;
  // Entries that touch `day` (an entry spanning days is on each), all-day first, then by start.
  QList<int> entriesOn(const QDate& day) const { return m_byDay.value(day); }
  // Timed entries that start on `day`, by start.
  QList<int> timedStartingOn(const QDate& day) const;
  int resetCount() const { return m_resets; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<UnifiedCalendarEvent> m_entries;
  QHash<QDate, QList<int>> m_byDay;
  int m_resets = 0;
};

// How the page draws an entry box and a month day cell.
enum class BoxKind { Grid, Month, Schedule };
using EntryPainter = std::function<void(QPainter&, const QRectF&, const UnifiedCalendarEvent&, BoxKind)>;
using CellPainter = std::function<void(QPainter&, const QRectF&, const QDate& day, const QDate& displayMonth)>;

// Presses that turn into a tap on release or a long press after 500 ms held still.
class PressTracker : public QObject {
  Q_OBJECT
 public:
  explicit PressTracker(QWidget* target);
  static constexpr int kLongPressMs = 500;

 signals:
  void tapped(QPoint pos);
  void longPressed(QPoint pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer m_timer;
  QPoint m_pos;
  bool m_down = false;
  bool m_fired = false;
};

// Day, week, month and schedule views of the merged entries. Weeks start on Monday; the day and
// week views show 06:00 to 23:00. The page sets the view and date and draws the boxes.
class CalendarView : public QWidget {
  Q_OBJECT
 public:
  enum class View { Day, Week, Month, Schedule };

  explicit CalendarView(QWidget* parent = nullptr);

  CalendarEntryModel* model() const { return m_model; }
  void setEntryPainter(EntryPainter painter) { m_entryPainter = std::move(painter); }
  void setCellPainter(CellPainter painter) { m_cellPainter = std::move(painter); }

  // Narrow sizes: 48 px hour slots, 3 entries per month day, 68 px schedule entries.
  void setNarrow(bool narrow);
  bool isNarrow() const { return m_narrow; }

  View view() const { return m_view; }
  void setView(View view);
  QDate displayDate() const { return m_displayDate; }
  void setDisplayDate(const QDate& date);
  // The month grid's day under the keyboard is the display date: arrows move it by days (a
  // week up or down), crossing into the next or previous month.
  void moveFocusedDay(int days);
  // Opens the focused day as a click on it does.
  void openFocusedDay();
  // What the month grid reads: a line per day of the shown month, with the entries it shows.
  const QStringList& monthLines() const { return m_monthLines; }
  void forward();
  void backward();
  QList<QDate> visibleDates() const;
  // Scrolls the hour grid so `hour` is at the top.
  void scrollToHour(int hour);

  // For painters and tests.
  int hourHeight() const { return m_narrow ? 48 : 52; }
  int monthMaxEntries() const { return m_narrow ? 3 : 4; }
  int scheduleEntryHeight() const { return m_narrow ? 68 : 80; }
  const EntryPainter& entryPainter() const { return m_entryPainter; }
  const CellPainter& cellPainter() const { return m_cellPainter; }
  QWidget* monthWidget() const { return m_month; }
  QWidget* timeGridWidget() const { return m_timeGrid; }
  QWidget* timeHeaderWidget() const { return m_timeHeader; }
  QScrollArea* timeScroll() const { return m_timeScroll; }
  QListView* scheduleList() const { return m_schedule; }
  // Repaints after the page's look changed (theme, mode).
  void refresh();

 signals:
  // A tap: the date-time of the cell or slot (invalid where there is none) and the entry
  // indexes under it (the first one is the tapped entry).
  void tapped(QDateTime when, QList<int> entries);
  // The month's focused day opened from the keyboard (Enter or Space).
  void dayOpened(QDate day);
  void longPressed(QDateTime when);
  void visibleDatesChanged(QList<QDate> dates);

 private:
  void emitVisibleDates();
  void rebuildSchedule();
  void describeMonth();

  CalendarEntryModel* m_model;
  EntryPainter m_entryPainter;
  CellPainter m_cellPainter;
  bool m_narrow = false;
  View m_view = View::Month;
  QDate m_displayDate = QDate::currentDate();
  QStackedLayout* m_stack;
  QWidget* m_month;
  QWidget* m_timePane;
  QWidget* m_timeHeader;
  QScrollArea* m_timeScroll;
  QWidget* m_timeGrid;
  QListView* m_schedule;
  class ScheduleModel* m_scheduleModel;
  QList<QDate> m_lastVisible;
  QStringList m_monthLines;
};

}  // namespace brivanta::calendar_ui
