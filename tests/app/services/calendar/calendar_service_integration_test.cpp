// The calendar store against localbase: the merged list, event editing with guests and rules,
// categories, the one system calendar, debounced rebuilds and quick toggles. Each test works
// in a fresh workspace.
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include "../../../client/backend_env.h"
#include "backend_fixture.h"
#include "services/backend/load_status.h"
#include "services/backend/app_error.h"
#include "services/app_event_bus.h"
#include "services/calendar/calendar_service.h"
#include "workflow_backend.h"

using namespace brivanta;
using sync_test::await;

namespace {

// Guests with this name make the backend refuse the guest write (a trigger the test installs).
const QString kRefusedGuest = QStringLiteral("Convidado Recusado");

// Counts entries of the merged list, so each occurrence of a repeating event or record date counts
// by itself.
int countOf(const QList<UnifiedCalendarEvent>& entries, CalendarEventSource source) {
  return int(std::count_if(entries.begin(), entries.end(), [source](const auto& e) { return e.source == source; }));
}

// Returns copies in the order of the list. Tests rely on this twice over: a result taken before an
// edit stays as it was for comparison after it, and an index such as at(1) means the second
// occurrence shown.
QList<UnifiedCalendarEvent> entriesTitled(const QList<UnifiedCalendarEvent>& entries, const QString& title) {
  QList<UnifiedCalendarEvent> out;
  for (const auto& e : entries)
    if (e.title == title) out << e;
  return out;
}

// Builds an event with no workspace, creator, rule or category. Tests that insert rows directly
// fill in the first two themselves; tests that go through the store pass it as it is.
CalendarEventRow newEvent(const QString& title, const QDateTime& start, int minutes = 60) {
  CalendarEventRow e;
  e.title = title;
  e.startTime = start;
  e.endTime = start.addSecs(60 * minutes);
  return e;
}

// Only the name is set, which is also the column the refusing trigger looks at.
CalendarAttendeeRow guest(const QString& name) {
  CalendarAttendeeRow a;
  a.name = name;
  return a;
}

// The next Monday at 10:00 from today, so the series falls in the default window.
QDateTime nextMonday() {
  // Starting from tomorrow means the result is never today. Run on a Monday, it gives the Monday a
  // week later, so 10:00 is still ahead whatever the time of the run.
  QDate d = QDate::currentDate().addDays(1);
  while (d.dayOfWeek() != Qt::Monday) d = d.addDays(1);
  // Built without a zone, so this is local time, the same kind of time the tests compare
  // occurrences in.
  return QDateTime(d, QTime(10, 0));
}

}  // namespace

// The backend connection and the database settings are shared by all tests and filled once in
// initTestCase. Everything else a test touches belongs to a user and workspace it makes for
// itself, so counts filtered by workspace are exact even when earlier tests left rows behind.
class CalendarServiceIntegrationTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Runs SQL straight on the database, apart from the signed-in client, so a check of stored rows
  // does not go through the store being tested.
  BackendEnv m_env;

  // One test's user, workspace and store. The store keeps working with the user's client through a
  // raw pointer, so user has to stay declared before store: members are destroyed in reverse
  // order, and the store must go first.
  struct Space {
    sync_test::User user;
    QString ws;
    std::unique_ptr<CalendarService> store;
    supabase::Client& client() { return *user.client; }
  };

  // Signs up a new user and gives it a workspace. Pass false to get a store that has loaded
  // nothing yet, for tests that must put rows in the backend before the first load or that watch
  // that load itself.
  Space freshSpace(bool load = true) {
    Space s{await(sync_test::signUp(*m_backend)), {}, {}};
    s.ws = await(sync_test::createWorkspace(s.user, QStringLiteral("Agenda")));
    // The pointer stays good when the Space is returned, because the client is held through a
    // smart pointer and does not move with the struct.
    s.store = std::make_unique<CalendarService>(s.user.client.get(), nullptr);
    if (load) await(s.store->setWorkspace(s.ws));
    return s;
  }

  QList<QStringList> sql(const QString& statement) { return m_env.sql(statement); }
  // Reads the first column of the first row. A missing row or a value that is not a number becomes
  // 0, so the statement should be one that always gives a row, such as a count.
  int sqlCount(const QString& statement) { return sql(statement).value(0).value(0).toInt(); }

 private slots:
  // Qt Test runs this before the other slots, and a failure here keeps them from running. The
  // order inside matters: the trigger can only be installed once the database settings are loaded.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    if (m_env.db.isEmpty()) QFAIL("LOCALBASE_DB is not set: run through scripts/test");
    // Replacing the function and dropping the trigger first lets the suite run again on a database
    // that still has them. Raising in a BEFORE INSERT trigger aborts the whole statement and its
    // transaction, not just the row of the refused guest. Guests with other names pass unchanged.
    sql(QStringLiteral(R"SQL(
      CREATE OR REPLACE FUNCTION public.test_refuse_guest() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF NEW.name = '%1' THEN RAISE EXCEPTION 'convidado recusado pelo teste'; END IF;
        RETURN NEW;
      END $$;
      DROP TRIGGER IF EXISTS test_refuse_guest ON public.calendar_event_attendees;
      CREATE TRIGGER test_refuse_guest BEFORE INSERT ON public.calendar_event_attendees
        FOR EACH ROW EXECUTE FUNCTION public.test_refuse_guest();)SQL")
            .arg(kRefusedGuest));
  }

  // Puts every kind of entry in the backend first and then loads once, so the numbers checked are
  // those of a single merge of events, record dates and transactions.
  void loadMergesEventsRecordDatesAndTransactions() {
    Space s = freshSpace(false);
    supabase::Client& c = s.client();
    const QDateTime monday = nextMonday();

    // Own events: a single one, a weekly series, and one in a hidden calendar.
    const QJsonObject rule{
        {"workspace_id", s.ws}, {"frequency", "WEEKLY"}, {"interval", 1}, {"by_days", QJsonArray{1}}};
    // The rule is stored before the events because the weekly event's row needs its id.
    const qint64 ruleId = await(c.from("calendar_recurrence_rules").insert(rule).select("id").single())
                              .toObject()
                              .value("id")
                              .toInteger();
    // The event in this category must be left out of the merged list although it is stored and
    // loads with the same workspace.
    const qint64 hidden =
        await(c.from("calendar_categories")
                  .insert(QJsonObject{{"workspace_id", s.ws}, {"name", "Oculta"}, {"is_visible", false}})
                  .select("id")
                  .single())
            .toObject()
            .value("id")
            .toInteger();
    // Rows inserted past the store need workspace and creator set by hand. The three events share
    // one start, so only the rule and the category tell them apart.
    auto eventRow = [&](const QString& title, std::optional<qint64> rule, std::optional<qint64> category) {
      CalendarEventRow e = newEvent(title, monday);
      e.workspaceId = s.ws;
      e.createdBy = s.user.id;
      e.recurrenceRuleId = rule;
      e.categoryId = category;
      return e.toInsertJson();
    };
    await(c.from("calendar_events")
              .insert(QJsonArray{eventRow("Única", {}, {}), eventRow("Semanal", ruleId, {}),
                                 eventRow("Escondida", {}, hidden)})
              .execute());

    // A record type with a date and a time field, 1,500 records and a source over them.
    const auto type =
        workflow_testing::createType(c, s.ws, "Consultas", "documento", {{"Data", "data"}, {"Hora", "texto"}});
    // Records are collected and sent in batches of 500. 1,500 is three full batches and nothing
    // sends a remainder, so the total has to stay a multiple of 500.
    QJsonArray records;
    const QDate base(2026, 1, 1);
    for (int i = 0; i < 1500; ++i) {
      // Dates run through the 365 days of 2026 and start over, so each date is shared by several
      // records and entries cannot be told apart by day. A time is given when i is divisible by 3:
      // 0, 3, up to 1497, which makes 500 timed records and 1,000 without a time.
      const QStringList values{base.addDays(i % 365).toString("dd/MM/yyyy"), i % 3 ? QString() : "14h30"};
      records.append(QJsonObject{
          {"workspace_id", s.ws}, {"template_id", type.id}, {"field_values", QJsonArray::fromStringList(values)}});
      if (records.size() == 500) {
        await(c.from("entity_instances").insert(records).execute());
        records = {};
      }
    }
    // The source is what turns the records into calendar entries: it names the field that holds
    // the date and the one that holds the time.
    await(c.from("calendar_entity_sources")
              .insert(QJsonObject{{"workspace_id", s.ws},
                                  {"template_id", type.id},
                                  {"date_field_id", type.fields[0]},
                                  {"time_field_id", type.fields[1]},
                                  {"display_name", "Consultas"}})
              .execute());

    // 1,200 transactions.
    QJsonArray txs;
    // Two batches of 600, again with no remainder to send.
    for (int i = 0; i < 1200; ++i) {
      txs.append(sync_test::transaction(s.ws, i));
      if (txs.size() == 600) {
        await(c.from("financial_transactions").insert(txs).execute());
        txs = {};
      }
    }

    // The spy is set up before the load starts, since the first of the two signals comes at the
    // start of it.
    QSignalSpy changed(s.store.get(), &CalendarService::changed);
    await(s.store->setWorkspace(s.ws));
    QVERIFY2(!s.store->error(), qPrintable(s.store->error().value_or(QString())));
    QCOMPARE(changed.count(), 2);  // load start and end
    QVERIFY(!s.store->isLoading());
    // The user who made the workspace is its only member.
    QCOMPARE(s.store->workspaceMembers().size(), 1);
    QCOMPARE(s.store->workspaceMembers().first().email, s.user.email);
    const auto& entries = s.store->unifiedEvents();

    QCOMPARE(countOf(entries, CalendarEventSource::transaction), 1200);
    // The count alone would also pass if one row came twice and another was lost. As many
    // different ids as entries rules that out; the records below are checked the same way.
    QSet<qint64> txIds;
    for (const auto& e : entries)
      if (e.source == CalendarEventSource::transaction) txIds.insert(e.data.value<TransactionRow>().id);
    QCOMPARE(txIds.size(), 1200);

    QCOMPARE(countOf(entries, CalendarEventSource::document), 1500);
    QSet<qint64> recordIds;
    int timed = 0;
    for (const auto& e : entries) {
      if (e.source != CalendarEventSource::document) continue;
      // A transaction entry carries its row type directly, while a record entry carries a map
      // whose "instance" is the record as JSON.
      recordIds.insert(e.data.toMap().value("instance").toJsonObject().value("id").toInteger());
      QCOMPARE(e.subtitle, QStringLiteral("Consultas"));
      if (!e.isAllDay) {
        ++timed;
        // The text "14h30" has to be read as a time of day; records with an empty time field
        // become all-day entries and skip this check.
        QCOMPARE(e.startTime.time(), QTime(14, 30));
      }
    }
    QCOMPARE(recordIds.size(), 1500);
    QCOMPARE(timed, 500);

    QCOMPARE(entriesTitled(entries, "Única").size(), 1);
    QVERIFY(entriesTitled(entries, "Escondida").isEmpty());
    const auto weekly = entriesTitled(entries, "Semanal");
    QVERIFY(weekly.size() > 100);  // two years ahead and more in the default window
    for (const auto& e : weekly) {
      // Day and local time are checked for each occurrence, so a series that drifts by an hour
      // when the clocks change would fail here.
      QCOMPARE(e.startTime.date().dayOfWeek(), int(Qt::Monday));
      QCOMPARE(e.startTime.time(), QTime(10, 0));
    }

    // The page's month bounds the series; moving far ahead re-expands without requests.
    const QDate far = QDate::currentDate().addYears(5);
    // Passes the first and last day of the month: adding a month and taking a day off gives the
    // right end for months of 28 to 31 days. Nothing is awaited before the list is read again, so
    // the series has to be expanded within this call.
    s.store->setVisibleRange(QDate(far.year(), far.month(), 1),
                             QDate(far.year(), far.month(), 1).addMonths(1).addDays(-1));
    const auto farWeekly = entriesTitled(s.store->unifiedEvents(), "Semanal");
    // A month has four or five Mondays, so 16 occurrences show that the expansion reaches well
    // past the visible month. The next check makes sure the month itself is covered too.
    QVERIFY(farWeekly.size() >= 4 * 4);
    QVERIFY(std::any_of(farWeekly.begin(), farWeekly.end(), [&](const auto& e) {
      return e.startTime.date().month() == far.month() && e.startTime.date().year() == far.year();
    }));

    // One "Pessoal" calendar was made.
    QCOMPARE(sqlCount(QStringLiteral("select count(*) from calendar_categories where workspace_id = '%1' and "
                                     "is_system and name = 'Pessoal'")
                          .arg(s.ws)),
             1);
  }

  // Takes one series through its whole life: creation, an edit of rule and guests, a refused edit,
  // one cancelled occurrence, the end of the repetition and deletion. The steps build on each
  // other, so their order matters.
  void weeklyEventWithGuestsLeavesExactlyItsRows() {
    Space s = freshSpace();
    CalendarEventRow event = newEvent("Reunião", nextMonday());
    event.attendees = {guest("Ana"), guest("Bruno")};
    RecurrenceRuleRow rule;
    rule.frequency = RecurrenceFrequency::weekly;
    // Day 1 is Monday, the day the series starts on. With two days a week the series shows more
    // than 100 occurrences in the default window.
    rule.byDays = {1, 3};
    const CalendarEventRow created = await(s.store->createEvent(event, rule));
    QVERIFY(created.recurrenceRuleId);
    const QString id = QString::number(created.id);
    // The array is cast to text so that it compares as "{1,3}".
    QCOMPARE(sql("select frequency, by_days::text, count(*) over () from calendar_recurrence_rules where id = " +
                 QString::number(*created.recurrenceRuleId)),
             (QList<QStringList>{{"WEEKLY", "{1,3}", "1"}}));
    QCOMPARE(sql("select name from calendar_event_attendees where event_id = " + id + " order by name"),
             (QList<QStringList>{{"Ana"}, {"Bruno"}}));
    QVERIFY(entriesTitled(s.store->unifiedEvents(), "Reunião").size() > 100);

    // Edit: every other week, one guest.
    CalendarEventRow edited = created;
    edited.title = "Reunião quinzenal";
    edited.attendees = {guest("Carla")};
    rule.interval = 2;
    // The second argument is the clear flag and the third the new rule. The rule id must not
    // change: the stored rule is edited in place, not replaced by a second row.
    const CalendarEventRow updated = await(s.store->updateEvent(edited, false, rule));
    QCOMPARE(updated.recurrenceRuleId, created.recurrenceRuleId);
    QCOMPARE(sql("select \"interval\" from calendar_recurrence_rules where id = " +
                 QString::number(*created.recurrenceRuleId)),
             (QList<QStringList>{{"2"}}));
    // The guest list is replaced as a whole: Ana and Bruno are gone, though the edit only named
    // Carla.
    QCOMPARE(sql("select name from calendar_event_attendees where event_id = " + id), (QList<QStringList>{{"Carla"}}));
    // One edit moves the version by one step, even though it also writes the rule and the guests.
    QCOMPARE(sql("select version from calendar_events where id = " + id), (QList<QStringList>{{"2"}}));

    // Without a rule and without the clear flag the stored rule stays; a bad interval is refused
    // before anything is written.
    await(s.store->updateEvent(updated, false, std::nullopt));
    QCOMPARE(sqlCount("select count(*) from calendar_recurrence_rules where workspace_id = '" + s.ws + "'"), 1);
    RecurrenceRuleRow bad = rule;
    bad.interval = 0;
    try {
      // If the call returns normally, QFAIL ends the test; only an AppError of the right kind lets
      // it go on.
      await(s.store->updateEvent(updated, false, bad));
      QFAIL("an interval of 0 was accepted");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::InvalidInput);
    }

    // "Only this one": a cancelled exception hides one occurrence.
    const auto before = entriesTitled(s.store->unifiedEvents(), "Reunião quinzenal");
    QVERIFY(before.size() > 2);
    // An occurrence has no row of its own, so it is named by its series and its start.
    const QDateTime second = before.at(1).startTime;
    await(s.store->cancelOccurrence(updated, second));
    const auto after = entriesTitled(s.store->unifiedEvents(), "Reunião quinzenal");
    // Exactly one occurrence goes, and the checks below make sure it is the second one and that
    // the first stays where it was.
    QCOMPARE(after.size(), before.size() - 1);
    QVERIFY(std::none_of(after.begin(), after.end(), [&](const auto& e) { return e.startTime == second; }));
    QCOMPARE(after.first().startTime, before.first().startTime);

    // Clearing the repetition deletes the rule row; the event shows once.
    const CalendarEventRow single = await(s.store->updateEvent(updated, true));
    QVERIFY(!single.recurrenceRuleId);
    QCOMPARE(sqlCount("select count(*) from calendar_recurrence_rules where workspace_id = '" + s.ws + "'"), 0);
    QCOMPARE(entriesTitled(s.store->unifiedEvents(), "Reunião quinzenal").size(), 1);

    // Removing every guest, then the whole series with its exception.
    CalendarEventRow noGuests = single;
    // An empty guest list means "no guests" and deletes the stored ones; it is not read as
    // "unchanged".
    noGuests.attendees.clear();
    await(s.store->updateEvent(noGuests, false));
    QCOMPARE(sqlCount("select count(*) from calendar_event_attendees where event_id = " + id), 0);
    await(s.store->deleteEvent(created.id, true));
    // The count covers the event and the row of its cancelled occurrence, so neither may be left
    // behind.
    QCOMPARE(sqlCount("select count(*) from calendar_events where workspace_id = '" + s.ws + "'"), 0);
    QVERIFY(entriesTitled(s.store->unifiedEvents(), "Reunião quinzenal").isEmpty());
  }

  // An occurrence deleted with "Apenas este" stays deleted through every edit of its series:
  // the exception follows the occurrence's place in the series, and one the series stops
  // reaching comes back hidden when the series grows again.
  void deletedOccurrenceSurvivesSeriesEdits_data() {
    QTest::addColumn<int>("shiftMinutes");     // the new first start, after the old one
    QTest::addColumn<int>("minutes");          // the new length of each occurrence
    QTest::addColumn<int>("count");            // occurrences of the edited series; 0 ends by a date
    QTest::addColumn<int>("untilDay");         // with no count, the last day after the first
    QTest::addColumn<QList<int>>("regrowTo");  // counts set after the edit, one edit each
    QTest::newRow("time") << 240 << 60 << 10 << 0 << QList<int>{};
    QTest::newRow("start day") << 24 * 60 << 60 << 10 << 0 << QList<int>{};
    // Minus 1,530 minutes: a Wednesday at 10:00 becomes the Tuesday before at 08:30, so the date
    // and the time move together.
    QTest::newRow("day and time back") << -(24 * 60 + 90) << 60 << 10 << 0 << QList<int>{};
    QTest::newRow("length") << 0 << 150 << 10 << 0 << QList<int>{};
    QTest::newRow("end date") << 0 << 60 << 0 << 15 << QList<int>{};
    // The edit leaves 6 places, then 2, then 12. With 2 the cancelled third place is outside the
    // series and nothing is hidden; with 12 it is back inside and must be hidden again, leaving 11
    // shown.
    QTest::newRow("count") << 0 << 60 << 6 << 0 << QList<int>{2, 12};
  }
  // Each row runs the same steps: a daily series of ten, its third occurrence cancelled, one edit
  // of the series, then any regrowing. After each edit the full list of starts is compared, so a
  // wrongly hidden or returned occurrence shows up as well as a wrong count.
  void deletedOccurrenceSurvivesSeriesEdits() {
    QFETCH(int, shiftMinutes);
    QFETCH(int, minutes);
    QFETCH(int, count);
    QFETCH(int, untilDay);
    QFETCH(QList<int>, regrowTo);
    Space s = freshSpace();
    // A Wednesday, so a day back stays after today.
    const QDateTime first = nextMonday().addDays(2);
    RecurrenceRuleRow rule;
    rule.frequency = RecurrenceFrequency::daily;
    rule.count = 10;
    const CalendarEventRow created = await(s.store->createEvent(newEvent("Plantão", first), rule));
    const auto before = entriesTitled(s.store->unifiedEvents(), "Plantão");
    QCOMPARE(before.size(), 10);
    // Index 2 is the third place, the one expectStarts leaves out.
    await(s.store->cancelOccurrence(created, before.at(2).startTime));
    QCOMPARE(entriesTitled(s.store->unifiedEvents(), "Plantão").size(), 9);

    // The starts the series should show: every place but the third.
    auto expectStarts = [](const QDateTime& start, int places) {
      // Days are added to the date and the time is kept, rather than adding 24 hours, so the
      // expected starts hold when the clocks change within the series. For 2 places it gives both,
      // since place 2 is never reached.
      QList<QDateTime> out;
      for (int k = 0; k < places; ++k)
        if (k != 2) out << QDateTime(start.date().addDays(k), start.time());
      return out;
    };
    // Reads the store afresh on each call and sorts, so the comparison does not depend on the
    // order of the merged list.
    auto shownStarts = [&s] {
      QList<QDateTime> out;
      for (const UnifiedCalendarEvent& e : entriesTitled(s.store->unifiedEvents(), "Plantão")) out << e.startTime;
      std::sort(out.begin(), out.end());
      return out;
    };

    CalendarEventRow edited = created;
    // The end is worked out from the new start, so moving the start alone keeps the length at 60
    // minutes.
    edited.startTime = created.startTime.addSecs(60LL * shiftMinutes);
    edited.endTime = edited.startTime.addSecs(60LL * minutes);
    RecurrenceRuleRow changed = rule;
    // The series ends either by count or by date, so the old count is removed before one of the
    // two is set.
    changed.count.reset();
    if (count > 0) changed.count = count;
    else changed.until = QDateTime(first.date().addDays(untilDay), QTime(23, 0));
    CalendarEventRow stored = await(s.store->updateEvent(edited, false, changed));
    // The last day counts too: 15 days after the first gives places 0 to 15, which is 16. The end
    // is set at 23:00, after that day's occurrence at 10:00, so the day is included.
    const int places = count > 0 ? count : untilDay + 1;
    QCOMPARE(shownStarts(), expectStarts(edited.startTime, places));
    // The exception row moved with its occurrence.
    QCOMPARE(sqlCount("select count(*) from calendar_events where status = 'cancelled' and parent_event_id = " +
                      QString::number(created.id)),
             1);

    for (int regrown : regrowTo) {
      changed.count = regrown;
      // Each round edits the event the last update returned, as an editor that stays open would.
      stored = await(s.store->updateEvent(stored, false, changed));
      QCOMPARE(shownStarts(), expectStarts(edited.startTime, regrown));
    }
  }

  // An all-day event keeps the days of its own zone, wherever the viewer is.
  void allDayEventKeepsItsDaysInItsZone() {
    Space s = freshSpace();
    const QTimeZone tokyo("Asia/Tokyo");
    CalendarEventRow event;
    event.title = "Feriado";
    event.isAllDay = true;
    event.timezone = "Asia/Tokyo";
    // Midnight in Tokyo is 15:00 UTC on the day before, so a viewer in UTC would see 9 March if
    // the instant were simply converted to local time.
    event.startTime = QDateTime(QDate(2024, 3, 10), QTime(0, 0), tokyo);
    event.endTime = QDateTime(QDate(2024, 3, 11), QTime(23, 59), tokyo);
    await(s.store->createEvent(event));
    const auto entries = entriesTitled(s.store->unifiedEvents(), "Feriado");
    QCOMPARE(entries.size(), 1);
    // The expected values are in the viewer's local time: the same calendar days, 10 and 11 March,
    // whatever zone the test runs in.
    QCOMPARE(entries.first().startTime, QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    QCOMPARE(entries.first().endTime, QDateTime(QDate(2024, 3, 11), QTime(23, 59)));
    QVERIFY(entries.first().isAllDay);
  }

  // The event and its guests are saved in separate steps. When the second fails, the caller gets
  // an error that carries the saved event, and the event stays both stored and shown.
  void failedGuestWriteReachesTheCallerWithTheEventSaved() {
    Space s = freshSpace();
    CalendarEventRow event = newEvent("Com convidados", nextMonday());
    // The accepted guest comes first, so the later check that no guest is stored shows that the
    // refusal undoes the whole guest write.
    event.attendees = {guest("Ana"), guest(kRefusedGuest)};
    QSignalSpy changed(s.store.get(), &CalendarService::changed);
    try {
      await(s.store->createEvent(event));
      QFAIL("the guest failure did not reach the caller");
    } catch (const GuestsNotSavedError& e) {
      // A real id means the caller can go on editing this event instead of creating it a second
      // time.
      QVERIFY(e.event.id > 0);
      QVERIFY(e.message().contains("convidados"));
    }
    // The list is still refreshed, once, although the call ends in an error.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(sqlCount("select count(*) from calendar_events where title = 'Com convidados' and workspace_id = '" +
                      s.ws + "'"),
             1);
    // One transaction: not even the accepted guest was left.
    QCOMPARE(sqlCount("select count(*) from calendar_event_attendees where workspace_id = '" + s.ws + "'"), 0);
    QCOMPARE(entriesTitled(s.store->unifiedEvents(), "Com convidados").size(), 1);
  }

  // Follows one event while its category is recoloured, hidden, shown and deleted; the event is
  // never edited itself.
  void eventsOfADeletedCategoryStayVisible() {
    Space s = freshSpace();
    const CalendarCategoryRow work = await(s.store->createCategory("Trabalho", QColor(0xFF, 0x00, 0x00)));
    CalendarEventRow event = newEvent("Plantão", nextMonday());
    event.categoryId = work.id;
    await(s.store->createEvent(event));
    // An event with no colour of its own takes that of its category. If the entry were missing,
    // value(0) would give an empty one and the comparison would fail without reading past the end.
    QCOMPARE(entriesTitled(s.store->unifiedEvents(), "Plantão").value(0).color, QColor(0xFF, 0x00, 0x00));

    await(s.store->updateCategoryColor(work, QColor(0x00, 0x80, 0x00)));
    QCOMPARE(entriesTitled(s.store->unifiedEvents(), "Plantão").value(0).color, QColor(0x00, 0x80, 0x00));

    // The new category comes last, after the system one. It is read from the store again for each
    // toggle, because the copy in work still holds the old state.
    await(s.store->toggleCategoryVisibility(s.store->categories().last()));
    QVERIFY(entriesTitled(s.store->unifiedEvents(), "Plantão").isEmpty());
    await(s.store->toggleCategoryVisibility(s.store->categories().last()));

    await(s.store->deleteCategory(work.id));
    const auto entries = entriesTitled(s.store->unifiedEvents(), "Plantão");
    QCOMPARE(entries.size(), 1);
    // The event outlives its category and simply has none afterwards.
    QVERIFY(!entries.first().data.value<CalendarEventRow>().categoryId);

    // The system calendar cannot be deleted: nothing happens.
    const auto system = std::find_if(s.store->categories().begin(), s.store->categories().end(),
                                     [](const auto& c) { return c.isSystem; });
    QVERIFY(system != s.store->categories().end());
    await(s.store->deleteCategory(system->id));
    QCOMPARE(sqlCount("select count(*) from calendar_categories where is_system and workspace_id = '" + s.ws + "'"), 1);
  }

  // Five stores open the same new workspace at once, and each may find it without a system
  // calendar. Together they must still leave a single one.
  void concurrentFirstLoadsMakeOnePessoal() {
    Space s = freshSpace(false);
    std::vector<std::unique_ptr<CalendarService>> stores;
    // Declared after the stores, so the tasks are destroyed before the stores they run on.
    std::vector<QCoro::Task<void>> loads;
    for (int i = 0; i < 5; ++i) {
      stores.push_back(std::make_unique<CalendarService>(s.user.client.get(), nullptr));
      // A QCoro task starts running when it is called, so all five loads are under way before the
      // first one is awaited below.
      loads.push_back(stores.back()->setWorkspace(s.ws));
    }
    for (auto& load : loads) await(std::move(load));
    for (const auto& store : stores) QVERIFY2(!store->error(), qPrintable(store->error().value_or(QString())));
    QCOMPARE(sqlCount("select count(*) from calendar_categories where is_system and workspace_id = '" + s.ws + "'"), 1);
    // Each store has to end up with the one calendar, including those that did not make it.
    for (const auto& store : stores) {
      QCOMPARE(store->categories().size(), 1);
      QVERIFY(store->categories().first().isSystem);
    }
  }

  // Several saves in quick succession must end in one rebuild. The test steps through the saves
  // and checks after each that the rebuild is pending and has not happened yet.
  void recordSavesWithinTheDebounceCauseOneRebuild() {
    Space s = freshSpace();
    const auto type = workflow_testing::createType(s.client(), s.ws, "Aniversários", "entidade", {{"Data", "data"}});
    await(s.store->createEntitySource(QColor(Qt::blue), type.fields[0], "Aniversários", std::nullopt,
                                      QStringLiteral("annual"), type.id, std::nullopt));
    QCOMPARE(countOf(s.store->unifiedEvents(), CalendarEventSource::document), 0);

    QSignalSpy changed(s.store.get(), &CalendarService::changed);
    // Inserted past the store, which does not show the record until a save event makes it rebuild.
    workflow_testing::insertRecord(s.client(), s.ws, type.id, {"29/02/2000"});
    // The bus delivers on a later turn of the event loop; this listener hears each save with the
    // store's.
    int delivered = 0;
    const AppEventSubscription heard =
        AppEventBus::instance().on<InstanceSavedEvent>([&delivered](const InstanceSavedEvent&) { ++delivered; });
    // Each save lands while the one before still waits out the debounce, so it restarts that
    // wait instead of asking for a rebuild of its own.
    for (int i = 0; i < 3; ++i) {
      AppEventBus::instance().fire(InstanceSavedEvent(type.id));
      QVERIFY(QTest::qWaitFor([&] { return delivered == i + 1; }, 3000));
      QVERIFY(s.store->rebuildPending());
      QCOMPARE(changed.count(), 0);
    }
    // Only now is the debounce left to run out.
    QVERIFY(changed.wait(3000));
    // Nothing left to come: a second rebuild would still be waiting out its debounce.
    QVERIFY(!s.store->rebuildPending());
    QCOMPARE(changed.count(), 1);
    const int year = QDate::currentDate().year();
    QList<QDate> days;
    for (const auto& e : s.store->unifiedEvents())
      if (e.source == CalendarEventSource::document) days << e.startTime.date();
    // A yearly source repeats the date over four entries, starting last year.
    QCOMPARE(days.size(), 4);
    QCOMPARE(days.first().year(), year - 1);
    // The date is 29 February 2000. Years without a 29th must still give a day in February rather
    // than slide to 1 March.
    for (const QDate& d : days) QCOMPARE(d.month(), 2);
  }

  void quickTogglesEndInTheStateOfTheLast() {
    Space s = freshSpace(false);
    QJsonArray txs;
    for (int i = 0; i < 40; ++i) txs.append(sync_test::transaction(s.ws, i));
    await(s.client().from("financial_transactions").insert(txs).execute());
    await(s.store->setWorkspace(s.ws));
    QCOMPARE(countOf(s.store->unifiedEvents(), CalendarEventSource::transaction), 40);

    QSignalSpy changed(s.store.get(), &CalendarService::changed);
    // The three toggles are started without waiting for one another. Each must work from the state
    // the one before left: the first two cancel out and the third hides the other type.
    s.store->toggleEntradasVisibility();  // off
    s.store->toggleEntradasVisibility();  // on again
    s.store->toggleSaidasVisibility();    // off
    // One signal for each toggle; waiting for the third makes sure that the last one is done
    // before the state is read.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 5000);
    QVERIFY(s.store->showEntradas());
    QVERIFY(!s.store->showSaidas());
    const auto& entries = s.store->unifiedEvents();
    // Half of the 40 transactions are left, and the loop checks that they are those of the type
    // still switched on.
    QCOMPARE(countOf(entries, CalendarEventSource::transaction), 20);
    for (const auto& e : entries)
      if (e.source == CalendarEventSource::transaction)
        QCOMPARE(e.data.value<TransactionRow>().type, TransactionType::entrada);
  }

  // Positions skip a multiple relationship to a stock-keeping type; names come from the related
  // client record; a date that does not exist is skipped.
  void recordDatesFindTheirValuesAndNames() {
    Space s = freshSpace();
    supabase::Client& c = s.client();
    using workflow_testing::createType;
    const auto clients = createType(c, s.ws, "Clientes", "entidade", {{"Nome"}});
    await(c.from("custom_entities").update(QJsonObject{{"entity_category", "contato"}}).eq("id", clients.id).execute());
    const auto products = createType(c, s.ws, "Produtos", "entidade", {{"Nome"}}, 1, true);
    // Four fields but only three stored values: the multiple relationship to products takes no
    // place in field_values, so Cliente is value 0, Data value 1 and Hora value 2. Counting it
    // would read the time as the date.
    const auto quotes = createType(c, s.ws, "Orçamentos", "documento",
                                   {{"Itens", "relacionamento", products.id, true},
                                    {"Cliente", "relacionamento", clients.id},
                                    {"Data", "data"},
                                    {"Hora"}});
    await(c.from("custom_entities").update(QJsonObject{{"sigla", "ORC"}}).eq("id", quotes.id).execute());
    const qint64 maria = workflow_testing::insertRecord(c, s.ws, clients.id, {"Maria"});
    auto record = [&](const QStringList& values, QJsonValue number) {
      const QJsonObject row{{"workspace_id", s.ws},
                            {"template_id", quotes.id},
                            {"document_number", number},
                            {"field_values", QJsonArray::fromStringList(values)}};
      // Returns the id, which the title of a record without a number is checked against.
      return await(c.from("entity_instances").insert(row).select("id").single()).toObject().value("id").toInteger();
    };
    record({QString::number(maria), "15/03/2024", "14h30"}, 12);
    // 31 February does not exist, so this record gives no entry: three records, two entries.
    record({"", "31/02/2024", ""}, 13);
    // Uses the other date format, year first, with no client, time or number, to check what is
    // shown when those are missing.
    const qint64 unnumbered = record({"", "2024-03-16", ""}, QJsonValue());

    await(s.store->createEntitySource(QColor(Qt::darkCyan), quotes.fields[2], "Orçamentos", std::nullopt, std::nullopt,
                                      quotes.id, quotes.fields[3]));
    QList<UnifiedCalendarEvent> docs;
    for (const auto& e : s.store->unifiedEvents())
      if (e.source == CalendarEventSource::document) docs << e;
    QCOMPARE(docs.size(), 2);
    std::sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
    // The prefix set on the type, the number 12 filled up to four digits, then the name of the
    // related client.
    QCOMPARE(docs[0].title, QStringLiteral("ORC-0012 - Maria"));
    QCOMPARE(docs[0].startTime, QDateTime(QDate(2024, 3, 15), QTime(14, 30)));
    // Only a start time is stored, so the entry gets a length of one hour: 14:30 to 15:30.
    QCOMPARE(docs[0].endTime, QDateTime(QDate(2024, 3, 15), QTime(15, 30)));
    QVERIFY(!docs[0].isAllDay);
    // With no number and no client, the title falls back to the record's id.
    QCOMPARE(docs[1].title, QStringLiteral("#%1").arg(unnumbered));
    QVERIFY(docs[1].isAllDay);
    QCOMPARE(docs[1].color, QColor(Qt::darkCyan));

    // Recolouring the source repaints its entries at once.
    await(s.store->updateEntitySourceColor(s.store->entitySources().last(), QColor(Qt::magenta)));
    for (const auto& e : s.store->unifiedEvents())
      if (e.source == CalendarEventSource::document) QCOMPARE(e.color, QColor(Qt::magenta));
    // The source is taken from the store again before each call, so that the toggle starts from
    // its present state and not from an older copy.
    await(s.store->toggleEntitySourceVisibility(s.store->entitySources().last()));
    QCOMPARE(countOf(s.store->unifiedEvents(), CalendarEventSource::document), 0);
    await(s.store->toggleEntitySourceVisibility(s.store->entitySources().last()));
    QCOMPARE(countOf(s.store->unifiedEvents(), CalendarEventSource::document), 2);
    await(s.store->deleteEntitySource(s.store->entitySources().last().id));
    QCOMPARE(countOf(s.store->unifiedEvents(), CalendarEventSource::document), 0);
  }

  // No workspace is set first, so loadData has to look for one itself. Finding none must end in a
  // message for the user and a blocking status, with the loading flag cleared.
  void loadWithoutAnyWorkspaceReportsIt() {
    sync_test::User lonely = await(sync_test::signUp(*m_backend));
    CalendarService store(lonely.client.get(), nullptr);
    await(store.loadData());
    QCOMPARE(store.error().value_or(QString()),
             QStringLiteral("Não foi possível carregar a agenda: Nenhum workspace encontrado."));
    QVERIFY(store.loadStatus()->blocking());
    QVERIFY(!store.isLoading());
  }

  // Only types with a date field are offered as sources: "Notas" has none and is left out. The
  // type that is offered comes with all its fields, not just the date.
  void templatesWithDateFieldsAndSourcesOfOtherWorkspaces() {
    Space s = freshSpace();
    const auto withDate =
        workflow_testing::createType(s.client(), s.ws, "Eventos", "documento", {{"Quando", "data"}, {"Nome"}});
    workflow_testing::createType(s.client(), s.ws, "Notas", "documento", {{"Texto"}});
    const auto types = await(s.store->getTemplatesWithDateFields());
    QCOMPARE(types.size(), 1);
    QCOMPARE(types.first().id, withDate.id);
    QCOMPARE(types.first().name, QString("Eventos"));
    QCOMPARE(types.first().customFields.size(), 2);
    QCOMPARE(await(s.store->getTemplateFields(withDate.id)).size(), 2);

    // A source made for another workspace is stored but stays out of this calendar.
    const QString other = await(sync_test::createWorkspace(s.user, QStringLiteral("Outra")));
    const auto otherType = workflow_testing::createType(s.client(), other, "Datas", "documento", {{"Dia", "data"}});
    // The last argument names the workspace to store the source in, in place of the one the store
    // has open.
    const auto source =
        await(s.store->createEntitySource(QColor(Qt::red), otherType.fields[0], "Outra agenda", std::nullopt,
                                          std::nullopt, otherType.id, std::nullopt, other));
    QVERIFY(source.id > 0);
    QVERIFY(std::none_of(s.store->entitySources().begin(), s.store->entitySources().end(),
                         [&](const auto& x) { return x.id == source.id; }));

    // What the dashboard shows of the sources: each workspace's own, with its type's fields.
    const QJsonArray rows = await(CalendarService::sourceRowsWithTypes(&s.client(), other));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value("template_id").toInteger(), otherType.id);
    const QJsonArray fields = rows.first().toObject().value("custom_entities").toObject().value("custom_fields").toArray();
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields.first().toObject().value("id").toInteger(), otherType.fields[0]);
    QVERIFY(await(CalendarService::sourceRowsWithTypes(&s.client(), s.ws)).isEmpty());
  }

  // A write the backend refuses reaches the caller as the app's error, its code kept for matching.
  void refusedWriteReachesTheCallerAsAppError() {
    Space s = freshSpace();
    // No record type has this id. It is used for the type and for the date field alike.
    const qint64 missing = 999999999;
    try {
      await(s.store->createEntitySource(QColor(Qt::red), missing, "Sem tipo", std::nullopt, std::nullopt, missing,
                                        std::nullopt));
      QFAIL("a source of a missing record type was stored");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::Backend);
      // These details let callers tell one refusal from another by code while still having a text
      // to show.
      QVERIFY(e.backendError());
      QVERIFY(!e.backendCode().isEmpty());
      QVERIFY(!e.message().isEmpty());
    }
    // A refused source must not stay behind in the store's own list either.
    QVERIFY(s.store->entitySources().isEmpty());
  }
};

// Runs the tests with an event loop but no GUI application, which is enough for the signals,
// timers and colours used here. The moc file is included below because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CalendarServiceIntegrationTest)
#include "calendar_service_integration_test.moc"
