// A wait inside a helper that hands back a value, where QVERIFY cannot return: a wait that runs out
// fails the running test at the wait's line, and the helper goes on to return what it
// found (usually nothing, which the caller's own check then names).
#pragma once

#include <QTest>

#include <source_location>
#include <utility>

namespace testing {

template <typename Condition>
bool waitOrFail(Condition condition, int ms = 5000,
                const std::source_location where = std::source_location::current()) {
  if (QTest::qWaitFor(std::move(condition), ms)) return true;
  QTest::qFail("the awaited condition did not come true in time", where.file_name(), int(where.line()));
  return false;
}

}  // namespace testing
