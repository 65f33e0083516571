// The one owner of saved accounts: it follows the client's authentication states, stores
// fresh tokens once per reported session, never adds an account on its own, and each
// read-modify-write of the store holds the lock throughout.
#include <QtTest>

#include <QCoroTimer>

#include "fake_secure_store.h"
#include "saved_account_support.h"
#include "services/backend/app_error.h"
#include "services/account/auth_state.h"
#include "services/account/multi_account_service.h"
#include "services/account/saved_accounts_service.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;
using namespace accounts_testing;

namespace {

// Every read and write of the store takes a moment, as a real keychain does, so that
// concurrent operations interleave at their awaits.
class SlowStore : public FakeSecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    const auto wait = std::chrono::milliseconds(5);
    co_await QCoro::sleepFor(wait);
    co_return co_await FakeSecureStore::read(key);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    const auto delay = std::chrono::milliseconds(5);
    co_await QCoro::sleepFor(delay);
    co_await FakeSecureStore::write(key, value);
  }
};

QStringList emails() {
  QStringList out;
  for (const SavedAccount& a : testing::wait(MultiAccountService::getSavedAccounts())) out << a.email;
  return out;
}

QCoro::Task<bool> updateThenRemoval(QCoro::Task<bool> update, QCoro::Task<void> removal) {
  const bool updated = co_await update;
  co_await removal;
  co_return updated;
}

QCoro::Task<bool> removalThenUpdate(QCoro::Task<void> removal, QCoro::Task<bool> update) {
  co_await removal;
  co_return co_await update;
}

}  // namespace

class SavedAccountsServiceTest : public QObject {
  Q_OBJECT

  std::shared_ptr<SlowStore> m_store;

 private slots:
  void init() {
    m_store = std::make_shared<SlowStore>();
    MultiAccountService::setStore(m_store);
    MultiAccountService::setRetryDelayMs(1);
  }

  // A removal asked for while a token update runs must stay removed; and an update asked
  // for after a removal finds nothing to update.
  void removalRacingATokenUpdate_data() {
    QTest::addColumn<bool>("updateFirst");
    QTest::newRow("update, then removal") << true;
    QTest::newRow("removal, then update") << false;
  }
  void removalRacingATokenUpdate() {
    QFETCH(bool, updateFirst);
    testing::wait(MultiAccountService::saveAccount(account("a@x.com")));
    testing::wait(MultiAccountService::saveAccount(account("b@x.com")));
    // Both are asked for before either has finished reading the store.
    if (updateFirst) {
      auto update = MultiAccountService::updateTokens("a@x.com", "new-at", "new-rt");
      auto removal = MultiAccountService::removeAccount("a@x.com");
      QVERIFY(testing::wait(updateThenRemoval(std::move(update), std::move(removal))));
    } else {
      auto removal = MultiAccountService::removeAccount("a@x.com");
      auto update = MultiAccountService::updateTokens("a@x.com", "new-at", "new-rt");
      QVERIFY(!testing::wait(removalThenUpdate(std::move(removal), std::move(update))));
    }
    QCOMPARE(emails(), QStringList{"b@x.com"});
  }

  void followsTheClientsSessions() {
    testing::wait(MultiAccountService::saveAccount(account("a@x.com")));
    AuthStateTracker tracker;
    SavedAccountsService service(&tracker, nullptr);
    const int writesBefore = m_store->writeAttempts;

    tracker.report(AuthChange::TokenRefreshed, session("u1", "a@x.com", "rotated"));
    QTRY_COMPARE(m_store->writeAttempts, writesBefore + 1);  // once per reported session
    tracker.report(AuthChange::SignedIn, session("u9", "unsaved@x.com", "rt9"));
    tracker.report(AuthChange::TokenRefreshed, session("u1", "a@x.com", ""));  // no refresh token
    tracker.report(AuthChange::SignedOut, AuthSession());
    // The accounts' lock is first in, first out: a read queued after the reports ends after
    // whatever they set off.
    testing::wait(MultiAccountService::getSavedAccounts());
    QCOMPARE(m_store->writeAttempts, writesBefore + 1);

    const auto list = testing::wait(MultiAccountService::getSavedAccounts());
    QCOMPARE(list.size(), 1);  // the unsaved account was not added
    QCOMPARE(list[0].sessionJson.value_or(""),
             QStringLiteral("{\"access_token\":\"access-u1\",\"refresh_token\":\"rotated\"}"));
  }

  void startsWithTheSessionTheClientHolds() {
    testing::wait(MultiAccountService::saveAccount(account("a@x.com")));
    AuthStateTracker tracker;
    tracker.report(AuthChange::InitialSession, session("u1", "a@x.com", "restored"));
    SavedAccountsService service(&tracker, nullptr);
    QTRY_VERIFY(
        testing::wait(MultiAccountService::getSavedAccounts()).first().sessionJson.value_or("").contains("restored"));
  }

  void storeFailuresAreAppErrors() {
    AuthStateTracker tracker;
    SavedAccountsService service(&tracker, nullptr);
    m_store->failWrites = 3;
    try {
      testing::wait(service.rememberSignIn(session("u1", "a@x.com", "rt")));
      QFAIL("a failing store reported success");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::CredentialStore);
    }
    m_store->failReads = true;
    try {
      testing::wait(service.accounts());
      QFAIL("a failing store reported success");
    } catch (const AppError& e) {
      QCOMPARE(e.kind(), AppError::Kind::CredentialStore);
    }
  }

  void rememberedAccountWithoutProfileIsNamedUsuario() {
    AuthStateTracker tracker;
    SavedAccountsService service(&tracker, nullptr);
    testing::wait(service.rememberSignIn(session("u1", "a@x.com", "rt")));
    const auto list = testing::wait(service.accounts());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].name, QStringLiteral("Usuário"));
    // The stored entry lists its keys in their declared order.
    QVERIFY(m_store->items.value(QString::fromLatin1(MultiAccountService::kStorageKey))
                .startsWith("[{\"email\":\"a@x.com\",\"name\":"));
  }
};

BRIVANTA_TEST_MAIN(SavedAccountsServiceTest)
#include "saved_accounts_service_test.moc"
