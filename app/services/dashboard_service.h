#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/calendar.h"
#include "models/rows/entity_calendar_source.h"
#include "models/rows/record_date_texts.h"
#include "models/rows/record_rows.h"
#include "services/calendar/calendar_recurrence.h"

namespace supabase {
class Client;
}

namespace brivanta {

// One record of a record type that calendar sources show, as the agenda needs it: the texts of
// the date slots asked for, in the order asked.
using SourceRecordDates = RecordDateTexts;

// The start screen's reads and its one direct write (the quick event), beside what the
// finance, workflow and record gateways already offer. Failures come back as AppError.
class DashboardService {
 public:
  explicit DashboardService(supabase::Client* client);

  // Every record type of the workspace with its fields and tags: the quick actions, the
  // latest lists' kinds, the documents' client fields and the calendar sources' slots all
  // come from this one read.
  QCoro::Task<QList<CustomEntityRow>> recordTypes(QString workspaceId);
  // The `count` newest records of the given types, each with its record type embedded.
  QCoro::Task<QList<EntityInstanceRow>> newestOfTypes(QString workspaceId, QList<qint64> typeIds, int count);
  // document_number of each record that has one.
  QCoro::Task<QHash<qint64, QString>> documentLabels(QList<qint64> recordIds);
  // field_values of each record.
  QCoro::Task<QHash<qint64, QStringList>> fieldValues(QList<qint64> recordIds);
  // Cents paid on `day`: income and expense (a transfer between own accounts is neither).
  QCoro::Task<std::pair<qint64, qint64>> dayBalance(QString workspaceId, QDate day);
  // The own events the window can show, series whole (the calendar's read).
  QCoro::Task<QList<CalendarEventRow>> eventsFor(QString workspaceId, calendar::DateWindow window);
  // The workspace's calendar sources (their record types come from recordTypes()).
  QCoro::Task<QList<EntityCalendarSourceRow>> calendarSources(QString workspaceId);
  // The given date slots of every record of the type, in one read for all the type's sources
  // (paged past the row cap).
  QCoro::Task<QList<SourceRecordDates>> sourceDates(QString workspaceId, qint64 templateId, QList<int> dateSlots);
  // Every record of the type, newest first.
  QCoro::Task<QList<EntityInstanceRow>> recordsOfType(QString workspaceId, qint64 templateId);
  // Inserts one plain event; `start` and `end` are written as UTC instants.
  // Made once per `createKey` (the user action's, kept across its retries; a fresh one when
  // empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<void> insertQuickEvent(QString workspaceId, QString title, QDateTime start, QDateTime end,
                                     bool allDay, QString createKey = {});

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
