// Record-type saves on the server: option renames handed over as one map per field, and the
// realignment of records when a field starts or stops holding a value slot.
#include "sql_fixture.h"

#include <QtTest>

namespace {

// Ends the transaction that begin() opened. Because it runs as a destructor, it also covers the
// early return a failed QVERIFY or QCOMPARE makes, so the rows of one test never reach the next.
struct Rollback {
  PgConn& c;
  ~Rollback() { c.exec(QStringLiteral("ROLLBACK")); }
};

// Every record of the type, "|" between records and "," between slots.
QString records(PgConn& c, const QString& type) {
  // The inner coalesce keeps a record with no slots visible: its string_agg gives NULL, which the
  // outer string_agg would skip. So '[]' shows as an empty part, as in "a|". A slot with empty
  // text shows as nothing between two commas, while a JSON null would drop out entirely.
  return c
      .exec(QStringLiteral("SELECT string_agg((SELECT coalesce(string_agg(e, ',' ORDER BY o), '') "
                           "FROM jsonb_array_elements_text(i.field_values) WITH ORDINALITY AS t (e, o)), '|' "
                           "ORDER BY i.id) FROM public.entity_instances i WHERE i.template_id = $1"),
            {type})
      .value();
}

}  // namespace

class TstSqlRecordTypes : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString error;
    QVERIFY2(openFixtureDb(m_db, m_conn, m_fx, &error), qPrintable(error));
  }
  void cleanupTestCase() {
    // The connection is destroyed before the database object it was opened with.
    m_conn.reset();
    m_db.reset();
  }

  void renameMap_data() {
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("renames");
    QTest::addColumn<QString>("stored");  // "|" between records
    QTest::addColumn<QString>("expected");
    // Number of records the call must report as changed, not the number of options renamed.
    QTest::addColumn<int>("rewritten");
    // Each value is looked up once in the whole map. Applying the pairs one after the other would
    // turn A into B and then back into A. C and the empty value have no entry, so 2 of the 4
    // records count.
    QTest::newRow("swap in single") << "unica"
                                    << R"({"A": "B", "B": "A"})"
                                    << "A|B|C|"
                                    << "B|A|C|" << 2;
    // With multiple selection the slot's text is itself a JSON array. X has no entry and stays,
    // while "not json" and the mixed array [1,"A"] come back untouched, even though the latter
    // holds an A. The comparison is on text, so rewritten arrays must have no space after the
    // commas.
    QTest::newRow("swap in multiple") << "multipla"
                                      << R"({"A": "B", "B": "A"})"
                                      << R"(["A","B","X"]|["B"]|not json|[1,"A"])"
                                      << R"(["B","A","X"]|["A"]|not json|[1,"A"])" << 2;
    // Merging into an option already in use is allowed. The second record already holds C, so only
    // 1 is rewritten.
    QTest::newRow("rename to an existing text") << "unica"
                                                << R"({"A": "C"})"
                                                << "A|C"
                                                << "C|C" << 1;
  }
  void renameMap() {
    QFETCH(QString, selection);
    QFETCH(QString, renames);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(int, rewritten);
    PgConn& c = begin(m_fx.e);
    Rollback rollback{c};
    const QString type = newType(c, QStringLiteral("Chamados"));
    // The text field takes slot 0 and the selection slot 1. f.value(1) below is therefore the id
    // of the selection field.
    const PgResult f =
        c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, name, type, selection_type) VALUES "
                              "($1, 'Título', 'texto', NULL), ($1, 'Situação', 'selecao', $2) RETURNING id"),
               {type, selection});
    // split keeps empty parts, so "A|B|C|" makes four records, the last with an empty selection.
    // The 't' in slot 0 is a marker for checking that the neighbouring field is left alone.
    for (const QString& v : stored.split(QLatin1Char('|')))
      c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values) VALUES ($1, "
                            "jsonb_build_array('t', $2::text))"),
             {type, v});
    const PgResult r =
        c.exec(QStringLiteral("SELECT public.change_field_option($1, $2::jsonb)"), {f.value(1), renames});
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.value(), QString::number(rewritten));
    QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(field_values->>1, '|' ORDER BY id) FROM public.entity_instances "
                                   "WHERE template_id = $1"),
                    {type})
                 .value(),
             expected);
    // No row should match, and string_agg over no rows is NULL, read here as an empty string.
    QCOMPARE(c.exec(QStringLiteral("SELECT string_agg(field_values->>0, '|') FROM public.entity_instances "
                                   "WHERE template_id = $1 AND field_values->>0 <> 't'"),
                    {type})
                 .value(),
             QString());
  }

  void renameMapRefusesBadInput_data() {
    QTest::addColumn<QString>("renames");
    QTest::addColumn<QString>("field");  // "" for the real field
    QTest::addColumn<QString>("sqlstate");
    // The array is valid JSON, so the cast to jsonb succeeds and the refusal has to come from the
    // function's own check of the shape.
    QTest::newRow("not an object") << R"(["A"])"
                                   << ""
                                   << "22023";
    QTest::newRow("value not a text") << R"({"A": 1})"
                                      << ""
                                      << "22023";
    // The map is well formed here, which leaves the field id as the only reason to refuse.
    QTest::newRow("unknown field") << R"({"A": "B"})"
                                   << "-5"
                                   << "P0002";
  }
  void renameMapRefusesBadInput() {
    QFETCH(QString, renames);
    QFETCH(QString, field);
    QFETCH(QString, sqlstate);
    PgConn& c = begin(m_fx.e);
    Rollback rollback{c};
    const QString type = newType(c, QStringLiteral("Chamados"));
    const QString real = c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, name, type) VALUES "
                                               "($1, 'Situação', 'selecao') RETURNING id"),
                                {type})
                             .value();
    const PgResult r = c.attempt(QStringLiteral("SELECT public.change_field_option($1, $2::jsonb)"),
                                 {field.isEmpty() ? real : field, renames});
    // The sqlstate is compared too, so a failure for some other reason does not pass as the
    // expected refusal.
    QVERIFY(!r.ok);
    QCOMPARE(r.sqlstate, sqlstate);
  }

  // A type D links to T through a multiple relationship between two plain fields; the records
  // of D follow every change of whether that link holds a slot.
  void slotsFollowStockability() {
    PgConn& c = begin(m_fx.e);
    Rollback rollback{c};
    const QString t = newType(c, QStringLiteral("Produtos"));
    const QString d = newType(c, QStringLiteral("Pedidos"));
    const PgResult f =
        c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, name, type, selection_type, "
                              "referenced_entity_id) VALUES ($1, 'A', 'texto', NULL, NULL), "
                              "($1, 'Itens', 'relacionamento', 'multipla', $2), ($1, 'C', 'texto', NULL, NULL) "
                              "RETURNING id"),
               {d, t});
    QVERIFY2(f.ok, qPrintable(f.message));
    // One full record, one that ends before the link's slot and one with no slots, so that
    // realignment is also tried on records shorter than the field list.
    c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values) VALUES "
                          "($1, '[\"a\", \"[1]\", \"c\"]'), ($1, '[\"a\"]'), ($1, '[]')"),
           {d});
    QCOMPARE(records(c, d), QStringLiteral("a,[1],c|a|"));

    // T starts keeping stock: the link gives up its slot.
    QVERIFY(c.exec(QStringLiteral("UPDATE public.custom_entities SET has_stock = true WHERE id = $1"), {t}).ok);
    // Slot 1 is cut out and "c" moves from index 2 to 1. The shorter records have nothing there
    // and stay as they are.
    QCOMPARE(records(c, d), QStringLiteral("a,c|a|"));
    // A save that writes the same value again moves nothing.
    c.exec(QStringLiteral("UPDATE public.custom_entities SET has_stock = true, name = 'Produtos' WHERE id = $1"), {t});
    QCOMPARE(records(c, d), QStringLiteral("a,c|a|"));
    // The link made single holds a slot again, empty.
    c.exec(QStringLiteral("UPDATE public.custom_fields SET selection_type = 'unica' WHERE id = $1"), {f.value(1)});
    // The slot returns at index 1 with empty text; the old "[1]" is not restored. The record "a"
    // is not padded to make room for it.
    QCOMPARE(records(c, d), QStringLiteral("a,,c|a|"));
    c.exec(QStringLiteral("UPDATE public.custom_fields SET selection_type = 'multipla' WHERE id = $1"), {f.value(1)});
    QCOMPARE(records(c, d), QStringLiteral("a,c|a|"));
    // T stops keeping stock.
    c.exec(QStringLiteral("UPDATE public.custom_entities SET has_stock = false WHERE id = $1"), {t});
    // Still multiple, the link holds a slot again because its target no longer keeps stock. Only
    // both conditions together take the slot away.
    QCOMPARE(records(c, d), QStringLiteral("a,,c|a|"));
    // Renaming a field or changing another column leaves the records alone.
    c.exec(QStringLiteral("UPDATE public.custom_fields SET name = 'Lista', is_required = true WHERE id = $1"),
           {f.value(1)});
    QCOMPARE(records(c, d), QStringLiteral("a,,c|a|"));
  }

  // Two links of one type to the same stock type move together, in id order.
  void twoLinksToOneType() {
    PgConn& c = begin(m_fx.e);
    Rollback rollback{c};
    const QString t = newType(c, QStringLiteral("Produtos"));
    const QString d = newType(c, QStringLiteral("Pedidos"));
    QVERIFY(c.exec(QStringLiteral("INSERT INTO public.custom_fields (entity_id, name, type, selection_type, "
                                  "referenced_entity_id) VALUES ($1, 'A', 'texto', NULL, NULL), "
                                  "($1, 'L1', 'relacionamento', 'multipla', $2), ($1, 'B', 'texto', NULL, NULL), "
                                  "($1, 'L2', 'relacionamento', 'multipla', $2), ($1, 'C', 'texto', NULL, NULL)"),
                   {d, t})
                .ok);
    c.exec(QStringLiteral("INSERT INTO public.entity_instances (template_id, field_values) VALUES "
                          "($1, '[\"a\", \"l1\", \"b\", \"l2\", \"c\"]')"),
           {d});
    c.exec(QStringLiteral("UPDATE public.custom_entities SET has_stock = true WHERE id = $1"), {t});
    // The links sit at indexes 1 and 3. Removing index 1 first shifts "l2" to 2, so a second
    // removal at the old index 3 would delete "c" instead.
    QCOMPARE(records(c, d), QStringLiteral("a,b,c"));
    c.exec(QStringLiteral("UPDATE public.custom_entities SET has_stock = false WHERE id = $1"), {t});
    // Going back, the slots must be put in from the lowest index up: "a,b,c" becomes "a,,b,c" and
    // then "a,,b,,c". Starting with index 3 would place the second empty slot after "c".
    QCOMPARE(records(c, d), QStringLiteral("a,,b,,c"));
  }

 private:
  // Opens a transaction and then switches to the given user; an empty uid skips the switch. The
  // caller must declare a Rollback right after, since nothing here closes the transaction.
  PgConn& begin(const QString& uid) {
    m_conn->exec(QStringLiteral("BEGIN"));
    if (!uid.isEmpty()) m_conn->actAs(uid);
    return *m_conn;
  }
  // Returns the new type's id as text, ready to pass as a query parameter. Call it after begin(),
  // so that the row goes away with the rollback.
  QString newType(PgConn& c, const QString& name) {
    return c
        .exec(QStringLiteral("INSERT INTO public.custom_entities (workspace_id, name) VALUES ($1, $2) RETURNING id"),
              {m_fx.w1.id, name})
        .value();
  }

  // Declared before m_conn, so that default destruction, which runs in reverse order, also drops
  // the connection first.
  std::unique_ptr<ScratchDb> m_db;
  std::unique_ptr<PgConn> m_conn;
  Fixture m_fx;
};

QTEST_MAIN(TstSqlRecordTypes)
#include "sql_record_types_test.moc"
