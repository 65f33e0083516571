// The application's credential store goes through the host's secure-storage channel: values
// round-trip through the system's store (split into pieces when long), and a failing or
// missing host reads as a SecureStoreError carrying the host's message.
#include <QRandomGenerator>
#include <QTest>

#include "engine/native_channels.h"
#include "host_secure_storage.h"
#include "services/secure_store.h"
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
    const auto plugin = shelltest::registerHostSecureStorage(
        QStringLiteral("BrivantaTest-%1").arg(QRandomGenerator::global()->generate(), 0, 16));
    const auto store = std::make_shared<HostSecureStore>();
    const QString value = QStringLiteral("{\"refresh_token\":\"sessão ✓\"}");
    const QString error = failure(store->write(QStringLiteral("sessao"), value));
    if (!error.isEmpty()) {
      QVERIFY2(error.startsWith(QStringLiteral("Não foi possível acessar o armazenamento seguro")), qPrintable(error));
      QSKIP("no usable system credential store on this machine");
    }
    QCOMPARE(testing::wait(store->read(QStringLiteral("sessao"))), std::optional<QString>(value));
    testing::wait(store->remove(QStringLiteral("sessao")));
    QCOMPARE(testing::wait(store->read(QStringLiteral("sessao"))), std::optional<QString>());
  }
};

QTEST_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
