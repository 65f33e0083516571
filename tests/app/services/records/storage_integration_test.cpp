// Signed record-image addresses and the workspace clean-up against the local backend.
#include <QtTest>

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <supabase/client.h>
#include <supabase/storage.h>

#include "backend_fixture.h"
#include "services/records/signed_url_cache.h"
#include "services/workspace/storage_cleanup.h"
#include "utils/clock.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// A 1x1 PNG: the bucket accepts images only.
QByteArray tinyPng() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

// Both parameters are references held across the await, so callers await the task in the same
// statement that creates it. With upsert, uploading to an existing path replaces the object.
QCoro::Task<void> upload(User& user, const QString& path) {
  supabase::UploadOptions options;
  options.contentType = "image/png";
  options.upsert = true;
  const QString bucket = QStringLiteral("record-images");
  const auto png = tinyPng();
  co_await user.client->storage().from(bucket).upload(path, png, options);
}

// Counts the signing requests the client sends.
struct SignCounter {
  // The connection is tied to the context member and ends with the counter. The lambda points at
  // this object, so a counter must stay where it was built.
  explicit SignCounter(supabase::Client& client) {
    QObject::connect(client.network(), &QNetworkAccessManager::finished, &context, [this](QNetworkReply* reply) {
      // Counts finished replies, which may trail the caller's result; checks that expect a new
      // request therefore retry with QTRY_COMPARE.
      if (reply->url().path().contains("/object/sign/")) ++count;
    });
  }
  QObject context;
  int count = 0;
};

}  // namespace

class StorageIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void signedAddressesAreSharedAndRenewed() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Imagens"));
    const QString path = ws + "/records/7/new/image_1700000000000.png";
    await(upload(owner, path));

    // Starts at the present and then moves only by hand. The backend's own time is unaffected, so
    // renewal here is purely the cache's decision.
    ManualClock clock(QDateTime::currentDateTime());
    SignedUrlCache cache(owner.client.get(), clock);
    SignCounter signings(*owner.client);

    // Both requests start before either is awaited; awaiting the first at once would test a plain
    // cache hit instead of a shared signing.
    auto first = cache.getSignedUrl(path);
    auto second = cache.getSignedUrl(path);
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    QVERIFY(a);
    QCOMPARE(b, a);
    QTRY_COMPARE(signings.count, 1);

    // The address really opens the image, without any other credential.
    QNetworkAccessManager plain;
    // A separate manager carries none of the client's headers, and its download, whose address may
    // also contain the signing path, stays out of the counter.
    std::unique_ptr<QNetworkReply> reply(plain.get(QNetworkRequest(QUrl(*a))));
    // Waiting for a signal that has already fired would time out, hence the check first.
    if (!reply->isFinished()) QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), tinyPng());

    clock.advance(3200 * 1000);
    QCOMPARE(await(cache.getSignedUrl(path)), a);
    QCOMPARE(signings.count, 1);

    clock.advance(150 * 1000);  // 3350 s: under 300 s left
    const auto renewed = await(cache.getSignedUrl(path));
    QVERIFY(renewed);
    QTRY_COMPARE(signings.count, 2);

    // A path the user may not read signs nothing.
    User stranger = await(signUp(*backend));
    // The stranger needs a cache of their own: the owner's would answer from its stored entry
    // without asking the backend.
    SignedUrlCache strangers(stranger.client.get(), clock);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SignedUrlCache: failed to sign record-images/"));
    QCOMPARE(await(strangers.getSignedUrl(path)), std::optional<QString>());
  }

  void cleanupRemovesEveryObjectOfTheWorkspace() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Limpeza"));
    // A second workspace whose single object must survive both the clean-up and the confined
    // removal.
    const QString keep = await(createWorkspace(owner, "Fica"));

    // 250 objects: one record folder of 130 (two listing pages), the rest spread over three
    // types with four records each.
    QStringList expected;
    for (int i = 0; i < 130; ++i) expected << QStringLiteral("%1/records/1/10/image_%2.png").arg(ws).arg(1000 + i);
    for (int type = 2; type <= 4; ++type) {
      for (int record = 0; record < 4; ++record) {
        for (int i = 0; i < 10; ++i) {
          expected << QStringLiteral("%1/records/%2/%3/image_%4.png").arg(ws).arg(type).arg(record).arg(i);
        }
      }
    }
    // 130 + 3 x 4 x 10 = 250; the clean-up totals below depend on this number.
    QCOMPARE(expected.size(), 250);
    for (const QString& path : expected) await(upload(owner, path));
    const QString kept = keep + "/records/1/new/image_1.png";
    await(upload(owner, kept));

    QStringList listed = await(StorageCleanupService::listAllPaths(*owner.client, "record-images", ws));
    // Sorting both sides leaves listing order out of the check, while a path missed or repeated
    // between pages still fails it.
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);

    const auto result = await(StorageCleanupService::deleteRecordImagesForWorkspace(*owner.client, ws));
    QCOMPARE(result.listed, 250);
    QCOMPARE(result.removed, 250);
    QCOMPARE(result.refused, 0);
    QVERIFY(result.completed);

    // Lists the bucket again, so the result does not rest on the service's own totals.
    QVERIFY(await(StorageCleanupService::listAllPaths(*owner.client, "record-images", ws)).isEmpty());
    QCOMPARE(await(StorageCleanupService::listAllPaths(*owner.client, "record-images", keep)), QStringList{kept});

    // Paths taken from rows never leave their folder, whatever they say.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused path outside"));
    // Each registration absorbs one message, and two paths are refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused path outside"));
    // Both paths begin with the workspace folder as text, yet step out of it to the kept object,
    // one with plain dots and one with percent-encoded dots. Comparing prefixes alone would let
    // them through.
    const auto confined = await(StorageCleanupService::removeConfined(
        *owner.client, "record-images", {ws + "/../" + kept, ws + "/%2e%2e/" + kept}, ws));
    QCOMPARE(confined.refused, 2);
    // The refusal count alone does not show that nothing was deleted, so the kept object is looked
    // up again.
    QCOMPARE(await(StorageCleanupService::listAllPaths(*owner.client, "record-images", keep)), QStringList{kept});
  }
};

QTEST_GUILESS_MAIN(StorageIntegrationTest)
#include "storage_integration_test.moc"
