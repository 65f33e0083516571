// The record gateway against the local backend: saving and numbering, record-type saves,
// realignment of stored records, option propagation, counts and stock write-off.
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "models/custom_entity.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "services/app_event_bus.h"
#include "services/backend/realtime_sync_service.h"
#include "services/backend/create_key.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Gives the smallest field description that reads as a field: a name and the type "texto". It
// carries no id, so a save adds it as a new field; recordTypeSaveWithFieldsTagsAndStatuses inserts
// the id afterwards to turn the same object into an edit.
QJsonObject textField(const QString& name) {
  return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("texto")}};
}

}  // namespace

// The slots share one signed-in user, one workspace and one gateway, and Qt Test runs them in the
// order written. That order matters: clientTypeIsCreatedWhole makes the client type whose id later
// slots dereference without a check, and saveUpdateAndNumber expects a single client record, so it
// has to run before clientLabelsReadOnlyTheReferencedClients adds 1,140 more. Expected values are
// mostly read straight from the tables through rowsOf and rowById, so the gateway is not checked
// against its own reads.
class RecordsGatewayTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Owned here and handed to the gateway as a raw pointer, so it has to outlive m_service. Members
  // are destroyed in reverse order of declaration, which is why it is declared first.
  std::unique_ptr<supabase::Client> m_client;
  // Works on the same session as m_client. Tests that need a second session, a stranger or an
  // unreachable backend build a local gateway instead and leave this one alone.
  std::unique_ptr<RecordsGateway> m_service;
  // Kept so that signedInClient can open more sessions for the same member later in the run.
  QString m_userEmail;
  // Shared by all slots and not emptied between them, so a type made in one test is still there in
  // the next. A test that looks a type up by name needs a name no other test uses: "Pedido" is
  // created by two of them, while "Repetido" belongs to one.
  QString m_workspaceId;

  // Goes past the gateway to the table. It reads with selectAll because some callers expect more
  // rows than the 1000-row cap of one read, for example 2,501 in fieldDeletionRealignsEveryRecord.
  // No order is asked for, so a caller that depends on one has to sort.
  QJsonArray rowsOf(const QString& table, const QString& column, qint64 value,
                    const QString& columns = QStringLiteral("*")) {
    return wait(m_client->from(table).select(columns).eq(column, value).selectAll());
  }

  // For rows that must exist, since single() asks for exactly one. Tests that expect a row to be
  // gone use the gateway's recordRow, which gives an empty optional instead.
  QJsonObject rowById(const QString& table, qint64 id) {
    return wait(m_client->from(table).select(QStringLiteral("*")).eq(QStringLiteral("id"), id).single()).toObject();
  }

  // A plain or document type with the given text fields; gives its id.
  qint64 createType(const QString& name, const QString& templateType, const QStringList& fields,
                    const std::optional<QString>& sigla = std::nullopt) {
    // No existingId is set, so each call makes another type, even under a name already taken;
    // rowsByFilterAndBulkWrites calls it twice with "Repetido" to get two matches.
    EntityTemplateSave save;
    save.workspaceId = m_workspaceId;
    save.name = name;
    save.iconName = QStringLiteral("category");
    // A template name that is not recognised falls back to entidade without an error, so a
    // misspelt argument would quietly make a plain type that gets no document numbers.
    save.templateType = templateTypeFromName(templateType).value_or(TemplateType::entidade);
    save.sigla = sigla;
    // The category is derived from the parsed template type rather than from the text, so the two
    // cannot disagree after the fallback above.
    save.entityCategory =
        save.templateType == TemplateType::documento ? EntityCategory::documento : EntityCategory::geral;
    // The order of the list becomes the order of the slots in field_values: with {"A", "B"}, A is
    // slot 0 and B is slot 1.
    for (const QString& f : fields)
      save.layoutItems.append(records_testing::layout(QJsonArray{fieldItem(textField(f))}));
    return wait(m_service->saveOrUpdateEntityTemplate(save));
  }

  // A document type with a description (slot 0) and a client field (slot 1); gives its id.
  qint64 createDocumentTypeWithClient(const QString& name, const QString& sigla, qint64 clientType) {
    // The order of the two layout items below is what callers rely on when they write field_values
    // as {description, client id as text}. Swapping them would put the client's id in the
    // description slot and break the label checks.
    EntityTemplateSave type;
    type.workspaceId = m_workspaceId;
    type.name = name;
    type.iconName = QStringLiteral("build");
    type.templateType = TemplateType::documento;
    type.sigla = sigla;
    type.entityCategory = EntityCategory::documento;
    type.layoutItems.append(records_testing::layout(QJsonArray{fieldItem(textField(QStringLiteral("Descrição")))}));
    // A relationship with the selection type "unica" takes a slot and stores the linked record's
    // id as text. The "multipla" link to a type with stock, used in
    // fieldDeletionRealignsEveryRecord, holds no slot.
    type.layoutItems.append(records_testing::layout(
        QJsonArray{fieldItem(QJsonObject{{QStringLiteral("name"), QStringLiteral("Cliente")},
                                         {QStringLiteral("type"), QStringLiteral("relacionamento")},
                                         {QStringLiteral("selectionType"), QStringLiteral("unica")},
                                         {QStringLiteral("referencedEntityId"), clientType}})}));
    return wait(m_service->saveOrUpdateEntityTemplate(type));
  }

  // Callers pick fields by position, so the ids are sorted: they rise in the order the fields were
  // made, and at(0) is the first field created whatever order the rows arrive in.
  QList<qint64> fieldIdsOf(qint64 typeId) {
    QList<qint64> ids;
    for (const QJsonValue& f : rowsOf(QStringLiteral("custom_fields"), QStringLiteral("entity_id"), typeId))
      ids << f.toObject().value(QStringLiteral("id")).toInteger();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Inserts records of a type in pages; gives nothing, the caller reads them back.
  void insertRecords(qint64 typeId, const std::function<QJsonArray(int)>& values, int count) {
    // Sends at most 1000 rows per request, so 2,500 records go as 1000, 1000 and 500. The index
    // passed to values runs on across pages, which keeps generated texts such as "a1000" unique.
    for (int start = 0; start < count; start += 1000) {
      QJsonArray rows;
      for (int i = start; i < std::min(count, start + 1000); ++i)
        rows.append(QJsonObject{{QStringLiteral("workspace_id"), m_workspaceId},
                                {QStringLiteral("template_id"), typeId},
                                {QStringLiteral("field_values"), values(i)}});
      // Written straight to the table, so no document number is allocated and no saved event is
      // fired. Waiting for each page before sending the next keeps ids rising with the index,
      // which the newest-first checks depend on.
      wait(m_client->from(QStringLiteral("entity_instances")).insert(rows).execute());
    }
  }

  // Gives a client of its own with a separate session of the same member. The concurrency tests
  // need one per gateway, so that their requests compete at the backend instead of sharing one
  // client.
  std::unique_ptr<supabase::Client> signedInClient() {
    auto client = makeClient(m_backend);
    wait(client->auth().signInWithPassword(m_userEmail, kPassword));
    return client;
  }

 private slots:
  // Order matters: the sign-up gives the session and the user id that createWorkspace needs, and
  // the gateway comes last because it works inside that session. A failure here makes Qt Test skip
  // the other slots.
  void initTestCase() {
    m_backend = backendFromEnvironment();
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    m_userEmail = freshEmail();
    const QString userId = signUpFresh(*m_client, m_userEmail);
    QVERIFY(!userId.isEmpty());
    m_workspaceId = createWorkspace(*m_client, userId, QStringLiteral("Oficina Registros"));
    QVERIFY(!m_workspaceId.isEmpty());
    m_service = std::make_unique<RecordsGateway>(m_client.get());
  }

  // Has to stay ahead of the slots that ask for the client type by its system code, because they
  // use the result without checking that there is one.
  void clientTypeIsCreatedWhole() {
    const qint64 clientType = wait(m_service->createDefaultClientEntity(m_workspaceId));
    const QJsonObject row = rowById(QStringLiteral("custom_entities"), clientType);
    QCOMPARE(row.value(QStringLiteral("system_code")).toString(), kClientSystemCode);
    // The default passed to toBool is true, the wrong answer on purpose: a missing column then
    // fails the check instead of passing for false.
    QCOMPARE(row.value(QStringLiteral("is_deletable")).toBool(true), false);
    // The order list is shorter than the field list, 7 entries against 13 fields, because an
    // address block takes one entry, kAddressBlockOrderId, for all the fields inside it.
    const QJsonArray order = row.value(QStringLiteral("field_order")).toArray();
    QCOMPARE(order.size(), 7);
    QCOMPARE(order.at(5).toInteger(), kAddressBlockOrderId);
    QCOMPARE(fieldIdsOf(clientType).size(), 13);
    QCOMPARE(wait(m_service->getTemplateIdBySystemCode(m_workspaceId, kClientSystemCode)),
             std::optional<qint64>(clientType));
    // A second client type is refused by the backend and the first stays whole.
    QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->createDefaultClientEntity(m_workspaceId)));
    QCOMPARE(fieldIdsOf(clientType).size(), 13);
  }

  // One long scenario in which later steps build on earlier ones: Ana becomes the client of the
  // documents, the first document gets number 9 and the second 10, and the labels and counts at
  // the end follow from those. Changing a number or removing a save early on shifts the
  // expectations below it.
  void saveUpdateAndNumber() {
    const qint64 clientType = *wait(m_service->getTemplateIdBySystemCode(m_workspaceId, kClientSystemCode));
    RecordInstanceSave ana;
    ana.recordTypeId = clientType;
    ana.fieldValues = QStringList{QStringLiteral("Ana"), QString(), QString(), QString(), QString(), QString()};
    const qint64 anaId = wait(m_service->saveRecordInstance(ana));

    // A document type "OS" with a description and a client field.
    const qint64 typeId =
        createDocumentTypeWithClient(QStringLiteral("Ordem de Serviço"), QStringLiteral("OS"), clientType);
    // Sets the counter by hand to a value that neither the form's 7 nor a new type's starting 1
    // could produce, so a stored 9 can have come from nowhere but the counter.
    wait(m_client->from(QStringLiteral("custom_entities"))
             .update(QJsonObject{{QStringLiteral("next_document_number"), 9}})
             .eq(QStringLiteral("id"), typeId)
             .execute());

    // Declared before the subscription, whose callback writes into it by reference. Locals are
    // destroyed in reverse order, so the list is still alive when the subscription object goes.
    QList<std::optional<qint64>> fired;
    AppEventSubscription listening =
        AppEventBus::instance().on<InstanceSavedEvent>([&](const InstanceSavedEvent& e) { fired << e.recordTypeId; });

    // New document: the form showed 7, the procedure's 9 is stored.
    RecordInstanceSave doc;
    doc.recordTypeId = typeId;
    doc.fieldValues = QStringList{QStringLiteral("Troca de tela"), QString::number(anaId)};
    doc.documentNumber = 7;
    // Tells the save that the type has a client field, so client_instance_id is written even when
    // the client is empty. That is how the update further down can clear the column.
    doc.hasClientField = true;
    doc.clientInstanceId = anaId;
    doc.fieldFeeSelections.insert(QStringLiteral("12"), QStringLiteral("fee-1"));
    // An entry without a fee is different from no entry at all: it is to be stored as a JSON null
    // under its key.
    doc.fieldFeeSelections.insert(QStringLiteral("13"), std::nullopt);
    const qint64 docId = wait(m_service->saveRecordInstance(doc));
    QJsonObject stored = rowById(QStringLiteral("entity_instances"), docId);
    QCOMPARE(stored.value(QStringLiteral("document_number")).toInteger(), 9);
    QCOMPARE(stored.value(QStringLiteral("client_instance_id")).toInteger(), anaId);
    QCOMPARE(stored.value(QStringLiteral("workspace_id")).toString(), m_workspaceId);
    // Proves that the key "13" was stored. For a missing key QJsonObject gives an undefined value,
    // for which isNull() is false, so dropping the entry would fail here.
    QVERIFY(stored.value(QStringLiteral("field_fee_selections")).toObject().value(QStringLiteral("13")).isNull());
    // The counter moves on by one, from 9 to 10, with the same save that took the 9.
    QCOMPARE(rowById(QStringLiteral("custom_entities"), typeId).value(QStringLiteral("next_document_number")).toInt(),
             10);
    // Retries while events are processed, because the event arrives some time after the save has
    // returned; a plain comparison could look too early. The extra parentheses keep the comma
    // inside the template braces from splitting the macro's arguments.
    QTRY_COMPARE(fired, (QList<std::optional<qint64>>{typeId}));

    // Update: the number is written back as given and never re-allocated; a cleared client
    // field writes null.
    doc.recordId = docId;
    doc.documentNumber = 9;
    doc.fieldValues = QStringList{QStringLiteral("Troca de tela e bateria"), QString()};
    doc.clientInstanceId = std::nullopt;
    // Getting the same id back shows that the save with a recordId updated the row and did not
    // insert a second one; the list of two documents further down depends on that.
    QCOMPARE(wait(m_service->saveRecordInstance(doc)), docId);
    stored = rowById(QStringLiteral("entity_instances"), docId);
    QCOMPARE(stored.value(QStringLiteral("document_number")).toInteger(), 9);
    QVERIFY(stored.value(QStringLiteral("client_instance_id")).isNull());
    QCOMPARE(stored.value(QStringLiteral("field_values")).toArray().first().toString(),
             QStringLiteral("Troca de tela e bateria"));
    // Still 10 after the update: if editing a document took a number, the counter would stand at
    // 11 and the next document would be OS-0011.
    QCOMPARE(rowById(QStringLiteral("custom_entities"), typeId).value(QStringLiteral("next_document_number")).toInt(),
             10);

    // A type without a client field leaves the column alone.
    const qint64 plainType =
        createType(QStringLiteral("Anotação"), QStringLiteral("entidade"), {QStringLiteral("Texto")});
    RecordInstanceSave note;
    note.recordTypeId = plainType;
    note.fieldValues = QStringList{QString()};
    const qint64 noteId = wait(m_service->saveRecordInstance(note));
    // A type that is not a document type gets a null number. The column has to be present in the
    // row for isNull() to hold.
    QVERIFY(rowById(QStringLiteral("entity_instances"), noteId).value(QStringLiteral("document_number")).isNull());

    // Saving a record that is gone fails and fires nothing.
    fired.clear();
    wait(m_service->deleteRecordInstance(noteId));
    // The save now points at a row that has just been deleted. It must fail rather than insert the
    // record again under a new id.
    note.recordId = noteId;
    try {
      wait(m_service->saveRecordInstance(note));
      QFAIL("a save of a deleted record went through");
    } catch (const AppError& e) {
      // Said in words: no backend code reaches the message.
      QCOMPARE(e.kind(), AppError::Kind::NotFound);
      // PGRST is the prefix PostgREST puts on its own error codes, so finding it would mean that a
      // raw backend error had reached the user's text.
      QVERIFY2(!e.message().contains(QLatin1String("PGRST")), qPrintable(e.message()));
    }
    // The bus delivers through the event loop's queue: anything fired arrives here.
    QCoreApplication::sendPostedEvents();
    QVERIFY(fired.isEmpty());

    // Labels: document number with the client's name; plain records by value or id.
    doc.recordId.reset();
    // With the id cleared, the same object is saved as a new document. The counter stands at 10 by
    // now, so this time the form's number and the allocated one agree.
    doc.documentNumber = 10;
    doc.fieldValues = QStringList{QStringLiteral("Outra"), QString::number(anaId)};
    const qint64 secondId = wait(m_service->saveRecordInstance(doc));
    const QList<LabelledRecord> list = wait(m_service->getInstancesForTemplate(typeId));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).row.id, secondId);  // newest first
    // The label is built from the type's sigla, the number padded to four digits and the client's
    // name: "OS", 10 and Ana give "OS-0010 — Ana". The older document lost its client in the
    // update above, so its label ends after the number.
    QCOMPARE(list.at(0).label, QStringLiteral("OS-0010 — Ana"));
    QCOMPARE(list.at(1).label, QStringLiteral("OS-0009"));
    // Every column: the values, the number and the time it was made.
    QCOMPARE(list.at(0).row.fieldValues, doc.fieldValues);
    QCOMPARE(list.at(0).row.documentNumber, std::optional<qint64>(10));
    QVERIFY(list.at(0).row.createdAt && !list.at(0).row.updatedAt.isEmpty());

    // Holds while Ana is the only client record in the workspace, which is why tests that insert
    // clients come later.
    const QList<LabelledRecord> clients = wait(m_service->getRecordsBySystemCode(m_workspaceId, kClientSystemCode));
    QCOMPARE(clients.size(), 1);
    QCOMPARE(clients.first().label, QStringLiteral("Ana"));

    QCOMPARE(wait(m_service->getInstanceCountForTemplate(typeId)), 2);
    QCOMPARE(wait(m_service->getInstanceCountForTemplate(plainType)), 0);
    // An id that belongs to no type counts as 0. That is a count that was read; one that could not
    // be read throws, as countFailureIsPassedOn checks.
    QCOMPARE(wait(m_service->getInstanceCountForTemplate(999999999)), 0);
    // The same counts for every type at once: a type without records is absent, not 0.
    const QHash<qint64, qint64> perType = wait(m_service->getInstanceCountsByTemplate(m_workspaceId));
    QCOMPARE(perType.value(typeId), 2);
    // The only record of this type was deleted above. A caller of the combined counts therefore
    // has to read a missing key as zero.
    QVERIFY(!perType.contains(plainType));

    // Three ids go in and two come out: an id without a row is left out of the map and does not
    // fail the read.
    const QHash<qint64, qint64> types = wait(m_service->getInstanceTemplateIds({docId, anaId, 999999999}));
    QCOMPARE(types.size(), 2);
    QCOMPARE(types.value(docId), typeId);
    const QList<EntityInstanceRow> byId = wait(m_service->getInstancesByIds({docId}));
    QCOMPARE(byId.size(), 1);
    QCOMPARE(byId.first().documentNumber, std::optional<qint64>(9));
    const QList<CustomEntityRow> typesById = wait(m_service->getTemplatesByIds({typeId}));
    QCOMPARE(typesById.size(), 1);
    QCOMPARE(typesById.first().customFields.size(), 2);
  }

  // Client names come only for the clients the list refers to, read by id in pages, so the
  // labels cost the same few requests for two clients or thousands.
  void clientLabelsReadOnlyTheReferencedClients() {
    const qint64 clientType = *wait(m_service->getTemplateIdBySystemCode(m_workspaceId, kClientSystemCode));
    const qint64 typeId = createDocumentTypeWithClient(QStringLiteral("Pedido"), QStringLiteral("PD"), clientType);

    // More referenced clients than one page of ids holds, plus clients no document names.
    constexpr int kReferenced = 1100;
    // Makes clients 0 to 1139, while the documents below refer to 0 to 1099. The last 40 are there
    // so that reading all clients of the type would cost more than reading the referenced ones.
    insertRecords(
        clientType,
        [](int i) {
          return QJsonArray{QStringLiteral("Cliente %1").arg(i), QString(), QString(), QString(), QString(), QString()};
        },
        kReferenced + 40);
    // insertRecords hands back no ids and the read has no fixed order, so each client is found
    // again by its unique name.
    QHash<QString, qint64> clientIds;  // name -> id
    for (const QJsonValue& c : rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), clientType,
                                      QStringLiteral("id, field_values")))
      clientIds.insert(c.toObject().value(QStringLiteral("field_values")).toArray().first().toString(),
                       c.toObject().value(QStringLiteral("id")).toInteger());
    QJsonArray documents;
    // Document i gets number i + 1 and client i, so the label can be worked out from the number:
    // PD-0001 belongs to "Cliente 0" and PD-1100 to "Cliente 1099". The numbers are written
    // directly and do not move the type's counter.
    for (int i = 0; i < kReferenced; ++i)
      documents.append(
          QJsonObject{{QStringLiteral("workspace_id"), m_workspaceId},
                      {QStringLiteral("template_id"), typeId},
                      {QStringLiteral("document_number"), i + 1},
                      {QStringLiteral("field_values"),
                       QJsonArray{QStringLiteral("Pedido %1").arg(i),
                                  QString::number(clientIds.value(QStringLiteral("Cliente %1").arg(i)))}}});
    // One document names no client, one a client id that does not exist.
    documents.append(QJsonObject{{QStringLiteral("workspace_id"), m_workspaceId},
                                 {QStringLiteral("template_id"), typeId},
                                 {QStringLiteral("document_number"), kReferenced + 1},
                                 {QStringLiteral("field_values"), QJsonArray{QStringLiteral("Avulso"), QString()}}});
    documents.append(QJsonObject{
        {QStringLiteral("workspace_id"), m_workspaceId},
        {QStringLiteral("template_id"), typeId},
        {QStringLiteral("document_number"), kReferenced + 2},
        {QStringLiteral("field_values"), QJsonArray{QStringLiteral("Fantasma"), QStringLiteral("999999999")}}});
    // The 1,102 documents go in two requests, 1000 and 102.
    for (qsizetype start = 0; start < documents.size(); start += 1000) {
      QJsonArray page;
      for (qsizetype i = start; i < std::min<qsizetype>(documents.size(), start + 1000); ++i)
        page.append(documents.at(i));
      wait(m_client->from(QStringLiteral("entity_instances")).insert(page).execute());
    }

    // Made after all the setup, so that the count covers nothing but the call being measured.
    RequestCounter counter(m_client->network());
    const QList<LabelledRecord> list = wait(m_service->getInstancesForTemplate(typeId));
    // The type, the client type, three pages of client ids and three pages of records.
    QVERIFY2(counter.count() <= 8, qPrintable(QString::number(counter.count())));
    // The two documents without a usable client are still in the list, as 1100 + 2 rows. A missing
    // client shortens the label and does not drop the record.
    QCOMPARE(list.size(), kReferenced + 2);
    QSet<QString> labels;
    for (const LabelledRecord& record : list) labels.insert(record.label);
    QVERIFY(labels.contains(QStringLiteral("PD-0001 — Cliente 0")));
    QVERIFY(labels.contains(QStringLiteral("PD-1100 — Cliente 1099")));
    QVERIFY(labels.contains(QStringLiteral("PD-1101")));  // no client
    QVERIFY(labels.contains(QStringLiteral("PD-1102")));  // a client that does not exist
    // As each document has its own number, all labels must differ. A page read twice in place of
    // another would make the set smaller than the list.
    QCOMPARE(labels.size(), kReferenced + 2);
  }

  // A count that cannot be read is an error, never 0: the designer would otherwise delete
  // a field as if no record held it.
  void countFailureIsPassedOn() {
    // A copy of the working settings with just the address changed to a local port where no
    // backend is expected to answer, so the calls fail on the network and not on a wrong key or a
    // missing row.
    Backend unreachable = m_backend;
    unreachable.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    auto client = makeClient(unreachable);
    RecordsGateway service(client.get());
    try {
      wait(service.getInstanceCountForTemplate(1));
      QFAIL("an unreachable backend gave a count");
    } catch (const AppError& e) {
      // The kind is checked as well as the throw, so that a refusal by the backend could not pass
      // for an unreachable one.
      QCOMPARE(e.kind(), AppError::Kind::Network);
    }
    // The list reads that screens show fail as an error, not as an empty list.
    QVERIFY_THROWS_EXCEPTION(AppError, wait(service.getInstancesForTemplate(1)));
    try {
      wait(service.fetchInstancesForTemplate(1));
      QFAIL("an unreachable backend gave a list");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::Network);
    }
    // The general reads that take a filter from the caller follow the same rule as the ready-made
    // ones. One description serves both calls below, since neither gets as far as a backend that
    // would look at its columns.
    RowsRead read(QStringLiteral("id"));
    read.where(QStringLiteral("template_id"), 1).everyRow();
    QVERIFY_THROWS_EXCEPTION(AppError, wait(service.recordRows(read)));
    QVERIFY_THROWS_EXCEPTION(AppError, wait(service.recordTypeRowWhere(read)));
  }

  // Twenty sessions save a new document of one type at the same moment. The numbers must come out
  // as exactly 1 to 20, which fails both when two saves read the same counter value and when one
  // skips a value.
  void concurrentNewDocumentsGetConsecutiveNumbers() {
    const qint64 typeId = createType(QStringLiteral("Orçamento"), QStringLiteral("documento"),
                                     {QStringLiteral("Descrição")}, QStringLiteral("ORC"));
    constexpr int kClients = 20;
    // The three lists are declared in the order clients, gateways, tasks, so they are destroyed
    // the other way round: no task outlives its gateway and no gateway its client, also when a
    // check returns early.
    std::vector<std::unique_ptr<supabase::Client>> clients;
    std::vector<std::unique_ptr<RecordsGateway>> services;
    for (int i = 0; i < kClients; ++i) {
      // Signing in is finished before any save starts. Doing it inside the loop that starts the
      // saves would space them out and they would hardly overlap.
      clients.push_back(signedInClient());
      services.push_back(std::make_unique<RecordsGateway>(clients.back().get()));
    }
    // Every task starts at once and runs until its first request is out.
    std::vector<QCoro::Task<qint64>> saves;
    for (int i = 0; i < kClients; ++i) {
      RecordInstanceSave save;
      save.recordTypeId = typeId;
      save.fieldValues = QStringList{QStringLiteral("Orçamento %1").arg(i)};
      save.documentNumber = 1;  // every form showed the same provisional number
      saves.push_back(services[i]->saveRecordInstance(save));
    }
    QSet<qint64> ids;
    // Waiting for one task after another does not put the saves in a row, because their first
    // requests are already out. Collecting the ids in a set shows that twenty different records
    // were made.
    for (auto& task : saves) ids.insert(wait(std::move(task)));
    QCOMPARE(ids.size(), kClients);

    QList<qint64> numbers;
    for (const QJsonValue& row : rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), typeId))
      numbers << row.toObject().value(QStringLiteral("document_number")).toInteger();
    // Which save gets which number depends on timing, so the numbers are compared as a sorted
    // list. Being a list and not a set, it keeps a repeated number visible.
    std::sort(numbers.begin(), numbers.end());
    QList<qint64> expected;
    for (int i = 1; i <= kClients; ++i) expected << i;
    QCOMPARE(numbers, expected);
  }

  // First creates a type that mixes plain fields, both kinds of block, tags and a status, then
  // edits it by id. The edit starts from a copy of the first save, so whatever it does not change
  // is sent again as it was.
  void recordTypeSaveWithFieldsTagsAndStatuses() {
    // Street and city are kept as JSON objects that can still change, because the edit below adds
    // their stored ids and sends them again inside the address block.
    QJsonObject street = textField(QStringLiteral("Rua / Avenida"));
    QJsonObject city = textField(QStringLiteral("Cidade"));
    EntityTemplateSave save;
    save.workspaceId = m_workspaceId;
    save.name = QStringLiteral("Produto");
    save.description = QStringLiteral("Itens vendidos");
    save.iconName = QStringLiteral("inventory");
    save.templateType = TemplateType::entidade;
    save.hasStock = true;
    save.entityCategory = EntityCategory::catalogo;
    save.documentStatuses = QList<DocumentStatusRow>{{QStringLiteral("Aberto"), 0, QStringLiteral("#1E88E5")}};
    // Four layout items but also four fields, by a different count: Nome and Cor are fields of
    // their own, the address block holds two and the stock block none.
    save.layoutItems = records_testing::layout(QJsonArray{
        fieldItem(QJsonObject{{QStringLiteral("name"), QStringLiteral("Nome")},
                              {QStringLiteral("type"), QStringLiteral("texto")},
                              {QStringLiteral("isRequired"), true},
                              {QStringLiteral("isIdentifier"), true}}),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("stock_block")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("address_block")},
                    {QStringLiteral("fields"), QJsonArray{street, city}}},
        fieldItem(QJsonObject{{QStringLiteral("name"), QStringLiteral("Cor")},
                              {QStringLiteral("type"), QStringLiteral("selecao")},
                              {QStringLiteral("options"), QJsonArray{QStringLiteral("Azul"), QStringLiteral("Verde")}},
                              {QStringLiteral("selectionType"), QStringLiteral("multipla")}}),
    });
    // The colours are passed as 64-bit values because 0xFFFF5722 is 4294924066, more than a signed
    // 32-bit integer can hold. The first tag names no icon on purpose, so that the default can be
    // checked.
    save.tags = records_testing::tags(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Promoção")},
                                                             {QStringLiteral("colorValue"), qint64(0xFFFF5722)}},
                                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("Novo")},
                                                             {QStringLiteral("colorValue"), qint64(0xFF4CAF50)},
                                                             {QStringLiteral("iconName"), QStringLiteral("star")}}});
    const qint64 typeId = wait(m_service->saveOrUpdateEntityTemplate(save));

    const QList<qint64> fields = fieldIdsOf(typeId);
    QCOMPARE(fields.size(), 4);
    QJsonObject row = rowById(QStringLiteral("custom_entities"), typeId);
    // Field ids follow the layout: at(0) is Nome, at(1) and at(2) are the address fields, at(3) is
    // Cor. The address fields do not appear in the order list themselves; the block's own entry
    // stands for both.
    QJsonArray order = row.value(QStringLiteral("field_order")).toArray();
    QCOMPARE(order.size(), 4);
    QCOMPARE(order.at(0).toInteger(), fields.at(0));
    QCOMPARE(order.at(1).toInteger(), kStockBlockOrderId);
    QCOMPARE(order.at(2).toInteger(), kAddressBlockOrderId);
    QCOMPARE(order.at(3).toInteger(), fields.at(3));
    QCOMPARE(row.value(QStringLiteral("entity_category")).toString(), QStringLiteral("catalogo"));
    QVERIFY(row.value(QStringLiteral("is_deletable")).toBool());
    // The counter starts at 1 for a plain type as well, although its records take no number.
    QCOMPARE(row.value(QStringLiteral("next_document_number")).toInt(), 1);
    QCOMPARE(CustomEntityRow::fromJson(row).documentStatuses.first().color, std::optional<QString>("#1E88E5"));

    const QJsonArray tags = rowsOf(QStringLiteral("tags"), QStringLiteral("entity_id"), typeId);
    QCOMPARE(tags.size(), 2);
    // The tags are read without an order, so they are looked up by name and not by position.
    QHash<QString, QJsonObject> tagByName;
    for (const QJsonValue& t : tags)
      tagByName.insert(t.toObject().value(QStringLiteral("name")).toString(), t.toObject());
    // "label_outline" was not in the save: it is what a tag without an icon is stored with.
    QCOMPARE(tagByName.value(QStringLiteral("Promoção")).value(QStringLiteral("icon_name")).toString(),
             QStringLiteral("label_outline"));
    QCOMPARE(tagByName.value(QStringLiteral("Promoção")).value(QStringLiteral("color_value")).toInteger(),
             qint64(0xFFFF5722));

    // Edit: rename a field, keep statuses out (they stay), delete a tag, rename the other.
    EntityTemplateSave edit = save;
    // This id is what makes the save an update; without it the copy would create a second type
    // called "Produto".
    edit.existingId = typeId;
    edit.documentStatuses.reset();
    // std::get throws if the item is not a plain field. Positions 0 and 3 are fields, 1 and 2 are
    // blocks, so these indexes have to follow any change to the layout above. The copies have no
    // id until one is set here, and the id is what ties them to the stored fields.
    CustomField name = std::get<CustomField>(save.layoutItems.at(0));
    name.id = fields.at(0);
    name.name = QStringLiteral("Descrição");
    CustomField color = std::get<CustomField>(save.layoutItems.at(3));
    color.id = fields.at(3);
    street.insert(QStringLiteral("id"), fields.at(1));
    city.insert(QStringLiteral("id"), fields.at(2));
    // Puts Cor before Nome and leaves the stock block out, so one save covers a reorder, a rename
    // and a block that disappears. The order stored afterwards is Cor, Nome, address.
    edit.layoutItems = {color, name, LayoutAddressBlock{{CustomField::fromJson(street), CustomField::fromJson(city)}}};
    QJsonObject kept = tagByName.value(QStringLiteral("Novo"));
    // The stored id makes this a rename of the existing tag. Without it the type would end up with
    // a new tag beside the old one.
    edit.tags = records_testing::tags(QJsonArray{QJsonObject{{QStringLiteral("id"), kept.value(QStringLiteral("id"))},
                                                             {QStringLiteral("name"), QStringLiteral("Novidade")},
                                                             {QStringLiteral("colorValue"), qint64(0xFF4CAF50)}}});
    // A tag to be removed is named by its id in a list of its own.
    edit.tagIdsToDelete = {tagByName.value(QStringLiteral("Promoção")).value(QStringLiteral("id")).toInteger()};
    QCOMPARE(wait(m_service->saveOrUpdateEntityTemplate(edit)), typeId);

    row = rowById(QStringLiteral("custom_entities"), typeId);
    order = row.value(QStringLiteral("field_order")).toArray();
    QCOMPARE(order, (QJsonArray{fields.at(3), fields.at(0), kAddressBlockOrderId}));
    // The status from the first save is still there: an unset list means "leave the statuses as
    // they are".
    QCOMPARE(CustomEntityRow::fromJson(row).documentStatuses.size(), 1);
    QCOMPARE(rowById(QStringLiteral("custom_fields"), fields.at(0)).value(QStringLiteral("name")).toString(),
             QStringLiteral("Descrição"));
    const QJsonArray tagsAfter = rowsOf(QStringLiteral("tags"), QStringLiteral("entity_id"), typeId);
    QCOMPARE(tagsAfter.size(), 1);
    QCOMPARE(tagsAfter.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Novidade"));

    // Field options are stored as given.
    wait(m_service->updateFieldOptions(fields.at(3), {QStringLiteral("Azul"), QStringLiteral("Roxo")}));
    // This call changes the list of choices on the field. Carrying a renamed or removed choice
    // into the records is the separate propagateSelectionOptionChange, covered by
    // optionChangesReachEveryRecord.
    QCOMPARE(rowById(QStringLiteral("custom_fields"), fields.at(3)).value(QStringLiteral("options")).toArray(),
             (QJsonArray{QStringLiteral("Azul"), QStringLiteral("Roxo")}));
  }

  // 2,500 records, past the 1000-row cap of a read: every one moves, in one transaction.
  void fieldDeletionRealignsEveryRecord() {
    // createType does not switch stock on, so the flag is set in the table right after. It matters
    // because a multiple-choice link to a type with stock is what makes the stockable field below,
    // the kind that holds no slot.
    const qint64 stockType = createType(QStringLiteral("Peça"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    wait(m_client->from(QStringLiteral("custom_entities"))
             .update(QJsonObject{{QStringLiteral("has_stock"), true}})
             .eq(QStringLiteral("id"), stockType)
             .execute());
    const qint64 typeId =
        createType(QStringLiteral("Serviço"), QStringLiteral("entidade"), {QStringLiteral("A"), QStringLiteral("B")});
    // A stockable field between B and C holds no slot.
    EntityTemplateSave more;
    more.workspaceId = m_workspaceId;
    more.name = QStringLiteral("Serviço");
    more.iconName = QStringLiteral("category");
    more.templateType = TemplateType::entidade;
    more.entityCategory = EntityCategory::geral;
    // Saves the existing type again with nothing but the two new fields. A and B are not in the
    // layout and still stay, as the count of four below shows: leaving a field out of a save does
    // not delete it.
    more.existingId = typeId;
    more.layoutItems = records_testing::layout(
        QJsonArray{fieldItem(QJsonObject{{QStringLiteral("name"), QStringLiteral("Peças")},
                                         {QStringLiteral("type"), QStringLiteral("relacionamento")},
                                         {QStringLiteral("selectionType"), QStringLiteral("multipla")},
                                         {QStringLiteral("referencedEntityId"), stockType}}),
                   fieldItem(textField(QStringLiteral("C")))});
    wait(m_service->saveOrUpdateEntityTemplate(more));
    const QList<qint64> fields = fieldIdsOf(typeId);  // A, B, Peças, C
    QCOMPARE(fields.size(), 4);

    constexpr int kRecords = 2500;
    // Three values per record for four fields: a for slot 0, b for slot 1 and c for slot 2. The
    // stockable field sits between B and C by id but is passed over when slots are counted.
    insertRecords(
        typeId,
        [](int i) {
          return QJsonArray{QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i), QStringLiteral("c%1").arg(i)};
        },
        kRecords);
    // A record shorter than the type's fields. It has no slot 1 to drop, so it must come through
    // unchanged.
    insertRecords(
        typeId, [](int) { return QJsonArray{QStringLiteral("only-a")}; }, 1);
    QCOMPARE(wait(m_service->getInstanceCountForTemplate(typeId)), kRecords + 1);

    // Deleting B and the stockable field drops slot 1 only.
    EntityTemplateSave drop = more;
    // The layout is emptied so that the deletion is the only change to the fields. They go because
    // their ids are listed below, not because they are missing from the layout.
    drop.layoutItems = records_testing::layout(QJsonArray{});
    drop.fieldIdsToDelete = {fields.at(1), fields.at(2)};
    wait(m_service->saveOrUpdateEntityTemplate(drop));
    // A and C keep their ids, so anything that refers to a field by id is not affected by the
    // realignment.
    QCOMPARE(fieldIdsOf(typeId), (QList<qint64>{fields.at(0), fields.at(3)}));

    const QJsonArray rows = rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), typeId,
                                   QStringLiteral("id, field_values"));
    QCOMPARE(rows.size(), kRecords + 1);
    // Counts the full records that were checked, so the loop cannot pass by treating them all as
    // short ones.
    int moved = 0;
    for (const QJsonValue& r : rows) {
      const QJsonArray values = r.toObject().value(QStringLiteral("field_values")).toArray();
      if (values.size() == 1) {
        QCOMPARE(values, QJsonArray{QStringLiteral("only-a")});
        continue;
      }
      QCOMPARE(values.size(), 2);
      const QString a = values.at(0).toString();
      QVERIFY(a.startsWith(QLatin1Char('a')));
      // Compares the number behind both letters: [a17, b17, c17] must become [a17, c17]. That
      // catches a wrong slot being dropped as well as values landing in another record.
      QCOMPARE(values.at(1).toString(), QStringLiteral("c") + a.mid(1));
      ++moved;
    }
    QCOMPARE(moved, kRecords);

    // Deleting only a stockable field rewrites nothing.
    const qint64 stockable = wait(m_service->upsertField(
        typeId, CustomField::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Mais peças")},
                                                  {QStringLiteral("type"), QStringLiteral("relacionamento")},
                                                  {QStringLiteral("selectionType"), QStringLiteral("multipla")},
                                                  {QStringLiteral("referencedEntityId"), stockType}}),
        m_workspaceId, backend::newCreateKey()));
    // The return value is the number of records rewritten. The deleted field had no slot, so the
    // answer is 0 even with 2,501 records present.
    QCOMPARE(wait(m_service->deleteFieldsAndRealign(typeId, {stockable})), 0);
  }

  void optionChangesReachEveryRecord() {
    EntityTemplateSave type;
    type.workspaceId = m_workspaceId;
    type.name = QStringLiteral("Pedido");
    type.iconName = QStringLiteral("category");
    type.templateType = TemplateType::entidade;
    type.entityCategory = EntityCategory::geral;
    // The two selection kinds are stored differently, which is what this test is about: "multipla"
    // keeps a JSON array written out as text, "unica" keeps the bare option.
    auto selection = [](const QString& name, const QString& kind, const QJsonArray& options) {
      return fieldItem(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("type"), QStringLiteral("selecao")},
                                   {QStringLiteral("selectionType"), kind},
                                   {QStringLiteral("options"), options}});
    };
    type.layoutItems = records_testing::layout(QJsonArray{
        fieldItem(textField(QStringLiteral("Nome"))),
        selection(QStringLiteral("Cores"), QStringLiteral("multipla"), {QStringLiteral("A"), QStringLiteral("B")}),
        selection(QStringLiteral("Tamanho"), QStringLiteral("unica"), {QStringLiteral("P"), QStringLiteral("M")})});
    const qint64 typeId = wait(m_service->saveOrUpdateEntityTemplate(type));
    constexpr int kRecords = 1200;
    insertRecords(
        typeId,
        [](int i) {
          // Four shapes of record take turns, 300 of each in 1,200: a list holding the option, a
          // list without it, bare text where a list belongs, and a record too short to have the
          // slot.
          switch (i % 4) {
            case 0:
              return QJsonArray{QStringLiteral("n"), QStringLiteral("[\"A\",\"B\"]"), QStringLiteral("P")};
            case 1:
              return QJsonArray{QStringLiteral("n"), QStringLiteral("[\"B\"]"), QStringLiteral("M")};
            case 2:
              return QJsonArray{QStringLiteral("n"), QStringLiteral("A"), QStringLiteral("P")};  // not JSON
            default:
              return QJsonArray{QStringLiteral("n")};
          }
        },
        kRecords);

    // Renames A to C in the multiple-choice slot. Only the first shape counts, giving 300: the
    // bare text "A" of the third shape is not a list and is left alone, otherwise the result would
    // be 600.
    QCOMPARE(wait(m_service->propagateSelectionOptionChange(true, QStringLiteral("C"), QStringLiteral("A"), typeId, 1)),
             kRecords / 4);
    // No new value means that the option was removed. "P" stands in the first and third shapes, so
    // 600 records change.
    QCOMPARE(wait(m_service->propagateSelectionOptionChange(false, std::nullopt, QStringLiteral("P"), typeId, 2)),
             kRecords / 2);
    // A slot before the first or past the last one changes no record and gives 0 instead of an
    // error. The type has slots 0 to 2, so 3 is the first one past the end.
    QCOMPARE(wait(m_service->propagateSelectionOptionChange(true, std::nullopt, QStringLiteral("A"), typeId, -1)), 0);
    QCOMPARE(wait(m_service->propagateSelectionOptionChange(true, std::nullopt, QStringLiteral("A"), typeId, 3)), 0);

    // Groups the records by their joined values, so four lookups cover all 1,200 without depending
    // on their order.
    QHash<QString, int> seen;
    for (const QJsonValue& r : rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), typeId)) {
      const QJsonArray v = r.toObject().value(QStringLiteral("field_values")).toArray();
      QStringList texts;
      for (const QJsonValue& e : v) texts << e.toString();
      seen[texts.join(QLatin1Char('|'))]++;
    }
    // The bar at the end stands for the emptied third slot. A removed option leaves an empty text
    // and keeps the slot, because shortening the array would move the values behind it.
    QCOMPARE(seen.value(QStringLiteral("n|[\"C\",\"B\"]|")), kRecords / 4);
    QCOMPARE(seen.value(QStringLiteral("n|[\"B\"]|M")), kRecords / 4);
    QCOMPARE(seen.value(QStringLiteral("n|A|")), kRecords / 4);
    // Short records stay short: the change does not pad them with empty slots.
    QCOMPARE(seen.value(QStringLiteral("n")), kRecords / 4);
  }

  void finalizeMarksTheDocument() {
    // A document type without a sigla, which the save accepts just as well; the finalising below
    // needs no more than the record's id.
    const qint64 typeId = createType(QStringLiteral("Recibo"), QStringLiteral("documento"), {QStringLiteral("Texto")});
    RecordInstanceSave save;
    save.recordTypeId = typeId;
    save.fieldValues = QStringList{QStringLiteral("x")};
    const qint64 id = wait(m_service->saveRecordInstance(save));
    wait(m_service->finalizeInstance(id));
    const QJsonObject row = rowById(QStringLiteral("entity_instances"), id);
    QVERIFY(row.value(QStringLiteral("is_finalized")).toBool());
    // Finalising stamps a time together with the flag; unfinalizeInstance clears both again, as
    // rowsByFilterAndBulkWrites checks.
    QVERIFY(!row.value(QStringLiteral("finalized_at")).toString().isEmpty());
    wait(m_service->deleteRecordInstance(id));
    // A document gone meanwhile is not finalised quietly.
    try {
      wait(m_service->finalizeInstance(id));
      QFAIL("a deleted document was finalised");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::NotFound);
      QCOMPARE(e.message(), QStringLiteral("O documento não existe mais ou você não tem acesso a ele."));
    }
  }

  // The gateway tells the change feed which records it wrote, by row, so their echoes are not
  // taken for another member's change; a write that failed marks nothing.
  void writesAreMarkedForTheChangeFeed() {
    const qint64 typeId = createType(QStringLiteral("Nota"), QStringLiteral("documento"), {QStringLiteral("Texto")});
    QList<DataChange> marks;
    // The connection goes with this scope, also when a comparison below fails.
    QObject scope;
    connect(&RealtimeSyncService::instance(), &RealtimeSyncService::dataChanged, &scope,
            [&](const DataChange& change) { marks << change; });
    // Runs one write and gives the ids marked during it. The marks are read as soon as the write
    // returns, so a mark has to be sent before the gateway's task finishes; one that came later
    // would be missed here.
    auto markedRows = [&](const std::function<void()>& write) {
      marks.clear();
      write();
      QList<qint64> rows;
      // Filters by table and by the local flag, so changes that the feed itself reports in the
      // meantime do not count as marks.
      for (const DataChange& m : marks)
        if (m.table == QStringLiteral("entity_instances") && m.local) rows << m.rowIds;
      return rows;
    };
    RecordInstanceSave save;
    save.recordTypeId = typeId;
    save.fieldValues = QStringList{QStringLiteral("a")};
    qint64 id = 0;
    // For a new record the id is not known until the save is done, so the lambda stores it outside
    // and it is compared afterwards.
    const QList<qint64> created = markedRows([&] { id = wait(m_service->saveRecordInstance(save)); });
    QVERIFY(id > 0);
    QCOMPARE(created, QList<qint64>{id});
    save.recordId = id;
    save.fieldValues = QStringList{QStringLiteral("b")};
    QCOMPARE(markedRows([&] { wait(m_service->saveRecordInstance(save)); }), QList<qint64>{id});
    QCOMPARE(markedRows([&] { wait(m_service->finalizeInstance(id)); }), QList<qint64>{id});
    QCOMPARE(markedRows([&] { wait(m_service->deleteRecordInstance(id)); }), QList<qint64>{id});
    // The record was deleted by the line before, which is what makes this finalise fail.
    QVERIFY(markedRows([&] { QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->finalizeInstance(id))); }).isEmpty());
  }

  // Ten documents finalised at once, all taking the same item: no decrement is lost.
  void concurrentWriteOffLeavesExactQuantity() {
    const qint64 itemType =
        createType(QStringLiteral("Material"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    // Takes the stock as a JSON value and not as an object, so that an item can also be stored
    // with null stock, as the cases further down need.
    auto insertItem = [&](const QJsonValue& values, const QJsonValue& stock) {
      const QJsonObject row{{QStringLiteral("workspace_id"), m_workspaceId},
                            {QStringLiteral("template_id"), itemType},
                            {QStringLiteral("field_values"), values},
                            {QStringLiteral("stock_info"), stock}};
      return wait(m_client->from(QStringLiteral("entity_instances")).insert(row).select(QStringLiteral("id")).single())
          .toObject()
          .value(QStringLiteral("id"))
          .toInteger();
    };
    // 100 available and 70 asked for in all, so cable never runs short: each document must get its
    // full 7, whatever the order. The unit and cost are there to show that a write-off changes the
    // quantity alone.
    const qint64 cable =
        insertItem(QJsonArray{QStringLiteral("Cabo")}, QJsonObject{{QStringLiteral("quantityAvailable"), 100},
                                                                   {QStringLiteral("unit"), QStringLiteral("m")},
                                                                   {QStringLiteral("acquisitionCost"), 2.5}});
    // Has 20 against a total demand of 30, so it must run out. It has no field values either,
    // which gives the fallback name "Item #" followed by the id.
    const qint64 scarce = insertItem(QJsonArray{}, QJsonObject{{QStringLiteral("quantityAvailable"), 20}});

    // Packs the pairs into a single stockable field, in the order given. That order is visible in
    // the result and decides which item comes first.
    auto valuesFor = [](const QList<std::pair<qint64, double>>& items) {
      StockableRelationshipValue picked;
      picked.fieldId = 1;
      for (const auto& [id, quantity] : items) picked.items.append({id, quantity, money::Money::fromCents(100)});
      return QList<StockableRelationshipValue>{picked};
    };

    constexpr int kDocuments = 10;
    std::vector<std::unique_ptr<supabase::Client>> clients;
    std::vector<std::unique_ptr<RecordsGateway>> services;
    std::vector<QCoro::Task<StockWriteOff>> tasks;
    for (int i = 0; i < kDocuments; ++i) {
      clients.push_back(signedInClient());
      services.push_back(std::make_unique<RecordsGateway>(clients.back().get()));
    }
    // Cable appears twice in each document, 4 and 3, with the scarce item between. The two entries
    // must be added up to a single request of 7, which is why two results are expected for three
    // entries.
    for (int i = 0; i < kDocuments; ++i)
      tasks.push_back(services[i]->writeOffStockItems(valuesFor({{cable, 4}, {scarce, 3}, {cable, 3}})));

    double scarceTaken = 0;
    int shortDocuments = 0;
    for (auto& task : tasks) {
      const StockWriteOff outcome = wait(std::move(task));
      QVERIFY(outcome.failedInstanceIds.isEmpty());
      QCOMPARE(outcome.results.size(), 2);
      QCOMPARE(outcome.results.at(0).instanceId, cable);  // order first met
      QCOMPARE(outcome.results.at(0).itemName, QStringLiteral("Cabo"));
      QCOMPARE(outcome.results.at(0).requestedQuantity, 7.0);
      QCOMPARE(outcome.results.at(0).writtenOffQuantity, 7.0);
      QCOMPARE(outcome.results.at(1).itemName, QStringLiteral("Item #%1").arg(scarce));
      // How much of the scarce item one document gets depends on who comes first, so only the sum
      // over all documents is fixed.
      scarceTaken += outcome.results.at(1).writtenOffQuantity;
      if (outcome.anyShort()) ++shortDocuments;
    }
    // Exactly 20 was handed out: more would mean that two documents took the same units, less that
    // some were lost.
    QCOMPARE(scarceTaken, 20.0);
    // 30 were wanted and 20 were there, so 10 are missing. One document can miss 3 at most, so at
    // least four fall short: for example six get 3, one gets 2 and three get nothing.
    QVERIFY(shortDocuments >= 4);

    const QJsonObject cableStock =
        rowById(QStringLiteral("entity_instances"), cable).value(QStringLiteral("stock_info")).toObject();
    // 100 less ten times 7. A lost update would leave more than 30.
    QCOMPARE(cableStock.value(QStringLiteral("quantityAvailable")).toDouble(), 30.0);
    QCOMPARE(cableStock.value(QStringLiteral("unit")).toString(), QStringLiteral("m"));  // other keys kept
    QCOMPARE(cableStock.value(QStringLiteral("acquisitionCost")).toDouble(), 2.5);
    // The quantity stops at 0 and does not go negative, although more was asked for.
    QCOMPARE(rowById(QStringLiteral("entity_instances"), scarce)
                 .value(QStringLiteral("stock_info"))
                 .toObject()
                 .value(QStringLiteral("quantityAvailable"))
                 .toDouble(),
             0.0);

    // Items that cannot be written off are named, not silently dropped; skipped entries
    // (no id, zero or negative quantity) are neither.
    const qint64 noStock = insertItem(QJsonArray{QStringLiteral("Solto")}, QJsonValue());
    const qint64 gone = insertItem(QJsonArray{QStringLiteral("Apagado")}, QJsonValue());
    wait(m_service->deleteRecordInstance(gone));
    // One call mixes the outcomes: a deleted record fails, a record without stock gives a result
    // of 0, and the entries with quantity 0 and -1 are passed over. The cable entries also show
    // that skipping happens per entry, though the item itself exists.
    QList<StockableRelationshipValue> values = valuesFor({{gone, 1}, {noStock, 2}, {cable, 0}, {cable, -1}});
    values.first().items.append({std::nullopt, 5.0, std::nullopt});
    const StockWriteOff mixed = wait(m_service->writeOffStockItems(values));
    QCOMPARE(mixed.failedInstanceIds, QList<qint64>{gone});
    QCOMPARE(mixed.results.size(), 1);
    QCOMPARE(mixed.results.first().instanceId, noStock);
    QCOMPARE(mixed.results.first().writtenOffQuantity, 0.0);
    // The null stock has become an object with quantity 0, so this write-off does change the
    // record although nothing could be taken.
    QCOMPARE(rowById(QStringLiteral("entity_instances"), noStock).value(QStringLiteral("stock_info")).toObject(),
             (QJsonObject{{QStringLiteral("quantityAvailable"), 0}}));

    // Unreachable backend: nothing written off, every item reported.
    Backend unreachable = m_backend;
    unreachable.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    auto offline = makeClient(unreachable);
    RecordsGateway offlineService(offline.get());
    // Unlike the reads in countFailureIsPassedOn, a write-off does not throw when the backend
    // cannot be reached. The caller has to look at failedInstanceIds, which keeps the order of the
    // items.
    const StockWriteOff failed = wait(offlineService.writeOffStockItems(valuesFor({{cable, 1}, {scarce, 1}})));
    QVERIFY(failed.results.isEmpty());
    QCOMPARE(failed.failedInstanceIds, (QList<qint64>{cable, scarce}));
  }

  // Two workspaces: another member's procedures see nothing of ours.
  void strangersCannotTouchOurRecords() {
    // The stranger has an account and a workspace of their own, so the requests come from a
    // properly signed-in user. What keeps them out is the missing membership and not a missing
    // session.
    auto stranger = makeClient(m_backend);
    const QString strangerId = signUpFresh(*stranger, freshEmail());
    createWorkspace(*stranger, strangerId, QStringLiteral("Outra empresa"));
    RecordsGateway theirs(stranger.get());
    const qint64 typeId = createType(QStringLiteral("Privado"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    insertRecords(
        typeId, [](int) { return QJsonArray{QStringLiteral("segredo")}; }, 3);
    // For the reads, rows of another workspace simply do not exist: the answers are empty or 0,
    // without an error that would tell the stranger the type is there.
    QVERIFY(wait(theirs.getInstancesForTemplate(typeId)).isEmpty());
    QCOMPARE(wait(theirs.getInstanceCountForTemplate(typeId)), 0);
    QVERIFY(wait(theirs.getInstanceCountsByTemplate(m_workspaceId)).isEmpty());
    // The field ids are read with our own client, so the stranger sends real ones and the refusal
    // cannot be put down to an empty list. A write throws, where the reads above gave nothing.
    QVERIFY_THROWS_EXCEPTION(AppError, wait(theirs.deleteFieldsAndRealign(typeId, fieldIdsOf(typeId))));
    QCOMPARE(fieldIdsOf(typeId).size(), 1);
    const qint64 recordId = rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), typeId)
                                .first()
                                .toObject()
                                .value(QStringLiteral("id"))
                                .toInteger();
    StockableRelationshipValue picked;
    picked.fieldId = 1;
    picked.items.append({recordId, 1.0, std::nullopt});
    const QList<StockableRelationshipValue> values{picked};
    // A record the stranger may not see is reported like one that was deleted, so the answer does
    // not give away which it is.
    QCOMPARE(wait(theirs.writeOffStockItems(values)).failedInstanceIds, QList<qint64>{recordId});
  }

  // The reads by id every service goes through: ids past one page, repeated ids and ids that
  // do not exist; a stranger reads none of our rows.
  void rowsByIdAcrossPages() {
    const qint64 typeId = createType(QStringLiteral("Peças"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    insertRecords(
        typeId, [](int i) { return QJsonArray{QStringLiteral("peça %1").arg(i)}; }, 5);
    QList<qint64> ours;
    for (const QJsonValue& r : rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), typeId))
      ours << r.toObject().value(QStringLiteral("id")).toInteger();
    QCOMPARE(ours.size(), 5);
    // Each of our five ids is asked for twice; together with the 700 that do not exist the list
    // has 710 entries.
    QList<qint64> asked = ours + ours;
    for (qint64 i = 1; i <= 700; ++i) asked << qint64(9'000'000'000'000) + i;
    // Reversed so that the ids without a row come first and ours last. A read that stopped at the
    // first page without rows would miss them. It also makes asked.first() an id that does not
    // exist, which is used below.
    std::reverse(asked.begin(), asked.end());

    // The last column is a PostgREST embed: the type's name comes nested in each record through
    // the link between the tables.
    const QList<QJsonObject> rows =
        wait(m_service->recordRowsByIds(asked, QStringLiteral("id, field_values, custom_entities(name)")));
    QSet<qint64> seen;
    for (const QJsonObject& row : rows) {
      seen.insert(row.value(QStringLiteral("id")).toInteger());
      QCOMPARE(row.value(QStringLiteral("custom_entities")).toObject().value(QStringLiteral("name")).toString(),
               QStringLiteral("Peças"));
    }
    // The size and the set are both needed: the set alone would hide a row handed out twice for a
    // repeated id.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(seen, QSet<qint64>(ours.begin(), ours.end()));

    const auto one = wait(m_service->recordRow(ours.first(), QStringLiteral("id, template_id")));
    QVERIFY(one);
    QCOMPARE(one->value(QStringLiteral("template_id")).toInteger(), typeId);
    // An id without a row gives an empty optional and does not throw.
    QVERIFY(!wait(m_service->recordRow(asked.first(), QStringLiteral("id"))));
    QCOMPARE(wait(m_service->recordTypeRow(typeId, QStringLiteral("name")))->value(QStringLiteral("name")).toString(),
             QStringLiteral("Peças"));
    const QList<qint64> typeTwice{typeId, typeId};
    QCOMPARE(wait(m_service->recordTypeSettings(typeTwice)).size(), 1);
    const QList<CustomFieldRow> fields = wait(m_service->fieldsOfType(typeId));
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields.first().name, QStringLiteral("Nome"));
    // The named reads by id page and skip alike.
    const QList<EntityInstanceRow> values = wait(m_service->recordValues(asked));
    QCOMPARE(values.size(), 5);
    for (const EntityInstanceRow& row : values) QVERIFY(row.fieldValues.first().startsWith(QStringLiteral("peça ")));
    QCOMPARE(wait(m_service->recordHeads(asked)).size(), 5);

    auto stranger = makeClient(m_backend);
    const QString strangerId = signUpFresh(*stranger, freshEmail());
    createWorkspace(*stranger, strangerId, QStringLiteral("Vizinha"));
    RecordsGateway theirs(stranger.get());
    // The stranger asks with the real ids and still gets empty results, for lists and single rows
    // alike.
    QVERIFY(wait(theirs.recordRowsByIds(ours, QStringLiteral("id"))).isEmpty());
    QVERIFY(!wait(theirs.recordRow(ours.first(), QStringLiteral("id"))));
    QVERIFY(!wait(theirs.recordTypeRow(typeId, QStringLiteral("id"))));
    QVERIFY(wait(theirs.recordValues(ours)).isEmpty());
    QVERIFY(!wait(theirs.recordTypeWithFields(typeId)));
  }

  // Reads by filter past the row cap, in the order asked, and the bulk writers' inserts,
  // updates and deletes; a lookup that matches two rows is an error, not the first of them.
  void rowsByFilterAndBulkWrites() {
    const qint64 typeId = createType(QStringLiteral("Parafusos"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    // 1,203 is just over the cap, so the read below needs a second page, and that page is not
    // full.
    insertRecords(
        typeId, [](int i) { return QJsonArray{QStringLiteral("parafuso %1").arg(i)}; }, 1203);

    RowsRead all(QStringLiteral("id, field_values"));
    // The second argument of orderBy asks for descending order, as the comparison of neighbours
    // below shows.
    all.where(QStringLiteral("template_id"), typeId).orderBy(QStringLiteral("id"), true).everyRow();
    const QList<QJsonObject> every = wait(m_service->recordRows(all));
    QCOMPARE(every.size(), 1203);
    QSet<qint64> ids;
    // Checking that each id is smaller than the one before also covers the seam between two pages,
    // where a row could be repeated or come out of order.
    for (int i = 0; i < every.size(); ++i) {
      ids.insert(every.at(i).value(QStringLiteral("id")).toInteger());
      if (i > 0)
        QVERIFY(every.at(i - 1).value(QStringLiteral("id")).toInteger() >
                every.at(i).value(QStringLiteral("id")).toInteger());
    }
    QCOMPARE(ids.size(), 1203);
    QCOMPARE(every.last().value(QStringLiteral("field_values")).toArray().first().toString(),
             QStringLiteral("parafuso 0"));

    RowsRead newest(QStringLiteral("id"));
    // Stops after three rows, where the read above asks for all of them. Both sort alike, so they
    // must begin with the same record.
    newest.where(QStringLiteral("template_id"), typeId).orderBy(QStringLiteral("id"), true).first(3);
    const QList<QJsonObject> three = wait(m_service->recordRows(newest));
    QCOMPARE(three.size(), 3);
    QCOMPARE(three.first().value(QStringLiteral("id")).toInteger(), every.first().value(QStringLiteral("id")).toInteger());

    // Positions 5 and 700 are far apart in the list, so the two ids are not neighbours.
    const QList<qint64> picked{every.at(5).value(QStringLiteral("id")).toInteger(),
                               every.at(700).value(QStringLiteral("id")).toInteger()};
    RowsRead byIds(QStringLiteral("id"));
    byIds.whereIn(QStringLiteral("id"), picked).whereNotNull(QStringLiteral("field_values"));
    QCOMPARE(wait(m_service->recordRows(byIds)).size(), 2);

    // The named writes go by id and write their own columns only; deletes go by id.
    const qint64 pairType = createType(QStringLiteral("Porcas"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    insertRecords(
        pairType, [](int i) { return QJsonArray{QStringLiteral("novo %1").arg(i)}; }, 2);
    QList<qint64> pair;
    for (const QJsonValue& r : rowsOf(QStringLiteral("entity_instances"), QStringLiteral("template_id"), pairType))
      pair << r.toObject().value(QStringLiteral("id")).toInteger();
    // Sorted so that a is the record inserted first, whatever order the rows came in.
    std::sort(pair.begin(), pair.end());
    QCOMPARE(pair.size(), 2);
    const qint64 a = pair.at(0);
    const qint64 b = pair.at(1);
    // Reads the row again on each call, so a check sees what is stored after the last write.
    auto stored = [&](qint64 id, const char* column) {
      return rowById(QStringLiteral("entity_instances"), id).value(QString::fromLatin1(column));
    };
    wait(m_service->setRecordStatus(a, QStringLiteral("Em andamento")));
    QCOMPARE(stored(a, "status").toString(), QStringLiteral("Em andamento"));
    QVERIFY(stored(b, "status").isNull());
    // Sets the values and the client column in one write, so the id in the slot and the id in the
    // column agree. The status set before must survive, which shows that the write sends its own
    // columns and not the whole row.
    wait(m_service->setRecordClient(a, {QStringLiteral("novo A2"), QString::number(b)}, b));
    QCOMPARE(stored(a, "client_instance_id").toInteger(), b);
    QCOMPARE(stored(a, "field_values").toArray(), (QJsonArray{QStringLiteral("novo A2"), QString::number(b)}));
    QCOMPARE(stored(a, "status").toString(), QStringLiteral("Em andamento"));
    const QJsonObject fees{{QStringLiteral("7"), QStringLiteral("taxa-1")}};
    // Here a fee selection is carried along and replaces the stored one; the next call carries
    // none.
    wait(m_service->writeCopiedValues(b, {QStringLiteral("copiado")}, QJsonArray(), fees));
    QCOMPARE(stored(b, "field_values").toArray(), QJsonArray{QStringLiteral("copiado")});
    QCOMPARE(stored(b, "field_fee_selections").toObject(), fees);
    wait(m_service->writeCopiedValues(b, {QStringLiteral("de novo")}, QJsonArray(), std::nullopt));
    QCOMPARE(stored(b, "field_fee_selections").toObject(), fees);  // no fee carried: kept
    wait(m_service->finalizeInstance(b));
    QVERIFY(stored(b, "is_finalized").toBool());
    wait(m_service->unfinalizeInstance(b));
    QVERIFY(!stored(b, "is_finalized").toBool());
    QVERIFY(stored(b, "finalized_at").isNull());
    // At this point a names b as its client, and both are deleted in the same call.
    wait(m_service->deleteRecordRows({a, b}));
    QVERIFY(!wait(m_service->recordRow(a, QStringLiteral("id"))));
    QVERIFY(!wait(m_service->recordRow(b, QStringLiteral("id"))));

    // One row by filter: none is "none", two are an error.
    RowsRead missing(QStringLiteral("id"));
    missing.where(QStringLiteral("workspace_id"), m_workspaceId).where(QStringLiteral("name"), QStringLiteral("Nenhum"));
    QVERIFY(!wait(m_service->recordTypeRowWhere(missing)));
    // A workspace may hold two types of the same name, so a name is not a key. A lookup by name
    // has to be ready for more than one match.
    createType(QStringLiteral("Repetido"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    createType(QStringLiteral("Repetido"), QStringLiteral("entidade"), {QStringLiteral("Nome")});
    RowsRead twice(QStringLiteral("id"));
    twice.where(QStringLiteral("workspace_id"), m_workspaceId).where(QStringLiteral("name"), QStringLiteral("Repetido"));
    QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->recordTypeRowWhere(twice)));
    int repeated = 0;
    for (const CustomEntityRow& type : wait(m_service->recordTypeSummaries(m_workspaceId)))
      repeated += type.name == QStringLiteral("Repetido") ? 1 : 0;
    // Counts just this name, as the summaries also list the types that other tests have left in
    // the workspace.
    QCOMPARE(repeated, 2);
  }

  // The named reads choose their columns: each hands out what its readers use, read from the
  // stored rows, and a row that does not read fails the read instead of passing as empty.
  void namedReadsHandOutTheirColumns() {
    const qint64 clientType = *wait(m_service->getTemplateIdBySystemCode(m_workspaceId, kClientSystemCode));
    const qint64 docType =
        createDocumentTypeWithClient(QStringLiteral("Vistoria"), QStringLiteral("VT"), clientType);
    const QJsonObject stock{{QStringLiteral("unit"), QStringLiteral("kg")}, {QStringLiteral("quantityAvailable"), 4}};
    // Adds the given columns to the two that each record needs, so a test can set columns such as
    // the status or the document number without going through the gateway's save.
    auto insertOne = [&](qint64 typeId, const QJsonObject& columns) {
      QJsonObject row{{QStringLiteral("workspace_id"), m_workspaceId}, {QStringLiteral("template_id"), typeId}};
      for (auto it = columns.begin(); it != columns.end(); ++it) row.insert(it.key(), it.value());
      return wait(m_client->from(QStringLiteral("entity_instances")).insert(row).select(QStringLiteral("id")).single())
          .toObject()
          .value(QStringLiteral("id"))
          .toInteger();
    };
    const qint64 client = insertOne(clientType, {{QStringLiteral("field_values"), QJsonArray{QStringLiteral("Ana")}},
                                                 {QStringLiteral("stock_info"), stock}});
    // The date in slot 0 is plain text in a "texto" field. That is enough for recordSlotTexts, and
    // it is why this type must not be offered as one with a date field further down.
    const qint64 doc =
        insertOne(docType, {{QStringLiteral("field_values"), QJsonArray{QStringLiteral("2026-03-04"), QString::number(client)}},
                            {QStringLiteral("document_number"), 12},
                            {QStringLiteral("client_instance_id"), client},
                            {QStringLiteral("status"), QStringLiteral("Concluído")}});
    // Has one value, no number and no client. It was inserted after the other document, so it is
    // the newest of the type.
    const qint64 shortDoc = insertOne(docType, {{QStringLiteral("field_values"), QJsonArray{QStringLiteral("2026-05-06")}}});

    const QList<qint64> both{client, doc};
    const QList<EntityInstanceRow> items = wait(m_service->stockItems(both));
    QCOMPARE(items.size(), 2);
    for (const EntityInstanceRow& item : items) {
      QVERIFY(item.customEntity);  // the service flag comes with the type
      // The unit is read out of stock_info: "kg" for the client record, and empty for the
      // document, which has no stock.
      QCOMPARE(item.unit, item.id == client ? std::optional<QString>(QStringLiteral("kg")) : std::optional<QString>());
    }
    const QList<qint64> docs{doc};
    const QList<EntityInstanceRow> board = wait(m_service->boardRecords(docs));
    QCOMPARE(board.size(), 1);
    QCOMPARE(board.first().status, std::optional<QString>(QStringLiteral("Concluído")));
    QCOMPARE(board.first().documentNumber, std::optional<qint64>(12));
    QCOMPARE(board.first().templateId, std::optional<qint64>(docType));

    // Whole records with their types, and the flag of every type their fields link to.
    const RecordsWithTypes withTypes = wait(m_service->recordsWithTypes(docs));
    QCOMPARE(withTypes.records.size(), 1);
    QCOMPARE(withTypes.records.first().customEntity->customFields.size(), 2);
    // The default is true, so the check fails when the client type is missing from the map as well
    // as when its flag is wrong.
    QCOMPARE(withTypes.linkedHasStock.value(clientType, true), false);
    const QList<qint64> types{docType};
    const RecordTypesWithLinks typesWithLinks = wait(m_service->recordTypesWithLinks(types));
    QCOMPARE(typesWithLinks.types.value(docType).sigla, std::optional<QString>(QStringLiteral("VT")));
    QVERIFY(typesWithLinks.linkedHasStock.contains(clientType));
    QCOMPARE(wait(m_service->recordWithTypeAndFields(doc))->customEntity->name, QStringLiteral("Vistoria"));
    QCOMPARE(wait(m_service->recordTypeHeader(docType))->templateType, std::optional<QString>(QStringLiteral("documento")));

    // Only the asked slots travel, in the order asked; a slot the record lacks reads empty.
    const QList<int> asked{1, 0};
    QList<RecordDateTexts> texts = wait(m_service->recordSlotTexts(m_workspaceId, docType, asked));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0).id, doc);
    QCOMPARE(texts.at(0).documentNumber, std::optional<QString>(QStringLiteral("12")));
    QCOMPARE(texts.at(0).dateTexts, (QStringList{QString::number(client), QStringLiteral("2026-03-04")}));
    // A record without a number gives an empty optional and not the text "0". Its missing slot 1
    // reads as empty text, so both lists are as long as the request.
    QCOMPARE(texts.at(1).documentNumber, std::optional<QString>());
    QCOMPARE(texts.at(1).dateTexts, (QStringList{QString(), QStringLiteral("2026-05-06")}));
    const QList<EntityInstanceRow> newest = wait(m_service->recordsOfTypeNewestFirst(m_workspaceId, docType));
    QCOMPARE(newest.size(), 2);
    QCOMPARE(newest.first().id, shortDoc);
    // The newer document names no client and must not be in this list.
    const QList<EntityInstanceRow> ofClient = wait(m_service->clientRecordsOfType(docType, client));
    QCOMPARE(ofClient.size(), 1);
    QCOMPARE(ofClient.first().id, doc);

    // The types a calendar offers are those with a date field, each with its fields.
    EntityTemplateSave dated;
    dated.workspaceId = m_workspaceId;
    dated.name = QStringLiteral("Aniversários");
    dated.iconName = QStringLiteral("cake");
    dated.templateType = TemplateType::entidade;
    dated.entityCategory = EntityCategory::geral;
    dated.layoutItems.append(records_testing::layout(QJsonArray{fieldItem(textField(QStringLiteral("Nome")))}));
    // The field type "data" is what makes this type count as one with dates.
    dated.layoutItems.append(records_testing::layout(QJsonArray{fieldItem(
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Dia")}, {QStringLiteral("type"), QStringLiteral("data")}})}));
    const qint64 datedType = wait(m_service->saveOrUpdateEntityTemplate(dated));
    bool offered = false;
    for (const CustomEntityRow& type : wait(m_service->recordTypesWithDateFields(m_workspaceId))) {
      // The document type holds texts that look like dates, but its field is declared as text: the
      // choice goes by the declared type and not by the stored values.
      QVERIFY(type.id != docType);
      // Other types with a date field may be in the shared workspace, so they are passed over and
      // not treated as an error.
      if (type.id != datedType) continue;
      offered = true;
      QCOMPARE(type.customFields.size(), 2);
    }
    QVERIFY(offered);

    // A stored layout goes back as it was written; nobody else's type is written.
    const QJsonObject layout{{QStringLiteral("paper"), QStringLiteral("a4")}};
    // Two kinds of "nothing" are kept apart here: a visible type without a layout gives a JSON
    // null inside the optional, while a type the reader cannot see gives an empty optional, as the
    // stranger's read below shows.
    QVERIFY(wait(m_service->pdfSettingsOf(docType))->isNull());
    wait(m_service->savePdfSettings(docType, layout));
    QCOMPARE(wait(m_service->pdfSettingsOf(docType))->toObject(), layout);
    auto stranger = makeClient(m_backend);
    createWorkspace(*stranger, signUpFresh(*stranger, freshEmail()), QStringLiteral("Outra"));
    RecordsGateway theirs(stranger.get());
    QVERIFY(!wait(theirs.pdfSettingsOf(docType)));
    try {
      // An update that matches no row is no error for the database itself, so the gateway has to
      // notice it and throw; otherwise the stranger would take the layout for saved.
      wait(theirs.savePdfSettings(docType, QJsonObject()));
      QFAIL("a type nobody can see was written");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::NotFound);
    }

    // A stored value this version cannot read fails the read that asks for it.
    const qint64 odd = insertOne(docType, {{QStringLiteral("stockable_relationship_values"), QJsonArray{1}}});
    const QList<qint64> oddOnly{odd};
    QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->boardRecords(oddOnly)));
    QCOMPARE(wait(m_service->recordValues(oddOnly)).size(), 1);  // a read without that column is whole
  }
};

// Starts a QCoreApplication, as no window or picture is needed, and still gives the event loop
// that the network replies and queued events depend on. The class is declared in a source file, so
// the moc output has to be included after it.
QTEST_GUILESS_MAIN(RecordsGatewayTest)
#include "records_gateway_test.moc"
