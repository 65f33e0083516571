// The cached picture of avatars and logos against two local HTTP servers, one standing for the
// configured backend and one for any other host: what is fetched, what is shared, what is
// never contacted, and what is drawn meanwhile.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QUuid>

#include "local_http_server.h"
#include "network_idle.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/network_image.h"
#include "test_main.h"

using brivanta::widgets::NetworkImage;
using Answer = LocalHttpServer::Answer;

namespace {

// The pictures' network belongs to the application object.
bool noPictureInFlight() {
  const auto managers = QCoreApplication::instance()->findChildren<QNetworkAccessManager*>();
  return std::all_of(managers.cbegin(), managers.cend(), [](auto* m) { return testing::networkIdle(m); });
}

QByteArray pngBytes(const QColor& colour) {
  QImage image(QSize(64, 64), QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Paths differ per run so that nothing is answered from an earlier run's disk cache.
QByteArray freshPath(const char* name) {
  return "/storage/v1/object/public/avatars/" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "/" + name;
}

NetworkImage* avatar(QWidget* parent) {
  auto* image = new NetworkImage(44, NetworkImage::Shape::Circle, brivanta::theme::icons::kPerson, parent);
  image->setFallbackRoles(&brivanta::theme::ColorScheme::surfaceContainerHighest,
                          &brivanta::theme::ColorScheme::onSurfaceVariant);
  return image;
}

}  // namespace

class NetworkImageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void cacheKey_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    const QString sign = "http://127.0.0.1:54321/storage/v1/object/sign/record-images/w1/r1/";
    QTest::newRow("re-signed object") << sign + "a.png?token=eyJ1" << sign + "a.png?token=eyJ2" << true;
    QTest::newRow("signed and bare") << sign + "a.png?token=eyJ1" << sign + "a.png" << true;
    QTest::newRow("other object") << sign + "a.png?token=eyJ1" << sign + "b.png?token=eyJ1" << false;
    QTest::newRow("other version") << sign + "a.png?v=1" << sign + "a.png?v=2" << false;
    QTest::newRow("fragment, default port, host case") << "http://Backend.example:80/avatars/u.png#top"
                                                       << "http://backend.example/avatars/u.png" << true;
    QTest::newRow("other port") << "http://127.0.0.1:54321/a.png"
                                << "http://127.0.0.1:54322/a.png" << false;
  }
  void cacheKey() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(NetworkImage::cacheKey(QUrl(a)) == NetworkImage::cacheKey(QUrl(b)), same);
  }

  void fetchesFromTheBackendOnceAndNothingElse() {
    LocalHttpServer backend, elsewhere;
    NetworkImage::setAllowedOrigin(QUrl(backend.url("/")));
    const QByteArray path = freshPath("a.png"), moved = freshPath("moved.png"), foreign = freshPath("f.png");
    backend.route(path, Answer{200, pngBytes(Qt::darkGreen), false, {}, 150});
    backend.route(moved, Answer{302, {}, false, elsewhere.url(QString::fromLatin1(foreign)).toUtf8()});
    elsewhere.route(foreign, Answer{200, pngBytes(Qt::red)});

    QWidget window;
    window.resize(300, 100);
    // Two widgets asking at once share one request; a later one with a re-signed address of the
    // same object draws at once from memory.
    NetworkImage* first = avatar(&window);
    NetworkImage* second = avatar(&window);
    first->setUrl(backend.url(QString::fromLatin1(path)));
    second->setUrl(backend.url(QString::fromLatin1(path)) + "?token=abc");
    QTRY_VERIFY_WITH_TIMEOUT(first->hasImage() && second->hasImage(), 10000);
    QCOMPARE(backend.hits(path), 1);
    NetworkImage* later = avatar(&window);
    later->setUrl(backend.url(QString::fromLatin1(path)) + "?token=def");
    QVERIFY(later->hasImage());
    QCOMPARE(later->grab().toImage().pixelColor(22, 22), QColor(Qt::darkGreen));

    // Another host, directly or by a redirect from the backend, is never contacted.
    NetworkImage* foreignImage = avatar(&window);
    foreignImage->setUrl(elsewhere.url(QString::fromLatin1(foreign)));
    NetworkImage* redirected = avatar(&window);
    redirected->setUrl(backend.url(QString::fromLatin1(moved)));
    QTRY_COMPARE_WITH_TIMEOUT(backend.hits(moved), 1, 10000);
    // The refused redirect has ended its request: no picture is in flight any more.
    QTRY_VERIFY(noPictureInFlight());
    QCOMPARE(elsewhere.hits(foreign), 0);
    QVERIFY(!foreignImage->hasImage());
    QVERIFY(!redirected->hasImage());

    // Meanwhile the glyph sits on the theme's role colour; an empty address is no address.
    const auto& scheme = brivanta::theme::AppTheme::light().scheme;
    QCOMPARE(foreignImage->grab().toImage().pixelColor(22, 4), scheme.surfaceContainerHighest);
    first->setUrl(QString());
    QVERIFY(!first->url() && !first->hasImage());
  }

  // Before the main layout names its backend (the account switcher at sign-in), the configured
  // backend address is the one allowed.
  void defaultsToTheConfiguredBackend() {
    LocalHttpServer backend;
    const QByteArray path = freshPath("b.png");
    backend.route(path, Answer{200, pngBytes(Qt::darkBlue)});
    NetworkImage::setAllowedOrigin(QUrl());
    qputenv("BRIVANTA_BACKEND_URL", backend.url("/").toUtf8());
    QWidget window;
    NetworkImage* image = avatar(&window);
    image->setUrl(backend.url(QString::fromLatin1(path)));
    QTRY_VERIFY_WITH_TIMEOUT(image->hasImage(), 10000);
    qunsetenv("BRIVANTA_BACKEND_URL");
  }
};

BRIVANTA_TEST_MAIN(NetworkImageTest)
#include "network_image_test.moc"
