// What one member's input can cost the others: money beyond any business's figures refused
// where it enters, totals that still read when stored rows add up past a 64-bit integer, and
// a record save whose slots stay within the record's fields.
#include "sql_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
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
  void stockCostCannotBlockItsItem();
  void moneySlotsBounded_data();
  void moneySlotsBounded();
  void runListNamesOnlyItsWorkspaceRecords_data();
  void runListNamesOnlyItsWorkspaceRecords();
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
// accepted and at the first ones refused: the bound is taken on the amount in cents, and an
// amount the app types carries whole cents (a stock cost, an average, keeps its decimals).
void TstSqlBounds::moneyBoundedWhereItEnters_data() {
  QTest::addColumn<QString>("statement");  // %1: the amount
  QTest::addColumn<QString>("amount");
  QTest::addColumn<QString>("refusal");  // "", "bound" or "cents"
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
    const bool cents = sql != stock;
    QTest::addRow("%s, largest accepted", name) << sql << largest << QString();
    QTest::addRow("%s, half a cent below R$ 1 trillion", name)
        << sql << QStringLiteral("999999999999.995") << QStringLiteral("bound");
    QTest::addRow("%s, R$ 1 trillion", name) << sql << QStringLiteral("1000000000000") << QStringLiteral("bound");
    QTest::addRow("%s, 1e16", name) << sql << QStringLiteral("1e16") << QStringLiteral("bound");
    QTest::addRow("%s, a ten-millionth", name) << sql << QStringLiteral("0.0000001") << QString(cents ? "cents" : "");
    QTest::addRow("%s, a tenth of a cent", name) << sql << QStringLiteral("10.001") << QString(cents ? "cents" : "");
  }
  QTest::newRow("negative opening balance past the bound")
      << account << QStringLiteral("-1e12") << QStringLiteral("bound");
  QTest::newRow("negative opening balance, half a cent past")
      << account << QStringLiteral("-999999999999.995") << QStringLiteral("bound");
  QTest::newRow("not a number") << account << QStringLiteral("'NaN'") << QStringLiteral("bound");
  QTest::newRow("percentage fee keeps its decimals")
      << QString(fee).replace(QStringLiteral("'fixo'"), QStringLiteral("'percentual'")) << QStringLiteral("2.375")
      << QString();
}

void TstSqlBounds::moneyBoundedWhereItEnters() {
  QFETCH(QString, statement);
  QFETCH(QString, amount);
  QFETCH(QString, refusal);
  PgConn& c = begin(m_fx.a);
  Rollback rollback{c};
  const PgResult r = c.exec(m_fx.render(statement.arg(amount), m_fx.w1));
  if (refusal.isEmpty()) {
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.rows.size(), 1);
    return;
  }
  QVERIFY(!r.ok);
  if (refusal == QLatin1String("bound")) {
    QCOMPARE(r.sqlstate, QStringLiteral("22003"));
    QCOMPARE(r.message, QStringLiteral("Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99."));
  } else {
    QCOMPARE(r.sqlstate, QStringLiteral("22023"));
    QCOMPARE(r.message, QStringLiteral("Valor inválido: use no máximo duas casas decimais (centavos)."));
  }
}

// Rows stored before the bound (the check does not rewrite them) still add up: ten paid rows
// of 1e16 reais are 1e19 cents, past what bigint holds. Every figure reads the exact sum.
void TstSqlBounds::figuresReadPastBigint() {
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString ws = m_fx.w1.id;
  const QString account = m_fx.w1.rows.value(QStringLiteral("financial_accounts"));
  QVERIFY(c.exec(QStringLiteral("ALTER TABLE public.financial_transactions "
                                "DROP CONSTRAINT financial_transactions_amount_bounded, "
                                "DISABLE TRIGGER financial_transactions_amount_in_cents"))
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

// A stock figure past what a movement can compute with is refused where it is saved; one stored
// before that check counts as an unknown cost, so the item still moves.
void TstSqlBounds::stockCostCannotBlockItsItem() {
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString item = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  const QString save = QStringLiteral("SELECT public.save_record_changes($1, NULL, '{}', $2::jsonb) ->> 'status'");
  c.actAs(m_fx.e);
  struct Case {
    const char* stock;
    const char* message;
  };
  for (const Case& k : {Case{R"({"stock_info": {"quantityAvailable": 1e15, "acquisitionCost": 1e300}})",
                             "Quantidade acima do limite: o máximo aceito é 999.999.999.999."},
                        Case{R"({"stock_info": {"quantityAvailable": 10, "acquisitionCost": 1e300}})",
                             "Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99."},
                        Case{R"({"stock_info": {"quantityAvailable": 10, "acquisitionCost": "1000000000000"}})",
                             "Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99."}}) {
    const PgResult r = c.attempt(save, {item, QString::fromUtf8(k.stock)});
    QVERIFY2(!r.ok, k.stock);
    QCOMPARE(r.sqlstate, QStringLiteral("22003"));
    QCOMPARE(r.message, QString::fromUtf8(k.message));
  }
  PgResult saved =
      c.exec(save, {item, QStringLiteral(R"({"stock_info": {"quantityAvailable": 10, "acquisitionCost": 4}})")});
  QVERIFY2(saved.ok, qPrintable(saved.message));
  QCOMPARE(saved.value(), QStringLiteral("saved"));

  // A cost stored before the check (the check set aside to store it).
  c.actAsAdmin();
  QVERIFY(
      c.exec(QStringLiteral("ALTER TABLE public.entity_instances DISABLE TRIGGER entity_instances_stock_info_bounded"))
          .ok);
  QVERIFY(c.exec(QStringLiteral("UPDATE public.entity_instances SET stock_info = "
                                "'{\"quantityAvailable\": 10, \"acquisitionCost\": 1e300}' WHERE id = $1"),
                 {item})
              .ok);
  QVERIFY(
      c.exec(QStringLiteral("ALTER TABLE public.entity_instances ENABLE TRIGGER entity_instances_stock_info_bounded"))
          .ok);
  c.actAs(m_fx.e);
  // The record's other columns are still written while the old figure stands.
  const PgResult renamed = c.exec(
      QStringLiteral("UPDATE public.entity_instances SET field_values = '[\"Renomeado\"]' WHERE id = $1"), {item});
  QVERIFY2(renamed.ok, qPrintable(renamed.message));
  const PgResult moved = c.exec(
      QStringLiteral("SELECT public.record_stock_movement($1, 'entrada', 5, 2) ->> 'quantityAvailable'"), {item});
  QVERIFY2(moved.ok, qPrintable(moved.message));
  QCOMPARE(moved.value().toDouble(), 15.0);
}

// A money field's value is read as the app reads typed text, and bounded like a money column;
// a value stored before the check does not block saving the record's other fields.
void TstSqlBounds::moneySlotsBounded_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("typed with thousands") << QStringLiteral("R$ 999.999.999.999,99") << true;
  QTest::newRow("plain point") << QStringLiteral("1234.5") << true;
  QTest::newRow("not a number counts as nothing") << QStringLiteral("a combinar") << true;
  QTest::newRow("empty") << QString() << true;
  QTest::newRow("1e18 as text") << QStringLiteral("1000000000000000000") << false;
  QTest::newRow("half a cent below R$ 1 trillion") << QStringLiteral("999.999.999.999,995") << false;
  QTest::newRow("negative past the bound") << QStringLiteral("-1000000000000") << false;
}

void TstSqlBounds::moneySlotsBounded() {
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString type = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  const QString record = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  QVERIFY(c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, workspace_id, name, type) "
                                "VALUES ($1, $2, 'Preço', 'valor')"),
                 {type, m_fx.w1.id})
              .ok);
  c.actAs(m_fx.e);
  const QString save = QStringLiteral("SELECT public.save_record_changes($1, NULL, $2::jsonb, '{}') ->> 'status'");
  const PgResult r = c.attempt(save, {record, QJsonDocument(QJsonObject{{QStringLiteral("1"),
                                                                        QJsonObject{{QStringLiteral("base"), QString()},
                                                                                    {QStringLiteral("value"), value}}}})
                                                  .toJson(QJsonDocument::Compact)});
  if (accepted) {
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.value(), QStringLiteral("saved"));
    return;
  }
  QVERIFY(!r.ok);
  QCOMPARE(r.sqlstate, QStringLiteral("22003"));
  QCOMPARE(r.message, QStringLiteral("Valor acima do limite: o máximo aceito é R$ 999.999.999.999,99."));

  // Stored before the check: the record's other fields still save.
  c.actAsAdmin();
  QVERIFY(c.exec(QStringLiteral("ALTER TABLE public.entity_instances DISABLE TRIGGER entity_instances_money_slots_bounded")).ok);
  QVERIFY(c.exec(QStringLiteral("UPDATE public.entity_instances SET field_values = jsonb_build_array('Ana', $2::text) "
                                "WHERE id = $1"),
                 {record, value})
              .ok);
  QVERIFY(c.exec(QStringLiteral("ALTER TABLE public.entity_instances ENABLE TRIGGER entity_instances_money_slots_bounded")).ok);
  c.actAs(m_fx.e);
  const PgResult other = c.attempt(save, {record, QStringLiteral(R"({"0": {"base": "Ana", "value": "Bia"}})")});
  QVERIFY2(other.ok, qPrintable(other.message));
  QCOMPARE(other.value(), QStringLiteral("saved"));
}

// A run's record list names new records by place and existing ones by id: an id of another
// workspace's record, or none at all, is refused and the list stays as it was.
void TstSqlBounds::runListNamesOnlyItsWorkspaceRecords_data() {
  QTest::addColumn<QString>("list");  // {mine}, {theirs}
  QTest::addColumn<bool>("accepted");
  QTest::newRow("own record and the new one") << QStringLiteral("ARRAY[{mine}, -1]") << true;
  QTest::newRow("another workspace's record") << QStringLiteral("ARRAY[{theirs}, -1]") << false;
  QTest::newRow("no such record") << QStringLiteral("ARRAY[9223372036854775807, -1]") << false;
  QTest::newRow("a place past the new records") << QStringLiteral("ARRAY[{mine}, -2]") << false;
  QTest::newRow("zero") << QStringLiteral("ARRAY[0]") << false;
}

void TstSqlBounds::runListNamesOnlyItsWorkspaceRecords() {
  QFETCH(QString, list);
  QFETCH(bool, accepted);
  PgConn& c = begin({});
  Rollback rollback{c};
  const QString mine = m_fx.w1.rows.value(QStringLiteral("entity_instances"));
  const QString theirs = m_fx.w2.rows.value(QStringLiteral("entity_instances"));
  const QString run = m_fx.w1.rows.value(QStringLiteral("workflow_executions"));
  const QString type = m_fx.w1.rows.value(QStringLiteral("custom_entities"));
  list.replace(QLatin1String("{mine}"), mine).replace(QLatin1String("{theirs}"), theirs);
  c.actAs(m_fx.a);
  const PgResult r = c.exec(
      QStringLiteral("SELECT public.sync_workflow_run_steps($1, ARRAY[$2::bigint], $3::jsonb, %1::bigint[])::text")
          .arg(list),
      {run, mine, QStringLiteral(R"([{"template_id": %1, "field_values": ["x"]}])").arg(type)});
  if (accepted) {
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY2(r.value().startsWith(QStringLiteral("{") + mine + QStringLiteral(",")), qPrintable(r.value()));
    return;
  }
  QVERIFY(!r.ok);
  QCOMPARE(r.sqlstate, QStringLiteral("22023"));
  QCOMPARE(r.message, QStringLiteral("Lista de documentos inválida."));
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
