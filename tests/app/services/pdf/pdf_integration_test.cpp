// PDF settings and the document's related records against localbase.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <supabase/client.h>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/pdf_settings_service.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// Each request the client's network finishes, by its address.
class RequestLog : public QObject {
 public:
  // Counting starts at construction, so a log made after the setup sees none of the setup's
  // requests. The addresses are percent-decoded so that a test can look for plain text such as
  // "id=in.(" in them.
  explicit RequestLog(QNetworkAccessManager* network) {
    connect(network, &QNetworkAccessManager::finished, this,
            [this](QNetworkReply* reply) { urls << QUrl::fromPercentEncoding(reply->url().toEncoded()); });
  }
  QStringList urls;
};

}  // namespace

// Runs against a real backend with one user and one workspace made in initTestCase and used by all
// tests. Rows are left in place between tests, so each test works with the ids its own inserts
// returned and never with a count of the whole table.
class PdfIntegrationTest : public QObject {
  Q_OBJECT

 private:
  std::optional<User> m_owner;
  QString m_workspace;

  // Asking for the inserted row back with select and single is what gives callers the id the
  // database assigned.
  QJsonObject insert(const QString& table, const QJsonObject& values) {
    return await(m_owner->client->from(table).insert(values).select("*").single()).toObject();
  }

 private slots:
  // Runs once before the tests. The order matters: the workspace is created by the signed-up
  // owner, and insert() later needs both members set. The assets root points into the source tree,
  // so the test does not depend on the directory it is started from.
  void initTestCase() {
    SYNC_REQUIRE_BACKEND(backend);
    m_owner = await(signUp(*backend));
    m_workspace = await(createWorkspace(*m_owner, "Documentos"));
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  // marginTop and notes are compared only in rows where present is true; the other rows carry
  // fillers there.
  void settingsLoading_data() {
    QTest::addColumn<QString>("stored");  // JSON text of the column; empty: null
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("marginTop");
    QTest::addColumn<QString>("notes");
    QTest::newRow("missing") << "" << false << 0.0 << "";
    QTest::newRow("empty map") << "{}" << false << 0.0 << "";
    // "oito" is not a number, so marginTop is expected to come out as 10 while the note and the
    // paper size next to it are kept. One unreadable key must not discard the whole map.
    QTest::newRow("a bad key keeps the rest")
        << R"({"marginTop": "oito", "notesText": "Garantia de 90 dias", "paperSize": "a3"})" << true << 10.0
        << "Garantia de 90 dias";
    QTest::newRow("not a map") << "[1, 2]" << false << 0.0 << "";
  }

  void settingsLoading() {
    QFETCH(QString, stored);
    QFETCH(bool, present);
    QFETCH(double, marginTop);
    QFETCH(QString, notes);
    // The JSON kind is picked from the text: empty gives null, a leading bracket gives an array,
    // the rest is parsed as an object. The array case is needed because object() on an array
    // document returns an empty object, which would turn the "not a map" row into a second "empty
    // map" row.
    const QJsonValue column = stored.isEmpty()         ? QJsonValue(QJsonValue::Null)
                              : stored.startsWith('[') ? QJsonValue(QJsonDocument::fromJson(stored.toUtf8()).array())
                                                       : QJsonValue(QJsonDocument::fromJson(stored.toUtf8()).object());
    const qint64 id = insert("custom_entities", {{"workspace_id", m_workspace},
                                                 {"name", "Orçamento"},
                                                 {"template_type", "documento"},
                                                 {"pdf_settings", column}})
                          .value("id")
                          .toInteger();
    PdfSettingsService service(m_owner->client.get());
    const auto settings = await(service.loadSettings(id));
    QCOMPARE(settings.has_value(), present);
    // Without settings there is nothing to dereference, so the value checks below must not be
    // reached.
    if (!present) return;
    QCOMPARE(settings->marginTop, marginTop);
    QCOMPARE(settings->notesText, notes);
    // The paper size is fixed here and not a data column, so a new row with present set to true
    // must also store "a3".
    QCOMPARE(settings->paperSize, StudioPaperSize::a3);
  }

  // A type that does not exist is treated differently by the two calls: loading gives nothing,
  // saving throws NotFound.
  void settingsRoundTripAndUnknownType() {
    const qint64 id =
        insert("custom_entities", {{"workspace_id", m_workspace}, {"name", "OS"}}).value("id").toInteger();
    PdfSettingsService service(m_owner->client.get());
    PdfSettingsRow s;
    s.orientation = StudioOrientation::landscape;
    // The id is above the 32-bit range (4294967295 at most), so the round trip fails if it is
    // narrowed to an int anywhere between the map key, the JSON and the row.
    s.fieldConfigs.insert(9000000000LL, FieldConfig{9000000000LL, false, "Rótulo", true});
    s.relatedFieldSelections.insert("12", {1, 2});
    await(service.saveSettings(id, s));
    // The whole row is compared, so fields left at their defaults have to survive saving and
    // loading as well as the three set above.
    QCOMPARE(await(service.loadSettings(id)), std::optional<PdfSettingsRow>(s));
    QCOMPARE(await(service.loadSettings(id + 100000)), std::nullopt);
    try {
      await(service.saveSettings(id + 100000, s));
      // QFAIL records the failure and returns from the test function; it does not throw here, so
      // the handler below is not entered by it.
      QFAIL("saving to a type that does not exist must fail");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::NotFound);
    }
  }

  // Builds a two-level chain: a document refers to one client and five parts, and the client
  // refers to a city. Generating the PDF must then read each level with a single request, whatever
  // the number of records on it.
  void relatedRecordsInOneRequest() {
    const auto entity = [&](const QString& name) {
      return insert("custom_entities", {{"workspace_id", m_workspace}, {"name", name}}).value("id").toInteger();
    };
    const auto newField = [&](qint64 entityId, const QString& name, const QString& kind,
                              const QJsonObject& extra = {}) {
      QJsonObject values{{"entity_id", entityId}, {"name", name}, {"type", kind}};
      // Extra keys go in last and replace a base key of the same name.
      for (auto it = extra.begin(); it != extra.end(); ++it) values.insert(it.key(), it.value());
      return insert("custom_fields", values).value("id").toInteger();
    };
    const qint64 people = entity("Clientes");
    // The name field is created before the city field so that it gets the lower id and with it the
    // first slot of a client record.
    const qint64 peopleName = newField(people, "Nome", "texto", {{"is_identifier", true}});
    const qint64 peopleCity = newField(people, "Cidade", "relacionamento", {{"selection_type", "unica"}});
    const qint64 parts = entity("Peças");
    newField(parts, "Peça", "texto", {{"is_identifier", true}});
    const qint64 doc = entity("Orçamento");
    const qint64 clientField = newField(doc, "Cliente", "relacionamento", {{"selection_type", "unica"}});
    const qint64 partsField = newField(doc, "Peças", "relacionamento", {{"selection_type", "multipla"}});
    Q_UNUSED(peopleName);

    const auto record = [&](qint64 type, const QJsonArray& values) {
      return insert("entity_instances",
                    {{"workspace_id", m_workspace}, {"template_id", type}, {"field_values", values}})
          .value("id")
          .toInteger();
    };
    // The city is stored as a record of the parts type. Nothing in the city field's definition
    // names a target type, so the reference rests on the record id alone.
    const qint64 city = record(parts, {"Recife (cadastro)"});
    // Client slots in ascending field id: Nome, Cidade.
    const qint64 client = record(people, {"Maria", QString::number(city)});
    Q_UNUSED(peopleCity);
    QList<qint64> partIds;
    for (int i = 0; i < 5; ++i) partIds << record(parts, {QString("Peça %1").arg(i)});
    QJsonArray manyIds;
    for (qint64 id : partIds) manyIds.append(id);
    // A single reference is stored as the id in text, a multiple one as a compact JSON array in
    // text, such as "[11,12,13,14,15]". The client field was created first, so its value comes
    // first.
    const qint64 document = record(
        doc, {QString::number(client), QString::fromUtf8(QJsonDocument(manyIds).toJson(QJsonDocument::Compact))});

    // Reads with the select the service itself publishes, so the record arrives with its type and
    // the type's fields, which the generator and the checks below need.
    const auto read = [&](qint64 id) {
      return EntityInstanceRow::fromJson(await(m_owner->client->from("entity_instances")
                                                  .select(PdfGeneratorService::kRecordSelect)
                                                  .eq("id", id)
                                                  .single())
                                            .toObject());
    };
    const EntityInstanceRow documentRecord = read(document);
    QVERIFY(documentRecord.customEntity);
    // Makes sure the nested fields really came along; without them the generator would find no
    // references to follow and the failure further down would be harder to read.
    QCOMPARE(documentRecord.customEntity->customFields.size(), 2);
    const EntityInstanceRow clientRecord = read(client);

    // Created after the two setup reads, so the log holds just what the generator sends.
    RequestLog log(m_owner->client->network());
    PdfGeneratorService service;
    PdfSettingsRow settings;
    const QByteArray pdf = await(service.generateDocumentPdf(clientRecord, clientField, std::nullopt, documentRecord,
                                                             std::nullopt, {}, clientRecord.customEntity->customFields,
                                                             settings, m_owner->client.get(), {}));
    QVERIFY(pdf.startsWith("%PDF"));
    // One `in` read for the document's references, one for the client's.
    QCOMPARE(service.lastQueryCount(), 2);
    // Compares the service's own count with the traffic on the network. The first request covers
    // six ids, the client and the five parts; the second covers the city.
    QCOMPARE(log.urls.size(), 2);
    QVERIFY2(log.urls[0].contains("id=in.("), qPrintable(log.urls[0]));
    for (qint64 id : partIds) QVERIFY(service.values().isCached(id));
    QVERIFY(service.values().isCached(client));
    // The city is mentioned only in the client's values, so finding it cached shows that the
    // second level was followed.
    QVERIFY(service.values().isCached(city));
    // The field is looked up by id because the order of the nested fields in the answer is not
    // relied on.
    const CustomFieldRow& many = *std::find_if(documentRecord.customEntity->customFields.cbegin(),
                                              documentRecord.customEntity->customFields.cend(),
                                              [&](const CustomFieldRow& f) { return f.id == partsField; });
    // The names must follow the order of the stored id list, not the order in which the rows came
    // back.
    QCOMPARE(service.values().fieldDisplay(documentRecord, many), QString("Peça 0, Peça 1, Peça 2, Peça 3, Peça 4"));
  }

  // Long id lists are read in chunks that keep the address short and under the row cap.
  void longReferenceListsAreChunked() {
    const qint64 parts =
        insert("custom_entities", {{"workspace_id", m_workspace}, {"name", "Parafusos"}}).value("id").toInteger();
    insert("custom_fields", {{"entity_id", parts}, {"name", "Nome"}, {"type", "texto"}});
    const qint64 doc =
        insert("custom_entities", {{"workspace_id", m_workspace}, {"name", "Pedido"}}).value("id").toInteger();
    insert("custom_fields",
           {{"entity_id", doc}, {"name", "Parafusos"}, {"type", "relacionamento"}, {"selection_type", "multipla"}});
    // All 320 rows go in with one insert, which keeps the setup to a single round trip.
    QJsonArray rows;
    for (int i = 0; i < 320; ++i)
      rows.append(QJsonObject{
          {"workspace_id", m_workspace}, {"template_id", parts}, {"field_values", QJsonArray{QString("P%1").arg(i)}}});
    const QJsonArray inserted =
        await(m_owner->client->from("entity_instances").insert(rows).select("id").execute()).toArray();
    // Guards the expected query count below, which holds for exactly 320 ids.
    QCOMPARE(inserted.size(), 320);
    QJsonArray ids;
    // The ids stay JSON values, so they can go straight into the array that becomes the document's
    // single slot.
    for (const QJsonValue& row : inserted) ids.append(row.toObject().value("id"));
    const QJsonObject docRow =
        insert("entity_instances",
               {{"workspace_id", m_workspace},
                {"template_id", doc},
                {"field_values", QJsonArray{QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}}});
    const EntityInstanceRow document = EntityInstanceRow::fromJson(await(m_owner->client->from("entity_instances")
                                                                           .select(PdfGeneratorService::kRecordSelect)
                                                                           .eq("id", docRow.value("id"))
                                                                           .single())
                                                                     .toObject());
    PdfGeneratorService service;
    // No client record or client fields are passed, so the document's own list is the sole source
    // of references.
    await(service.generateDocumentPdf(std::nullopt, std::nullopt, std::nullopt, document, std::nullopt, {}, {},
                                      PdfSettingsRow(), m_owner->client.get(), {}));
    // With 150 ids to a chunk, 320 ids need two full reads and one of 20. The parts have a text
    // field only, so no further level adds a query.
    QCOMPARE(service.lastQueryCount(), 3);  // 150 + 150 + 20
    // Checks every id, including those of the short last chunk, so a dropped remainder would show.
    for (const QJsonValue& id : ids) QVERIFY(service.values().isCached(id.toInteger()));
  }
};

QTEST_MAIN(PdfIntegrationTest)
#include "pdf_integration_test.moc"
