// Saved accounts (store, lock, retries, damaged entries, the per-piece size cap) and the
// authentication gate's rules, with the backend replaced by a scripted state source.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTimer>

#include "fake_secure_store.h"
#include "saved_account_support.h"
#include "screens/auth_gate.h"
#include "services/account/auth_state.h"
#include "services/account/multi_account_service.h"
#include "shell_test_support.h"

using namespace brivanta;
using brivanta::screens::AuthGate;
using namespace accounts_testing;

namespace {

// A profile reader answering, a moment later, from a table the test controls.
// Reads still under way when a test ends finish on their own copy of the table; the reader
// lets them finish before it goes, or the gates that asked would stay suspended for good.
struct Profiles {
  struct Table {
    QHash<QString, std::optional<bool>> rows;
    QSet<QString> failing;
    int reads = 0;
    int open = 0;
  };
  std::shared_ptr<Table> table = std::make_shared<Table>();
  QHash<QString, std::optional<bool>>& rows = table->rows;
  QSet<QString>& failing = table->failing;
  int& reads = table->reads;

  Profiles() = default;
  Profiles(const Profiles&) = delete;
  Profiles& operator=(const Profiles&) = delete;
  ~Profiles() {
    if (!QTest::qWaitFor([t = table] { return t->open == 0; }))
      qWarning("profile reads still under way: %d", table->open);
  }

  static QCoro::Task<std::optional<bool>> read(std::shared_ptr<Table> t, QString userId) {
    ++t->reads;
    ++t->open;
    const auto delay = std::chrono::milliseconds(5);
    co_await QCoro::sleepFor(delay);
    --t->open;
    if (t->failing.contains(userId)) throw std::runtime_error("profile read failed");
    co_return t->rows.value(userId, std::nullopt);
  }
  AuthGate::ProfileReader reader() {
    return [t = table](QString userId) { return read(t, std::move(userId)); };
  }
};

// The text of the error a task ends with, or nothing when it succeeds. (Waiting on a task
// that throws directly would never return.)
template <class T>
std::optional<QString> errorOf(QCoro::Task<T>&& task) {
  auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
    try {
      co_await t;
    } catch (const SecureStoreError& e) {
      co_return e.message();
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
  };
  return QCoro::waitFor(wrap(std::move(task)));
}

}  // namespace

class AccountsGateTest : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSecureStore> m_store;

 private slots:
  void init() {
    m_store = std::make_shared<FakeSecureStore>();
    MultiAccountService::setStore(m_store);
    MultiAccountService::setRetryDelayMs(80);
  }

  // ---- saved accounts ----

  void savingReplacesAndAppends() {
    QCoro::waitFor(MultiAccountService::saveAccount(account("a@x.com")));
    QCoro::waitFor(MultiAccountService::saveAccount(account("b@x.com")));
    QCoro::waitFor(MultiAccountService::saveAccount(account("A@x.com")));  // case matters
    QCoro::waitFor(MultiAccountService::saveAccount(account("a@x.com", "Ana Souza")));
    const auto list = QCoro::waitFor(MultiAccountService::getSavedAccounts());
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].email, QStringLiteral("b@x.com"));
    QCOMPARE(list[1].email, QStringLiteral("A@x.com"));
    QCOMPARE(list[2].email, QStringLiteral("a@x.com"));
    QCOMPARE(list[2].name, QStringLiteral("Ana Souza"));
    // Stored form: an array of objects with all four keys, the session as a string.
    const QJsonArray stored = QJsonDocument::fromJson(m_store->items.value("secure_saved_accounts").toUtf8()).array();
    QCOMPARE(stored.size(), 3);
    const QJsonObject first = stored[0].toObject();
    QVERIFY(first.contains("avatarUrl") && first.value("avatarUrl").isNull());
    QVERIFY(first.value("sessionJson").isString());
    QCOMPARE(first.value("sessionJson").toString(),
             QStringLiteral("{\"access_token\":\"at-b@x.com\",\"refresh_token\":\"rt-b@x.com\"}"));

    const int before = m_store->writeAttempts;
    QCoro::waitFor(MultiAccountService::removeAccount("nobody@x.com"));
    QCOMPARE(m_store->writeAttempts, before + 1);  // written again, unchanged
    QCoro::waitFor(MultiAccountService::removeAccount("A@x.com"));
    QCOMPARE(QCoro::waitFor(MultiAccountService::getSavedAccounts()).size(), 2);
  }

  void damagedEntriesAreSkippedNotFatal_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("emails");
    const QString good =
        QStringLiteral("{\"email\":\"ok@x.com\",\"name\":\"Ok\",\"avatarUrl\":null,\"sessionJson\":null}");
    QTest::newRow("name missing") << "[" + good + ",{\"email\":\"bad@x.com\"}]" << QStringList{"ok@x.com"};
    QTest::newRow("name not text") << "[{\"email\":\"bad@x.com\",\"name\":5}," + good + "]" << QStringList{"ok@x.com"};
    QTest::newRow("element not object") << "[42," + good + "]" << QStringList{"ok@x.com"};
    QTest::newRow("valid json, not array") << "{\"email\":\"x\"}" << QStringList{};
    QTest::newRow("not json") << "[{broken" << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{};
  }

  void damagedEntriesAreSkippedNotFatal() {
    QFETCH(QString, stored);
    QFETCH(QStringList, emails);
    m_store->items.insert("secure_saved_accounts", stored);
    QStringList got;
    for (const auto& a : QCoro::waitFor(MultiAccountService::getSavedAccounts())) got << a.email;
    QCOMPARE(got, emails);
    // The next save keeps what could be read.
    QCoro::waitFor(MultiAccountService::saveAccount(account("new@x.com")));
    got.clear();
    for (const auto& a : QCoro::waitFor(MultiAccountService::getSavedAccounts())) got << a.email;
    QCOMPARE(got, emails + QStringList{"new@x.com"});
  }

  void writesRetryThenFail() {
    m_store->failWrites = 1;
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(MultiAccountService::saveAccount(account("a@x.com")));
    QVERIFY(clock.elapsed() >= 75);  // waited before the second attempt
    QCOMPARE(m_store->writeAttempts, 2);

    m_store->failWrites = 3;
    m_store->writeAttempts = 0;
    // The error is the last failure's.
    QCOMPARE(errorOf(MultiAccountService::saveAccount(account("b@x.com"))).value_or("no error"),
             QStringLiteral("gravação falhou 3"));
    QCOMPARE(m_store->writeAttempts, 3);
    const auto list = QCoro::waitFor(MultiAccountService::getSavedAccounts());
    QCOMPARE(list.size(), 1);  // the list from before the failed operation
  }

  void concurrentWritersDoNotLoseEachOther() {
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 12; ++i)
      tasks.push_back(MultiAccountService::saveAccount(account(QStringLiteral("u%1@x.com").arg(i))));
    tasks.push_back(MultiAccountService::removeAccount("u3@x.com"));
    for (auto& t : tasks) QCoro::waitFor(t);
    const auto list = QCoro::waitFor(MultiAccountService::getSavedAccounts());
    QCOMPARE(list.size(), 11);
    QCOMPARE(list.first().email, QStringLiteral("u0@x.com"));
    QCOMPARE(list.last().email, QStringLiteral("u11@x.com"));
  }

  void updateTokensTouchesOnlySavedAccounts() {
    QCoro::waitFor(MultiAccountService::saveAccount(account("a@x.com")));
    QVERIFY(QCoro::waitFor(MultiAccountService::updateTokens("a@x.com", "new-at", "new-rt")));
    QVERIFY(!QCoro::waitFor(MultiAccountService::updateTokens("other@x.com", "at", "rt")));
    const auto list = QCoro::waitFor(MultiAccountService::getSavedAccounts());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].sessionJson.value_or(""),
             QStringLiteral("{\"access_token\":\"new-at\",\"refresh_token\":\"new-rt\"}"));
  }

  // Many accounts with long tokens: every piece written stays within the Windows cap.
  void storedPiecesStayUnderTheCredentialCap() {
    auto inner = std::make_shared<FakeSecureStore>();
    MultiAccountService::setStore(std::make_shared<ChunkedSecureStore>(inner));
    QList<SavedAccount> expected;
    for (int i = 0; i < 15; ++i) {
      SavedAccount a =
          account(QStringLiteral("pessoa%1@empresa.com.br").arg(i), QStringLiteral("Pessoa Ção %1").arg(i));
      a.sessionJson = SavedAccount::sessionText(QString(1100, QChar('a' + i % 26)), QString(40, 'r'));
      QCoro::waitFor(MultiAccountService::saveAccount(a));
      expected.append(a);
    }
    QVERIFY(inner->largestPiece <= 2000);
    QCOMPARE(QCoro::waitFor(MultiAccountService::getSavedAccounts()), expected);
    // Shrinking the list leaves no stale parts behind.
    for (int i = 0; i < 14; ++i) QCoro::waitFor(MultiAccountService::removeAccount(expected[i].email));
    QCOMPARE(QCoro::waitFor(MultiAccountService::getSavedAccounts()).size(), 1);
    QCOMPARE(inner->items.size(), 1);
  }

  void chunkSplitKeepsCharactersWhole() {
    const QString text = QString::fromUtf8("ação😀").repeated(300);
    const QStringList parts = ChunkedSecureStore::split(text, 100);
    QCOMPARE(parts.join(QString()), text);
    for (const QString& p : parts) QVERIFY(p.toUtf8().size() <= 100);
  }

  // ---- gate ----

  void gateWithoutSessionShowsSignIn() {
    shelltest::loadFonts();
    AuthStateTracker tracker;
    Profiles profiles;
    AuthGate gate(false, &tracker, profiles.reader());
    QCOMPARE(gate.currentKey(), QStringLiteral("login"));
    QCOMPARE(profiles.reads, 0);
  }

  void gateFollowsSignInsAndProfiles_data() {
    QTest::addColumn<QVariant>("row");  // invalid: no row; else onboarding_completed
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("onboarded") << QVariant(true) << false << "main_u1";
    QTest::newRow("not onboarded") << QVariant(false) << false << "onboard_u1";
    QTest::newRow("no profile row") << QVariant() << false << "onboard_u1";
    QTest::newRow("read fails: retry, not the wizard") << QVariant(true) << true << "retry_u1";
  }

  void gateFollowsSignInsAndProfiles() {
    QFETCH(QVariant, row);
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    AuthStateTracker tracker;
    Profiles profiles;
    if (row.isValid()) profiles.rows.insert("u1", row.toBool());
    if (fails) profiles.failing.insert("u1");
    AuthGate gate(false, &tracker, profiles.reader());
    tracker.report(AuthChange::SignedIn, session("u1", "a@x.com"));
    QCOMPARE(gate.currentKey(), QStringLiteral("spinner"));
    QTRY_COMPARE(gate.currentKey(), expected);
    if (fails) {
      // The retry page reads again; a successful read shows the main layout.
      profiles.failing.clear();
      auto* retry = gate.currentPage()->findChildren<QAbstractButton*>().last();
      QCOMPARE(retry->text(), QStringLiteral("Tentar novamente"));
      retry->click();
      QTRY_COMPARE(gate.currentKey(), QStringLiteral("main_u1"));
    }
  }

  void gateRulesAcrossEvents() {
    AuthStateTracker tracker;
    Profiles profiles;
    profiles.rows.insert("u1", true);
    profiles.rows.insert("u2", false);
    AuthGate gate(false, &tracker, profiles.reader());
    tracker.report(AuthChange::SignedIn, session("u1", "a@x.com"));
    QTRY_COMPARE(gate.currentKey(), QStringLiteral("main_u1"));
    QWidget* mainPage = gate.currentPage();

    // A token refresh of the same user changes nothing.
    tracker.report(AuthChange::TokenRefreshed, session("u1", "a@x.com", "rt2"));
    QCOMPARE(gate.currentPage(), mainPage);
    QCOMPARE(profiles.reads, 1);

    // Another user without a sign-out: read again, a page for that user.
    tracker.report(AuthChange::TokenRefreshed, session("u2", "b@x.com"));
    QTRY_COMPARE(gate.currentKey(), QStringLiteral("onboard_u2"));
    QCOMPARE(profiles.reads, 2);

    // Signed out: the sign-in screen; signing in again reads the status again.
    tracker.report(AuthChange::SignedOut, AuthSession());
    QCOMPARE(gate.currentKey(), QStringLiteral("login"));
    tracker.report(AuthChange::SignedIn, session("u2", "b@x.com"));
    QTRY_COMPARE(gate.currentKey(), QStringLiteral("onboard_u2"));
    QCOMPARE(profiles.reads, 3);

    // The wizard's finished callback shows the main layout.
    gate.onOnboardingFinished("u2");
    QCOMPARE(gate.currentKey(), QStringLiteral("main_u2"));

    // A backend recovery event shows the password update; other sessions are adopted
    // silently until the user is updated.
    tracker.report(AuthChange::PasswordRecovery, session("u2", "b@x.com"));
    QCOMPARE(gate.currentKey(), QStringLiteral("recovery"));
    tracker.report(AuthChange::SignedIn, session("u1", "a@x.com"));
    QCOMPARE(gate.currentKey(), QStringLiteral("recovery"));
    tracker.report(AuthChange::UserUpdated, session("u1", "a@x.com"));
    QTRY_COMPARE(gate.currentKey(), QStringLiteral("main_u1"));
  }

  void recoveryOnlyOnTheBackendsRecoveryEvent() {
    Profiles profiles;
    profiles.rows.insert("u1", true);
    {
      // A launch address saying "type=recovery" while the client restored an ordinary
      // session: no password update for whoever happens to be signed in.
      AuthStateTracker tracker;
      tracker.report(AuthChange::InitialSession, session("u1", "a@x.com"));
      AuthGate gate(true, &tracker, profiles.reader());
      QTRY_COMPARE(gate.currentKey(), QStringLiteral("main_u1"));
    }
    {
      AuthStateTracker tracker;
      tracker.report(AuthChange::PasswordRecovery, session("u1", "a@x.com"));
      AuthGate gate(true, &tracker, profiles.reader());
      QCOMPARE(gate.currentKey(), QStringLiteral("recovery"));
    }
  }
};

QTEST_MAIN(AccountsGateTest)
#include "accounts_gate_test.moc"
