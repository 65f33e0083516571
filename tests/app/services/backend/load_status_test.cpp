// The one rule for data read from the backend, on its state: a failure with nothing read takes
// the content's place, one after a read keeps it marked with the time it was read, another
// question forgets the old answer, and a failure to reach the server is tried again by itself
// (at growing intervals, and at once when any request gets through again).
#include <QtTest>

#include <supabase/backend_error.h>

#include "services/backend/app_error.h"
#include "services/backend/connectivity.h"
#include "services/backend/load_status.h"
#include "test_main.h"
#include "utils/clock.h"

using namespace brivanta;

namespace {

AppError offline() {
  // As the client reports a server it could not reach: named in the hint.
  return AppError::fromBackend(supabase::BackendError(0, QStringLiteral("network_error"), QStringLiteral("refused"),
                                                      QString(), QStringLiteral("127.0.0.1:9")));
}

AppError refused() {
  return AppError::fromBackend(supabase::BackendError(403, QStringLiteral("42501"), QStringLiteral("Sem permissão.")));
}

}  // namespace

class LoadStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void failureWithAndWithoutData() {
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(14, 5), Qt::LocalTime));
    LoadStatus status(QStringLiteral("as contas"), nullptr, clock);
    QSignalSpy changed(&status, &LoadStatus::changed);
    status.failed(offline());
    QVERIFY(status.blocking());
    QVERIFY(!status.stale());
    QCOMPARE(status.failureText(),
             QStringLiteral("Não foi possível carregar as contas. Sem conexão com o servidor (127.0.0.1:9)."));
    QCOMPARE(changed.size(), 1);

    status.succeeded();
    QVERIFY(!status.failing());
    QCOMPARE(status.staleText(), QString());
    clock.advance(60 * 60 * 1000);
    status.failed(offline());
    QVERIFY(status.stale());
    QCOMPARE(status.staleText(), QStringLiteral("Sem conexão — dados de 14:05"));
    // A refusal is not a lost connection: the line says the data could not be brought up to date.
    status.failed(refused());
    QCOMPARE(status.staleText(), QStringLiteral("Não foi possível atualizar — dados de 14:05"));
    QVERIFY(status.failureText().endsWith(QStringLiteral("Sem permissão.")));
  }

  void anotherQuestionForgetsTheOldAnswer() {
    ManualClock clock;
    LoadStatus status(QStringLiteral("o resumo"), nullptr, clock);
    status.asking(QStringLiteral("2026"));
    status.succeeded();
    status.asking(QStringLiteral("2026"));
    status.failed(offline());
    QVERIFY(status.stale());
    status.asking(QStringLiteral("2025"));
    status.failed(offline());
    QVERIFY(status.blocking());
  }

  void triesAgainByItself() {
    ManualClock clock;
    LoadStatus status(QStringLiteral("a agenda"), nullptr, clock);
    QSignalSpy retries(&status, &LoadStatus::retryRequested);
    // A refusal is not tried again without the user.
    status.failed(refused());
    clock.advance(LoadStatus::kMaxRetryMs * 2);
    QCOMPARE(retries.size(), 0);
    // No answer: again after 5 s, then after 10 s, each failure doubling the wait.
    status.failed(offline());
    clock.advance(LoadStatus::kFirstRetryMs - 1);
    QCOMPARE(retries.size(), 0);
    clock.advance(1);
    QCOMPARE(retries.size(), 1);
    status.failed(offline());
    clock.advance(LoadStatus::kFirstRetryMs);
    QCOMPARE(retries.size(), 1);
    clock.advance(LoadStatus::kFirstRetryMs);
    QCOMPARE(retries.size(), 2);
    // Back: no more tries.
    status.succeeded();
    clock.advance(LoadStatus::kMaxRetryMs * 2);
    QCOMPARE(retries.size(), 2);
  }

  void theConnectionsReturnReadsAgain() {
    ManualClock clock;
    LoadStatus failing(QStringLiteral("o quadro"), nullptr, clock);
    LoadStatus current(QStringLiteral("as transações"), nullptr, clock);
    QSignalSpy failingRetries(&failing, &LoadStatus::retryRequested);
    QSignalSpy currentRetries(&current, &LoadStatus::retryRequested);
    failing.failed(offline());
    current.succeeded();
    Connectivity::instance().noteUnreachable();
    Connectivity::instance().noteAnswered();
    QCOMPARE(failingRetries.size(), 1);
    QCOMPARE(currentRetries.size(), 0);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(LoadStatusTest)
#include "load_status_test.moc"
