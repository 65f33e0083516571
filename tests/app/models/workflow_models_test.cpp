// Workflow rows and what a run writes into its step records, without the backend.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/rows/workflow.h"
#include "models/workflow_step_values.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// A fixture that does not parse to an object ends the run through qFatal. Without that, a typo in
// a raw string would give an empty object, and the tests that expect ModelError would pass for the
// wrong reason.
QJsonObject obj(const QString& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) qFatal("bad fixture JSON: %s", qPrintable(text));
  return doc.object();
}

// Two members without braces, meant to be spliced into a larger object. They come as a pair, so a
// row that lacks one of them has to be written out by hand, as "no updated_at" does.
const char* kStamps = R"("created_at": "2026-03-01T10:00:00.123456+00:00", "updated_at": "2026-03-01T10:00:00Z")";

// The separating comma is added only when there is something to separate, because a trailing comma
// is invalid JSON and obj() would abort on it. Both texts go through one arg() call, so a percent
// sign inside extra is not taken for a placeholder.
QJsonObject workflowRow(const QString& extra) {
  return obj(QStringLiteral(R"({"id": 4, "workspace_id": "w", "name": "Fluxo", %1%2})")
                 .arg(QString::fromLatin1(kStamps), extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

// Same splicing as workflowRow, with started_at half a second past 12:30 UTC. A member repeated in
// extra comes later in the text, and Qt's parser keeps the later of two equal keys, so extra can
// override the defaults.
QJsonObject runRow(const QString& extra) {
  return obj(QStringLiteral(R"({"id": 9, "workspace_id": "w", "started_at": "2026-03-01T12:30:00.5+00:00", %1%2})")
                 .arg(QString::fromLatin1(kStamps), extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

// An unnamed field becomes "Campo 30" for id 30, which cannot be mistaken for a client field by
// its name. selectionType is touched only for multiple fields and otherwise keeps the row's own
// default.
CustomFieldRow field(qint64 id, FieldType type, const QString& name = QString(),
                     std::optional<qint64> referenced = std::nullopt, bool multiple = false) {
  CustomFieldRow f;
  f.id = id;
  f.type = type;
  f.name = name.isEmpty() ? QStringLiteral("Campo %1").arg(id) : name;
  f.referencedEntityId = referenced;
  if (multiple) f.selectionType = QStringLiteral("multipla");
  return f;
}

// The list is taken by value and moved in. Its order is kept, which matters to the cases where
// listed order and id order differ.
CustomEntityRow entity(qint64 id, QList<CustomFieldRow> fields) {
  CustomEntityRow e;
  e.id = id;
  e.customFields = std::move(fields);
  return e;
}

// Leaving out options gives a mapping with no option map at all, which is not the same as one
// holding empty text.
FieldMapping mapping(qint64 source, qint64 target, std::optional<QString> options = std::nullopt) {
  FieldMapping m;
  m.sourceFieldId = source;
  m.targetFieldId = target;
  m.optionMapJson = std::move(options);
  return m;
}

QJsonObject record(const QString& json) { return obj(json); }

using IdList = QList<qint64>;
using OptIdList = QList<std::optional<qint64>>;

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the anonymous
// namespace has closed. The aliases are still visible here.
Q_DECLARE_METATYPE(IdList)
Q_DECLARE_METATYPE(OptIdList)

class WorkflowModelsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs this slot with workflowRows() by the _data suffix and runs the test once per
  // row, so the two names must change together. A firstStepMappings of -1 marks rows without
  // steps, where that column is not compared.
  void workflowRows_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("firstStepMappings");
    QTest::addColumn<bool>("firstStepHasType");
    // A steps value that is null, absent or not a list reads as no steps. A list holding something
    // other than an object is an error instead, see malformedWorkflowRowsFail.
    QTest::newRow("steps null") << R"("steps": null)" << 0 << -1 << false;
    QTest::newRow("steps an object") << R"("steps": {"documentTemplateId": 3})" << 0 << -1 << false;
    QTest::newRow("steps absent") << QString() << 0 << -1 << false;
    QTest::newRow("step without mappings") << R"("steps": [{"documentTemplateId": 3}])" << 1 << 0 << true;
    // The mapping has a source and no target, and it still counts: half-filled mappings survive
    // reading and are skipped later, when values are copied.
    QTest::newRow("step without a type") << R"("steps": [{"mappings": [{"sourceFieldId": 1}]}])" << 1 << 1 << false;
    QTest::newRow("mappings not a list") << R"("steps": [{"documentTemplateId": 3, "mappings": "x"}])" << 1 << 0
                                         << true;
    // Null is accepted for the flag, while text in its place fails the row.
    QTest::newRow("archived null") << R"("is_archived": null, "steps": [])" << 0 << -1 << false;
  }
  void workflowRows() {
    QFETCH(QString, extra);
    QFETCH(int, steps);
    QFETCH(int, firstStepMappings);
    QFETCH(bool, firstStepHasType);
    const WorkflowRow w = WorkflowRow::fromJson(workflowRow(extra));
    QCOMPARE(w.id, 4);
    QCOMPARE(w.steps.size(), steps);
    // Guards first(), which must not be called on an empty list.
    if (steps > 0) {
      QCOMPARE(w.steps.first().mappings.size(), firstStepMappings);
      QCOMPARE(w.steps.first().documentTemplateId.has_value(), firstStepHasType);
    }
  }

  // Whole objects are stored here, not extra text, because some cases need a required member
  // removed or changed, which splicing into workflowRow cannot do.
  void malformedWorkflowRowsFail_data() {
    QTest::addColumn<QJsonObject>("row");
    QTest::newRow("step not an object") << workflowRow(R"("steps": [1])");
    QTest::newRow("mapping not an object") << workflowRow(R"("steps": [{"mappings": [null]}])");
    QTest::newRow("id as text") << obj(
        QStringLiteral(R"({"id": "4", "workspace_id": "w", "name": "F", %1})").arg(QString::fromLatin1(kStamps)));
    QTest::newRow("no name") << obj(
        QStringLiteral(R"({"id": 4, "workspace_id": "w", %1})").arg(QString::fromLatin1(kStamps)));
    // Written without kStamps, since that text would bring updated_at back in.
    QTest::newRow("no updated_at") << obj(
        R"({"id": 4, "workspace_id": "w", "name": "F", "created_at": "2026-03-01T10:00:00Z"})");
    QTest::newRow("archived as text") << workflowRow(R"("is_archived": "no")");
  }
  void malformedWorkflowRowsFail() {
    QFETCH(QJsonObject, row);
    // Passes only when a ModelError, or a type derived from it, leaves the call. No exception, or
    // one of another type, fails the row.
    QVERIFY_THROWS_EXCEPTION(ModelError, WorkflowRow::fromJson(row));
  }

  // Writes a step with one full and one empty mapping and reads it back. Unset members must be
  // written as explicit nulls, not left out.
  void stepJsonRoundTripsWithNulls() {
    WorkflowStepRow step;
    step.documentTemplateId = 12;
    step.mappings << mapping(1, 2, QStringLiteral(R"({"a":"b"})")) << FieldMapping{};
    const QJsonObject json = step.toJson();
    // value() on a missing key gives Undefined, for which isNull() is false. The check therefore
    // proves that the key is there and holds null.
    QVERIFY(json.value("documentTemplateName").isNull());
    const QJsonObject empty = json.value("mappings").toArray().at(1).toObject();
    // A default-built mapping still writes all five of its keys. Adding a member to the mapping's
    // JSON means raising this count.
    QCOMPARE(empty.keys().size(), 5);
    QVERIFY(empty.value("optionMapJson").isNull());
    QCOMPARE(WorkflowStepRow::fromJson(json), step);
  }

  void runRows_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<IdList>("ids");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<bool>("hasWorkflow");
    // The null is dropped and the rest keep their order, so 5 and 7 become neighbours.
    QTest::newRow("ids with null") << R"("document_instance_ids": [5, null, 7])" << IdList{5, 7} << 0 << false << false;
    QTest::newRow("ids not whole numbers dropped")
        << R"("document_instance_ids": [5, "6", 6.5, {"id": 1}, 9007199254740993])" << IdList{5, 9007199254740993LL}
        << 0 << false << false;
    QTest::newRow("ids not a list") << R"("document_instance_ids": "5,7")" << IdList{} << 0 << false << false;
    // Null falls back to step 0 and not archived. A step index given as text is an error instead.
    QTest::newRow("null step and archived")
        << R"("current_step_index": null, "is_archived": null)" << IdList{} << 0 << false << false;
    QTest::newRow("step and archived set")
        << R"("current_step_index": 3, "is_archived": true)" << IdList{} << 3 << true << false;
    QTest::newRow("workflow null") << R"("workflows": null)" << IdList{} << 0 << false << false;
    // The step is an empty object, which is enough to be read. The workflow's own id, workspace,
    // name and stamps are supplied because an embedded workflow is read as strictly as a separate
    // one.
    QTest::newRow("workflow embedded")
        << QStringLiteral(R"("workflows": {"id": 4, "workspace_id": "w", "name": "F", "steps": [{}], %1})")
               .arg(QString::fromLatin1(kStamps))
        << IdList{} << 0 << false << true;
  }
  void runRows() {
    QFETCH(QString, extra);
    QFETCH(IdList, ids);
    QFETCH(int, step);
    QFETCH(bool, archived);
    QFETCH(bool, hasWorkflow);
    const WorkflowExecutionRow e = WorkflowExecutionRow::fromJson(runRow(extra));
    QCOMPARE(e.documentInstanceIds, ids);
    QCOMPARE(e.currentStepIndex, step);
    QCOMPARE(e.isArchived, archived);
    QCOMPARE(e.workflow.has_value(), hasWorkflow);
    // The fixture's ".5" is a fraction of a second, so it must become 500 ms and not 5 ms.
    QCOMPARE(e.startedAt, QDateTime(QDate(2026, 3, 1), QTime(12, 30, 0, 500), Qt::UTC));
  }

  // The runs of one reply read their shared workflow once: each still carries it whole, a
  // workflow of another id is read apart, and a broken embedded workflow still fails its row.
  void runsOfOneReplyShareTheirWorkflow() {
    const QString steps = QStringLiteral(
        R"("steps": [{"documentTemplateId": 7, "mappings": [{"sourceFieldId": 1, "targetFieldId": 2}]}, {}])");
    // The row is built as an object and then written back to compact text, so that it can be
    // spliced into runRow as an ordinary extra member.
    const QString embedded =
        QStringLiteral(R"("workflows": %1)")
            .arg(QString::fromUtf8(QJsonDocument(workflowRow(steps)).toJson(QJsonDocument::Compact)));
    // Starts from the same fixture but with id 5, another name and no steps, so a mix-up between
    // the two workflows would show.
    QJsonObject other = workflowRow(QString());
    other.insert(QStringLiteral("id"), 5);
    other.insert(QStringLiteral("name"), QStringLiteral("Outro"));
    QJsonObject third = runRow(QString());
    third.insert(QStringLiteral("workflows"), other);
    // Workflows already read, keyed by workflow id. The same map is passed to all three calls, so
    // the second run finds id 4 in it.
    QHash<qint64, WorkflowRow> read;
    const QList<WorkflowExecutionRow> runs{WorkflowExecutionRow::fromJson(runRow(embedded), &read),
                                           WorkflowExecutionRow::fromJson(runRow(embedded), &read),
                                           WorkflowExecutionRow::fromJson(third, &read)};
    // Read without a map, as the reference the shared results are compared with.
    const WorkflowExecutionRow alone = WorkflowExecutionRow::fromJson(runRow(embedded));
    // Three runs but two distinct workflow ids, 4 and 5.
    QCOMPARE(read.size(), 2);
    for (const WorkflowExecutionRow& run : runs.first(2)) {
      // Has to come before the arrow accesses below: a failed QVERIFY returns from the test, so an
      // empty optional is not dereferenced.
      QVERIFY(run.workflow);
      QCOMPARE(run.workflow->name, alone.workflow->name);
      QCOMPARE(run.workflow->steps.size(), 2);
      QCOMPARE(run.workflow->steps.first().documentTemplateId, std::optional<qint64>(7));
      QCOMPARE(run.workflow->steps.first().mappings.size(), 1);
    }
    QCOMPARE(runs.at(2).workflow->name, QStringLiteral("Outro"));
    QHash<qint64, WorkflowRow> none;
    // Id 6 comes without the other required members, so reading throws. The map must stay empty
    // afterwards, or a later run with the same id would pick up a workflow that was never fully
    // read.
    QVERIFY_THROWS_EXCEPTION(ModelError, WorkflowExecutionRow::fromJson(runRow(R"("workflows": {"id": 6})"), &none));
    QVERIFY(none.isEmpty());
  }

  void malformedRunRowsFail_data() {
    QTest::addColumn<QJsonObject>("row");
    QTest::newRow("no started_at") << obj(
        QStringLiteral(R"({"id": 9, "workspace_id": "w", %1})").arg(QString::fromLatin1(kStamps)));
    // The row now names started_at twice, and the later, unreadable value is the one that counts.
    QTest::newRow("started_at not a date") << runRow(R"("started_at": "ontem")");
    // A broken embedded workflow fails the whole run row; it is not treated like a null one.
    QTest::newRow("embedded workflow broken") << runRow(R"("workflows": {"id": 4})");
    QTest::newRow("step index as text") << runRow(R"("current_step_index": "2")");
  }
  void malformedRunRowsFail() {
    QFETCH(QJsonObject, row);
    QVERIFY_THROWS_EXCEPTION(ModelError, WorkflowExecutionRow::fromJson(row));
  }

  // An invalid QDateTime in the expected column stands for text that must be rejected. Most
  // accepted spellings share the instant in utc, so each shows that one difference in form does
  // not change the result.
  void timestamps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime utc(QDate(2026, 3, 1), QTime(12, 30, 15, 123), Qt::UTC);
    QTest::newRow("microseconds and offset") << "2026-03-01T12:30:15.123456+00:00" << utc;
    QTest::newRow("Z") << "2026-03-01T12:30:15.123Z" << utc;
    // 09:30:15 at three hours behind UTC is 12:30:15 UTC.
    QTest::newRow("hours-only offset") << "2026-03-01T09:30:15.123-03" << utc;
    QTest::newRow("space separator") << "2026-03-01 12:30:15.123+00:00" << utc;
    // Written by older versions as local time without a zone.
    QTest::newRow("zone-less is local") << "2026-03-01T12:30:15.123"
                                        << QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 123), Qt::LocalTime);
    // The expected value is built without a zone argument, so it is midnight in the zone of the
    // machine running the test.
    QTest::newRow("date only is local midnight") << "2026-03-01" << QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    QTest::newRow("no fraction") << "2026-03-01T12:30:15+00:00"
                                 << QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15), Qt::UTC);
    QTest::newRow("not a timestamp") << "ontem" << QDateTime();
    // The shape is right but February has no 30th day. It must be rejected, not carried over into
    // March.
    QTest::newRow("impossible date") << "2026-02-30" << QDateTime();
    QTest::newRow("impossible time") << "2026-03-01T25:30:15Z" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    // Read without the general reader, with the same result.
    QTest::newRow("offset with minutes") << "2026-03-01T18:00:15.123+05:30" << utc;
    QTest::newRow("offset without colon") << "2026-03-01T18:00:15.123+0530" << utc;
    // Removing an offset of -15:00 adds fifteen hours: 21:30:15 on 28 February becomes 12:30:15 on
    // 1 March, so the date has to move as well.
    QTest::newRow("offset back across midnight") << "2026-02-28T21:30:15.123-15:00" << utc;
    // One digit means tenths, so .1 is 100 ms.
    QTest::newRow("one fraction digit") << "2026-03-01T12:30:15.1Z"
                                        << QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 100), Qt::UTC);
    // .123999 stays at 123 ms; rounding would give 124 and miss the expected value.
    QTest::newRow("fraction cut, not rounded") << "2026-03-01T12:30:15.123999Z" << utc;
    QTest::newRow("twelve fraction digits") << "2026-03-01T12:30:15.123999999999Z" << utc;
    // 23:30 plus three hours is 02:30 on 1 January 2027, so day, month and year all carry over.
    QTest::newRow("across the year") << "2026-12-31T23:30:00-03:00"
                                     << QDateTime(QDate(2027, 1, 1), QTime(2, 30), Qt::UTC);
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
    QTest::newRow("blanks around") << "  2026-03-01T12:30:15.123Z\n" << utc;
    // Left to the general reader, as before.
    QTest::newRow("comma fraction") << "2026-03-01T12:30:15,123Z" << utc;
    // Hour 24 is accepted with zero minutes and seconds, and means midnight at the start of the
    // next day.
    QTest::newRow("end of day") << "2026-03-01T24:00:00Z" << QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    QTest::newRow("no leap day") << "2023-02-29T00:00:00Z" << QDateTime();
    QTest::newRow("leap second") << "2026-03-01T23:59:60Z" << QDateTime();
    QTest::newRow("offset beyond a day") << "2026-03-01T12:30:15+24:00" << QDateTime();
    QTest::newRow("minute beyond the hour") << "2026-03-01T12:60:15Z" << QDateTime();
    QTest::newRow("lower-case zone") << "2026-03-01T12:30:15z"
                                     << QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15), Qt::UTC);
  }
  // One reader serves every model: the finance rows and the workflow rows.
  void timestamps() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = json::parseTimestamp(text);
    // Accepting and rejecting are both checked here; the early return below then leaves only
    // accepted texts for the value checks.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (!parsed) return;
    // Instants are compared because some expected values are in local time. The time spec is
    // checked apart, since the parser must hand back UTC even for zone-less text.
    QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(parsed->timeSpec(), Qt::UTC);
  }

  // Absent, empty, malformed and non-object JSON all give an empty map without an error.
  void optionMap_data() {
    QTest::addColumn<std::optional<QString>>("json");
    QTest::addColumn<QStringList>("pairs");  // key, value, key, value...
    QTest::newRow("absent") << std::optional<QString>() << QStringList{};
    QTest::newRow("empty text") << std::optional<QString>(QString()) << QStringList{};
    QTest::newRow("array") << std::optional<QString>(R"(["a"])") << QStringList{};
    QTest::newRow("malformed") << std::optional<QString>(R"({"a": )") << QStringList{};
    // An empty translation stays in the map as an entry. translateMappedValue depends on telling
    // it apart from a missing key.
    QTest::newRow("texts") << std::optional<QString>(R"({"Sim": "Aprovado", "Não": ""})")
                           << QStringList{"Não", "", "Sim", "Aprovado"};
    // Values that are not text are turned into text: 2 becomes "2" and true becomes "true".
    QTest::newRow("number and bool") << std::optional<QString>(R"({"a": 2, "b": 1.5, "c": true})")
                                     << QStringList{"a", "2", "b", "1.5", "c", "true"};
  }
  void optionMap() {
    QFETCH(std::optional<QString>, json);
    QFETCH(QStringList, pairs);
    FieldMapping m;
    m.optionMapJson = json;
    const QHash<QString, QString> map = m.optionMap();
    QCOMPARE(map.size(), pairs.size() / 2);
    for (int i = 0; i < pairs.size(); i += 2) QCOMPARE(map.value(pairs.at(i), "<none>"), pairs.at(i + 1));
  }

  // The cases share the map in translation(): "Sim" to "Aprovado", "Não" to empty, and "1" to
  // "um".
  void translation_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single translated") << "Sim"
                                       << "Aprovado";
    QTest::newRow("single not in map") << "Talvez"
                                       << "Talvez";
    // For a single value an empty translation is ignored and the original stays. Inside a list the
    // same translation removes the item.
    QTest::newRow("single with empty translation kept") << "Não"
                                                        << "Não";
    QTest::newRow("multiple partial map") << R"(["Sim","Talvez"])"
                                          << R"(["Aprovado","Talvez"])";
    QTest::newRow("multiple drops empty translation") << R"(["Não","Sim"])"
                                                      << R"(["Aprovado"])";
    // Removing "Não" would leave an empty list, so the original text is returned instead.
    QTest::newRow("multiple all dropped unchanged") << R"(["Não"])"
                                                    << R"(["Não"])";
    // Text that only looks like a list is handled as one plain value, which has no entry in the
    // map.
    QTest::newRow("brackets but not JSON") << "[Sim, Talvez]"
                                           << "[Sim, Talvez]";
    // Numbers are looked up by their text: 1 finds "um", while 2 has no entry and stays, but is
    // written back as the text "2".
    QTest::newRow("numbers in list") << "[1, 2]"
                                     << R"(["um","2"])";
  }
  void translation() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QHash<QString, QString> map{{"Sim", "Aprovado"}, {"Não", ""}, {"1", "um"}};
    QCOMPARE(translateMappedValue(value, map), expected);
    // With an empty map the text must come back exactly as it was. "[1, 2]" keeps its space and
    // its bare numbers, so no list may be re-encoded on this path.
    QCOMPARE(translateMappedValue(value, {}), value);
  }

  // Value slots follow ascending field id, while the client field is searched for in listed order.
  // In the first case field 10 takes slot 0 and field 30 slot 1, so the client id 777 lands first
  // although its field is listed second.
  void stepValuesAndClientSlot_data() {
    QTest::addColumn<QList<CustomFieldRow>>("fields");
    QTest::addColumn<QStringList>("values");
    const qint64 clientType = 50, stockType = 60, plainType = 70;
    // Fields come in the type's own order, not by id.
    QTest::newRow("relationship to client type")
        << QList<CustomFieldRow>{field(30, FieldType::texto),
                                 field(10, FieldType::relacionamento, "Tomador", clientType)}
        << QStringList{"777", ""};
    // Field 30 matches by name regardless of case and is listed before field 10, which matches by
    // its referenced type. It wins, and 777 goes to slot 1.
    QTest::newRow("name cliente listed first wins")
        << QList<CustomFieldRow>{field(30, FieldType::texto, "CLIENTE"),
                                 field(10, FieldType::relacionamento, "Tomador", clientType)}
        << QStringList{"", "777"};
    // Field 5 is multiple and points to a type with stock, so it takes no slot. Fields 3 and 8
    // remain, in that order.
    QTest::newRow("stockable field holds no slot")
        << QList<CustomFieldRow>{field(5, FieldType::relacionamento, "Peças", stockType, true),
                                 field(8, FieldType::texto), field(3, FieldType::relacionamento, "Cliente", clientType)}
        << QStringList{"777", ""};
    // Multiple alone does not remove the slot; the referenced type must also have stock. No field
    // here is a client field, so both slots stay empty.
    QTest::newRow("multiple link to a type without stock keeps its slot")
        << QList<CustomFieldRow>{field(5, FieldType::relacionamento, "Outros", plainType, true),
                                 field(8, FieldType::texto)}
        << QStringList{"", ""};
    // The name matches, but the field has no slot to write to. The client id is left out and does
    // not spill into field 8.
    QTest::newRow("stockable client field gets nothing")
        << QList<CustomFieldRow>{field(5, FieldType::relacionamento, "cliente", stockType, true),
                                 field(8, FieldType::texto)}
        << QStringList{""};
    QTest::newRow("no fields") << QList<CustomFieldRow>{} << QStringList{};
  }
  void stepValuesAndClientSlot() {
    QFETCH(QList<CustomFieldRow>, fields);
    QFETCH(QStringList, values);
    const CustomEntityRow type = entity(1, fields);
    // Tells stepLayout which referenced types have stock. Type 50 is not listed, and the client
    // fields that point to it still get their slots.
    const QHash<qint64, bool> hasStock{{60, true}, {70, false}};
    const ValueLayout layout = stepLayout(type, hasStock);
    // The layout passed to both calls must be the same one, because the client slot is an index
    // into it.
    QCOMPARE(newStepValues(layout, workflowClientSlot(type, layout, 50), 777), values);
  }

  // The first non-empty value wins and whitespace is not trimmed, so two blanks count as a name.
  // With nothing to show, the name is built from the record id.
  void displayName_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first non-empty") << QStringList{"", "Ana", "Bia"} << "Ana";
    QTest::newRow("blanks count") << QStringList{"", "  "} << "  ";
    QTest::newRow("all empty") << QStringList{"", ""} << "Registro #41";
  }
  void displayName() {
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    EntityInstanceRow client;
    client.id = 41;
    client.fieldValues = values;
    QCOMPARE(clientDisplayName(client), expected);
  }

  // Steps take records of their type in list order. A step left without a record is missing only
  // if its type is still known, and recordList then puts the new records in their steps' places.
  void stepRecordMatching_data() {
    QTest::addColumn<QList<std::optional<qint64>>>("stepTypes");
    QTest::addColumn<IdList>("records");
    QTest::addColumn<OptIdList>("recordOfStep");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<IdList>("listWithNew");  // new record of step s is 1000 + s
    using O = std::optional<qint64>;
    // Record r's type: 100 -> A(1), 101 -> B(2), 102 -> A(1), 103 -> C(3).
    QTest::newRow("steps added at the end") << QList<O>{1, 2, 1, 3} << IdList{100, 101} << OptIdList{100, 101, {}, {}}
                                            << QList<int>{2, 3} << IdList{100, 101, 1002, 1003};
    // Type 9 is not in the known set passed below, so step 1 has no record but is not reported
    // missing, as none could be created for it.
    QTest::newRow("type gone: nothing missing")
        << QList<O>{1, 9, 2} << IdList{100, 101} << OptIdList{100, {}, 101} << QList<int>{} << IdList{100, 101};
    QTest::newRow("null type never missing")
        << QList<O>{{}, 1} << IdList{100} << OptIdList{{}, 100} << QList<int>{} << IdList{100};
    // The new record 1001 goes between 100 and 101, following the steps and not simply appended.
    QTest::newRow("step inserted in the middle")
        << QList<O>{1, 3, 2} << IdList{100, 101} << OptIdList{100, {}, 101} << QList<int>{1} << IdList{100, 1001, 101};
    // Both records have type 1. Step 0 takes 102 because it is listed first, not because of its
    // id.
    QTest::newRow("same type twice takes records in order")
        << QList<O>{1, 1} << IdList{102, 100} << OptIdList{102, 100} << QList<int>{} << IdList{102, 100};
    // Record 555 has no known type and disappears. Record 103 has type 3, which no step asks for,
    // so it is kept after the steps' records.
    QTest::newRow("unmatched records kept at the end, unknown ones dropped")
        << QList<O>{1, 2} << IdList{555, 100, 103} << OptIdList{100, {}} << QList<int>{1} << IdList{100, 1001, 103};
  }
  void stepRecordMatching() {
    QFETCH(QList<std::optional<qint64>>, stepTypes);
    QFETCH(IdList, records);
    QFETCH(OptIdList, recordOfStep);
    QFETCH(QList<int>, missing);
    QFETCH(IdList, listWithNew);
    QList<WorkflowStepRow> steps;
    // Only the template id takes part in matching; name and mappings stay empty.
    for (const auto& t : stepTypes) steps << WorkflowStepRow{t, std::nullopt, {}};
    const QHash<qint64, qint64> typeOf{{100, 1}, {101, 2}, {102, 1}, {103, 3}};
    const StepRecordMatch match = matchStepRecords(steps, records, typeOf, QSet<qint64>{1, 2, 3});
    QCOMPARE(match.recordOfStep, recordOfStep);
    QCOMPARE(match.missingSteps, missing);
    // Stands in for the records a caller would create: step index to new id, so step 2 gets 1002.
    QHash<int, qint64> created;
    for (int s : missing) created.insert(s, 1000 + s);
    QCOMPARE(match.recordList(created), listWithNew);
  }

  void mappedCopy_data() {
    QTest::addColumn<QList<FieldMapping>>("mappings");
    QTest::addColumn<QString>("targetRow");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("stock");  // compact JSON
    QTest::addColumn<QString>("fees");   // compact JSON, empty when not written

    // Source type 1: 11 texto, 12 selecao, 13 stockable parts, 14 valor, 15 single relationship.
    // Target type 2: 21 texto, 22 selecao, 23 stockable parts, 24 valor (slots 21, 22, 24).
    const QString target = R"({"field_values": ["x"], "stockable_relationship_values": [{"fieldId": 23, "items":
        [{"instanceId": 1}]}], "field_fee_selections": {"99": "f9"}})";
    // The target row holds one value for three slots. Slot 0 is overwritten and the other two are
    // filled with empty text.
    QTest::newRow("plain value, short target lengthened")
        << QList<FieldMapping>{mapping(11, 21)} << target << true << QStringList{"texto", "", ""}
        << R"([{"fieldId":23,"items":[{"instanceId":1}]}])" << QString();
    QTest::newRow("option translated") << QList<FieldMapping>{mapping(12, 22, R"({"Sim":"Aprovado"})")} << target
                                       << true << QStringList{"x", "Aprovado", ""}
                                       << R"([{"fieldId":23,"items":[{"instanceId":1}]}])" << QString();
    // Both mappings write slot 0 in order, so "texto" from field 11 is replaced by "Sim" from
    // field 12.
    QTest::newRow("later mapping wins") << QList<FieldMapping>{mapping(11, 21), mapping(12, 21)} << target << true
                                        << QStringList{"Sim", "", ""}
                                        << R"([{"fieldId":23,"items":[{"instanceId":1}]}])" << QString();
    // The target's item 1 is gone afterwards: items are replaced as a whole, not merged.
    QTest::newRow("stock items replace the target's")
        << QList<FieldMapping>{mapping(13, 23)} << target << true << QStringList{"x", "", ""}
        << R"([{"fieldId":23,"items":[{"instanceId":7,"quantity":2}]}])" << QString();
    // The values still come back lengthened to three slots, yet changed stays false: padding alone
    // is not a change worth saving.
    QTest::newRow("single relationship into stockable writes nothing")
        << QList<FieldMapping>{mapping(15, 23)} << target << false << QStringList{"x", "", ""}
        << R"([{"fieldId":23,"items":[{"instanceId":1}]}])" << QString();
    // The selection stored under source field 14 is rekeyed to target field 24. The entry for 99,
    // which is no field of the target type, survives the merge.
    QTest::newRow("fee selection merged")
        << QList<FieldMapping>{mapping(14, 24)} << target << true << QStringList{"x", "", "150.00"}
        << R"([{"fieldId":23,"items":[{"instanceId":1}]}])"
        << R"({"24":"taxa-cartao","99":"f9"})";
    // The first mapping has its sides swapped, the second names an unknown source field, and the
    // third has no ids. Each is skipped without an error and nothing changes.
    QTest::newRow("leftover and half-empty mappings skipped")
        << QList<FieldMapping>{mapping(21, 11), mapping(99, 21), FieldMapping{}} << target << false
        << QStringList{"x", "", ""} << R"([{"fieldId":23,"items":[{"instanceId":1}]}])" << QString();
    // The source's first value is empty, so "keep" is not overwritten. This row's name is also
    // compared in mappedCopy() to choose the source record, so rename both together.
    QTest::newRow("empty source value keeps target")
        << QList<FieldMapping>{mapping(11, 21)} << R"({"field_values": ["keep", "b", "c"], "field_fee_selections": {}})"
        << false << QStringList{"keep", "b", "c"} << "[]" << QString();
  }
  void mappedCopy() {
    QFETCH(QList<FieldMapping>, mappings);
    QFETCH(QString, targetRow);
    QFETCH(bool, changed);
    QFETCH(QStringList, values);
    QFETCH(QString, stock);
    QFETCH(QString, fees);
    const qint64 partsType = 60, clientType = 50;
    const CustomEntityRow source =
        entity(1, {field(11, FieldType::texto), field(12, FieldType::selecao),
                   field(13, FieldType::relacionamento, "Peças", partsType, true), field(14, FieldType::valor),
                   field(15, FieldType::relacionamento, "Cliente", clientType)});
    const CustomEntityRow target =
        entity(2, {field(21, FieldType::texto), field(22, FieldType::selecao),
                   field(23, FieldType::relacionamento, "Peças", partsType, true), field(24, FieldType::valor)});
    // Source slots: 11, 12, 14, 15.
    const bool emptySource = QTest::currentDataTag() == QByteArray("empty source value keeps target");
    // Values follow the source slots, so "150.00" belongs to field 14 and "5" to field 15. Field
    // 13 has no place here; its items sit under stockable_relationship_values.
    const QJsonObject sourceRow =
        record(emptySource ? R"({"field_values": ["", "Sim", null, "5"]})"
                           : R"({"field_values": ["texto", "Sim", "150.00", "5"], "stockable_relationship_values":
                                [{"fieldId": 13, "items": [{"instanceId": 7, "quantity": 2}]}],
                                "field_fee_selections": {"14": "taxa-cartao"}})");
    const MappedCopy copy = copyMappedValues(mappings, source, sourceRow, target, record(targetRow),
                                             QHash<qint64, bool>{{partsType, true}});
    QCOMPARE(copy.changed, changed);
    QCOMPARE(copy.fieldValues, values);
    // Comparing text works because QJsonObject keeps its keys sorted, so the compact form does not
    // depend on insertion order.
    QCOMPARE(QString::fromUtf8(QJsonDocument(copy.stockableRelationshipValues).toJson(QJsonDocument::Compact)), stock);
    // Fee selections must be absent, not an empty object, when no mapping carried one over.
    QCOMPARE(copy.fieldFeeSelections.has_value(), !fees.isEmpty());
    if (copy.fieldFeeSelections)
      QCOMPARE(QString::fromUtf8(QJsonDocument(*copy.fieldFeeSelections).toJson(QJsonDocument::Compact)), fees);
  }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code is included below,
// after the full class definition.
BRIVANTA_TEST_GUILESS_MAIN(WorkflowModelsTest)
#include "workflow_models_test.moc"
