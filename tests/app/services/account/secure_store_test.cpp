// The application's credential store goes through the host's secure-storage channel: values
// round-trip through the system's store (split into pieces when long), and a failing or
// missing host reads as a SecureStoreError carrying the host's message.
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "engine/native_channels.h"
#include "host_secure_storage.h"
#include "fake_secure_store.h"
#include "services/account/secure_session_storage.h"
#include "services/account/secure_store.h"
#include "task_wait.h"

using namespace brivanta;
using engine::PlatformChannels;

namespace {
const QString kChannel = QString::fromLatin1(engine::channels::kSecureStorage);

// The message of the SecureStoreError a task throws, or "" when it succeeds.
template <class T>
QString failure(QCoro::Task<T> task) {
  try {
    testing::wait(std::move(task));
  } catch (const SecureStoreError& e) {
    return e.message();
  }
  return QString();
}
}  // namespace

// Skips the test when its first write failed because this machine has no usable credential
// store; any other failure fails it.
#define SKIP_WITHOUT_SYSTEM_STORE(firstWrite)                                                        \
  do {                                                                                               \
    const QString error_ = (firstWrite);                                                             \
    if (!error_.isEmpty()) {                                                                         \
      QVERIFY2(error_.startsWith(QStringLiteral("Não foi possível acessar o armazenamento seguro")), \
               qPrintable(error_));                                                                  \
      QSKIP("no usable system credential store on this machine");                                    \
    }                                                                                                \
  } while (false)

class SecureStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { PlatformChannels::instance().clear(); }

  void failuresOfTheHostBecomeStoreErrors() {
    HostSecureStore store;
    // No host answers the channel at all.
    QVERIFY(!failure(store.read(QStringLiteral("k"))).isEmpty());
    // The host answers with its own failure: the user sees its message.
    PlatformChannels::instance().setSyncHandler(kChannel, [](const QString&, const QJsonValue&) -> QJsonValue {
      throw PlatformChannels::CallError(QStringLiteral("Não foi possível acessar o armazenamento seguro: bloqueado"));
    });
    QCOMPARE(failure(store.write(QStringLiteral("k"), QStringLiteral("v"))),
             QStringLiteral("Não foi possível acessar o armazenamento seguro: bloqueado"));
    QCOMPARE(failure(store.remove(QStringLiteral("k"))),
             QStringLiteral("Não foi possível acessar o armazenamento seguro: bloqueado"));
  }

  // A session the store will not keep is told once, with the store's reason; the session
  // itself goes on working, so nothing is thrown to whoever saved it.
  void aSessionNotKeptIsToldOnce() {
    auto store = std::make_shared<FakeSecureStore>();
    store->failWrites = 3;
    SecureSessionStorage sessions(store);
    QSignalSpy told(&SessionKeeping::instance(), &SessionKeeping::notKept);
    testing::wait(sessions.setItem(QStringLiteral("sb-x-auth-token"), QStringLiteral("{}")));
    QCOMPARE(told.size(), 1);
    const QString message = told.at(0).at(0).toString();
    QVERIFY2(message.startsWith(QStringLiteral("Sua sessão não será lembrada no próximo início")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("gravação falhou 1")), qPrintable(message));
    QCOMPARE(SessionKeeping::instance().untold(), message);  // a window opened later still shows it
    SessionKeeping::instance().markTold();
    testing::wait(sessions.setItem(QStringLiteral("sb-x-auth-token"), QStringLiteral("{}")));
    QCOMPARE(told.size(), 1);
    QCOMPARE(SessionKeeping::instance().untold(), QString());
  }

  void carriesKeysAndValuesAsTheHostAgreed() {
    QJsonObject stored;
    PlatformChannels::instance().setSyncHandler(kChannel, [&stored](const QString& method, const QJsonValue& args) {
      const QString key = args[QStringLiteral("key")].toString();
      if (method == QLatin1String("write")) stored.insert(key, args[QStringLiteral("value")]);
      else if (method == QLatin1String("delete")) stored.remove(key);
      else if (method == QLatin1String("read")) return stored.value(key);
      return QJsonValue();
    });
    HostSecureStore store;
    QCOMPARE(testing::wait(store.read(QStringLiteral("conta"))), std::optional<QString>());
    testing::wait(store.write(QStringLiteral("conta"), QStringLiteral("segredo ✓")));
    QCOMPARE(stored.value(QStringLiteral("conta")).toString(), QStringLiteral("segredo ✓"));
    QCOMPARE(testing::wait(store.read(QStringLiteral("conta"))), std::optional<QString>(QStringLiteral("segredo ✓")));
    testing::wait(store.remove(QStringLiteral("conta")));
    QVERIFY(stored.isEmpty());
  }

  // Through the host's real plugin and the system's store, where this machine has one.
  void valueRoundTripsThroughTheSystemStore() {
    const auto plugin = registerSystemStore();
    const auto store = std::make_shared<HostSecureStore>();
    const QString value = QStringLiteral("{\"refresh_token\":\"sessão ✓\"}");
    SKIP_WITHOUT_SYSTEM_STORE(failure(store->write(QStringLiteral("sessao"), value)));
    QCOMPARE(testing::wait(store->read(QStringLiteral("sessao"))), std::optional<QString>(value));
    testing::wait(store->remove(QStringLiteral("sessao")));
    QCOMPARE(testing::wait(store->read(QStringLiteral("sessao"))), std::optional<QString>());
  }

  // Long values go into pieces, each a call started once the previous one has answered; the
  // value must come back whole through the real store, a short value then replaces it without
  // leaving the old pieces behind, and every store job is freed.
  void longValuesRoundTripThroughTheSystemStore_data() {
    constexpr int kMax = ChunkedSecureStore::kMaxPieceBytes;
    QTest::addColumn<QString>("value");
    QString session = QStringLiteral("{\"access_token\":\"");
    while (session.size() < 10 * 1024) session += QStringLiteral("eyJhbGciOiJIUzI1NiJ9.sessão-✓-");
    session += QStringLiteral("\",\"refresh_token\":\"r\"}");
    QTest::newRow("10 KB session") << session;
    QTest::newRow("exactly one piece") << QString(kMax, QLatin1Char('a'));
    QTest::newRow("one byte over") << QString(kMax + 1, QLatin1Char('b'));
    // A two-byte character straddles the boundary and a four-byte one ends the value.
    QTest::newRow("character on the boundary") << QString(kMax - 1, QLatin1Char('c')) + QStringLiteral("ç") +
                                                      QString(kMax, QLatin1Char('d')) + QStringLiteral("😀");
    // Some hundreds of pieces, every one different, with one- to four-byte characters.
    QString large;
    for (int i = 0; large.size() < 300 * 1024; ++i) large += QStringLiteral("%1:ação-€-😀;").arg(i);
    QTest::newRow("300 KB") << large;
  }

  void longValuesRoundTripThroughTheSystemStore() {
    QFETCH(QString, value);
    const int jobsBefore = brivanta::host::SecureStoragePlugin::liveJobs();
    const auto plugin = registerSystemStore();
    const auto pieces = std::make_shared<HostSecureStore>();
    ChunkedSecureStore store(pieces);
    const QString key = QStringLiteral("sessao");
    SKIP_WITHOUT_SYSTEM_STORE(failure(store.write(key, value)));
    const auto back = testing::wait(store.read(key));
    QVERIFY(back);
    QCOMPARE(back->size(), value.size());
    QVERIFY(*back == value);  // QCOMPARE would print both values whole

    const auto header = testing::wait(pieces->read(key));
    QVERIFY(header);
    testing::wait(store.write(key, QStringLiteral("curto")));
    QCOMPARE(testing::wait(store.read(key)), std::optional<QString>(QStringLiteral("curto")));
    // "\x01chunked:<generation>:<count>" names the pieces "sessao#<generation>.<index>".
    const QStringList named = header->section(QLatin1Char(':'), 1).split(QLatin1Char(':'));
    if (value.toUtf8().size() > ChunkedSecureStore::kMaxPieceBytes) {
      QCOMPARE(named.size(), 2);
      for (int i = 0; i < named[1].toInt(); i += qMax(1, named[1].toInt() / 8))
        QCOMPARE(testing::wait(pieces->read(QStringLiteral("%1#%2.%3").arg(key, named[0]).arg(i))),
                 std::optional<QString>());
    }
    testing::wait(store.remove(key));
    QCOMPARE(testing::wait(store.read(key)), std::optional<QString>());
    QTRY_COMPARE_WITH_TIMEOUT(brivanta::host::SecureStoragePlugin::liveJobs(), jobsBefore, 5000);
  }

 private:
  // The host's plugin on the channel, under a service name of this run's own.
  static std::shared_ptr<brivanta::host::SecureStoragePlugin> registerSystemStore() {
    return shelltest::registerHostSecureStorage(
        QStringLiteral("BrivantaTest-%1").arg(QRandomGenerator::global()->generate(), 0, 16));
  }
};

QTEST_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
