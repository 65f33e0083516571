// Calendar merge benchmark: a workspace with 5,000 events (500 of them recurring) and 20,000
// income and expense transactions. Measures the calendar store's load for a month view (reads,
// series expansion, merged list) and counts its requests, beside a plain paged `select *` of the
// same event and transaction rows through the same client, the two reads in flight together as
// the store reads them, in the same run. Prints medians
// (the machine is shared).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "records_backend.h"
#include "services/calendar/calendar_service.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Fills a fresh workspace through the backend client, then times three things in turn: the store's
// load, a plain read of both tables, and a move of the visible month. Seeding order matters,
// because events carry the ids of recurrence rules that must already be stored. The store and the
// plain reads go through one client, whose request counter is reset before each timed read so that
// neither is charged for the other's requests. Timings are gathered per round and reduced to
// medians at the end.
constexpr int kEvents = 5000;
constexpr int kRecurring = 500;
constexpr int kTransactions = 20000;
constexpr int kRounds = 5;

// Sends the rows in slices of at most 1,000 and waits for each insert before starting the next, so
// 20,000 transactions take 20 requests. The last slice may be shorter, and an empty array sends
// nothing.
void insertInBatches(supabase::Client& client, const QString& table, const QJsonArray& rows) {
  for (qsizetype i = 0; i < rows.size(); i += 1000) {
    QJsonArray batch;
    for (qsizetype j = i; j < std::min(rows.size(), i + 1000); ++j) batch.append(rows.at(j));
    wait(client.from(table).insert(batch).execute());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << backend.missing << "\n";
    return 2;
  }
  auto client = makeClient(backend);
  const QString userId = signUpFresh(*client, freshEmail());
  const QString ws = createWorkspace(*client, userId, QStringLiteral("Agenda cheia"));

  // Rules: weekly on two days, daily every 3 days, monthly; all open-ended.
  QJsonArray rules;
  for (int i = 0; i < kRecurring; ++i) {
    // by_days starts as null and only the weekly case replaces it. Over 500 rules the modulo gives
    // 167 weekly, 167 daily and 166 monthly.
    QJsonObject r{{"workspace_id", ws}, {"interval", 1}, {"by_days", QJsonValue()}};
    switch (i % 3) {
      case 0:
        r.insert("frequency", "WEEKLY");
        // Gives pairs of neighbouring days from 1,2 up to 5,6; for i = 3 the pair is 4,5.
        r.insert("by_days", QJsonArray{1 + i % 5, 2 + i % 5});
        break;
      case 1:
        r.insert("frequency", "DAILY");
        r.insert("interval", 3);
        break;
      default:
        r.insert("frequency", "MONTHLY");
    }
    rules.append(r);
  }
  QList<qint64> ruleIds;
  // The insert asks for the new ids back, because the events below index ruleIds by position and
  // need all kRecurring of them.
  for (qsizetype i = 0; i < rules.size(); i += 250) {
    QJsonArray batch;
    for (qsizetype j = i; j < std::min(rules.size(), i + 250); ++j) batch.append(rules.at(j));
    for (const QJsonValue& r :
         wait(client->from("calendar_recurrence_rules").insert(batch).select("id").execute()).toArray())
      ruleIds << r.toObject().value("id").toInteger();
  }
  const QDateTime origin(QDate::currentDate().addYears(-1), QTime(8, 0));
  QJsonArray events;
  for (int i = 0; i < kEvents; ++i) {
    // One event every three hours, shifted by 0 to 90 minutes: i = 1 starts at 11:15 on the first
    // day. The 5,000 events span about 625 days, from a year ago to some 260 days ahead.
    const QDateTime start = origin.addSecs(qint64(i) * 3 * 3600 + (i % 7) * 900);
    QJsonObject e{{"workspace_id", ws},
                  {"title", QStringLiteral("Evento %1").arg(i)},
                  {"start_time", start.toUTC().toString(Qt::ISODate)},
                  {"end_time", start.addSecs(3600).toUTC().toString(Qt::ISODate)},
                  {"location", i % 4 ? QJsonValue() : QJsonValue("Sala 2")}};
    // The recurring events are the earliest ones, all starting within the first 63 days, so their
    // open-ended series began long before the month being shown.
    if (i < kRecurring) e.insert("recurrence_rule_id", ruleIds.at(i));
    events.append(e);
  }
  insertInBatches(*client, "calendar_events", events);
  QJsonArray txs;
  // Due dates run from 365 days back to 364 days ahead, which puts 27 or 28 transactions on each
  // day.
  for (int i = 0; i < kTransactions; ++i)
    txs.append(QJsonObject{{"workspace_id", ws},
                           {"type", i % 2 ? "entrada" : "saida"},
                           {"amount", 10 + i % 997},
                           {"description", QStringLiteral("Lançamento %1").arg(i)},
                           {"is_paid", i % 3 == 0},
                           {"due_date", QDate::currentDate().addDays(i % 730 - 365).toString(Qt::ISODate)}});
  insertInBatches(*client, "financial_transactions", txs);

  RequestCounter counter(client->network());
  CalendarService store(client.get(), nullptr);
  const QDate monthStart(QDate::currentDate().year(), QDate::currentDate().month(), 1);
  // The range is in place before the workspace is set. Its last day is found by stepping to the
  // next month and back one day, which suits months of any length.
  store.setVisibleRange(monthStart, monthStart.addMonths(1).addDays(-1));
  wait(store.setWorkspace(ws));  // warms up and makes "Pessoal"

  std::vector<double> storeMs, plainMs;
  int storeRequests = 0, plainRequests = 0;
  qsizetype entries = 0, plainRows = 0;
  for (int round = 0; round < kRounds; ++round) {
    counter.reset();
    QElapsedTimer t;
    t.start();
    wait(store.loadData());
    storeMs.push_back(t.nsecsElapsed() / 1e6);
    // Request and entry counts are overwritten each round, so the report shows the last round's
    // values beside median times.
    storeRequests = counter.count();
    entries = store.unifiedEvents().size();
    if (store.error()) {
      out << "load failed: " << *store.error() << "\n";
      return 1;
    }

    counter.reset();
    t.restart();
    // Both reads in flight together, as the store has them.
    auto eventsRead = client->from("calendar_events").select().eq("workspace_id", ws).selectAll();
    auto transactionsRead = client->from("financial_transactions").select().eq("workspace_id", ws).selectAll();
    // The second read is already under way while this one is awaited, so the elapsed time covers
    // the two overlapping, not their sum.
    const QJsonArray ev = wait(std::move(eventsRead));
    const QJsonArray tr = wait(std::move(transactionsRead));
    plainMs.push_back(t.nsecsElapsed() / 1e6);
    plainRequests = counter.count();
    plainRows = ev.size() + tr.size();
  }

  // Moving the page a year ahead re-expands the series from the rows in memory.
  std::vector<double> composeMs;
  for (int round = 0; round < kRounds; ++round) {
    // Even rounds go a year back and odd rounds a year ahead, so every call really changes the
    // range; repeating one month could measure a call with nothing to do.
    const QDate month = monthStart.addMonths(round % 2 ? 12 : -12);
    QElapsedTimer t;
    t.start();
    store.setVisibleRange(month, month.addMonths(1).addDays(-1));
    composeMs.push_back(t.nsecsElapsed() / 1e6);
  }

  const double s = bench::median(storeMs), p = bench::median(plainMs);
  out << "calendar_merge: " << kEvents << " events (" << kRecurring << " recurring), " << kTransactions
      << " transactions, month view; medians of " << kRounds << " rounds\n";
  out << QStringLiteral("  calendar store load:   %1 ms, %2 requests, %3 entries\n")
             .arg(s, 0, 'f', 1)
             .arg(storeRequests)
             .arg(entries);
  out << QStringLiteral("  plain paged select *, both together:  %1 ms, %2 requests, %3 rows\n")
             .arg(p, 0, 'f', 1)
             .arg(plainRequests)
             .arg(plainRows);
  out << QStringLiteral("  re-expansion after moving a year (no requests): %1 ms\n")
             .arg(bench::median(composeMs), 0, 'f', 1);
  // The ratio divides the two medians, so 300 ms against 200 ms prints 1.50x. The goals are only
  // printed: missing them does not change the exit code.
  out << QStringLiteral("  ratio %1x (goal <= 1.5x), extra requests %2 (goal <= 4)\n")
             .arg(s / p, 0, 'f', 2)
             .arg(storeRequests - plainRequests);
  return 0;
}
