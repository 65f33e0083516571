// The sign-in page as a keyboard and screen-reader user meets it: where the focus lands, what
// assistive technology reads, the toolkit's own texts in Portuguese; and screenshots of it in
// the light and dark themes and in the narrow layout.
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "accessibility_walk.h"
#include "password_rules.h"
#include "screens/auth_gate.h"
#include "screens/login_screen.h"
#include "screens/app_root.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "supabase/client.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;

namespace {

// The root view signed out, against a backend that is never asked anything.
struct Shell {
  // Owns the widget tree; `app` points into it and must not be used after the window has gone.
  std::unique_ptr<QWidget> window;
  AppRoot* app = nullptr;

  // The order matters: the theme is settled before AppRoot is built, so the first page already
  // appears in the wanted colours, and the window is shown only when its content is in the layout.
  Shell(QSize size, bool dark, const QString& prefs) {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    supabase::ClientOptions options;
    // Sessions are kept in memory only, so a shell finds none left by an earlier one and starts on
    // the sign-in page.
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    auto* client =
        new supabase::Client(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("k"), options, window.get());
    auto* tracker = new AuthStateTracker(&client->auth(), client);
    auto* services = new AppServices(client);
    services->setBackend(client, tracker);
    // Registered before theme() is first asked for in the next line, so that the theme service
    // uses the test's preferences file.
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    // Toggles only when the theme differs. All shells of this class share one preferences file, so
    // the starting theme may be the one an earlier test left; comparing first gives the wanted
    // theme from either start.
    if (dark != services->theme()->isDark()) services->theme()->toggleTheme();
    app = new AppRoot(LaunchInfo{}, services, window.get());
    layout->addWidget(app);
    window->resize(size);
    window->show();
    window->activateWindow();
    // QApplication::focusWidget() answers only for an active window, and the focus checks in this
    // class rest on it.
    QApplication::setActiveWindow(window.get());
  }
  LoginScreen* login() const { return app->findChild<LoginScreen*>(); }
  // The forms are looked up anew on each call because the page replaces them: after a switch the
  // other form's getter returns null. A form pointer kept from before a switch or a restart must
  // not be used again.
  LoginForm* loginForm() const { return app->findChild<LoginForm*>(); }
  SignUpForm* signUpForm() const { return app->findChild<SignUpForm*>(); }
};

// Every text a screen reader can reach below `root`: names and descriptions of the objects
// it is not told to skip.
void readAloud(QAccessibleInterface* node, QStringList& out) {
  // An invisible node ends the walk for everything below it, so texts in hidden parts of the page
  // are not collected.
  if (!node || node->state().invisible) return;
  for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description}) {
    const QString text = node->text(t);
    // Empty texts are left out. The others get the class name of their object added, such as
    // "E-mail (QLineEdit)", which lets a test tell a field's name from a label with the same
    // words; a node without an object gets "?".
    if (!text.isEmpty())
      out << text + QStringLiteral(" (") +
                 QString::fromLatin1(node->object() ? node->object()->metaObject()->className() : "?") +
                 QStringLiteral(")");
  }
  for (int i = 0; i < node->childCount(); ++i) readAloud(node->child(i), out);
}

// Icon fonts place their glyphs in this range, U+E000 to U+F8FF, where a screen reader has no
// words to say. Characters beyond the 16-bit range come as surrogates from D800 to DFFF, which lie
// below it and are not counted.
bool hasPrivateUseCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) return true;
  return false;
}

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Null when nothing has the focus and also when something other than a line edit has it, so a
// polled comparison simply goes on waiting in both cases.
QLineEdit* focusedEdit() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

}  // namespace

class LoginScreenTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // The same path on every call: the shells of this class share their stored preferences, and the
  // Shell constructor corrects the theme accordingly.
  QString prefs() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    widgets::installAccessibility();  // as the app does at start
  }

  void screenshots_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    QTest::newRow("light") << QSize(1280, 720) << false << "signin_light";
    QTest::newRow("dark") << QSize(1280, 720) << true << "signin_dark";
    QTest::newRow("narrow") << QSize(420, 760) << false << "signin_narrow";
  }
  void screenshots() {
    QFETCH(QSize, size);
    QFETCH(bool, dark);
    QFETCH(QString, name);
    Shell shell(size, dark, prefs());
    QVERIFY(shell.loginForm());
    // Waiting for the focus before the picture is taken keeps the focused e-mail field part of
    // every screenshot.
    QTRY_COMPARE(focusedEdit(), shell.loginForm()->emailField()->lineEdit());
    QVERIFY(shelltest::saveShot(shell.window.get(), name));
  }

  // Typing goes to the e-mail field whenever the page is shown anew.
  void focusReturnsToTheEmailField() {
    Shell shell(QSize(1280, 720), false, prefs());
    QTRY_COMPARE(focusedEdit(), shell.loginForm()->emailField()->lineEdit());

    // Another page over the sign-in, then back.
    QTest::mouseClick(shell.loginForm()->findChild<AppButton*>(QStringLiteral("forgotLink")), Qt::LeftButton);
    // Depth 2 means that the forgotten-password page now lies on top of the sign-in page, which
    // stays below it and is uncovered by pop().
    QTRY_COMPARE(shell.app->navigator()->depth(), 2);
    QVERIFY(shell.app->navigator()->pop());
    QTRY_COMPARE(focusedEdit(), shell.loginForm()->emailField()->lineEdit());

    // To the sign-up form and back.
    QTest::mouseClick(shell.loginForm()->findChild<AppButton*>(QStringLiteral("createAccountButton")), Qt::LeftButton);
    QTRY_VERIFY(shell.signUpForm());
    QTRY_COMPARE(focusedEdit(), shell.signUpForm()->emailField()->lineEdit());
    shell.login()->switchToLogin();
    // Both conditions are needed: the sign-in form has to be there and the sign-up form gone
    // before the focus can be judged.
    QTRY_VERIFY(shell.loginForm() && !shell.signUpForm());
    QTRY_COMPARE(focusedEdit(), shell.loginForm()->emailField()->lineEdit());

    // A new gate, as after signing out, with the focus left on a button of the old page.
    shell.loginForm()->findChild<AppButton*>(QStringLiteral("forgotLink"))->setFocus();
    shell.app->restartAtGate();
    QTRY_VERIFY(shell.loginForm());
    // loginForm() is looked up again on each round of the polling, so the comparison moves on to
    // the new gate's form even if the old one was still found at first.
    QTRY_COMPARE(focusedEdit(), shell.loginForm()->emailField()->lineEdit());
  }

  // Tab alone, from the first field, meets every control of the form in the order it reads,
  // wide and narrow.
  void tabWalksTheFormInReadingOrder_data() {
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<int>("width");
    QTest::newRow("sign-in, wide") << false << 1280;
    QTest::newRow("sign-in, narrow") << false << 420;
    QTest::newRow("sign-up, wide") << true << 1280;
    QTest::newRow("sign-up, narrow") << true << 420;
  }
  // Builds the expected list of controls by hand, walks the real tab stops from the first of them
  // and lets the helper compare the two. Adding a control to a form means adding it here at the
  // place where it is read.
  void tabWalksTheFormInReadingOrder() {
    QFETCH(bool, signUp);
    QFETCH(int, width);
    Shell shell(QSize(width, 800), false, prefs());
    QTRY_VERIFY(shell.loginForm());
    QList<QWidget*> wanted;
    QStringList names;
    // Requires the control to exist and be visible, then adds it and its name together, so that
    // the same index in both lists means the same control.
    auto want = [&](QWidget* w, const QString& name) {
      QVERIFY2(w && w->isVisible(), qPrintable(name));
      wanted << w;
      names << name;
    };
    if (signUp) {
      shell.login()->switchToSignUp();
      QTRY_VERIFY(shell.signUpForm());
      SignUpForm* form = shell.signUpForm();
      want(form->emailField()->lineEdit(), "E-mail");
      want(form->passwordField()->lineEdit(), "Senha");
      want(form->confirmField()->lineEdit(), "Confirmar senha");
      want(form->termsBox(), "Aceito os termos");
      want(form->signUpButton(), "Criar conta");
    } else {
      LoginForm* form = shell.loginForm();
      want(form->emailField()->lineEdit(), "E-mail");
      want(form->passwordField()->lineEdit(), "Senha");
      want(form->findChild<AppButton*>(QStringLiteral("forgotLink")), "Esqueceu a senha?");
      want(form->signInButton(), "Entrar");
      AppButton* create = form->findChild<AppButton*>(QStringLiteral("createAccountButton"));
      // The control for creating an account has two versions, a button and a link. Whichever is on
      // view is expected: the button if visible, otherwise the link, which want() then checks.
      if (!create || !create->isVisible()) create = form->findChild<AppButton*>(QStringLiteral("createAccountLink"));
      want(create, "Criar nova conta");
    }
    const QList<QWidget*> stops = a11y_walk::tabStops(wanted.first());
    QStringList met;
    // Only for the failure message: it lists the stops met, by object name or, where that is
    // empty, by accessible name.
    for (QWidget* w : stops) met << (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
    const QString problems = a11y_walk::tabOrderProblems(stops, wanted, names);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nmet: ") + met.join(QStringLiteral(" | "))));
  }

  void screenReaderReadsHintsErrorsAndButtons() {
    Shell shell(QSize(1280, 720), false, prefs());
    QStringList spoken;
    readAloud(accessible(shell.window.get()), spoken);
    QVERIFY(spoken.contains(QStringLiteral("E-mail (QLineEdit)")));
    for (const QString& text : spoken) QVERIFY2(!hasPrivateUseCharacter(text), qPrintable(text));
    // Every control a reader can reach is named and operable.
    const QStringList problems = a11y_walk::problems(shell.window.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    LoginForm* login = shell.loginForm();
    auto* eye = login->passwordField()->eyeButton();
    QCOMPARE(accessible(eye)->text(QAccessible::Name), QStringLiteral("Mostrar senha"));
    QTest::mouseClick(eye, Qt::LeftButton);
    // The accessible name says what the next press will do, so it changes with each press of the
    // same button.
    QCOMPARE(accessible(eye)->text(QAccessible::Name), QStringLiteral("Ocultar senha"));
    // The field is still empty, so validation fails, and the error text becomes the description of
    // the inner line edit, the widget a reader actually lands on.
    QVERIFY(!login->emailField()->validate());
    QCOMPARE(accessible(login->emailField()->lineEdit())->text(QAccessible::Description),
             QStringLiteral("Informe seu e-mail."));

    shell.login()->switchToSignUp();
    QTRY_VERIFY(shell.signUpForm());
    SignUpForm* signUp = shell.signUpForm();
    // With no error to report, the description carries the hint. An error takes its place, and
    // once that is fixed the hint would return.
    QCOMPARE(accessible(signUp->passwordField()->lineEdit())->text(QAccessible::Description),
             QString::fromUtf8(kPasswordRuleHint));
    QCOMPARE(accessible(signUp->passwordField()->eyeButton())->text(QAccessible::Name),
             QStringLiteral("Mostrar senha"));
    // The two passwords differ only in their last character, 1 against 2, so the confirmation is
    // what fails when the button is pressed.
    QTest::keyClicks(signUp->passwordField()->lineEdit(), QStringLiteral("Senha#Forte1"));
    QTest::keyClicks(signUp->confirmField()->lineEdit(), QStringLiteral("Senha#Forte2"));
    QTest::mouseClick(signUp->signUpButton(), Qt::LeftButton);
    QCOMPARE(accessible(signUp->confirmField()->lineEdit())->text(QAccessible::Description),
             QStringLiteral("As senhas não correspondem."));
    // Fixed again, the description falls back to nothing (the confirmation field has no hint).
    signUp->confirmField()->lineEdit()->setText(QStringLiteral("Senha#Forte1"));
    QVERIFY(signUp->confirmField()->validate());
    QCOMPARE(accessible(signUp->confirmField()->lineEdit())->text(QAccessible::Description), QString());
  }

  // The toolkit's own texts follow the application's language.
  void textFieldMenuIsInPortuguese() {
    Shell shell(QSize(1280, 720), false, prefs());
    QLineEdit* edit = shell.loginForm()->emailField()->lineEdit();
    // Gives the field some text, which is then selected, so that the copy entry has something to
    // act on when the menu opens.
    QTest::keyClicks(edit, QStringLiteral("ana@exemplo.com.br"));
    edit->selectAll();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList items;
    // Reduces each entry to its bare words: "&Copiar" followed by a tab and a shortcut becomes
    // "Copiar". The texts are taken before the menu is closed, because its actions may go with it.
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) items << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    // Closed before the checks, since a failing check leaves the function at once and would leave
    // the popup open for the next test.
    menu->close();
    QVERIFY2(items.contains(QStringLiteral("Copiar")), qPrintable(items.join(QStringLiteral(", "))));
    QVERIFY2(!items.contains(QStringLiteral("Copy")), qPrintable(items.join(QStringLiteral(", "))));
  }
};

QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
