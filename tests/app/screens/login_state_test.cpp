// The sign-in page's state without its widgets, against localbase: a sign-in records the
// account on this computer even when the page has gone, failures come back as the forms'
// texts, and a sign-up waiting for its mail says where the mail went.
#include <QSignalSpy>
#include <QtTest>

#include "backend_fixture.h"
#include "fake_secure_store.h"
#include "screens/login_state.h"
#include "services/app_services.h"
#include "services/account/auth_service.h"
#include "services/account/auth_state.h"
#include "services/account/multi_account_service.h"
#include "services/account/saved_accounts_service.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

// Has to be the password that the fixture's signUp() gives its accounts, as the tests sign in to
// those accounts with it.
const QString kPassword = QStringLiteral("Senha-Forte-123");

// The services of a signed-out window over a client of its own.
struct Services {
  // Declared before `services` and therefore destroyed after it, because the services work with a
  // plain pointer to this client. The tracker is created with the client as its parent.
  std::unique_ptr<supabase::Client> client;
  AuthStateTracker* tracker = nullptr;
  std::unique_ptr<AppServices> services;

  explicit Services(const Backend& backend) : client(newClient(backend)) {
    tracker = new AuthStateTracker(&client->auth(), client.get());
    // The client has finished initialising before the services receive it, so no test starts on a
    // client that is still loading its session.
    await(client->initialize());
    services = std::make_unique<AppServices>();
    services->setBackend(client.get(), tracker);
  }
};

QStringList savedEmails() {
  QStringList out;
  for (const SavedAccount& a : await(MultiAccountService::getSavedAccounts())) out << a.email;
  return out;
}

}  // namespace

class LoginStateTest : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSecureStore> m_store;

 private slots:
  // Runs before every test and every data row. The store is set on the class and not on an object,
  // so without a new one the accounts saved by one row would show up in the next. The short delay
  // keeps retries from slowing the refusing-store row.
  void init() {
    m_store = std::make_shared<FakeSecureStore>();
    MultiAccountService::setStore(m_store);
    MultiAccountService::setRetryDelayMs(1);
  }

  void signInResults_data() {
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("failingWrites");
    QTest::addColumn<bool>("stateGoneMidway");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("failure");
    // The results travel as int because a test column needs a type known to the meta-object
    // system.
    const int saved = int(LoginState::SignInResult::Saved);
    QTest::newRow("saved") << true << 0 << false << saved << QString();
    // The gate replaces the page as soon as the client holds the session.
    QTest::newRow("saved after the page went") << true << 0 << true << saved << QString();
    QTest::newRow("store refuses") << true << 1000 << false << int(LoginState::SignInResult::SavedNowhere)
                                   << QString();
    QTest::newRow("wrong password") << false << 0 << false << int(LoginState::SignInResult::Refused)
                                    << QStringLiteral("E-mail ou senha incorretos.");
  }

  void signInResults() {
    QFETCH(bool, rightPassword);
    QFETCH(int, failingWrites);
    QFETCH(bool, stateGoneMidway);
    QFETCH(int, result);
    QFETCH(QString, failure);
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    Services window(*backend);
    m_store->failWrites = failingWrites;

    auto* state = new LoginState(window.services->auth(), window.services->savedAccounts());
    // Turns null when the state is deleted midway, which tells the end of the test whether there
    // is still an object to look at.
    QPointer<LoginState> alive(state);
    QSignalSpy failed(state, &LoginState::failed);
    QList<bool> busySeen;
    connect(state, &LoginState::changed, state, [state, &busySeen] { busySeen << state->busy(); });
    const QString password = rightPassword ? kPassword : QStringLiteral("Errada-123");
    // The task starts running at the call and returns at its first suspension, which is why busy()
    // is already true on the next line without any event processing.
    QCoro::Task<LoginState::SignInResult> task = state->signIn(user.email, password);
    QVERIFY(state->busy());
    if (stateGoneMidway) {
      // Once the client holds the session, the state is deleted while its task is still
      // unfinished. The task is awaited all the same and must still save the account.
      QTRY_VERIFY(window.client->auth().session().has_value());
      delete state;
    }
    QCOMPARE(int(await(std::move(task))), result);

    // The session depends on the password alone: when the store refuses, the user is signed in
    // though the account is saved nowhere.
    QCOMPARE(window.client->auth().session().has_value(), rightPassword);
    QCOMPARE(savedEmails().contains(user.email), result == int(LoginState::SignInResult::Saved));
    if (!alive) return;
    QVERIFY(!state->busy());
    QCOMPARE(busySeen.first(), true);
    QCOMPARE(busySeen.last(), false);
    // Only the wrong password is reported through failed(). SavedNowhere comes back as a result
    // without any message, hence its empty failure column and a count of 0.
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) QCOMPARE(failed.first().first().toString(), failure);
    delete state;
  }

  // A second request while one runs is not sent.
  void secondSignInWhileBusy() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    Services window(*backend);
    LoginState state(window.services->auth(), window.services->savedAccounts());
    QCoro::Task<LoginState::SignInResult> first = state.signIn(user.email, kPassword);
    // The second call is made while the first is suspended and comes back as Refused without
    // disturbing it; the first is awaited afterwards and still ends in Saved.
    QCOMPARE(int(await(state.signIn(user.email, kPassword))), int(LoginState::SignInResult::Refused));
    QCOMPARE(int(await(std::move(first))), int(LoginState::SignInResult::Saved));
  }

  void signUpRecordsTheTermsAccepted() {
    SYNC_REQUIRE_BACKEND(backend);
    Services window(*backend);
    LoginState state(window.services->auth(), window.services->savedAccounts());
    const QString email =
        QStringLiteral("novo-%1@example.com").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(12));
    // Blanks are put around the address on purpose: the account has to be created under the
    // trimmed one, which the comparison with `email` below confirms.
    await(state.submitSignUp(QStringLiteral("  ") + email + QStringLiteral(" "), kPassword));
    QVERIFY(!state.busy());
    // This localbase confirms at once: the gate takes over, nothing waits for a mail.
    QVERIFY(!state.awaitingConfirmation());
    const auto user = window.client->auth().user();
    QVERIFY(user);
    QCOMPARE(user->email, email);
    QCOMPARE(user->userMetadata.value("terms_accepted_version").toString(), LoginState::kTermsVersion);
    const QDateTime accepted =
        QDateTime::fromString(user->userMetadata.value("terms_accepted_at").toString(), Qt::ISODateWithMs);
    QVERIFY(accepted.isValid());
    // Allows ten minutes in either direction, so the check holds even if the two times come from
    // slightly different clocks.
    QVERIFY(qAbs(accepted.secsTo(QDateTime::currentDateTimeUtc())) < 600);

    // The same address again is refused with the form's text.
    QSignalSpy failed(&state, &LoginState::failed);
    await(state.submitSignUp(email, kPassword));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Este e-mail já está cadastrado."));
    QVERIFY(!state.busy());
  }

  // Outside a window with services the forms still say something instead of hanging busy.
  void withoutServices() {
    LoginState state(nullptr, nullptr);
    QSignalSpy failed(&state, &LoginState::failed);
    QCOMPARE(int(await(state.signIn(QStringLiteral("a@b.com"), kPassword))), int(LoginState::SignInResult::Refused));
    await(state.submitSignUp(QStringLiteral("a@b.com"), kPassword));
    // One failure from each of the two calls: without services neither stays silent, and both give
    // the same general text.
    QCOMPARE(failed.size(), 2);
    for (const QList<QVariant>& args : failed) QCOMPARE(args.first().toString(), QStringLiteral("Erro inesperado. Tente novamente."));
    QVERIFY(!state.busy());
  }
};

// Starts a core application without a GUI: the tasks and signals need an event loop, but no widget
// is created here.
QTEST_GUILESS_MAIN(LoginStateTest)
#include "login_state_test.moc"
