/*
 * Checks how the tutorial addresses are built from a host, a video id and a playlist id. One slot
 * clears the three environment variables and expects empty settings; the table-driven one feeds
 * each row's host and id to watchUrl and thumbnailUrl and compares the encoded results, where an
 * empty string stands for a refused address.
 */
#include <QtTest>

#include "wiki/help_settings.h"
#include "test_main.h"

using namespace brivanta::wiki::settings;

class HelpSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void nothingByDefault() {
    qunsetenv("BRIVANTA_TUTORIAL_VIDEO_HOST");
    qunsetenv("BRIVANTA_TUTORIAL_IMAGE_HOST");
    qunsetenv("BRIVANTA_TUTORIAL_VIDEO_IDS");
    QVERIFY(videoHost().isEmpty());
    QVERIFY(videoImageHost().isEmpty());
    // Four empty entries, not an empty list: the list keeps its length when nothing is configured.
    QCOMPARE(tutorialVideoIds(), (QStringList{"", "", "", ""}));
    QVERIFY(watchUrl(videoHost(), QStringLiteral("abc"), QStringLiteral("PL1")).isEmpty());
  }

  void addresses_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("watch");
    QTest::addColumn<QString>("thumbnail");
    QTest::newRow("plain") << "videos.example" << "abc_12-X" << "https://videos.example/watch?v=abc_12-X&list=PL%261"
                           << "https://img.example/vi/abc_12-X/hqdefault.jpg";
    QTest::newRow("id cannot add a parameter or a path")
        << "videos.example:8443" << "a&b=c/../d?e#f"
        << "https://videos.example:8443/watch?v=a%26b%3Dc%2F..%2Fd%3Fe%23f&list=PL%261"
        << "https://img.example/vi/a%26b%3Dc%2F..%2Fd%3Fe%23f/hqdefault.jpg";
    QTest::newRow("host with a path or user refused") << "evil.example/x" << "abc" << "" << "";
    QTest::newRow("host with a user refused") << "user@evil.example" << "abc" << "" << "";
    QTest::newRow("no id") << "videos.example" << "" << "" << "";
  }
  void addresses() {
    QFETCH(QString, host);
    QFETCH(QString, id);
    QFETCH(QString, watch);
    QFETCH(QString, thumbnail);
    QCOMPARE(watchUrl(host, id, QStringLiteral("PL&1")).toString(QUrl::FullyEncoded), watch);
    // A refused host goes to thumbnailUrl as well, which must refuse it too; any other is swapped
    // for the image host the expected column names.
    const QString imageHost = host.contains(u'/') || host.contains(u'@') ? host : QStringLiteral("img.example");
    QCOMPARE(thumbnailUrl(imageHost, id).toString(QUrl::FullyEncoded), thumbnail);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(HelpSettingsTest)
#include "help_settings_test.moc"
