// The data layer's edge with the backend client: whatever a request or a row codec throws leaves
// as the AppError screens read, classified and worded as the services have always shown it.
#include <QtTest>

#include <supabase/client.h>
#include <supabase/storage.h>

#include <chrono>
#include <vector>
#include <stdexcept>

#include "local_http_server.h"
#include "models/model_error.h"
#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;
using namespace std::chrono_literals;

namespace {

// The request target the server sees for a read of `table`, as the route key.
QByteArray targetOf(const supabase::Query& query) {
  // As the network layer writes it in the request line.
  return query.prepare().url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
}

// Runs the task to its end and returns the AppError it threw, so the tests can look at kind, words
// and code. The task comes by value because it is moved into the wait. A task that ends normally,
// or throws some other std::exception, stops the program through qFatal, so a caller gets back a
// real AppError or nothing.
template <typename T>
AppError failureOf(QCoro::Task<T> task) {
  try {
    testing::wait(std::move(task));
  } catch (const AppError& e) {
    return e;
  } catch (const std::exception& e) {
    qFatal("not an AppError: %s", e.what());
  }
  qFatal("the request did not fail");
}

}  // namespace

// The tests here share one pattern: route an answer on the local server for the exact target of a
// query, send that query through a backend:: function, and read what comes out, as a value or
// through failureOf().
class BackendRequestTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and again before each data row, so a route set for one row is
  // gone in the next. The session is neither stored nor refreshed, which keeps requests of the
  // client's own off the server.
  void init() {
    m_server = std::make_unique<LocalHttpServer>();
    supabase::ClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    // The client's base address comes from the running server, so the server has to be made first.
    m_client = std::make_unique<supabase::Client>(QUrl(m_server->url(QString())), QStringLiteral("key"), options);
  }

  // The client goes before the server it points at.
  void cleanup() {
    m_client.reset();
    m_server.reset();
  }

  void failuresLeaveAsAppError_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code");
    QTest::newRow("refusal keeps the backend's words and code")
        << 400 << QByteArray(R"({"code":"P0001","message":"Conta com pendências.","details":null,"hint":null})")
        << false << int(AppError::Kind::Backend) << QStringLiteral("Conta com pendências.") << QStringLiteral("P0001");
    QTest::newRow("duplicate key") << 409
                                   << QByteArray(R"({"code":"23505","message":"Já existe.","details":"chave"})")
                                   << false << int(AppError::Kind::Backend) << QStringLiteral("Já existe.")
                                   << QStringLiteral("23505");
    QTest::newRow("no row") << 406 << QByteArray(R"({"code":"PGRST116","message":"Nenhuma linha"})") << false
                            << int(AppError::Kind::NotFound) << QStringLiteral("Nenhuma linha")
                            << QStringLiteral("PGRST116");
    QTest::newRow("signed out") << 401 << QByteArray(R"({"code":"PGRST301","message":"JWT expired"})") << false
                                << int(AppError::Kind::NotSignedIn) << QStringLiteral("JWT expired")
                                << QStringLiteral("PGRST301");
    // Status 200 does not make a reply good: a body that cannot be parsed is a failure with a code
    // of its own.
    QTest::newRow("reply that is not JSON") << 200 << QByteArray("<html>") << false << int(AppError::Kind::Backend)
                                            << QStringLiteral("Resposta inválida do servidor")
                                            << QStringLiteral("invalid_response");
    // An empty object is valid JSON without words or code, so the message is the general one and
    // the code stays empty. In the next row there is no body at all, and the HTTP status, 502,
    // stands in as the code.
    QTest::newRow("refusal without words") << 500 << QByteArray("{}") << false << int(AppError::Kind::Backend)
                                           << QStringLiteral("O servidor recusou a operação.") << QString();
    QTest::newRow("empty error reply") << 502 << QByteArray() << false << int(AppError::Kind::Backend)
                                       << QStringLiteral("O servidor recusou a operação.") << QStringLiteral("502");
    QTest::newRow("no answer in time") << 200 << QByteArray() << true << int(AppError::Kind::Network)
                                       << QStringLiteral("O servidor não respondeu a tempo.")
                                       << QStringLiteral("timeout");
  }

  // Every terminal goes through the same edge: each is asked the same failing request.
  void failuresLeaveAsAppError() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, code);
    supabase::Query query = m_client->from(QStringLiteral("things"));
    // Only the silent server is meant to time out; a loaded machine may take longer than that
    // to answer the others.
    query.select().timeout(silent ? 300ms : 10s);
    // The route key is read off the finished query, so the builder calls come first. One route
    // serves the five calls below, as they run the same query.
    m_server->route(targetOf(query), LocalHttpServer::Answer(status, body, silent));

    // The entries of a braced list are evaluated in order, so the requests go out one after the
    // other. The silent row therefore takes about five timeouts, 5 x 300 ms = 1.5 s.
    const std::vector<std::pair<const char*, AppError>> failures{
        {"execute", failureOf(backend::execute(query))},
        {"rows", failureOf(backend::rows(query))},
        {"maybeSingle", failureOf(backend::maybeSingle(query))},
        {"fetch", failureOf(backend::fetch(query))},
        {"single", failureOf(backend::single(query))},
    };
    for (const auto& [terminal, error] : failures) {
      QVERIFY2(int(error.kind()) == kind, terminal);
      QVERIFY2(error.message() == message, qPrintable(QString::fromLatin1(terminal) + ": " + error.message()));
      QVERIFY2(error.backendCode() == code, terminal);
    }
  }

  void answersPassThrough() {
    supabase::Query query = m_client->from(QStringLiteral("things"));
    query.select();
    m_server->route(targetOf(query), LocalHttpServer::Answer(200, R"([{"id":7},{"id":8}])"));
    const QJsonArray rows = testing::wait(backend::rows(query));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).toObject().value(QStringLiteral("id")).toInteger(), 8);
    // execute() hands back the bare JSON of the same request, which for a read of rows is the
    // array rows() gave.
    QCOMPARE(testing::wait(backend::execute(query)).toArray(), rows);
  }

  void otherClientCallsGoThroughTheSameEdge() {
    // There is no Query to take the target from here, so the path is written out: bucket docs,
    // file a.pdf.
    m_server->route("/storage/v1/object/docs/a.pdf",
                    LocalHttpServer::Answer(400, R"({"statusCode":"404","error":"not_found","message":"Object not found"})"));
    const AppError download = failureOf(backend::call(m_client->storage().from(QStringLiteral("docs")).download(
        QStringLiteral("a.pdf"))));
    // Storage answers 400 for nearly everything: its own status is the code, not the kind.
    QCOMPARE(download.kind(), AppError::Kind::Backend);
    QCOMPARE(download.message(), QStringLiteral("Object not found"));
    QCOMPARE(download.backendCode(), QStringLiteral("404"));

    // A call with no result, failing as the network does.
    auto noAnswer = [](supabase::Client* client) -> QCoro::Task<void> {
      // The client is a parameter because a coroutine keeps its parameters in its own frame, while
      // a capture would live in the lambda object.
      co_await client->from(QStringLiteral("things")).remove().eq(QStringLiteral("id"), 1).timeout(300ms).execute();
    };
    // Built a second time just to learn its target. The method and the filter must match those in
    // the lambda, or the route would not be the one asked for.
    supabase::Query removal = m_client->from(QStringLiteral("things"));
    removal.remove().eq(QStringLiteral("id"), 1);
    m_server->route(targetOf(removal), LocalHttpServer::Answer(200, {}, true));
    QCOMPARE(failureOf(backend::call(noAnswer(m_client.get()))).kind(), AppError::Kind::Network);
  }

  // The number picks what the callback throws. A ModelError gets the general words in front of its
  // own, an AppError passes with kind and message untouched, and another standard exception
  // becomes a Backend error with its bare text.
  void rowsThatDoNotReadAreInvalidReplies_data() {
    QTest::addColumn<int>("thrown");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("model error") << 0 << int(AppError::Kind::Backend)
                                 << QStringLiteral("Resposta inválida do servidor: campo id ausente");
    QTest::newRow("app error unchanged") << 1 << int(AppError::Kind::InvalidInput) << QStringLiteral("Nome obrigatório.");
    QTest::newRow("standard exception") << 2 << int(AppError::Kind::Backend) << QStringLiteral("falhou");
  }

  void rowsThatDoNotReadAreInvalidReplies() {
    QFETCH(int, thrown);
    QFETCH(int, kind);
    QFETCH(QString, message);
    try {
      // The return type is spelled out because a body that just throws would be deduced as void,
      // while this callback stands for a codec that returns a value.
      backend::parse([thrown]() -> int {
        if (thrown == 0) throw ModelError(QStringLiteral("campo id ausente"));
        if (thrown == 1) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Nome obrigatório."));
        throw std::runtime_error("falhou");
      });
      QFAIL("the codec's failure was lost");
    } catch (const AppError& e) {
      QCOMPARE(int(e.kind()), kind);
      QCOMPARE(e.message(), message);
    }
    QCOMPARE(backend::parse([] { return 5; }), 5);
  }

  // The failures the data layer raises itself read as the backend's would.
  void ownFailuresClassifyAsTheBackendsWould() {
    // The words are taken as given, without the prefix parse() puts before a ModelError.
    const AppError invalid = backend::invalidReply(QStringLiteral("id ausente"));
    QCOMPARE(invalid.kind(), AppError::Kind::Backend);
    QCOMPARE(invalid.message(), QStringLiteral("id ausente"));
    const AppError gone = backend::notFound(QStringLiteral("Registro não encontrado."));
    QCOMPARE(gone.kind(), AppError::Kind::NotFound);
    QCOMPARE(gone.message(), QStringLiteral("Registro não encontrado."));
    // The same code as in the "no row" case above, so a reader of the code sees no difference
    // between the two.
    QCOMPARE(gone.backendCode(), QStringLiteral("PGRST116"));
  }

 private:
  // Declared before the client, so it is destroyed after it even when cleanup() did not run.
  std::unique_ptr<LocalHttpServer> m_server;
  std::unique_ptr<supabase::Client> m_client;
};

BRIVANTA_TEST_GUILESS_MAIN(BackendRequestTest)
#include "backend_request_test.moc"
