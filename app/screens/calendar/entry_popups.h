#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "models/rows/calendar.h"

class QWidget;

namespace brivanta {
class CalendarService;
}

namespace brivanta::calendar_ui {

// One line of a popup's details.
struct DetailRow {
  QString label;
  QString value;
  QString kind;  // the field kind of a record value, for its icon
  bool emphasised = false;
};

// The rows of each popup, in order (the popups draw these).
QList<DetailRow> eventDetailRows(const UnifiedCalendarEvent& entry);
QList<DetailRow> documentDetailRows(const UnifiedCalendarEvent& entry);
QList<DetailRow> transactionDetailRows(const UnifiedCalendarEvent& entry);
// The calendar chip of an own event: its category, else the first one; empty without any.
QString eventCalendarName(const UnifiedCalendarEvent& entry, const QList<CalendarCategoryRow>& categories);

// Read-only popups of an entry. The event popup's "Editar" closes it and calls `onEdit`.
QWidget* showEventPopup(QWidget* anchor, CalendarService* store, const UnifiedCalendarEvent& entry,
                        std::function<void()> onEdit);
QWidget* showDocumentPopup(QWidget* anchor, const UnifiedCalendarEvent& entry);
QWidget* showTransactionPopup(QWidget* anchor, const UnifiedCalendarEvent& entry);

}  // namespace brivanta::calendar_ui
