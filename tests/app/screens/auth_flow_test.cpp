// Sign-up, e-mail confirmation, sign-in and the gate, offscreen against a localbase of this
// test's own with e-mail confirmation on; saved accounts in the real credential store.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroNetworkReply>

#include "app_under_test.h"
#include "fake_secure_store.h"
#include "screens/auth_gate.h"
#include "screens/login_screen.h"
#include "screens/app_root.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/account/multi_account_service.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "supabase/client.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using apptest::AppUnderTest;
using apptest::env;
using apptest::type;

// Opens complete application windows against a server that the class starts for itself, and
// follows what the gate, the forms and the snack bar show. initTestCase() starts the server,
// probes it, sets the account store and picks the address and password that most tests share. The
// tests depend on their order: signUpConfirmSignIn() creates, confirms and onboards the account
// that signInWithFailedSave() later signs in with. Answers from the server arrive through the
// event loop, so results are polled with the QTRY macros, while refusals made by the forms alone
// are read straight after the click.
class AuthFlowTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Declared after m_dir, so it is destroyed before the directory it was started in.
  apptest::OwnLocalbase m_server;
  // Calls made with the service role key, for what a signed-in user's window does not offer here:
  // reading sent mails and marking a profile as onboarded.
  apptest::ServiceCalls m_service;
  QString m_url, m_anon;
  // One preferences file for all windows, so a setting written in one test is there for the next.
  QString m_prefs;
  QNetworkAccessManager m_network;
  QString m_email, m_password;

  QJsonArray outbox(const QString& email) { return m_service.outbox(email); }

  // Each call builds a new window on the class's own server. The default size gives the wide
  // layout, and the window lives as long as the returned pointer.
  std::unique_ptr<AppUnderTest> open(QSize size = QSize(1280, 720), bool dark = false) {
    return std::make_unique<AppUnderTest>(m_url, m_anon, size, dark, m_prefs);
  }

 private slots:
  void initTestCase() {
    // Checked before anything else because the server and the tests read these variables later.
    // The first one missing is named, and the failure keeps QtTest from running the tests.
    for (const char* name : {"LOCALBASE_URL", "LOCALBASE_ANON_KEY", "LOCALBASE_SERVICE_ROLE_KEY", "LOCALBASE_BIN",
                             "LOCALBASE_DB", "LOCALBASE_JWT_SECRET"})
      if (qgetenv(name).isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 is not set: run through scripts/test").arg(QLatin1String(name))));
    // Fonts and assets are set before the first window exists, so that the screenshots draw with
    // them.
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_prefs = m_dir.filePath("prefs.ini");

    // A server of our own over the same database, with sign-up confirmation by e-mail.
    const QString problem = m_server.start(m_dir.path(), {{"LOCALBASE_EMAIL_CONFIRM", "1"}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_url = m_server.url;
    m_anon = env("LOCALBASE_ANON_KEY");
    m_service = apptest::ServiceCalls{m_url, env("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
    {
      // A server that does not answer at all has no status, which toInt() reads as 0, so it leads
      // to the skip just as a wrong status does. A skip in initTestCase() skips the whole class.
      QNetworkRequest health(QUrl(m_url + "/auth/v1/settings"));
      health.setRawHeader("apikey", m_anon.toUtf8());
      std::unique_ptr<QNetworkReply> reply(m_network.get(health));
      // Turns the event loop until the reply is finished, which lets this slot stay an ordinary
      // function.
      QCoro::waitFor(qCoro(reply.get()).waitForFinished());
      // TODO: drop once localbase's auth API has landed everywhere this runs.
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        QSKIP("this localbase has no auth API (GET /auth/v1/settings does not answer 200)");
    }

    // Saved accounts in memory: the system's store behind the host's channel has tests of its
    // own (app_services_secure_store, host_plugins).
    MultiAccountService::setStore(std::make_shared<FakeSecureStore>());
    // The database outlives the run, so the address gets a random hexadecimal suffix; a fixed one
    // could already be registered from an earlier run.
    m_email = QStringLiteral("ana.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
    m_password = QStringLiteral("Senha#Forte1");
  }

  // An empty string in an error column means that the field must show no error.
  void signInValidation_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("passwordError");
    QTest::newRow("both empty") << ""
                                << ""
                                << "Informe seu e-mail."
                                << "Informe sua senha.";
    // Spaces alone count as no address, so the message is the one for an empty field and not the
    // one for an invalid address.
    QTest::newRow("blank e-mail") << "   "
                                  << "x"
                                  << "Informe seu e-mail."
                                  << "";
    QTest::newRow("no at sign") << "ana.exemplo.com"
                                << "x"
                                << "E-mail inválido."
                                << "";
    // Only the at sign is asked for here. The password is left empty so that the form still
    // refuses and this row, too, stays away from the backend.
    QTest::newRow("any text with at passes") << "a@b"
                                             << ""
                                             << ""
                                             << "Informe sua senha.";
  }

  void signInValidation() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, emailError);
    QFETCH(QString, passwordError);
    auto app = open();
    QTRY_VERIFY(app->loginForm());
    LoginForm* form = app->loginForm();
    type(form->emailField(), email);
    type(form->passwordField(), password);
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    QCOMPARE(form->emailField()->errorText(), emailError);
    QCOMPARE(form->passwordField()->errorText(), passwordError);
    // Read directly after the click, without a turn of the event loop. wrongPassword() checks the
    // opposite at the same moment: a form that has sent its request is busy.
    QVERIFY(!form->isBusy());  // refused before any backend call
  }

  void signUpValidation() {
    auto app = open();
    QTRY_VERIFY(app->loginForm());
    app->login()->switchToSignUp();
    QTRY_VERIFY(app->signUpForm());
    SignUpForm* form = app->signUpForm();
    // An address of its own, not m_email, so that the empty outbox at the end speaks for this form
    // alone.
    const QString email =
        QStringLiteral("recusado.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
    type(form->emailField(), email);
    // Eight lower-case letters fail on the missing capital. The confirmation differs only by a
    // trailing space, which shows that passwords are compared without trimming.
    type(form->passwordField(), "abcdefgh");
    type(form->confirmField(), "abcdefgh ");
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    QCOMPARE(form->passwordField()->errorText(), QStringLiteral("Inclua ao menos uma letra maiúscula."));
    QCOMPARE(form->confirmField()->errorText(), QStringLiteral("As senhas não correspondem."));
    QVERIFY(form->termsError()->isVisible());
    QCOMPARE(form->termsError()->text(), QStringLiteral("É necessário aceitar os termos para continuar."));
    QVERIFY(shelltest::saveShot(app->window.get(), "signup_errors_wide_light"));

    // Everything valid but the terms: still no sign-up (no mail was sent).
    type(form->passwordField(), m_password);
    type(form->confirmField(), m_password);
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    // The earlier messages must go once the fields are valid, although the form is refused again
    // because of the terms.
    QVERIFY(form->passwordField()->errorText().isEmpty());
    QVERIFY(form->confirmField()->errorText().isEmpty());
    QVERIFY(!form->isBusy());
    // Delivers events still queued, so a change to the confirmation view that was already posted
    // would show in the next check.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!form->awaitingConfirmation());
    QCOMPARE(outbox(email).size(), 0);
  }

  void signUpConfirmSignIn() {
    auto app = open();
    QTRY_VERIFY(app->loginForm());
    QTest::mouseClick(app->loginForm()->findChild<AppButton*>("createAccountButton"), Qt::LeftButton);
    QTRY_VERIFY(app->signUpForm());
    SignUpForm* form = app->signUpForm();
    // Typed with spaces around it; the confirmation text and the outbox further down are checked
    // against the address without them.
    type(form->emailField(), "  " + m_email + " ");
    type(form->passwordField(), m_password);
    type(form->confirmField(), m_password);
    QTest::mouseClick(form->termsBox(), Qt::LeftButton);
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    // If the wait fails, the message carries the snack bar's text, which usually tells why the
    // sign-up was refused.
    QTRY_VERIFY2_WITH_TIMEOUT(
        form->awaitingConfirmation(),
        qPrintable(SnackBar::current(app->app) ? SnackBar::current(app->app)->text() : "no snack bar"), 10000);
    auto* text = form->findChild<QLabel*>("confirmText");
    QVERIFY(text);
    QCOMPARE(text->text(), "Enviamos um link de confirmação para\n" + m_email +
                               "\n\nClique no link para ativar sua conta e iniciar a configuração.");
    QCOMPARE(app->gate()->currentKey(), QStringLiteral("login"));  // no session yet
    QVERIFY(shelltest::saveShot(app->window.get(), "signup_check_email"));

    // Signing in before confirming is refused with the mapped text.
    QTest::mouseClick(form->findChild<AppButton*>("backToLoginButton"), Qt::LeftButton);
    QTRY_VERIFY(app->loginForm());
    LoginForm* login = app->loginForm();
    QVERIFY(login->emailField()->text().isEmpty());  // a form shown again starts empty
    type(login->emailField(), m_email);
    type(login->passwordField(), m_password);
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);  // "done" signs in
    QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
    QCOMPARE(SnackBar::current(app->app)->text(), QStringLiteral("Confirme seu e-mail antes de entrar."));
    QCOMPARE(SnackBar::current(app->app)->background(), QColor::fromRgba(0xFF750037));
    // The same form is used again below, so the refused attempt has to be over first.
    QTRY_VERIFY(!login->isBusy());

    // The link of the confirmation mail confirms the address.
    const QJsonArray mails = outbox(m_email);
    // Exactly one mail: the refused sign-in must not have sent a second.
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = mails.first().toObject();
    QCOMPARE(mail.value("type").toString(), QStringLiteral("signup"));
    QNetworkRequest follow(QUrl(mail.value("link").toString()));
    follow.setRawHeader("apikey", m_anon.toUtf8());
    // Redirects are not followed, so the 303 and its Location header, which carries the access
    // token, can be checked here. The request itself is what confirms the address.
    follow.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network.get(follow));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 303);
    QVERIFY(reply->rawHeader("Location").contains("access_token="));

    // Now the sign-in goes through: the gate reads the profile and shows the wizard.
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    // The fields are not typed again: the click submits what the refused attempt left in them.
    // Only the prefix is awaited, because the user id is known only once a session exists.
    QTRY_VERIFY_WITH_TIMEOUT(app->gate()->currentKey().startsWith("onboard_"), 15000);
    // Without a session this gives an empty one, so the next comparison fails instead of reading
    // an empty optional.
    const supabase::Session session = app->client->auth().session().value_or(supabase::Session());
    QCOMPARE(app->gate()->currentKey(), "onboard_" + session.user.id);

    // The account is saved in the credential store with the session's tokens.
    QList<SavedAccount> saved;
    // The account may be saved after the gate has changed, so the store is read again at each try.
    // The size is tested first because last() needs a non-empty list.
    QTRY_VERIFY_WITH_TIMEOUT(
        (saved = QCoro::waitFor(MultiAccountService::getSavedAccounts())).size() > 0 && saved.last().email == m_email,
        10000);
    QCOMPARE(saved.last().name, QStringLiteral("Usuário"));
    // A saved account without session text becomes an empty object, and the token checks then
    // fail.
    const QJsonObject tokens = QJsonDocument::fromJson(saved.last().sessionJson.value_or("").toUtf8()).object();
    QCOMPARE(tokens.value("refresh_token").toString(), session.refreshToken);
    QVERIFY(!tokens.value("access_token").toString().isEmpty());

    // Once onboarding is recorded, a new gate shows the main layout.
    QVERIFY(m_service.setOnboarded(session.user.id, true));
    app->app->restartAtGate();
    QTRY_COMPARE_WITH_TIMEOUT(app->gate()->currentKey(), "main_" + session.user.id, 10000);
    QVERIFY(shelltest::saveShot(app->window.get(), "gate_main_placeholder"));
  }

  // A sign-in whose account cannot be saved still signs in, and says what was not saved.
  void signInWithFailedSave() {
    auto failing = std::make_shared<FakeSecureStore>();
    // Far more failures than the retries can use up, so no write succeeds during this test.
    failing->failWrites = 1000;
    // The store and the retry delay are set for the whole process, so the end of the test puts
    // back the earlier store and a delay of 80 ms. The 1 ms used meanwhile keeps the retries
    // short.
    auto previous = MultiAccountService::store();
    MultiAccountService::setStore(failing);
    MultiAccountService::setRetryDelayMs(1);
    auto app = open();
    QTRY_VERIFY(app->loginForm());
    type(app->loginForm()->emailField(), m_email);
    type(app->loginForm()->passwordField(), m_password);
    QTest::mouseClick(app->loginForm()->signInButton(), Qt::LeftButton);
    // The key starts with "main_" and not "onboard_" because signUpConfirmSignIn() left this
    // account onboarded.
    QTRY_VERIFY_WITH_TIMEOUT(app->gate()->currentKey().startsWith("main_"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
    QCOMPARE(SnackBar::current(app->app)->text(),
             QStringLiteral("Você entrou, mas não foi possível salvar a conta neste computador."));
    QVERIFY(failing->writeAttempts >= 3);  // retried before giving up
    MultiAccountService::setStore(previous);
    MultiAccountService::setRetryDelayMs(80);
  }

  // One machine, two servers on one host (127.0.0.1, two ports, two signing keys), and the
  // user going from one to the other and back: each start reaches the sign-in or the user's
  // data, never a token error. Old versions kept the session under the host alone
  // ("sb-127-auth-token"); such a session goes only to the server that issued it.
  void sessionBelongsToItsServer() {
    // Server A is the one from the environment, not m_server: it has to give a session right at
    // sign-up, without a confirmation mail.
    const QString urlA = env("LOCALBASE_URL"), anonA = env("LOCALBASE_ANON_KEY");
    // A random 64-bit number in hexadecimal, four times over: up to 64 characters, and different
    // from A's secret.
    const QString secretB =
        QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16).repeated(4));
    QProcess keys;
    QProcessEnvironment keysEnv = QProcessEnvironment::systemEnvironment();
    // Replaces the secret for this child process only, so the printed anon key belongs to B while
    // the test itself keeps A's settings.
    keysEnv.insert("LOCALBASE_JWT_SECRET", secretB);
    keys.setProcessEnvironment(keysEnv);
    keys.start(env("LOCALBASE_BIN"), {QStringLiteral("keys")});
    QVERIFY(keys.waitForFinished(10000));
    QString anonB;
    // The command prints several lines; what follows the name and the equals sign is the key. If
    // the line is missing, anonB stays empty and the next check fails.
    for (const QString& line : QString::fromUtf8(keys.readAllStandardOutput()).split('\n'))
      if (line.startsWith("LOCALBASE_ANON_KEY=")) anonB = line.mid(int(qstrlen("LOCALBASE_ANON_KEY=")));
    QVERIFY(!anonB.isEmpty());
    QTemporaryDir dirB;
    apptest::OwnLocalbase serverB;
    // B runs with the secret its anon key was made from, so it accepts that key but no session
    // signed by A.
    const QString problem = serverB.start(dirB.path(), {{"LOCALBASE_JWT_SECRET", secretB}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Signed in on A, onboarded: what a start on A restores.
    auto sessions = std::make_shared<supabase::MemorySessionStorage>();
    QString userId, sessionText;
    {
      // The client lives only in this block, so the windows below find its session through the
      // shared storage and nowhere else.
      supabase::ClientOptions options;
      options.sessionStorage = sessions;
      supabase::Client a{QUrl(urlA), anonA, options};
      const QString email =
          QStringLiteral("troca.%1@exemplo.com.br").arg(QRandomGenerator::global()->generate(), 0, 16);
      const supabase::AuthResponse response = QCoro::waitFor(a.auth().signUp(email, m_password));
      QVERIFY(!response.session.isNull());
      userId = response.session.user.id;
      // Kept as text so that the same session can be put under other storage keys below, whatever
      // the windows do to the stored one.
      sessionText = QString::fromUtf8(QJsonDocument(response.session.toJson()).toJson(QJsonDocument::Compact));
    }
    apptest::ServiceCalls serviceA{urlA, env("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
    // Onboarded, so that a restored session on A leads to "main_" and not to the wizard.
    QVERIFY(serviceA.setOnboarded(userId, true));

    // No visible text of a page may be the server's own words about a token.
    const auto noRawError = [](AppUnderTest& app) {
      // Hidden labels are passed over, since only what the user can read counts.
      for (QLabel* label : app.window->findChildren<QLabel*>())
        if (label->isVisible() && (label->text().contains("JWS") || label->text().contains("JWT"))) return false;
      return true;
    };
    // Each start gets the same session storage and preferences, as on one machine; only the
    // server's address and key change.
    const auto startOn = [&](const QString& url, const QString& key) {
      return std::make_unique<AppUnderTest>(url, key, QSize(1280, 720), false, m_prefs, QUrl(), sessions);
    };

    struct Leg {
      const char* what;
      bool onA;
      QString expected;  // the gate's page once settled
    };
    const QList<Leg> legs{{"A", true, "main_" + userId},
                          {"then B", false, QStringLiteral("login")},
                          {"back to A", true, "main_" + userId}};
    // Each window is destroyed before the next one opens, like closing and starting the
    // application. The third leg shows that the visit to B left A's session in place.
    for (const Leg& leg : legs) {
      auto app = leg.onA ? startOn(urlA, anonA) : startOn(serverB.url, anonB);
      QTRY_VERIFY2_WITH_TIMEOUT(app->gateKey() == leg.expected && noRawError(*app),
                                qPrintable(QStringLiteral("%1: %2").arg(leg.what, app->gateKey())), 15000);
    }

    // Saved by an old version under the host alone: B never reads A's session, and drops it.
    sessions->setValue(QStringLiteral("sb-127-auth-token"), sessionText);
    {
      // The old key is made from the host's first part, "127", which is the same for both ports,
      // so the key alone cannot tell A from B.
      auto app = startOn(serverB.url, anonB);
      QTRY_VERIFY_WITH_TIMEOUT(app->gateKey() == QStringLiteral("login") && noRawError(*app), 15000);
      QVERIFY(!sessions->contains(QStringLiteral("sb-127-auth-token")));
    }
    // A session B refuses under B's own key (its signing key changed since): back to sign-in,
    // told in Portuguese.
    sessions->setValue(supabase::Auth::defaultStorageKey(QUrl(serverB.url), anonB), sessionText);
    {
      // This time the session lies under B's current key, so B is really asked and refuses it,
      // because it was signed with A's secret. That is why a message is expected here and not in
      // the case before.
      auto app = startOn(serverB.url, anonB);
      QTRY_VERIFY_WITH_TIMEOUT(app->gateKey() == QStringLiteral("login") && noRawError(*app), 15000);
      QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
      QCOMPARE(SnackBar::current(app->app)->text(),
               QStringLiteral("Este servidor não reconheceu a sua sessão. Entre novamente."));
    }
  }

  void wrongPassword() {
    auto app = open();
    QTRY_VERIFY(app->loginForm());
    LoginForm* login = app->loginForm();
    type(login->emailField(), m_email);
    type(login->passwordField(), "Errada#123");
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    // Busy must be visible at once after the click, before the answer can arrive.
    QVERIFY(login->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
    QCOMPARE(SnackBar::current(app->app)->text(), QStringLiteral("E-mail ou senha incorretos."));
    QCOMPARE(SnackBar::current(app->app)->durationMs(), 4000);
    QTRY_VERIFY(!login->isBusy());
    QCOMPARE(login->emailField()->text(), m_email);  // input kept
    QCOMPARE(app->gate()->currentKey(), QStringLiteral("login"));
    QVERIFY(shelltest::saveShot(app->window.get(), "signin_wrong_password"));
  }

  void layoutSwitchesAbove800() {
    // 801 is the first wide width and 800 the last narrow one, so both sides of the limit are
    // tested.
    auto app = open(QSize(801, 700));
    QTRY_VERIFY(app->login());
    QVERIFY(app->login()->isWide());
    QVERIFY(app->login()->findChild<QWidget*>("_BrandingPanel")->isVisible());
    app->window->resize(800, 700);
    // The resize takes effect through events, so the change is polled for; the panels can then be
    // read directly.
    QTRY_VERIFY(!app->login()->isWide());
    QVERIFY(!app->login()->findChild<QWidget*>("_BrandingPanel")->isVisible());
    QVERIFY(app->loginForm()->findChild<QWidget*>("_MobileAuthHeader")->isVisible());
    QVERIFY(app->loginForm()->findChild<QWidget*>("bottomBar")->isVisible());
    QVERIFY(app->loginForm()->findChild<AppButton*>("createAccountLink")->isVisible());
    // Typed text survives the switch.
    type(app->loginForm()->emailField(), "ana@x.com");
    // Back to the wide layout: the text typed while narrow must still be there, and the button
    // takes over from the narrow view's link.
    app->window->resize(801, 700);
    QTRY_VERIFY(app->login()->isWide());
    QCOMPARE(app->loginForm()->emailField()->text(), QStringLiteral("ana@x.com"));
    QVERIFY(app->loginForm()->findChild<AppButton*>("createAccountButton")->isVisible());
  }

  void screenshots_data() {
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("dark");
    // Two forms, two widths and two themes give eight rows, named like the pictures they save, for
    // example "signup_narrow_dark".
    for (bool signUp : {false, true})
      for (bool wide : {true, false})
        for (bool dark : {false, true})
          QTest::addRow("%s_%s_%s", signUp ? "signup" : "signin", wide ? "wide" : "narrow", dark ? "dark" : "light")
              << signUp << wide << dark;
  }

  void screenshots() {
    QFETCH(bool, signUp);
    QFETCH(bool, wide);
    QFETCH(bool, dark);
    // 640 lies below the 800 limit, so it gives the narrow layout; 1280 gives the wide one.
    auto app = open(wide ? QSize(1280, 720) : QSize(640, 760), dark);
    QTRY_VERIFY(app->login());
    if (signUp) {
      app->login()->switchToSignUp();
      QTRY_VERIFY(app->signUpForm());
    }
    // Checks only that the picture could be saved; its content is not compared with anything.
    QVERIFY(shelltest::saveShot(
        app->window.get(), QStringLiteral("%1_%2_%3")
                               .arg(signUp ? "signup" : "signin", wide ? "wide" : "narrow", dark ? "dark" : "light")));
  }
};

QTEST_MAIN(AuthFlowTest)
#include "auth_flow_test.moc"
