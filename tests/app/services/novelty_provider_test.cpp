// The what's-new decision: which starts have news, what is stored and when, and that a
// failing preference store costs nothing but a repeat of the news.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <stdexcept>

#include "services/novelty_provider.h"

using namespace brivanta;

namespace {

// In-memory store whose reads and writes can each be made to throw. The counters rise before the
// throw, so a refused call still counts as an attempt, and a refused write leaves value as it was.
// The tests keep a shared pointer to it and compare value to learn what was really stored.
struct FakeStore : NoveltyProvider::Store {
  std::optional<QString> value;
  bool failReads = false;
  bool failWrites = false;
  int reads = 0;
  int writes = 0;
  std::optional<QString> read() override {
    ++reads;
    if (failReads) throw std::runtime_error("read refused");
    return value;
  }
  void write(const QString& version) override {
    ++writes;
    if (failWrites) throw std::runtime_error("write refused");
    value = version;
  }
};

// The rows below are chosen against this text: equal to it means no news, different from it means
// news.
const QString kInstalled = QStringLiteral("1.0.21+21");

}  // namespace

class NoveltyProviderTest : public QObject {
  Q_OBJECT

 private slots:
  void loadAndMark_data() {
    QTest::addColumn<QString>("stored");  // "-" for nothing stored
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<bool>("hasNews");
    QTest::addColumn<QString>("storedAfterLoad");
    QTest::addColumn<QString>("storedAfterMark");

    QTest::newRow("first run: no news, version stored") << "-" << false << false << false << kInstalled << kInstalled;
    QTest::newRow("same version") << kInstalled << false << false << false << kInstalled << kInstalled;
    QTest::newRow("update") << "1.0.20+20" << false << false << true << "1.0.20+20" << kInstalled;
    // A stored version newer than the installed one is news too, so the decision rests on the two
    // texts differing and not on which is greater.
    QTest::newRow("downgrade") << "1.0.22+22" << false << false << true << "1.0.22+22" << kInstalled;
    QTest::newRow("build number alone differs") << "1.0.21+20" << false << false << true << "1.0.21+20" << kInstalled;
    // Only reads fail here, so a write on marking would succeed and replace 1.0.20+20. The last
    // column therefore also says that marking writes nothing when the load found no news.
    QTest::newRow("unreadable store: loaded without news") << "1.0.20+20" << true << false << false << "1.0.20+20"
                                                           << "1.0.20+20";
    // Nothing stored still means no news when the write is refused, and the store stays empty, so
    // the next start is a first run again.
    QTest::newRow("failed store on first run") << "-" << false << true << false << "-"
                                               << "-";
    QTest::newRow("failed store on marking: shown again next start")
        << "1.0.20+20" << false << true << true << "1.0.20+20"
        << "1.0.20+20";
  }

  void loadAndMark() {
    QFETCH(QString, stored);
    QFETCH(bool, failReads);
    QFETCH(bool, failWrites);
    QFETCH(bool, hasNews);
    QFETCH(QString, storedAfterLoad);
    QFETCH(QString, storedAfterMark);
    auto store = std::make_shared<FakeStore>();
    // "-" leaves the optional empty, and value_or("-") below turns an empty store back into the
    // same mark for comparing.
    if (stored != "-") store->value = stored;
    store->failReads = failReads;
    store->failWrites = failWrites;
    NoveltyProvider provider(nullptr, store, [] { return kInstalled; });
    // Attached before the load so that the notice of the load itself is counted.
    QSignalSpy changed(&provider, &NoveltyProvider::changed);

    QCoro::waitFor(provider.load());
    QVERIFY(provider.loaded());
    QCOMPARE(provider.hasNews(), hasNews);
    // One notice whatever the outcome, even when the read threw or there is no news.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store->value.value_or("-"), storedAfterLoad);

    QCoro::waitFor(provider.markWhatsNewShown());
    QVERIFY(!provider.hasNews());  // cleared for this run even when the store failed
    QCOMPARE(store->value.value_or("-"), storedAfterMark);
    QCOMPARE(changed.size(), hasNews ? 2 : 1);  // nothing to clear, nothing to notify
  }

  // A second load after the first returns at once: no read, no version lookup, no notice.
  void secondLoadReadsNothing() {
    auto store = std::make_shared<FakeStore>();
    store->value = QStringLiteral("1.0.20+20");
    int versionReads = 0;
    NoveltyProvider provider(nullptr, store, [&versionReads] {
      ++versionReads;
      return kInstalled;
    });
    QCoro::waitFor(provider.load());
    QCOMPARE(store->reads, 1);
    store->value = kInstalled;  // would mean "no news" if read again
    // Created after the first load, so it sees only what the second one sends.
    QSignalSpy changed(&provider, &NoveltyProvider::changed);
    // A baseline instead of a fixed number: the test does not care how often the first load looks
    // the version up.
    const int versionsBefore = versionReads;
    QCoro::waitFor(provider.load());
    QCOMPARE(store->reads, 1);
    QCOMPARE(versionReads, versionsBefore);
    QVERIFY(provider.hasNews());
    QCOMPARE(changed.size(), 0);
  }

  // The version text is read fresh when it is stored, not kept from the load.
  void marksTheVersionInstalledNow() {
    auto store = std::make_shared<FakeStore>();
    store->value = QStringLiteral("1.0.20+20");
    QString installed = kInstalled;
    // Captured by reference, so the change of installed between load and mark reaches the
    // provider.
    NoveltyProvider provider(nullptr, store, [&installed] { return installed; });
    QCoro::waitFor(provider.load());
    installed = QStringLiteral("1.0.22+22");
    QCoro::waitFor(provider.markWhatsNewShown());
    QCOMPARE(store->value, std::optional<QString>(QStringLiteral("1.0.22+22")));
  }

  // The preference file itself: first start stores, the update after it has news once.
  void preferenceFileAcrossStarts() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
      // Each start gets its own provider and its own store object, and the block ends both before
      // the next start. Only the file can carry the version from one to the other.
      NoveltyProvider first(nullptr, NoveltyProvider::preferenceStore(file),
                            [] { return QStringLiteral("1.0.20+20"); });
      QCoro::waitFor(first.load());
      QVERIFY(!first.hasNews());
    }
    {
      NoveltyProvider updated(nullptr, NoveltyProvider::preferenceStore(file), [] { return kInstalled; });
      QCoro::waitFor(updated.load());
      QVERIFY(updated.hasNews());
      QCoro::waitFor(updated.markWhatsNewShown());
    }
    NoveltyProvider again(nullptr, NoveltyProvider::preferenceStore(file), [] { return kInstalled; });
    QCoro::waitFor(again.load());
    QVERIFY(!again.hasNews());
    // Read through one more store on the same file, so the value comes from what marking left
    // there and not from a provider's memory.
    QCOMPARE(NoveltyProvider::preferenceStore(file)->read(), std::optional<QString>(kInstalled));
  }
};

QTEST_GUILESS_MAIN(NoveltyProviderTest)
#include "novelty_provider_test.moc"
