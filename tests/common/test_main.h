// The entry point of a Qt Test class. Built on its own, a test is its own program, as with
// QTEST_MAIN. Built into its folder's unit-test program, the class registers itself under
// its name instead and runs when the program's first argument names it:
//   app_models_unit_tests RecordsModelTest [Qt Test options]
#pragma once

#include <QTest>

#ifdef BRIVANTA_GROUPED_TEST

namespace brivanta::test {
using TestRunner = int (*)(int argc, char** argv);
// Records a test class of the program; defined with the program's main().
bool registerTest(const char* name, TestRunner run);
}  // namespace brivanta::test

#define BRIVANTA_TEST_ENTRY(TestObject, ...)                                                    \
  static int brivantaRun##TestObject(int argc, char* argv[]) {                                  \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                          \
    __VA_ARGS__                                                                                 \
    TestObject tc;                                                                              \
    QTEST_SET_MAIN_SOURCE_PATH                                                                  \
    return QTest::qExec(&tc, argc, argv);                                                       \
  }                                                                                             \
  [[maybe_unused]] static const bool brivantaRegistered##TestObject =                          \
      brivanta::test::registerTest(#TestObject, &brivantaRun##TestObject);

#define BRIVANTA_TEST_MAIN(TestObject) BRIVANTA_TEST_ENTRY(TestObject, QTEST_MAIN_SETUP())
#define BRIVANTA_TEST_GUILESS_MAIN(TestObject) \
  BRIVANTA_TEST_ENTRY(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define BRIVANTA_TEST_APPLESS_MAIN(TestObject) BRIVANTA_TEST_ENTRY(TestObject)

#else

#define BRIVANTA_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define BRIVANTA_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
#define BRIVANTA_TEST_APPLESS_MAIN(TestObject) QTEST_APPLESS_MAIN(TestObject)

#endif
