// Two members of one workspace saving one record through the record gateway, each from what
// their form read: values merge by field, a clash on one field is reported instead of
// overwritten, a deleted record says so in words, and a create whose answer was lost and is
// retried leaves one record.
#include <QtTest>

#include <QUuid>

#include <memory>

#include "backend_fixture.h"
#include "cutting_proxy.h"
#include "record_types_fixture.h"
#include "services/backend/app_error.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace sync_test;

namespace {

QJsonObject textField(const QString& name) {
  return records_testing::fieldItem(QJsonObject{{"name", name}, {"type", "texto"}});
}

}  // namespace

class ConcurrentSavesIntegrationTest : public QObject {
  Q_OBJECT

  std::optional<Backend> m_backend;
  User m_a;
  User m_b;
  QString m_workspaceId;
  qint64 m_typeId = 0;
  std::unique_ptr<RecordsGateway> m_gatewayA;
  std::unique_ptr<RecordsGateway> m_gatewayB;

  // A stored record: name, phone, e-mail.
  qint64 makeRecord() {
    RecordInstanceSave save;
    save.recordTypeId = m_typeId;
    save.fieldValues = QStringList{"Maria", "", ""};
    return await(m_gatewayA->saveRecordInstance(save));
  }
  QJsonObject stored(qint64 id) {
    return await(m_a.client->from("entity_instances").select("*").eq("id", id).single()).toObject();
  }
  QStringList storedValues(qint64 id) {
    QStringList values;
    for (const QJsonValue& v : stored(id).value("field_values").toArray()) values << v.toString();
    return values;
  }
  // What a form opened on the record now would send: the values it read, and a change.
  RecordInstanceSave editOf(qint64 id, int slot, const QString& value) {
    const QJsonObject row = stored(id);
    RecordInstanceSave save;
    save.recordTypeId = m_typeId;
    save.recordId = id;
    for (const QJsonValue& v : row.value("field_values").toArray()) save.fieldValues << v.toString();
    save.seen = RecordInstanceSave::Seen{save.fieldValues, save.fieldValues, recordSaveColumns(save),
                                         row.value("updated_at").toString()};
    save.fieldValues[slot] = value;
    return save;
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_a = await(signUp(*m_backend));
    m_b = await(signUp(*m_backend));
    m_workspaceId = await(createWorkspace(m_a, "Oficina Dupla"));
    await(join(m_a, m_b, m_workspaceId));
    m_gatewayA = std::make_unique<RecordsGateway>(m_a.client.get());
    m_gatewayB = std::make_unique<RecordsGateway>(m_b.client.get());
    records_testing::RecordTypeSpec spec;
    spec.name = "Clientes";
    spec.items = QJsonArray{textField("Nome"), textField("Telefone"), textField("E-mail")};
    m_typeId = records_testing::createRecordType(*m_gatewayA, m_workspaceId, spec);
  }

  void differentFieldsBothKept_data() {
    QTest::addColumn<bool>("phoneFirst");
    QTest::newRow("A saves first") << true;
    QTest::newRow("B saves first") << false;
  }
  void differentFieldsBothKept() {
    QFETCH(bool, phoneFirst);
    const qint64 id = makeRecord();
    // Both forms read the record before either saves.
    const RecordInstanceSave phone = editOf(id, 1, "11 98888-7777");
    const RecordInstanceSave email = editOf(id, 2, "maria@exemplo.com");
    if (phoneFirst) {
      await(m_gatewayA->saveRecordInstance(phone));
      await(m_gatewayB->saveRecordInstance(email));
    } else {
      await(m_gatewayB->saveRecordInstance(email));
      await(m_gatewayA->saveRecordInstance(phone));
    }
    QCOMPARE(storedValues(id), (QStringList{"Maria", "11 98888-7777", "maria@exemplo.com"}));
  }

  void sameFieldIsReportedNotOverwritten() {
    const qint64 id = makeRecord();
    const RecordInstanceSave first = editOf(id, 1, "11 1111-1111");
    RecordInstanceSave second = editOf(id, 1, "11 2222-2222");
    second.fieldValues[2] = "outro@exemplo.com";
    await(m_gatewayA->saveRecordInstance(first));
    try {
      await(m_gatewayB->saveRecordInstance(second));
      QFAIL("the second save of the same field went through");
    } catch (const RecordSaveConflict& conflict) {
      QCOMPARE(conflict.clashes().size(), 1);
      QCOMPARE(conflict.clashes().first().slot, 1);
      QCOMPARE(conflict.clashes().first().theirs, QString("11 1111-1111"));
      QVERIFY(!conflict.updatedAt().isEmpty());
      // Nothing of the clashing save was written, not even its other field.
      QCOMPARE(storedValues(id), (QStringList{"Maria", "11 1111-1111", ""}));

      // Keeping one's own value: the save now says it has seen the other one.
      second.seen->storedValues[1] = conflict.clashes().first().theirs;
      second.seen->updatedAt = conflict.updatedAt();
      await(m_gatewayB->saveRecordInstance(second));
      QCOMPARE(storedValues(id), (QStringList{"Maria", "11 2222-2222", "outro@exemplo.com"}));
    }
  }

  void bothWritingTheSameValueIsNoClash() {
    const qint64 id = makeRecord();
    const RecordInstanceSave first = editOf(id, 0, "Maria Souza");
    const RecordInstanceSave second = editOf(id, 0, "Maria Souza");
    await(m_gatewayA->saveRecordInstance(first));
    await(m_gatewayB->saveRecordInstance(second));
    QCOMPARE(storedValues(id).value(0), QString("Maria Souza"));
  }

  // The merged save runs as the caller: someone outside the workspace changes nothing.
  void anOutsiderChangesNothing() {
    const qint64 id = makeRecord();
    User outsider = await(signUp(*m_backend));
    RecordsGateway gateway(outsider.client.get());
    try {
      await(gateway.saveRecordInstance(editOf(id, 0, "Invasor")));
      QFAIL("an outsider's save went through");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::NotFound);
    }
    QCOMPARE(storedValues(id), (QStringList{"Maria", "", ""}));
  }

  void aDeletedRecordSaysSoInWords() {
    const qint64 id = makeRecord();
    const RecordInstanceSave edit = editOf(id, 1, "11 3333-3333");
    await(m_gatewayA->deleteRecordInstance(id));
    for (const bool merged : {true, false}) {
      RecordInstanceSave save = edit;
      if (!merged) save.seen.reset();
      try {
        await(m_gatewayB->saveRecordInstance(save));
        QFAIL("a save of a deleted record went through");
      } catch (const AppError& e) {
        QCOMPARE(e.kind(), AppError::Kind::NotFound);
        QVERIFY2(e.message().contains("excluído"), qPrintable(e.message()));
        QVERIFY2(!e.message().contains("PGRST"), qPrintable(e.message()));
      }
    }
    QCOMPARE(await(m_a.client->from("entity_instances").select("id").eq("id", id).execute()).toArray().size(), 0);
  }

  // The server makes the record, the answer never arrives, the user presses save again.
  void aRetriedCreateAfterALostAnswerMakesOneRecord() {
    CuttingProxy proxy(m_backend->url);
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    supabase::Client client(proxy.url(), m_backend->anonKey, options);
    await(client.initialize());
    await(client.auth().signInWithPassword(m_b.email, "Senha-Forte-123"));
    RecordsGateway gateway(&client);

    RecordInstanceSave save;
    save.recordTypeId = m_typeId;
    save.fieldValues = QStringList{"João Retentado", "", ""};
    save.clientKey = QUuid::createUuid().toString(QUuid::WithoutBraces);

    proxy.cutAnswerTo("POST /rest/v1/entity_instances");
    std::optional<qint64> id;
    try {
      id = await(gateway.saveRecordInstance(save));  // the network layer may have resent it itself
    } catch (const std::exception&) {
      QVERIFY(!id);
    }
    QCOMPARE(proxy.cuts(), 1);
    const auto made = [&] {
      QJsonArray rows;
      for (const QJsonValue& row :
           await(m_a.client->from("entity_instances").select("id, field_values").eq("template_id", m_typeId).execute())
               .toArray())
        if (row.toObject().value("field_values").toArray().first().toString() == QString("João Retentado"))
          rows.append(row);
      return rows;
    };
    // The server did commit the first attempt.
    QCOMPARE(made().size(), 1);
    if (!id) id = await(gateway.saveRecordInstance(save));
    const QJsonArray rows = made();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value("id").toInteger(), *id);
    // And once more, as a second press would.
    QCOMPARE(await(gateway.saveRecordInstance(save)), *id);
    QCOMPARE(made().size(), 1);
  }
};

QTEST_GUILESS_MAIN(ConcurrentSavesIntegrationTest)
#include "concurrent_saves_integration_test.moc"
