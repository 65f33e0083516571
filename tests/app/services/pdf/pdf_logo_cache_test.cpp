// The logo cache against a local HTTP server: disk, network, refusals and shared loads.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "local_http_server.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;

namespace {

using Answer = LocalHttpServer::Answer;

// The members are set by position, so reordering Answer's fields changes what these helpers mean.
Answer ok(const QByteArray& body, int delayMs = 0) { return Answer{200, body, false, {}, delayMs}; }
Answer redirect(const QByteArray& location) { return Answer{302, {}, false, location, 0}; }

// Encodes a plain one-colour picture in the given format. The default 64 by 32 size is small
// enough for tests that care about the transfer and not the scaling.
QByteArray imageBytes(const char* format, QSize size = QSize(64, 32)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Drawn at 120 by 60, so a raster that keeps the proportions is twice as wide as it is high.
const QByteArray kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
    "<rect width=\"120\" height=\"60\" rx=\"8\" fill=\"#E53935\"/></svg>";

}  // namespace

// One server and one directory serve the whole class, so hit counts and cached files carry over
// from test to test. Paths whose hits are counted are therefore used by one test or data row only;
// a new test needs a path of its own.
class PdfLogoCacheTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  LocalHttpServer m_server;

  // Every call gives a new object on the same directory. A second call within a test thus behaves
  // like a restart of the program: memory is empty while the files are still there.
  std::unique_ptr<PdfLogoCacheService> makeCache(int timeoutMs = 5000) {
    auto cache = std::make_unique<PdfLogoCacheService>(m_dir.path() + "/pdf_logo_cache", QUrl(m_server.url("/")));
    cache->setTimeoutMs(timeoutMs);
    return cache;
  }

 private slots:
  void diskHitAfterARestart() {
    // Wider than the stored limit on purpose: 2400 by 1200 scaled to a width of 1024 gives 1200 *
    // 1024 / 2400 = 512 for the height.
    m_server.route("/logo.jpg", ok(imageBytes("JPG", QSize(2400, 1200))));
    const QString url = m_server.url("/logo.jpg");
    {
      auto cache = makeCache();
      testing::wait(cache->preload(url));
      const auto bytes = cache->getCachedBytes(url);
      QVERIFY(bytes);
      // Re-encoded as PNG, and large images brought down to the stored size.
      QImage stored = QImage::fromData(*bytes, "PNG");
      QCOMPARE(stored.size(), QSize(1024, 512));
      QVERIFY(QFile::exists(cache->getCacheFile(url)));
    }
    auto restarted = makeCache();
    // getCachedBytes answers from memory alone, so the new object knows nothing until preload has
    // run, even though the file exists.
    QVERIFY(!restarted->getCachedBytes(url));
    testing::wait(restarted->preload(url));
    QVERIFY(restarted->getCachedBytes(url));
    // Still one request after the restart, which proves that the second object took the logo from
    // disk.
    QCOMPARE(m_server.hits("/logo.jpg"), 1);
    // A second preload of an address in memory does nothing.
    testing::wait(restarted->preload(url));
    QCOMPARE(m_server.hits("/logo.jpg"), 1);
  }

  void svgIsRasterised() {
    m_server.route("/logo.svg", ok(kSvg));
    auto cache = makeCache();
    testing::wait(cache->preload(m_server.url("/logo.svg")));
    const auto bytes = cache->getCachedBytes(m_server.url("/logo.svg"));
    QVERIFY(bytes);
    const QImage image = QImage::fromData(*bytes, "PNG");
    QVERIFY(!image.isNull());
    // Checks the proportions and not a fixed size, so the raster resolution can change without
    // touching this test.
    QCOMPARE(image.width(), 2 * image.height());
  }

  // Each row: a path served (or not) and the address asked; nothing may be stored.
  void refusals_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("expectedHits");
    const QByteArray png = imageBytes("PNG");
    QTest::newRow("404") << QByteArray("/missing.png") << 404 << QByteArray("nope") << QByteArray() << "" << 1;
    QTest::newRow("not an image") << QByteArray("/page.png") << 200 << QByteArray("<html>oi</html>") << QByteArray()
                                  << "" << 1;
    QTest::newRow("6 MB") << QByteArray("/huge.png") << 200 << QByteArray(6 * 1024 * 1024, 'x') << QByteArray() << ""
                          << 1;
    // The backend's origin is 127.0.0.1 on this port; "localhost" is another origin, over http.
    QTest::newRow("http to another origin")
        << QByteArray("/other.png") << 200 << png << QByteArray() << "http://localhost:%1/other.png" << 0;
    // No hits are expected because the address is turned down before a request is sent.
    QTest::newRow("plain text scheme") << QByteArray("/ftp.png") << 200 << png << QByteArray()
                                       << "ftp://127.0.0.1/x.png" << 0;
    QTest::newRow("redirect to another origin")
        << QByteArray("/moved.png") << 302 << QByteArray() << QByteArray("http://localhost:%1/other.png") << "" << 1;
    QTest::newRow("four redirects") << QByteArray("/r4") << 302 << QByteArray() << QByteArray("/r3") << "" << 1;
  }

  void refusals() {
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, location);
    QFETCH(QString, address);
    QFETCH(int, expectedHits);
    const QByteArray port = QByteArray::number(m_server.serverPort());
    // The port is known only at run time, so "%1" in a redirect target is filled in here; rows
    // without the mark pass through unchanged.
    m_server.route(path, Answer{status, body, false, location.replace("%1", port), 0});
    // The redirect chain /r4 -> /r3 -> /r2 -> /r1 -> /r0 is one hop too long.
    for (int i = 3; i >= 1; --i)
      m_server.route("/r" + QByteArray::number(i), redirect("/r" + QByteArray::number(i - 1)));
    m_server.route("/r0", ok(imageBytes("PNG")));
    // An empty address means the row's own path on the test server. One with "%1" gets the
    // server's port, and the remaining one is used as written.
    const QString url = address.isEmpty()        ? m_server.url(QString::fromLatin1(path))
                        : address.contains("%1") ? address.arg(m_server.serverPort())
                                                 : address;
    auto cache = makeCache();
    testing::wait(cache->preload(url));
    QVERIFY(!cache->getCachedBytes(url));
    // A refused load must leave no trace on disk either, or a later start would read it from
    // there.
    QVERIFY(!QFile::exists(cache->getCacheFile(url)));
    // Counts the row's own path only, so the "/r4" row expects 1 although the redirect leads on to
    // other paths.
    QCOMPARE(m_server.hits(path), expectedHits);
  }

  // The longest chain that is accepted: /r3, /r2 and /r1 each redirect once and /r0 delivers the
  // image. Together with the four-redirect row above this pins the limit at three.
  void threeRedirectsAreFollowed() {
    for (int i = 3; i >= 1; --i)
      m_server.route("/r" + QByteArray::number(i), redirect("/r" + QByteArray::number(i - 1)));
    m_server.route("/r0", ok(imageBytes("PNG")));
    auto cache = makeCache();
    testing::wait(cache->preload(m_server.url("/r3")));
    QVERIFY(cache->getCachedBytes(m_server.url("/r3")));
  }

  void timeOutThenRetry() {
    m_server.route("/slow.png", Answer{200, {}, true, {}, 0});
    // The short limit keeps the test quick, since the first load has to run into it.
    auto cache = makeCache(300);
    const QString url = m_server.url("/slow.png");
    testing::wait(cache->preload(url));
    QVERIFY(!cache->getCachedBytes(url));
    // A failed load is tried again at the next preload.
    m_server.route("/slow.png", ok(imageBytes("PNG")));
    testing::wait(cache->preload(url));
    QVERIFY(cache->getCachedBytes(url));
    // Replacing the route does not reset the counter, so the failed attempt and the retry add up
    // to 2.
    QCOMPARE(m_server.hits("/slow.png"), 2);
  }

  void concurrentPreloadsShareOneDownload() {
    // The 300 ms delay keeps the first download open while the second preload is started.
    m_server.route("/shared.png", ok(imageBytes("PNG"), 300));
    auto cache = makeCache();
    const QString url = m_server.url("/shared.png");
    // A QCoro task starts running when it is called, not when it is awaited, so the first preload
    // is already under way before the second call is made.
    QCoro::Task<void> first = cache->preload(url);
    QCoro::Task<void> second = cache->preload(url);
    // Tasks can be moved but not copied. Both are waited for, so neither is still running when the
    // cache is destroyed at the end of the test.
    testing::wait(std::move(first));
    testing::wait(std::move(second));
    QVERIFY(cache->getCachedBytes(url));
    QCOMPARE(m_server.hits("/shared.png"), 1);
  }

  // A missing address and one of blanks alone both count as no logo: nothing is cached, and
  // preload must finish without an error.
  void blankAddresses() {
    auto cache = makeCache();
    QVERIFY(!cache->getCachedBytes(std::nullopt));
    QVERIFY(!cache->getCachedBytes(QString("   ")));
    testing::wait(cache->preload(QString("  ")));
    testing::wait(cache->preload(std::nullopt));
  }

  // An origin is scheme, host and port together, so 54322 on the backend's host is refused while
  // 54321 is accepted. Elsewhere https is required, and a user name and password in the address
  // rule it out even then.
  void allowedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://cdn.exemplo.com.br/a.png" << true;
    QTest::newRow("backend origin") << "http://127.0.0.1:54321/storage/v1/object/public/company-logos/a.png" << true;
    QTest::newRow("backend host, other port") << "http://127.0.0.1:54322/a.png" << false;
    QTest::newRow("http elsewhere") << "http://cdn.exemplo.com.br/a.png" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("credentials in the address") << "https://user:pw@cdn.exemplo.com.br/a.png" << false;
  }

  void allowedAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(PdfLogoCacheService::isAllowedUrl(QUrl(url), QUrl("http://127.0.0.1:54321")), allowed);
  }
};

BRIVANTA_TEST_MAIN(PdfLogoCacheTest)
#include "pdf_logo_cache_test.moc"
