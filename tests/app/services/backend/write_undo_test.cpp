// Taking back a write of several steps: the inverses run newest first, and one that fails stops
// the run and stays listed, so a later run picks up from it rather than skipping it.
#include <QtTest>

#include "services/backend/app_error.h"
#include "services/backend/write_undo.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;

class WriteUndoTest : public QObject {
  Q_OBJECT

 private slots:
  void inversesRunNewestFirstAndResumeAfterAFailure() {
    QStringList ran;
    bool failOnce = true;
    WriteUndo undo;
    QVERIFY(undo.isEmpty());
    undo.add([&ran]() -> QCoro::Task<void> {
      ran << QStringLiteral("type");
      co_return;
    });
    undo.add([&ran, &failOnce]() -> QCoro::Task<void> {
      ran << QStringLiteral("fields");
      if (failOnce) {
        failOnce = false;
        throw AppError(AppError::Kind::Network, QStringLiteral("queda"));
      }
      co_return;
    });
    undo.add([&ran]() -> QCoro::Task<void> {
      ran << QStringLiteral("order");
      co_return;
    });

    bool thrown = false;
    try {
      testing::wait(undo.run());
    } catch (const AppError& e) {
      thrown = e.message() == QStringLiteral("queda");
    }
    QVERIFY(thrown);
    QCOMPARE(ran, (QStringList{"order", "fields"}));
    QVERIFY(!undo.isEmpty());

    testing::wait(undo.run());
    QCOMPARE(ran, (QStringList{"order", "fields", "fields", "type"}));
    QVERIFY(undo.isEmpty());
  }
};

BRIVANTA_TEST_MAIN(WriteUndoTest)
#include "write_undo_test.moc"
