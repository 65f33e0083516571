// The calendar screens' rules without a backend: three-day groups (before the base and across
// São Paulo's DST changes), the hour-grid geometry, the editor's start, end, rule and guests,
// the popups' texts and the day index of the entry model. Runs with TZ=America/Sao_Paulo.
#include <QtTest>

#include <QJsonObject>
#include <QTimeZone>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/calendar_view.h"
#include "screens/calendar/entry_popups.h"
#include "screens/calendar/event_editor_state.h"

using namespace brivanta;
using namespace brivanta::calendar_ui;

namespace {

// Omitted hour and minute mean midnight, and the value is in the system's zone. At São Paulo's
// spring change that midnight does not exist, so the rows for 4 November 2018 pass an hour
// explicitly instead of relying on the default.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Fills only what the views and texts need from an event: title, times, all-day flag and colour.
// The source stays at its default and the data stays empty, so a test about a document, a
// transaction or a stored row must set those fields after the call.
UnifiedCalendarEvent entry(const QString& title, const QDateTime& start, const QDateTime& end, bool allDay) {
  UnifiedCalendarEvent e;
  e.title = title;
  e.startTime = start;
  e.endTime = end;
  e.isAllDay = allDay;
  e.color = Qt::blue;
  return e;
}


}  // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The class has no fields, so a test can run
// alone or be moved without affecting the others.
class CalendarLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // Groups are counted in calendar days from 1 January 2020, three to a group. 3 January is two
  // days on and stays in the group of the 1st, while 4 January is three days on and opens the next
  // one.
  void threeDayGroups_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QDate>("group");
    QTest::newRow("base day") << at(2020, 1, 1, 0, 0) << QDate(2020, 1, 1);
    QTest::newRow("4 Jan 10:00") << at(2020, 1, 4, 10) << QDate(2020, 1, 4);
    QTest::newRow("3 Jan 23:00") << at(2020, 1, 3, 23) << QDate(2020, 1, 1);
    // Before the base the count is negative and must round down, not towards zero. 31 December is
    // day -1: rounding towards zero would give the group of 1 January, rounding down gives group
    // -1, which starts on 29 December. 28 December is day -4, so group -2, starting on the 26th.
    QTest::newRow("31 Dec before base") << at(2019, 12, 31, 10) << QDate(2019, 12, 29);
    QTest::newRow("29 Dec before base") << at(2019, 12, 29, 0, 30) << QDate(2019, 12, 29);
    QTest::newRow("28 Dec before base") << at(2019, 12, 28, 23, 59) << QDate(2019, 12, 26);
    // São Paulo's clocks skipped midnight on 4 Nov 2018 and went back on 17 Feb 2019: counted
    // in 24-hour steps these days land in the wrong group.
    QTest::newRow("day after spring-forward") << at(2018, 11, 5, 10) << QDate(2018, 11, 4);
    QTest::newRow("spring-forward day") << at(2018, 11, 4, 12) << QDate(2018, 11, 4);
    // The clocks went from midnight back to 23:00, so 23:30 happened twice that night. Either way
    // the date is the 16th, the last day of the group that began on the 14th; half an hour after
    // midnight belongs to the next group.
    QTest::newRow("fall-back eve late") << at(2019, 2, 16, 23, 30) << QDate(2019, 2, 14);
    QTest::newRow("fall-back day") << at(2019, 2, 17, 0, 30) << QDate(2019, 2, 17);
  }
  // The date is compared apart from the time because a group may begin on a day without midnight,
  // whose start is 01:00. Feeding the three days of the group back in at noon then shows that they
  // agree on the same start.
  void threeDayGroups() {
    QFETCH(QDateTime, when);
    QFETCH(QDate, group);
    const QDateTime start = threeDayGroupStart(when);
    QCOMPARE(start.date(), group);
    QVERIFY(start.time() <= QTime(1, 0));  // midnight, or the first hour of a day without one
    // Every day of the group belongs to it.
    for (int i = 0; i < 3; ++i) QCOMPARE(threeDayGroupStart(QDateTime(group.addDays(i), QTime(12, 0))).date(), group);
  }

  // 30 October 2018 lies in the group of 29 October. Three steps give 1, 4 and 7 November, so the
  // second one lands on the day without midnight and the third has to leave from it without losing
  // a day.
  void movingByThreeDays() {
    QDateTime start = threeDayGroupStart(at(2018, 10, 30, 9));
    const QDate first = start.date();
    for (int i = 0; i < 3; ++i) start = moveThreeDay(start, 1);
    QCOMPARE(first.daysTo(start.date()), 9);  // across the DST change of 4 November
    // A moved start must itself be the start of a group; otherwise the view would drift away from
    // the groups that threeDayGroupStart gives for the same dates.
    QCOMPARE(threeDayGroupStart(start).date(), start.date());
    // One step back from 7 November is 4 November, six days after the first start, so the day
    // without midnight is also reached from the other side.
    start = moveThreeDay(start, -1);
    QCOMPARE(first.daysTo(start.date()), 6);
  }

  // An hour is 52 pixels and the grid begins at 06:00, so 09:00 lies at 3 × 52 = 156. Blocks are
  // at least 20 pixels high, which is why ten minutes give 20 and not 8.7. The last column is the
  // number of title lines that fit in that height.
  void gridGeometry_data() {
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("lines");
    // A start before 06:00 is moved to the top of the grid, but the height still counts the full
    // two hours, 2 × 52 = 104, and not just the hour after 06:00.
    QTest::newRow("05:00-07:00 from the top") << QTime(5, 0) << QTime(7, 0) << 0.0 << 104.0 << 3;
    QTest::newRow("ten minutes") << QTime(9, 0) << QTime(9, 10) << 156.0 << 20.0 << 1;
    QTest::newRow("one hour") << QTime(9, 0) << QTime(10, 0) << 156.0 << 52.0 << 3;
    QTest::newRow("half hour") << QTime(6, 30) << QTime(7, 0) << 26.0 << 26.0 << 2;
    // Only clock times are passed, so an end at 01:00 looks earlier than the start. The block
    // keeps its place at 16.5 × 52 = 858 and falls back to the smallest height.
    QTest::newRow("22:30 to 01:00") << QTime(22, 30) << QTime(1, 0) << 858.0 << 20.0 << 1;
    // The grid ends at 23:00, 17 × 52 = 884 pixels down. 23:30 would lie at 910, so the top is
    // held at 884.
    QTest::newRow("after 23:00") << QTime(23, 30) << QTime(23, 45) << 884.0 << 20.0 << 1;
    // Almost 24 hours would be about 1247 pixels; the height is limited to the 884 pixels of the
    // grid.
    QTest::newRow("whole day") << QTime(0, 0) << QTime(23, 59) << 0.0 << 884.0 << 3;
  }
  void gridGeometry() {
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(double, top);
    QFETCH(double, height);
    QFETCH(int, lines);
    // QCOMPARE allows doubles a tiny relative difference, which is no help when the expected value
    // is 0.0: a start before the grid must give exactly zero.
    QCOMPARE(blockTop(start), top);
    QCOMPARE(blockHeight(start, end), height);
    QCOMPARE(blockTitleLines(blockHeight(start, end)), lines);
  }

  // The scroll target takes the whole hour and leaves 80 pixels above it: 08:30 gives 2 × 52 - 80
  // = 24, with the half hour ignored. 07:30 would give -28 and is held at 0, as are the times
  // before the grid begins.
  void scrollAndNowMarker() {
    QCOMPARE(threeDayScrollTarget(QTime(8, 30)), 24);
    QCOMPARE(threeDayScrollTarget(QTime(6, 30)), 0);
    QCOMPARE(threeDayScrollTarget(QTime(7, 30)), 0);
    QCOMPARE(threeDayScrollTarget(QTime(5, 0)), 0);
    QCOMPARE(threeDayScrollTarget(QTime(14, 0)), 8 * 52 - 80);
    // The marker is an optional: it is empty before 06:00 and from 23:00 on. Within those hours it
    // counts minutes too and sits one pixel above its time, so 22:30 gives 858 - 1. Only times
    // inside the range may be dereferenced as below.
    QVERIFY(!nowMarkerY(QTime(5, 59)));
    QCOMPARE(*nowMarkerY(QTime(6, 0)), -1.0);
    QCOMPARE(*nowMarkerY(QTime(22, 30)), 16.5 * 52 - 1);
    QVERIFY(!nowMarkerY(QTime(23, 0)));
  }

  // An all-day event runs from the start of its first day to 23:59 of its last, whatever times
  // were entered. If its end date is earlier than its start date, the start date serves for both.
  void editorStartAndEnd_data() {
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("all-day, end before start") << true << at(2024, 5, 10, 9) << at(2024, 5, 9, 18) << at(2024, 5, 10)
                                               << at(2024, 5, 10, 23, 59);
    QTest::newRow("all-day over days") << true << at(2024, 5, 10, 9) << at(2024, 5, 12, 8) << at(2024, 5, 10)
                                       << at(2024, 5, 12, 23, 59);
    // A timed end before the start is replaced by the start plus one hour: 15:00 to 14:00 on the
    // same day becomes 15:00 to 16:00.
    QTest::newRow("end time before start") << false << at(2024, 5, 10, 15) << at(2024, 5, 10, 14) << at(2024, 5, 10, 15)
                                           << at(2024, 5, 10, 16);
    // The end date is passed along with the time, so 00:30 on the next day is a real end after the
    // start and stays as it is.
    QTest::newRow("the 23:30 slot") << false << at(2024, 5, 10, 23, 30) << at(2024, 5, 11, 0, 30)
                                    << at(2024, 5, 10, 23, 30) << at(2024, 5, 11, 0, 30);
    // Only an end strictly before the start is replaced. An equal one is kept, which gives an
    // event of no length.
    QTest::newRow("end equal to start") << false << at(2024, 5, 10, 10) << at(2024, 5, 10, 10) << at(2024, 5, 10, 10)
                                        << at(2024, 5, 10, 10);
    // São Paulo had no 00:00 on 4 Nov 2018: the day starts at the first valid minute.
    QTest::newRow("all-day on a day without midnight")
        << true << at(2018, 11, 4, 12) << at(2018, 11, 4, 12) << QDateTime(QDate(2018, 11, 4), QTime(1, 0))
        << at(2018, 11, 4, 23, 59);
  }
  // Each row's two moments are split into dates and times because editorStartEnd takes four
  // separate parts, and the function has to put them together again.
  void editorStartAndEnd() {
    QFETCH(bool, allDay);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const StartEnd got = editorStartEnd(allDay, from.date(), from.time(), to.date(), to.time());
    QCOMPARE(got.start, start);
    QCOMPARE(got.end, end);
  }

  // There are two ways to a result. Text that reads as an integer is held within 1 to 999, so 0
  // and -3 give 1 and 5000 gives 999. Text that does not read as one gives the fallback.
  void numbersAreClamped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 1 << 1;
    QTest::newRow("empty") << "" << 1 << 1;
    QTest::newRow("too big") << "5000" << 1 << 999;
    QTest::newRow("negative") << "-3" << 1 << 1;
    QTest::newRow("typed") << " 7 " << 1 << 7;
    QTest::newRow("count not a number") << "dez" << 10 << 10;
    QTest::newRow("stored count kept") << "x" << 25 << 25;
    // Twenty digits do not fit an int, so the conversion fails and the fallback 4 is used. The
    // result is not 999, although the number is far above that limit.
    QTest::newRow("huge") << "99999999999999999999" << 4 << 4;
  }
  void numbersAreClamped() {
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(int, value);
    QCOMPARE(clampedNumber(text, fallback), value);
  }

  // The frequency travels as an int, a column type QTest already knows, and is cast back in the
  // test. With an interval of 1 the label is a single word; from 2 on it is "A cada", the number
  // and the plural unit. No repetition gives empty texts for both functions.
  void recurrenceTexts_data() {
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");
    QTest::newRow("none") << int(RecurrenceFrequency::none) << 1 << "" << "";
    QTest::newRow("daily") << int(RecurrenceFrequency::daily) << 1 << "Diariamente" << "dia";
    QTest::newRow("every 3 days") << int(RecurrenceFrequency::daily) << 3 << "A cada 3 dias" << "dias";
    QTest::newRow("weekly") << int(RecurrenceFrequency::weekly) << 1 << "Semanalmente" << "semana";
    QTest::newRow("every 2 weeks") << int(RecurrenceFrequency::weekly) << 2 << "A cada 2 semanas" << "semanas";
    QTest::newRow("monthly") << int(RecurrenceFrequency::monthly) << 1 << "Mensalmente" << "mês";
    QTest::newRow("every 2 months") << int(RecurrenceFrequency::monthly) << 2 << "A cada 2 meses" << "meses";
    QTest::newRow("yearly") << int(RecurrenceFrequency::yearly) << 1 << "Anualmente" << "ano";
    QTest::newRow("every 5 years") << int(RecurrenceFrequency::yearly) << 5 << "A cada 5 anos" << "anos";
  }
  void recurrenceTexts() {
    QFETCH(int, frequency);
    QFETCH(int, interval);
    QFETCH(QString, label);
    QFETCH(QString, unit);
    RecurrenceRuleRow rule;
    rule.frequency = RecurrenceFrequency(frequency);
    rule.interval = interval;
    QCOMPARE(recLabel(rule), label);
    QCOMPARE(intervalUnit(rule.frequency, interval), unit);
  }

  // Stored values are plain text with a point for decimals, and the kind decides how they are
  // shown: money with two decimals, Brazilian separators and "R$". An amount that cannot be read
  // as a number, like "abc", is shown as it was stored.
  void formatValues_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("valor") << "valor" << "1234.5" << QStringLiteral("R$ 1.234,50");
    QTest::newRow("desconto") << "desconto" << "10" << QStringLiteral("R$ 10,00");
    QTest::newRow("valor not a number") << "valor" << "abc" << "abc";
    // This text is a valid number but far too large for an amount, so it is shown unchanged like a
    // text that is no number at all.
    QTest::newRow("valor too large") << "valor" << "1e300" << "1e300";
    QTest::newRow("taxa") << "taxa" << "12.5" << "12,5%";
    QTest::newRow("taxa whole") << "taxa" << "3" << "3%";
    // Rounding comes before the trailing zeros are dropped: 1.999 becomes 2 and is shown without
    // decimals.
    QTest::newRow("taxa rounding") << "taxa" << "1.999" << "2%";
    QTest::newRow("numerico") << "numerico" << "1234.5" << "1.234,5";
    // Both "1" and "true" count as yes. Other non-empty text, here "false", reads as no instead of
    // being shown raw.
    QTest::newRow("booleano 1") << "booleano" << "1" << "Sim";
    QTest::newRow("booleano true") << "booleano" << "true" << "Sim";
    QTest::newRow("booleano other") << "booleano" << "false" << "Não";
    // An ISO date is turned round to day, month, year. A value already in that form passes through
    // unchanged, so both stored forms look alike.
    QTest::newRow("ISO date") << "data" << "2024-12-25" << "25/12/2024";
    QTest::newRow("stored date") << "data" << "25/12/2024" << "25/12/2024";
    QTest::newRow("empty") << "valor" << "" << "";
    QTest::newRow("text") << "texto" << "olá" << "olá";
  }
  void formatValues() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(formatValue(kind, value), shown);
  }

  // The choice between one date and two goes by calendar day, not by length: 23:00 to 01:00 lasts
  // two hours yet shows both dates, each with its time. All-day events show no times, so their
  // 23:59 end does not appear.
  void periodTexts_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QString>("text");
    QTest::newRow("all-day one day") << at(2024, 3, 15) << at(2024, 3, 15, 23, 59) << true << "15/03/2024";
    QTest::newRow("all-day days") << at(2024, 3, 15) << at(2024, 3, 17, 23, 59) << true << "15/03/2024 – 17/03/2024";
    QTest::newRow("timed one day") << at(2024, 3, 15, 9) << at(2024, 3, 15, 10, 30) << false
                                   << "15/03/2024  ·  09:00 – 10:30";
    QTest::newRow("23:00 to 01:00") << at(2024, 3, 15, 23) << at(2024, 3, 16, 1) << false
                                    << "15/03/2024 23:00 – 16/03/2024 01:00";
  }
  void periodTexts() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, allDay);
    QFETCH(QString, text);
    QCOMPARE(periodText(start, end, allDay), text);
  }

  // Brazilian month names are written in lower case, so cap raises the first letter; it must cope
  // with an empty text, which has no first letter. Weekdays count from Sunday as 0, so 1, 3 and 6
  // are Monday, Wednesday and Saturday.
  void labelsAndCounts() {
    QCOMPARE(cap(fmtSafe(at(2026, 12, 15))), QStringLiteral("Dezembro 2026"));
    QCOMPARE(cap(QString()), QString());
    QCOMPARE(weekdayNames({1, 3, 6}), QStringLiteral("Seg, Qua, Sáb"));
    QCOMPARE(eventCountText(0), QStringLiteral("Nenhum evento"));
    QCOMPARE(eventCountText(1), QStringLiteral("1 evento"));
    QCOMPARE(eventCountText(2), QStringLiteral("2 eventos"));
  }

  // The editor keeps its weekday rules and turns its form into a rule.
  void editorRecurrence() {
    // The service is null because nothing here loads or saves, and the empty third argument makes
    // this a new event instead of an edit of a stored one.
    EventEditorState s(nullptr, at(2026, 12, 16, 10), std::nullopt);  // a Wednesday
    s.setFrequency(RecurrenceFrequency::weekly);
    // Choosing a weekly rule starts with the weekday of the event's own start, Wednesday, which is
    // 3 when Sunday is 0.
    QCOMPARE(s.weekdays, QList<int>{3});
    s.toggleWeekday(3);
    QCOMPARE(s.weekdays, QList<int>{3});  // the last day stays
    // Saturday is added before Monday, yet the list comes out in weekday order, whatever the order
    // of the clicks.
    s.toggleWeekday(6);
    s.toggleWeekday(1);
    QCOMPARE(s.weekdays, (QList<int>{1, 3, 6}));
    s.setIntervalText(QStringLiteral(""));
    QCOMPARE(s.interval, 1);
    s.setIntervalText(QStringLiteral("5000"));
    QCOMPARE(s.interval, 999);
    s.endChoice = RecurrenceEndType::count;
    // A count that is not a number falls back to 10, while the end choice decides what the rule
    // carries: with "count" chosen there is a count and no until date.
    s.countText = QStringLiteral("três");
    auto rule = s.buildRule();
    QVERIFY(rule);
    QCOMPARE(rule->byDays, (QList<int>{1, 3, 6}));
    QCOMPARE(rule->count, std::optional<int>(10));
    QCOMPARE(rule->interval, 999);
    QVERIFY(!rule->until);
    s.setFrequency(RecurrenceFrequency::monthly);
    QVERIFY(s.buildRule()->byDays.isEmpty());  // weekdays only for a weekly rule
    s.setFrequency(RecurrenceFrequency::none);
    QVERIFY(!s.buildRule());
    QVERIFY(!s.clearsRecurrence());  // a new event has no rule to clear
    // The start moving past the end takes the end along, times kept.
    s.endTime = QTime(11, 15);
    // Only the date is pulled along. The end time of 11:15 set above must survive and must not be
    // reset to an hour after the start.
    s.setStartDate(QDate(2026, 12, 20));
    QCOMPARE(s.endDate, QDate(2026, 12, 20));
    QCOMPARE(s.endTime, QTime(11, 15));
  }

  // An edited event keeps what the editor does not show.
  void editorKeepsStoredFields() {
    CalendarEventRow stored;
    stored.id = 42;
    stored.workspaceId = QStringLiteral("ws");
    stored.createdBy = QStringLiteral("u1");
    stored.title = QStringLiteral("Visita");
    stored.startTime = at(2026, 12, 16, 10);
    stored.endTime = at(2026, 12, 16, 11);
    stored.colorValue = 0xFF00BCD4;
    stored.linkedInstanceId = 777;
    stored.linkedSourceId = 9;
    stored.parentEventId = 5;
    stored.status = QStringLiteral("tentative");
    stored.recurrenceRuleId = 3;
    stored.recurrenceRule = RecurrenceRuleRow{RecurrenceFrequency::weekly, 1, {1}, std::nullopt, std::nullopt};
    // This guest has a name and an address but no profile id, so it does not belong to the
    // workspace. The editor must carry it through although no member's chip can stand for it.
    CalendarAttendeeRow outside;
    outside.name = QStringLiteral("Cliente de fora");
    outside.email = QStringLiteral("fora@example.com");
    CalendarAttendeeRow member;
    member.profileId = QStringLiteral("p1");
    member.name = QStringLiteral("Ana");
    member.status = QStringLiteral("accepted");
    stored.attendees = {outside, member};

    // The last argument is the occurrence that was opened, a week after the stored start of the
    // series. occurrenceStart gives it back at the end of the test.
    EventEditorState s(nullptr, QDateTime::currentDateTime(), stored, at(2026, 12, 23, 10));
    // A guest without a profile holds its place in the list as an empty id, so the outside guest
    // appears as an empty string beside "p1".
    QCOMPARE(s.guestIds, (QStringList{QString(), QStringLiteral("p1")}));
    // The title is trimmed when the event is built, and a location of spaces only becomes no
    // location at all, not an empty text.
    s.title = QStringLiteral("  Visita técnica ");
    s.location = QStringLiteral("  ");
    const CalendarEventRow saved = s.buildEvent();
    QCOMPARE(saved.id, 42);
    QCOMPARE(saved.title, QStringLiteral("Visita técnica"));
    QVERIFY(!saved.location);
    QCOMPARE(saved.colorValue, std::optional<quint32>(0xFF00BCD4));
    QCOMPARE(saved.linkedInstanceId, std::optional<qint64>(777));
    QCOMPARE(saved.linkedSourceId, std::optional<qint64>(9));
    QCOMPARE(saved.parentEventId, std::optional<qint64>(5));
    QCOMPARE(saved.status, QStringLiteral("tentative"));
    QCOMPARE(saved.recurrenceRuleId, std::optional<qint64>(3));
    QCOMPARE(saved.timezone, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    QCOMPARE(saved.attendees.size(), 2);
    // Saving puts the members first and the outside guests after them, the reverse of the stored
    // order here. The indexes below depend on that.
    QCOMPARE(saved.attendees.at(0).profileId, std::optional<QString>(QStringLiteral("p1")));
    QCOMPARE(saved.attendees.at(0).status, QStringLiteral("accepted"));  // its answer stays
    QCOMPARE(saved.attendees.at(1).name, std::optional<QString>(QStringLiteral("Cliente de fora")));
    // "Não repete" on a series clears its rule.
    s.setFrequency(RecurrenceFrequency::none);
    QVERIFY(s.clearsRecurrence());
    QCOMPARE(s.occurrenceStart(), std::optional<QDateTime>(at(2026, 12, 23, 10)));
  }

  // Results are positions in the list passed to setEntries: 0 is "timed", 1 is "span" and 2 is
  // "late". An entry over several days is indexed on each of them, so 1 appears on 3, 4 and 5
  // March, and handing over the whole list resets the model once.
  void entryModelIndexesDays() {
    CalendarEntryModel model;
    model.setEntries({entry("timed", at(2024, 3, 4, 9), at(2024, 3, 4, 10), false),
                      entry("span", at(2024, 3, 3), at(2024, 3, 5, 23, 59), true),
                      entry("late", at(2024, 3, 4, 22, 30), at(2024, 3, 5, 0, 0), false)});
    QCOMPARE(model.resetCount(), 1);
    QCOMPARE(model.entriesOn(QDate(2024, 3, 3)), QList<int>{1});
    QCOMPARE(model.entriesOn(QDate(2024, 3, 4)), (QList<int>{1, 0, 2}));  // all-day first, then by start
    QCOMPARE(model.entriesOn(QDate(2024, 3, 5)), QList<int>{1});  // ending at midnight stays on its day
    // Entries for the hour grid: the all-day span is left out although it covers this day.
    QCOMPARE(model.timedStartingOn(QDate(2024, 3, 4)), (QList<int>{0, 2}));
    // Row 9 lies past the three entries. The model answers with a default colour and an empty text
    // instead of reading beyond its list.
    QCOMPARE(model.data(model.index(9), CalendarEntryModel::ColorRole).value<QColor>(), QColor::fromRgba(0xFF1A73E8));
    QCOMPARE(model.data(model.index(9), Qt::DisplayRole).toString(), QString());
  }

  // The stored row starts on 4 March but the occurrence handed over is of 25 March. The period
  // must come from the occurrence, while the rule, guests and status come from the row in its
  // data.
  void eventPopupShowsTheTappedOccurrence() {
    CalendarEventRow e;
    e.title = QStringLiteral("Reunião");
    e.startTime = at(2024, 3, 4, 9);
    e.endTime = at(2024, 3, 4, 10);
    e.recurrenceRuleId = 1;
    e.recurrenceRule = RecurrenceRuleRow{RecurrenceFrequency::weekly, 2, {1}, std::nullopt, std::nullopt};
    e.status = QStringLiteral("tentative");
    // The first guest has an empty name and is shown by its address. The second has neither and is
    // left out, so the guests' text is the one address without a separator.
    CalendarAttendeeRow a, b;
    a.name = QString();
    a.email = QStringLiteral("x@example.com");
    b.name = QString();
    e.attendees = {a, b};
    UnifiedCalendarEvent occurrence = entry("Reunião", at(2024, 3, 25, 9), at(2024, 3, 25, 10), false);
    occurrence.data = QVariant::fromValue(e);
    const QList<DetailRow> rows = eventDetailRows(occurrence);
    // Period, repetition, guests and status. The row has no location or description, and a field
    // without a value gets no line.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).value, QStringLiteral("25/03/2024  ·  09:00 – 10:00"));
    QCOMPARE(rows.at(1).value, QStringLiteral("A cada 2 semanas"));
    QCOMPARE(rows.at(2).value, QStringLiteral("x@example.com"));
    QCOMPARE(rows.at(3).value, QStringLiteral("Tentativo"));
    CalendarCategoryRow pessoal;
    pessoal.id = 1;
    pessoal.name = QStringLiteral("Pessoal");
    QCOMPARE(eventCalendarName(occurrence, {pessoal}), QStringLiteral("Pessoal"));  // unknown category: the first
    QCOMPARE(eventCalendarName(occurrence, {}), QString());
  }

  void documentAndTransactionRows() {
    QList<CustomFieldRow> fields;
    // Fields are built through fromJson, so the test also depends on the JSON keys the row type
    // reads. The selection type matters for the relationship field and stays empty for the others.
    auto field = [&fields](qint64 id, const char* name, const char* type, const char* selection = "") {
      fields.append(CustomFieldRow::fromJson(
          QJsonObject{{"id", id}, {"name", name}, {"type", type}, {"selection_type", selection}}));
    };
    field(1, "Nome", "texto");
    field(2, "Foto", "imagem");
    field(3, "Valor", "valor");
    field(4, "Cliente", "relacionamento", "unica");
    field(5, "Vazio", "texto");
    UnifiedCalendarEvent doc = entry("ORC 0012", at(2024, 3, 4), at(2024, 3, 4, 23, 59), true);
    doc.source = CalendarEventSource::document;
    // Values and field ids are matched by position: "foto.png" belongs to field 2 and "77" to
    // field 4. The relationship stores an id as text, and relNames turns 77 into the name to show.
    doc.data = QVariantMap{{"fieldValues", QStringList{"Ana", "foto.png", "1234.5", "77", ""}},
                           {"fieldOrder", QVariantList{1, 2, 3, 4, 5}},
                           {"fields", QVariant::fromValue(fields)},
                           {"relNames", QVariantMap{{"77", "Cliente X"}}}};
    const QList<DetailRow> rows = documentDetailRows(doc);
    // Five fields give three rows: the image and the empty text are left out. The other three keep
    // the field order, so the amount is row 1 and the relationship row 2.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value, QStringLiteral("Ana"));
    QCOMPARE(rows.at(1).value, QStringLiteral("R$ 1.234,50"));
    QVERIFY(rows.at(1).emphasised);
    QCOMPARE(rows.at(2).value, QStringLiteral("Cliente X"));

    // The transaction has a due date and a release date but no payment date. The labels are
    // compared as a whole list, so an added row for a missing date or a changed order fails the
    // test.
    TransactionRow t;
    t.type = TransactionType::saida;
    t.amountCents = 5000;
    t.clientName = QStringLiteral("Fornecedor");
    t.dueDate = QDate(2024, 3, 10);
    t.releaseDate = QDate(2024, 3, 1);
    UnifiedCalendarEvent tx = entry("Fornecedor", at(2024, 3, 10), at(2024, 3, 10, 23, 59), true);
    tx.source = CalendarEventSource::transaction;
    tx.data = QVariant::fromValue(t);
    QStringList labels;
    for (const DetailRow& r : transactionDetailRows(tx)) labels << r.label;
    QCOMPARE(labels, (QStringList{"Registro", "Vencimento", "Lançamento"}));
  }
};

// Makes the main function that runs the slots. The .moc file has to be included below because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(CalendarLogicTest)
#include "calendar_logic_test.moc"
