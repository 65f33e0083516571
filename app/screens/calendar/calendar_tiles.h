#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include "models/rows/calendar.h"

class QPainter;
class QWidget;

namespace brivanta::theme {
struct ThemeData;
}

// How the calendar page draws its entry boxes and month day cells.
namespace brivanta::calendar_ui {

// A box tinted with the colour and edged in it, the title on at most `lines` lines.
void paintGridCard(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t,
                   int lines = 2);
// A one-line chip for the wide month view; its type size follows the box height.
void paintMonthChip(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t);
// A plain bar for the narrow month view.
void paintMonthBar(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e);
// The agenda's card: title and subtitle at the left, a badge at the right.
void paintAgendaCard(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t);
// The day number at the top right of a month cell.
void paintMonthCell(QPainter& p, const QRectF& r, const QDate& day, const QDate& displayMonth,
                    const theme::ThemeData& t);
// A day column's number in `circle`, on a filled circle of the primary colour when it is today.
// The pen, brush and font stay as it set them.
void paintDayNumber(QPainter& p, const QRectF& circle, const QDate& day, bool isToday, const theme::ThemeData& t);
// The one-pixel rule along the bottom edge of a strip of the day views.
void paintBottomRule(QPainter& p, const QWidget* strip, const theme::ThemeData& t);
// --- the time grids (week, day, three days) ---------------------------------------------------

// The day columns of a time grid, right of its hour labels.
struct DayColumns {
  QList<QDate> days;
  double left = 0;   // the hour labels' width
  double width = 0;  // of one day
  static DayColumns across(QList<QDate> days, double left, double right);
  double x(int column) const { return left + column * width; }
  int todayColumn() const;  // -1 when today is not shown
};
// The weekday over the day number of each column, today's in the primary colour.
void paintDayHeads(QPainter& p, const DayColumns& columns, const theme::ThemeData& t);
// Today's column tinted, then the hour rules with their labels (`rows` hours from `firstHour`,
// `hourHeight` apart, the first `top` below the widget's top) and the rules between the days.
void paintTimeGrid(QPainter& p, const DayColumns& columns, QSizeF size, double top, int hourHeight, int firstHour,
                   int rows, const theme::ThemeData& t);
// The rules between the days alone (the all-day strip).
void paintDayRules(QPainter& p, const DayColumns& columns, double height, const theme::ThemeData& t);
// The time now as a line across today's column at `y`, a dot at its start.
void paintNowLine(QPainter& p, const DayColumns& columns, double y, const theme::ThemeData& t);

// Today's highlight: amber on light, yellow on dark.
QColor todayColor(const theme::ThemeData& t);
// The title size of a month chip for a box of height h.
int monthChipTextSize(double h);

}  // namespace brivanta::calendar_ui
