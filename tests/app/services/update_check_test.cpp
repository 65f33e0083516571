// The update check of the start-up and the updater layer, against a local HTTP server.
#include <QNetworkAccessManager>
#include <QTest>

#include "local_http_server.h"
#include "services/update_checker.h"

using namespace brivanta;

namespace {

// Items keep the order of the list, which matters because the first item decides what the feed
// offers. All items share one enclosure address, empty by default, and an empty list gives a valid
// channel without items.
QByteArray appcast(const QStringList& versions, const QString& enclosureUrl = QString()) {
  QByteArray xml =
      "<?xml version=\"1.0\"?>\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
      "<channel><title>Brivanta</title>\n";
  for (const QString& v : versions) {
    xml += "<item><title>Versão " + v.toUtf8() + "</title><enclosure url=\"" + enclosureUrl.toUtf8() +
           "\" sparkle:version=\"" + v.toUtf8() + "\"";
    xml += " type=\"application/octet-stream\"/></item>\n";
  }
  xml += "</channel></rss>\n";
  return xml;
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data, which runs first and fills
// the table; the test slot then runs once per row and fetches its columns by name.
class UpdateCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void isRemoteNewer_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");
    const QString installed = QStringLiteral("1.0.21+21");
    QTest::newRow("next build") << "1.0.22+22" << installed << true;
    QTest::newRow("same") << "1.0.21+21" << installed << false;
    // Without a build the remote reads as 1.0.21+0, which is below build 21.
    QTest::newRow("missing build counts 0") << "1.0.21" << installed << false;
    QTest::newRow("two parts") << "1.1" << installed << true;
    QTest::newRow("higher build only") << "1.0.21+22" << installed << true;
    QTest::newRow("fifth number ignored") << "1.0.21+21.5" << installed << false;
    // The unreadable part becomes 0, so 1.0.0+21 is compared with 1.0.21+21 and loses at the third
    // number.
    QTest::newRow("letter counts 0") << "1.0.x+21" << installed << false;
    // The build is compared last: 20 against 21 has already decided, so 99 no longer counts.
    QTest::newRow("older") << "1.0.20+99" << installed << false;
    // As text, 100 would sort before 21 and this update would be missed.
    QTest::newRow("numeric not text order") << "1.0.100+1" << installed << true;
    QTest::newRow("major wins") << "2" << installed << true;
    QTest::newRow("garbage remote") << "versão nova" << installed << false;
    // An installed version that cannot be read counts as zeros, so even 0.0.0+1 is newer, by its
    // build alone.
    QTest::newRow("unreadable installed") << "0.0.0+1"
                                          << "abc" << true;
    QTest::newRow("higher patch, lower build") << "1.0.22+1" << installed << true;
    QTest::newRow("empty remote") << "" << installed << false;
  }

  void isRemoteNewer() {
    QFETCH(QString, remote);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(UpdateChecker::isRemoteNewer(remote, installed), newer);
  }

  void feedParsingAndVersionText() {
    // The first item wins although the second is higher; nothing looks for the maximum.
    QCOMPARE(engine::feed::firstSparkleVersion(appcast({"1.0.30+30", "1.0.40+40"})).value_or(""),
             QStringLiteral("1.0.30+30"));
    QVERIFY(!engine::feed::firstSparkleVersion("<rss><item/></rss>"));
    // An attribute that is present but empty counts as no version, the same as a missing one.
    QVERIFY(!engine::feed::firstSparkleVersion("sparkle:version=\"\""));
    QCOMPARE(UpdateChecker::installedVersionText("1.0.21+21"), QStringLiteral("1.0.21+21"));
    // The plus sign stays even when no build follows it.
    QCOMPARE(UpdateChecker::installedVersionText("1.0.21"), QStringLiteral("1.0.21+"));
  }

  void feedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://brivanta.com.br/download/appcast.xml" << true;
    QTest::newRow("http elsewhere") << "http://brivanta.com.br/download/appcast.xml" << false;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/download/appcast.xml" << true;
    QTest::newRow("http localhost") << "http://localhost/download/appcast.xml" << true;
    // Plain http passes for this machine alone; an address on the local network is refused like a
    // public one.
    QTest::newRow("http private lan") << "http://192.168.0.10/download/appcast.xml" << false;
    QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    QTest::newRow("ftp") << "ftp://brivanta.com.br/appcast.xml" << false;
    QTest::newRow("empty") << "" << false;
  }

  void feedAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(engine::feed::isAcceptedFeedUrl(QUrl(url)), accepted);
  }

  // The launch check against a server: only a 200 with a newer first version asks the updater.
  void launchCheck_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("asked");
    QTest::newRow("newer") << 200 << appcast({"1.0.22+22", "1.0.10+10"}) << true;
    // 9.0.0+0 would be newer, but the first item is 1.0.10+10, so the updater is not asked.
    QTest::newRow("first item counts") << 200 << appcast({"1.0.10+10", "9.0.0+0"}) << false;
    QTest::newRow("same version") << 200 << appcast({"1.0.21+21"}) << false;
    // The body offers a newer version on purpose: only the status can explain why nothing is
    // asked.
    QTest::newRow("not found") << 404 << appcast({"9.9.9+9"}) << false;
    QTest::newRow("server error") << 500 << appcast({"9.9.9+9"}) << false;
    QTest::newRow("no version") << 200 << QByteArray("<rss><channel/></rss>") << false;
  }

  void launchCheck() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, asked);
    LocalHttpServer server;
    server.route("/download/appcast.xml", {status, body, false});
    QNetworkAccessManager network;
    int checks = 0;
    // waitFor runs the event loop until the task ends, so the counter captured by reference
    // outlives the callback.
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl(server.url("/download/appcast.xml")), "1.0.21+21", [&checks] { ++checks; }));
    QCOMPARE(result, asked);
    QCOMPARE(checks, asked ? 1 : 0);
    // One request per check, whatever the status: an error answer is not retried.
    QCOMPARE(server.hits("/download/appcast.xml"), 1);
  }

  void launchCheckGivesUpWithoutAnswer() {
    LocalHttpServer server;
    // The route differs from the other launch test in its last value, and the call below passes a
    // limit of 300, so the check ends with false instead of waiting on.
    server.route("/download/appcast.xml", {200, {}, true});
    QNetworkAccessManager network;
    int checks = 0;
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl(server.url("/download/appcast.xml")), "1.0.21+21", [&checks] { ++checks; }, 300));
    QVERIFY(!result);
    QCOMPARE(checks, 0);
  }

  void launchCheckRefusesPlainHttpFeed() {
    QNetworkAccessManager network;
    int checks = 0;
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl("http://updates.invalid/download/appcast.xml"), "1.0.21+21", [&checks] { ++checks; }));
    QVERIFY(!result);
    QCOMPARE(checks, 0);
  }

  // The build's feed: none unless the build option or the variable names one.
  void feedComesFromTheVariableOrTheBuild() {
    qputenv("BRIVANTA_APPCAST_URL", "https://example.com.br/download/appcast.xml");
    QCOMPARE(UpdateChecker::feedUrl(), QUrl("https://example.com.br/download/appcast.xml"));
    // The variable is read again on each call, so once it is unset the address compiled into the
    // build shows through.
    qunsetenv("BRIVANTA_APPCAST_URL");
    QCOMPARE(UpdateChecker::feedUrl(), QUrl(QStringLiteral(BRIVANTA_TEST_DEFAULT_APPCAST_URL)));
  }
};

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
