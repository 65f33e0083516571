#pragma once

// Shared by the files of CalendarService.

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

#include "models/rows/calendar.h"

namespace supabase {
class Client;
}

namespace brivanta {

namespace calendar_db {

inline const QString kEvents = QStringLiteral("calendar_events");
inline const QString kRules = QStringLiteral("calendar_recurrence_rules");
inline const QString kCategories = QStringLiteral("calendar_categories");
inline const QString kSources = QStringLiteral("calendar_entity_sources");
// Events with their rule and guests.
inline const QString kEventColumns = QStringLiteral("*, calendar_recurrence_rules(*), calendar_event_attendees(*)");

}  // namespace calendar_db

// "[CalendarService] " + text, to the debug log.
void calendarLog(const QString& text);
// A stored value as the text the record layout holds.
QString calendarValueText(const QJsonValue& value);

// Where an exception of the series `before` (a cancelled or edited occurrence, keyed by its
// recurrence date) belongs once the series is `after`: the occurrence at the same place in the
// series, as the recurrence date to store. None when the date matched no occurrence of `before`
// or `after` has no occurrence at that place (the exception then keeps its date).
std::optional<QDateTime> movedRecurrenceDate(const CalendarEventRow& before, const CalendarEventRow& after,
                                             const QDateTime& recurrenceDate);

}  // namespace brivanta
