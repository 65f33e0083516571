// Password recovery (the reset mail, its link, the new password) and e-mail confirmation
// from a link, offscreen against a localbase of this test's own with e-mail confirmation on.
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "app_under_test.h"
#include "fake_secure_store.h"
#include "screens/auth_link_states.h"
#include "screens/confirm_email_screen.h"
#include "screens/forgot_password_screen.h"
#include "screens/login_screen.h"
#include "screens/update_password_screen.h"
#include "services/account/auth_service.h"
#include "services/account/multi_account_service.h"
#include "shell_test_support.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using apptest::AppUnderTest;
using apptest::env;
using apptest::type;

namespace {

const QString kRedirect = QStringLiteral("brivanta://auth/");

// A screenshot once queued layout and the fields' floating labels have settled.
bool shot(QWidget* window, const QString& name) { return shelltest::saveShot(window, name); }

QString headline(QWidget* page) {
  auto* label = page ? page->findChild<QLabel*>("authHeadline") : nullptr;
  return label ? label->text() : QString();
}

// Clicks `w` once it is laid out, as a user can only click what the window shows: a page just
// opened or pushed gets its geometry from the event loop.
bool click(QWidget* w) {
  if (!w || !QTest::qWaitFor([w] { return !w->geometry().isEmpty(); }, 5000)) return false;
  QTest::mouseClick(w, Qt::LeftButton);
  return true;
}

}  // namespace

class PasswordRecoveryTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  apptest::OwnLocalbase m_server;
  QString m_url, m_anon;
  QString m_prefs;
  QNetworkAccessManager m_network;
  apptest::ServiceCalls m_service;
  QString m_email;
  const QString m_password = QStringLiteral("Senha#Forte1");
  const QString m_newPassword = QStringLiteral("Outra#Senha2");

  std::unique_ptr<AppUnderTest> open(const QUrl& launch = QUrl(), bool dark = false) {
    return std::make_unique<AppUnderTest>(m_url, m_anon, QSize(1280, 720), dark, m_prefs, launch);
  }

  QString newEmail(const char* prefix) {
    return QStringLiteral("%1.%2@exemplo.com.br")
        .arg(QLatin1String(prefix))
        .arg(QRandomGenerator::global()->generate(), 0, 16);
  }

  // A sign-up whose confirmation mail is still unused; its token hash.
  QString pendingSignUp(const QString& email) {
    supabase::Client client{QUrl(m_url), m_anon};
    QCoro::waitFor(client.auth().signUp(email, m_password));
    const QJsonArray mails = m_service.outbox(email);
    return mails.isEmpty() ? QString() : mails.last().toObject().value("token_hash").toString();
  }

  static QUrl confirmLink(const QString& tokenHash, const QString& type) {
    QUrl link(QStringLiteral("brivanta://auth/confirm"));
    link.setQuery(QUrlQuery{{"token_hash", tokenHash}, {"type", type}});
    return link;
  }

 private slots:
  void initTestCase() {
    for (const char* name : {"LOCALBASE_ANON_KEY", "LOCALBASE_SERVICE_ROLE_KEY", "LOCALBASE_BIN", "LOCALBASE_DB"})
      if (qgetenv(name).isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 is not set: run through scripts/test").arg(QLatin1String(name))));
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_prefs = m_dir.filePath("prefs.ini");
    qputenv("BRIVANTA_WEB_APP_URL", kRedirect.toUtf8());
    // The folder the local backend's mails are written to, as a development run sets it: the
    // test's own server's.
    qputenv("LOCALBASE_OUTBOX_DIR", QFile::encodeName(m_dir.filePath("outbox")));

    // A server of our own over the same database, with confirmation by e-mail and no wait
    // between mails.
    const QString problem =
        m_server.start(m_dir.path(), {{"LOCALBASE_EMAIL_CONFIRM", "1"}, {"LOCALBASE_MAIL_RESEND_INTERVAL", "0"}, {"LOCALBASE_REDIRECT_URLS", "brivanta://"}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_url = m_server.url;
    m_anon = env("LOCALBASE_ANON_KEY");
    m_service = apptest::ServiceCalls{m_url, env("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
    MultiAccountService::setStore(std::make_shared<FakeSecureStore>());

    // A confirmed account to recover.
    m_email = newEmail("rec");
    const QString hash = pendingSignUp(m_email);
    QVERIFY(!hash.isEmpty());
    supabase::Client client{QUrl(m_url), m_anon};
    QCoro::waitFor(client.auth().verifyOtp(hash, supabase::OtpType::Signup));
  }

  void resetRequestValidation_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "Informe seu e-mail.";
    QTest::newRow("blanks") << "   "
                            << "Informe seu e-mail.";
    QTest::newRow("no at sign") << "ana.exemplo.com"
                                << "E-mail inválido.";
  }

  void resetRequestValidation() {
    QFETCH(QString, email);
    QFETCH(QString, error);
    auto app = open();
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    auto page = std::make_unique<ForgotPasswordScreen>(app->services->auth());
    type(page->emailField(), email);
    QVERIFY(click(page->sendButton()));
    QCOMPARE(page->emailField()->errorText(), error);
    QVERIFY(!page->state()->busy());  // refused before any request
  }

  void resetRequest_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("local");  // the backend in use is on this computer
    QTest::newRow("light") << false << true;
    QTest::newRow("dark") << true << true;
    QTest::newRow("a company's server") << false << false;
  }

  // The sign-in's link opens the page; a padded address is sent and shown trimmed; "Voltar
  // ao login" returns to the sign-in as it was left. What the page says of the mail is true of
  // the backend in use: a server's goes to the inbox, with a link; the local backend's is
  // written to the folder the page names, and the page leads with the code.
  void resetRequest() {
    QFETCH(bool, dark);
    QFETCH(bool, local);
    const int mailsBefore = m_service.outbox(m_email).size();
    auto app = open(QUrl(), dark);
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    LoginForm* login = app->app->findChild<LoginForm*>();
    type(login->emailField(), QStringLiteral("digitado@exemplo.com.br"));
    // The page reads the backend in use when it opens: here a company's server's address (the
    // mail still goes to the test's server, which the app's client was made for).
    const QByteArray backendUrl = qgetenv("BRIVANTA_BACKEND_URL");
    if (!local) qputenv("BRIVANTA_BACKEND_URL", "https://servidor.exemplo.com.br");
    const bool clicked = click(login->findChild<AppButton*>("forgotLink"));
    qputenv("BRIVANTA_BACKEND_URL", backendUrl);
    QVERIFY(clicked);
    auto* page = qobject_cast<ForgotPasswordScreen*>(app->top());
    QVERIFY(page);
    QCOMPARE(headline(page), QStringLiteral("Esqueceu a senha?"));
    const QString intro = page->findChild<QLabel*>("introText")->text();
    QVERIFY2(local ? intro.contains(m_dir.filePath("outbox")) && intro.contains("não envia e-mails")
                   : intro.contains("enviaremos um link"),
             qPrintable(intro));
    QTRY_VERIFY(page->emailField()->lineEdit()->hasFocus());
    type(page->emailField(), "  " + m_email + "  ");
    QVERIFY(shot(app->window.get(),
                 QStringLiteral("forgot_password_form_%1%2").arg(dark ? "dark" : "light", local ? "" : "_server")));
    QTest::keyClick(page->emailField()->lineEdit(), Qt::Key_Return);  // "done" sends
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->sent(), 10000);

    auto* sentText = page->findChild<QLabel*>("sentText");
    QVERIFY(sentText);
    const QString code = page->findChild<QLabel*>("codeText")->text();
    if (local) {
      QCOMPARE(headline(page), QStringLiteral("Mensagem gravada!"));
      QCOMPARE(sentText->text(),
               QStringLiteral("A mensagem de recuperação para %1 foi gravada neste computador, na pasta:\n"
                              "%2\n\nO servidor local não envia e-mails: abra o arquivo mais recente "
                              "dessa pasta.")
                   .arg(m_email, m_dir.filePath("outbox")));
      QCOMPARE(code, QStringLiteral("Digite aqui o código de 6 dígitos da mensagem:"));
      // The folder named holds the mail, with its code.
      bool found = false;
      QDir folder(sentText->text().section('\n', 1, 1));
      for (const QString& name : folder.entryList({"*.json"}, QDir::Files)) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject mail = QJsonDocument::fromJson(f.readAll()).object();
        found |= mail.value("to").toString() == m_email && mail.value("type").toString() == QLatin1String("recovery");
      }
      QVERIFY(found);
    } else {
      QCOMPARE(headline(page), QStringLiteral("E-mail enviado!"));
      QCOMPARE(sentText->text(), "Enviamos um link de recuperação para:\n" + m_email +
                                     "\n\nVerifique sua caixa de entrada (e também a pasta de spam).");
      QCOMPARE(code, QStringLiteral("Ou digite aqui o código de 6 dígitos do e-mail:"));
    }
    QTRY_VERIFY(page->codeField()->lineEdit()->hasFocus());  // the code is typed at once
    const QJsonArray mails = m_service.outbox(m_email);
    QCOMPARE(mails.size(), mailsBefore + 1);
    const QJsonObject mail = mails.last().toObject();
    QCOMPARE(mail.value("type").toString(), QStringLiteral("recovery"));
    QCOMPARE(mail.value("to").toString(), m_email);  // trimmed
    QCOMPARE(mail.value("redirect_to").toString(), kRedirect);
    QVERIFY(shot(app->window.get(),
                 QStringLiteral("forgot_password_sent_%1%2").arg(dark ? "dark" : "light", local ? "" : "_server")));

    QVERIFY(click(page->findChild<AppButton*>("backToLoginButton")));
    QTRY_COMPARE(app->gateKey(), QStringLiteral("login"));
    QCOMPARE(app->app->navigator()->depth(), 1);
    QCOMPARE(app->app->findChild<LoginForm*>()->emailField()->text(), QStringLiteral("digitado@exemplo.com.br"));
  }

  // A recovery link a later start of the app handed over to the running one, as the entry
  // point follows it: the client takes its session, and the root view leaves the pages it
  // shows for the new password.
  void linkHandedToTheRunningAppOpensTheNewPassword() {
    auto app = open();
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    QVERIFY(click(app->app->findChild<LoginForm*>()->findChild<AppButton*>("forgotLink")));
    QTRY_VERIFY(qobject_cast<ForgotPasswordScreen*>(app->top()));
    {
      supabase::Client client{QUrl(m_url), m_anon};
      QCoro::waitFor(client.auth().resetPasswordForEmail(m_email, kRedirect));
    }
    const QUrl link = m_service.follow(m_service.outbox(m_email).last().toObject().value("link").toString(), m_anon);
    QVERIFY(supabase::Auth::urlCarriesSession(link));
    QVERIFY(QCoro::waitFor(app->client->auth().takeSessionFromUrl(link)));
    app->app->followLink(LaunchInfo::fromUrl(link));
    QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), QStringLiteral("recovery"), 10000);
    QCOMPARE(app->app->navigator()->depth(), 1);
    QVERIFY(app->gate()->findChild<UpdatePasswordScreen*>());
  }

  // The mail's link starts the app in recovery; a mismatch is refused before any request;
  // the new password is saved, the gate moves on and the new password signs in.
  void recoveryLinkSetsNewPassword() {
    {
      supabase::Client client{QUrl(m_url), m_anon};
      QCoro::waitFor(client.auth().resetPasswordForEmail(m_email, kRedirect));
    }
    const QJsonObject mail = m_service.outbox(m_email).last().toObject();
    QCOMPARE(mail.value("type").toString(), QStringLiteral("recovery"));
    const QUrl launch = m_service.follow(mail.value("link").toString(), m_anon);
    QVERIFY2(launch.toString().startsWith(kRedirect + "#access_token="),
             qPrintable(launch.toString(QUrl::RemoveFragment)));

    auto app = open(launch);
    QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), QStringLiteral("recovery"), 10000);
    auto* page = app->gate()->findChild<UpdatePasswordScreen*>();
    QVERIFY(page);
    QCOMPARE(headline(page), QStringLiteral("Nova senha"));
    QTRY_VERIFY(page->passwordField()->lineEdit()->hasFocus());

    type(page->passwordField(), m_newPassword);
    type(page->confirmField(), m_newPassword + "x");
    QVERIFY(click(page->saveButton()));
    QCOMPARE(page->confirmField()->errorText(), QStringLiteral("As senhas não correspondem."));
    QVERIFY(page->passwordField()->errorText().isEmpty());
    QVERIFY(!page->state()->busy());
    QVERIFY(shot(app->window.get(), "update_password_mismatch"));

    type(page->confirmField(), m_newPassword);
    QTest::keyClick(page->confirmField()->lineEdit(), Qt::Key_Return);  // "done" saves
    QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
    QCOMPARE(SnackBar::current(app->app)->text(), QStringLiteral("Senha atualizada com sucesso!"));
    QCOMPARE(SnackBar::current(app->app)->background(), QColor::fromRgba(0xFF004258));
    // Out of recovery and on to the wizard: the status is read, no endless spinner.
    const QString userId = app->client->auth().user()->id;
    QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), "onboard_" + userId, 10000);

    supabase::Client fresh{QUrl(m_url), m_anon};
    const supabase::Session session = QCoro::waitFor(fresh.auth().signInWithPassword(m_email, m_newPassword));
    QCOMPARE(session.user.id, userId);
  }

  void updateScreenLooks_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void updateScreenLooks() {
    QFETCH(bool, dark);
    auto app = open(QUrl(), dark);
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    app->app->navigator()->push(new UpdatePasswordScreen(app->services->auth()));
    QVERIFY(shot(app->window.get(), QStringLiteral("update_password_%1").arg(dark ? "dark" : "light")));
  }

  // Without a session the service refuses the update: its message, and the page stays.
  void updateWithoutSession() {
    auto app = open();
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    auto* page = new UpdatePasswordScreen(app->services->auth());
    app->app->navigator()->push(page);
    type(page->passwordField(), m_newPassword);
    type(page->confirmField(), m_newPassword);
    QVERIFY(click(page->saveButton()));
    QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
    QCOMPARE(SnackBar::current(app->app)->background(), QColor::fromRgba(0xFF750037));
    QVERIFY(!SnackBar::current(app->app)->text().isEmpty());
    QCOMPARE(app->top(), page);
    QCOMPARE(page->passwordField()->text(), m_newPassword);  // input kept
    QVERIFY(!page->state()->busy());
  }

  void confirmation_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  // A sign-up link: nothing happens until the button; then confirmed, and on to the wizard.
  // The account is not saved on this computer. The same link again is refused.
  void confirmation() {
    QFETCH(bool, dark);
    const QString email = newEmail(dark ? "conf-d" : "conf-l");
    const QString hash = pendingSignUp(email);
    QVERIFY(!hash.isEmpty());
    auto app = open(confirmLink(hash, "signup"), dark);
    auto* page = qobject_cast<ConfirmEmailScreen*>(app->top());
    QVERIFY(page);
    QCOMPARE(headline(page), QStringLiteral("Confirmar seu e-mail"));
    QCOMPARE(qobject_cast<AppButton*>(page->control())->text(), QStringLiteral("Confirmar meu e-mail"));
    QVERIFY(!app->client->auth().session());  // nothing verified yet
    QVERIFY(shot(app->window.get(), QStringLiteral("confirm_email_%1").arg(dark ? "dark" : "light")));

    QVERIFY(click(page->control()));
    QVERIFY(page->state()->busy());
    QCOMPARE(page->control()->objectName(), QStringLiteral("confirmSpinner"));  // no second tap
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->confirmed(), 10000);
    QCOMPARE(headline(page), QStringLiteral("E-mail confirmado!"));
    QTRY_COMPARE(qobject_cast<AppButton*>(page->control())->text(), QStringLiteral("Entrar no Brivanta"));
    QVERIFY(shot(app->window.get(), QStringLiteral("confirm_email_done_%1").arg(dark ? "dark" : "light")));

    QVERIFY(click(page->control()));
    const QString userId = app->client->auth().user()->id;
    QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), "onboard_" + userId, 10000);
    const auto saved = QCoro::waitFor(MultiAccountService::getSavedAccounts());
    QVERIFY(std::none_of(saved.begin(), saved.end(), [&](const SavedAccount& a) { return a.email == email; }));

    // The link is used now.
    auto again = open(confirmLink(hash, "signup"), dark);
    auto* second = qobject_cast<ConfirmEmailScreen*>(again->top());
    QVERIFY(second);
    QVERIFY(click(second->control()));
    QTRY_VERIFY_WITH_TIMEOUT(second->state()->failed(), 10000);
    // The failed state swaps the page's body once the state settles; on a busy machine that can
    // land a turn of the event loop after failed() reads true.
    QLabel* invalid = nullptr;
    QTRY_VERIFY((invalid = second->findChild<QLabel*>("invalidLinkText")) && invalid->isVisible());
    QCOMPARE(invalid->text(),
             QStringLiteral("Este link é inválido ou expirou. Faça login novamente para receber um novo "
                            "e-mail de confirmação."));
    QTRY_COMPARE(qobject_cast<AppButton*>(second->control())->text(), QStringLiteral("Ir para o login"));
    QVERIFY(shot(again->window.get(), QStringLiteral("confirm_email_invalid_%1").arg(dark ? "dark" : "light")));
    QVERIFY(click(second->control()));
    QTRY_COMPARE(again->gateKey(), QStringLiteral("login"));
  }

  void badToken() {
    auto app = open(confirmLink(QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef01234567"), "invite"));
    auto* page = qobject_cast<ConfirmEmailScreen*>(app->top());
    QVERIFY(page);
    QVERIFY(click(page->control()));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->failed(), 10000);
    QVERIFY(page->findChild<QLabel*>("invalidLinkText"));
    QTRY_COMPARE(qobject_cast<AppButton*>(page->control())->text(), QStringLiteral("Ir para o login"));
  }

  // Which launch addresses show the confirmation: a token hash with one of four kinds.
  void launchAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("confirmation");
    QTest::newRow("signup") << "brivanta://auth/confirm?token_hash=abc&type=signup" << true;
    QTest::newRow("invite") << "brivanta://auth/confirm?token_hash=abc&type=invite" << true;
    QTest::newRow("email_change") << "brivanta://auth/confirm?token_hash=abc&type=email_change" << true;
    QTest::newRow("magiclink") << "brivanta://auth/confirm?token_hash=abc&type=magiclink" << true;
    QTest::newRow("recovery is the gate's") << "brivanta://auth/confirm?token_hash=abc&type=recovery" << false;
    QTest::newRow("empty token hash") << "brivanta://auth/confirm?token_hash=&type=signup" << false;
    QTest::newRow("no type") << "brivanta://auth/confirm?token_hash=abc" << false;
  }

  void launchAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, confirmation);
    auto app = open(QUrl(address));
    QCOMPARE(qobject_cast<ConfirmEmailScreen*>(app->top()) != nullptr, confirmation);
    if (!confirmation) QTRY_COMPARE(app->gateKey(), QStringLiteral("login"));
  }
  // An account of a backend on this computer: the app asks for a mail leading into the app,
  // not to the web application (no web page can serve a local account). The mail's link,
  // followed, opens "Nova senha"; so does its 6-digit code typed on the page that asked for
  // it, after a wrong code was refused there.
  void localAccountRecoveryStaysInTheApp_data() {
    QTest::addColumn<bool>("byCode");
    QTest::newRow("the mail's link") << false;
    QTest::newRow("the mail's code") << true;
  }

  void localAccountRecoveryStaysInTheApp() {
    QFETCH(bool, byCode);
    QVERIFY(QUrl(m_url).host() == QLatin1String("127.0.0.1"));
    const QByteArray webApp = qgetenv("BRIVANTA_WEB_APP_URL");
    qputenv("BRIVANTA_WEB_APP_URL", "https://app.brivanta.com.br/");
    auto app = open();
    QTRY_VERIFY(app->app->findChild<LoginForm*>());
    QVERIFY(click(app->app->findChild<LoginForm*>()->findChild<AppButton*>("forgotLink")));
    auto* page = qobject_cast<ForgotPasswordScreen*>(app->top());
    qputenv("BRIVANTA_WEB_APP_URL", webApp);
    QVERIFY(page);
    type(page->emailField(), m_email);
    QVERIFY(click(page->sendButton()));
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->sent(), 10000);
    const QJsonObject mail = m_service.outbox(m_email).last().toObject();
    QCOMPARE(mail.value("type").toString(), QStringLiteral("recovery"));
    QCOMPARE(mail.value("redirect_to").toString(), kRedirect);

    if (byCode) {
      QVERIFY(page->codeField());
      QVERIFY(shot(app->window.get(), "forgot_password_code"));
      const QString code = mail.value("token").toString();
      QCOMPARE(code.size(), 6);
      QString wrong = code;
      wrong[0] = code[0] == QLatin1Char('9') ? QLatin1Char('0') : QChar(code[0].unicode() + 1);
      type(page->codeField(), wrong);
      QVERIFY(click(page->confirmCodeButton()));
      QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(app->app), 10000);
      QCOMPARE(SnackBar::current(app->app)->text(),
               QStringLiteral("Código inválido ou expirado. Confira o código do e-mail ou peça um novo."));
      QCOMPARE(app->top(), page);
      QCOMPARE(app->gateKey(), QStringLiteral("login"));
      type(page->codeField(), code);
      QTest::keyClick(page->codeField()->lineEdit(), Qt::Key_Return);
      QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), QStringLiteral("recovery"), 10000);
      QTRY_COMPARE(app->top(), static_cast<QWidget*>(app->gate()));  // the asking page went
    } else {
      const QUrl launch = m_service.follow(mail.value("link").toString(), m_anon);
      QVERIFY2(launch.toString().startsWith(kRedirect + "#access_token="),
               qPrintable(launch.toString(QUrl::RemoveFragment)));
      app = open(launch);
      QTRY_COMPARE_WITH_TIMEOUT(app->gateKey(), QStringLiteral("recovery"), 10000);
    }
    auto* update = app->gate()->findChild<UpdatePasswordScreen*>();
    QVERIFY(update);
    QCOMPARE(headline(update), QStringLiteral("Nova senha"));
  }

  // What the code field takes before anything is asked.
  void codeRule_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("six digits") << "123456" << "";
    QTest::newRow("grouped as the mail may show it") << "123 456" << "";
    QTest::newRow("five") << "12345" << "O código tem 6 dígitos.";
    QTest::newRow("seven") << "1234567" << "O código tem 6 dígitos.";
    QTest::newRow("a letter") << "12a456" << "O código tem só números.";
    QTest::newRow("other digits than 0-9") << QString::fromUtf8("١٢٣٤٥٦") << "O código tem só números.";
  }

  void codeRule() {
    QFETCH(QString, code);
    QFETCH(QString, error);
    QCOMPARE(ForgotPasswordState::codeError(code), error);
  }
};

QTEST_MAIN(PasswordRecoveryTest)
#include "password_recovery_test.moc"
