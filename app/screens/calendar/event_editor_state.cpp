/*
 * Holds the values of an event form apart from the widgets and turns them into the rows the
 * calendar store writes. The constructor unpacks a stored event, or a start time, into plain
 * fields; the setters change them and emit changed() so that a view can redraw. save() goes the
 * other way: it builds the event, its guests and its rule from the fields, then awaits the store.
 * save() and remove() report through a Result and turn a failed store call into a message instead
 * of letting the exception out.
 */
#include "screens/calendar/event_editor_state.h"

#include <QTimeZone>

#include "screens/calendar/calendar_logic.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/calendar/calendar_service.h"
#include "services/backend/error_text.h"

namespace brivanta::calendar_ui {

namespace {

// Text of blanks only counts as no value, so a cleared field is stored as absent and not as an
// empty string.
std::optional<QString> trimmedOrNone(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

EventEditorState::EventEditorState(CalendarService* store, const QDateTime& initial,
                                   std::optional<CalendarEventRow> existing, std::optional<QDateTime> occurrenceStart,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_existing(std::move(existing)), m_occurrenceStart(occurrenceStart) {
  // A new event lasts one hour by default; an existing one replaces both ends below.
  QDateTime start = initial, end = initial.addSecs(3600);
  if (m_existing) {
    const CalendarEventRow& e = *m_existing;
    title = e.title;
    description = e.description.value_or(QString());
    notes = e.notes.value_or(QString());
    location = e.location.value_or(QString());
    start = e.startTime;
    end = e.endTime;
    allDay = e.isAllDay;
    categoryId = e.categoryId;
    // A guest without a profile becomes an empty id here; buildGuests() skips those ids and takes
    // such guests from the stored row.
    for (const CalendarAttendeeRow& a : e.attendees) guestIds << a.profileId.value_or(QString());
    if (e.recurrenceRule) {
      const RecurrenceRuleRow& r = *e.recurrenceRule;
      frequency = r.frequency;
      interval = r.interval;
      weekdays = r.byDays;
      until = r.until;
      // An end date wins over a count when the rule carries both.
      if (r.until) endChoice = RecurrenceEndType::until;
      else if (r.count) endChoice = RecurrenceEndType::count;
      // Without a stored count, 10 is what the count field starts from and what buildRule() falls
      // back on.
      initialCount = r.count.value_or(10);
    }
  }
  startDate = start.date();
  endDate = end.date();
  // Times are kept to the minute: 09:30:45 becomes 09:30.
  startTime = QTime(start.time().hour(), start.time().minute());
  endTime = QTime(end.time().hour(), end.time().minute());
  countText = QString::number(initialCount);
  intervalText = QString::number(interval);
}

CalendarService* EventEditorState::store() const { return m_store; }

void EventEditorState::setFrequency(RecurrenceFrequency f) {
  frequency = f;
  // Qt numbers Monday to Sunday 1 to 7, so the remainder turns Sunday into 0 and leaves the
  // others: 7 becomes 0, 3 stays 3. Days already chosen are kept.
  if (f == RecurrenceFrequency::weekly && weekdays.isEmpty()) weekdays = {startDate.dayOfWeek() % 7};
  emit changed();
}

void EventEditorState::setStartDate(const QDate& date) {
  startDate = date;
  // Only the days are compared: with an end on the 11th, a start moved to the 12th takes the end
  // to the 12th, while a start moved to the 10th leaves it.
  if (endDate < startDate) endDate = startDate;
  emit changed();
}

void EventEditorState::setIntervalText(const QString& text) {
  // The text stays as typed, so the field is not rewritten under the user; only the number is
  // clamped.
  intervalText = text;
  interval = clampedNumber(text, 1);
  emit changed();
}

void EventEditorState::toggleWeekday(int day) {
  QList<int> days = weekdays;
  if (!days.contains(day)) {
    days.append(day);
    std::sort(days.begin(), days.end());
  } else if (days.size() > 1) {
    days.removeAll(day);
  }
  weekdays = days;
  emit changed();
}

void EventEditorState::toggleGuest(const QString& profileId, bool selected) {
  if (selected) guestIds.append(profileId);
  else guestIds.removeOne(profileId);
  emit changed();
}

void EventEditorState::applyCategoryDefault() {
  if (!m_store) return;
  const QList<CalendarCategoryRow>& categories = m_store->categories();
  // A category missing from the store's list counts as no choice. No changed() is emitted here, so
  // the caller redraws by itself.
  const bool known = categoryId && std::any_of(categories.begin(), categories.end(),
                                               [this](const CalendarCategoryRow& c) { return c.id == *categoryId; });
  if (!known) categoryId = categories.isEmpty() ? std::nullopt : std::optional<qint64>(categories.first().id);
}

std::optional<RecurrenceRuleRow> EventEditorState::buildRule() const {
  if (frequency == RecurrenceFrequency::none) return std::nullopt;
  RecurrenceRuleRow rule;
  rule.frequency = frequency;
  rule.interval = clampedNumber(intervalText, 1);
  // The chosen weekdays stay in the state when the frequency changes, so going back to weekly
  // finds them again, but only a weekly rule carries them.
  rule.byDays = frequency == RecurrenceFrequency::weekly ? weekdays : QList<int>();
  if (endChoice == RecurrenceEndType::count) rule.count = clampedNumber(countText, initialCount);
  if (endChoice == RecurrenceEndType::until) rule.until = until;
  return rule;
}

QList<CalendarAttendeeRow> EventEditorState::buildGuests() const {
  QList<CalendarAttendeeRow> out;
  const QList<TeamMember> members = m_store ? m_store->workspaceMembers() : QList<TeamMember>();
  for (const QString& id : guestIds) {
    if (id.isEmpty()) continue;
    CalendarAttendeeRow guest;
    // A guest already invited keeps the answer it gave.
    if (m_existing)
      for (const CalendarAttendeeRow& a : m_existing->attendees)
        if (a.profileId == id) guest = a;
    guest.profileId = id;
    // Name and e-mail are refreshed from the workspace's members; a guest not among them keeps
    // what the stored row had.
    for (const TeamMember& m : members)
      if (m.profileId == id) {
        guest.name = trimmedOrNone(m.fullName.value_or(QString()));
        guest.email = trimmedOrNone(m.email);
      }
    out << guest;
  }
  // Guests added outside the editor (a name or e-mail without a profile) stay.
  if (m_existing)
    for (const CalendarAttendeeRow& a : m_existing->attendees)
      if (!a.profileId || a.profileId->isEmpty()) out << a;
  return out;
}

// The recurrence fields are not written into this row: save() passes the rule to the store
// separately.
CalendarEventRow EventEditorState::buildEvent() const {
  CalendarEventRow e = m_existing.value_or(CalendarEventRow());
  const StartEnd times = editorStartEnd(allDay, startDate, startTime, endDate, endTime);
  e.categoryId = categoryId;
  e.title = title.trimmed();
  e.description = trimmedOrNone(description);
  e.location = trimmedOrNone(location);
  e.notes = trimmedOrNone(notes);
  e.startTime = times.start;
  e.endTime = times.end;
  e.isAllDay = allDay;
  // An all-day event's days are read in its own zone: the user's.
  e.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  e.attendees = buildGuests();
  return e;
}

bool EventEditorState::clearsRecurrence() const {
  // A rule that was not read with the event was never shown as "Não repete": it stays.
  return frequency == RecurrenceFrequency::none && m_existing && m_existing->recurrenceRuleId.has_value() &&
         m_existing->recurrenceRule.has_value();
}

QCoro::Task<EventEditorState::Result> EventEditorState::save() {
  if (!titleValid() || saving || !m_store) co_return Result{};
  // The editor may be destroyed while the store call is suspended; after it, members are touched
  // only if this pointer is still set.
  QPointer<EventEditorState> self(this);
  // Set before the first suspension, so a second press meanwhile returns Ignored.
  saving = true;
  emit changed();
  Result result;
  try {
    const CalendarEventRow event = buildEvent();
    if (m_existing) {
      // Both are worked out before the await. For "none" the rule is empty either way, and this
      // flag tells a series to be removed from a rule that was not loaded.
      const auto clearRecurrence = clearsRecurrence();
      const auto currentRule = buildRule();
      co_await m_store->updateEvent(event, clearRecurrence, currentRule);
    } else {
      const auto rule = buildRule();
      // The key belongs to this state object, so a retry after a failure sends the same one.
      co_await m_store->createEvent(event, rule, m_createKey);
    }
    result.outcome = Outcome::Saved;
  } catch (const GuestsNotSavedError& e) {
    // The event is stored: saving again would write it twice.
    result = {Outcome::SavedWithWarning, e.message()};
  } catch (...) {
    result = {Outcome::Failed, backend::createFailureText(QStringLiteral("Erro ao salvar: "), std::current_exception())};
  }
  if (self) {
    saving = false;
    emit changed();
  }
  co_return result;
}

QCoro::Task<EventEditorState::Result> EventEditorState::remove(DeleteScope scope) {
  if (!m_existing || !m_store) co_return Result{};
  Result result;
  try {
    switch (scope) {
      case DeleteScope::Event:
        co_await m_store->deleteEvent(m_existing->id, false);
        break;
      case DeleteScope::Series:
        co_await m_store->deleteEvent(m_existing->id, true);
        break;
      case DeleteScope::Occurrence:
        // Without a tapped occurrence, the event's own start names the one to cancel.
        const auto occurrenceStart = m_occurrenceStart.value_or(m_existing->startTime);
        co_await m_store->cancelOccurrence(*m_existing, occurrenceStart, m_createKey);
        break;
    }
    result.outcome = Outcome::Saved;
  } catch (...) {
    result = {Outcome::Failed,
              backend::createFailureText(QStringLiteral("Erro ao excluir: "), std::current_exception())};
  }
  co_return result;
}

}  // namespace brivanta::calendar_ui
