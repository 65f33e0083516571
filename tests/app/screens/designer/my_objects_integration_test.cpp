// The designer's saves and the hub's counts against the local backend: a failed save of a new
// type retried, option renames carried into thousands of records beside another member's
// edit, a swap of two options, exact counts, and a delete the server refuses.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "checked_wait.h"
#include "designer_fixtures.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/designer/my_objects_state.h"
#include "screens/records_hub_state.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace records_testing;

namespace {

// Must stay above 1234, the index of the record the rename test edits by hand.
constexpr int kManyRecords = 2500;

// The id keeps its default, which counts as unsaved, so a save inserts the field. The flag picks
// between the two stored spellings, "multipla" and "unica".
CustomField selection(const QString& name, const QStringList& options, bool multiple) {
  CustomField f;
  f.name = name;
  f.type = FieldType::selecao;
  f.options = options;
  f.selectionType = multiple ? QStringLiteral("multipla") : QStringLiteral("unica");
  return f;
}

// The type stays at its default; tests that need a link overwrite it afterwards together with the
// referenced type.
CustomField text(const QString& name) {
  CustomField f;
  f.name = name;
  return f;
}

}  // namespace

class MyObjectsIntegrationTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Declared before m_service, which is built over its raw pointer. Members are destroyed in
  // reverse order, so the gateway goes before the client it uses.
  std::unique_ptr<supabase::Client> m_client;
  std::unique_ptr<RecordsGateway> m_service;
  QString m_workspaceId;

  // Runs the state's save to its end; true when it reported `saved`.
  bool save(MyObjectsState& state, QString* error = nullptr) {
    // The spies must exist before the save starts, because the signals are emitted while wait()
    // runs and a later spy would miss them.
    QSignalSpy saved(&state, &MyObjectsState::saved);
    QSignalSpy failed(&state, &MyObjectsState::saveFailed);
    QSignalSpy partial(&state, &MyObjectsState::partiallySaved);
    wait(state.save());
    if (error && !failed.isEmpty()) *error = failed.first().first().toString();
    // partiallySaved carries the type's id first and the error text as its third argument. When
    // both signals came, this text replaces the one from saveFailed.
    if (error && !partial.isEmpty()) *error = partial.first().at(2).toString();
    // Exactly one signal: a save that reported `saved` twice counts as a failure here.
    return saved.size() == 1;
  }

  // Reads the stored rows anew on each call, so it shows what the backend holds now. An empty
  // object means that the id is gone, which the delete test relies on.
  QJsonObject typeRow(qint64 id) {
    const QList<QJsonObject> rows = records_testing::storedTypeRows(*m_client, m_workspaceId);
    for (const QJsonObject& row : rows)
      if (row.value("id").toInteger() == id) return row;
    return {};
  }

  // A stored type built through the designer; gives its id.
  qint64 createType(const QString& name, const QList<CanvasItem>& items,
                    EntityCategory category = EntityCategory::geral) {
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    args.category = category;
    MyObjectsState state(m_service.get(), args);
    state.inputs().setName(name);
    // Replaces the items a new type starts with, so the stored type has just the fields the test
    // named.
    state.canvas().setFieldItems(items);
    QSignalSpy saved(&state, &MyObjectsState::saved);
    wait(state.save());
    // 0 stands for a save that never reported `saved`. Tests that go on to use the id check for a
    // value above 0 where a failure would otherwise be hard to place.
    return saved.isEmpty() ? 0 : saved.first().first().toLongLong();
  }

  // values(i) gives the whole field_values array of record i, by position: in the rename test
  // entry 0 is the title, entry 1 the single selection and entry 2 the multiple one.
  void insertRecords(qint64 typeId, int count, const std::function<QJsonArray(int)>& values) {
    insertInstances(*m_client, m_workspaceId, typeId, count, [&](int i) {
      return QJsonObject{{"field_values", values(i)}};
    });
  }

  // Sorted by id so that position i in the result is the i-th inserted record. The tests work out
  // expected values from that position, and an update must not move a row.
  QJsonArray records(qint64 typeId) {
    return wait(m_client->from("entity_instances")
                    .select("id, field_values")
                    .eq("template_id", typeId)
                    .order("id", supabase::Ascending)
                    .selectAll());
  }

  // Opens the designer's state on a stored row and returns once its canvas is filled. The type
  // needs at least one field, or the wait runs into its 10 second limit. The state uses m_service,
  // so it must not outlive the test object.
  std::unique_ptr<MyObjectsState> openStored(qint64 typeId) {
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    args.templateRow = typeRow(typeId);
    auto state = std::make_unique<MyObjectsState>(m_service.get(), args);
    testing::waitOrFail([&] { return !state->canvas().fieldItems().isEmpty(); }, 10000);
    return state;
  }

  qint64 fieldIdByName(const MyObjectsState& state, const QString& name) { return canvasFieldId(state, name); }

 private slots:
  // A fresh user and workspace for the run, so rows from earlier runs can't disturb the counts.
  // When this fails, Qt Test skips the test functions.
  void initTestCase() {
    m_backend = backendFromEnvironment();
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    const QString user = signUpFresh(*m_client, freshEmail());
    m_workspaceId = createWorkspace(*m_client, user, "Designer");
    m_service = std::make_unique<RecordsGateway>(m_client.get());
  }

  void retryAfterAFailedSaveUpdatesWhatTheFirstWrote() {
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    MyObjectsState state(m_service.get(), args);
    // The stored rows are counted by this name below, so it must not match another type of the
    // workspace.
    const QString name = "Retentativa " + QString::number(QRandomGenerator::global()->generate());
    state.inputs().setName(name);
    // The second field links to a type that does not exist: the type row and the first field
    // are written before the backend refuses it.
    CustomField broken = text("Vínculo");
    broken.type = FieldType::relacionamento;
    broken.referencedEntityId = 999999999;
    QList<CanvasItem> items = state.canvas().fieldItems();
    // The item a new type starts with stays at index 0 and the broken link goes to index 1; the
    // checks below address them by these positions.
    items << broken;
    Tag tag;
    tag.name = "Urgente";
    state.tags().setList({tag});
    state.canvas().setFieldItems(items);
    QString error;
    QVERIFY(!save(state, &error));
    QVERIFY(!error.isEmpty());
    // The failed save has put the new row's id into the canvas item. That id is what lets the
    // retry update the field instead of inserting it again.
    QVERIFY(!isUnsavedId(std::get<CustomField>(state.canvas().fieldItems().at(0)).id));
    QVERIFY(isUnsavedId(std::get<CustomField>(state.canvas().fieldItems().at(1)).id));

    // Taken from the canvas again, since the earlier copy still holds the first field without its
    // id. Setting that copy back would make the retry insert the field a second time.
    items = state.canvas().fieldItems();
    std::get<CustomField>(items[1]).referencedEntityId.reset();
    state.canvas().setFieldItems(items);
    QVERIFY2(save(state, &error), qPrintable(error));

    const QJsonArray types = wait(
        m_client->from("custom_entities").select("id").eq("workspace_id", m_workspaceId).eq("name", name).selectAll());
    QCOMPARE(types.size(), 1);
    const qint64 typeId = types.at(0).toObject().value("id").toInteger();
    const QJsonArray fields = wait(m_client->from("custom_fields").select("name").eq("entity_id", typeId).selectAll());
    // Two fields and one tag: a retry that inserted again what the first save wrote would leave
    // three fields.
    QCOMPARE(fields.size(), 2);
    const QJsonArray tags = wait(m_client->from("tags").select("name").eq("entity_id", typeId).selectAll());
    QCOMPARE(tags.size(), 1);
    QVERIFY(!state.isSaving());
  }

  void renamesReachEveryRecordAndKeepOtherEdits() {
    const qint64 typeId = createType("Chamados", {text("Título"), selection("Situação", {"A", "B"}, false),
                                                  selection("Marcas", {"A", "B", "X"}, true)});
    QVERIFY(typeId > 0);
    insertRecords(typeId, kManyRecords, [](int i) {
      // A multiple selection is stored as a JSON list inside a string, not as a nested array.
      // Record 1 holds "A" and ["A","X"]; record 0 holds "B" and ["B"].
      return QJsonArray{QStringLiteral("t%1").arg(i), i % 2 ? "A" : "B", i % 3 ? R"(["A","X"])" : R"(["B"])"};
    });
    auto state = openStored(typeId);

    // Another member edits one record's title after the designer opened.
    supabase::Client* other = m_client.get();
    // A second client with a session of its own, so the edit comes from another user than the one
    // whose designer is open.
    auto member = makeClient(m_backend);
    const QString memberId = signUpFresh(*member, freshEmail());
    static const QString alphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    QString code;
    // Eight characters from an alphabet without I, L, O, 0 and 1.
    for (int i = 0; i < 8; ++i) code += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    wait(other->from("workspace_invites")
             .insert(QJsonObject{{"workspace_id", m_workspaceId}, {"code", code}})
             .execute());
    wait(member->rpc("join_workspace_by_code", QJsonObject{{"p_code", code}}).execute());
    const QJsonArray before = records(typeId);
    QCOMPARE(before.size(), kManyRecords);
    // Both renames touch this record: 1234 is even, so it holds "B", and 1234 % 3 is 1, so it
    // holds ["A","X"]. The save has to rewrite it and still keep the new title.
    const qint64 edited = before.at(1234).toObject().value("id").toInteger();
    QJsonArray editedValues = before.at(1234).toObject().value("field_values").toArray();
    editedValues[0] = "editado por outro membro";
    // Writes the whole array back, with only the title changed. A rename that wrote values read
    // when the designer opened would undo this.
    wait(member->from("entity_instances")
             .update(QJsonObject{{"field_values", editedValues}})
             .eq("id", edited)
             .execute());
    Q_UNUSED(memberId);

    // Swap A and B of the single selection through a third text; rename A of the multiple one.
    const qint64 single = fieldIdByName(*state, "Situação");
    const qint64 multiple = fieldIdByName(*state, "Marcas");
    // The reports are folded as they come: stored A becomes tmp, stored B becomes A, then tmp
    // becomes B. What is left is A>B and B>A, to be applied at once; one after the other they
    // would merge both options.
    state->canvas().reportOptionRename(single, "A", "tmp");
    state->canvas().reportOptionRename(single, "B", "A");
    state->canvas().reportOptionRename(single, "tmp", "B");
    state->canvas().reportOptionRename(multiple, "A", "Alfa");
    QString error;
    QVERIFY2(save(*state, &error), qPrintable(error));
    // A finished rename must leave the list, or the next save would swap the two options back.
    QVERIFY(state->canvas().optionRenames().isEmpty());

    const QJsonArray after = records(typeId);
    QCOMPARE(after.size(), kManyRecords);
    for (int i = 0; i < after.size(); ++i) {
      const QJsonArray v = after.at(i).toObject().value("field_values").toArray();
      // The swap: odd records held A and now read B, even ones the reverse.
      QCOMPARE(v.at(1).toString(), QString(i % 2 ? "B" : "A"));
      // Only A is renamed here, so X and the records holding just B keep their text.
      QCOMPARE(v.at(2).toString(), QString(i % 3 ? R"(["Alfa","X"])" : R"(["B"])"));
      if (i == 1234) QCOMPARE(v.at(0).toString(), QStringLiteral("editado por outro membro"));
      else QCOMPARE(v.at(0).toString(), QStringLiteral("t%1").arg(i));
    }

    // Counts are exact well beyond one page of rows.
    RecordsHubState hub(m_service.get(), m_workspaceId);
    wait(hub.load());
    QCOMPARE(hub.countOf(typeId), qint64(kManyRecords));
  }

  void failedRenameKeepsItsEntryForTheNextSave() {
    const qint64 typeId = createType("Tarefas", {selection("Fase", {"A", "B"}, false)});
    // All three records hold the option to be renamed, so each one has to change.
    insertRecords(typeId, 3, [](int) { return QJsonArray{"A"}; });
    auto state = openStored(typeId);
    const qint64 fieldId = fieldIdByName(*state, "Fase");
    state->canvas().reportOptionRename(fieldId, "A", "C");
    // A field the backend does not know (gone, or never visible): its renames fail after the
    // type itself was saved.
    state->canvas().reportOptionRename(999999999, "A", "C");
    QSignalSpy partial(state.get(), &MyObjectsState::partiallySaved);
    QSignalSpy saved(state.get(), &MyObjectsState::saved);
    wait(state->save());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(partial.size(), 1);
    QCOMPARE(partial.first().at(0).toLongLong(), typeId);
    // The third argument names the field whose renames failed, by its id.
    QCOMPARE(partial.first().at(2).toString(), QStringLiteral("999999999"));
    // The field that went through is done; the failed one waits for the next save.
    QVERIFY(!state->canvas().optionRenames().contains(fieldId));
    QVERIFY(state->canvas().optionRenames().contains(999999999));
    const QJsonArray after = records(typeId);
    // The failure of one field must not hold back the other's records: they already read C.
    for (const QJsonValue& r : after) QCOMPARE(r.toObject().value("field_values").toArray().at(0).toString(), "C");
  }

  void deleteRefusedByTheServerKeepsTheDesigner() {
    const qint64 linked = createType("Fornecedores", {text("Nome")}, EntityCategory::contato);
    CustomField link = text("Fornecedor");
    link.type = FieldType::relacionamento;
    link.referencedEntityId = linked;
    link.selectionType = "unica";
    // This stored link from another type is what makes the server refuse the delete, so it has to
    // exist before deleteTemplate() runs.
    QVERIFY(createType("Compras", {link}) > 0);
    auto state = openStored(linked);
    QSignalSpy failed(state.get(), &MyObjectsState::deleteFailed);
    QSignalSpy deleted(state.get(), &MyObjectsState::deleted);
    wait(state->deleteTemplate());
    QCOMPARE(deleted.size(), 0);
    QCOMPARE(failed.size(), 1);
    // The server's message names both the linking field and its type, so the user knows what to
    // change first.
    QVERIFY2(failed.first().first().toString().contains("Este tipo é usado pelo campo Fornecedor do tipo Compras"),
             qPrintable(failed.first().first().toString()));
    QVERIFY(state->isEditing());
    QVERIFY(!typeRow(linked).isEmpty());

    // The counterpart: nothing links to this type, so the same call deletes it and the signal
    // carries its id.
    const qint64 plain = createType("Descartável", {text("Nome")});
    auto removable = openStored(plain);
    QSignalSpy gone(removable.get(), &MyObjectsState::deleted);
    wait(removable->deleteTemplate());
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first().first().toLongLong(), plain);
    QVERIFY(typeRow(plain).isEmpty());
  }
};

// The class sits in a .cpp file with Q_OBJECT, so its generated .moc has to be included after it.
QTEST_MAIN(MyObjectsIntegrationTest)
#include "my_objects_integration_test.moc"
