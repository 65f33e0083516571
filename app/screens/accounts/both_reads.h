#pragma once

#include <QCoroTask>

#include <optional>
#include <utility>

#include "services/backend/app_error.h"

namespace brivanta::screens {

// Awaits two reads already under way side by side: both results, or, once both are over, the
// first read's failure (else the second's), so neither is left running unawaited.
template <typename A, typename B>
QCoro::Task<std::pair<A, B>> bothReads(QCoro::Task<A> first, QCoro::Task<B> second) {
  std::optional<AppError> failure;
  std::pair<A, B> results;
  try {
    results.first = co_await std::move(first);
  } catch (const AppError& e) {
    failure = e;
  }
  try {
    results.second = co_await std::move(second);
  } catch (const AppError& e) {
    if (!failure) failure = e;
  }
  if (failure) throw *failure;
  co_return results;
}

}  // namespace brivanta::screens
