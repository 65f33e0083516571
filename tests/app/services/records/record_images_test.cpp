// Pictures of image fields against the local backend: the format read from the bytes, the
// path built from ids only, the refusals, and the picture cache that keys by storage path.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <coroutine>
#include <utility>
#include <vector>

#include <supabase/storage.h>

#include "backend_fixture.h"
#include "exif_jpeg.h"
#include "services/backend/app_error.h"
#include "services/records/record_image_cache.h"
#include "services/records/record_image_service.h"
#include "services/records/signed_url_cache.h"
#include "utils/clock.h"

using namespace brivanta;
using sync_test::await;

namespace {

QByteArray encoded(const char* format, QSize size = QSize(40, 30)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x20, 0x80, 0xC0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Holds fetches until released, then lets them all finish at once, as replies that arrive in
// one turn of the event loop do.
class FetchGate {
 public:
  auto operator co_await() {
    struct Awaiter {
      FetchGate* gate;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { gate->m_held.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }
  int held() const { return int(m_held.size()); }
  void releaseAll() {
    const auto held = std::exchange(m_held, {});
    for (std::coroutine_handle<> h : held) h.resume();
  }

 private:
  std::vector<std::coroutine_handle<>> m_held;
};

}  // namespace

class RecordImagesTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_workspaceId;
  ManualClock m_clock{QDateTime(QDate(2026, 8, 3), QTime(10, 0), Qt::UTC)};

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina das Fotos"));
  }

  void formatFromBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");  // empty: refused
    QTest::addColumn<QString>("mime");
    QTest::newRow("png") << encoded("PNG") << "png"
                         << "image/png";
    QTest::newRow("jpeg, canonical type") << encoded("JPG") << "jpg"
                                          << "image/jpeg";
    QTest::newRow("webp") << encoded("WEBP") << "webp"
                          << "image/webp";
    QTest::newRow("text") << QByteArray("não sou uma imagem") << ""
                          << "";
    QTest::newRow("gif is not offered") << encoded("GIF") << ""
                                        << "";
    QTest::newRow("png header over broken data") << encoded("PNG").left(40) << ""
                                                 << "";
    QTest::newRow("empty") << QByteArray() << ""
                           << "";
  }
  void formatFromBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(QString, mime);
    const auto format = detectRecordImageFormat(bytes);
    if (extension.isEmpty()) {
      QVERIFY(!format);
    } else {
      QVERIFY(format);
      QCOMPARE(format->extension, extension);
      QCOMPARE(format->mimeType, mime);
    }
  }

  void paths() {
    QCOMPARE(recordImagePath("ws", 12, std::nullopt, 1700000000123, "png"),
             QStringLiteral("ws/records/12/new/image_1700000000123.png"));
    QCOMPARE(recordImagePath("ws", 12, 99, 5, "jpg"), QStringLiteral("ws/records/12/99/image_5.jpg"));
  }

  // A real PNG named .JPG goes up as what it is; the path holds ids, time and "png" only.
  void uploadStoresUnderTheDetectedType() {
    RecordImageService service(m_owner.client.get(), m_clock);
    const QByteArray png = encoded("PNG");
    const QString path = await(service.upload(m_workspaceId, 31, std::nullopt, png));
    QCOMPARE(
        path,
        QStringLiteral("%1/records/31/new/image_%2.png").arg(m_workspaceId).arg(m_clock.now().toMSecsSinceEpoch()));
    const auto bucket = m_owner.client->storage().from(RecordImageService::kBucket);
    QCOMPARE(await(bucket.download(path)), png);
    const QJsonArray listed = await(bucket.list(QStringLiteral("%1/records/31/new").arg(m_workspaceId)));
    QCOMPARE(listed.size(), 1);
    const QJsonObject metadata = listed.at(0).toObject().value("metadata").toObject();
    QCOMPARE(metadata.value("mimetype").toString(), QStringLiteral("image/png"));
  }

  void refusals_data() {
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray png = encoded("PNG");
    QByteArray big = png;
    big.append(QByteArray(RecordImageService::kMaxBytes + 1 - png.size(), '\0'));
    QTest::newRow("one byte over the limit") << "" << big << "Imagem muito grande. O limite é 1 MB por imagem.";
    QTest::newRow("empty workspace") << "-" << png << "Espaço de trabalho desconhecido; a imagem não foi enviada.";
    QTest::newRow("workspace that climbs folders")
        << "../outro" << png << "Espaço de trabalho desconhecido; a imagem não foi enviada.";
    QTest::newRow("text named .png") << "" << QByteArray("texto\n") << "O arquivo não é uma imagem JPG, PNG ou WEBP.";
  }
  void refusals() {
    QFETCH(QString, workspace);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    if (workspace.isEmpty()) workspace = m_workspaceId;
    else if (workspace == "-") workspace.clear();
    RecordImageService service(m_owner.client.get(), m_clock);
    try {
      await(service.upload(workspace, 32, 7, bytes));
      QFAIL("the upload was not refused");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::InvalidInput);
      QCOMPARE(e.message(), message);
    }
    const auto bucket = m_owner.client->storage().from(RecordImageService::kBucket);
    QCOMPARE(await(bucket.list(QStringLiteral("%1/records/32/7").arg(m_workspaceId))).size(), 0);
  }

  void theLimitItselfIsAccepted() {
    RecordImageService service(m_owner.client.get(), m_clock);
    // A PNG padded after its end chunk decodes as before.
    QByteArray png = encoded("PNG");
    png.append(QByteArray(RecordImageService::kMaxBytes - png.size(), '\0'));
    QCOMPARE(png.size(), RecordImageService::kMaxBytes);
    const QString path = await(service.upload(m_workspaceId, 33, 8, png));
    QVERIFY(path.endsWith(".png"));
  }

  // Pictures are fetched once through a signed address, then come from memory or disk, also
  // after the signature was renewed or the cache was made anew.
  void cacheKeysByPath() {
    RecordImageService service(m_owner.client.get(), m_clock);
    const QString path = await(service.upload(m_workspaceId, 34, 9, encoded("PNG", QSize(64, 48))));
    SignedUrlCache signer(m_owner.client.get());
    int signings = 0;
    signer.setSigner([&signings, client = m_owner.client.get()](QString p, int seconds) -> QCoro::Task<QString> {
      ++signings;
      co_return co_await client->storage().from(RecordImageService::kBucket).createSignedUrl(p, seconds);
    });
    QTemporaryDir folder;
    RecordImageCache cache(folder.path());
    cache.setAllowedOrigin(m_backend->url);

    const auto first = await(cache.load(path, signer));
    QVERIFY(first);
    QCOMPARE(first->size(), QSize(64, 48));
    QCOMPARE(cache.fetchCount(), 1);
    QCOMPARE(signings, 1);

    signer.invalidate(path);
    QVERIFY(await(cache.load(path, signer)));
    QCOMPARE(cache.fetchCount(), 1);

    RecordImageCache again(folder.path());
    again.setAllowedOrigin(m_backend->url);
    QVERIFY(await(again.load(path, signer)));
    QCOMPARE(again.fetchCount(), 0);
    QCOMPARE(signings, 1);
  }

  // A phone's picture, stored as taken (sideways, with its EXIF turn), shows upright: fetched,
  // and read back from the disk copy.
  void cameraPicturesShowUpright() {
    QImage sensor(40, 20, QImage::Format_RGB32);
    sensor.fill(QColor(0x30, 0x90, 0x50));
    RecordImageService service(m_owner.client.get(), m_clock);
    const QString path = await(service.upload(m_workspaceId, 34, 10, testing::jpegWithOrientation(sensor, 6)));
    SignedUrlCache signer(m_owner.client.get());
    QTemporaryDir folder;
    RecordImageCache cache(folder.path());
    cache.setAllowedOrigin(m_backend->url);
    const auto fetched = await(cache.load(path, signer));
    QVERIFY(fetched);
    QCOMPARE(fetched->size(), QSize(20, 40));
    RecordImageCache again(folder.path());
    again.setAllowedOrigin(m_backend->url);
    const auto fromDisk = await(again.load(path, signer));
    QVERIFY(fromDisk);
    QCOMPARE(again.fetchCount(), 0);
    QCOMPARE(fromDisk->size(), QSize(20, 40));
  }

  // No address, a missing object or another host: no picture, and the address is dropped so
  // the next request signs again.
  void failuresGiveNoPicture() {
    QTemporaryDir folder;
    RecordImageCache cache(folder.path());
    cache.setAllowedOrigin(m_backend->url);
    SignedUrlCache failing;
    failing.setSigner([](QString, int) -> QCoro::Task<QString> {
      throw std::runtime_error("sem assinatura");
      co_return QString();
    });
    QVERIFY(!await(cache.load(m_workspaceId + "/records/1/1/image_1.png", failing)));
    QCOMPARE(cache.fetchCount(), 0);
    QVERIFY(cache.failed(m_workspaceId + "/records/1/1/image_1.png"));

    SignedUrlCache signer(m_owner.client.get());
    const QString missing = m_workspaceId + "/records/1/1/image_2.png";
    QVERIFY(!await(cache.load(missing, signer)));
    QCOMPARE(signer.size(), 0);

    SignedUrlCache elsewhere;
    elsewhere.setSigner(
        [](QString, int) -> QCoro::Task<QString> { co_return QStringLiteral("http://192.0.2.1/x.png"); });
    QVERIFY(!await(cache.load(m_workspaceId + "/records/1/1/image_3.png", elsewhere)));
  }

  // A second asker of a path waits for the fetch in flight. When that fetch and another settle
  // in the same turn, the asker has its picture and is gone before the other settle is
  // delivered, which must then reach nothing (a settle once resumed the asker's freed frame).
  void askerGoneBeforeAnotherPathSettles() {
    const QByteArray bytes = encoded("PNG");
    SignedUrlCache signer;
    signer.setSigner([](QString p, int) -> QCoro::Task<QString> { co_return "http://127.0.0.1/" + p; });
    FetchGate gate;
    QTemporaryDir folder;
    RecordImageCache cache(folder.path());
    cache.setFetcher([&gate, &bytes](QUrl) -> QCoro::Task<QByteArray> {
      co_await gate;
      co_return bytes;
    });
    const QString a = QStringLiteral("w/records/1/1/image_1.png");
    const QString b = QStringLiteral("w/records/1/2/image_1.png");
    QCoro::Task<std::optional<QImage>> first = cache.load(a, signer);
    QCoro::Task<std::optional<QImage>> other = cache.load(b, signer);
    QCOMPARE(gate.held(), 2);

    // Started and dropped as a view starts its picture's load: its frame ends with it.
    int answers = 0;
    for (int i = 0; i < 3; ++i) {
      [](RecordImageCache& cache, SignedUrlCache& signer, QString path, int& answers) -> QCoro::Task<void> {
        if (co_await cache.load(path, signer)) ++answers;
      }(cache, signer, a, answers);
    }
    QCOMPARE(cache.fetchCount(), 2);
    gate.releaseAll();
    QTRY_COMPARE(answers, 3);
    QVERIFY(await(std::move(first)));
    QVERIFY(await(std::move(other)));
    // Whatever is still queued for the askers is delivered now.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answers, 3);
    QCOMPARE(cache.fetchCount(), 2);
  }

  // The disk copy stays under its limit: the least recently used pictures go first, and a
  // picture read from disk counts as used.
  void diskCacheIsTrimmedOldestFirst() {
    const QByteArray bytes = encoded("PNG");
    SignedUrlCache signer;
    signer.setSigner([](QString p, int) -> QCoro::Task<QString> { co_return "http://127.0.0.1/" + p; });
    auto fetchFake = [&bytes](QUrl) -> QCoro::Task<QByteArray> { co_return bytes; };
    QTemporaryDir folder;
    const QStringList paths{"w/records/1/1/image_1.png", "w/records/1/2/image_1.png", "w/records/1/3/image_1.png",
                            "w/records/1/4/image_1.png"};

    RecordImageCache writer(folder.path());
    writer.setFetcher(fetchFake);
    writer.setDiskLimit(3 * bytes.size());
    for (int i = 0; i < 3; ++i) QVERIFY(await(writer.load(paths.at(i), signer)));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 3);
    // Written long ago, in the order given; the clock's resolution cannot order fresh writes.
    auto age = [&](const QStringList& order) {
      for (int i = 0; i < order.size(); ++i) {
        QFile f(writer.fileFor(order.at(i)));
        if (!f.open(QIODevice::ReadWrite)) return false;
        if (!f.setFileTime(QDateTime(QDate(2025, 1, 1), QTime(10, i), Qt::UTC), QFileDevice::FileModificationTime))
          return false;
      }
      return true;
    };
    QVERIFY(age(paths.mid(0, 3)));

    // A new session reads the first from disk, then stores a fourth: the second goes.
    RecordImageCache reader(folder.path());
    reader.setFetcher(fetchFake);
    reader.setDiskLimit(3 * bytes.size());
    QVERIFY(await(reader.load(paths.at(0), signer)));
    QCOMPARE(reader.fetchCount(), 0);
    QVERIFY(await(reader.load(paths.at(3), signer)));
    QCOMPARE(reader.fetchCount(), 1);
    QVERIFY(QFile::exists(reader.fileFor(paths.at(0))));
    QVERIFY(!QFile::exists(reader.fileFor(paths.at(1))));
    QVERIFY(QFile::exists(reader.fileFor(paths.at(2))));
    QVERIFY(QFile::exists(reader.fileFor(paths.at(3))));

    // A lower limit trims at the next write down to what fits.
    QVERIFY(age({paths.at(0), paths.at(2), paths.at(3)}));
    reader.setDiskLimit(bytes.size());
    QVERIFY(await(reader.load(paths.at(1), signer)));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             QStringList{QFileInfo(reader.fileFor(paths.at(1))).fileName()});
  }
};

QTEST_MAIN(RecordImagesTest)
#include "record_images_test.moc"
