// The ticket client against localbase and its jira-proxy: what reaches the desk, whose
// statuses are read back, and the pending queue kept per user.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include "backend_fixture.h"
#include "services/workflows/jira_service.h"
#include "switchable_proxy.h"

using namespace brivanta;
using sync_test::await;

namespace {

AppDiagnostics diagnostics() {
  return AppDiagnostics{QStringLiteral("1.0"), QStringLiteral("Linux"), QStringLiteral("t@example.com"), QString(),
                        QDateTime::currentDateTime()};
}

// The stand-in desk's test control, with the service role.
QCoro::Task<int> deskControl(QJsonObject body) {
  // The manager is a local of the coroutine, so it lives in the coroutine's frame and outlasts the
  // request awaited below. The body is taken by value for the same reason.
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(qEnvironmentVariable("LOCALBASE_URL") + QStringLiteral("/functions/v1/jira-proxy/control")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Authorization", "Bearer " + qgetenv("LOCALBASE_SERVICE_ROLE_KEY"));
  const QByteArray payload = QJsonDocument(body).toJson();
  QNetworkReply* reply = co_await network.post(request, payload);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The status has been read by now; deleteLater leaves the deletion to the event loop, after the
  // current signal handling is over.
  reply->deleteLater();
  co_return status;
}

QCoro::Task<QString> create(JiraService& service, QString title) {
  // The workspace and the diagnostics are named locals because the awaited call may suspend: they
  // stay alive in this frame until it has finished, whichever way it takes them.
  const std::optional<QString> workspace;
  const AppDiagnostics d = diagnostics();
  co_return co_await service.createTicket(SupportTicketType::bug, title, QStringLiteral("Descrição"), d, workspace);
}

QCoro::Task<JiraResponse> forward(JiraService& service, QString method, QString path, QJsonObject body) {
  // An empty object means no payload at all, not an empty JSON body, so a GET is forwarded without
  // one.
  const std::optional<QJsonObject> payload = body.isEmpty() ? std::nullopt : std::optional<QJsonObject>(body);
  co_return co_await service.forward(method, path, payload);
}

}  // namespace

// Tests stay apart by signing up fresh users and by giving each service its own settings file in
// one temporary directory, which is removed with the object. Two services share a file only where
// the queue itself is under test. Desk behaviour is changed through deskControl, while the service
// or a raw request shows what a user gets to see.
class JiraServiceIntegrationTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;

 private slots:
  void createdTicketIsListedWithTheDeskStatus() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    JiraService service(ana.client.get(), m_dir.filePath(QStringLiteral("a.ini")));
    const QString key = await(create(service, QStringLiteral("Logo some no PDF")));
    QVERIFY(support::isValidIssueKey(key));
    // The proxy stored the reference as verified; the client's own insert changed nothing.
    const QJsonValue rows = await(ana.client->from(QStringLiteral("support_ticket_refs"))
                                      .select(QStringLiteral("issue_key, type, summary, verified"))
                                      .execute());
    QCOMPARE(rows.toArray().size(), 1);
    QCOMPARE(rows[0][QStringLiteral("verified")].toBool(), true);
    QCOMPARE(rows[0][QStringLiteral("type")].toString(), QStringLiteral("bug"));
    TicketsResult listed = await(service.getMyTickets());
    QCOMPARE(listed.tickets.size(), 1);
    QCOMPARE(listed.tickets[0].key, key);
    QCOMPARE(listed.tickets[0].status, QStringLiteral("Aguardando suporte"));
    // No warning means that the status came from the desk and is not the fallback text.
    QVERIFY(!listed.warning);
    // The status is changed at the desk, behind the service's back, so the second listing passes
    // only if it asks the desk again instead of repeating what it knew.
    QCOMPARE(await(deskControl({{"action", "status"}, {"key", key}, {"status", "Resolved"}})), 200);
    listed = await(service.getMyTickets());
    QCOMPARE(listed.tickets[0].status, QStringLiteral("Resolved"));
    // The reference was stored at creation, so nothing had to wait in the local queue.
    QVERIFY(service.pendingRefs().isEmpty());
  }

  void othersAndForgedKeysGetNoStatus() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    auto bia = await(sync_test::signUp(*backend));
    JiraService anaService(ana.client.get(), m_dir.filePath(QStringLiteral("b1.ini")));
    JiraService biaService(bia.client.get(), m_dir.filePath(QStringLiteral("b2.ini")));
    const QString key = await(create(anaService, QStringLiteral("Ticket da Ana")));
    // Bia writes Ana's key into her own row: it lists, but the desk tells her nothing.
    const QJsonObject forged{{"issue_key", key}, {"user_id", bia.id}, {"type", "bug"}, {"summary", "roubado"}};
    await(bia.client->from(QStringLiteral("support_ticket_refs")).insert(forged).execute());
    const TicketsResult listed = await(biaService.getMyTickets());
    QCOMPARE(listed.tickets.size(), 1);
    // Aberto is the fallback when the desk gives no status for a listed key; the warning tells the
    // user that it was not synchronised.
    QCOMPARE(listed.tickets[0].status, QStringLiteral("Aberto"));
    QCOMPARE(listed.warning, std::optional<QString>(QStringLiteral("Não foi possível sincronizar o status com o Jira.")));
    // The same key is asked for directly, past the listing. The proxy answers 404, as for a key
    // that does not exist, and the body must not give away the title.
    const JiraResponse direct =
        await(forward(biaService, QStringLiteral("GET"), QStringLiteral("/rest/servicedeskapi/request/") + key, {}));
    QCOMPARE(direct.status, 404);
    QVERIFY(!direct.body.contains(QStringLiteral("Ticket da Ana")));
  }

  // The case table the TypeScript twin of the function is tested with.
  void proxyCaseTable_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<int>("status");
    QFile file(QStringLiteral(BRIVANTA_SOURCE_DIR "/supabase/functions/jira-proxy/cases.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    // A file that is not valid JSON parses to an empty array, which would leave the table without
    // rows; the minimum size makes that a failure.
    QVERIFY(cases.size() > 10);
    // Each case becomes a row under its own name. A case without a status reads as 0, which no
    // HTTP answer matches.
    for (const QJsonValue& c : cases)
      QTest::newRow(qPrintable(c[QStringLiteral("name")].toString()))
          << c[QStringLiteral("role")].toString() << c[QStringLiteral("request")].toObject()
          << c[QStringLiteral("status")].toInt();
  }
  void proxyCaseTable() {
    QFETCH(QString, role);
    QFETCH(QJsonObject, request);
    QFETCH(int, status);
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    // Only the role anon sends the public key; every other role in the table is sent with Ana's
    // own access token.
    const QByteArray token =
        role == QStringLiteral("anon") ? qgetenv("LOCALBASE_ANON_KEY") : ana.client->auth().session()->accessToken.toUtf8();
    QNetworkAccessManager network;
    QNetworkRequest post(QUrl(qEnvironmentVariable("LOCALBASE_URL") + QStringLiteral("/functions/v1/jira-proxy")));
    post.setRawHeader("Authorization", "Bearer " + token);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(post, QJsonDocument(request).toJson());
    // The reply is polled while the event loop runs, for up to ten seconds. The raw request is
    // used so that the status is seen as the proxy sent it, not as the service turns it into an
    // exception.
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // Refusals answer in the desk's error shape; reads answer nothing but the status.
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    if (status >= 400) QVERIFY(body.contains(QStringLiteral("errorMessages")));
    // A created request must carry a key that the client itself would accept.
    if (status == 201) QVERIFY(support::isValidIssueKey(body.value(QStringLiteral("issueKey")).toString()));
    reply->deleteLater();
  }

  void deskFailureIsShown() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    JiraService service(ana.client.get(), m_dir.filePath(QStringLiteral("d.ini")));
    // The control call answers 200 itself; the 503 waits for the next request to the desk, so it
    // has to be set after the sign-up and right before the creation.
    QCOMPARE(await(deskControl({{"action", "fail-next"},
                                {"status", 503},
                                {"body", QJsonObject{{"errorMessages", QJsonArray{"Fora do ar"}}}}})),
             200);
    try {
      await(create(service, QStringLiteral("x")));
      QFAIL("created");
    } catch (const JiraException& e) {
      // The message joins the status and the desk's own text: 503 and Fora do ar give the line
      // compared here.
      QCOMPARE(e.message(), QStringLiteral("Jira 503: Fora do ar"));
    }
    // The anon key is no user: the proxy refuses it.
    const QJsonValue none;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(qEnvironmentVariable("LOCALBASE_URL") + QStringLiteral("/functions/v1/jira-proxy")));
    request.setRawHeader("Authorization", "Bearer " + qgetenv("LOCALBASE_ANON_KEY"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, R"({"method":"POST","path":"/rest/servicedeskapi/request"})");
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    reply->deleteLater();
  }

  void queuedReferenceIsFlushedOnlyForItsUser() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    auto bia = await(sync_test::signUp(*backend));
    const QString prefs = m_dir.filePath(QStringLiteral("shared.ini"));  // one installation
    JiraService anaService(ana.client.get(), prefs);
    JiraService biaService(bia.client.get(), prefs);
    anaService.enqueuePendingRef(QStringLiteral("SUP-990001"), SupportTicketType::feature, QStringLiteral("Fila"),
                                  QStringLiteral("ws-1"));
    // The same key is queued twice on purpose: the queue keeps one entry per key, so the size
    // below is 1 and not 2.
    anaService.enqueuePendingRef(QStringLiteral("SUP-990001"), SupportTicketType::feature, QStringLiteral("Fila"),
                                  QStringLiteral("ws-1"));
    QCOMPARE(anaService.pendingRefs().size(), 1);
    // The owner's id is stored with the entry; in a file shared by several users it is what tells
    // whose reference it is.
    QCOMPARE(anaService.pendingRefs()[0][QStringLiteral("user_id")].toString(), ana.id);
    // Bia signs in on the same machine: Ana's entry is not stored under her.
    QVERIFY(await(biaService.getMyTickets()).tickets.isEmpty());
    // pendingRefs returns the whole queue of the installation, not just the entries of the
    // signed-in user, so Bia's service still counts Ana's entry, and her listing must not have
    // dropped it.
    QCOMPARE(biaService.pendingRefs().size(), 1);
    // Ana's next listing stores it and empties the queue.
    const TicketsResult listed = await(anaService.getMyTickets());
    QCOMPARE(listed.tickets.size(), 1);
    QCOMPARE(listed.tickets[0].key, QStringLiteral("SUP-990001"));
    QCOMPARE(listed.tickets[0].type, SupportTicketType::feature);
    // The desk never issued this key, so the listing shows the fallback status.
    QCOMPARE(listed.tickets[0].status, QStringLiteral("Aberto"));
    QVERIFY(anaService.pendingRefs().isEmpty());
  }

  // Every failure of the listing is an AppError (the screen waits on no other): a queue that
  // cannot be read leaves the list to load with a warning, and a backend out of reach is a
  // network failure, so the screen reads again once it is back.
  void listingFailuresAreAppErrors() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    const QString prefs = m_dir.filePath(QStringLiteral("garbled.ini"));
    {
      // The inner block matters: QSettings writes its changes at the latest when it is destroyed,
      // so the text is on disk before the service opens the same file.
      QSettings store(prefs, QSettings::IniFormat);
      store.setValue(QLatin1String(JiraService::kPendingKey), QStringLiteral("{não é uma lista"));
    }
    JiraService service(ana.client.get(), prefs);
    // Read directly, the broken queue throws; the listing below catches the same failure and turns
    // it into a warning.
    QVERIFY_THROWS_EXCEPTION(AppError, service.pendingRefs());
    const TicketsResult listed = await(service.getMyTickets());
    QVERIFY(listed.tickets.isEmpty());
    QVERIFY2(listed.warning.value_or(QString()).contains(QStringLiteral("chamados pendentes")),
             qPrintable(listed.warning.value_or(QString())));

    SwitchableProxy proxy(backend->url);
    // Bia's client talks to the backend through the proxy, so that her connection can be cut
    // without stopping the backend for the other tests.
    auto bia = await(sync_test::signUp(sync_test::Backend{proxy.url(), backend->anonKey}));
    JiraService away(bia.client.get(), m_dir.filePath(QStringLiteral("away.ini")));
    // Cut only now: the sign-up above needs the connection, and the listing must fail with a
    // session already in place.
    proxy.setUp(false);
    try {
      await(away.getMyTickets());
      QFAIL("listed without a backend");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::Network);
    }
  }
};

QTEST_MAIN(JiraServiceIntegrationTest)
#include "jira_service_integration_test.moc"
