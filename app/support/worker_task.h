#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace brivanta {

// Runs `work` on the global thread pool at once and gives its result, or rethrows what it
// threw, to the coroutine that awaits the task, on that coroutine's thread. `work` must touch
// nothing that thread uses meanwhile: it gets its inputs by value.
template <class F>
QCoro::Task<std::invoke_result_t<F>> onWorker(F work) {
  using Result = std::invoke_result_t<F>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    try {
      promise->addResult(work());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  // Awaited as a bare completion (which rethrows what the work threw), then taken: the result
  // moves out of the future instead of being copied, so the awaiting coroutine holds its only
  // reference and may change it without a deep copy on its own thread.
  co_await QFuture<void>(future);
  co_return future.takeResult();
}

}  // namespace brivanta
