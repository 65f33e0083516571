#pragma once

// Runs a task to its end in a nested event loop and hands back its result or rethrows its
// exception (QCoro::waitFor leaves a thrown task hanging).

#include <QCoroTask>
#include <QEventLoop>
#include <QtGlobal>

#include <exception>
#include <optional>

namespace testing {

// QtTest reports an escaped exception without its message: say it before rethrowing.
[[noreturn]] inline void rethrowNamed(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning("awaited task failed: %s", e.what());
    throw;
  }
}

template <typename T>
T wait(QCoro::Task<T> task) {
  QEventLoop loop;
  bool done = false;
  std::optional<T> result;
  std::exception_ptr error;
  auto run = [](QCoro::Task<T> t, QEventLoop& l, bool& d, std::optional<T>& r,
                std::exception_ptr& e) -> QCoro::Task<void> {
    try {
      auto value = co_await std::move(t);
      r.emplace(std::move(value));
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
    l.quit();
  };
  auto runner = run(std::move(task), loop, done, result, error);
  if (!done) loop.exec();
  if (error) rethrowNamed(error);
  return std::move(*result);
}

inline void wait(QCoro::Task<void> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  auto run = [](QCoro::Task<void> t, QEventLoop& l, bool& d, std::exception_ptr& e) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
    l.quit();
  };
  auto runner = run(std::move(task), loop, done, error);
  if (!done) loop.exec();
  if (error) rethrowNamed(error);
}

}  // namespace testing
