#pragma once

// Makes every warning logged while a test function runs fail it, so a failure the application
// catches and only logs cannot pass unseen. Qt's own notices of the offscreen platform are not
// the application's and stay allowed. Call from the test class's init(); a test that cuts the
// backend on purpose leaves it out, as the failures it causes are logged.

#include <QRegularExpression>
#include <QTest>

namespace apptest {

inline void failOnAppWarnings() {
  static const QRegularExpression appWarning(
      QStringLiteral("^(?!This plugin does not support|QFont::|QNativeSocketEngine::|Populating font family aliases)"));
  QTest::failOnWarning(appWarning);
}

}  // namespace apptest
