// The finance gateway against localbase: paged reads, writes with their change history,
// series updates, accounts, the revenue goal, categories, and workspace isolation. Each test
// works in a fresh workspace.
#include <QtTest>

#include <supabase/realtime.h>

#include "../../../client/backend_env.h"
#include "backend_fixture.h"
#include "records_backend.h"
#include "services/backend/app_error.h"
#include "services/finance/financial_category_service.h"
#include "services/finance/finance_service.h"
#include "services/backend/realtime_sync_service.h"

using namespace brivanta;
using sync_test::await;

namespace {

using records_testing::RequestCounter;

// The row is not stored yet: it has no id from the database, which assigns one on insert. It is
// pending unless the test says otherwise, and its release date equals its due date.
TransactionRow newTx(const QString& ws, TransactionType type, qint64 cents, QDate due) {
  TransactionRow t;
  t.workspaceId = ws;
  t.type = type;
  t.amountCents = cents;
  t.dueDate = due;
  t.releaseDate = due;
  return t;
}

}  // namespace

// Most history rows are written in the background after the service call has returned, so the
// tests poll for them with a timeout instead of reading once. Rows are set up through the
// services, or through the user's own client when a test needs to bypass them.
class FinancialServiceIntegrationTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Runs plain SQL on the database, outside any user's session. One test needs it to install a
  // trigger.
  BackendEnv m_env;

  // Owns the user's client. The services take it as a raw pointer, so a Space has to outlive each
  // service built on it; the tests declare it first for that reason.
  struct Space {
    sync_test::User user;
    QString ws;
  };

  // Signs up a new user on each call, so two calls in one test give two people who share no
  // workspace.
  Space freshSpace() {
    Space s{await(sync_test::signUp(*m_backend)), {}};
    s.ws = await(sync_test::createWorkspace(s.user, QStringLiteral("Finanças")));
    return s;
  }

  // An empty action counts all the history of the workspace. The read goes through the given
  // client and is itself a request, which matters where requests are being counted.
  qint64 historyCount(supabase::Client& client, const QString& ws, const QString& action = {}) {
    auto q = client.from("transaction_history").select("id").eq("workspace_id", ws);
    if (!action.isEmpty()) q.eq("action", action);
    return await(q.count());
  }

  // Sorted by id, so the rows come in the order they were written and the tests can pick them by
  // position.
  QJsonArray historyRows(supabase::Client& client, const QString& ws) {
    return await(client.from("transaction_history")
                     .select("*")
                     .eq("workspace_id", ws)
                     .order("id", supabase::Ascending)
                     .execute())
        .toArray();
  }

 private slots:
  // A failure here makes Qt Test skip all the test functions, so none of them runs with an empty
  // m_backend.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    if (m_env.db.isEmpty()) QFAIL("LOCALBASE_DB is not set: run through scripts/test");
  }

  // Runs first: no write of this process has marked the table yet.
  void ownWritesSilenceTheirEcho() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    // One instance serves the whole process, so marks and timers outlast a test. Each check that
    // leaves a refresh pending is followed by stop(), so the next one starts with none.
    auto& sync = RealtimeSyncService::instance();
    const QString table = QStringLiteral("financial_transactions");
    // The baseline: with nothing written yet, a remote change schedules a refresh.
    sync.handleRemoteChange(table);
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();
    QVERIFY(await(service.insertBatch({})).isEmpty());  // nothing sent, nothing marked
    sync.handleRemoteChange(table);
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();
    const TransactionRow created =
        await(service.createTransaction(newTx(s.ws, TransactionType::entrada, 100, QDate(2025, 1, 1))));
    // The echo is built by hand and passed straight in, so the test needs no live subscription and
    // no waiting.
    supabase::PostgresChange echo;
    echo.eventType = supabase::ChangeEvent::Insert;
    echo.newRecord = QJsonObject{{"id", created.id}};
    sync.handleRemoteChange(table, echo);
    QVERIFY(!sync.hasPendingDebounce());
    // Only that row was marked: a change of another row, or of a row not named, still refreshes.
    echo.newRecord = QJsonObject{{"id", created.id + 1}};
    sync.handleRemoteChange(table, echo);
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();
    sync.handleRemoteChange(table);
    QVERIFY(sync.hasPendingDebounce());
    sync.stop();

    QVERIFY(await(service.deleteTransaction(created.id, s.ws)));
    supabase::PostgresChange gone;
    gone.eventType = supabase::ChangeEvent::Delete;
    // A deletion names its row in the old record, as there is no new one, so the match has to look
    // there.
    gone.oldRecord = QJsonObject{{"id", created.id}};
    sync.handleRemoteChange(table, gone);
    QVERIFY(!sync.hasPendingDebounce());
  }

  void getTransactionsReadsPastTheRowCap() {
    Space s = freshSpace();
    QJsonArray rows;
    for (int i = 0; i < 2500; ++i) {
      QJsonObject row = sync_test::transaction(s.ws, i);
      // 2500 rows over 300 days put 8 or 9 rows on each due date. Such ties are where a paged read
      // without a fixed order could repeat or skip rows.
      row.insert("due_date", QDate(2025, 1, 1).addDays(i % 300).toString(Qt::ISODate));
      rows.append(row);
      // Sent in chunks of 1000, 1000 and 500 rows; the second condition sends the last, shorter
      // one.
      if (rows.size() == 1000 || i == 2499) {
        await(s.user.client->from("financial_transactions").insert(rows).execute());
        rows = QJsonArray();
      }
    }
    FinanceService service(s.user.client.get());
    const QList<TransactionRow> all = await(service.getTransactions(s.ws));
    QCOMPARE(all.size(), 2500);
    QSet<qint64> ids;
    for (const auto& t : all) ids.insert(t.id);
    // A row read twice and another missed would still make 2500, so the distinct ids are counted
    // too.
    QCOMPARE(ids.size(), 2500);
    // Newest due date first, across the page borders as well. Equal dates are allowed.
    for (int i = 1; i < all.size(); ++i) QVERIFY(all.at(i - 1).dueDate >= all.at(i).dueDate);
  }

  void batchWritesHistoryInOneMoreRequest() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    QList<QJsonObject> rows;
    for (int i = 0; i < 700; ++i)
      rows << newTx(s.ws, TransactionType::saida, 1000 + i, QDate(2025, 1, 1).addMonths(i % 24)).toInsertJson();
    // Created after the sign-up and right before the call, so it counts only what the batch sends.
    RequestCounter counter(s.user.client->network());
    const QList<TransactionRow> stored = await(service.insertBatch(rows));
    QCOMPARE(stored.size(), 700);
    // The first stored row is the first one sent.
    QCOMPARE(stored.first().amountCents, 1000);
    // The call returns before the history is written, hence the wait. Reading the counter sends
    // nothing, so polling it does not change the number, as polling historyCount would.
    QTRY_COMPARE_WITH_TIMEOUT(counter.count(), 2, 30000);  // the rows, then every history row
    QCOMPARE(historyCount(*s.user.client, s.ws, "batch_created"), 700);
    QCOMPARE(counter.count(), 3);  // the count just made; nothing else went out

    counter.reset();
    QVERIFY(await(service.insertBatch({})).isEmpty());
    QCOMPARE(counter.count(), 0);
  }

  // Each step passes the row returned by the step before as the previous one. The kind of history
  // row depends on how the two differ.
  void updateHistoryByPreviousRow() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    AccountRow caixa;
    caixa.workspaceId = s.ws;
    caixa.name = "Caixa";
    caixa = await(service.createAccount(caixa));
    // The copy still holds the id of Caixa, so the row that createAccount returns is the one to
    // use from here on.
    AccountRow banco = caixa;
    banco.name = "Banco";
    banco = await(service.createAccount(banco));

    TransactionRow t = newTx(s.ws, TransactionType::saida, 15000, QDate(2025, 3, 10));
    t.fromAccountId = caixa.id;
    const TransactionRow created = await(service.createTransaction(t));
    QCOMPARE(created.fromAccount->name, QStringLiteral("Caixa"));
    // Waiting after each write keeps the history rows in a known order, and the checks by position
    // further down depend on it.
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "created"), 1, 10000);

    // No previous row: no history.
    const TransactionRow quiet =
        await(service.updateTransaction(created.copyWith({.description = QStringLiteral("Sem histórico")})));

    // The paid state changed, so the action is "paid" and not "updated", although the payment date
    // changed as well.
    const TransactionRow paid =
        await(service.updateTransaction(quiet.copyWith({.isPaid = true, .paymentDate = QDate(2025, 3, 11)}), quiet));
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "paid"), 1, 10000);
    const TransactionRow unpaid = await(service.updateTransaction(paid.copyWith({.isPaid = false}), paid));
    QCOMPARE(unpaid.paymentDate, std::optional<QDate>(QDate(2025, 3, 11)));  // omission never clears
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "unpaid"), 1, 10000);
    // Only the account changes here, and the paid state stays as it was, so this counts as a plain
    // update.
    const TransactionRow moved = await(service.updateTransaction(unpaid.copyWith({.fromAccountId = banco.id}), unpaid));
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "updated"), 1, 10000);
    // Saving a row unchanged still adds an "updated" entry, one without a diff.
    await(service.updateTransaction(moved, moved));
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "updated"), 2, 10000);
    // Created, paid, unpaid and two updates. The update made without a previous row added none.
    QCOMPARE(historyCount(*s.user.client, s.ws), 5);

    const QJsonArray rows = historyRows(*s.user.client, s.ws);
    // Position 0 is the creation, so the payment is at 1. QJsonObject returns its keys sorted, so
    // the expected lists are in alphabetical order.
    const QJsonObject paidDiff = rows.at(1).toObject().value("diff").toObject();
    QCOMPARE(paidDiff.keys(), (QStringList{"is_paid", "payment_date"}));
    QCOMPARE(paidDiff.value("payment_date").toObject().value("to").toString(), QStringLiteral("2025-03-11"));
    // The payment date was kept when the row went back to unpaid, so it is not part of the diff.
    QCOMPARE(rows.at(2).toObject().value("diff").toObject().keys(), QStringList{"is_paid"});
    const QJsonObject movedDiff = rows.at(3).toObject().value("diff").toObject();
    // The diff records the name of the account, which a reader of the history can understand, and
    // not its id.
    QCOMPARE(movedDiff.keys(), QStringList{"from_account_name"});
    QCOMPARE(movedDiff.value("from_account_name").toObject().value("to").toString(), QStringLiteral("Banco"));
    QVERIFY(rows.at(3).toObject().value("previous_snapshot").isObject());
    QVERIFY(!rows.at(4).toObject().contains("diff") || rows.at(4).toObject().value("diff").isNull());
    for (const QJsonValue& r : rows) QCOMPARE(r.toObject().value("changed_by_id").toString(), s.user.id);

    // Clearing named columns: the payment date goes.
    const TransactionRow cleared = await(service.updateTransaction(moved, std::nullopt, TxColumn::PaymentDate));
    QVERIFY(!cleared.paymentDate);
  }

  void deleteWritesHistoryOnlyAfterARemoval() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    const TransactionRow kept =
        await(service.createTransaction(newTx(s.ws, TransactionType::entrada, 500, QDate(2025, 5, 5))));
    const TransactionRow gone =
        await(service.createTransaction(newTx(s.ws, TransactionType::entrada, 700, QDate(2025, 5, 6))));
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws, "created"), 2, 10000);

    // A delete the database refuses leaves no audit row.
    const QString trigger = QStringLiteral("fail_delete_%1").arg(QString(s.ws).remove('-'));
    // The WHEN clause limits the trigger to this workspace, so deletes elsewhere in the same
    // database still work.
    m_env.sql(QStringLiteral("CREATE FUNCTION public.%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                             "RAISE EXCEPTION 'falha injetada'; END $$; "
                             "CREATE TRIGGER %1 BEFORE DELETE ON public.financial_transactions FOR EACH ROW "
                             "WHEN (OLD.workspace_id = '%2') EXECUTE FUNCTION public.%1();")
                  .arg(trigger, s.ws));
    // Checked only after the trigger is dropped: a failed QVERIFY leaves the test at once and
    // would leave the trigger behind.
    bool failed = false;
    try {
      await(service.deleteTransaction(kept.id, s.ws));
    } catch (const AppError& e) {
      failed = true;
      QCOMPARE(int(e.kind()), int(AppError::Kind::Backend));
    }
    m_env.sql(
        QStringLiteral("DROP TRIGGER %1 ON public.financial_transactions; DROP FUNCTION public.%1();").arg(trigger));
    QVERIFY(failed);
    QCOMPARE(historyCount(*s.user.client, s.ws, "deleted"), 0);

    // An id that matches nothing gives false, not an exception, and leaves no history either.
    QVERIFY(!await(service.deleteTransaction(999999999, s.ws)));  // nothing there
    QCOMPARE(historyCount(*s.user.client, s.ws, "deleted"), 0);

    QVERIFY(await(service.deleteTransaction(gone.id, s.ws)));
    QCOMPARE(historyCount(*s.user.client, s.ws, "deleted"), 1);  // awaited by the delete
    const QJsonArray rows = historyRows(*s.user.client, s.ws);
    const QJsonObject last = rows.last().toObject();
    QCOMPARE(last.value("transaction_id").toInteger(), gone.id);
    // The service counts in cents, but the snapshot holds the amount in whole units: 700 cents are
    // 7.0.
    QCOMPARE(last.value("snapshot").toObject().value("amount").toDouble(), 7.0);
    // Only the row whose delete was refused is left.
    QCOMPARE(await(service.getTransactions(s.ws)).size(), 1);
  }

  void feedIsCappedAndNamed() {
    Space s = freshSpace();
    // Set before the feed is read, because the entries are expected to show this name.
    const QJsonObject profile{{"full_name", "Ana Souza"}};
    await(s.user.client->from("profiles").update(profile).eq("id", s.user.id).execute());
    FinanceService service(s.user.client.get());
    QList<QJsonObject> rows;
    for (int i = 0; i < 160; ++i)
      rows << newTx(s.ws, TransactionType::entrada, 100 + i, QDate(2025, 2, 1)).toInsertJson();
    await(service.insertBatch(rows));
    // All 160 entries must be in before the next insert, so that the forged one is the newest and
    // comes first in the feed.
    QTRY_COMPARE_WITH_TIMEOUT(historyCount(*s.user.client, s.ws), 160, 20000);

    // A forged author is replaced by the signed-in user.
    const QJsonObject forged{{"transaction_id", 1},
                             {"workspace_id", s.ws},
                             {"action", "imported"},
                             {"changed_by", "Outro"},
                             {"changed_by_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {"snapshot", QJsonObject{{"amount", 1}}}};
    // Written straight to the table, past the service, so the author can only have been corrected
    // on the database side.
    const QJsonValue stored = await(s.user.client->from("transaction_history").insert(forged).select("*").single());
    QCOMPARE(stored.toObject().value("changed_by_id").toString(), s.user.id);

    const QList<TransactionHistoryEntry> feed = await(service.fetchWorkspaceHistory(s.ws));
    // There are 161 entries by now, and the feed stops at its limit.
    QCOMPARE(feed.size(), FinanceService::kHistoryFeedLimit);
    for (int i = 1; i < feed.size(); ++i) QVERIFY(feed.at(i - 1).changedAt >= feed.at(i).changedAt);
    for (const auto& e : feed) {
      QCOMPARE(e.userFullName, std::optional<QString>(QStringLiteral("Ana Souza")));
      // Rows the service wrote carry the user's e-mail; the forged one its plain name.
      QCOMPARE(e.displayUser(), e.action == TxHistoryAction::imported
                                    ? QStringLiteral("Ana Souza")
                                    : QStringLiteral("Ana Souza (%1)").arg(s.user.email));
    }
    // The newest entry leads the feed.
    QCOMPARE(int(feed.first().action), int(TxHistoryAction::imported));
  }

  void pendingDueUpTo() {
    Space s = freshSpace();
    // Has a pending row due on the very same day, which must not show up in the first workspace's
    // list.
    Space other = freshSpace();
    FinanceService service(s.user.client.get());
    const QDate day(2025, 7, 15);
    QList<QJsonObject> rows;
    // The amounts tell the rows apart: 100 and 200 are expected back, 300 is due a day too late.
    rows << newTx(s.ws, TransactionType::saida, 100, day).toInsertJson()               // on the day
         << newTx(s.ws, TransactionType::saida, 200, day.addDays(-20)).toInsertJson()  // earlier
         << newTx(s.ws, TransactionType::saida, 300, day.addDays(1)).toInsertJson();   // after
    // Due in time but already paid, so it has to stay out.
    TransactionRow paid = newTx(s.ws, TransactionType::saida, 400, day.addDays(-1));
    paid.isPaid = true;
    paid.paymentDate = day;
    rows << paid.toInsertJson();
    await(service.insertBatch(rows));
    FinanceService otherService(other.user.client.get());
    await(otherService.createTransaction(newTx(other.ws, TransactionType::saida, 500, day)));

    const QList<TransactionRow> pending = await(service.getPendingDueUpTo(s.ws, day));
    QCOMPARE(pending.size(), 2);
    QCOMPARE(pending.at(0).amountCents, 100);  // newest due first
    QCOMPARE(pending.at(1).amountCents, 200);
    // This read fetches only some of the columns and marks its rows so. Such a row must not be
    // taken for a complete one.
    QVERIFY(pending.at(0).partial);

    // The dashboard's paid toggle on a narrow row writes only what the row holds.
    const TransactionRow toggled =
        await(service.updateTransaction(pending.at(1).copyWith({.isPaid = true, .paymentDate = day})));
    QVERIFY(toggled.isPaid && toggled.paymentDate);
    // The release date is still 25 June, 20 days before the day asked for, so the narrow update
    // did not overwrite it.
    QCOMPARE(toggled.releaseDate, day.addDays(-20));
    // Only the row of 100 is still pending.
    QCOMPARE(await(service.getPendingDueUpTo(s.ws, day)).size(), 1);
  }

  void seriesUpdateAndDateShifts() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    const QString recurrence = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<QJsonObject> rows;
    for (int i = 1; i <= 5; ++i) {
      // Five installments, due on the 10th of each month from January to May.
      TransactionRow t = newTx(s.ws, TransactionType::saida, 10000, QDate(2025, 1, 10).addMonths(i - 1));
      t.recurrenceId = recurrence;
      t.currentInstallment = i;
      t.totalInstallments = 5;
      t.installmentInfo = QStringLiteral("%1/5").arg(i);
      t.description = QStringLiteral("Parcela");
      rows << t.toInsertJson();
    }
    const QList<TransactionRow> stored = await(service.insertBatch(rows));

    // Starts at installment 4, so 4 and 5 change, 1 to 3 keep their values, and the call returns
    // 2.
    QCOMPARE(await(service.updateFutureTransactions(std::nullopt, std::nullopt, 4, false, QStringLiteral("Pix"), 12345,
                                                    recurrence, std::nullopt)),
             2);
    const QList<TransactionRow> series = await(service.getTransactionsByRecurrence(recurrence, s.ws));
    QCOMPARE(series.size(), 5);
    for (const auto& t : series) {
      const bool changed = *t.currentInstallment >= 4;
      QCOMPARE(t.amountCents, changed ? 12345 : 10000);
      QCOMPARE(t.description.has_value(), !changed);  // a missing description clears it
      QCOMPARE(t.paymentMethod.has_value(), changed);
    }

    QList<TransactionDateShift> shifts;
    // The dates come from the rows as first stored. The update above changed no dates, so they
    // still hold: 10 January becomes 15 January and 10 May becomes 15 May.
    for (const auto& t : stored) shifts << TransactionDateShift{t.id, t.dueDate.addDays(5), t.releaseDate.addDays(5)};
    QCOMPARE(await(service.bulkUpdateDates(shifts)), 5);
    const QList<TransactionRow> shifted = await(service.getTransactionsByRecurrence(recurrence, s.ws));
    QCOMPARE(shifted.first().dueDate, QDate(2025, 1, 15));
    QCOMPARE(shifted.last().dueDate, QDate(2025, 5, 15));

    // All at once and all or nothing: a bad shift leaves the amounts untouched too.
    QList<TransactionDateShift> bad{TransactionDateShift{stored.first().id, QDate(2025, 1, 1), QDate(2025, 1, 1)}};
    SeriesChanges changes;
    // The shift in the same call is well formed, so only this amount can make the call fail. The
    // due date read afterwards is still 15 January and not 1 January, which shows that the shift
    // was undone with it.
    changes.amountCents = -5;  // refused by the amount check
    QVERIFY_THROWS_EXCEPTION(AppError,
                             await(service.updateTransactionSeries(recurrence, changes, 1, std::nullopt, bad)));
    QCOMPARE(await(service.getTransactionsByRecurrence(recurrence)).first().dueDate, QDate(2025, 1, 15));
  }

  void accountsAndGoal() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    QList<AccountRow> made;
    for (const char* name : {"Banco", "Caixa", "Alfa"}) {
      AccountRow a;
      a.workspaceId = s.ws;
      a.name = QString::fromUtf8(name);
      a.initialBalanceCents = 123456;
      made << await(service.createAccount(a));
    }
    QCOMPARE(made.first().initialBalanceCents, 123456);
    QStringList names;
    for (const auto& a : await(service.getAccounts(s.ws))) names << a.name;
    // By name in descending order, which is neither the order of creation nor the usual
    // alphabetical one.
    QCOMPARE(names, (QStringList{"Caixa", "Banco", "Alfa"}));

    TransactionRow t = newTx(s.ws, TransactionType::entrada, 100, QDate(2025, 1, 1));
    // Linked before the account is deleted, to show what becomes of a transaction whose account is
    // gone.
    t.fromAccountId = made.first().id;
    await(service.createTransaction(t));
    await(service.deleteAccount(made.first().id, s.ws));
    names.clear();
    for (const auto& a : await(service.getAccounts(s.ws))) names << a.name;
    // The deleted account leaves the list, although its transaction can still show its name.
    QCOMPARE(names, (QStringList{"Caixa", "Alfa"}));
    const auto all = await(service.getTransactions(s.ws));
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().fromAccount->name, QStringLiteral("Banco"));  // still points at it

    // Position 1 is Caixa, which still exists. The balance comes first in copyWith, then the name.
    const AccountRow renamed = await(service.updateAccount(made.at(1).copyWith(99, QStringLiteral("Cofre"))));
    QCOMPARE(renamed.name, QStringLiteral("Cofre"));
    QCOMPARE(renamed.initialBalanceCents, 99);

    // Nothing is stored yet, so this is the default, in cents: 81,000.00.
    QCOMPARE(await(service.getAnnualRevenueGoal(s.ws)), 8100000);
    await(service.updateAnnualRevenueGoal(s.ws, 12000050));
    QCOMPARE(await(service.getAnnualRevenueGoal(s.ws)), 12000050);
    // A second write replaces the first, even with a lower goal.
    await(service.updateAnnualRevenueGoal(s.ws, 500));
    QCOMPARE(await(service.getAnnualRevenueGoal(s.ws)), 500);
  }

  void recordNamesFallBack() {
    Space s = freshSpace();
    FinanceService service(s.user.client.get());
    // An id with no record gives a general label with the number in it, not an exception.
    QCOMPARE(await(service.resolveInstanceName(987654321)), QStringLiteral("Registro #987654321"));
  }

  void categories() {
    Space s = freshSpace();
    FinancialCategoryService service(s.user.client.get());
    await(service.seedDefaultCategories(s.ws));
    const QList<CategoryRow> seeded = await(service.getCategories(s.ws));
    QVERIFY(!seeded.isEmpty());
    // Seeding a second time must add nothing, so it can be repeated on a workspace that already
    // has its categories.
    await(service.seedDefaultCategories(s.ws));
    QCOMPARE(await(service.getCategories(s.ws)).size(), seeded.size());
    // Categories come by name in descending order, as the accounts do.
    for (int i = 1; i < seeded.size(); ++i) QVERIFY(seeded.at(i - 1).name >= seeded.at(i).name);

    CategoryRow c;
    c.workspaceId = s.ws;
    c.name = "Frete";
    c.type = "expense";
    c = await(service.createCategory(c));
    // No color was set above, so this is the default one.
    QCOMPARE(c.color, QStringLiteral("#9E9E9E"));
    const CategoryRow edited = await(service.updateCategory(c.copyWith("Fretes", "#123456", QStringLiteral("truck"))));
    QCOMPARE(edited.name, QStringLiteral("Fretes"));
    QCOMPARE(edited.icon, QStringLiteral("truck"));
    QVERIFY(edited.updatedAt >= c.updatedAt);

    SubcategoryRow sub;
    sub.workspaceId = s.ws;
    sub.categoryId = c.id;
    sub.name = "Correios";
    sub = await(service.createSubcategory(sub));
    QCOMPARE(await(service.updateSubcategory(sub.copyWith("Transportadora"))).name, QStringLiteral("Transportadora"));
    QCOMPARE(await(service.getSubcategories(s.ws)).size(), 1);
    await(service.deleteCategory(c.id, s.ws));  // its subcategories go with it
    QCOMPARE(await(service.getSubcategories(s.ws)).size(), 0);
    // The category added here is gone again and the seeded ones are untouched.
    QCOMPARE(await(service.getCategories(s.ws)).size(), seeded.size());
  }

  // Refusals differ by call: reads come back empty, updates throw, and deletes go through without
  // an error but remove nothing. The owner's own reads at the end confirm that nothing changed.
  void anotherWorkspaceSeesAndChangesNothing() {
    Space owner = freshSpace();
    Space stranger = freshSpace();
    FinanceService mine(owner.user.client.get());
    FinancialCategoryService myCategories(owner.user.client.get());
    AccountRow a;
    a.workspaceId = owner.ws;
    a.name = "Caixa";
    a = await(mine.createAccount(a));
    const TransactionRow t =
        await(mine.createTransaction(newTx(owner.ws, TransactionType::entrada, 900, QDate(2025, 1, 1))));
    CategoryRow c;
    c.workspaceId = owner.ws;
    c.name = "Vendas";
    c.type = "income";
    c = await(myCategories.createCategory(c));
    await(mine.updateAnnualRevenueGoal(owner.ws, 100));

    FinanceService theirs(stranger.user.client.get());
    FinancialCategoryService theirCategories(stranger.user.client.get());
    QVERIFY(await(theirs.getTransactions(owner.ws)).isEmpty());
    QVERIFY(await(theirs.getTransactionsByDocument(1)).isEmpty());
    QVERIFY(await(theirs.getAccounts(owner.ws)).isEmpty());
    QVERIFY(await(theirCategories.getCategories(owner.ws)).isEmpty());
    QVERIFY(await(theirs.fetchWorkspaceHistory(owner.ws)).isEmpty());
    // The stranger gets the default and not the owner's 100, so a hidden goal looks the same as
    // one never set.
    QCOMPARE(await(theirs.getAnnualRevenueGoal(owner.ws)), FinanceService::kDefaultRevenueGoalCents);

    QVERIFY_THROWS_EXCEPTION(AppError, await(theirs.updateTransaction(t.copyWith({.amountCents = 1}))));
    // No workspace is passed, so the refusal rests on who is signed in and not on a filter in the
    // call.
    QVERIFY(!await(theirs.deleteTransaction(t.id)));
    QVERIFY_THROWS_EXCEPTION(AppError, await(theirs.updateAccount(a.copyWith(1))));
    // This call does not tell whether a row was removed. The owner's account count below does.
    await(theirs.deleteAccount(a.id));
    QVERIFY_THROWS_EXCEPTION(AppError, await(theirCategories.updateCategory(c.copyWith("X", "#000000"))));
    await(theirCategories.deleteCategory(c.id, owner.ws));
    QVERIFY_THROWS_EXCEPTION(AppError, await(theirs.updateAnnualRevenueGoal(owner.ws, 1)));

    // Read through the owner's client, since an empty result for the stranger would prove nothing
    // about the data.
    const auto rows = await(mine.getTransactions(owner.ws));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().amountCents, 900);
    QCOMPARE(await(mine.getAccounts(owner.ws)).size(), 1);
    QCOMPARE(await(myCategories.getCategories(owner.ws)).size(), 1);
    QCOMPARE(await(mine.getAnnualRevenueGoal(owner.ws)), 100);
  }
};

// No widgets are used, so a QCoreApplication is enough. Its event loop is still needed for the
// network replies and the polling checks.
QTEST_GUILESS_MAIN(FinancialServiceIntegrationTest)
#include "financial_service_integration_test.moc"
