// A screen that closes while one of its service's calls is between two requests destroys the
// service under the call; the backend client lives on. Each case closes the owner at that
// point, then lets the backend answer: the call either stops with a Cancelled AppError and
// sends nothing more, or (where it must finish) runs to its end on what it copied.
#include <QtTest>

#include <QCoroTimer>

#include <memory>

#include "../../common/held_http_server.h"
#include "record_types_fixture.h"
#include "services/backend/app_error.h"
#include "services/records/records_gateway.h"
#include "services/records/relations_service.h"
#include "services/account/secure_store.h"
#include "services/workflows/workflow_service.h"
#include "supabase/client.h"
#include "test_main.h"

using namespace brivanta;

namespace {

struct Outcome {
  bool done = false;
  std::optional<AppError> error;
};

template <typename T>
QCoro::Task<void> observe(QCoro::Task<T> task, std::shared_ptr<Outcome> out, std::shared_ptr<T> result = {}) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      T value = co_await std::move(task);
      if (result) *result = std::move(value);
    }
  } catch (const AppError& e) {
    out->error = e;
  } catch (const std::exception& e) {
    out->error = AppError(AppError::Kind::Backend, QString::fromUtf8(e.what()));
  }
  out->done = true;
}

std::unique_ptr<supabase::Client> clientOf(const HeldHttpServer& server) {
  supabase::ClientOptions options;
  options.persistSession = false;
  options.autoRefreshToken = false;
  options.detectSessionInUrl = false;
  return std::make_unique<supabase::Client>(QUrl(server.url()), QStringLiteral("key"), options);
}

// An in-memory credential store whose every call takes a turn of the event loop, as the
// system's store does.
class SlowStore : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await pause();
    if (!items.contains(key)) co_return std::nullopt;
    co_return items.value(key);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    co_await pause();
    items.insert(key, value);
  }
  QCoro::Task<void> remove(QString key) override {
    co_await pause();
    items.remove(key);
  }
  QHash<QString, QString> items;

 private:
  static QCoro::Task<void> pause() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
  }
};

}  // namespace

class ServiceLifetimeTest : public QObject {
  Q_OBJECT

 private slots:
  // Calls that stop: the service is gone after the first request, which is then answered.
  void stopsWhenTheServiceGoes_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("firstPath");
    QTest::addColumn<QByteArray>("firstAnswer");
    QTest::newRow("record save, after reading the type") << 0 << QByteArray("/rest/v1/custom_entities")
                                                         << QByteArray(R"({"workspace_id":"w1"})");
    QTest::newRow("field data check, after the stock read")
        << 1 << QByteArray("/rest/v1/entity_instances") << QByteArray("[]");
    QTest::newRow("link label, after reading the record")
        << 2 << QByteArray("/rest/v1/entity_instances")
        << QByteArray(R"([{"id":987654,"template_id":7,"workspace_id":"w1","field_values":["Ana"]}])");
    QTest::newRow("record type save, after the type row")
        << 3 << QByteArray("/rest/v1/custom_entities") << QByteArray(R"([{"id":41}])");
  }
  void stopsWhenTheServiceGoes() {
    QFETCH(int, call);
    QFETCH(QByteArray, firstPath);
    QFETCH(QByteArray, firstAnswer);
    HeldHttpServer server;
    const auto client = clientOf(server);
    auto outcome = std::make_shared<Outcome>();
    QObject* service = nullptr;
    std::optional<QCoro::Task<void>> running;
    switch (call) {
      case 0: {
        auto* records = new RecordsGateway(client.get());
        service = records;
        RecordInstanceSave save;
        save.recordTypeId = 7;
        save.fieldValues = {QStringLiteral("Ana")};
        running.emplace(observe(records->saveRecordInstance(save), outcome));
        break;
      }
      case 1: {
        auto* records = new RecordsGateway(client.get());
        service = records;
        running.emplace(observe(records->fieldHasData(7, 8), outcome));
        break;
      }
      case 2: {
        auto* relations = new RelationsService(client.get());
        service = relations;
        running.emplace(observe(relations->readLinkLabel(987654), outcome));
        break;
      }
      case 3: {
        auto* records = new RecordsGateway(client.get());
        service = records;
        EntityTemplateSave save;
        save.workspaceId = QStringLiteral("w1");
        save.name = QStringLiteral("Serviço");
        save.templateType = TemplateType::entidade;
        QJsonObject field{{QStringLiteral("name"), QStringLiteral("Nome")}};
        save.layoutItems = records_testing::layout(QJsonArray{
            QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}}});
        running.emplace(observe(records->saveOrUpdateEntityTemplate(save), outcome));
        break;
      }
    }
    QTRY_COMPARE(server.received(), 1);
    QCOMPARE(server.requests().at(0).path(), firstPath);

    delete service;  // the screen closed
    server.answer(0, firstAnswer);
    QTRY_VERIFY(outcome->done);
    QVERIFY(outcome->error);
    QCOMPARE(outcome->error->kind(), AppError::Kind::Cancelled);
    // Nothing more went to the backend on behalf of the closed screen.
    QCOMPARE(server.received(), 1);
  }

  // The default client type must be finished (or removed) whatever its caller does: the call
  // goes on with the client it copied and completes.
  void clientTypeCreationFinishesWithoutItsService() {
    HeldHttpServer server;
    const auto client = clientOf(server);
    auto outcome = std::make_shared<Outcome>();
    auto typeId = std::make_shared<qint64>(0);
    auto* records = new RecordsGateway(client.get());
    auto running = observe(records->createDefaultClientEntity(QStringLiteral("w1")), outcome, typeId);
    QTRY_COMPARE(server.received(), 1);
    delete records;

    server.answer(0, R"({"id":41})");
    QTRY_COMPARE(server.received(), 2);
    QCOMPARE(server.requests().at(1).path(), QByteArray("/rest/v1/custom_fields"));
    server.answer(1, R"([{"id":1,"name":"Nome"},{"id":2,"name":"CPF/CNPJ"},{"id":3,"name":"Telefone"},)"
                     R"({"id":4,"name":"E-mail"},{"id":5,"name":"Data de Nascimento"},{"id":6,"name":"Observações"}])");
    QTRY_COMPARE(server.received(), 3);
    server.answer(2, "[]");
    QTRY_COMPARE(server.received(), 4);
    QCOMPARE(server.requests().at(3).method, QByteArray("PATCH"));
    server.answer(3, "[]");
    QTRY_VERIFY(outcome->done);
    QVERIFY2(!outcome->error, outcome->error ? qPrintable(outcome->error->message()) : "");
    QCOMPARE(*typeId, qint64(41));
  }

  // A workflow read that pages runs to its end on a copy of the gateway.
  void workflowReadPagesOnWithoutItsService() {
    HeldHttpServer server;
    const auto client = clientOf(server);
    auto outcome = std::make_shared<Outcome>();
    auto info = std::make_shared<QHash<qint64, KanbanInfo>>();
    auto workflows = std::make_unique<WorkflowService>(client.get());
    QList<qint64> ids;
    for (qint64 id = 1; id <= WorkflowService::kIdChunk + 1; ++id) ids << id;
    auto running = observe(workflows->getInstancesKanbanInfo(ids), outcome, info);
    QTRY_COMPARE(server.received(), 1);
    workflows.reset();

    server.answer(0, R"([{"id":1,"template_id":7,"status":"Em andamento","field_values":[]}])");
    QTRY_COMPARE(server.received(), 2);
    server.answer(1, R"([{"id":301,"template_id":7,"status":"Concluído","field_values":[]}])");
    QTRY_VERIFY(outcome->done);
    QVERIFY2(!outcome->error, outcome->error ? qPrintable(outcome->error->message()) : "");
    QCOMPARE(info->size(), 2);
    QCOMPARE(info->value(301).status.value_or(QString()), QStringLiteral("Concluído"));
  }

  // A chunked write whose store object goes mid-way still leaves the whole text readable.
  void chunkedWriteCompletesWithoutItsStore() {
    auto inner = std::make_shared<SlowStore>();
    const QString text = QString(QStringLiteral("sessão-")).repeated(40);
    auto outcome = std::make_shared<Outcome>();
    auto store = std::make_unique<ChunkedSecureStore>(inner, 64);
    auto running = observe(store->write(QStringLiteral("k"), text), outcome);
    store.reset();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->error);
    QVERIFY(inner->items.size() > 2);  // written in parts

    ChunkedSecureStore reader(inner, 64);
    auto readOutcome = std::make_shared<Outcome>();
    auto value = std::make_shared<std::optional<QString>>();
    auto reading = observe(reader.read(QStringLiteral("k")), readOutcome, value);
    QTRY_VERIFY(readOutcome->done);
    QCOMPARE(value->value_or(QString()), text);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ServiceLifetimeTest)
#include "service_lifetime_test.moc"
