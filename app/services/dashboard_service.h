#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/rows/calendar.h"
#include "services/calendar/calendar_recurrence.h"

namespace supabase {
class Client;
}

namespace brivanta {

// One record of a calendar source as the agenda needs it: the text of its date slot only.
struct SourceRecordDate {
  qint64 id = 0;
  std::optional<QString> documentNumber;
  QString dateText;
};

// A calendar source with what the agenda reads of its record type, embedded in one read.
struct DashboardCalendarSource {
  qint64 templateId = 0;
  qint64 dateFieldId = 0;
  QString displayName;
  bool isVisible = true;
  QString sigla;        // the record type's prefix, empty when it has none
  QJsonArray fields;    // id, type, selection_type, referenced_entity_id
};

// The start screen's reads and its one direct write (the quick event), beside what the
// finance, workflow and record gateways already offer. Failures come back as AppError.
class DashboardService {
 public:
  explicit DashboardService(supabase::Client* client);

  // The newest records (clients left out) and the newest documents, up to `each` of each
  // kind, with their record type embedded: one kind never crowds the other out.
  struct RecentInstances {
    QJsonArray records;
    QJsonArray documents;
  };
  QCoro::Task<RecentInstances> recentInstances(QString workspaceId, int each);
  // document_number of each record that has one.
  QCoro::Task<QHash<qint64, QString>> documentLabels(QList<qint64> recordIds);
  // field_values of each record.
  QCoro::Task<QHash<qint64, QStringList>> fieldValues(QList<qint64> recordIds);
  // Cents paid on `day`: income and expense (a transfer between own accounts is neither).
  QCoro::Task<std::pair<qint64, qint64>> dayBalance(QString workspaceId, QDate day);
  // The own events the window can show, series whole (the calendar's read).
  QCoro::Task<QList<CalendarEventRow>> eventsFor(QString workspaceId, calendar::DateWindow window);
  // The workspace's calendar sources with their record types' fields.
  QCoro::Task<QList<DashboardCalendarSource>> calendarSources(QString workspaceId);
  // has_stock of the given record types.
  QCoro::Task<QHash<qint64, bool>> stockFlags(QList<qint64> recordTypeIds);
  // The date slot of every record of the type (paged past the row cap).
  QCoro::Task<QList<SourceRecordDate>> sourceDates(QString workspaceId, qint64 templateId, int slot);
  // The id of the workspace's client record type, or nothing.
  QCoro::Task<std::optional<qint64>> clientTypeId(QString workspaceId);
  // Every record of the type (id, field_values, template_id, workspace_id), newest first.
  QCoro::Task<QJsonArray> recordsOfType(QString workspaceId, qint64 templateId);
  // Inserts one plain event; `start` and `end` are written as UTC instants.
  // Made once per `createKey` (the user action's, kept across its retries; a fresh one when
  // empty): a retry answers what the first attempt made (see backend::insertOnce).
  QCoro::Task<void> insertQuickEvent(QString workspaceId, QString title, QDateTime start, QDateTime end,
                                     bool allDay, QString createKey = {});

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
