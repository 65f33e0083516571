#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

// How a record's field values become calendar dates and titles.
namespace brivanta::calendar {

// "dd/MM/yyyy", "yyyy-MM-dd", "MM/dd/yyyy" (text after the date ignored), else ISO-8601.
// Day and month must exist: 31/02/2024 gives nothing rather than another day.
std::optional<QDate> parseFieldDate(const QString& text);

// The first "H:MM", "HhMM" or "HHHMM" in the text, with "am"/"pm" honoured; nothing when the
// hour or minutes are out of range.
std::optional<QTime> parseFieldTime(const QString& text);

struct RecordOccurrence {
  QDateTime start;
  QDateTime end;
  bool isAllDay = true;
};

// The entries of one record date: with `annual`, one per year from currentYear − 1 to
// currentYear + 2 (29 February falls on the 28th in other years) and the end date ignored;
// otherwise one, from the date to the end date (or the date). Without a time an occurrence is
// all-day, 00:00 to 23:59; with one it starts then and lasts to the same time on the last day,
// or one hour when that is not later.
QList<RecordOccurrence> recordOccurrences(const QDate& date, std::optional<QDate> endDate, std::optional<QTime> time,
                                          bool annual, int currentYear);

// A record's entry title. `isDocument` for record types of kind "documento".
QString recordTitle(const std::optional<QString>& prefix, const std::optional<QString>& documentNumber, qint64 recordId,
                    const QString& name, bool isDocument);

}  // namespace brivanta::calendar
