// What the designer writes when it saves a stored type it opened: every request of the save,
// as the backend receives it, for a document type with plain fields, an address block, stock,
// tags and statuses, stored with a display order that holds ids as text.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "record_types_fixture.h"
#include "records_backend.h"
#include "recording_proxy.h"
#include "screens/designer/my_objects_state.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace records_testing;

// Runs one save of an opened document type against a real backend and compares each write request,
// in order, with a fixed list. The client talks to the backend through a recording proxy, so the
// test sees the HTTP traffic itself. Rows are inserted first and their ids noted in m_names under
// readable names; describe() later swaps the ids in URLs and bodies for those names, so the
// expected text stays the same from run to run. initTestCase() must have built the proxy, client,
// workspace and gateway before the test slot runs.
class DesignerSavedColumnsTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Declaration order matters: members are destroyed in reverse, so the gateway goes before the
  // client it holds a raw pointer to, and the client before the proxy it connects through.
  std::unique_ptr<RecordingProxy> m_proxy;
  std::unique_ptr<supabase::Client> m_client;
  std::unique_ptr<RecordsGateway> m_service;
  QString m_workspaceId;
  // Stored id -> the name the expected requests use, per table (each table counts its own).
  QHash<QString, QHash<qint64, QString>> m_names;

  // Returns the new row's id, or 0 when the reply carries no numeric id.
  qint64 insert(const QString& table, const QJsonObject& row) {
    const QJsonValue written = wait(m_client->from(table).insert(row).select("id").single());
    return written.toObject().value("id").toInteger();
  }

  // Takes the row by value so the shared columns can be added to the caller's literal. The id is
  // registered at once, so describe() can print it as, for example, F:Cor.
  qint64 field(qint64 typeId, const QString& name, QJsonObject row) {
    row.insert("entity_id", typeId);
    row.insert("workspace_id", m_workspaceId);
    row.insert("name", name);
    const qint64 id = insert("custom_fields", row);
    m_names["custom_fields"].insert(id, "F:" + name);
    return id;
  }

  // The table an id column of `table` points into.
  static QString tableOf(const QString& table, const QString& column) {
    // A column not listed here gives an empty table name, which has no names in m_names, so
    // ordinary numbers such as a status order of 1 are never mistaken for ids.
    if (column == "entity_id" || column == "referenced_entity_id" || column == "template_id") return "custom_entities";
    if (column == "field_order") return "custom_fields";
    return column == "id" ? table : QString();
  }

  QJsonValue named(const QString& table, const QJsonValue& v) const {
    // Only JSON numbers are replaced. An id sent as text stays as raw digits and fails the
    // comparison, which is how the test proves that field_order is written back with numeric ids.
    if (!v.isDouble() || !m_names.value(table).contains(v.toInteger())) return v;
    return m_names.value(table).value(v.toInteger());
  }

  // Ids as names, the workspace as "W"; keys in sorted order.
  QJsonValue normalized(const QString& table, const QJsonValue& v, const QString& key = {}) const {
    if (v.isObject()) {
      QJsonObject o = v.toObject();
      for (auto it = o.begin(); it != o.end(); ++it) it.value() = normalized(table, it.value(), it.key());
      return o;
    }
    // Elements inherit the key of their array, so the entries of field_order are looked up as
    // custom_fields ids. Entries without a registered name, such as -2, pass through unchanged.
    if (v.isArray()) {
      QJsonArray a;
      for (const QJsonValue& e : v.toArray()) a.append(normalized(table, e, key));
      return a;
    }
    if (key == "workspace_id" && v.toString() == m_workspaceId) return "W";
    return named(tableOf(table, key), v);
  }

  QString describe(const RecordingProxy::Request& r) const {
    // Decoding comes first so that accents, commas and brackets in filters can be matched and read
    // as plain text.
    const QString target = QUrl::fromPercentEncoding(r.target);
    const QString table = target.section('?', 0, 0).section('/', -1);
    // Matches only filters whose value is made of digits, so status=eq.Feito is left alone.
    static const QRegularExpression filter(QStringLiteral("(\\w+)=(eq\\.|in\\.\\()([\\d,]+)"));
    QString named;
    qsizetype from = 0;
    // Copies the text between matches and replaces just the digits: with Cor stored as 12,
    // "custom_fields?select=id&id=eq.12" becomes "custom_fields?select=id&id=eq.F:Cor". A list
    // inside in.(...) is translated id by id, and an unknown id is kept as its number.
    for (const QRegularExpressionMatch& m : filter.globalMatch(target)) {
      named += target.mid(from, m.capturedStart(3) - from);
      QStringList ids;
      for (const QString& id : m.captured(3).split(','))
        ids << m_names.value(tableOf(table, m.captured(1))).value(id.toLongLong(), id);
      named += ids.join(',');
      from = m.capturedEnd(3);
    }
    named += target.mid(from);
    QString body;
    // A body that is not valid JSON would print as {}, since an invalid document yields an empty
    // object.
    if (!r.body.isEmpty()) {
      const QJsonDocument doc = QJsonDocument::fromJson(r.body);
      const QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
      const QJsonValue n = normalized(table, v);
      body = " " + QString::fromUtf8(n.isArray() ? QJsonDocument(n.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(n.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString::fromLatin1(r.method) + ' ' + named + body;
  }

 private slots:
  void initTestCase() {
    m_backend = backendFromEnvironment();
    // QFAIL here also keeps the test slot from running, so a missing setting is reported once.
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_proxy = std::make_unique<RecordingProxy>(m_backend.url);
    // A copy with only the URL changed, so the client keeps the other backend settings while its
    // traffic passes through the proxy.
    Backend proxied = m_backend;
    proxied.url = m_proxy->url();
    m_client = makeClient(proxied);
    const QString user = signUpFresh(*m_client, freshEmail());
    m_workspaceId = createWorkspace(*m_client, user, "Colunas");
    m_service = std::make_unique<RecordsGateway>(m_client.get());
  }

  void savingAnOpenedTypeWritesWhatItRead() {
    // The statuses are stored out of order, Feito (2) before Aberto (1), and only Aberto has a
    // colour; the save is expected to sort them, renumber from 0 and add no colour to the other.
    const qint64 typeId = insert(
        "custom_entities",
        QJsonObject{{"workspace_id", m_workspaceId},
                    {"name", "Ordem de obra"},
                    {"description", "Serviços em campo"},
                    {"icon_name", "construction"},
                    {"sigla", "OB"},
                    {"template_type", "documento"},
                    {"entity_category", "documento"},
                    {"has_stock", true},
                    {"is_service", true},
                    {"document_statuses", QJsonArray{QJsonObject{{"name", "Feito"}, {"order", 2}},
                                                     QJsonObject{{"name", "Aberto"}, {"order", 1}, {"color", "#3B82F6"}}}}});
    m_names["custom_entities"].insert(typeId, "T");
    const qint64 title = field(typeId, "Título", {{"type", "texto"}, {"is_required", true}, {"is_identifier", true},
                                                   {"is_long_text", false}});
    const qint64 colour = field(typeId, "Cor", {{"type", "selecao"}, {"options", QJsonArray{"Azul", "Verde"}},
                                                 {"selection_type", "multipla"}});
    const qint64 price = field(typeId, "Valor", {{"type", "valor"}, {"financial_type", "entrada"},
                                                  {"contributes_to_total", true}});
    // These two ids are not kept because the stored order does not mention them.
    field(typeId, "Cidade", {{"type", "texto"}, {"is_required", true}});
    field(typeId, "CEP", {{"type", "texto"}});
    // The order as older writers stored it: ids as text, some with blanks around them.
    const QJsonArray order{QString::number(colour), -2, " " + QString::number(title) + " ", "-1",
                           QString::number(price)};
    // With ids 11, 12 and 13 for Título, Cor and Valor, this stores ["12", -2, " 11 ", "-1",
    // "13"]. It runs before the type row is read below, so the state opens with this mixed form.
    wait(m_client->from("custom_entities").update(QJsonObject{{"field_order", order}}).eq("id", typeId).execute());
    for (const QString& tag : {QStringLiteral("Urgente"), QStringLiteral("Antiga")}) {
      // The colour exceeds a signed 32-bit integer, hence the LL suffix; the expected request
      // checks that it returns undamaged.
      const qint64 id = insert("tags", QJsonObject{{"workspace_id", m_workspaceId},
                                                   {"entity_id", typeId},
                                                   {"name", tag},
                                                   {"color_value", 4294198070LL},
                                                   {"icon_name", "flag"}});
      m_names["tags"].insert(id, "G:" + tag);
    }

    QJsonObject row;
    for (const QJsonObject& r : records_testing::storedTypeRows(*m_client, m_workspaceId))
      if (r.value("id").toInteger() == typeId) row = r;
    QVERIFY(!row.isEmpty());
    MyObjectsState::Args args;
    args.workspaceId = m_workspaceId;
    args.templateType = TemplateType::documento;
    args.templateRow = row;
    MyObjectsState state(m_service.get(), args);
    // Keeps the event loop turning until the name is filled in, for at most ten seconds; editing
    // or saving earlier would act on an empty form.
    QVERIFY(QTest::qWaitFor([&] { return !state.inputs().name().isEmpty(); }, 10000));

    // A renamed status and a removed tag, so that the save moves documents and deletes a row.
    QVERIFY(state.statuses().saveName("Concluído", 1));
    QCOMPARE(state.tags().list().size(), 2);
    // Picks the index by name, so the test does not depend on the order in which tags are listed.
    state.tags().remove(state.tags().list().at(0).name == "Antiga" ? 0 : 1);

    // Recording covers the save alone, because the setup inserts and the loading use the same
    // proxied client.
    m_proxy->record(true);
    QSignalSpy saved(&state, &MyObjectsState::saved);
    wait(state.save());
    m_proxy->record(false);
    QCOMPARE(saved.size(), 1);

    // Reads are dropped, but the writes keep their order, which the comparison checks too.
    QStringList writes;
    for (const RecordingProxy::Request& r : m_proxy->requests())
      if (r.method != "GET" && r.method != "HEAD") writes << describe(r);
    // Cidade and CEP are written between Cor and Título, where -2 stands in the order. Unset
    // columns are sent explicitly, so is_long_text is null except for Título, which stored false.
    // Documents in status Feito move to Concluído after the type itself is updated, and the tag
    // deletion comes last.
    const QStringList expected{
        R"(PATCH /rest/v1/custom_entities?select=id&id=eq.T {"description":"Serviços em campo","document_statuses":[{"color":"#3B82F6","name":"Aberto","order":0},{"name":"Concluído","order":1}],"entity_category":"documento","has_stock":true,"icon_name":"construction","is_service":true,"name":"Ordem de obra","sigla":"OB","template_type":"documento","workspace_id":"W"})",
        R"(PATCH /rest/v1/custom_fields?select=id&id=eq.F:Cor {"contributes_to_total":false,"entity_id":"T","financial_type":"nenhum","is_identifier":false,"is_long_text":null,"is_required":false,"name":"Cor","options":["Azul","Verde"],"referenced_entity_id":null,"selection_type":"multipla","type":"selecao"})",
        R"(PATCH /rest/v1/custom_fields?select=id&id=eq.F:Cidade {"contributes_to_total":false,"entity_id":"T","financial_type":"nenhum","is_identifier":false,"is_long_text":null,"is_required":true,"name":"Cidade","options":[],"referenced_entity_id":null,"selection_type":null,"type":"texto"})",
        R"(PATCH /rest/v1/custom_fields?select=id&id=eq.F:CEP {"contributes_to_total":false,"entity_id":"T","financial_type":"nenhum","is_identifier":false,"is_long_text":null,"is_required":false,"name":"CEP","options":[],"referenced_entity_id":null,"selection_type":null,"type":"texto"})",
        R"(PATCH /rest/v1/custom_fields?select=id&id=eq.F:Título {"contributes_to_total":false,"entity_id":"T","financial_type":"nenhum","is_identifier":true,"is_long_text":false,"is_required":true,"name":"Título","options":[],"referenced_entity_id":null,"selection_type":null,"type":"texto"})",
        R"(PATCH /rest/v1/custom_fields?select=id&id=eq.F:Valor {"contributes_to_total":true,"entity_id":"T","financial_type":"entrada","is_identifier":false,"is_long_text":null,"is_required":false,"name":"Valor","options":[],"referenced_entity_id":null,"selection_type":null,"type":"valor"})",
        R"(PATCH /rest/v1/custom_entities?id=eq.T {"field_order":["F:Cor",-2,"F:Título",-1,"F:Valor"]})",
        R"(PATCH /rest/v1/tags?id=eq.G:Urgente {"color_value":4294198070,"entity_id":"T","icon_name":"flag","name":"Urgente","workspace_id":"W"})",
        R"(PATCH /rest/v1/entity_instances?template_id=eq.T&status=eq.Feito {"status":"Concluído"})",
        R"(DELETE /rest/v1/tags?id=in.(G:Antiga))"};
    // QCOMPARE reports only the first differing entry of a list, so the whole sequence is printed
    // first.
    if (writes != expected) qInfo().noquote() << "Written:\n" + writes.join('\n');
    QCOMPARE(writes, expected);
  }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(DesignerSavedColumnsTest)
#include "saved_columns_test.moc"
