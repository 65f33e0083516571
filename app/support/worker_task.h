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
  co_return co_await future;
}

}  // namespace brivanta
