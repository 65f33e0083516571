// The first-run wizard, the creation page and the join dialog, offscreen against localbase:
// what finishing and joining write, the retry after a failure, the no-leave page, and
// screenshots of every step wide and narrow in both themes.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <QVBoxLayout>

#include <supabase/storage.h>

#include "accessibility_walk.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "engine/native_channels.h"
#include "engine/platform_channels.h"
#include "screens/auth_gate.h"
#include "screens/create_workspace_screen.h"
#include "screens/onboarding_screen.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/account/auth_state.h"
#include "services/account/invite_code.h"
#include "services/account/profile_service.h"
#include "services/templates/official_templates.h"
#include "services/workspace_creation.h"
#include "shell_test_support.h"
#include "support/signal_wait.h"
#include "templates/template_chooser.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/navigator.h"
#include "widgets/setup_steps.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using namespace sync_test;

namespace {

// Waits for chains of backend calls: generous, since a loaded machine stretches them.
constexpr int kBackendWaitMs = 60000;

// A themed window holding one page, with `services` attached before the page is shown, as
// the app attaches them before its first screen: a page that waits on the backend may build
// its children while the window is being exposed.
struct Window {
  // Owns the window. Adding the page to the layout below makes it a child of this widget, so a
  // test creates its page with new and leaves the deletion to the Window.
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  Window(QWidget* page, QSize size, bool dark = false, AppServices* services = nullptr) {
    if (services) services->attachTo(root.get());
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    root->resize(size);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
};

// Reads through the user's own client and blocks until the reply is in. Call it after waiting for
// the write in question, because it queries once and does not poll.
QJsonArray rows(User& user, const QString& table, const QString& column, const QString& value) {
  return await(user.client->from(table).select("*").eq(column, value).execute()).toArray();
}

// Finds the field by object name, so it works for the wizard and the creation page alike. The text
// is sent as key events, which go through the field's input handling as a user's typing does, and
// it replaces what was there.
void type(QWidget* page, const char* field, const QString& text) {
  auto* input = page->findChild<InputField*>(field);
  QVERIFY(input);
  input->lineEdit()->clear();
  QTest::keyClicks(input->lineEdit(), text);
}

// Moves forward by pressing the primary button of the current step and waiting for the step number
// to change. From step 0, goTo(view, 3) presses the buttons of steps 0, 1 and 2 and leaves the one
// on step 3 alone, so the last step is shown but not submitted. A target at or behind the current
// step does nothing.
void goTo(WorkspaceSetupView* view, int step) {
  while (view->state()->step() < step) {
    const int before = view->state()->step();
    view->frame(before)->primaryButton()->click();
    QTRY_COMPARE(view->state()->step(), before + 1);
  }
}

// Returns an empty string while no snack bar is up, so a QTRY_COMPARE can poll it from before the
// message appears.
QString snackText(QWidget* anchor) {
  SnackBar* bar = SnackBar::current(anchor);
  return bar ? bar->text() : QString();
}

// The host's file dialog answers with the given file.
void pickerAnswers(const QString& path) {
  // The handler sits on the shared channel instance and stays until the next call replaces it, so
  // set the answer before each pick that needs another file. The path is captured by value because
  // the handler outlives this call.
  engine::PlatformChannels::instance().setSyncHandler(
      engine::channels::kFileSelector, [path](const QString&, const QJsonValue&) { return QJsonValue(path); });
}

// The format argument decides the encoding, not the extension in the name. The file lives in the
// temporary directory and goes away with it.
QString writeImage(QTemporaryDir& dir, const QString& name, QSize size, const char* format, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path, format);
  return path;
}

}  // namespace

// The slots share this one temporary directory, so the files written there carry different names.
// Slots that write to the backend sign up fresh accounts, which lets them count rows by owner from
// zero and run alone or in any order.
class WorkspaceSetupTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;

 private slots:
  // QtTest runs this once before the other slots. The template load is awaited here because
  // creationAppliesTheChosenTemplate later reads the list synchronously.
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(templates::loadOfficialTemplates());
  }

  // A new workspace from an official template: its pages, its own client type, no "Cliente".
  void creationAppliesTheChosenTemplate() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    auto* navigator = new Navigator;
    // An empty page goes underneath, so the screen under test is not the bottom of the navigator's
    // stack.
    navigator->push(new QWidget);
    Window window(navigator, {1100, 720});
    QStringList created;
    // The two flags are, in order, whether leaving is barred and whether joining by code is
    // offered. creationPageModes checks what each one changes on the page.
    auto* screen = new CreateWorkspaceScreen(
        testing::servicesOver(user.client.get(), qApp), [&](QString id) { created << id; }, false, false);
    navigator->push(screen);
    QTRY_VERIFY(screen->isVisible());
    type(screen, "companyField", "Oficina do Ze");
    goTo(screen, 1);
    // The step number can change before the slide has ended, so the click and the screenshot wait
    // for the pages to come to rest.
    QTRY_VERIFY(!screen->pages()->isSliding());
    auto* chooser = screen->findChild<templates::TemplateMasterDetailWidget*>();
    QVERIFY(chooser);
    // Narrowing the list to one match makes row 0 the wanted template, whatever the order of the
    // full list.
    chooser->searchField()->setText("mecân");
    QTRY_COMPARE(chooser->listView()->model()->rowCount(), 1);
    QListView* list = chooser->listView();
    // An item view takes its mouse events on the viewport, and visualRect() is in viewport
    // coordinates, so the click is sent there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QVERIFY(screen->state()->chosenTemplate());
    QCOMPARE(screen->state()->chosenTemplate()->id, "oficina_mecanica");
    QCOMPARE(screen->state()->summaryTemplate(), "Oficina mecânica");
    shelltest::saveShot(window.root.get(), "create_workspace_template_chosen_light");
    // The creation page has three steps, 0 to 2, so step 2 is the one whose primary button creates
    // the workspace. The wizard has one more and finishes on step 3.
    goTo(screen, 2);
    screen->frame(2)->primaryButton()->click();
    // Allows 4 x 60000 ms, four minutes, for the whole chain of writes. The macro returns as soon
    // as the callback has delivered the id, so the long limit costs time only on failure.
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 4 * kBackendWaitMs);
    QStringList names;
    for (const QJsonValue& v : rows(user, "custom_entities", "workspace_id", created.first()))
      names << v["name"].toString();
    // "Cliente" is the client type a workspace started blank receives, as the wizard test shows.
    // Finding it here would mean the default was seeded beside the template's own types.
    QVERIFY2(!names.contains("Cliente"), qPrintable(names.join(", ")));
    for (const templates::WorkspaceTemplate& t : templates::kOfficialTemplates())
      if (t.id == "oficina_mecanica")
        for (const templates::TemplateEntityDef& e : t.entities) QVERIFY2(names.contains(e.name), qPrintable(e.name));
    // The same three message templates that a workspace without a chosen template gets in the
    // tests below.
    QCOMPARE(rows(user, "message_templates", "workspace_id", created.first()).size(), 3);
  }

  // Runs the wizard inside the real gate. The gate's key names the page it holds for the user, so
  // the change from "onboard_" to "main_" shows that it noticed the finished profile by itself.
  void wizardFinishesWithPicturesAndTheGateMovesOn() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    auto* tracker = new AuthStateTracker(&user.client->auth(), user.client.get());
    // The services and the profile service are declared before the window, so they are destroyed
    // after it and stay valid for as long as the gate and its page exist.
    AppServices services;
    services.setBackend(user.client.get(), tracker);
    ProfileService profiles(user.client.get());
    auto* gate = new AuthGate(false, tracker, AuthGate::profileReader(&profiles));
    Window window(gate, {1100, 720}, false, &services);
    QTRY_COMPARE_WITH_TIMEOUT(gate->currentKey(), "onboard_" + user.id, kBackendWaitMs);
    auto* wizard = qobject_cast<OnboardingScreen*>(gate->currentPage());
    QVERIFY(wizard);

    // Wider than the stored avatar may be and encoded as JPEG, so the upload has to be both scaled
    // and converted; the checks at the end look for both.
    pickerAnswers(writeImage(m_dir, "avatar.jpg", {1800, 1200}, "JPG", Qt::darkGreen));
    wizard->findChild<ImagePickTile*>("avatarTile")->clicked();
    QTRY_VERIFY(wizard->state()->avatar().has_value());
    goTo(wizard, 1);
    pickerAnswers(writeImage(m_dir, "logo.png", {200, 120}, "PNG", Qt::darkBlue));
    wizard->findChild<ImagePickTile*>("logoTile")->clicked();
    QTRY_VERIFY(wizard->state()->logo().has_value());
    // A file that is not an image is refused at once and keeps the earlier logo.
    QFile text(m_dir.filePath("notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("just text");
    // Closing flushes the text to disk before the page reads the file. The .png name makes the
    // content, not the extension, the reason for the refusal.
    text.close();
    pickerAnswers(text.fileName());
    // A copy of the bytes, taken before the bad pick. The comparison comes after the snack bar has
    // appeared, when the pick is known to have been handled.
    const QByteArray keptLogo = *wizard->state()->logo();
    wizard->findChild<ImagePickTile*>("logoTile")->clicked();
    QTRY_COMPARE(snackText(wizard), QStringLiteral("O arquivo escolhido não é uma imagem válida."));
    QCOMPARE(*wizard->state()->logo(), keptLogo);

    // A blank company name: the snack bar, nothing written.
    type(wizard, "companyField", "   ");
    // The wizard lets a blank company name through to the last step and refuses it on finishing.
    // The creation page refuses it on step 0 instead.
    goTo(wizard, 3);
    wizard->frame(3)->primaryButton()->click();
    QTRY_COMPARE(snackText(wizard), QStringLiteral("Informe o nome da empresa para continuar."));
    // No workspace and an unfinished profile together show that the name is checked before the
    // first write. toBool() also reads a null as false, so an unset flag passes.
    QCOMPARE(rows(user, "workspaces", "owner_id", user.id).size(), 0);
    QCOMPARE(rows(user, "profiles", "id", user.id).first()["onboarding_completed"].toBool(), false);

    // Back to the company step; the name typed is kept when coming back.
    wizard->frame(3)->backButton()->click();
    QTRY_COMPARE(wizard->state()->step(), 2);
    wizard->frame(2)->backButton()->click();
    QTRY_COMPARE(wizard->state()->step(), 1);
    type(wizard, "companyField", "Padaria Central");
    QCOMPARE(wizard->state()->companyName(), QStringLiteral("Padaria Central"));
    goTo(wizard, 3);
    wizard->frame(3)->primaryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(gate->currentKey(), "main_" + user.id, kBackendWaitMs);

    const QJsonObject me = rows(user, "profiles", "id", user.id).first().toObject();
    // No full name was typed in this run, so this is the wizard's fallback. The retry test covers
    // a typed name, and joining by code uses a different fallback.
    QCOMPARE(me["full_name"].toString(), QStringLiteral("Usuário"));
    QCOMPARE(me["onboarding_completed"].toBool(), true);
    const QJsonArray workspaces = rows(user, "workspaces", "owner_id", user.id);
    // Exactly one, although the finish button was pressed twice: the refused attempt left nothing
    // behind.
    QCOMPARE(workspaces.size(), 1);
    const QString ws = workspaces.first()["id"].toString();
    QCOMPARE(workspaces.first()["name"].toString(), QStringLiteral("Padaria Central"));
    QCOMPARE(rows(user, "workspace_members", "workspace_id", ws).first()["role"].toString(), QStringLiteral("owner"));
    QCOMPARE(rows(user, "custom_entities", "workspace_id", ws).first()["name"].toString(), QStringLiteral("Cliente"));
    QCOMPARE(rows(user, "message_templates", "workspace_id", ws).size(), 3);
    const QByteArray avatar = await(user.client->storage().from("avatars").download(user.id + "/avatar.png"));
    // Shows that the JPEG was stored as PNG. The hex escape ends after 89 because P is not a hex
    // digit.
    QVERIFY(avatar.startsWith("\x89PNG"));
    // The width is brought down to 1024 and the height follows: 1200 x 1024 / 1800 = 682.67, cut
    // to 682.
    QCOMPARE(QImage::fromData(avatar).size(), QSize(1024, 682));
    const QString logoUrl = workspaces.first()["logo_url"].toString();
    // "/company-logos/" is 15 characters long, so this keeps what follows the bucket name. A URL
    // ending in /company-logos/ID/logos/x.png gives ID/logos/x.png, the path that download()
    // expects.
    const QString logoPath = logoUrl.mid(logoUrl.indexOf("/company-logos/") + 15);
    QVERIFY(logoPath.startsWith(user.id + "/logos/"));
    // The logo is small enough to keep its 200 x 120 size. Decoding as PNG explicitly makes any
    // other encoding yield a null image, which fails the size check.
    QCOMPARE(QImage::fromData(await(user.client->storage().from("company-logos").download(logoPath)), "PNG").size(),
             QSize(200, 120));
  }

  void failedSeedingThenRetryKeepsOneOfEach() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    int done = 0;
    auto* wizard = new OnboardingScreen(testing::servicesOver(user.client.get(), qApp), [&] { ++done; });
    Window window(wizard, {1100, 720});
    // The hook captures this flag by reference and stays installed, so clearing the flag later is
    // enough to let the retry through.
    bool fail = true;
    // Throwing on reaching the message templates imitates a connection lost partway through
    // creation, while the backend itself stays reachable.
    wizard->state()->creation()->setStepHook([&](WorkspaceCreation::Step step) {
      if (fail && step == WorkspaceCreation::Step::MessageTemplates)
        throw AppError(AppError::Kind::Network, "Não foi possível conectar ao servidor.");
    });
    type(wizard, "fullNameField", "Ana Lima");
    goTo(wizard, 1);
    type(wizard, "companyField", "Oficina");
    goTo(wizard, 3);
    wizard->frame(3)->primaryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(snackText(wizard),
                              QStringLiteral("Erro ao configurar: Não foi possível conectar ao servidor."),
                              kBackendWaitMs);
    // The wizard must have left its busy state and not reported completion, or the second press
    // below would not be a retry.
    QVERIFY(!wizard->state()->busy());
    QCOMPARE(done, 0);
    shelltest::saveShot(window.root.get(), "onboarding_failed_light");

    fail = false;
    wizard->frame(3)->primaryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(done, 1, kBackendWaitMs);
    const QJsonArray workspaces = rows(user, "workspaces", "owner_id", user.id);
    // The retry goes through the same creation object, so the counts from here on would show two
    // workspaces or two client types if it repeated work already done.
    QCOMPARE(workspaces.size(), 1);
    const QString ws = workspaces.first()["id"].toString();
    QCOMPARE(rows(user, "custom_entities", "workspace_id", ws).size(), 1);
    QCOMPARE(rows(user, "message_templates", "workspace_id", ws).size(), 3);
    QCOMPARE(rows(user, "profiles", "id", user.id).first()["full_name"].toString(), QStringLiteral("Ana Lima"));
  }

  void wizardJoinMarksTheProfileAndReportsBadCodes() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Equipe Azul"));
    const QString code = generateInviteCode();
    // The owner's client writes the invite. The second account is given nothing but the code.
    await(owner.client->from("workspace_invites").insert(QJsonObject{{"workspace_id", ws}, {"code", code}}).execute());
    User user = await(signUp(*backend));
    int done = 0;
    auto* wizard = new OnboardingScreen(testing::servicesOver(user.client.get(), qApp), [&] { ++done; });
    Window window(wizard, {1100, 720});

    // Opens the prompt, types and confirms. The prompt is searched from the window's root, so it
    // is found wherever in the window it is hosted.
    auto enterCode = [&](const QString& typed) {
      wizard->findChild<AppButton*>("inviteButton")->click();
      AppDialog* prompt = nullptr;
      QTRY_VERIFY((prompt = window.root->findChild<AppDialog*>("InviteCodePrompt")) != nullptr);
      auto* field = prompt->findChild<InputField*>("inviteCodeField");
      QTest::keyClicks(field->lineEdit(), typed);
      // The field turns input into upper case and stops at eight characters: "abc" becomes "ABC",
      // and a ninth character would be dropped.
      QCOMPARE(field->text(), typed.toUpper().left(8));
      for (AppButton* b : prompt->findChildren<AppButton*>())
        if (b->text() == "Entrar") b->click();
    };
    enterCode("abc");
    QTRY_COMPARE_WITH_TIMEOUT(snackText(wizard),
                              QStringLiteral("Código de convite inválido ou expirado. Confira o código com quem enviou "
                                             "o convite e tente novamente."),
                              kBackendWaitMs);
    QCOMPARE(done, 0);
    QCOMPARE(wizard->state()->step(), 0);
    // After a refused code the profile is already marked complete, with the fallback name of the
    // join path, while the wizard stays on step 0 without calling back. The user can therefore try
    // another code straight away.
    const QJsonObject me = rows(user, "profiles", "id", user.id).first().toObject();
    QCOMPARE(me["onboarding_completed"].toBool(), true);
    QCOMPARE(me["full_name"].toString(), QStringLiteral("Novo Usuário"));

    // Typed in lower case on purpose: the field has to restore the stored form for the code to
    // match.
    enterCode(code.toLower());
    QTRY_COMPARE_WITH_TIMEOUT(done, 1, kBackendWaitMs);
    QCOMPARE(rows(user, "workspace_members", "profile_id", user.id).first()["workspace_id"].toString(), ws);
  }

  void joinDialogTrimsAndReportsErrors() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    auto* anchor = new QWidget;
    Window window(anchor, {900, 640});
    int sent = 0;
    // Two levels tell two things apart. The outer optional is empty while the dialog is open; once
    // it has closed, the inner one holds the joined id, or nothing if it was cancelled.
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    // A lambda coroutine reaches its captures through the lambda object, so run is kept as a named
    // local that outlives the suspended dialog. Calling a temporary lambda here would leave the
    // captures dangling.
    auto run = [&]() -> QCoro::Task<void> {
      const auto sendCode = [&](QString code) {
        ++sent;
        return joinWorkspaceByCode(user.client.get(), code);
      };
      *result = co_await showJoinWorkspaceDialog(anchor, sendCode);
    };
    // The coroutine runs at once up to the dialog's co_await and returns here, which leaves the
    // test free to drive the dialog from outside.
    auto task = run();
    JoinWorkspaceDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.root->findChild<JoinWorkspaceDialog*>()) != nullptr);
    // Blanks do not make a code: nothing is sent.
    QTest::keyClicks(dialog->codeField(), "      ");
    dialog->enterButton()->click();
    QCOMPARE(dialog->state()->error(), QStringLiteral("Digite o código completo de 8 caracteres."));
    QCOMPARE(sent, 0);
    dialog->codeField()->clear();
    QTest::keyClicks(dialog->codeField(), "abcdef");
    QCOMPARE(dialog->codeField()->text(), QStringLiteral("ABCDEF"));
    QVERIFY(dialog->state()->error().isEmpty());  // typing cleared it
    dialog->enterButton()->click();
    QCOMPARE(sent, 1);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->state()->error(),
                              QStringLiteral("Código de convite inválido ou expirado. Confira o código com quem enviou "
                                             "o convite e tente novamente."),
                              kBackendWaitMs);
    // After a refusal the dialog stays open and is ready for another try.
    QVERIFY(!dialog->state()->busy());
    // Settles the pending layouts, so the shots include the room the error text takes.
    shelltest::flushLayouts();
    for (bool dark : {false, true}) {
      theme::AppTheme::applyTo(window.root.get(), theme::AppTheme::of(dark), true);
      shelltest::saveShot(window.root.get(), dark ? "join_dialog_error_dark" : "join_dialog_error_light");
    }
    // A click outside does not close it; "Cancelar" does, with nothing.
    QTest::mouseClick(window.root.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(window.root->findChild<JoinWorkspaceDialog*>());
    for (AppButton* b : dialog->findChildren<AppButton*>())
      if (b->text() == "Cancelar") b->click();
    QTRY_VERIFY(result->has_value());
    // The outer value says the dialog has ended, the empty inner one that no workspace was joined.
    QVERIFY(!result->value().has_value());

    // "Cancelar" while a join runs closes at once; the late success changes nothing.
    result->reset();
    bool lateDone = false;
    auto slow = [&]() -> QCoro::Task<void> {
      // Stands in for a join that takes 300 ms without any backend, long enough for the cancel
      // click to arrive while it is running.
      const auto work = [&](QString) -> QCoro::Task<QString> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300);
        co_await nextSignal(&timer, &QTimer::timeout);
        lateDone = true;
        co_return QStringLiteral("ws-late");
      };
      *result = co_await showJoinWorkspaceDialog(anchor, work);
    };
    auto second = slow();
    QTRY_VERIFY((dialog = window.root->findChild<JoinWorkspaceDialog*>()) != nullptr);
    QTest::keyClicks(dialog->codeField(), "ABCDEFGH");
    dialog->enterButton()->click();
    // Checked without waiting: the click itself has to set the busy state, before the timer can
    // fire.
    QVERIFY(dialog->state()->busy());
    for (AppButton* b : dialog->findChildren<AppButton*>())
      if (b->text() == "Cancelar") b->click();
    QTRY_VERIFY(result->has_value());
    QVERIFY(!result->value().has_value());
    // The work runs on after the dialog has closed. Waiting for it proves that, and also keeps
    // lateDone and the lambdas alive until the coroutine has finished with them.
    QTRY_VERIFY(lateDone);
    QTRY_VERIFY(!window.root->findChild<JoinWorkspaceDialog*>());
  }

  // One navigator and one window serve four pages in turn, and created gathers the ids from all of
  // them. The expected sizes therefore build on the earlier sections, so keep their order.
  void creationPageModes() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString other = await(createWorkspace(owner, "Outra"));
    const QString code = generateInviteCode();
    await(
        owner.client->from("workspace_invites").insert(QJsonObject{{"workspace_id", other}, {"code", code}}).execute());
    User user = await(signUp(*backend));

    auto* navigator = new Navigator;
    navigator->push(new QWidget);
    Window window(navigator, {1100, 720});
    QStringList created;

    // No leaving: no close, no "Cancelar", Escape ignored.
    auto* locked = new CreateWorkspaceScreen(
        testing::servicesOver(user.client.get(), qApp), [&](QString id) { created << id; }, true, true);
    navigator->push(locked);
    QTRY_VERIFY(locked->isVisible());
    QVERIFY(!locked->findChild<AppButton*>("setupCancel"));
    QVERIFY(!locked->findChild<QWidget*>("setupClose"));
    locked->setFocus();
    QTest::keyClick(locked, Qt::Key_Escape);
    QCOMPARE(navigator->top(), locked);
    // "Continuar" checks the name on this page.
    locked->frame(0)->primaryButton()->click();
    QTRY_COMPARE(snackText(locked), QStringLiteral("Informe o nome da empresa para continuar."));
    QCOMPARE(locked->state()->step(), 0);
    QTRY_VERIFY(!locked->isNarrow());
    shelltest::saveShot(window.root.get(), "create_workspace_locked_wide_light");
    // The layout switches in response to the resize, so the narrow state is awaited before the
    // shot, as the wide one was above.
    window.root->resize(680, 720);
    QTRY_VERIFY(locked->isNarrow());
    shelltest::saveShot(window.root.get(), "create_workspace_locked_narrow_light");
    // Back to the wide size, because the pages pushed next expect to start wide.
    window.root->resize(1100, 720);

    // A workspace with a logo: the callback gets its id and the page closes.
    pickerAnswers(writeImage(m_dir, "logo2.png", {90, 90}, "PNG", Qt::red));
    locked->findChild<ImagePickTile*>("logoTile")->clicked();
    QTRY_VERIFY(locked->state()->logo().has_value());
    type(locked, "companyField", "Filial");
    goTo(locked, 2);
    locked->frame(2)->primaryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, kBackendWaitMs);
    // The callback and the closing are awaited separately, since neither implies the other. A
    // depth of 1 means only the empty base page is left.
    QTRY_COMPARE(navigator->depth(), 1);
    QCOMPARE(rows(user, "workspaces", "id", created.first()).first()["name"].toString(), QStringLiteral("Filial"));
    QCOMPARE(rows(user, "message_templates", "workspace_id", created.first()).size(), 3);

    // Leaving allowed: Escape closes without the callback.
    auto* open = new CreateWorkspaceScreen(
        testing::servicesOver(user.client.get(), qApp), [&](QString id) { created << id; }, false, true);
    navigator->push(open);
    QTRY_VERIFY(open->isVisible());
    QVERIFY(open->findChild<AppButton*>("setupCancel"));
    QTRY_VERIFY(!open->isNarrow());
    shelltest::saveShot(window.root.get(), "create_workspace_closable_wide_light");
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Escape);
    // A callback made by mistake on Escape would show further down, where created must hold
    // exactly two ids, the last being the joined one.
    QTRY_COMPARE(navigator->depth(), 1);

    // Joining: the page closes with the joined id.
    auto* joining = new CreateWorkspaceScreen(
        testing::servicesOver(user.client.get(), qApp), [&](QString id) { created << id; }, false, true);
    navigator->push(joining);
    QTRY_VERIFY(joining->isVisible());
    joining->findChild<AppButton*>("inviteButton")->click();
    AppDialog* prompt = nullptr;
    QTRY_VERIFY((prompt = window.root->findChild<AppDialog*>("InviteCodePrompt")) != nullptr);
    QTest::keyClicks(prompt->findChild<InputField*>("inviteCodeField")->lineEdit(), code);
    for (AppButton* b : prompt->findChildren<AppButton*>())
      if (b->text() == "Entrar") b->click();
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 2, kBackendWaitMs);
    // The id belongs to the other account's workspace, so this is the join result and not a newly
    // created workspace.
    QCOMPARE(created.last(), other);
    QTRY_COMPARE(navigator->depth(), 1);

    // Joining not offered: no invite button.
    auto* plain = new CreateWorkspaceScreen(testing::servicesOver(user.client.get(), qApp), {}, false, false);
    navigator->push(plain);
    QVERIFY(!plain->findChild<AppButton*>("inviteButton"));
    theme::AppTheme::applyTo(window.root.get(), theme::AppTheme::dark(), true);
    QTRY_VERIFY(!plain->isNarrow());
    shelltest::saveShot(window.root.get(), "create_workspace_no_join_wide_dark");
    window.root->resize(680, 720);
    QTRY_VERIFY(plain->isNarrow());
    shelltest::saveShot(window.root.get(), "create_workspace_no_join_narrow_dark");
  }

  void wizardStepsScreenshots() {
    SYNC_REQUIRE_BACKEND(backend);
    // A client that is not signed in is enough: the steps are only displayed and the last step's
    // button is not pressed.
    auto signedOut = newClient(*backend);
    supabase::Client& offline = *signedOut;
    for (bool dark : {false, true})
      for (int width : {1100, 700}) {
        auto* wizard = new OnboardingScreen(testing::servicesOver(&offline, qApp), {});
        // Lives for one pass of the loop and takes its wizard with it, so the four combinations of
        // theme and width do not share state.
        Window window(wizard, {width, 720}, dark);
        // Takes in the boundary: a width of exactly 700 already counts as narrow.
        QCOMPARE(wizard->isNarrow(), width <= 700);
        type(wizard, "fullNameField", "Maria da Souza");
        for (int step = 0; step < 4; ++step) {
          // On the first pass the wizard is already at step 0 and this does nothing.
          goTo(wizard, step);
          QTRY_VERIFY(!wizard->pages()->isSliding());
          if (step == 1) type(wizard, "companyField", "Oficina da Ana");
          // Steps count from 0 in the code and from 1 in the file names, so the first light wide
          // shot is onboarding_step1_wide_light.
          shelltest::saveShot(window.root.get(), QStringLiteral("onboarding_step%1_%2_%3")
                                                     .arg(step + 1)
                                                     .arg(width > 700 ? "wide" : "narrow")
                                                     .arg(dark ? "dark" : "light"));
          // Each step: every control a reader reaches is named and operable.
          const QStringList problems = a11y_walk::problems(window.root.get());
          QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("step %1:\n").arg(step + 1) + problems.join('\n')));
        }
        // The summary shows the names as typed, their case kept.
        QCOMPARE(wizard->state()->summaryName(), QStringLiteral("Maria da Souza"));
        QCOMPARE(wizard->state()->summaryCompany(), QStringLiteral("Oficina da Ana"));
        // No template was picked on the way, so the summary names the blank start.
        QCOMPARE(wizard->state()->summaryTemplate(), QStringLiteral("Início em branco"));
        // Escape does not leave the wizard.
        wizard->setFocus();
        QTest::keyClick(wizard, Qt::Key_Escape);
        QVERIFY(wizard->isVisible());
      }
  }
};

// Creates a full QApplication, which the widgets need. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WorkspaceSetupTest)
#include "workspace_setup_test.moc"
