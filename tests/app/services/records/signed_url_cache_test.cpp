/*
 * Checks how SignedUrlCache finds a storage path in a reference, shares and renews signed
 * addresses, and drops old entries, with no network and no real waiting. Each cache test builds
 * its own ManualClock, cache and FakeSigner, and installs the signer with setSigner before the
 * first request. Results are then judged by two things: the address handed back and the list of
 * calls the signer recorded. Time moves only through clock.advance, so an entry's age is exactly
 * what the test sets.
 */
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTask>

#include "services/records/signed_url_cache.h"
#include "utils/clock.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Holds a signing open: a FakeSigner with a gate stays suspended until the test emits opened().
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// Signs "https://signed.test/<path>?n=<call number>", or fails while `failing` is set.
struct FakeSigner {
  QStringList calls;
  bool failing = false;
  Gate* gate = nullptr;

  // The lambda keeps a pointer to this fake, so flags changed after setSigner apply to the next
  // signing, and the fake must stay alive while a signing can run.
  SignedUrlCache::Signer signer() {
    return [this](QString path, int seconds) -> QCoro::Task<QString> {
      // Recorded before anything can throw, so failed signings count too; the failing renewal rows
      // rely on this when they expect 2.
      calls << path;
      if (seconds != 3600) throw std::runtime_error("unexpected lifetime");
      if (gate) co_await qCoro(gate, &Gate::opened);
      if (failing) throw std::runtime_error("Object not found");
      // The call count makes each signing's address distinct: the first ends in n=1, a renewal in
      // n=2. Equal addresses therefore mean the cache answered.
      co_return QStringLiteral("https://signed.test/%1?n=%2").arg(path).arg(calls.size());
    };
  }
};

// Runs the event loop until the task ends, so it must not be used while a gate is closed: the emit
// after it would never be reached.
std::optional<QString> get(SignedUrlCache& cache, const QString& reference) {
  return QCoro::waitFor(cache.getSignedUrl(reference));
}

const QString kPath = QStringLiteral("ws-1/records/7/42/image_1700000000000.png");
// The same object as kPath in address form; the host, the bucket prefix and the token query all
// have to be stripped to reach it.
const QString kFullAddress = QStringLiteral(
    "http://127.0.0.1:54321/storage/v1/object/sign/record-images/ws-1/records/7/42/"
    "image_1700000000000.png?token=abc");

}  // namespace

class SignedUrlCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void extractPath_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("path");  // "<none>" for nothing
    QTest::newRow("a plain path") << kPath << kPath;
    QTest::newRow("a signed address") << kFullAddress << kPath;
    QTest::newRow("a public-style address") << "https://x.supabase.co/storage/v1/object/public/record-images/ws-1/a.png"
                                            << "ws-1/a.png";
    QTest::newRow("another bucket") << "https://x.supabase.co/storage/v1/object/public/avatars/u/a.png"
                                    << "<none>";
    QTest::newRow("nothing after the bucket") << "https://x.supabase.co/storage/v1/object/sign/record-images/"
                                              << "<none>";
    QTest::newRow("empty reference") << ""
                                     << "";
    // The IPv6 bracket is never closed, so the address cannot be parsed; it must not pass as a
    // plain path.
    QTest::newRow("broken address") << "http://[::1"
                                    << "<none>";
  }
  void extractPath() {
    QFETCH(QString, reference);
    QFETCH(QString, path);
    const auto extracted = SignedUrlCache::extractPath(reference);
    QCOMPARE(extracted.value_or("<none>"), path);
  }

  void referencesWithoutAPathSignNothing_data() {
    QTest::addColumn<QString>("reference");
    QTest::newRow("empty") << "";
    QTest::newRow("other bucket") << "https://x.supabase.co/storage/v1/object/public/avatars/u/a.png";
    // Unlike the similar extractPath row, this has no slash after the bucket name.
    QTest::newRow("bucket only") << "https://x.supabase.co/storage/v1/object/sign/record-images";
  }
  void referencesWithoutAPathSignNothing() {
    QFETCH(QString, reference);
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    FakeSigner fake;
    cache.setSigner(fake.signer());
    QCOMPARE(get(cache, reference), std::optional<QString>());
    // A failed signing also returns nothing, so only the empty call list shows that the signer was
    // never asked.
    QVERIFY(fake.calls.isEmpty());
  }

  void aFullAddressSharesTheEntryOfItsPath() {
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    FakeSigner fake;
    cache.setSigner(fake.signer());
    const auto first = get(cache, kFullAddress);
    QVERIFY(first);
    QCOMPARE(get(cache, kPath), first);
    QCOMPARE(fake.calls, QStringList{kPath});
  }

  void concurrentRequestsShareOneSigning() {
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    Gate gate;
    FakeSigner fake;
    fake.gate = &gate;
    cache.setSigner(fake.signer());
    // Started without waiting: the first task runs up to the gate and the other two must join it,
    // one of them through the full address.
    auto a = cache.getSignedUrl(kPath);
    auto b = cache.getSignedUrl(kFullAddress);
    auto c = cache.getSignedUrl(kPath);
    QCOMPARE(cache.inFlightCount(), 1);
    // Emitted only once the signer is waiting, since a signal sent before that would be lost.
    emit gate.opened();
    const auto ra = QCoro::waitFor(a);
    const auto rb = QCoro::waitFor(b);
    const auto rc = QCoro::waitFor(c);
    QCOMPARE(fake.calls.size(), 1);
    QVERIFY(ra);
    QCOMPARE(rb, ra);
    QCOMPARE(rc, ra);
    QCOMPARE(cache.inFlightCount(), 0);
  }

  // Addresses are signed for 3600 s. At 3299 s, 301 s remain and the entry is reused; at 3350 s,
  // 250 s remain and it is signed again. If renewal fails at 3400 s, the old address still has 200
  // s and is returned; at 3600 s it has none.
  void renewsUnder300SecondsLeft_data() {
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<int>("signings");
    QTest::addColumn<QString>("result");  // "first", "second" or "<none>"
    QTest::newRow("3200 s: cached") << 3200 << false << 1 << "first";
    QTest::newRow("3299 s: cached") << 3299 << false << 1 << "first";
    QTest::newRow("3350 s: signed again") << 3350 << false << 2 << "second";
    QTest::newRow("3400 s, renewal fails: old address") << 3400 << true << 2 << "first";
    QTest::newRow("3600 s, renewal fails: nothing") << 3600 << true << 2 << "<none>";
    QTest::newRow("7200 s, renewal fails: nothing") << 7200 << true << 2 << "<none>";
  }
  void renewsUnder300SecondsLeft() {
    QFETCH(int, secondsLater);
    QFETCH(bool, failing);
    QFETCH(int, signings);
    QFETCH(QString, result);
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    FakeSigner fake;
    cache.setSigner(fake.signer());
    const auto first = get(cache, kPath);
    QVERIFY(first);
    // The clock counts in milliseconds.
    clock.advance(qint64(secondsLater) * 1000);
    fake.failing = failing;
    if (failing) {
      // Must be registered before the call that logs it; QTest also fails the test if the message
      // never comes.
      QTest::ignoreMessage(QtWarningMsg,
                           qPrintable("SignedUrlCache: failed to sign record-images/" + kPath + ": Object not found"));
    }
    const auto later = get(cache, kPath);
    QCOMPARE(fake.calls.size(), signings);
    if (result == "first") {
      QCOMPARE(later, first);
    } else if (result == "second") {
      QVERIFY(later && later != first);
    } else {
      QCOMPARE(later, std::optional<QString>());
      QCOMPARE(cache.size(), 0);  // the dead entry is gone
    }
  }

  void invalidateForcesANewSigning() {
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    FakeSigner fake;
    cache.setSigner(fake.signer());
    const auto first = get(cache, kPath);
    // Invalidating by full address has to drop the entry stored under the plain path.
    cache.invalidate(kFullAddress);
    const auto second = get(cache, kPath);
    QCOMPARE(fake.calls.size(), 2);
    QVERIFY(second != first);
  }

  void staysBounded() {
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock, 3);
    FakeSigner fake;
    cache.setSigner(fake.signer());
    for (int i = 0; i < 5; ++i) {
      QVERIFY(get(cache, QStringLiteral("ws/%1.png").arg(i)));
      // Gives each entry its own signing time, so which ones are oldest is well defined; five
      // seconds in total stays far from renewal.
      clock.advance(1000);
    }
    QCOMPARE(cache.size(), 3);
    // The oldest two went; the newest three are still served from the cache.
    for (int i = 2; i < 5; ++i) QVERIFY(get(cache, QStringLiteral("ws/%1.png").arg(i)));
    // Still 5, so the three lookups above signed nothing; the evicted ws/0.png then costs a sixth
    // signing.
    QCOMPARE(fake.calls.size(), 5);
    QVERIFY(get(cache, "ws/0.png"));
    QCOMPARE(fake.calls.size(), 6);

    // Expired entries are dropped as soon as anything new is stored.
    clock.advance(3601 * 1000);
    QVERIFY(get(cache, "ws/new.png"));
    QCOMPARE(cache.size(), 1);
  }

  void withoutABackendNothingIsSigned() {
    ManualClock clock;
    SignedUrlCache cache(nullptr, clock);
    // With neither client nor signer, the request is logged as a failed signing and returns
    // nothing instead of throwing.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("SignedUrlCache: failed to sign record-images/" + kPath + ": Sem conexão com o servidor."));
    QCOMPARE(get(cache, kPath), std::optional<QString>());
  }
};

BRIVANTA_TEST_GUILESS_MAIN(SignedUrlCacheTest)
#include "signed_url_cache_test.moc"
