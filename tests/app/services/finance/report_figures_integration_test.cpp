// The financial report reads only its period's rows, with its filters' options and the balance
// before the period computed by the backend. Against a seeded ledger, everything it shows must
// equal the computation over the whole ledger read row by row: the options (document types under
// their current names in first-seen order, clients, relationship fields and their records), the
// period's rows and their renamed types, the previous balance and the totals under each filter,
// and the screen state's preview when the period moves outside the rows it holds.
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "../../../client/backend_env.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/financial_report/financial_report_state.h"
#include "services/backend/app_error.h"
#include "services/finance/financial_report.h"
#include "services/finance/financial_report_data.h"
#include "services/finance/finance_service.h"
#include "workflow_backend.h"

using namespace brivanta;
using sync_test::await;

namespace {

QList<QPair<qint64, QString>> typed(QList<TransactionRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const TransactionRow& a, const TransactionRow& b) { return a.id < b.id; });
  QList<QPair<qint64, QString>> out;
  for (const TransactionRow& t : rows)
    out << QPair<qint64, QString>{t.id, t.documentType.value_or(QStringLiteral("<none>"))};
  return out;
}

// Unlike typed(), this keeps the order given, so comparing two results also checks the first-seen
// order of the documents. A source without a document id is written as -1.
QList<QPair<qint64, QString>> sourcePairs(const QList<TransactionRow>& sources) {
  QList<QPair<qint64, QString>> out;
  for (const TransactionRow& t : sources)
    out << QPair<qint64, QString>{t.sourceDocumentId.value_or(-1), t.documentType.value_or(QStringLiteral("<none>"))};
  return out;
}

// The reference for a period's rows, cut out of the whole ledger: both ends are inclusive and the
// ledger's order is kept. A period with no rows gives an empty list.
QList<TransactionRow> within(const QList<TransactionRow>& rows, const QDate& from, const QDate& to) {
  QList<TransactionRow> out;
  for (const TransactionRow& t : rows)
    if (t.effectiveDate() >= from && t.effectiveDate() <= to) out << t;
  return out;
}

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but the caller's
// loop carries on with its next filter.
void compareTotals(const report::Totals& got, const report::Totals& want) {
  QCOMPARE(got.count, want.count);
  QCOMPARE(got.paidCount, want.paidCount);
  QCOMPARE(got.pendingCount, want.pendingCount);
  QCOMPARE(got.income, want.income);
  QCOMPARE(got.expense, want.expense);
  QCOMPARE(got.pendingIncome, want.pendingIncome);
  QCOMPARE(got.pendingExpense, want.pendingExpense);
  QCOMPARE(got.previousBalance, want.previousBalance);
}

}  // namespace

// The ledger is seeded once in initTestCase, and the test slots read it without changing it, so
// they don't depend on each other's order. Each expected figure is worked out by the report
// functions over the whole ledger, and each actual one comes from the period-limited service or
// from the screen state.
class ReportFiguresIntegrationTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  BackendEnv m_env;
  sync_test::User m_user;
  QString m_ws;
  // Ids kept from the seeding for the filters: m_ana is chosen as a client, m_seller1 as a value
  // of a relationship field.
  qint64 m_osType = 0, m_ana = 0, m_seller1 = 0;
  // Built on the raw client pointer owned by m_user. It is declared after m_user, so it is
  // destroyed before the client it was given.
  std::unique_ptr<FinancialReportDataService> m_service;
  report::ReportData m_today;  // today's computation: options and renamed rows from the whole ledger

 private slots:
  // QtTest runs this once before the other slots and skips them if it fails, so they can rely on
  // the members set here.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    QVERIFY2(!m_env.db.isEmpty(), "LOCALBASE_DB is not set");
    m_user = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_user, QStringLiteral("Relatório")));
    supabase::Client& c = *m_user.client;
    using workflow_testing::createType;
    using workflow_testing::insertRecord;
    const auto clients = createType(c, m_ws, "Clientes do teste", "entidade", {{"Nome"}});
    const auto sellers = createType(c, m_ws, "Vendedores", "entidade", {{"Nome"}});
    const auto os =
        createType(c, m_ws, "Ordem de Serviço", "documento", {{"Vendedor", "relacionamento", sellers.id}, {"Obs"}});
    // The same two fields as the other document type but in the opposite order, so the seller is
    // the first value of one and the second of the other. The inserts below follow that order.
    const auto quote =
        createType(c, m_ws, "Orçamento", "documento", {{"Obs"}, {"Vendedor", "relacionamento", sellers.id}});
    m_osType = os.id;
    m_ana = insertRecord(c, m_ws, clients.id, {"Ana Lima"});
    const qint64 bruno = insertRecord(c, m_ws, clients.id, {"Bruno Reis"});
    // A client with an empty name, to see that it still counts among the options.
    const qint64 nameless = insertRecord(c, m_ws, clients.id, {""});
    m_seller1 = insertRecord(c, m_ws, sellers.id, {"Carla"});
    const qint64 seller2 = insertRecord(c, m_ws, sellers.id, {"Davi"});
    const auto id = [](qint64 v) { return QString::number(v); };
    // Six source documents: three of the first type, two of the second, and one record that
    // belongs to the clients' type rather than to a document type.
    const QList<qint64> docs{
        insertRecord(c, m_ws, os.id, {id(m_seller1), "a"}),    insertRecord(c, m_ws, os.id, {id(seller2), ""}),
        insertRecord(c, m_ws, os.id, {"", "sem vendedor"}),    insertRecord(c, m_ws, quote.id, {"b", id(seller2)}),
        insertRecord(c, m_ws, quote.id, {"c", id(m_seller1)}), insertRecord(c, m_ws, clients.id, {"Registro solto"})};
    // These ids fill the SQL array the rows pick from. Row g = 1, for example, takes type 1 +
    // mod(1, 3) = 2, 'saida'; document 1 + mod(7, 6) = 2, the second one; text 1 + mod(0, 5) = 1,
    // 'Nome antigo'; and client 1 + mod(0, 3) = 1, m_ana.
    QStringList docList;
    for (qint64 d : docs) docList << id(d);

    // 1,200 rows over 2024-06 .. 2026-06: every type, paid (some without a payment date, some
    // paid in another month or year) and pending; documents named by old, current, empty or no
    // type texts (one document under several texts); clients or none.
    m_env.legacyMoneySql(
        QStringLiteral(
            "SELECT setseed(0.29); "
            "INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, due_date, release_date, "
            "payment_date, source_document_id, document_type, client_instance_id, description) "
            "SELECT '%1', (ARRAY['entrada','saida','transferencia'])[1 + mod(g, 3)], "
            "round((random() * 2000)::numeric, 3) + g * 0.001, paid, due, due, "
            "CASE WHEN mod(g, 11) = 0 THEN NULL WHEN paid OR mod(g, 7) = 0 THEN due + ((random() * 50)::int - 15) END, "
            "CASE WHEN mod(g, 4) = 0 THEN NULL ELSE (ARRAY[%2])[1 + mod(g * 7, %3)] END, "
            "(ARRAY['Nome antigo', 'Ordem de Serviço', NULL, 'Orçamento', ''])[1 + mod(g / 5, 5)], "
            "CASE WHEN mod(g, 3) = 0 THEN NULL ELSE (ARRAY[%4, %5, %6])[1 + mod(g / 2, 3)] END, "
            "'linha ' || g "
            "FROM (SELECT g, random() < 0.6 AS paid, DATE '2024-06-01' + (random() * 750)::int AS due "
            "FROM generate_series(1, 1200) g) s")
            .arg(m_ws, docList.join(','), QString::number(docs.size()), id(m_ana), id(bruno), id(nameless)));

    // Rows of another workspace count nowhere.
    sync_test::User other = await(sync_test::signUp(*m_backend));
    // The row added here is dated inside the seeded span, with a type text used nowhere else and a
    // large amount, so a leak would show both in the options and in the balances.
    const QString otherWs = await(sync_test::createWorkspace(other, QStringLiteral("Outra")));
    m_env.legacyMoneySql(QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, is_paid, "
                             "due_date, release_date, document_type) "
                             "VALUES ('%1', 'entrada', 5000, false, '2024-07-10', '2024-07-10', 'Outro tipo')")
                  .arg(otherWs));

    m_service = std::make_unique<FinancialReportDataService>(m_user.client.get());
    // Today's way: the whole ledger read, every row given to the lookups.
    FinanceService finance(m_user.client.get());
    const QList<TransactionRow> whole = await(finance.getTransactions(m_ws, false));
    // Exactly the generated rows: a read cut short, or one that let in the other workspace's row,
    // would spoil every expected figure that follows.
    QCOMPARE(whole.size(), 1200);
    // One entry per row that has a client, repeats included; buildOptions is given the list as it
    // is.
    QList<qint64> clientsOfRows;
    for (const TransactionRow& t : whole)
      if (t.clientInstanceId) clientsOfRows << *t.clientInstanceId;
    // Fills m_today with the options and, in its sources, the ledger's rows under their current
    // type names. The later slots use those rows as the whole ledger, so a lookup that reported a
    // problem has to stop the run here.
    await(m_service->buildOptions(m_ws, report::LedgerSources{whole, clientsOfRows}, m_today));
    QVERIFY2(m_today.problems.isEmpty(), qPrintable(m_today.problems.join("; ")));
  }

  // The ledger is read again because m_today.sources already carries renamed types, while the
  // sources compared here hold the texts as stored. Order matters in both comparisons.
  void sourcesEqualTheWholeLedgers() {
    FinanceService finance(m_user.client.get());
    const report::LedgerSources want = report::sourcesOf(await(finance.getTransactions(m_ws, false)));
    const report::LedgerSources got = await(m_service->readSources(m_ws));
    QCOMPARE(sourcePairs(got.documents), sourcePairs(want.documents));
    QCOMPARE(got.clients, want.clients);
    QVERIFY(got.documents.size() > 6);  // a document under several texts appears once per text
  }

  void optionsEqualTodays() {
    // Only one month is loaded, yet the options must cover the whole ledger.
    const report::ReportData got = await(m_service->load(m_ws, QDate(2025, 3, 1), QDate(2025, 3, 31)));
    QVERIFY2(got.problems.isEmpty(), qPrintable(got.problems.join("; ")));
    QCOMPARE(got.documentTypeOptions, m_today.documentTypeOptions);
    // Equality alone would also hold if both sides left the stored texts alone, so the current
    // name must be present and the old one gone.
    QVERIFY(m_today.documentTypeOptions.contains(QStringLiteral("Ordem de Serviço")));
    QVERIFY(!m_today.documentTypeOptions.contains(QStringLiteral("Nome antigo")));
    QCOMPARE(got.clients, m_today.clients);
    QCOMPARE(got.clients.size(), 3);
    QCOMPARE(got.relFields.size(), m_today.relFields.size());
    // One field for each document type. Both are called "Vendedor", so the ids below are what
    // tells them apart.
    QCOMPARE(got.relFields.size(), 2);
    for (int i = 0; i < got.relFields.size(); ++i) {
      QCOMPARE(got.relFields[i].name, m_today.relFields[i].name);
      QCOMPARE(got.relFields[i].fieldId, m_today.relFields[i].fieldId);
      QCOMPARE(got.relFields[i].recordTypeId, m_today.relFields[i].recordTypeId);
      QCOMPARE(got.relFields[i].options, m_today.relFields[i].options);
    }
  }

  // Due dates run from 2024-06-01 to at most 750 days later, 2026-06-21, and payments fall from 15
  // days before to 35 days after. The 2023 period therefore has no rows in it or before it, and
  // the 2027 one has none in it but the whole ledger before it.
  void periodFiguresEqualTodays_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("a month") << QDate(2025, 3, 1) << QDate(2025, 3, 31);
    QTest::newRow("december") << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    QTest::newRow("across a year end") << QDate(2024, 11, 15) << QDate(2025, 2, 10);
    QTest::newRow("the ledger's first month") << QDate(2024, 6, 1) << QDate(2024, 6, 30);
    QTest::newRow("before the ledger") << QDate(2023, 1, 1) << QDate(2023, 1, 31);
    QTest::newRow("after the ledger") << QDate(2027, 1, 1) << QDate(2027, 3, 31);
  }

  void periodFiguresEqualTodays() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QList<TransactionRow>& whole = m_today.sources;  // renamed as today's screen renamed them
    const report::ReportData got = await(m_service->load(m_ws, from, to));
    QCOMPARE(typed(got.transactions), typed(within(whole, from, to)));
    const qint64 previous = report::previousBalanceCents(whole, from);
    QCOMPARE(got.balanceBeforeFrom, previous);

    // Each filter the screen offers, applied to both.
    QList<report::RelField> fields = got.relFields;
    QVERIFY(!fields.isEmpty());
    // Only the first field gets a selection. The document filter must come out the same from the
    // compact sources as from every row of the ledger.
    fields[0].selected = {m_seller1};
    const auto docFilter = await(m_service->sourceDocumentFilter(got.sources, fields));
    const auto todaysDocFilter = await(m_service->sourceDocumentFilter(whole, fields));
    // Both results are optionals, so they are checked before being dereferenced.
    QVERIFY(docFilter && todaysDocFilter);
    QCOMPARE(*docFilter, *todaysDocFilter);

    // The first configuration stays at its defaults; each of the others changes a few choices, so
    // a mismatch points to a particular filter.
    QList<report::ReportConfig> configs(5);
    configs[1].documentTypes = {QStringLiteral("Ordem de Serviço"), QString()};
    configs[2].clientIds = {m_ana};
    configs[2].includePending = false;
    configs[3].sourceDocumentIds = docFilter;
    configs[3].transactionTypes = {TransactionType::entrada};
    configs[4].includePaid = false;
    configs[4].includePreviousBalance = false;
    // Each configuration is copied, so the period and the balance base can be set on it without
    // touching the list.
    for (report::ReportConfig c : configs) {
      c.periodStart = from;
      c.periodEnd = to;
      const qint64 wantPrevious = c.includePreviousBalance ? previous : 0;
      const report::Totals want = report::totals(report::filter(whole, c), wantPrevious);
      c.previousBalanceBase = got.balanceBeforeFrom;
      // The same sum a narrower period needs: the backend's balance before the loaded rows, plus
      // whatever those rows add before the period starts.
      const qint64 gotPrevious =
          c.includePreviousBalance ? c.previousBalanceBase + report::previousBalanceCents(got.transactions, from) : 0;
      compareTotals(report::totals(report::filter(got.transactions, c), gotPrevious), want);
      // Groups are keyed by document type, so they match only if the period's rows already carry
      // the current names.
      const report::SplitGroups gotGroups = report::groupByDocumentType(report::filter(got.transactions, c));
      const report::SplitGroups wantGroups = report::groupByDocumentType(report::filter(whole, c));
      QCOMPARE(gotGroups.income, wantGroups.income);
      QCOMPARE(gotGroups.expense, wantGroups.expense);
    }
  }

  // The screen's state: its first load and each period it moves to read only that period, and
  // its preview equals the whole ledger's.
  void statePreviewFollowsThePeriod() {
    // The fixed date makes the state open on January 2025 whatever day the test runs, which is why
    // one step back below crosses the year end.
    FinancialReportState state(m_ws, "Empresa", std::nullopt, testing::servicesOver(m_user.client.get(), qApp),
                               QDate(2025, 1, 20));
    // Attached before the first load so that errors from it are counted too; the last line of the
    // test expects none.
    QSignalSpy errors(&state, &FinancialReportState::error);
    state.loadData();
    QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 20000);
    const QList<TransactionRow>& whole = m_today.sources;
    // Valid only when the rows held match the chosen period exactly. A failure inside the lambda
    // leaves just the lambda, hence the currentTestFailed() test after each call.
    const auto check = [&] {
      QVERIFY(!state.periodLoading());
      QCOMPARE(state.data().from, state.period().periodStart());
      QCOMPARE(state.data().to, state.period().periodEnd());
      QCOMPARE(typed(state.data().transactions),
               typed(within(whole, state.period().periodStart(), state.period().periodEnd())));
      report::ReportConfig c = state.reportConfig();
      const FinancialReportState::Preview p = state.preview();
      const report::Totals want = report::totals(
          report::filter(whole, c), c.includePreviousBalance ? report::previousBalanceCents(whole, c.periodStart) : 0);
      QCOMPARE(p.count, want.count);
      QCOMPARE(p.income, want.income);
      QCOMPARE(p.expense, want.expense);
      QCOMPARE(p.previousBalance, want.previousBalance);
    };
    check();
    if (QTest::currentTestFailed()) return;
    // Fewer than 120 of the 1,200 rows, which shows that the state did not read the whole ledger.
    QVERIFY(state.data().transactions.size() < whole.size() / 10);

    state.period().setMonth(-1);  // back across the year end
    // Loading must be flagged as soon as the period moves. Otherwise the wait below would end at
    // once and the check would run on the old rows.
    QVERIFY(state.periodLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!state.periodLoading(), 20000);
    check();
    if (QTest::currentTestFailed()) return;
    // No wait follows: changing a filter works on the rows already held, and check() requires that
    // no period read is under way.
    state.choices().toggleDocumentType(QStringLiteral("Orçamento"));
    check();
    if (QTest::currentTestFailed()) return;
    state.period().setPeriod(QDate(2024, 10, 5), QDate(2025, 4, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!state.periodLoading(), 20000);
    check();
    if (QTest::currentTestFailed()) return;
    // A shorter period inside the rows held needs no read: the previous balance comes from them.
    state.period().setPeriodStart(QDate(2025, 2, 14));
    QVERIFY(!state.periodLoading());
    // The data still starts where the wider period did, so check(), which wants both starts equal,
    // can't be used here.
    QCOMPARE(state.data().from, QDate(2024, 10, 5));
    // The expected balance covers everything before 2025-02-14. The state has to reach it from the
    // backend's balance before 2024-10-05 plus its own rows from that day to 2025-02-13.
    const report::ReportConfig c = state.reportConfig();
    const report::Totals want =
        report::totals(report::filter(whole, c), report::previousBalanceCents(whole, c.periodStart));
    QCOMPARE(state.preview().count, want.count);
    QCOMPARE(state.preview().previousBalance, want.previousBalance);
    QCOMPARE(errors.size(), 0);
  }

  // Both functions refuse a workspace the caller is not a member of.
  void nonMembersAreRefused() {
    sync_test::User stranger = await(sync_test::signUp(*m_backend));
    FinancialReportDataService service(stranger.client.get());
    // Set only by an AppError. A call that returns normally, even with empty data, leaves it false
    // and fails the test.
    bool refused = false;
    try {
      await(service.readSources(m_ws));
    } catch (const AppError&) {
      refused = true;
    }
    QVERIFY(refused);
    report::ReportData data;
    // Cleared so that the first refusal can't stand in for the second.
    refused = false;
    try {
      await(service.loadPeriod(m_ws, QDate(2025, 1, 1), QDate(2025, 1, 31), data));
    } catch (const AppError&) {
      refused = true;
    }
    QVERIFY(refused);
  }
};

// Supplies main() with an application object and its event loop. The .moc include after it is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReportFiguresIntegrationTest)
#include "report_figures_integration_test.moc"
