// Work handed to the thread pool: it runs off the awaiting thread, its result (or what it threw)
// comes back to the awaiting coroutine on that coroutine's thread, and the event loop keeps
// running meanwhile.
#include <QtTest>

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <stdexcept>

#include "support/worker_task.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;

class WorkerTaskTest : public QObject {
  Q_OBJECT

 private slots:
  void resultComesBackOnTheAwaitingThread() {
    QThread* const caller = QThread::currentThread();
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    // The work waits until the event loop has run a timer: it cannot hold the loop.
    QSemaphore loopRan;
    QTimer::singleShot(0, [&loopRan] { loopRan.release(); });
    auto task = [&]() -> QCoro::Task<int> {
      const auto work = [&] {
        ranOn = QThread::currentThread();
        if (!loopRan.tryAcquire(1, 10000)) return -1;
        return 42;
      };
      const int value = co_await onWorker(work);
      resumedOn = QThread::currentThread();
      co_return value;
    };
    QCOMPARE(testing::wait(task()), 42);
    QVERIFY(ranOn && ranOn != caller);
    QCOMPARE(resumedOn, caller);
  }

  // The awaiting coroutine gets what the work made, not a copy sharing it with the future: a
  // long list it then changes is not copied again on its thread, even while the task lives.
  void resultIsHandedOverUnshared() {
    const void* made = nullptr;
    bool unshared = false;
    auto task = [&]() -> QCoro::Task<QList<int>> {
      auto work = onWorker([&made] {
        QList<int> out(100000, 7);
        made = out.constData();
        return out;
      });
      QList<int> rows = co_await std::move(work);
      unshared = rows.isDetached();
      co_return rows;
    };
    const QList<int> rows = testing::wait(task());
    QCOMPARE(rows.size(), 100000);
    QVERIFY(unshared);
    QCOMPARE(static_cast<const void*>(rows.constData()), made);
  }

  void whatTheWorkThrewIsRethrown() {
    auto task = []() -> QCoro::Task<int> {
      const auto failing = []() -> int { throw std::runtime_error("sem dados"); };
      co_return co_await onWorker(failing);
    };
    try {
      testing::wait(task());
      QFAIL("no exception");
    } catch (const std::runtime_error& e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("sem dados"));
    }
  }
};

BRIVANTA_TEST_GUILESS_MAIN(WorkerTaskTest)
#include "worker_task_test.moc"
