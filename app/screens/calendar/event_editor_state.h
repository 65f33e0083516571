#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTime>

#include <QCoroTask>

#include <optional>

#include "models/rows/calendar.h"
#include "services/backend/create_key.h"

namespace brivanta {
class CalendarService;
}

namespace brivanta::calendar_ui {

// What the event editor holds and how it saves and deletes, apart from its widgets. An existing
// event is edited from its stored row: what the editor does not show (colour, linked record,
// parent, status, guests without a profile) is kept.
class EventEditorState : public QObject {
  Q_OBJECT
 public:
  // `occurrenceStart`: the start of the tapped occurrence of a series ("Apenas este").
  EventEditorState(CalendarService* store, const QDateTime& initial, std::optional<CalendarEventRow> existing,
                   std::optional<QDateTime> occurrenceStart = std::nullopt, QObject* parent = nullptr);

  CalendarService* store() const;
  bool isNew() const { return !m_existing.has_value(); }
  const std::optional<CalendarEventRow>& existing() const { return m_existing; }
  std::optional<QDateTime> occurrenceStart() const { return m_occurrenceStart; }

  // --- the form ----------------------------------------------------------------------------
  QString title, description, notes, location;
  QDate startDate, endDate;
  QTime startTime, endTime;
  bool allDay = false;
  std::optional<qint64> categoryId;
  QStringList guestIds;
  RecurrenceFrequency frequency = RecurrenceFrequency::none;
  int interval = 1;
  QList<int> weekdays;
  RecurrenceEndType endChoice = RecurrenceEndType::none;
  std::optional<QDateTime> until;
  int initialCount = 10;
  QString countText = QStringLiteral("10");
  QString intervalText = QStringLiteral("1");
  bool saving = false;

  // Weekly with no day chosen starts on the start date's weekday (0 = Sunday).
  void setFrequency(RecurrenceFrequency f);
  // A start after the end moves the end to the start's day.
  void setStartDate(const QDate& date);
  // The interval field's text: reported as a whole number, 1 when it is not one, 1..999.
  void setIntervalText(const QString& text);
  // The tapped weekday joins or leaves the list; the last one cannot leave.
  void toggleWeekday(int day);
  void toggleGuest(const QString& profileId, bool selected);
  // With no valid choice: the store's first calendar (the most recent one).
  void applyCategoryDefault();

  bool titleValid() const { return !title.trimmed().isEmpty(); }
  std::optional<RecurrenceRuleRow> buildRule() const;
  QList<CalendarAttendeeRow> buildGuests() const;
  CalendarEventRow buildEvent() const;
  // Saving an event that had a series as "Não repete".
  bool clearsRecurrence() const;

  enum class Outcome { Saved, SavedWithWarning, Failed, Ignored };
  struct Result {
    Outcome outcome = Outcome::Ignored;
    QString message;
  };
  // Validates and hands the event to the store; the message says what went wrong.
  QCoro::Task<Result> save();
  // Deletes the event, the whole series, or only the tapped occurrence of a series.
  enum class DeleteScope { Event, Occurrence, Series };
  QCoro::Task<Result> remove(DeleteScope scope);

 signals:
  void changed();

 private:
  QPointer<CalendarService> m_store;
  std::optional<CalendarEventRow> m_existing;
  // A new event, or the cancelled occurrence of an existing one, is made once however often it is pressed.
  QString m_createKey = backend::newCreateKey();
  std::optional<QDateTime> m_occurrenceStart;
};

}  // namespace brivanta::calendar_ui
