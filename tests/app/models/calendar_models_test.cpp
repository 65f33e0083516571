// Calendar rows: reading, defaults, payloads and copies.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "models/model_error.h"
#include "models/rows/calendar.h"
#include "test_main.h"

using namespace brivanta;

namespace {
// Malformed JSON gives a null document, and its object() is empty, so a typo in a fixture shows up
// as defaults or a ModelError, not as a parse error.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(text).object(); }
}  // namespace

// Each slot builds a row, mostly through fromJson, and checks the fields or the payload it writes.
// Nothing is shared between slots, so they can run in any order. QtTest pairs a slot with the
// _data slot of the same name and runs it once per table row.
class CalendarModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void eventReadsWithDefaultsAndEmbeddedRows() {
    const auto e = CalendarEventRow::fromJson(obj(R"({
      "id": 9007199254740993, "workspace_id": "w", "title": "Reunião",
      "start_time": "2024-03-01T13:00:00Z", "end_time": "2024-03-01T14:00:00+00:00",
      "recurrence_rule_id": 4, "color_value": 4279923688,
      "calendar_recurrence_rules": {"id": 4, "frequency": "Weekly", "interval": null, "by_days": [1, 3.0]},
      "calendar_event_attendees": [{"name": "Ana"}, 7, {"email": "b@x.com", "status": "accepted"}, {"id": "x"}]
    })"));
    // This id is 2^53 + 1. Passing through a double would round it to 9007199254740992, so the
    // comparison holds only if the id stays a 64-bit integer.
    QCOMPARE(e.id, Q_INT64_C(9007199254740993));
    QCOMPARE(e.startTime, QDateTime(QDate(2024, 3, 1), QTime(13, 0), Qt::UTC));
    // QDateTime equality compares instants, so the line above would pass in any zone; this one
    // pins the conversion to local time.
    QCOMPARE(e.startTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(e.status, QStringLiteral("confirmed"));
    QCOMPARE(e.timezone, QStringLiteral("America/Sao_Paulo"));
    QCOMPARE(e.version, 1);
    // The update payload carries the version after the write: 1 was read, so 2 goes out.
    QCOMPARE(e.toUpdateJson().value("version").toInt(), 2);
    QVERIFY(e.isRecurring());
    QVERIFY(e.recurrenceRule);
    QCOMPARE(e.recurrenceRule->frequency, RecurrenceFrequency::weekly);
    // A null interval reads as 1, and the 3.0 in by_days below counts as the whole number 3.
    QCOMPARE(e.recurrenceRule->interval, 1);
    QCOMPARE(e.recurrenceRule->byDays, (QList<int>{1, 3}));
    QCOMPARE(e.attendees.size(), 2);  // the number and the row with a text id are skipped
    QCOMPARE(e.attendees[0].status, QStringLiteral("pending"));
    QCOMPARE(e.attendees[1].status, QStringLiteral("accepted"));
    // 4279923688 is 0xFF1A73E8, too large for a signed 32-bit int. The row's own colour wins over
    // the red passed in.
    QCOMPARE(e.effectiveColor(QColor(Qt::red)).rgba(), 0xFF1A73E8u);
  }

  void eventWithoutItsTimesIsRefused_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("null start") << QByteArray(R"({"start_time": null, "end_time": "2024-03-01T14:00:00Z"})");
    QTest::newRow("missing end") << QByteArray(R"({"start_time": "2024-03-01T14:00:00Z"})");
    QTest::newRow("unreadable") << QByteArray(R"({"start_time": "ontem", "end_time": "2024-03-01T14:00:00Z"})");
    // Both times are valid here, so the refusal comes from the title alone.
    QTest::newRow("title not text") << QByteArray(
        R"({"title": 3, "start_time": "2024-03-01T14:00:00Z", "end_time": "2024-03-01T14:00:00Z"})");
  }

  void eventWithoutItsTimesIsRefused() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(ModelError, CalendarEventRow::fromJson(QJsonDocument::fromJson(json).object()));
  }

  void eventPayloadsCarryEveryColumn() {
    CalendarEventRow e;
    e.workspaceId = "w";
    e.title = "T";
    e.startTime = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    e.endTime = e.startTime.addSecs(3600);
    e.version = 3;
    const QJsonObject insert = e.toInsertJson();
    QCOMPARE(insert.size(), 19);
    // A key that is absent gives Undefined, for which isNull() is false, so this proves that the
    // unset column is written as an explicit null.
    QVERIFY(insert.value("category_id").isNull());
    QVERIFY(insert.value("recurrence_date").isNull());
    QCOMPARE(insert.value("start_time").toString(), QStringLiteral("2024-03-01T10:00:00.000Z"));
    QVERIFY(!insert.contains("version"));
    QCOMPARE(e.toUpdateJson().value("version").toInt(), 4);
    // The final true clears the rule id and beats the 5 passed beside it; without the flag, as in
    // the last check, the 5 is kept.
    const auto copy = e.copyWith(QStringLiteral("w2"), {}, 5, true);
    QCOMPARE(copy.workspaceId, QStringLiteral("w2"));
    QVERIFY(!copy.recurrenceRuleId);
    QCOMPARE(e.copyWith({}, {}, 5).recurrenceRuleId, std::optional<qint64>(5));
  }

  void frequencyNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frequency");
    QTest::newRow("upper") << "WEEKLY" << int(RecurrenceFrequency::weekly);
    QTest::newRow("mixed") << "MoNtHlY" << int(RecurrenceFrequency::monthly);
    // Case is ignored, but a word outside the known set becomes none instead of raising an error.
    QTest::newRow("other") << "hourly" << int(RecurrenceFrequency::none);
    QTest::newRow("empty") << "" << int(RecurrenceFrequency::none);
  }

  void frequencyNames() {
    QFETCH(QString, text);
    QFETCH(int, frequency);
    QCOMPARE(int(RecurrenceFrequencyColumn::fromDb(text)), frequency);
    QCOMPARE(int(RecurrenceFrequencyColumn::fromDb(std::nullopt)), int(RecurrenceFrequency::none));
  }

  void rulePayloads() {
    RecurrenceRuleRow r;
    r.frequency = RecurrenceFrequency::monthly;
    QCOMPARE(RecurrenceFrequencyColumn::dbValue(r.frequency), std::optional<QString>("MONTHLY"));
    QVERIFY(!RecurrenceFrequencyColumn::dbValue(RecurrenceFrequency::none));
    const QJsonObject insert = r.toInsertJson("w");
    QVERIFY(insert.value("by_days").isNull());
    // An insert leaves out an unset count and until, while the update below names both as null.
    QVERIFY(!insert.contains("count") && !insert.contains("until"));
    const QJsonObject update = r.toUpdateJson();
    QCOMPARE(update.size(), 5);
    QVERIFY(update.value("count").isNull() && update.value("until").isNull());
    r.byDays = {1, 3};
    QCOMPARE(r.toInsertJson("w").value("by_days").toArray(), (QJsonArray{1, 3}));
    r.interval = 0;
    QVERIFY(!r.isWritable());
  }

  void guestPayloadHoldsOnlyWhatIsSet() {
    CalendarAttendeeRow a;
    // The whole object is compared, so one extra key, even a null one, would fail the test.
    QCOMPARE(a.toInsertJson(7), (QJsonObject{{"event_id", 7}, {"status", "pending"}}));
    a.email = "a@b.c";
    QCOMPARE(a.toInsertJson(7).value("email").toString(), QStringLiteral("a@b.c"));
  }

  void categoryAndSourceDefaults() {
    const auto c = CalendarCategoryRow::fromJson(obj(R"({"id": 1, "name": "Pessoal"})"));
    QCOMPARE(c.colorValue, 0xFF1A73E8u);
    QVERIFY(c.isVisible);
    // An empty first argument keeps the current value, so visibility is changed on its own.
    QCOMPARE(c.copyWith({}, false).isVisible, false);
    const auto s = EntityCalendarSourceRow::fromJson(obj(R"({"id": 2, "template_id": 3, "date_field_id": 4})"));
    QCOMPARE(s.colorValue, 0xFF9334E6u);
    QVERIFY(s.isVisible);
    QVERIFY(!s.isAnnual());
    QCOMPARE(s.toInsertJson().size(), 9);
    QCOMPARE(s.copyWith(0xFF000000u).color(), QColor(Qt::black));
    QVERIFY_THROWS_EXCEPTION(ModelError, EntityCalendarSourceRow::fromJson(obj(R"({"is_visible": "sim"})")));
  }
};

// Q_OBJECT sits in a .cpp file here, so the moc output has to be included after the class; without
// it the meta-object code is missing at link time.
BRIVANTA_TEST_GUILESS_MAIN(CalendarModelsTest)
#include "calendar_models_test.moc"
