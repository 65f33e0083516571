/*
 * Builds the dated entries of one client from two places: calendar events linked to it, and date
 * fields of its own record or of records pointing at it. load runs the two readers in turn on one
 * list, then sorts it latest first. The helpers in client_events hold no state; they turn field
 * text into dates and times, move yearly dates forward and choose titles. Record dates are read
 * type by type, so several sources on one type share a single read of its fields and records. The
 * client pointer can become null while a read is awaited, and is therefore tested again between
 * steps.
 */
#include "services/calendar/client_events.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/record_label.h"
#include "models/rows/entity_calendar_source.h"
#include "services/calendar/calendar_service.h"
#include "services/workflows/workflow_service.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"

namespace brivanta {

namespace client_events {

namespace {

// A number too large for an int fails like any other bad part, and QDate checks the calendar:
// 31/02/2024 gives nothing, 29/02/2024 is accepted.
std::optional<QDate> dateOf(const QString& year, const QString& month, const QString& day) {
  bool okY = false, okM = false, okD = false;
  const int y = year.toInt(&okY), m = month.toInt(&okM), d = day.toInt(&okD);
  if (!okY || !okM || !okD) return std::nullopt;
  const QDate date(y, m, d);
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

// The first pattern that fits decides, even when its date turns out invalid. "05/03/2024 14:00" is
// 5 March 2024. "2024-03-05T23:30:00Z" is taken by the second pattern, so the day stays as
// written, with no time zone conversion.
std::optional<QDate> parseFieldDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  static const QRegularExpression dayFirst(QStringLiteral("^(\\d+)/(\\d+)/(\\d+)"));
  static const QRegularExpression isoDate(QStringLiteral("^(\\d+)-(\\d+)-(\\d+)"));
  // Eight digits must be followed by "T" or the end: "20240305T1000" is 5 March 2024, while
  // "202403051" does not fit.
  static const QRegularExpression basic(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T|$)"));
  // A pattern that fits but names a day or month out of range refuses the text: rolling it
  // over would show a date nobody typed.
  if (const auto m = dayFirst.match(t); m.hasMatch()) return dateOf(m.captured(3), m.captured(2), m.captured(1));
  if (const auto m = isoDate.match(t); m.hasMatch()) return dateOf(m.captured(1), m.captured(2), m.captured(3));
  if (const auto m = basic.match(t); m.hasMatch()) return dateOf(m.captured(1), m.captured(2), m.captured(3));
  const QDateTime stamp = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (stamp.isValid()) return stamp.date();
  return std::nullopt;
}

std::optional<QTime> parseFieldTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Not anchored, so the time may follow a date, and seconds are ignored: "05/03/2024 08:15:30"
  // gives 08:15.
  static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})[:hH](\\d{2})"));
  const auto m = pattern.match(t);
  if (!m.hasMatch()) return std::nullopt;
  int hour = m.captured(1).toInt();
  const int minute = m.captured(2).toInt();
  const QString lower = t.toLower();
  // The bounds on the hour keep noon and midnight right: "2:15 pm" becomes 14:15, "12:30 pm" stays
  // 12:30 and "12:10 am" becomes 00:10. An hour already in 24-hour form, as in "14:00 pm", is left
  // alone.
  if ((lower.contains(u"pm") || lower.contains(u"p.m")) && hour < 12) hour += 12;
  if ((lower.contains(u"am") || lower.contains(u"a.m")) && hour == 12) hour = 0;
  // "24:00" and "10:75" fit the pattern but end here.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  return QTime(hour, minute);
}

QDateTime nextAnnualOccurrence(const QDateTime& start, const QDate& today) {
  const int month = start.date().month();
  // 29 February is kept as 28 February in every year, leap or not.
  const int day = (month == 2 && start.date().day() == 29) ? 28 : start.date().day();
  const QTime time = start.time();
  QDateTime next(QDate(today.year(), month, day), time);
  // Compared with the start of today, so a date falling today stays in this year even if its hour
  // has passed. With today 15 June 2024, 10 March 2020 09:00 gives 10 March 2025 09:00, and 15
  // June 2020 09:00 gives 15 June 2024 09:00.
  if (next < QDateTime(today, QTime(0, 0))) next = QDateTime(QDate(today.year() + 1, month, day), time);
  return next;
}

QString recordTitle(const CustomEntityRow& type, const EntityInstanceRow& record, const QString& clientName) {
  if (!record.documentNumber) return clientName;
  return documentLabel(documentPrefix(type.sigla.value_or(QString()), type.name), *record.documentNumber);
}

}  // namespace client_events

namespace {

// Null, missing and non-text values give nothing; an empty string counts as present and is kept.
std::optional<QString> presentText(const QJsonObject& row, const QString& key) {
  const QJsonValue v = row.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

}  // namespace

ClientEventsLoader::ClientEventsLoader(supabase::Client* client) : m_client(client) {}

// Both readers append through a pointer to this coroutine's own list, which is valid because each
// is awaited before the next step. A failed read in either ends the whole load, with no partial
// list.
QCoro::Task<QList<ClientEvent>> ClientEventsLoader::load(qint64 clientId, QString workspaceId,
                                                        std::optional<FieldValueIndex> clientIndex, QString clientName,
                                                        QDate today) {
  QList<ClientEvent> out;
  co_await addCalendarEvents(clientId, &out);
  co_await addRecordDates(clientId, workspaceId, std::move(clientIndex), clientName, today, &out);
  // Stable, so entries with the same start keep the order they were added in: calendar events
  // before record dates.
  std::stable_sort(out.begin(), out.end(), [](const ClientEvent& a, const ClientEvent& b) { return a.start > b.start; });
  co_return out;
}

QCoro::Task<void> ClientEventsLoader::addCalendarEvents(qint64 clientId, QList<ClientEvent>* out) {
  if (!m_client) co_return;
  const QJsonArray rows = co_await CalendarService::readLinkedEventRows(m_client, clientId, 100);
  for (const QJsonValue& value : rows) {
    const QJsonObject row = value.toObject();
    const std::optional<QDateTime> start = json::parseTimestamp(row.value(QStringLiteral("start_time")).toString());
    // The start is what the list is sorted by, so a row without a readable one is left out; an
    // unreadable end only leaves the end unset.
    if (!start) continue;
    ClientEvent e;
    e.title = presentText(row, QStringLiteral("title")).value_or(QStringLiteral("Evento"));
    e.origin = QStringLiteral("Evento do calendário");
    // Record dates are built in local time below, so events are converted to match them.
    e.start = start->toLocalTime();
    if (const auto end = json::parseTimestamp(row.value(QStringLiteral("end_time")).toString()))
      e.end = end->toLocalTime();
    e.allDay = row.value(QStringLiteral("is_all_day")).toBool(false);
    e.description = presentText(row, QStringLiteral("description"));
    e.location = presentText(row, QStringLiteral("location"));
    e.notes = presentText(row, QStringLiteral("notes"));
    e.status = presentText(row, QStringLiteral("status"));
    out->append(e);
  }
}

QCoro::Task<void> ClientEventsLoader::addRecordDates(qint64 clientId, QString workspaceId,
                                                     std::optional<FieldValueIndex> clientIndex, QString clientName,
                                                     QDate today, QList<ClientEvent>* out) {
  if (!m_client) co_return;
  const QList<EntityCalendarSourceRow> sources = co_await CalendarService::readEntitySources(m_client, workspaceId);
  // A QHash has no useful order, so this list keeps the types as first met: sources on types 5, 9
  // and 5 give 5, 9, with two sources filed under 5.
  QList<qint64> typeOrder;
  QHash<qint64, QList<EntityCalendarSourceRow>> byType;
  for (const EntityCalendarSourceRow& source : sources) {
    if (!byType.contains(source.templateId)) typeOrder.append(source.templateId);
    byType[source.templateId].append(source);
  }
  WorkflowService workflows(m_client);
  for (const qint64 typeId : typeOrder) {
    const std::optional<CustomEntityRow> type = co_await workflows.getTemplateWithFields(typeId);
    // The pointer is tested again because the client may have been destroyed during the await.
    if (!type || !m_client) continue;
    QList<EntityInstanceRow> records;
    // For the client's own type the dates come from the loaded record itself, with no request; for
    // other types, the records tied to the client are read.
    const bool ownType = clientIndex && clientIndex->entity().id == typeId;
    if (ownType) {
      records.append(clientIndex->instance());
    } else {
      RecordsGateway gateway(m_client);
      records = co_await gateway.clientRecordsOfType(typeId, clientId);
    }
    if (records.isEmpty()) continue;
    QSet<qint64> referenced;
    for (const CustomFieldRow& f : type->customFields)
      if (f.type == FieldType::relacionamento && f.isMultiple() && f.referencedEntityId)
        referenced.insert(*f.referencedEntityId);
    // Stock flags are fetched only for types behind multiple relationships; with none, the map
    // stays empty and the request is skipped.
    QHash<qint64, bool> hasStock;
    if (!referenced.isEmpty()) {
      const QList<qint64> ids(referenced.begin(), referenced.end());
      hasStock = co_await workflows.getEntityHasStockMap(ids);
    }
    for (const EntityInstanceRow& record : records) {
      const FieldValueIndex index = FieldValueIndex::build(*type, record, hasStock);
      for (const EntityCalendarSourceRow& source : byType.value(typeId)) {
        // Skips this source only; the record's other sources are still tried.
        const std::optional<QDate> date = client_events::parseFieldDate(index.rawValueById(source.dateFieldId));
        if (!date) continue;
        ClientEvent e;
        e.start = QDateTime(*date, QTime(0, 0));
        if (source.endDateFieldId) {
          const auto endDate = client_events::parseFieldDate(index.rawValueById(*source.endDateFieldId));
          // An end before the start is dropped and the entry kept; an end on the same day is
          // accepted.
          if (endDate && *endDate >= *date) e.end = QDateTime(*endDate, QTime(0, 0));
        }
        std::optional<QTime> time;
        if (source.timeFieldId) time = client_events::parseFieldTime(index.rawValueById(*source.timeFieldId));
        if (time) e.start.setTime(*time);
        e.allDay = !time.has_value();
        e.annual = source.recurrence == QStringLiteral("annual");
        if (e.annual) {
          // Comes after the time is set, because the next occurrence carries over the time of day.
          // The end is dropped since it still belongs to the original year.
          e.start = client_events::nextAnnualOccurrence(e.start, today);
          e.end.reset();
        }
        e.title = client_events::recordTitle(*type, record, clientName);
        e.origin = source.displayName;
        e.colour = source.color();
        out->append(e);
      }
    }
  }
}

}  // namespace brivanta
