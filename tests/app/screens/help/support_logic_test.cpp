// The support page's pure rules and the ticket client's reading of desk replies.
#include <QtTest>

#include "screens/help/support_screen_state.h"
#include "services/workflows/jira_service.h"

using namespace brivanta;
using screens::SupportScreenState;

// Checks the support rules on fixed inputs: most slots take rows of input and expected result, and
// call a static function or a free one. The ticket client is built with a null client, so its
// error texts, its configuration and its signed-out answers are tested without a backend or a
// window. Only the signed-out case runs coroutines, and it polls the local variables they write
// to.
class SupportLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void groupedStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("group");
    QTest::newRow("closed any case") << "CLOSED" << "Resolvido";
    QTest::newRow("done inside") << "Done" << "Resolvido";
    QTest::newRow("resolvido") << "Resolvido" << "Resolvido";
    QTest::newRow("canceled us") << "Canceled" << "Resolvido";
    QTest::newRow("cancelled uk") << "Request cancelled" << "Resolvido";
    QTest::newRow("complete") << "Completed" << "Resolvido";
    QTest::newRow("waiting") << "Waiting for support" << "Em andamento";
    // The match is on the English words: "Cancelado" holds "cancel" but neither "canceled" nor
    // "cancelled", so it stays in progress.
    QTest::newRow("cancelado has none of the words") << "Cancelado" << "Em andamento";
    QTest::newRow("aberto") << "Aberto" << "Em andamento";
  }
  void groupedStatus() {
    QFETCH(QString, status);
    QFETCH(QString, group);
    QCOMPARE(SupportScreenState::groupedStatus(status), group);
  }

  void formatDate_data() {
    QTest::addColumn<int>("hoursAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("now") << 0 << "Hoje";
    // Elapsed time decides, not the calendar: 23 hours before noon on the 20th is 13:00 on the
    // 19th, and that still reads as today.
    QTest::newRow("23 h") << 23 << "Hoje";
    QTest::newRow("30 h") << 30 << "Ontem";
    QTest::newRow("3 days") << 72 << "Há 3 dias";
    // 167 hours are 6 days and 23 hours; the part day is dropped, not rounded up to 7.
    QTest::newRow("6 days 23 h") << 167 << "Há 6 dias";
  }
  void formatDate() {
    QFETCH(int, hoursAgo);
    QFETCH(QString, text);
    // A fixed "now" is passed in, so the rows don't depend on the clock of the machine.
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    QCOMPARE(SupportScreenState::formatDate(now.addSecs(-3600LL * hoursAgo), now), text);
  }

  void oldDatesShowTheLocalDay() {
    // Stored in UTC late at night: the day shown is the local one.
    const QDateTime created = QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC);
    // Eight days is past the "Há N dias" wording, so the full date is shown. The expected text
    // goes through the local zone, so the test holds in each one: at UTC+1 the ticket reads
    // 06/03/2026, at UTC-3 05/03/2026.
    const QDateTime now = created.addDays(8);
    QCOMPARE(SupportScreenState::formatDate(created, now), created.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
  }

  void diagnosticsText() {
    // The 67 milliseconds check the padding: they must come out as .067.
    AppDiagnostics d{QStringLiteral("1.2.3+4"), QStringLiteral("Linux"), QStringLiteral("ana@exemplo.com"),
                     QStringLiteral("ws-1"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 67))};
    QCOMPARE(d.format(), QStringLiteral("--- Diagnóstico do App ---\nVersão: 1.2.3+4\nPlataforma: Linux\n"
                                        "Usuário: ana@exemplo.com\nWorkspace: ws-1\n"
                                        "Data/Hora: 2026-01-02T03:04:05.067\n--------------------------"));
    QVERIFY(!AppDiagnostics::currentPlatform().isEmpty());
    // Read as an implication: the name "Windows" may be given only where Qt itself reports
    // Windows.
    QVERIFY(AppDiagnostics::currentPlatform() != QStringLiteral("Windows") || QSysInfo::productType() == "windows");
  }

  void deskErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("messages and errors") << 400 << R"({"errorMessages":["a"],"errors":{"f":"b"}})" << "Jira 400: a, b";
    QTest::newRow("message only") << 500 << R"({"message":"falhou"})" << "Jira 500: falhou";
    QTest::newRow("empty lists fall back to message") << 403 << R"({"errorMessages":[],"message":"m"})"
                                                      << "Jira 403: m";
    QTest::newRow("nothing") << 404 << "{}" << "Jira 404: ";
    QTest::newRow("not json") << 502 << "Bad gateway" << "Jira 502: Bad gateway";
    // A string where a list belongs gives no message, so the raw body is shown; the empty object
    // above shows nothing after the colon.
    QTest::newRow("wrong shape") << 400 << R"({"errorMessages":"x"})" << R"(Jira 400: {"errorMessages":"x"})";
  }
  void deskErrors() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    try {
      JiraService::throwFromResponse(JiraResponse{status, body});
      // The call must leave by throwing; the line after it is reached only when it returned.
      QFAIL("no throw");
    } catch (const JiraException& e) {
      QCOMPARE(e.message(), message);
    }
  }

  void issueKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "SUP-12" << true;
    QTest::newRow("underscore") << "A_B2-1" << true;
    QTest::newRow("lower") << "sup-1" << false;
    QTest::newRow("path") << "SUP-1/../admin" << false;
    QTest::newRow("query") << "SUP-1?x=1" << false;
    QTest::newRow("empty") << "" << false;
    // A pattern ending in "$" can match before a final line break, so this row requires the key to
    // match to its very end.
    QTest::newRow("newline") << "SUP-1\n" << false;
  }
  void issueKeys() {
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(support::isValidIssueKey(key), valid);
  }

  void typesAndConfig() {
    QCOMPARE(support::typeFromName(QStringLiteral("bug")), SupportTicketType::bug);
    // An unknown name falls back to the support type instead of failing.
    QCOMPARE(support::typeFromName(QStringLiteral("nada")), SupportTicketType::support);
    QCOMPARE(support::typeEmoji(SupportTicketType::support), QStringLiteral(u"\U0001F6E0\uFE0F"));
    JiraConfig c;
    QVERIFY(c.isConfigured());
    JiraService service(nullptr, QString(), c);
    QCOMPARE(service.requestTypeIdFor(SupportTicketType::feedback), QStringLiteral("51"));
    // One blank request type id is enough for the whole configuration to count as not set.
    c.requestTypeIdContact.clear();
    QVERIFY(!c.isConfigured());
    QCOMPARE(c.toJson().size(), 8);
  }

  void notSignedIn() {
    QTemporaryDir dir;
    JiraService service(nullptr, dir.filePath(QStringLiteral("p.ini")));
    // No client, no user: the listing is empty with no desk call; a creation refuses.
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters. Parameters are copied into the
    // coroutine's frame, while captures would live in the lambda object, which is gone at the end
    // of this statement. The service and the flag must outlive the coroutine.
    [](JiraService* s, bool* flag) -> QCoro::Task<void> {
      const TicketsResult r = co_await s->getMyTickets();
      *flag = r.tickets.isEmpty() && !r.warning;
    }(&service, &done);
    QTRY_VERIFY(done);
    QString error;
    [](JiraService* s, QString* out) -> QCoro::Task<void> {
      try {
        const AppDiagnostics d;
        const std::optional<QString> none;
        co_await s->createTicket(SupportTicketType::bug, QStringLiteral("t"), QStringLiteral("d"), d, none);
      } catch (const JiraException& e) {
        *out = e.message();
      }
    }(&service, &error);
    // Starts empty, so the wait ends only once the exception's message has been stored.
    QTRY_COMPARE(error, QStringLiteral("Você precisa estar logado para usar o suporte."));
  }
};

QTEST_GUILESS_MAIN(SupportLogicTest)
#include "support_logic_test.moc"
