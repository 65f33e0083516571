// The application with its backend unreachable from the first moment: the sign-in page says
// the server could not be reached (its address named, not "an error occurred"), and a start
// with a saved session shows why the profile could not be read and lets the user try again
// or sign out, both with the backend still away and once it is back. With nothing answering,
// the sign-in page also names the local package and the way to the "Servidor" page, which
// saves an address only once a backend answers there with the key given.
#include <QFileInfo>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "app_under_test.h"
#include "backend_fixture.h"
#include "fake_secure_store.h"
#include "screens/auth_gate.h"
#include "screens/login_screen.h"
#include "screens/server_setting_screen.h"
#include "screens/server_setting_state.h"
#include "services/build_settings.h"
#include "services/account/multi_account_service.h"
#include "shell_test_support.h"
#include "supabase/session_storage.h"
#include "switchable_proxy.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using apptest::AppUnderTest;
using apptest::type;

namespace {

constexpr int kWaitMs = 20000;

widgets::AppButton* buttonOf(QWidget* page, const QString& text) {
  for (auto* b : page->findChildren<widgets::AppButton*>())
    if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

QString pageText(QWidget* page) {
  QStringList texts;
  for (auto* l : page->findChildren<QLabel*>())
    if (l->isVisible()) texts << l->text();
  return texts.join(QLatin1Char('\n'));
}

}  // namespace

class NoBackendStartTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  std::optional<sync_test::Backend> m_backend;
  std::unique_ptr<SwitchableProxy> m_proxy;
  QString m_address;  // the relay's, as the messages name it

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    MultiAccountService::setStore(std::make_shared<FakeSecureStore>());
    m_proxy = std::make_unique<SwitchableProxy>(m_backend->url);
    m_address = QStringLiteral("127.0.0.1:%1").arg(m_proxy->serverPort());
  }

  void signInSaysTheServerIsAway() {
    m_proxy->setUp(false);
    AppUnderTest app(m_proxy->url().toString(), m_backend->anonKey, QSize(1280, 720), false, m_dir.filePath("a.ini"));
    QTRY_VERIFY_WITH_TIMEOUT(app.loginForm(), kWaitMs);
    LoginForm* form = app.loginForm();
    type(form->emailField(), QStringLiteral("ana@exemplo.com.br"));
    type(form->passwordField(), QStringLiteral("Senha#Forte1"));
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(widgets::SnackBar::current(app.app), kWaitMs);
    QCOMPARE(widgets::SnackBar::current(app.app)->text(),
             QStringLiteral("Sem conexão com o servidor (%1). Verifique sua conexão e tente novamente.").arg(m_address));
    QTRY_VERIFY(!form->isBusy());
    QCOMPARE(form->emailField()->text(), QStringLiteral("ana@exemplo.com.br"));
    QCOMPARE(app.gateKey(), QStringLiteral("login"));
    m_proxy->setUp(true);
  }

  void savedSessionWithoutBackend_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("backendBack");  // the backend returns before the choice
    QTest::addColumn<QString>("landsOn");   // how the gate's key starts after it
    QTest::newRow("try again once it is back") << "Tentar novamente" << true << "onboard_";
    QTest::newRow("try again while away") << "Tentar novamente" << false << "retry_";
    QTest::newRow("sign out while away") << "Sair" << false << "login";
  }

  void savedSessionWithoutBackend() {
    QFETCH(QString, choice);
    QFETCH(bool, backendBack);
    QFETCH(QString, landsOn);
    // A session saved by an earlier run.
    m_proxy->setUp(true);
    auto saved = std::make_shared<supabase::MemorySessionStorage>();
    {
      supabase::ClientOptions options;
      options.sessionStorage = saved;
      supabase::Client earlier(m_proxy->url(), m_backend->anonKey, options);
      sync_test::await(earlier.initialize());
      const QString email =
          QStringLiteral("volta-%1@exemplo.com.br").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(12));
      const auto response = sync_test::await(earlier.auth().signUp(email, QStringLiteral("Senha-Forte-123")));
      if (response.session.isNull())
        sync_test::await(earlier.auth().signInWithPassword(email, QStringLiteral("Senha-Forte-123")));
    }
    m_proxy->setUp(false);
    AppUnderTest app(m_proxy->url().toString(), m_backend->anonKey, QSize(1280, 720), false, m_dir.filePath("b.ini"),
                     QUrl(), saved);
    QTRY_VERIFY_WITH_TIMEOUT(app.gateKey().startsWith("retry_"), kWaitMs);
    QWidget* page = app.gate()->currentPage();
    QCOMPARE(page->objectName(), QStringLiteral("ProfileRetryPage"));
    // Why, in the words every screen uses, and the two ways out.
    QVERIFY2(pageText(page).contains(QStringLiteral("Sem conexão com o servidor (%1).").arg(m_address)),
             qPrintable(pageText(page)));
    QVERIFY(buttonOf(page, QStringLiteral("Tentar novamente")));
    QVERIFY(buttonOf(page, QStringLiteral("Sair")));
    QVERIFY(shelltest::saveShot(app.window.get(), "start_saved_session_no_backend"));

    m_proxy->setUp(backendBack);
    QTest::mouseClick(buttonOf(page, choice), Qt::LeftButton);
    if (landsOn == QLatin1String("retry_")) {
      // The read runs again and fails again: the page comes back with its reason.
      QTRY_VERIFY_WITH_TIMEOUT(app.gateKey().startsWith("retry_") && app.gate()->currentPage() != page, kWaitMs);
      QVERIFY(pageText(app.gate()->currentPage()).contains(QStringLiteral("Sem conexão com o servidor")));
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(app.gateKey().startsWith(landsOn), kWaitMs);
    }
    m_proxy->setUp(true);
  }
  // Nothing answers at the start: the sign-in page says where it looked, names the local
  // package and leads to "Servidor"; once the backend is back, a failed sign-in asks again
  // and the notice goes.
  void signInPageShowsTheWayToTheServerSetting() {
    m_proxy->setUp(false);
    AppUnderTest app(m_proxy->url().toString(), m_backend->anonKey, QSize(1280, 720), false, m_dir.filePath("c.ini"));
    QTRY_VERIFY_WITH_TIMEOUT(app.loginForm(), kWaitMs);
    auto* screen = app.app->findChild<LoginScreen*>();
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(screen->serverNoticeView()->isVisible(), kWaitMs);
    const QString notice = screen->serverNoticeView()->findChild<QLabel*>("serverNoticeText")->text();
    QVERIFY2(notice.contains(QStringLiteral("Não foi possível conectar ao servidor do Brivanta em %1.")
                                 .arg(m_proxy->url().toString())),
             qPrintable(notice));
    // Both ways out: the local package and the command that starts it once installed, and "Servidor".
    QVERIFY(notice.contains(QStringLiteral("instale o pacote brivanta-localbase")));
    QVERIFY2(notice.contains(QStringLiteral("com o comando systemctl --user enable --now brivanta-localbase.")),
             qPrintable(notice));
    QVERIFY(notice.contains(QStringLiteral("em \"Servidor\"")));
    QVERIFY(buttonOf(screen->serverNoticeView(), QStringLiteral("Servidor")));
    QVERIFY(screen->serverLink()->isVisible());
    QVERIFY(shelltest::saveShot(app.window.get(), "sign_in_no_backend"));

    QTest::mouseClick(buttonOf(screen->serverNoticeView(), QStringLiteral("Servidor")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ServerSettingScreen*>(app.top()));
    auto* setting = qobject_cast<ServerSettingScreen*>(app.top());
    // It starts from the address the app uses, the one that did not answer, and says how the
    // local backend starts.
    QCOMPARE(setting->urlField()->text(), m_proxy->url().toString());
    QVERIFY(setting->findChild<QLabel*>("serverSettingText")
                ->text()
                .contains(QStringLiteral("com o comando systemctl --user enable --now brivanta-localbase.")));
    QVERIFY(shelltest::saveShot(app.window.get(), "server_setting"));
    QTest::mouseClick(setting->backButton(), Qt::LeftButton);
    QTRY_COMPARE(app.top(), app.gate());

    m_proxy->setUp(true);
    LoginForm* form = app.loginForm();
    type(form->emailField(), QStringLiteral("ninguem@exemplo.com.br"));
    type(form->passwordField(), QStringLiteral("Senha#Forte1"));
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->serverNoticeView()->isVisible(), kWaitMs);
  }

  // "Servidor" saves an address and key only once a backend answers there with that key; the
  // saved setting is the user's alone to read, and it is what the app uses from then on.
  void serverSettingIsCheckedBeforeSaving_data() {
    QTest::addColumn<QString>("address");  // "backend": the test's; "silent": a port nobody answers
    QTest::addColumn<QString>("key");      // "anon": the backend's public key
    QTest::addColumn<QString>("said");     // the field's error or the snack bar; empty: saved
    QTest::newRow("nothing answers") << "silent" << "anon" << "Não foi possível conectar ao servidor em";
    QTest::newRow("key refused") << "backend" << "chave-errada" << "não aceitou a chave informada";
    QTest::newRow("not an address") << "ftp://servidor.exemplo.com.br" << "anon"
                                    << "Informe um endereço como https://servidor.exemplo.com.br";
    QTest::newRow("a path after the server") << "backend/rest/v1" << "anon"
                                             << "Informe um endereço como https://servidor.exemplo.com.br";
    QTest::newRow("answers") << "backend" << "anon" << "";
  }

  void serverSettingIsCheckedBeforeSaving() {
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(QString, said);
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"), oldUrl = qgetenv("BRIVANTA_BACKEND_URL"),
                     oldKey = qgetenv("BRIVANTA_BACKEND_KEY");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    struct Restore {
      QByteArray config, url, key;
      ~Restore() {
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("BRIVANTA_BACKEND_URL", url);
        qputenv("BRIVANTA_BACKEND_KEY", key);
      }
    } restore{oldConfig, oldUrl, oldKey};
    QTcpServer silent;  // a port free a moment ago: nothing listens there once it is closed
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString silentUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    silent.close();
    const QString backendUrl = m_backend->url.toString(QUrl::StripTrailingSlash);
    if (address == QLatin1String("silent")) address = silentUrl;
    address.replace(QLatin1String("backend"), backendUrl);
    if (key == QLatin1String("anon")) key = m_backend->anonKey;

    AppUnderTest app(m_backend->url.toString(), m_backend->anonKey, QSize(1280, 720), false, m_dir.filePath("d.ini"));
    QTRY_VERIFY_WITH_TIMEOUT(app.loginForm(), kWaitMs);
    int applied = 0;
    auto* page = new ServerSettingScreen(BackendAddress{m_backend->url, m_backend->anonKey}, [&applied] { ++applied; });
    app.app->navigator()->push(page);
    // A page just pushed gets its geometry from the event loop: clicked once it shows.
    QTRY_VERIFY(page->isVisible() && !page->saveButton()->geometry().isEmpty());
    type(page->urlField(), address);
    type(page->keyField(), key);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    QVERIFY(page->state()->busy() || !page->urlField()->errorText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!page->state()->busy(), kWaitMs);
    const QString path = config.filePath(QStringLiteral("brivanta/backend.env"));
    if (!said.isEmpty()) {
      QString shown = page->urlField()->errorText();
      if (shown.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(widgets::SnackBar::current(app.app), kWaitMs);
        shown = widgets::SnackBar::current(app.app)->text();
      }
      QVERIFY2(shown.contains(said), qPrintable(shown));
      QVERIFY(!QFile::exists(path));
      QCOMPARE(applied, 0);
      return;
    }
    QTRY_COMPARE(applied, 1);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    QVERIFY2(text.contains("\nBRIVANTA_BACKEND_URL=" + backendUrl + "\n"), qPrintable(text));
    QVERIFY(text.contains("\nBRIVANTA_BACKEND_KEY=" + key + "\n"));
    QVERIFY(!text.startsWith(QLatin1String("# brivanta-localbase")));  // the local service leaves it alone
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QCOMPARE(settings::backendUrl().toString(QUrl::StripTrailingSlash), backendUrl);
    QCOMPARE(settings::backendKey(), key);
  }
};

QTEST_MAIN(NoBackendStartTest)
#include "no_backend_start_test.moc"
