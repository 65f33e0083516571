// What the money screens keep between visits against the changes the realtime sync reports:
// each change drops what it touches (where its row was among the months kept, and where it
// went), and everything from the earliest month touched on, since later figures count it.
#include <QtTest>

#include <supabase/realtime.h>

#include <functional>

#include "services/finance/finance_store.h"
#include "services/backend/realtime_sync_service.h"
#include "test_main.h"
#include "utils/clock.h"

using namespace brivanta;

// Lets a test table hold a function as a column and QFETCH read it back. It has to stand outside
// any namespace, so it spells out the type that Change names further down.
Q_DECLARE_METATYPE(std::function<void(brivanta::RealtimeSyncService&)>)

namespace {

using Change = std::function<void(RealtimeSyncService&)>;

const QString kWs = QStringLiteral("ws-1");
const QString kTx = QStringLiteral("financial_transactions");

// Month keys are plain ints that run on by one within a year, which keptMonths relies on to turn
// them back into 1 to 5.
int key(int month) { return FinanceStore::monthKey(2026, month); }

// January to May 2026, one row each (id 100 + month); April's names the client record 77.
void fill(FinanceStore& store) {
  // One epoch serves all the puts, since storing a read does not make the others stale. The sync
  // must already follow kWs when this runs, or the store ignores every put.
  const quint64 epoch = store.epoch();
  for (int month = 1; month <= 5; ++month) {
    TransactionRow row;
    row.id = 100 + month;
    row.dueDate = QDate(2026, month, 10);
    if (month == 4) row.clientInstanceId = 77;
    store.putMonth(kWs, key(month), FinanceStore::Month{{row}, {}}, epoch);
  }
  store.putAccounts(kWs, {AccountRow{}}, epoch);
  store.putBalances(kWs, {{1, 5000}}, epoch);
  store.putYear(kWs, 2025, {}, epoch);
  store.putYear(kWs, 2026, {}, epoch);
}

// oldId 0 means no old record, as for an insert. Otherwise the old record holds the id alone, so
// the store can learn where a row was only from the rows it keeps.
supabase::PostgresChange change(supabase::ChangeEvent event, QJsonObject newRecord, qint64 oldId = 0) {
  supabase::PostgresChange c;
  c.eventType = event;
  c.newRecord = std::move(newRecord);
  if (oldId) c.oldRecord = {{"id", oldId}};
  return c;
}

// Maps keys back to month numbers, in the order the store lists them.
QList<int> keptMonths(const FinanceStore& store) {
  QList<int> months;
  for (int k : store.monthKeys(kWs)) months << k - key(1) + 1;
  return months;
}

// Looks only at the two years that fill stores.
QList<int> keptYears(const FinanceStore& store) {
  QList<int> years;
  for (int y : {2025, 2026})
    if (store.year(kWs, y)) years << y;
  return years;
}

}  // namespace

// Each test puts a store over a sync that has no client, follows a workspace, and feeds changes in
// through handleRemoteChange, for the realtime feed, or markLocalWrite, for the app's own writes.
// The store is checked straight after the call, with no event loop in between, so it must drop
// things synchronously.
class FinanceStoreTest : public QObject {
  Q_OBJECT

  ManualClock m_clock;

  void followed(RealtimeSyncService& sync, const QString& ws = kWs) {
    // With no client, start logs this warning but still sets the workspace, which is all the store
    // needs. Qt Test fails a test whose expected message never comes, so each call must really
    // start the sync.
    QTest::ignoreMessage(QtWarningMsg, "falha ao iniciar realtime: sem cliente do backend");
    sync.start(ws);
  }

 private slots:
  // The columns after apply are what should remain: the months, whether balances are kept, the
  // years, and whether accounts are kept. The values of each row follow that order.
  void aChangeDropsWhatItTouches_data() {
    QTest::addColumn<Change>("apply");
    QTest::addColumn<QList<int>>("months");
    QTest::addColumn<bool>("balances");
    QTest::addColumn<QList<int>>("years");
    QTest::addColumn<bool>("accounts");
    using supabase::ChangeEvent;
    const QList<int> all{1, 2, 3, 4, 5};
    const QList<int> bothYears{2025, 2026};

    // March to May go, and so do the balances and 2026, which count the new row. January, February
    // and 2025 end before it, and the account list does not depend on transactions.
    QTest::newRow("another member's insert in March")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Insert, {{"id", 900}, {"due_date", "2026-03-02"}}));
           })
        << QList<int>{1, 2} << false << QList<int>{2025} << true;
    // The row sat in April and now counts in February by its payment date. The earlier of the two
    // decides, so only January stays.
    QTest::newRow("April's row paid in February")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Update,
                                              {{"id", 104},
                                               {"due_date", "2026-04-10"},
                                               {"is_paid", true},
                                               {"payment_date", "2026-02-03"}},
                                              104));
           })
        << QList<int>{1} << false << QList<int>{2025} << true;
    // A delete brings only the id. The store finds 105 among May's kept rows and drops from there.
    QTest::newRow("May's row deleted")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Delete, {}, 105));
           })
        << QList<int>{1, 2, 3, 4} << false << QList<int>{2025} << true;
    // The new date says May, but 555 is in no kept month, so the month it left is unknown and
    // could be earlier than all of them. Even 2025 goes.
    QTest::newRow("a row of no kept month moved")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Update, {{"id", 555}, {"due_date", "2026-05-01"}}, 555));
           })
        << QList<int>{} << false << QList<int>{} << true;
    // The record shows a May date, but a change that carries errors may be incomplete, so its date
    // is not used and every month and year goes.
    QTest::newRow("an insert the feed cut short")
        << Change([](RealtimeSyncService& s) {
             supabase::PostgresChange c = change(ChangeEvent::Insert, {{"id", 902}, {"due_date", "2026-05-02"}});
             c.errors = QJsonArray{"Error 413: Payload Too Large"};
             s.handleRemoteChange(kTx, c);
           })
        << QList<int>{} << false << QList<int>{} << true;
    QTest::newRow("a change whose row is unknown")
        << Change([](RealtimeSyncService& s) { s.handleRemoteChange(kTx); }) << QList<int>{} << false << QList<int>{}
        << true;
    // A local mark gives only ids. 103 is among March's kept rows, so March is the earliest month
    // touched.
    QTest::newRow("an own edit of March's row, marked before it is sent")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite(kTx, {103}); }) << QList<int>{1, 2} << false
        << QList<int>{2025} << true;
    // 901 is in no kept month and a mark has no date, so the store cannot tell where the row
    // landed and drops as for an unknown row.
    QTest::newRow("an own insert, marked once stored")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite(kTx, {901}); }) << QList<int>{} << false
        << QList<int>{} << true;
    // A rename changes what April's row shows but no amount. Only April goes, and May stays,
    // unlike after a transaction change, which carries into later figures.
    QTest::newRow("the client record of April's row renamed")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("entity_instances", change(ChangeEvent::Update, {{"id", 77}}, 77));
           })
        << QList<int>{1, 2, 3, 5} << true << bothYears << true;
    QTest::newRow("another record saved")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("entity_instances", change(ChangeEvent::Update, {{"id", 78}}, 78));
           })
        << all << true << bothYears << true;
    // The only row here that also drops the account list. Balances start from the accounts, so
    // every figure goes with it.
    QTest::newRow("an own account written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_accounts", {1}); }) << QList<int>{}
        << false << QList<int>{} << false;
    // No kept row can name a category that has just been created, so the months stay. The years go
    // all the same.
    QTest::newRow("categories seeded: their inserts echoed")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("financial_categories", change(ChangeEvent::Insert, {{"id", 3}}));
             s.handleRemoteChange("financial_subcategories", change(ChangeEvent::Insert, {{"id", 4}}));
           })
        << all << true << QList<int>{} << true;
    // An update may rename something that kept rows show, so the months go too. Balances do not
    // depend on names.
    QTest::newRow("another member's subcategory renamed")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("financial_subcategories", change(ChangeEvent::Update, {{"id", 4}}, 4));
           })
        << QList<int>{} << true << QList<int>{} << true;
    // A local mark does not say whether the category was added or renamed, so it drops as much as
    // a rename does.
    QTest::newRow("an own category written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_categories", {3}); }) << QList<int>{}
        << true << QList<int>{} << true;
    // The goal has no row id to give, hence the empty list. Only the years depend on it.
    QTest::newRow("the revenue goal written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_settings", {}); }) << all << true
        << QList<int>{} << true;
    QTest::newRow("a calendar event")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("calendar_events", change(ChangeEvent::Insert, {{"id", 5}}));
           })
        << all << true << bothYears << true;
  }

  void aChangeDropsWhatItTouches() {
    QFETCH(Change, apply);
    QFETCH(QList<int>, months);
    QFETCH(bool, balances);
    QFETCH(QList<int>, years);
    QFETCH(bool, accounts);
    RealtimeSyncService sync(nullptr, m_clock);
    // The store is built before the sync starts, so it hears the start, and being declared second
    // it is destroyed before the sync it points to.
    FinanceStore store(&sync, nullptr);
    followed(sync);
    fill(store);
    // Shows that fill was accepted; without this, a row that expects nothing kept would pass even
    // if nothing had been stored.
    QCOMPARE(keptMonths(store), (QList<int>{1, 2, 3, 4, 5}));

    apply(sync);
    QCOMPARE(keptMonths(store), months);
    // Only presence is checked from here on: the store either keeps a read whole or drops it.
    QCOMPARE(store.balances(kWs).has_value(), balances);
    QCOMPARE(keptYears(store), years);
    QCOMPARE(store.accounts(kWs).has_value(), accounts);
  }

  // Kept reads are only as good as the feed that keeps them exact.
  void everythingGoesWhenTheFeedCannotVouchForIt_data() {
    QTest::addColumn<Change>("apply");
    QTest::newRow("the sync stops (sign-out)") << Change([](RealtimeSyncService& s) { s.stop(); });
    // The signal is emitted by hand to stand for a second join. Changes made during the break were
    // never delivered, so what was kept before it may be out of date.
    QTest::newRow("the channel rejoins after a break")
        << Change([](RealtimeSyncService& s) { emit s.subscribed(kWs); });
    // followed is a member, so this lambda captures the test object.
    QTest::newRow("another workspace opens") << Change([this](RealtimeSyncService& s) { followed(s, "ws-2"); });
  }

  void everythingGoesWhenTheFeedCannotVouchForIt() {
    QFETCH(Change, apply);
    RealtimeSyncService sync(nullptr, m_clock);
    FinanceStore store(&sync, nullptr);
    followed(sync);
    fill(store);
    apply(sync);
    // Returning to kWs shows that the old reads do not come back with it. It is skipped when the
    // sync never left, as in the rejoin case.
    if (sync.workspaceId() != kWs) followed(sync);
    QCOMPARE(keptMonths(store), QList<int>{});
    QVERIFY(!store.accounts(kWs));
    QVERIFY(!store.balances(kWs));
    QCOMPARE(keptYears(store), QList<int>{});
  }

  void onlyTheFollowedWorkspaceAndCurrentReadsAreKept() {
    RealtimeSyncService sync(nullptr, m_clock);
    FinanceStore store(&sync, nullptr);
    // Not followed: nothing is kept.
    store.putMonth(kWs, key(3), {}, store.epoch());
    QVERIFY(!store.keeps(kWs));
    QVERIFY(!store.hasMonth(kWs, key(3)));

    followed(sync);
    QVERIFY(store.keeps(kWs));
    QVERIFY(!store.keeps("ws-2"));
    store.putMonth("ws-2", key(3), {}, store.epoch());
    QVERIFY(!store.hasMonth("ws-2", key(3)));

    // A read that started before a change is not kept: it may hold what the change was for.
    // The active accounts do not depend on the rows.
    const quint64 started = store.epoch();
    sync.handleRemoteChange(kTx, change(supabase::ChangeEvent::Insert, {{"id", 1}, {"due_date", "2026-03-02"}}));
    store.putMonth(kWs, key(3), {}, started);
    store.putAccounts(kWs, {}, started);
    QVERIFY(!store.hasMonth(kWs, key(3)));
    QVERIFY(store.accounts(kWs));
    // The same put with an epoch taken after the change is accepted, so the month itself was not
    // blocked, only the stale read.
    store.putMonth(kWs, key(3), {}, store.epoch());
    QVERIFY(store.hasMonth(kWs, key(3)));
  }

  // A change counts only against the reads of what it touched: the ledger's first visit seeds
  // categories while its month is being read, and that month is still kept.
  void aReadInFlightIsKeptUnlessTheChangeTouchedIt_data() {
    // The four flags tell which reads, all started before the change, are still accepted after it.
    QTest::addColumn<Change>("apply");
    QTest::addColumn<bool>("month");
    QTest::addColumn<bool>("year");
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<bool>("statement");
    using supabase::ChangeEvent;
    QTest::newRow("categories seeded")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("financial_categories", change(ChangeEvent::Insert, {{"id", 3}}));
           })
        << true << false << true << true;
    // The month's rows show category names and are refused, while a statement is still accepted
    // after a rename.
    QTest::newRow("a category renamed")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("financial_categories", change(ChangeEvent::Update, {{"id", 3}}, 3));
           })
        << false << false << true << true;
    // The insert falls in the very month being read. Only the account list does not depend on
    // transactions.
    QTest::newRow("a transaction inserted")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Insert, {{"id", 1}, {"due_date", "2026-03-02"}}));
           })
        << false << false << true << false;
    QTest::newRow("the revenue goal written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_settings", {}); }) << true << false << true
        << true;
    QTest::newRow("an account written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_accounts", {1}); }) << false << false
        << false << false;
  }

  void aReadInFlightIsKeptUnlessTheChangeTouchedIt() {
    QFETCH(Change, apply);
    QFETCH(bool, month);
    QFETCH(bool, year);
    QFETCH(bool, accounts);
    QFETCH(bool, statement);
    RealtimeSyncService sync(nullptr, m_clock);
    FinanceStore store(&sync, nullptr);
    followed(sync);
    // Nothing is stored before the change, so there is nothing to drop: each put is accepted or
    // refused by its epoch alone.
    const quint64 started = store.epoch();
    apply(sync);
    store.putMonth(kWs, key(3), {}, started);
    store.putYear(kWs, 2026, {}, started);
    store.putAccounts(kWs, {}, started);
    // A statement is kept per account and month, here account 1 in March.
    store.putStatement(kWs, 1, key(3), {}, started);
    QCOMPARE(store.hasMonth(kWs, key(3)), month);
    QCOMPARE(store.year(kWs, 2026).has_value(), year);
    QCOMPARE(store.accounts(kWs).has_value(), accounts);
    QCOMPARE(store.statement(kWs, 1, key(3)).has_value(), statement);
  }

  // An account's statement months follow the ledger: a change drops them from the earliest
  // month it touched, including a row only a kept statement holds.
  void statementsFollowTheLedger_data() {
    QTest::addColumn<Change>("apply");
    QTest::addColumn<QList<int>>("statements");
    using supabase::ChangeEvent;
    QTest::newRow("another member's insert in March")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Insert, {{"id", 900}, {"due_date", "2026-03-02"}}));
           })
        << QList<int>{1, 2};
    // 204 is only in April's statement, not among the month rows 101 to 105, so the store has to
    // search the statements as well to find where it was.
    QTest::newRow("a row of April's statement deleted")
        << Change([](RealtimeSyncService& s) { s.handleRemoteChange(kTx, change(ChangeEvent::Delete, {}, 204)); })
        << QList<int>{1, 2, 3};
    QTest::newRow("a row of no kept month moved")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange(kTx, change(ChangeEvent::Update, {{"id", 555}, {"due_date", "2026-05-01"}}, 555));
           })
        << QList<int>{};
    // April's month row names record 77, but the statement rows name no client, so all five
    // statements stay.
    QTest::newRow("a client record renamed")
        << Change([](RealtimeSyncService& s) {
             s.handleRemoteChange("entity_instances", change(ChangeEvent::Update, {{"id", 77}}, 77));
           })
        << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("an own account written")
        << Change([](RealtimeSyncService& s) { s.markLocalWrite("financial_accounts", {1}); }) << QList<int>{};
  }

  void statementsFollowTheLedger() {
    QFETCH(Change, apply);
    QFETCH(QList<int>, statements);
    RealtimeSyncService sync(nullptr, m_clock);
    FinanceStore store(&sync, nullptr);
    followed(sync);
    fill(store);
    const quint64 epoch = store.epoch();
    for (int month = 1; month <= 5; ++month) {
      TransactionRow row;
      // Ids 201 to 205 stay clear of the ones fill uses, so a change to one of them can be traced
      // only through a statement.
      row.id = 200 + month;
      row.dueDate = QDate(2026, month, 12);
      // The two figures after the rows are never checked; the test looks only at which months
      // remain.
      store.putStatement(kWs, 1, key(month), FinanceStore::Statement{{row}, 10, 20}, epoch);
    }
    apply(sync);
    QList<int> kept;
    for (int month = 1; month <= 5; ++month)
      if (store.statement(kWs, 1, key(month))) kept << month;
    QCOMPARE(kept, statements);
  }

  void theLeastRecentlyUsedMonthsGoPastTheCap() {
    RealtimeSyncService sync(nullptr, m_clock);
    FinanceStore store(&sync, nullptr);
    followed(sync);
    // Fills the store exactly to its cap, with raw keys instead of monthKey. They must stay below
    // 25000, so that the put further down is a new month and not a replacement.
    for (int k = 0; k < FinanceStore::kMaxMonths; ++k) store.putMonth(kWs, 24000 + k, {}, store.epoch());
    // Reading a month through month() counts as use and moves 24000 to the recent end.
    QVERIFY(store.month(kWs, 24000));  // used again: the second oldest is now the least recent
    store.putMonth(kWs, 25000, {}, store.epoch());
    // One came in and one went out: 24001 was the least recently used, so the size stays at the
    // cap.
    QCOMPARE(store.monthKeys(kWs).size(), FinanceStore::kMaxMonths);
    QVERIFY(store.hasMonth(kWs, 24000));
    QVERIFY(!store.hasMonth(kWs, 24001));
    QVERIFY(store.hasMonth(kWs, 25000));
  }
};

// These tests draw nothing, so the variant without a GUI application is enough.
BRIVANTA_TEST_GUILESS_MAIN(FinanceStoreTest)
#include "finance_store_test.moc"
