// What the start screen computes from its rows: greetings, compact money, ages, labels, the
// agenda's order and periods, record dates, client slots and the pending-payment lists.
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include "screens/dashboard/dashboard_logic.h"

using namespace brivanta;
using namespace brivanta::dashboard;

namespace {

// Sets only the fields the sorting, splitting and totals look at. Everything else keeps the row's
// defaults, so tests that need a description, a client name or the paid flag set it on the result.
TransactionRow tx(qint64 id, QDate due, qint64 cents, TransactionType type = TransactionType::saida) {
  TransactionRow t;
  t.id = id;
  t.dueDate = due;
  t.amountCents = cents;
  t.type = type;
  return t;
}

// A local QDateTime is written without a zone suffix, so the start text reads back as the same
// wall-clock hour on whatever machine runs the test.
AgendaItem timed(const QString& id, const QDateTime& local) {
  AgendaItem item;
  item.id = id;
  item.startTime = local.toString(Qt::ISODateWithMs);
  return item;
}

// Reduces a list to its ids, so one comparison checks membership and order together.
QStringList ids(const QList<AgendaItem>& items) {
  QStringList out;
  for (const AgendaItem& i : items) out << i.id;
  return out;
}

// Row ids come out as bare numbers, while agenda items made from rows carry a tx_ prefix: "2" is a
// payment row and "tx_2" is the item built from it.
QStringList ids(const QList<TransactionRow>& list) {
  QStringList out;
  for (const TransactionRow& t : list) out << QString::number(t.id);
  return out;
}

// Builds one custom field as the row codec receives it. An absent selection or reference leaves
// its key out of the object altogether instead of storing a null.
QJsonObject field(qint64 id, const char* type, const char* selection = nullptr, std::optional<qint64> ref = {},
                  bool identifier = false) {
  QJsonObject f{{"id", id}, {"type", type}, {"is_identifier", identifier}};
  if (selection) f["selection_type"] = selection;
  if (ref) f["referenced_entity_id"] = *ref;
  return f;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the table for the slot
// of the same name. Columns are looked up by name at run time, so a renamed or retyped column must
// be changed in the matching QFETCH too.
class DashboardLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows sit on both sides of each change: 12 already belongs to the afternoon and 18 to the
  // night, while midnight counts as morning.
  void greetingByHour_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("expected");
    QTest::newRow("midnight") << 0 << "Bom dia";
    QTest::newRow("11h") << 11 << "Bom dia";
    QTest::newRow("12h") << 12 << "Boa tarde";
    QTest::newRow("17h") << 17 << "Boa tarde";
    QTest::newRow("18h") << 18 << "Boa noite";
    QTest::newRow("23h") << 23 << "Boa noite";
  }
  void greetingByHour() {
    QFETCH(int, hour);
    QFETCH(QString, expected);
    QCOMPARE(greeting(hour), expected);
  }

  void firstNameOfFullName() {
    QCOMPARE(firstName("Ana Maria Lima"), "Ana");
    QCOMPARE(firstName(""), "");
    QCOMPARE(firstName("Bia"), "Bia");
  }

  // Amounts go in as cents and come out with at most three significant digits, trailing zeros
  // dropped. For example 123400 cents is 1.234 reais, or 1,234 mil, which shows as 1,23 mil.
  void compactMoneyTexts_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("expected");
    // The expected texts need U+00A0 between symbol, figure and scale. An ordinary space looks the
    // same in a failure message but compares as different.
    const QString nb = QString(QChar(0x00A0));
    QTest::newRow("zero") << qint64(0) << "R$" + nb + "0";
    QTest::newRow("12,5") << qint64(1250) << "R$" + nb + "12,5";
    QTest::newRow("999") << qint64(99900) << "R$" + nb + "999";
    // The scale has to be settled after rounding: 999,95 rounds to 1000 at three digits, which
    // must then move up and read 1 mil.
    QTest::newRow("999,95 rounds to the next scale") << qint64(99995) << "R$" + nb + "1" + nb + "mil";
    QTest::newRow("1.234") << qint64(123400) << "R$" + nb + "1,23" + nb + "mil";
    // The same carry one scale higher: 999,95 mil rounds to 1000 mil and so becomes 1 mi.
    QTest::newRow("999.950 is never 1000 mil") << qint64(99995000) << "R$" + nb + "1" + nb + "mi";
    QTest::newRow("12.345.678") << qint64(1234567800) << "R$" + nb + "12,3" + nb + "mi";
    QTest::newRow("2,5 bi") << qint64(250000000000) << "R$" + nb + "2,5" + nb + "bi";
    // The sign goes before the currency symbol, and the size is scaled as for the positive amount.
    QTest::newRow("negative") << qint64(-123400) << "-R$" + nb + "1,23" + nb + "mil";
    QTest::newRow("cents") << qint64(5) << "R$" + nb + "0,05";
  }
  void compactMoneyTexts() {
    QFETCH(qint64, cents);
    QFETCH(QString, expected);
    QCOMPARE(compactMoney(cents), expected);
  }

  // Unlike the compact form, this one keeps both cent digits and the thousands point: 123456 cents
  // is 1.234,56.
  void fullMoneyHasNoBreakSpace() { QCOMPARE(fullMoney(123456), QString("R$") + QChar(0x00A0) + "1.234,56"); }

  // Ages are cut down to whole units, not rounded: 23h59 is still 23h, and 30 seconds is 0min. The
  // unit changes exactly at 60 minutes and at 24 hours.
  void ages_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("30 s") << qint64(30) << "há 0min";
    QTest::newRow("59 min") << qint64(59 * 60) << "há 59min";
    QTest::newRow("60 min") << qint64(60 * 60) << "há 1h";
    QTest::newRow("23h59") << qint64(23 * 3600 + 59 * 60) << "há 23h";
    QTest::newRow("24 h") << qint64(24 * 3600) << "há 1d";
    // A negative age puts the moment two minutes after now, which gives a fixed word instead of a
    // negative count.
    QTest::newRow("future") << qint64(-120) << "agora";
  }
  void ages() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    // Both moments derive from this fixed instant, so no row depends on the clock of the machine.
    const QDateTime now(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);
    QCOMPARE(timeAgo(now.addSecs(-secondsAgo), now), expected);
  }
  // A time can be missing in two ways, as an empty optional or as an invalid QDateTime, and both
  // must give empty text.
  void agesOfMissingTimes() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QCOMPARE(timeAgo(std::nullopt, now), "");
    QCOMPARE(timeAgo(QDateTime(), now), "");
  }

  // The label joins a prefix and a number padded to four digits with a name. The first row carries
  // both a client and the value "x", which shows that the client wins over the first field value.
  void labels_data() {
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("expected");
    const QJsonObject orc{{"name", "Orçamento"}, {"sigla", "ORC"}};
    QTest::newRow("prefix, number and client")
        << QJsonObject{{"id", 1}, {"document_number", 7}, {"custom_entities", orc}, {"field_values", QJsonArray{"x"}}}
        << "Cliente A"
        << "ORC-0007 — Cliente A";
    QTest::newRow("prefix, number and first value") << QJsonObject{{"id", 1},
                                                                   {"document_number", 7},
                                                                   {"custom_entities", orc},
                                                                   {"field_values", QJsonArray{"Reforma"}}}
                                                    << ""
                                                    << "ORC-0007 — Reforma";
    // An empty first value counts as no value, so no dash is left hanging after the number.
    QTest::newRow("prefix and number alone")
        << QJsonObject{{"id", 1}, {"document_number", 7}, {"custom_entities", orc}, {"field_values", QJsonArray{""}}}
        << ""
        << "ORC-0007";
    // With no sigla the type's name takes its place as the prefix.
    QTest::newRow("type without prefix") << QJsonObject{{"id", 1},
                                                        {"document_number", 7},
                                                        {"custom_entities", QJsonObject{{"name", "Pedido"}}}}
                                         << "Cliente B"
                                         << "Pedido-0007 — Cliente B";
    QTest::newRow("nothing at all") << QJsonObject{{"id", 1}} << ""
                                    << "Sem identificação";
    // The prefix is used only together with a number. Here the type has ORC but the record has no
    // number, so the value stands alone.
    QTest::newRow("first value without number")
        << QJsonObject{{"id", 1}, {"custom_entities", orc}, {"field_values", QJsonArray{"Item"}}} << ""
        << "Item";
  }
  void labels() {
    QFETCH(QJsonObject, row);
    QFETCH(QString, client);
    QFETCH(QString, expected);
    QHash<qint64, QString> clients;
    // The map is keyed by record id, and the rows that name a client have id 1. An empty client
    // column leaves the map empty, so the label has to fall back.
    if (!client.isEmpty()) clients.insert(1, client);
    // Built by the row codec, as the dashboard reads them.
    QCOMPARE(instanceLabel(EntityInstanceRow::fromJson(row), clients), expected);
  }
  void typeNameFallsBackToDash() {
    QCOMPARE(instanceTypeName(EntityInstanceRow::fromJson(QJsonObject{{"id", 1}})), "—");
    QCOMPARE(instanceTypeName(
                 EntityInstanceRow::fromJson(QJsonObject{{"custom_entities", QJsonObject{{"name", "Pedido"}}}})),
             "Pedido");
  }

  // The percentage counts the steps already passed, not the current one: index 1 of 3 is step 2 at
  // 33 percent. Only the completed flag brings the last step to 100.
  void workflowSteps_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("percent");
    QTest::newRow("first of three") << 3 << 0 << false << 1 << 0;
    QTest::newRow("second of three") << 3 << 1 << false << 2 << 33;
    QTest::newRow("last of four, open") << 4 << 3 << false << 4 << 75;
    QTest::newRow("last of four, concluded") << 4 << 3 << true << 4 << 100;
    // An index past the end is held at the last step, so 9 becomes 2 of 3. Two thirds gives 67,
    // which also pins rounding over truncation.
    QTest::newRow("beyond the last") << 3 << 9 << false << 3 << 67;
    QTest::newRow("no workflow") << -1 << 0 << false << 0 << 0;
    QTest::newRow("no steps") << 0 << 0 << false << 0 << 0;
  }
  void workflowSteps() {
    QFETCH(int, steps);
    QFETCH(int, index);
    QFETCH(bool, completed);
    QFETCH(int, step);
    QFETCH(int, percent);
    WorkflowExecutionRow run;
    run.currentStepIndex = index;
    run.isCompleted = completed;
    // A negative count leaves run.workflow unset, while 0 sets a workflow whose step list is
    // empty. Both have to give step 0 and 0 percent.
    if (steps >= 0) {
      WorkflowRow w;
      for (int i = 0; i < steps; ++i) w.steps << WorkflowStepRow{};
      run.workflow = w;
    }
    const WorkflowProgress p = workflowProgress(run);
    QCOMPARE(p.step, step);
    QCOMPARE(p.percent, percent);
  }

  // Each boundary minute belongs to the later period: 11:59 is morning, 12:00 is afternoon.
  void periods_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("period");
    QTest::newRow("11:59") << QTime(11, 59) << "morning";
    QTest::newRow("12:00") << QTime(12, 0) << "afternoon";
    QTest::newRow("17:59") << QTime(17, 59) << "afternoon";
    QTest::newRow("18:00") << QTime(18, 0) << "evening";
  }
  void periods() {
    QFETCH(QTime, time);
    QFETCH(QString, period);
    QCOMPARE(getPeriod(timed("e", QDateTime(QDate(2026, 3, 9), time))), period);
  }
  void untimedItemsAreAllDayAndFirst() {
    // This item has a readable 08:00 start, so it proves that the all-day flag overrides the clock
    // time.
    AgendaItem allDay = timed("allday", QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    allDay.isAllDay = true;
    const AgendaItem nine = timed("nine", QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    const AgendaItem seven = timed("seven", QDateTime(QDate(2026, 3, 9), QTime(7, 0)));
    const AgendaItem payment = txToEvent(tx(4, QDate(2026, 3, 9), 1000));
    // A start text that cannot be parsed must not drop the item; it is listed among the all-day
    // ones.
    AgendaItem unreadable;
    unreadable.id = "bad";
    unreadable.startTime = QString("sem data");
    QCOMPARE(getPeriod(allDay), "allday");
    QCOMPARE(getPeriod(payment), "allday");
    QCOMPARE(getPeriod(unreadable), "allday");
    // The three untimed items keep the order in which they were passed, and the timed ones follow
    // by hour, so seven comes before nine although it was passed after it.
    QCOMPARE(ids(sortEvents({nine, allDay, seven, payment, unreadable})),
             (QStringList{"allday", "tx_4", "bad", "seven", "nine"}));
  }
  void utcStartsShowInLocalTime() {
    // A stored UTC instant is placed by its local hour.
    const QDateTime local(QDate(2026, 3, 9), QTime(9, 30));
    AgendaItem item;
    // The text now ends in Z and may name another hour: at three hours behind UTC, 09:30 is stored
    // as 12:30Z and must be turned back.
    item.startTime = local.toUTC().toString(Qt::ISODateWithMs);
    QCOMPARE(clockTime(item)->time(), QTime(9, 30));
  }

  // The title is taken from the client name, then the description, then the fixed word
  // "Vencimento". The steps below set and clear those fields to reach each case in turn.
  void paymentItems() {
    TransactionRow t = tx(9, QDate(2026, 3, 10), 150000, TransactionType::entrada);
    t.description = "Aluguel";
    AgendaItem item = txToEvent(t);
    QCOMPARE(item.id, "tx_9");
    QCOMPARE(*item.title, "Aluguel");
    QVERIFY(item.isIncome && item.isFinancial && item.isAllDay);
    // The description is still set here, so the new title shows that the client name takes
    // precedence.
    t.clientName = "Cliente X";
    QCOMPARE(*txToEvent(t).title, "Cliente X");
    t.clientName.reset();
    t.description.reset();
    QCOMPARE(*txToEvent(t).title, "Vencimento");
  }

  // The rows lie around each limit: day 7 is still upcoming, while day 8 appears in no list.
  // Tomorrow's agenda takes day 1 and the week starts at day 2, so a payment is not shown twice.
  void agendasSplitPaymentsByDay() {
    const QDate today(2026, 3, 9);
    const PendingLists lists =
        splitPending({tx(1, today.addDays(-1), 100), tx(2, today, 100), tx(3, today.addDays(1), 100),
                      tx(4, today.addDays(2), 100), tx(5, today.addDays(7), 100), tx(6, today.addDays(8), 100)},
                     today);
    QCOMPARE(ids(lists.overdue), QStringList{"1"});
    QCOMPARE(ids(lists.dueToday), QStringList{"2"});
    QCOMPARE(ids(lists.upcoming), (QStringList{"3", "4", "5"}));
    QCOMPARE(ids(todayAgenda({}, lists.dueToday)), QStringList{"tx_2"});
    QCOMPARE(ids(tomorrowAgenda({}, lists.upcoming, today)), QStringList{"tx_3"});
    QCOMPARE(ids(weekAgenda({}, lists.upcoming, today)), (QStringList{"tx_4", "tx_5"}));
  }
  // Each list has its own order: due today by largest amount, overdue by oldest date, upcoming by
  // nearest date. The input order is reversed in each group so that an unsorted result would fail.
  void pendingOrder() {
    const QDate today(2026, 3, 9);
    const PendingLists lists =
        splitPending({tx(1, today, 500), tx(2, today, 900), tx(3, today.addDays(-2), 1), tx(4, today.addDays(-5), 1),
                      tx(5, today.addDays(3), 1), tx(6, today.addDays(1), 1)},
                     today);
    QCOMPARE(ids(lists.dueToday), (QStringList{"2", "1"}));
    QCOMPARE(ids(lists.overdue), (QStringList{"4", "3"}));
    QCOMPARE(ids(lists.upcoming), (QStringList{"6", "5"}));
  }

  // The steps build on each other: each one works on the lists the previous call left behind, so
  // they cannot be reordered alone.
  void replacingATransaction() {
    const QDate today(2026, 3, 9);
    QList<TransactionRow> due{tx(1, today, 900), tx(2, today, 500)};
    QList<TransactionRow> overdue{tx(3, today.addDays(-3), 100), tx(4, today.addDays(-1), 100)};
    // Paid: gone from both lists.
    TransactionRow paid = overdue.first();
    paid.isPaid = true;
    replaceTransaction(due, overdue, paid, today);
    QCOMPARE(ids(overdue), QStringList{"4"});
    // Still pending with a new amount: back in its sorted place.
    TransactionRow bigger = due.last();
    // Row 2 rises from 500 to 2000 cents and so passes row 1 with 900. It must also replace its
    // old entry instead of appearing twice.
    bigger.amountCents = 2000;
    replaceTransaction(due, overdue, bigger, today);
    QCOMPARE(ids(due), (QStringList{"2", "1"}));
    // Moved to a later day: in neither list.
    TransactionRow later = due.first();
    later.dueDate = today.addDays(3);
    replaceTransaction(due, overdue, later, today);
    QCOMPARE(ids(due), QStringList{"1"});
    // What remains is row 1 with 900 cents and row 4 with 100, so the total is 1000.
    QCOMPARE(totalCents(due) + totalCents(overdue), qint64(1000));
  }

  // An invalid QDate in the expected column means that the text gives no date. Slashed dates are
  // read day first, so 05/03 is 5 March, and impossible days are refused instead of rolling into
  // the next month.
  void recordDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("day/month/year") << "05/03/2026" << QDate(2026, 3, 5);
    QTest::newRow("ISO date") << "2026-03-05" << QDate(2026, 3, 5);
    QTest::newRow("ISO local date-time") << "2026-03-05T00:00:00.000" << QDate(2026, 3, 5);
    QTest::newRow("31 February is skipped") << "31/02/2026" << QDate();
    QTest::newRow("neither") << "amanhã" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("blanks around") << " 05/03/2026 " << QDate(2026, 3, 5);
    QTest::newRow("30 February in ISO") << "2026-02-30" << QDate();
    QTest::newRow("leap day") << "29/02/2024" << QDate(2024, 2, 29);
    QTest::newRow("day and month of one digit") << "5/3/2026" << QDate(2026, 3, 5);
    // West of Greenwich, 23:30 local is already 6 March in UTC. The record belongs to the local
    // day, so cutting the date from the text would be a day late.
    QTest::newRow("zoned moment, local day")
        << QDateTime(QDate(2026, 3, 5), QTime(23, 30)).toUTC().toString(Qt::ISODateWithMs) << QDate(2026, 3, 5);
  }
  void recordDates() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto date = readRecordDate(text);
    QCOMPARE(date.value_or(QDate()), expected);
  }

  // Without a number the prefix is ignored and the record id is shown after a hash. With a number
  // but an empty prefix, DOC stands in.
  void recordLabels() {
    QCOMPARE(agendaRecordLabel("OS", QString("7"), 55), "OS-0007");
    QCOMPARE(agendaRecordLabel("OS", std::nullopt, 55), "#55");
    QCOMPARE(agendaRecordLabel("", QString("7"), 55), "DOC-0007");
  }

  void ptBrDates() {
    const QDate monday(2026, 3, 9);
    QCOMPARE(weekBadgeDay(monday), "SEG");
    const QString subtitle = capitalised(ptDate(monday, "ddd, d 'de' MMM"));
    // Only the start and the middle are checked, so punctuation that the locale data may put after
    // a short day or month name does not matter.
    QVERIFY2(subtitle.startsWith("Seg") && subtitle.contains("9 de mar"), qPrintable(subtitle));
    QVERIFY(capitalised(ptDate(monday, "dddd")).startsWith("Segunda"));
  }

  void clientFields() {
    // These are ids of entity types: 500 is stockable and 600 is a client type. The 700 and 800
    // used below are in neither set.
    const QSet<qint64> stock{500}, clients{600};
    // An identifier text field wins and is read as the name itself.
    QJsonObject withIdentifier{{"custom_fields", QJsonArray{field(12, "texto", nullptr, {}, true),
                                                            field(11, "relacionamento", "unica", 600)}}};
    auto f = documentClientField(CustomEntityRow::fromJson(withIdentifier), stock, clients);
    QVERIFY(f);
    QCOMPARE(f->fieldId, qint64(12));
    // Slots count from 0 in order of field id, not in array order: 11 takes slot 0 and 12 takes
    // slot 1, though 12 is listed first.
    QCOMPARE(f->slot, 1);
    QVERIFY(!f->relationship);
    // Without one: the single relationship to the client type before any other.
    QJsonObject relation{{"custom_fields", QJsonArray{field(20, "relacionamento", "unica", 700),
                                                      field(30, "relacionamento", "unica", 600)}}};
    f = documentClientField(CustomEntityRow::fromJson(relation), stock, clients);
    // Field 20 has the lower id but points to type 700, so field 30, which links to the client
    // type, is preferred.
    QCOMPARE(f->fieldId, qint64(30));
    QVERIFY(f->relationship);
    // A stockable list with a lower id holds no slot: the client reads one slot earlier.
    QJsonObject shifted{{"custom_fields", QJsonArray{field(5, "relacionamento", "multipla", 500), field(8, "texto"),
                                                     field(9, "relacionamento", "unica", 600)}}};
    f = documentClientField(CustomEntityRow::fromJson(shifted), stock, clients);
    QCOMPARE(f->fieldId, qint64(9));
    // Field 5 is skipped in the count, so field 8 takes slot 0 and field 9 takes slot 1. Counting
    // it would read the value one place too far.
    QCOMPARE(f->slot, 1);
    // Any single relationship when none links to a client type; none at all gives nothing.
    QJsonObject other{{"custom_fields", QJsonArray{field(3, "relacionamento", "unica", 800)}}};
    QCOMPARE(documentClientField(CustomEntityRow::fromJson(other), stock, clients)->fieldId, qint64(3));
    QVERIFY(!documentClientField(
        CustomEntityRow::fromJson(QJsonObject{{"custom_fields", QJsonArray{field(3, "texto")}}}), stock, clients));
  }

  // The last separator's role depends on what follows it: a lone point before two digits is
  // decimal, before three digits it marks thousands. Zero is refused just like unreadable text.
  void quickAmounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");  // -1: refused
    QTest::newRow("comma decimal") << "7,50" << qint64(750);
    QTest::newRow("point decimal") << "7.50" << qint64(750);
    QTest::newRow("thousands and comma") << "1.234,56" << qint64(123456);
    QTest::newRow("plain") << "1234,56" << qint64(123456);
    QTest::newRow("lone thousands point") << "3.000" << qint64(300000);
    QTest::newRow("only a comma") << "," << qint64(-1);
    QTest::newRow("two commas") << "1,2,3" << qint64(-1);
    QTest::newRow("zero") << "0,00" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
  }
  void quickAmounts() {
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    const auto read = quickAmountCents(text);
    // An empty result is turned into -1, which no accepting row expects, so one comparison covers
    // both outcomes.
    QCOMPARE(read.value_or(-1), cents);
  }

  // The last argument lets an end that is earlier than the start move to the next day. For an
  // all-day event the given times are ignored, even when they run backwards as here.
  void quickEventTimesOfTheForm() {
    const QDate day(2026, 3, 5);
    QuickEventTimes t = quickEventTimes(day, true, QTime(15, 0), QTime(14, 0), false);
    QCOMPARE(t.start, QDateTime(day, QTime(0, 0)));
    QCOMPARE(t.end, QDateTime(day, QTime(23, 59)));
    // Opened at 23:40: the default end is 00:40 the next day.
    t = quickEventTimes(day, false, QTime(23, 40, 12), QTime(0, 40), true);
    // The 12 seconds of the opening time are dropped, so the start falls on a whole minute.
    QCOMPARE(t.start, QDateTime(day, QTime(23, 40)));
    QCOMPARE(t.end, QDateTime(day.addDays(1), QTime(0, 40)));
    // Without that permission the end stays on the same day and comes back before the start,
    // neither swapped nor moved.
    QVERIFY(quickEventTimes(day, false, QTime(15, 0), QTime(14, 0), false).end <
            quickEventTimes(day, false, QTime(15, 0), QTime(14, 0), false).start);
  }
};

QTEST_MAIN(DashboardLogicTest)
#include "logic_test.moc"
