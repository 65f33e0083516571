#pragma once

#include <QColor>
#include <QDate>
#include <QRectF>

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
// Today's highlight: amber on light, yellow on dark.
QColor todayColor(const theme::ThemeData& t);
// The title size of a month chip for a box of height h.
int monthChipTextSize(double h);

}  // namespace brivanta::calendar_ui
