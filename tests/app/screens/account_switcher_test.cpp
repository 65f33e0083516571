// The account switcher over the application against localbase: switching without a password,
// a revoked session, a failing or silent token server of the test's own (reached through a
// backend client of its own), signing out, removing a row and adding another account. Saved
// accounts live in memory.
#include <QJsonDocument>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "app_under_test.h"
#include "fake_secure_store.h"
#include "local_http_server.h"
#include "screens/account_switcher_dialog.h"
#include "screens/account_switcher_state.h"
#include "screens/login_screen.h"
#include "services/account/account_switch_service.h"
#include "services/account/auth_session_internal.h"
#include "services/account/multi_account_service.h"
#include "services/account/saved_accounts_service.h"
#include "shell_test_support.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using apptest::AppUnderTest;
using apptest::env;
using apptest::type;

namespace {

struct Person {
  QString email, name, id;
};

QString refreshTokenOf(const SavedAccount& account) {
  return QJsonDocument::fromJson(account.sessionJson.value_or(QString()).toUtf8())
      .object()
      .value("refresh_token")
      .toString();
}

const QByteArray kTokenPath = "/auth/v1/token?grant_type=refresh_token";

}  // namespace

class AccountSwitcherTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_url, m_anon;
  QNetworkAccessManager m_network;
  apptest::ServiceCalls m_service;
  std::shared_ptr<FakeSecureStore> m_store;
  Person m_ana, m_bia;
  const QString m_password = QStringLiteral("Senha#Forte1");
  std::unique_ptr<AppUnderTest> m_app;
  std::unique_ptr<supabase::Client> m_serverClient;

  QList<SavedAccount> saved() { return QCoro::waitFor(MultiAccountService::getSavedAccounts()); }

  SavedAccount savedOf(const QString& email) {
    for (const SavedAccount& a : saved())
      if (a.email == email) return a;
    return {};
  }

  // Signs `person` in on the app's client and saves the account, as the sign-in does.
  void signIn(const Person& person) {
    const supabase::Session s = QCoro::waitFor(m_app->client->auth().signInWithPassword(person.email, m_password));
    QCoro::waitFor(m_app->services->savedAccounts()->rememberSignIn(toAuthSession(s)));
  }

  AccountSwitcherDialog* openSwitcher(AccountSwitcherState* state = nullptr) {
    AccountSwitcherDialog* dialog =
        state ? AccountSwitcherDialog::open(m_app->app, state)
              : AccountSwitcherDialog::open(m_app->app, m_app->services, m_ana.email, QStringLiteral("Ana Souza Lima"));
    if (!QTest::qWaitFor([dialog] { return dialog && !dialog->state()->loading(); }, 5000)) return nullptr;
    shelltest::flushLayouts();  // the rows laid out and the scroll bar settled
    return dialog;
  }

  // A state whose refresh goes to the test's own server, through a client aimed at it.
  AccountSwitcherState* stateAgainst(const LocalHttpServer& server, int timeoutMs = 15000) {
    supabase::ClientOptions options;
    options.persistSession = false;
    options.autoRefreshToken = false;
    options.detectSessionInUrl = false;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    m_serverClient = std::make_unique<supabase::Client>(QUrl(server.url(QString())), m_anon, options);
    auto* switcher = new AccountSwitchService(m_serverClient.get(), m_app->services->savedAccounts());
    return new AccountSwitcherState(m_app->services->savedAccounts(), switcher, m_ana.email,
                                    QStringLiteral("Ana Souza Lima"));
  }

  SwitcherRow* rowOf(AccountSwitcherDialog* dialog, const QString& email) {
    for (SwitcherRow* row : dialog->accountRows())
      if (row->findChild<QLabel*>("accountEmail")->text() == email) return row;
    return nullptr;
  }

  QString alertText() {
    auto* alert = m_app->app->findChild<AppDialog*>("switchErrorAlert");
    return alert ? alert->findChild<QLabel*>("switchErrorText")->text() : QString();
  }

  Person createPerson(const char* prefix, const QString& name) {
    Person p;
    p.email = QStringLiteral("%1.%2@exemplo.com.br")
                  .arg(QLatin1String(prefix))
                  .arg(QRandomGenerator::global()->generate(), 0, 16);
    p.name = name;
    supabase::Client client{QUrl(m_url), m_anon};
    const auto response = QCoro::waitFor(client.auth().signUp(p.email, m_password, QJsonObject{{"full_name", name}}));
    p.id = response.user.id;
    return p;
  }

 private slots:
  void initTestCase() {
    for (const char* name : {"LOCALBASE_URL", "LOCALBASE_ANON_KEY", "LOCALBASE_SERVICE_ROLE_KEY"})
      if (qgetenv(name).isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 is not set: run through scripts/test").arg(QLatin1String(name))));
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_url = env("LOCALBASE_URL");
    m_anon = env("LOCALBASE_ANON_KEY");
    m_service = apptest::ServiceCalls{m_url, env("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
  }

  // Two onboarded users saved on this computer, Bia first; Ana signed in.
  void init() {
    m_store = std::make_shared<FakeSecureStore>();
    MultiAccountService::setStore(m_store);
    m_ana = createPerson("ana", "Ana Souza Lima");
    m_bia = createPerson("bia", "Beatriz Reis");
    QVERIFY(m_service.setOnboarded(m_ana.id, true));
    QVERIFY(m_service.setOnboarded(m_bia.id, true));
    const bool dark = QByteArray(QTest::currentDataTag()).contains("dark");
    m_app = std::make_unique<AppUnderTest>(m_url, m_anon, QSize(1280, 720), dark, m_dir.filePath("prefs.ini"));
    signIn(m_bia);
    signIn(m_ana);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->gateKey(), "main_" + m_ana.id, 10000);
    QTRY_COMPARE(saved().size(), 2);
  }

  void cleanup() {
    m_app.reset();
    m_serverClient.reset();
  }

  void switchWithoutPassword_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void switchWithoutPassword() {
    AccountSwitcherDialog* dialog = openSwitcher();
    QVERIFY(dialog);
    QCOMPARE(dialog->accountRows().size(), 2);
    QCOMPARE(rowOf(dialog, m_bia.email), dialog->accountRows().first());  // stored order
    QVERIFY(rowOf(dialog, m_ana.email)->isCurrent());
    QVERIFY(rowOf(dialog, m_ana.email)->findChild<QWidget*>("currentCheck"));
    QVERIFY(!rowOf(dialog, m_ana.email)->findChild<QWidget*>("removeAccountButton"));
    QCOMPARE(rowOf(dialog, m_bia.email)->findChild<QWidget*>("removeAccountButton")->toolTip(),
             QStringLiteral("Remover conta do dispositivo"));
    QCOMPARE(dialog->signOutRow()->findChild<QLabel*>("rowLabel")->text(), QStringLiteral("Sair de Ana"));
    QVERIFY(dialog->width() == AccountSwitcherDialog::kWidth);
    QVERIFY(dialog->height() <= m_app->app->height() * 0.8);
    QVERIFY(
        shelltest::saveShot(m_app->window.get(), QStringLiteral("account_switcher_%1").arg(QTest::currentDataTag())));

    QPointer<AccountSwitcherDialog> guard(dialog);
    QTest::mouseClick(rowOf(dialog, m_bia.email), Qt::LeftButton);
    QVERIFY(dialog->busyLayer()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->gateKey(), "main_" + m_bia.id, 10000);
    const auto list = saved();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).email, m_ana.email);  // the account left, kept switchable
    QCOMPARE(list.at(1).email, m_bia.email);  // then the target
    QTRY_COMPARE(refreshTokenOf(savedOf(m_bia.email)), m_app->client->auth().session()->refreshToken);
    QVERIFY(!refreshTokenOf(savedOf(m_ana.email)).isEmpty());
  }

  // Tapping the signed-in account closes the dialog and asks nothing.
  void tapCurrentCloses() {
    LocalHttpServer server;
    AccountSwitcherDialog* dialog = openSwitcher(stateAgainst(server));
    QPointer<AccountSwitcherDialog> guard(dialog);
    QTest::mouseClick(rowOf(dialog, m_ana.email), Qt::LeftButton);
    QTRY_VERIFY(!guard);
    QCOMPARE(server.hits(kTokenPath), 0);
    QCOMPARE(m_app->gateKey(), "main_" + m_ana.id);
  }

  // A refresh token the server revoked: the stored session goes, the expired-session alert,
  // then the snack bar on the next tap.
  void revokedSession() {
    {
      supabase::Client other{QUrl(m_url), m_anon};
      QCoro::waitFor(other.auth().signInWithPassword(m_bia.email, m_password));
      QCoro::waitFor(other.auth().signOut(supabase::SignOutScope::Global));  // revokes every session of Bia
    }
    AccountSwitcherDialog* dialog = openSwitcher();
    QTest::mouseClick(rowOf(dialog, m_bia.email), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alertText().isEmpty(), 10000);
    QCOMPARE(alertText(), "Erro ao trocar conta: Exception: Sessão de " + m_bia.email +
                              " expirada.\nFaça logout e login novamente nessa conta para reativar a troca rápida.");
    QVERIFY(!savedOf(m_bia.email).sessionJson);
    QVERIFY(!dialog->state()->busy());
    QCOMPARE(m_app->gateKey(), "main_" + m_ana.id);  // still Ana
    QVERIFY(shelltest::saveShot(m_app->window.get(), "account_switcher_expired_alert"));
    QTest::mouseClick(m_app->app->findChild<AppDialog*>("switchErrorAlert")->findChild<AppButton*>(), Qt::LeftButton);
    QTRY_VERIFY(alertText().isEmpty());

    // The dialog read its list before the failure; opened again, the row has no session.
    QPointer<AccountSwitcherDialog> first(dialog);
    dialog->done(0);
    QTRY_VERIFY(!first);
    dialog = openSwitcher();
    QTest::mouseClick(rowOf(dialog, m_bia.email), Qt::LeftButton);
    QTRY_VERIFY(SnackBar::current(m_app->app));
    QCOMPARE(SnackBar::current(m_app->app)->text(), AccountSwitcherState::noSessionMessage());
    QCOMPARE(SnackBar::current(m_app->app)->durationMs(), 5000);
    QVERIFY(SnackBar::current(m_app->app)->text().contains("\"Entrar em outra conta\""));
    QVERIFY(!SnackBar::current(m_app->app)->text().contains("navegador"));
    QVERIFY(!dialog->state()->busy());
  }

  // A server error keeps the stored session and quotes the server's message, cut and without
  // tokens.
  void serverErrorQuotesBody() {
    const QByteArray jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJlLXNpZ25hdHVyZQ";
    const QString biaToken = refreshTokenOf(savedOf(m_bia.email));
    const QByteArray body = "{\"error\":\"boom " + jwt + " echo " + biaToken.toUtf8() + " " + QByteArray(400, 'x') +
                            "\",\"refresh_token\":\"" + biaToken.toUtf8() + "\"}";
    LocalHttpServer server;
    server.route(kTokenPath, {500, body});
    AccountSwitcherDialog* dialog = openSwitcher(stateAgainst(server));
    QTest::mouseClick(rowOf(dialog, m_bia.email), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alertText().isEmpty(), 10000);
    const QString prefix = "Erro ao trocar conta: Exception: HTTP 500 ao refreshar " + m_bia.email + ": ";
    QVERIFY2(alertText().startsWith(prefix + "boom [removido] echo [removido] xxx"), qPrintable(alertText()));
    const QString quoted = alertText().mid(prefix.size());
    QCOMPARE(quoted.size(), AccountSwitchService::kQuotedBodyLimit + 1);  // cut, with an ellipsis
    QVERIFY(!quoted.contains(QString::fromLatin1(jwt)));
    QVERIFY(!quoted.contains(biaToken));
    QVERIFY(!alertText().contains("refresh_token\""));  // the request is never shown
    QCOMPARE(server.hits(kTokenPath), 1);
    QCOMPARE(refreshTokenOf(savedOf(m_bia.email)), biaToken);  // kept for another try
    QCOMPARE(m_app->gateKey(), "main_" + m_ana.id);
  }

  // A server that never answers ends in the time-out alert; the dialog is usable again.
  void silentServerTimesOut() {
    LocalHttpServer server;
    server.route(kTokenPath, {200, {}, true});
    AccountSwitcherDialog* dialog = openSwitcher(stateAgainst(server, 400));
    QTest::mouseClick(rowOf(dialog, m_bia.email), Qt::LeftButton);
    QVERIFY(dialog->state()->busy());
    QVERIFY(!dialog->closeButton()->isEnabled());
    // The busy layer takes the clicks: a second row tap and the sign-out do nothing.
    QTest::mouseClick(dialog->busyLayer(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alertText().isEmpty(), 5000);
    QCOMPARE(alertText(),
             QStringLiteral("Erro ao trocar conta: O servidor não respondeu a tempo. Verifique sua conexão "
                            "e tente novamente."));
    QVERIFY(!dialog->state()->busy());
    QVERIFY(!dialog->busyLayer()->isVisible());
    QVERIFY(dialog->closeButton()->isEnabled());
    QCOMPARE(server.hits(kTokenPath), 1);
    QVERIFY(savedOf(m_bia.email).sessionJson);
  }

  void signOutForgetsAccount() {
    AccountSwitcherDialog* dialog = openSwitcher();
    QPointer<AccountSwitcherDialog> guard(dialog);
    QTest::mouseClick(dialog->signOutRow(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->gateKey(), QStringLiteral("login"), 10000);
    QCOMPARE(m_app->app->navigator()->depth(), 1);
    QVERIFY(!m_app->client->auth().session());
    const auto list = saved();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().email, m_bia.email);
  }

  // Forgetting fails after the sign-out: the dialog closes anyway and the sign-in shows.
  void signOutWithFailingStore() {
    AccountSwitcherDialog* dialog = openSwitcher();
    QPointer<AccountSwitcherDialog> guard(dialog);
    MultiAccountService::setRetryDelayMs(1);
    m_store->failWrites = 1000;
    QTest::mouseClick(dialog->signOutRow(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->gateKey(), QStringLiteral("login"), 10000);
    m_store->failWrites = 0;
    MultiAccountService::setRetryDelayMs(80);
  }

  // The credential store cannot be read: the list says why instead of spinning, and "Sair"
  // still signs out, by keyboard alone.
  void unreadableStoreStillSignsOutByKeyboard() {
    m_store->failReads = true;
    AccountSwitcherDialog* dialog = openSwitcher();
    QVERIFY(dialog);
    QPointer<AccountSwitcherDialog> guard(dialog);
    // The read waits for the saved-accounts lock before it fails.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChild<QWidget*>("switcherLoading"), 10000);
    auto* error = dialog->findChild<QLabel*>("switcherLoadError");
    QTRY_VERIFY(error && error->isVisible());
    QVERIFY2(error->text().contains("armazenamento seguro"), qPrintable(error->text()));
    QVERIFY(dialog->accountRows().isEmpty());
    QVERIFY(shelltest::saveShot(dialog, "account_switcher_store_unreadable"));
    QVERIFY(dialog->signOutRow()->isVisible() && dialog->signOutRow()->isEnabled());
    dialog->signOutRow()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(dialog->signOutRow()->hasFocus());
    QTest::keyClick(dialog->signOutRow(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->gateKey(), QStringLiteral("login"), 10000);
    QVERIFY(!m_app->client->auth().session());
    m_store->failReads = false;
  }

  void removeRowAsksNothing() {
    AccountSwitcherDialog* dialog = openSwitcher();
    const QString accessBefore = m_app->client->auth().session()->accessToken;
    QTest::mouseClick(rowOf(dialog, m_bia.email)->findChild<QAbstractButton*>("removeAccountButton"), Qt::LeftButton);
    QTRY_COMPARE(dialog->accountRows().size(), 1);
    QVERIFY(!m_app->app->findChild<AppDialog*>("switchErrorAlert"));
    QCOMPARE(m_app->app->findChildren<ModalHost*>().size(), 1);  // no confirmation asked
    QCOMPARE(saved().size(), 1);
    QCOMPARE(saved().first().email, m_ana.email);
    QCOMPARE(m_app->client->auth().session()->accessToken, accessBefore);
    QCOMPARE(m_app->gateKey(), "main_" + m_ana.id);
  }

  void addAnotherAccount() {
    // A user without a workspace has the creation page over the gate: count from what is there.
    const int depth = m_app->app->navigator()->depth();
    AccountSwitcherDialog* dialog = openSwitcher();
    QPointer<AccountSwitcherDialog> guard(dialog);
    QTest::mouseClick(dialog->addAccountRow(), Qt::LeftButton);
    QTRY_VERIFY(!guard);
    QTRY_VERIFY(qobject_cast<LoginScreen*>(m_app->top()));
    QCOMPARE(m_app->app->navigator()->depth(), depth + 1);
    QCOMPARE(saved().last().email, m_ana.email);  // the account left stays switchable
  }

  // An account made from the switcher: the sign-up ends in it, signed in, the page that made it
  // gone, and every account of this computer kept; a second press while the first is under way
  // signs nobody up twice.
  void signUpAnotherAccount() {
    AccountSwitcherDialog* dialog = openSwitcher();
    QVERIFY(dialog);
    QPointer<AccountSwitcherDialog> guard(dialog);
    QTest::mouseClick(dialog->addAccountRow(), Qt::LeftButton);
    QTRY_VERIFY(!guard);
    LoginScreen* login = nullptr;
    QTRY_VERIFY((login = qobject_cast<LoginScreen*>(m_app->top())));
    login->switchToSignUp();
    SignUpForm* form = nullptr;
    QTRY_VERIFY((form = login->findChild<SignUpForm*>()) && form->isVisible());
    const QString email =
        QStringLiteral("caio.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
    type(form->emailField(), email);
    type(form->passwordField(), m_password);
    type(form->confirmField(), m_password);
    QTest::mouseClick(form->termsBox(), Qt::LeftButton);
    QPointer<SignUpForm> formGuard(form);
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    if (formGuard && formGuard->isVisible()) QTest::mouseClick(formGuard->signUpButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_app->client->auth().user() && m_app->client->auth().user()->email == email, 10000);
    // The page that made the account leaves as the sign-in's does.
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<LoginScreen*>(m_app->top()), 5000);
    QVERIFY(m_app->gateKey() != "main_" + m_ana.id);
    QStringList emails;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          emails.clear();
          for (const SavedAccount& a : saved()) emails << a.email;
          return emails.size() == 3;
        }(),
        5000);
    QVERIFY2(emails.contains(m_ana.email) && emails.contains(m_bia.email) && emails.contains(email),
             qPrintable(emails.join(u", ")));
    QVERIFY(!refreshTokenOf(savedOf(m_ana.email)).isEmpty());
    QCOMPARE(refreshTokenOf(savedOf(email)), m_app->client->auth().session()->refreshToken);
    if (SnackBar* snack = SnackBar::current(m_app->app))
      QVERIFY2(!snack->text().contains(QStringLiteral("já está cadastrado")), qPrintable(snack->text()));
  }

  // The sign-out row names the first word of the full name as the layout has it.
  void signOutLabel_data() {
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("label");
    QTest::newRow("full name") << "Ana Souza"
                               << "Sair de Ana";
    QTest::newRow("empty") << ""
                           << "Sair de ";
    QTest::newRow("still loading") << "Carregando..."
                                   << "Sair de Carregando...";
  }

  void signOutLabel() {
    QFETCH(QString, fullName);
    QFETCH(QString, label);
    AccountSwitcherState state(nullptr, nullptr, QString(), fullName);
    QCOMPARE(state.signOutLabel(), label);
  }
};

QTEST_MAIN(AccountSwitcherTest)
#include "account_switcher_test.moc"
