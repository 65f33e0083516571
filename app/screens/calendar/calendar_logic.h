#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

#include "models/rows/calendar.h"

// The calendar screens' rules that need no widget: period texts, the fixed three-day groups,
// the hour-grid geometry, the editor's start and end, and the popups' texts.
namespace brivanta::calendar_ui {

// "dezembro 2026" (pt_BR month name, lower-case as the locale gives it).
QString fmtSafe(const QDateTime& when);
// The text with its first character upper-cased.
QString cap(const QString& text);

// The first day (00:00 local) of the fixed three-day group holding `when`: groups are counted in
// calendar days from 1 January 2020, rounding down before it, so a DST change never moves one.
QDateTime threeDayGroupStart(const QDateTime& when);
// `start` moved by `step` groups of three calendar days.
QDateTime moveThreeDay(const QDateTime& start, int step);

// The hour grid of the three-day view: 06:00 to 23:00 in rows of 52 px.
inline constexpr int kThreeDayHourHeight = 52;
inline constexpr int kThreeDayFirstHour = 6;
inline constexpr int kThreeDayRows = 17;
inline constexpr int kThreeDayGridHeight = kThreeDayHourHeight * kThreeDayRows;
// Where the grid scrolls to show the hour of `now`.
int threeDayScrollTarget(const QTime& now);
// The y of the current-time marker, or nothing outside 06:00..22:59.
std::optional<double> nowMarkerY(const QTime& now, int hourHeight = kThreeDayHourHeight);
// The day column under `x` in a grid whose `days` columns share the width right of the hour labels.
int dayColumnAt(double x, double labelWidth, double width, int days);
// A timed entry's block: top and height in px (only the times of day count), and its title lines.
double blockTop(const QTime& start, int hourHeight = kThreeDayHourHeight);
double blockHeight(const QTime& start, const QTime& end, int hourHeight = kThreeDayHourHeight);
int blockTitleLines(double height);

// The stored start and end of what the editor holds.
struct StartEnd {
  QDateTime start;
  QDateTime end;
};
StartEnd editorStartEnd(bool allDay, const QDate& startDate, const QTime& startTime, const QDate& endDate,
                        const QTime& endTime);
// A typed whole number clamped to 1..999; `fallback` when the text is not one.
int clampedNumber(const QString& text, int fallback);

// "Semanalmente", "A cada 2 semanas"...; empty for no rule.
QString recLabel(const RecurrenceRuleRow& rule);
// "A cada" unit word for the interval shown.
QString intervalUnit(RecurrenceFrequency frequency, int interval);
// "Seg, Qua, Sáb" for weekday numbers (0 = Sunday).
QString weekdayNames(const QList<int>& days);
// A record value as the record popup shows it, by field kind.
QString formatValue(const QString& kind, const QString& value);
// The event popup's period text for one occurrence.
QString periodText(const QDateTime& start, const QDateTime& end, bool allDay);

// "Nenhum evento", "1 evento", "3 eventos".
QString eventCountText(int count);

}  // namespace brivanta::calendar_ui
