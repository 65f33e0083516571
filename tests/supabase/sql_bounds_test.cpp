// What one member's input can cost the others: money beyond any business's figures refused
// where it enters, totals that still read when stored rows add up past a 64-bit integer, and
// a record save whose slots stay within the record's fields.
#include "sql_fixture.h"

#include <QtTest>

namespace {

struct Rollback {
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};

}  // namespace

class TstSqlBounds : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void moneyBoundedWhereItEnters_data();
  void moneyBoundedWhereItEnters();
  void figuresReadPastBigint();
  void saveRecordSlotsWithinFields_data();
  void saveRecordSlotsWithinFields();

 private:
  PgConn& begin(const QString& uid);
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  Fixture m_fx;
};

void TstSqlBounds::initTestCase() {
  QString error;
  QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
}

void TstSqlBounds::cleanupTestCase() {
  m_conn.reset();
  m_db.reset();
}

PgConn& TstSqlBounds::begin(const QString& uid) {
  m_conn->exec(QStringLiteral("BEGIN"));
  if (!uid.isEmpty()) m_conn->actAs(uid);
  return *m_conn;
}

// Each money column the application writes, on insert and on update, at the largest amount
// accepted and at the first one refused.
void TstSqlBounds::moneyBoundedWhereItEnters_data() {
  QTest::addColumn<QString>("statement");  // %1: the amount
  QTest::addColumn<QString>("amount");
  QTest::addColumn<bool>("accepted");
  const QString tx = QStringLiteral(
      "INSERT INTO public.financial_transactions (workspace_id, type, amount, due_date, is_paid, payment_date) "
      "VALUES ({ws}, 'entrada', %1, '2026-02-01', true, '2026-02-01') RETURNING id");
  const QString txUpdate =
      QStringLiteral("UPDATE public.financial_transactions SET amount = %1 WHERE id = {financial_transactions} "
                     "RETURNING id");
  const QString account = QStringLiteral(
      "INSERT INTO public.financial_accounts (workspace_id, name, initial_balance) VALUES ({ws}, 'Banco', %1) "
      "RETURNING id");
  const QString goal = QStringLiteral(
      "UPDATE public.financial_settings SET annual_revenue_goal = %1 WHERE workspace_id = {ws} RETURNING 1");
  const QString fee = QStringLiteral(
      "INSERT INTO public.workspace_fees (workspace_id, name, value, fee_type) VALUES ({ws}, 'Frete', %1, 'fixo') "
      "RETURNING id");
  const QString stock = QStringLiteral(
      "INSERT INTO public.stock_entries (workspace_id, instance_id, quantity_added, cost_per_unit, prev_cost, "
      "strategy_used) VALUES ({ws}, {entity_instances}, 1, %1, 0, 'manual') RETURNING id");
  const QString largest = QStringLiteral("999999999999.99");
  for (const auto& [name, sql] : {std::pair{"transaction", tx}, std::pair{"transaction update", txUpdate},
                                  std::pair{"account opening balance", account}, std::pair{"revenue goal", goal},
                                  std::pair{"fixed fee", fee}, std::pair{"stock cost", stock}}) {
    QTest::addRow("%s, largest accepted", name) << sql << largest << true;
    QTest::addRow("%s, R$ 1 trillion", name) << sql << QStringLiteral("1000000000000") << false;
    QTest::addRow("%s, 1e16", name) << sql << QStringLiteral("1e16") << false;
  }
  QTest::newRow("negative opening balance past the bound") << account << QStringLiteral("-1e12") << false;
  QTest::newRow("not a number") << account << QStringLiteral("'NaN'") << false;
}

void TstSqlBounds::moneyBoundedWhereItEnters() {
  QFETCH(QString, statement);
  QFETCH(QString, amount);
  QFETCH(bool, accepted);
  PgConn& c = begin(m_fx.a);
  Rollback rollback{c};
  const PgResult r = c.exec(m_fx.render(statement.arg(amount), m_fx.w1));
  if (accepted) {
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.rows.size(), 1);
    return;
  }
  QVERIFY(!r.ok);
  QCOMPARE(r.sqlstate, QStringLiteral("22003"));
  QCOMPARE(r.message, QStringLiteral("Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99."));
}

// Rows stored before the bound (the check does not rewrite them) still add up: ten paid rows
// of 1e16 reais are 1e19 cents, past what bigint holds. Every figure reads the exact sum.
void TstSqlBounds::figuresReadPastBigint() {
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString ws = m_fx.w1.id;
  const QString account = m_fx.w1.rows.value(QStringLiteral("financial_accounts"));
  QVERIFY(c.exec(QStringLiteral("ALTER TABLE public.financial_transactions "
                                "DROP CONSTRAINT financial_transactions_amount_bounded"))
              .ok);
  for (int i = 0; i < 10; ++i) {
    const PgResult r = c.exec(QStringLiteral("INSERT INTO public.financial_transactions (workspace_id, type, amount, "
                                             "due_date, is_paid, payment_date, from_account_id) "
                                             "VALUES ($1, 'entrada', 1e16, '2026-03-05', true, '2026-03-05', $2)"),
                              {ws, account});
    QVERIFY2(r.ok, qPrintable(r.message));
  }
  c.actAs(m_fx.e);  // an employee reads what everyone reads
  const QString sum = QStringLiteral("10000000000000000000");
  PgResult r = c.exec(QStringLiteral("SELECT balance FROM public.ledger_account_balances($1) WHERE account_id = $2"),
                      {ws, account});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), sum);
  r = c.exec(QStringLiteral("SELECT public.ledger_year_figures($1, 2026) ->> 'realized_income'"), {ws});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), sum);
  r = c.exec(QStringLiteral("SELECT public.ledger_month_figures($1, 2026, 3) ->> 'paid_income'"), {ws});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), sum);
  // The fixture's open row of R$ 10 due in January counts too.
  r = c.exec(QStringLiteral("SELECT public.report_balance_before($1, '2026-04-01')"), {ws});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), QStringLiteral("10000000000000001000"));
  r = c.exec(QStringLiteral("SELECT public.report_balance_before($1, '2026-03-06')"), {ws});
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), QStringLiteral("10000000000000001000"));
}

// Slots name the record type's fields (the fixture's type has one, "Nome"; two more are added
// here). A slot past them is refused, as is a key that is not a slot's plain number; a slot
// within them past the stored values pads with empty values, the others keep theirs.
void TstSqlBounds::saveRecordSlotsWithinFields_data() {
  QTest::addColumn<QString>("changes");
  QTest::addColumn<QString>("stored");  // field_values after, empty when refused
  QTest::newRow("first slot") << R"({"0": {"base": "Ana", "value": "Bia"}})" << R"(["Bia"])";
  QTest::newRow("last field, padded") << R"({"2": {"base": "", "value": "x"}})" << R"(["Ana", "", "x"])";
  QTest::newRow("two slots") << R"({"1": {"base": "", "value": "y"}, "0": {"base": "Ana", "value": "Caio"}})"
                             << R"(["Caio", "y"])";
  QTest::newRow("nothing") << "{}" << R"(["Ana"])";
  QTest::newRow("one past the fields") << R"({"3": {"base": "", "value": "x"}})" << "";
  QTest::newRow("far past the fields") << R"({"9999": {"base": "", "value": "x"}})" << "";
  QTest::newRow("leading zero") << R"({"01": {"base": "", "value": "x"}})" << "";
  QTest::newRow("not a number") << R"({"a": {"base": "", "value": "x"}})" << "";
  QTest::newRow("not an object") << R"([1])" << "";
}

void TstSqlBounds::saveRecordSlotsWithinFields() {
  QFETCH(QString, changes);
  QFETCH(QString, stored);
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString type = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  const QString record = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  QVERIFY(c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, workspace_id, name) "
                                "VALUES ($1, $2, 'Telefone'), ($1, $2, 'Cidade')"),
                 {type, m_fx.w1.id})
              .ok);
  c.actAs(m_fx.e);
  const PgResult r =
      c.exec(QStringLiteral("SELECT public.save_record_changes($1, NULL, $2::jsonb, '{}') ->> 'status'"), {record, changes});
  if (stored.isEmpty()) {
    QVERIFY(!r.ok);
    QCOMPARE(r.sqlstate, QStringLiteral("22023"));
    QCOMPARE(r.message, QStringLiteral("Campo inválido no salvamento."));
    return;
  }
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.value(), QStringLiteral("saved"));
  QCOMPARE(c.exec(QStringLiteral("SELECT field_values::text FROM public.entity_instances WHERE id = $1"), {record})
               .value(),
           stored);
}

QTEST_GUILESS_MAIN(TstSqlBounds)
#include "sql_bounds_test.moc"
