// The update check of the start-up and the updater layer, against a local HTTP server.
#include <QNetworkAccessManager>
#include <QTest>

#include <openssl/evp.h>

#include "local_http_server.h"
#include "services/release_updater.h"
#include "services/update_checker.h"

using namespace brivanta;

namespace {

class FakeUpdater : public AutoUpdater {
 public:
  bool setFeedUrl(const QUrl& url) override {
    feed = url;
    return true;
  }
  void setScheduledCheckInterval(int s) override { interval = s; }
  void checkForUpdates() override { ++checks; }
  QUrl feed;
  int interval = 0;
  int checks = 0;
};

QByteArray appcast(const QStringList& versions, const QString& enclosureUrl = QString(),
                   const QByteArray& signature = QByteArray(), qint64 length = -1) {
  QByteArray xml =
      "<?xml version=\"1.0\"?>\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
      "<channel><title>Brivanta</title>\n";
  for (const QString& v : versions) {
    xml += "<item><title>Versão " + v.toUtf8() + "</title><enclosure url=\"" + enclosureUrl.toUtf8() +
           "\" sparkle:version=\"" + v.toUtf8() + "\"";
    if (!signature.isEmpty()) xml += " sparkle:edSignature=\"" + signature.toBase64() + "\"";
    if (length >= 0) xml += " length=\"" + QByteArray::number(length) + "\"";
    xml += " type=\"application/octet-stream\"/></item>\n";
  }
  xml += "</channel></rss>\n";
  return xml;
}

// A fresh Ed25519 key pair: the raw public key and a signing function.
struct KeyPair {
  EVP_PKEY* key = nullptr;
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  }
  ~KeyPair() { EVP_PKEY_free(key); }
  QByteArray publicKey() const {
    QByteArray out(32, '\0');
    size_t len = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len);
    return out;
  }
  QByteArray sign(const QByteArray& data) const {
    QByteArray sig(64, '\0');
    size_t len = 64;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(md);
    return sig;
  }
};

}  // namespace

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
    QTest::newRow("missing build counts 0") << "1.0.21" << installed << false;
    QTest::newRow("two parts") << "1.1" << installed << true;
    QTest::newRow("higher build only") << "1.0.21+22" << installed << true;
    QTest::newRow("fifth number ignored") << "1.0.21+21.5" << installed << false;
    QTest::newRow("letter counts 0") << "1.0.x+21" << installed << false;
    QTest::newRow("older") << "1.0.20+99" << installed << false;
    QTest::newRow("numeric not text order") << "1.0.100+1" << installed << true;
    QTest::newRow("major wins") << "2" << installed << true;
    QTest::newRow("garbage remote") << "versão nova" << installed << false;
    QTest::newRow("unreadable installed") << "0.0.0+1"
                                          << "abc" << true;
  }

  void isRemoteNewer() {
    QFETCH(QString, remote);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(UpdateChecker::isRemoteNewer(remote, installed), newer);
  }

  void feedParsingAndVersionText() {
    QCOMPARE(UpdateChecker::firstSparkleVersion(appcast({"1.0.30+30", "1.0.40+40"})).value_or(""),
             QStringLiteral("1.0.30+30"));
    QVERIFY(!UpdateChecker::firstSparkleVersion("<rss><item/></rss>"));
    QVERIFY(!UpdateChecker::firstSparkleVersion("sparkle:version=\"\""));
    QCOMPARE(UpdateChecker::installedVersionText("1.0.21+21"), QStringLiteral("1.0.21+21"));
    QCOMPARE(UpdateChecker::installedVersionText("1.0.21"), QStringLiteral("1.0.21+"));
  }

  void feedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://brivanta.com.br/download/appcast.xml" << true;
    QTest::newRow("http elsewhere") << "http://brivanta.com.br/download/appcast.xml" << false;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/download/appcast.xml" << true;
    QTest::newRow("http localhost") << "http://localhost/download/appcast.xml" << true;
    QTest::newRow("http private lan") << "http://192.168.0.10/download/appcast.xml" << false;
    QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    QTest::newRow("ftp") << "ftp://brivanta.com.br/appcast.xml" << false;
    QTest::newRow("empty") << "" << false;
  }

  void feedAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(UpdateChecker::isAcceptedFeedUrl(QUrl(url)), accepted);
  }

  // The launch check against a server: only a 200 with a newer first version asks the updater.
  void launchCheck_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("asked");
    QTest::newRow("newer") << 200 << appcast({"1.0.22+22", "1.0.10+10"}) << true;
    QTest::newRow("first item counts") << 200 << appcast({"1.0.10+10", "9.0.0+0"}) << false;
    QTest::newRow("same version") << 200 << appcast({"1.0.21+21"}) << false;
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
    FakeUpdater updater;
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl(server.url("/download/appcast.xml")), "1.0.21+21", &updater));
    QCOMPARE(result, asked);
    QCOMPARE(updater.checks, asked ? 1 : 0);
    QCOMPARE(server.hits("/download/appcast.xml"), 1);
  }

  void launchCheckGivesUpWithoutAnswer() {
    LocalHttpServer server;
    server.route("/download/appcast.xml", {200, {}, true});
    QNetworkAccessManager network;
    FakeUpdater updater;
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl(server.url("/download/appcast.xml")), "1.0.21+21", &updater, 300));
    QVERIFY(!result);
    QCOMPARE(updater.checks, 0);
  }

  void launchCheckRefusesPlainHttpFeed() {
    QNetworkAccessManager network;
    FakeUpdater updater;
    const bool result = QCoro::waitFor(UpdateChecker::checkForUpdateOnLaunch(
        &network, QUrl("http://updates.invalid/download/appcast.xml"), "1.0.21+21", &updater));
    QVERIFY(!result);
    QCOMPARE(updater.checks, 0);
  }

  // The updater layer hands a release to the installer only when it is signed with the
  // build's key, fetched over an accepted address and complete.
  void releaseVerification_data() {
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<bool>("handed");
    QTest::newRow("signed") << "" << true;
    QTest::newRow("bytes changed") << "bytes" << false;
    QTest::newRow("unsigned") << "nosig" << false;
    QTest::newRow("signed by another key") << "otherkey" << false;
    QTest::newRow("plain http release") << "http" << false;
    QTest::newRow("length differs") << "length" << false;
    QTest::newRow("no release key in the build") << "nokey" << false;
    QTest::newRow("not newer") << "older" << false;
  }

  void releaseVerification() {
    QFETCH(QString, tamper);
    QFETCH(bool, handed);
    KeyPair key, other;
    const QByteArray installer = QByteArray("installer bytes ").repeated(1000);
    QByteArray signature = (tamper == "otherkey" ? other : key).sign(installer);
    if (tamper == "nosig") signature.clear();
    LocalHttpServer server;
    QString releaseUrl = server.url("/download/Brivanta-1.0.22.exe");
    if (tamper == "http") releaseUrl = QStringLiteral("http://downloads.invalid/Brivanta-1.0.22.exe");
    const qint64 length = tamper == "length" ? installer.size() + 1 : installer.size();
    const QString version = tamper == "older" ? "1.0.20+20" : "1.0.22+22";
    server.route("/download/appcast.xml", {200, appcast({version}, releaseUrl, signature, length), false});
    QByteArray served = installer;
    if (tamper == "bytes") served[10] = 'X';
    server.route("/download/Brivanta-1.0.22.exe", {200, served, false});

    QNetworkAccessManager network;
    QByteArray received;
    const QByteArray publicKey = tamper == "nokey" ? QByteArray() : key.publicKey().toBase64();
    ReleaseUpdater updater(&network, publicKey, "1.0.21+21", [&](const QByteArray& bytes, const ReleaseOffer& offer) {
      received = bytes;
      return offer.version == "1.0.22+22";
    });
    QVERIFY(updater.setFeedUrl(QUrl(server.url("/download/appcast.xml"))));
    const auto outcome = QCoro::waitFor(updater.runCheck());
    QCOMPARE(outcome == ReleaseUpdater::Outcome::Handed, handed);
    QCOMPARE(!received.isEmpty(), handed);
    if (handed) QCOMPARE(received, installer);
  }

  void updaterRefusesPlainHttpFeed() {
    QNetworkAccessManager network;
    ReleaseUpdater updater(&network, QByteArray(), "1.0.21+21", {});
    QVERIFY(!updater.setFeedUrl(QUrl("http://brivanta.com.br/download/appcast.xml")));
    QVERIFY(updater.feed().isEmpty());
    QCOMPARE(QCoro::waitFor(updater.runCheck()), ReleaseUpdater::Outcome::NoFeed);
    QVERIFY(updater.setFeedUrl(QUrl("https://brivanta.com.br/download/appcast.xml")));
    updater.setScheduledCheckInterval(UpdateChecker::kCheckIntervalSeconds);
    QCOMPARE(updater.intervalSeconds(), 3600);
  }
};

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
