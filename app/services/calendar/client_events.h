#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTime>

#include <QCoroTask>

#include <optional>

#include "services/records/field_value_index.h"

namespace supabase {
class Client;
}

namespace brivanta {

// One dated entry of a client: a calendar event linked to the client record, or a date held
// in a field of the client or of a record pointing at the client.
struct ClientEvent {
  QString title;
  QString origin;
  QDateTime start;  // local time
  std::optional<QDateTime> end;
  bool allDay = false;
  bool annual = false;
  std::optional<QColor> colour;
  std::optional<QString> description;
  std::optional<QString> location;
  std::optional<QString> notes;
  std::optional<QString> status;
};

namespace client_events {

// "dd/MM/yyyy" or "yyyy-MM-dd" at the start of the text (what follows is ignored), else an
// ISO-8601 date or date-time. A day or month out of range gives nothing: no date is invented.
std::optional<QDate> parseFieldDate(const QString& text);
// The first "h:mm", "hhHmm" or "hh:mm" in the text, with am/pm; nothing out of range.
std::optional<QTime> parseFieldTime(const QString& text);
// A yearly date's next occurrence from `today`: this year's month and day (29 February as
// 28 February), or next year's when that falls before today.
QDateTime nextAnnualOccurrence(const QDateTime& start, const QDate& today);
// "OS-0042": the type's sigla (its name without one), "-" and the number filled to 4 digits;
// the client's name for a record without a number.
QString recordTitle(const CustomEntityRow& type, const EntityInstanceRow& record, const QString& clientName);

}  // namespace client_events

// Reads the events of one client. Throws AppError when a read fails: the tab then says so
// rather than showing a client without events.
class ClientEventsLoader {
 public:
  explicit ClientEventsLoader(supabase::Client* client);

  // `clientIndex` is the client record when already loaded: its own type's dates come from it.
  QCoro::Task<QList<ClientEvent>> load(qint64 clientId, QString workspaceId, std::optional<FieldValueIndex> clientIndex,
                                       QString clientName, QDate today);

 private:
  QCoro::Task<void> addCalendarEvents(qint64 clientId, QList<ClientEvent>* out);
  QCoro::Task<void> addRecordDates(qint64 clientId, QString workspaceId, std::optional<FieldValueIndex> clientIndex,
                                   QString clientName, QDate today, QList<ClientEvent>* out);

  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
