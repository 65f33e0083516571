// The personal-data export against the local backend.
#include <QtTest>

#include <QCoroTask>
#include <QJsonDocument>

#include <supabase/backend_error.h>
#include <supabase/client.h>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/data_export_service.h"

using namespace brivanta;
using namespace sync_test;

// Runs the personal-data export against a backend with freshly signed-up users, so the rows
// checked have passed through real inserts and reads. Each slot creates its own users and data and
// needs nothing from the others. The first checks the complete result, both as an object and as
// JSON text. The second swaps in a reader that throws for one table and checks that the gap is
// recorded while the rest is still exported. The last checks that a client with no user gets an
// error instead of a result.
class ExportIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void exportsEveryRowOfEveryOwnedWorkspace() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString big = await(createWorkspace(owner, "Loja Grande"));
    const QString empty = await(createWorkspace(owner, "Vazio"));
    User other = await(signUp(*backend));
    const QString notOwned = await(createWorkspace(other, "Alheio"));
    // Membership makes the exclusion below meaningful: the user now has a tie to this workspace
    // without owning it.
    await(join(other, owner, notOwned));

    // Indexes run from 0 to 2499 without overlap (batch 4, i 499 gives 4 * 500 + 499), so a read
    // that stopped short of 2500 rows would show in the count.
    for (int batch = 0; batch < 5; ++batch) {
      QJsonArray rows;
      for (int i = 0; i < 500; ++i) rows.append(transaction(big, batch * 500 + i));
      await(owner.client->from("financial_transactions").insert(rows).execute());
    }
    const QJsonValue type = await(owner.client->from("custom_entities")
                                      .insert(QJsonObject{{"workspace_id", big}, {"name", "Produtos"}})
                                      .select("id")
                                      .single());
    await(owner.client->from("tags")
              .insert(QJsonObject{{"workspace_id", big}, {"entity_id", type.toObject().value("id")}, {"name", "VIP"}})
              .execute());

    const DataExport exported = await(DataExportService::buildExport(*owner.client));
    QVERIFY(exported.isComplete());
    QCOMPARE(exported.value("format_version").toInt(), 1);
    QCOMPARE(exported.value("account").toObject().value("id").toString(), owner.id);
    QCOMPARE(exported.value("account").toObject().value("email").toString(), owner.email);
    QCOMPARE(exported.value("profile").toObject().value("id").toString(), owner.id);
    QCOMPARE(exported.value("failed_tables").toArray().size(), 0);

    const QJsonArray workspaces = exported.value("owned_workspaces").toArray();
    QCOMPARE(workspaces.size(), 2);  // the one where the user is only a member stays out
    QJsonObject bigExport;
    for (const QJsonValue& w : workspaces) {
      const QJsonObject o = w.toObject();
      QVERIFY(o.value("workspace").toObject().value("id").toString() != notOwned);
      if (o.value("workspace").toObject().value("id").toString() == big) bigExport = o;
      // The workspace without rows must pass too: a table with no rows is an empty array, while
      // null is kept for a failed read.
      for (const QString& table : DataExportService::workspaceTables())
        QVERIFY2(o.value(table).isArray(), qPrintable(table));
    }
    const QJsonArray transactions = bigExport.value("financial_transactions").toArray();
    QCOMPARE(transactions.size(), 2500);
    // The count alone would miss one row read twice while another is lost: that gives 2500 entries
    // but only 2499 distinct ids.
    QSet<qint64> ids;
    for (const QJsonValue& t : transactions) ids.insert(t.toObject().value("id").toInteger());
    QCOMPARE(ids.size(), 2500);
    QCOMPARE(bigExport.value("tags").toArray().size(), 1);

    // The file keeps the documented key order and reads back as JSON.
    const QByteArray text = exported.toJson();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value("owned_workspaces").toArray().size(), 2);
    QStringList order{"\"exported_at\"",      "\"format_version\"", "\"account\"", "\"profile\"",
                      "\"owned_workspaces\"", "\"failed_tables\"",  "\"note\""};
    // Starting at -1 makes the first search begin at 0 and also makes a missing first key fail,
    // since indexOf returns -1 and -1 > -1 is false. Later searches begin after the previous hit,
    // so a key out of order fails as well.
    qsizetype at = -1;
    for (const QString& key : order) {
      const qsizetype next = text.indexOf(key.toUtf8(), at + 1);
      QVERIFY2(next > at, qPrintable(key));
      at = next;
    }
    Q_UNUSED(empty);
  }

  void aFailedTableIsListedNotPassedOffAsEmpty() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Oficina"));
    await(owner.client->from("financial_transactions").insert(transaction(ws, 1)).execute());

    // Parameters taken by value are copied into the coroutine frame and stay valid across the
    // co_await; the client is a reference and must outlive the task. Every table but tags goes to
    // the normal reader.
    auto failingTags = [](supabase::Client& client, QString table, QString workspaceId) -> QCoro::Task<QJsonArray> {
      if (table == "tags") throw supabase::BackendError(503, "503", "Serviço indisponível");
      co_return co_await DataExportService::selectByWorkspace(client, table, workspaceId);
    };
    // Must be registered before the export runs; QtTest also fails the test if the expected
    // warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[DataExportService\\] failed to read tags"));
    const DataExport exported = await(DataExportService::buildExport(*owner.client, failingTags));

    QVERIFY(!exported.isComplete());
    QCOMPARE(exported.failures.size(), 1);
    QCOMPARE(exported.failures.first().table, QString("tags"));
    QCOMPARE(exported.failureSummary(), QString("tags (Oficina)"));
    const QJsonObject w = exported.value("owned_workspaces").toArray().first().toObject();
    // A missing key would read as undefined, not null, so this also proves that the key is
    // present.
    QVERIFY(w.value("tags").isNull());
    QCOMPARE(w.value("financial_transactions").toArray().size(), 1);  // the export went on
    // Parsed back from the text, so the failure has to reach the written JSON and not just the
    // failures list.
    const QJsonArray failed = QJsonDocument::fromJson(exported.toJson()).object().value("failed_tables").toArray();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().toObject().value("table").toString(), QString("tags"));
    QCOMPARE(failed.first().toObject().value("workspace_id").toString(), ws);
  }

  void withoutAUserNothingIsRead() {
    SYNC_REQUIRE_BACKEND(backend);
    auto client = newClient(*backend);
    await(client->initialize());
    try {
      await(DataExportService::buildExport(*client));
      // Reached only if nothing was thrown; QFAIL records the failure and returns from the slot.
      QFAIL("the export ran without a user");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::NotSignedIn);
      QCOMPARE(e.message(), QString("Usuário não autenticado."));
    }
  }
};

QTEST_GUILESS_MAIN(ExportIntegrationTest)
#include "export_integration_test.moc"
