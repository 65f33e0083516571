// The designer against the local backend: the in-use check over more records than one read
// returns, statuses renamed and removed with documents that hold them, and removed tags.
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "checked_wait.h"
#include "designer_fixtures.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/designer/my_objects_state.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace records_testing;

namespace {

// The in-use test puts its only real value at index 2499, so a scan that stops before the last
// record reports the field as free.
constexpr int kManyRecords = 2500;

CustomField textField(const QString& name) {
  CustomField f;
  f.name = name;
  return f;
}

}  // namespace

// The slots share one client, one workspace and one gateway, but each creates its own type, so the
// records it counts are its own.
class DesignerIntegrationTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Declared before the gateway, which is built on this raw pointer: members are destroyed in
  // reverse order, so the gateway goes first.
  std::unique_ptr<supabase::Client> m_client;
  std::unique_ptr<RecordsGateway> m_service;
  QString m_workspaceId;

  // Reads the stored types anew on each call, so a state opened after a save starts from the saved
  // row. An id that is not found gives an empty object.
  QJsonObject typeRow(qint64 id) {
    for (const QJsonObject& row : records_testing::storedTypeRows(*m_client, m_workspaceId))
      if (row.value("id").toInteger() == id) return row;
    return {};
  }

  // The template type has to match the one the type was created with. A non-empty name is taken as
  // the sign that the stored row has loaded, so a type stored without a name would run into the
  // ten-second limit.
  std::unique_ptr<MyObjectsState> open(qint64 typeId, TemplateType type = TemplateType::entidade) {
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    args.templateType = type;
    args.templateRow = typeRow(typeId);
    auto state = std::make_unique<MyObjectsState>(m_service.get(), args);
    testing::waitOrFail([&] { return !state->inputs().name().isEmpty(); }, 10000);
    return state;
  }

  // The spy is attached before the save starts, so no signal is missed. A save that emits nothing,
  // or emits twice, counts as failed.
  bool save(MyObjectsState& state) {
    QSignalSpy saved(&state, &MyObjectsState::saved);
    wait(state.save());
    return saved.size() == 1;
  }

  // Returns the id carried by the first saved signal, or 0 when none came, which lets callers test
  // the result with QVERIFY. The queued start is run before the name and the items are set, so
  // that it does not run on top of them during the save.
  qint64 createType(const QString& name, const QList<CanvasItem>& items, TemplateType type = TemplateType::entidade) {
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    args.templateType = type;
    MyObjectsState state(m_service.get(), args);
    QCoreApplication::processEvents();  // the state's queued start
    state.inputs().setName(name);
    state.inputs().setSigla("OS");
    state.canvas().setFieldItems(items);
    QSignalSpy saved(&state, &MyObjectsState::saved);
    wait(state.save());
    return saved.isEmpty() ? 0 : saved.first().first().toLongLong();
  }

  void insert(qint64 typeId, int count, const std::function<QJsonObject(int)>& row) {
    insertInstances(*m_client, m_workspaceId, typeId, count, row);
  }

  qint64 fieldId(const MyObjectsState& state, const QString& name) { return canvasFieldId(state, name); }

 private slots:
  // Qt Test runs this before the other slots and skips them if it fails. The backend settings are
  // checked first because the client is built from them.
  void initTestCase() {
    m_backend = backendFromEnvironment();
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    const QString user = signUpFresh(*m_client, freshEmail());
    m_workspaceId = createWorkspace(*m_client, user, "Designer 5b");
    m_service = std::make_unique<RecordsGateway>(m_client.get());
  }

  void inUseCheckSeesTheLastOfManyRecords() {
    const qint64 type = createType("Muitos", {textField("A"), textField("B"), textField("C")});
    QVERIFY(type);
    // Slot 1 ("B") is empty-looking in every record but the last, which holds "0".
    insert(type, kManyRecords, [](int i) {
      // Values are stored by position: slot 0 is "A", 1 is "B", 2 is "C". Index 2499 would take
      // "null" (2499 % 4 = 3) but gets "0" instead, so "0" must count as data while the four
      // fillers must not.
      const QString b = i == kManyRecords - 1 ? "0" : QStringList{"", "  ", "[]", "null"}.at(i % 4);
      return QJsonObject{{"field_values", QJsonArray{"x", b, ""}}};
    });
    auto state = open(type);
    QVERIFY(wait(state->fieldHasData(fieldId(*state, "B"))));
    QVERIFY(wait(state->fieldHasData(fieldId(*state, "A"))));
    QVERIFY(!wait(state->fieldHasData(fieldId(*state, "C"))));
    QCOMPARE(wait(state->recordCount()), std::optional<qint64>(kManyRecords));
  }

  void inUseCheckOfStockableValues() {
    // The stock type is created first because the link field below needs its id.
    const qint64 stock = createType("Peças", {textField("Nome"), StockBlock{}});
    QVERIFY(stock);
    CustomField parts;
    parts.name = "Itens";
    parts.type = FieldType::relacionamento;
    parts.selectionType = "multipla";
    parts.referencedEntityId = stock;
    const qint64 type = createType("Orçamento", {textField("Título"), parts});
    auto state = open(type);
    // The stockable values are keyed by field id, and that id is read from the stored type, so the
    // type is opened before any record is inserted.
    const qint64 partsId = fieldId(*state, "Itens");
    insert(type, 3, [&](int i) {
      // Only the third record links an item. The other two hold an entry for the field with an
      // empty list, which by itself is not use.
      const QJsonArray items = i == 2 ? QJsonArray{QJsonObject{{"id", 1}, {"quantity", 2}}} : QJsonArray{};
      return QJsonObject{
          {"field_values", QJsonArray{"t"}},
          {"stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", partsId}, {"items", items}}}}};
    });
    QVERIFY(wait(state->fieldHasData(partsId)));
    // A stored field never written to reads as free.
    QVERIFY(!wait(m_service->fieldHasData(type, 999999999)));
  }

  void renamedStatusesMoveTheirDocuments() {
    const qint64 type = createType("Atendimento", {}, TemplateType::documento);
    QVERIFY(type);
    // Stored with the defaults: "Não iniciado", "Em andamento", "Concluído".
    const QStringList stored{"Não iniciado", "Em andamento", "Concluído"};
    // Six records over three texts give two documents to each status.
    insert(type, 6, [&](int i) { return QJsonObject{{"field_values", QJsonArray{}}, {"status", stored.at(i % 3)}}; });
    auto state = open(type, TemplateType::documento);
    // Opening waits for the name only, so the statuses are polled for here.
    QTRY_COMPARE(state->statuses().list().size(), 3);
    QCOMPARE(wait(state->documentsWithStatus(1)), std::optional<qint64>(2));
    state->inputs().setName("Atendimento");
    // A swap through a third text, and a plain rename.
    QVERIFY(state->statuses().saveName("Temp", 0));
    // Position 0 has just given up this text, so position 1 can take it without a name clash;
    // position 0 then takes the one that position 1 released.
    QVERIFY(state->statuses().saveName("Não iniciado", 1));
    QVERIFY(state->statuses().saveName("Em andamento", 0));
    QVERIFY(state->statuses().saveName("Pronto", 2));
    QVERIFY(save(*state));
    // Applying the swap as two updates in a row would merge the groups: the first makes four "Em
    // andamento", the second turns all four into "Não iniciado". Two documents under each text
    // rule that out, and a size of 3 rules out a leftover "Temp" or "Concluído".
    QHash<QString, int> byStatus;
    for (const QJsonValue& r :
         wait(m_client->from("entity_instances").select("status").eq("template_id", type).execute()).toArray())
      ++byStatus[r.toObject().value("status").toString()];
    QCOMPARE(byStatus.value("Em andamento"), 2);
    QCOMPARE(byStatus.value("Não iniciado"), 2);
    QCOMPARE(byStatus.value("Pronto"), 2);
    QCOMPARE(byStatus.size(), 3);
    // A status added since opening has no documents.
    QVERIFY(state->statuses().saveName("Novo"));
    // The new status was appended at position 3. The expected value is a real 0, not an absent
    // count.
    QCOMPARE(wait(state->documentsWithStatus(3)), std::optional<qint64>(0));
  }

  void removedTagIsDeletedAndRecordsLoseIt() {
    const qint64 type = createType("Com tags", {textField("Nome")});
    auto state = open(type);
    Tag keep, drop;
    keep.name = "Fica";
    drop.name = "Sai";
    state->inputs().setName("Com tags");
    state->tags().setList({keep, drop});
    QVERIFY(save(*state));
    // The tags were set without ids. Reopening the type reads the stored ones, which the record
    // below needs in order to point at the tag.
    state = open(type);
    QCOMPARE(state->tags().list().size(), 2);
    const qint64 dropId = state->tags().list().at(1).id;
    insert(type, 1, [&](int) { return QJsonObject{{"field_values", QJsonArray{"r"}}, {"tag_id", dropId}}; });
    state->inputs().setName("Com tags");
    state->tags().remove(1);
    QVERIFY(save(*state));
    state = open(type);
    QCOMPARE(state->tags().list().size(), 1);
    QCOMPARE(state->tags().list().first().name, QString("Fica"));
    const QJsonArray records =
        wait(m_client->from("entity_instances").select("tag_id").eq("template_id", type).execute()).toArray();
    QCOMPARE(records.size(), 1);
    // The record outlives its tag and only the reference is cleared. A key missing from the row
    // would read as undefined, not null, and fail here.
    QVERIFY(records.first().toObject().value("tag_id").isNull());
  }
};

QTEST_MAIN(DesignerIntegrationTest)
#include "integration_test.moc"
