/*
 * Table-driven checks of the two string rules that keep storage cleanup inside one folder: which
 * object paths count as lying under a folder, and which names may serve as a folder. QtTest runs
 * each slot once per row of the function with the same name plus _data. Both rules are called
 * statically on plain strings, so the tests touch no storage.
 */
#include <QtTest>

#include "services/workspace/storage_cleanup.h"
#include "test_main.h"

using namespace brivanta;

class StorageCleanupTest : public QObject {
  Q_OBJECT

 private slots:
  // Column names and types must match the QFETCH calls in confinedPath, which look them up by name
  // at run time.
  void confinedPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("record image") << "ws-1/records/7/42/image_1.png"
                                  << "ws-1" << true;
    // The folder may itself span several segments here, whereas isSafeFolderName refuses a slash.
    QTest::newRow("nested folder prefix") << "u1/logos/ws_1.png"
                                          << "u1/logos" << true;
    QTest::newRow("allowed punctuation") << "ws-1/a b (1)&$=@;:+,?!*'.png"
                                         << "ws-1" << true;
    QTest::newRow("another workspace") << "ws-2/records/7/42/image_1.png"
                                       << "ws-1" << false;
    // "ws-10/..." begins with the text "ws-1", so a bare prefix comparison would accept it; the
    // match has to end at a slash.
    QTest::newRow("prefix of a longer name") << "ws-10/records/1.png"
                                             << "ws-1" << false;
    QTest::newRow("the folder itself") << "ws-1"
                                       << "ws-1" << false;
    // Starts with "ws-1/" yet resolves to ws-2/a.png, so the prefix alone proves nothing.
    QTest::newRow("climbing out") << "ws-1/../ws-2/a.png"
                                  << "ws-1" << false;
    QTest::newRow("dot segment") << "ws-1/./a.png"
                                 << "ws-1" << false;
    QTest::newRow("encoded dots") << "ws-1/%2e%2e/ws-2/a.png"
                                  << "ws-1" << false;
    QTest::newRow("encoded slash") << "ws-1/..%2fws-2/a.png"
                                   << "ws-1" << false;
    // %25 decodes to a percent sign, so one decoding pass leaves %2e%2e and a second leaves two
    // dots.
    QTest::newRow("double-encoded") << "ws-1/%252e%252e/a.png"
                                    << "ws-1" << false;
    QTest::newRow("backslash") << "ws-1/..\\ws-2\\a.png"
                               << "ws-1" << false;
    QTest::newRow("absolute") << "/ws-1/a.png"
                              << "ws-1" << false;
    QTest::newRow("doubled slash") << "ws-1//a.png"
                                   << "ws-1" << false;
    QTest::newRow("trailing slash") << "ws-1/a/"
                                    << "ws-1" << false;
    QTest::newRow("control character") << QStringLiteral("ws-1/a\n.png") << "ws-1" << false;
    QTest::newRow("accented letter") << QStringLiteral(u"ws-1/ação.png") << "ws-1" << false;
    // U+FF0E turns into an ordinary dot under Unicode compatibility normalization.
    QTest::newRow("fullwidth dots") << QStringLiteral(u"ws-1/\uff0e\uff0e/a.png") << "ws-1" << false;
    QTest::newRow("empty folder") << "a.png"
                                  << "" << false;
    QTest::newRow("folder with dots") << "../a.png"
                                      << ".." << false;
  }
  void confinedPath() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    // Compares acceptance only; the value returned for an accepted path is not examined.
    QCOMPARE(StorageCleanupService::confinedPath(path, folder).has_value(), accepted);
  }

  void safeFolderNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("uuid") << "3f2c1a9e-5b7d-4c1e-9a0b-1234567890ab" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("percent") << "%2e%2e" << false;
  }
  void safeFolderNames() {
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(StorageCleanupService::isSafeFolderName(name), safe);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(StorageCleanupTest)
#include "storage_cleanup_test.moc"
