// The settings view offscreen against localbase: the menu by width and role, the group
// screens kept alive, and the user settings' tabs (profile picture and name, the reset
// mail, the export through the host's save dialog, the legal pages, a refused deletion).
// Screenshots under build/screenshots: wide and narrow, every tab, light and dark.
#include <QtTest>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QStackedWidget>
#include <QTimer>

#include <QCoroSignal>
#include <QTemporaryDir>

#include <supabase/backend_error.h>
#include <supabase/storage.h>

#include "accessibility_walk.h"
#include "app_under_test.h"
#include "fake_secure_store.h"
#include "screens/main_layout.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/user_settings_screen.h"
#include "screens/settings/user_settings_state.h"
#include "services/build_settings.h"
#include "services/backend/app_error.h"
#include "services/account/multi_account_service.h"
#include "services/user_settings_service.h"
#include "network_idle.h"
#include "settings_harness.h"
#include "support/signal_wait.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/network_image.h"
#include "widgets/page_stack.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;
using settingstest::click;

namespace {

// Drives the real settings screens in offscreen windows against a running backend, by clicking and
// typing as a user would and then reading the result from the widgets, their state and the stored
// rows. Three accounts and one workspace are made once and shared; the tests that change an
// account sign up their own. The harness puts a settings screen on a navigator, while the last
// test starts the whole app to follow a deletion back to the sign-in. Network work ends at its own
// pace, so checks that depend on it poll up to this limit. File dialogs and the browser are
// answered by fakes.
constexpr int kWaitMs = 30000;

// One window with the settings screen as the navigator's first page. The base class is built
// first, so the services and the navigator exist when the screen is made. The QPointer turns null
// should the screen be deleted, in place of dangling.
struct Harness : settingstest::Window {
  QPointer<SettingsScreen> screen;
  int reloads = 0;

  Harness(User& user, const QString& prefs, const QString& ws, SettingsSection section, bool dark = false,
          QSize size = {1280, 800})
      : Window(user, prefs, dark, size) {
    screen = new SettingsScreen(
        services, ws, [this] { ++reloads; }, [](QString) {}, section);
    navigator->push(screen);
    show();
  }
  // Null until the account group has been opened, as in a narrow window that shows just the menu.
  UserSettingsScreen* user() const { return screen->userSettings(); }
  UserSettingsState* userState() const { return user()->state(); }
  // Tests for the user screen before asking its state, because the state cannot be reached without
  // it. Gives false after the limit, so callers wrap it in QVERIFY.
  bool loaded() const {
    return QTest::qWaitFor([this] { return user() && !userState()->loading(); }, kWaitMs);
  }
  // The content of the active tab, looked up afresh each time. Child names are searched below it,
  // so call it again after switching tabs.
  QWidget* tab() const { return user()->activeTabContent(); }
};

// Writes a flat 300 by 200 picture and returns its path. The format argument decides the encoding,
// whatever the extension in the name.
QString writeImage(QTemporaryDir& dir, const QString& name, const char* format) {
  QImage img(QSize(300, 200), QImage::Format_RGB32);
  img.fill(QColor(200, 80, 40));
  const QString path = dir.filePath(name);
  img.save(path, format);
  return path;
}

}  // namespace

class SettingsUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // Filled by initTestCase, and dereferenced by the tests without a check.
  std::optional<Backend> m_backend;
  User m_owner, m_admin, m_employee;
  QString m_ws;
  QNetworkAccessManager m_network;

  // A separate settings file for each name, inside the temporary folder, so one test's preferences
  // do not leak into another.
  QString prefs(const QString& name) const { return m_dir.filePath(name + ".ini"); }

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    brivanta::widgets::installAccessibility();  // as the app does at start
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    // Leaves before the backend is used below; Qt Test then skips the test functions, so none
    // meets an empty optional.
    if (!m_backend) QFAIL(qPrintable(problem));
    widgets::NetworkImage::setAllowedOrigin(m_backend->url);
    m_owner = await(signUp(*m_backend));
    m_admin = await(signUp(*m_backend));
    m_employee = await(signUp(*m_backend));
    // The wide test expects this exact name in the profile field, so no test may save another one
    // for the shared owner.
    await(m_owner.client->from("profiles")
              .update(QJsonObject{{"full_name", "Olga Prado"}})
              .eq("id", m_owner.id)
              .execute());
    m_ws = await(createWorkspace(m_owner, "Oficina Prado"));
    await(join(m_owner, m_admin, m_ws));
    await(join(m_owner, m_employee, m_ws));
    // Joining comes first, since this update needs an existing membership row. Both filters are
    // needed: the workspace alone would make each member an admin, the profile alone would match
    // that person's other workspaces.
    await(m_owner.client->from("workspace_members")
              .update(QJsonObject{{"role", "admin"}})
              .eq("workspace_id", m_ws)
              .eq("profile_id", m_admin.id)
              .execute());
  }

  // The channels are one instance for the whole process, so handlers left there would outlive the
  // test that set them, together with references to its locals.
  void cleanup() { engine::PlatformChannels::instance().clear(); }

  void wideMenuKeepsBothGroupsAlive_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void wideMenuKeepsBothGroupsAlive() {
    QFETCH(bool, dark);
    const QString mode = dark ? "dark" : "light";
    Harness h(m_owner, prefs("wide-" + mode), m_ws, SettingsSection::wsCategories, dark);
    QVERIFY(h.screen->isWide());
    // The workspace deletion entry depends on the role, which is read over the network, so its
    // arrival shows that the read is done.
    QTRY_VERIFY_WITH_TIMEOUT(h.screen->navItem("Excluir workspace"), kWaitMs);  // the owner's role came
    QVERIFY(h.screen->navItem("Categorias")->isHighlighted());
    QVERIFY(!h.screen->navItem("Perfil Público")->isHighlighted());
    QVERIFY(!h.screen->navItem("Categorias")->hasChevron());
    QVERIFY(h.screen->navItem("Excluir conta")->isDestructive());
    QCOMPARE(h.screen->shownGroup(), h.screen->workspaceSettings());
    // The section given to the constructor maps to tab 1 of the workspace group.
    QCOMPARE(h.screen->workspaceSettings()->property("tabIndex").toInt(), 1);
    // Both groups load at once.
    QVERIFY(h.loaded());
    QVERIFY(h.shot("settings_wide_categories_" + mode));

    // Remembered to compare by address later: a rebuilt screen would show the same tab but be
    // another object.
    QWidget* workspace = h.screen->workspaceSettings();
    click(h.screen->navItem("Perfil Público"));
    QCOMPARE(h.screen->shownGroup(), h.user());
    QCOMPARE(h.userState()->activeTab(), 0);
    QCOMPARE(h.userState()->fullName(), "Olga Prado");
    auto* name = h.tab()->findChild<widgets::InputField*>("fullNameField");
    // The name is typed and never saved, so finding it again later proves that the widget
    // survived, since a fresh read would bring back "Olga Prado".
    apptest::type(name, "Olga em edicao");
    QVERIFY(h.shot("settings_wide_profile_" + mode));

    click(h.screen->navItem("Categorias"));
    QCOMPARE(h.screen->shownGroup(), workspace);  // the same screen, as it was left
    click(h.screen->navItem("Segurança & Acesso"));
    QCOMPARE(h.userState()->activeTab(), 1);
    QVERIFY(h.shot("settings_wide_security_" + mode));
    // Every control a reader reaches is named and operable (the security tab shown).
    const QStringList problems = a11y_walk::problems(h.root.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    click(h.screen->navItem("Privacidade"));
    QCOMPARE(h.userState()->activeTab(), 3);
    QVERIFY(h.shot("settings_wide_privacy_" + mode));
    click(h.screen->navItem("Excluir conta"));
    QCOMPARE(h.userState()->activeTab(), 2);
    QVERIFY(h.shot("settings_wide_danger_" + mode));
    click(h.screen->navItem("Excluir workspace"));
    QCOMPARE(h.screen->workspaceSettings()->property("tabIndex").toInt(), 2);
    // Returns after visits to the other account tabs and to the workspace group.
    click(h.screen->navItem("Perfil Público"));
    // The user settings kept the edit and were not read again.
    QCOMPARE(h.tab()->findChild<widgets::InputField*>("fullNameField")->text(), "Olga em edicao");

    // Narrow and back: the sections chosen so far stay.
    h.root->resize(600, 800);
    // 600 wide is below the breakpoint and 1280 above it. The layout may follow the resize a
    // little later, so it is polled.
    QTRY_VERIFY(!h.screen->isWide());
    // In the narrow menu an entry opens a page, so it carries a chevron and none is marked as
    // current.
    for (SettingsNavItem* item : h.screen->navItems()) {
      QVERIFY(item->hasChevron());
      QVERIFY(!item->isHighlighted());
    }
    QVERIFY(h.shot("settings_narrow_menu_" + mode));
    h.root->resize(1280, 800);
    QTRY_VERIFY(h.screen->isWide());
    // The last click was on the profile, hence account tab 0, while the workspace group still
    // stands on tab 2 from the click on its deletion entry.
    QCOMPARE(h.screen->state()->selected(), SettingsSection::profile);
    QCOMPARE(h.screen->state()->wsTab(), 2);
    QCOMPARE(h.screen->state()->accountTab(), 0);
  }

  void onlyTheOwnerMayDeleteTheWorkspace_data() {
    QTest::addColumn<QString>("who");
    QTest::newRow("admin") << "admin";
    QTest::newRow("employee") << "employee";
  }
  void onlyTheOwnerMayDeleteTheWorkspace() {
    QFETCH(QString, who);
    User& user = who == "admin" ? m_admin : m_employee;
    Harness h(user, prefs("role-" + who), m_ws, SettingsSection::profile);
    QVERIFY(h.loaded());
    // An entry that must stay away cannot be waited for. The test lets the account load, the
    // network go quiet and the queued events run, so that a late role would already have changed
    // the menu.
    QTRY_VERIFY(testing::networkIdle(user.client->network()));  // the role read has had its chance
    QCoreApplication::sendPostedEvents();
    // These two entries prove that the menu was built, so the missing third is not just an empty
    // list.
    QVERIFY(h.screen->navItem("Excluir conta"));
    QVERIFY(h.screen->navItem("Categorias"));
    QVERIFY(!h.screen->navItem("Excluir workspace"));
  }

  void narrowOpensSectionsAsPages() {
    // The section passed in would open the categories in a wide window; here it must leave the
    // menu alone at depth 1.
    Harness h(m_owner, prefs("narrow"), m_ws, SettingsSection::wsCategories, false, {600, 800});
    QVERIFY(!h.screen->isWide());
    QVERIFY(!h.screen->userSettings());  // nothing opened by itself
    QCOMPARE(h.navigator->depth(), 1);
    click(h.screen->navItem("Privacidade"));
    QCOMPARE(h.navigator->depth(), 2);
    QWidget* page = h.navigator->top();
    QCOMPARE(page->findChild<QLabel*>("pageTitle")->text(), "Privacidade");
    // Searched inside the pushed page, because the narrow layout opens the account settings there.
    auto* user = page->findChild<UserSettingsScreen*>();
    QVERIFY(user);
    QTRY_VERIFY_WITH_TIMEOUT(!user->state()->loading(), kWaitMs);
    QCOMPARE(user->state()->activeTab(), 3);
    QVERIFY(h.shot("settings_narrow_privacy_page_light"));
    click(page->findChild<QWidget*>("backButton"));
    // Back at depth 1 before the next click, so that the categories page goes on top of the menu
    // and not on the old page.
    QTRY_COMPARE(h.navigator->depth(), 1);
    click(h.screen->navItem("Categorias"));
    QCOMPARE(h.navigator->top()->findChild<QLabel*>("pageTitle")->text(), "Categorias");
  }

  void profileNameAndPicture() {
    // A fresh account, because its name and picture are about to change. It is not a member of the
    // shared workspace, which these profile steps do not need.
    User user = await(signUp(*m_backend));
    Harness h(user, prefs("profile"), m_ws, SettingsSection::profile);
    QVERIFY(h.loaded());
    QCOMPARE(h.tab()->findChild<widgets::InputField*>("emailField")->text(), user.email);
    QVERIFY(!h.tab()->findChild<widgets::InputField*>("emailField")->isEnabled());

    // A blank name does nothing and says nothing.
    apptest::type(h.tab()->findChild<widgets::InputField*>("fullNameField"), "   ");
    click(h.tab()->findChild<QWidget*>("saveName"));
    // A save would be on the network, and a message queued, by now.
    QTRY_VERIFY(testing::networkIdle(user.client->network()));
    QCoreApplication::sendPostedEvents();
    // No message and no reload: a blank name is dropped before any save, and three spaces count as
    // blank.
    QCOMPARE(h.snack(), QString());
    QCOMPARE(h.reloads, 0);
    apptest::type(h.tab()->findChild<widgets::InputField*>("fullNameField"), "  Rui Campos ");
    click(h.tab()->findChild<QWidget*>("saveName"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Nome atualizado com sucesso!", kWaitMs);
    // Read back from the backend, which shows that the trimmed name was stored and not merely
    // displayed.
    QCOMPARE(
        await(user.client->from("profiles").select("full_name").eq("id", user.id).single())["full_name"].toString(),
        "Rui Campos");

    // A JPEG, then a PNG: both stored as PNGs; the profile names the second.
    QString picked = writeImage(m_dir, "foto.jpg", "JPG");
    // The path is captured by reference, so assigning a new one to picked changes the answer of
    // the next dialog without installing another fake.
    settingstest::fileDialogsAnswer([&picked](const QString&, const QJsonValue&) { return QJsonValue(picked); });
    // A clock held by the test makes the file names predictable: the first picture is stored as
    // 1700000000000.png and, after the step of 5, the second as 1700000000005.png.
    qint64 now = 1'700'000'000'000;
    h.userState()->nowMs = [&now] { return now; };
    click(h.tab()->findChild<QWidget*>("avatarButton"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Foto de perfil atualizada!", kWaitMs);
    now += 5;
    // The photo by keyboard and by a reader as by a click: a button "Alterar foto de perfil" on
    // the Tab path; Space uploads the second picture, the accessible press tries the third.
    QWidget* avatar = h.tab()->findChild<QWidget*>("avatarButton");
    QAccessibleInterface* avatarRead = QAccessible::queryAccessibleInterface(avatar);
    QCOMPARE(avatarRead->role(), QAccessible::Button);
    QCOMPARE(avatarRead->text(QAccessible::Name), QString("Alterar foto de perfil"));
    QVERIFY(avatar->focusPolicy() & Qt::TabFocus);
    picked = writeImage(m_dir, "foto.png", "PNG");
    avatar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(avatar, Qt::Key_Space);
    // Waits for the new address and not for the message, since the first upload's identical
    // message could still be on show.
    QTRY_VERIFY_WITH_TIMEOUT(h.userState()->avatarUrl().value_or("").endsWith(QString::number(now) + ".png"), kWaitMs);
    const QString stored =
        await(user.client->from("profiles").select("avatar_url").eq("id", user.id).single())["avatar_url"].toString();
    QVERIFY(stored.endsWith("/avatars/" + user.id + "/" + QString::number(now) + ".png"));
    // Both files must still be there: a new picture does not remove the one before it.
    for (qint64 ms : {now - 5, now}) {
      const QByteArray bytes =
          await(user.client->storage().from("avatars").download(user.id + "/" + QString::number(ms) + ".png"));
      // The PNG signature at the start shows that the JPEG was converted and not just renamed.
      QVERIFY(bytes.startsWith("\x89PNG"));
    }
    // The picture is fetched over the network after the address is set, so it arrives later than
    // the address.
    QTRY_VERIFY_WITH_TIMEOUT(h.tab()->findChild<widgets::NetworkImage*>("profileAvatar")->hasImage(), kWaitMs);
    QVERIFY(h.shot("settings_profile_with_picture_light"));

    // A text file is refused and the picture stays.
    picked = m_dir.filePath("notas.txt");
    QFile text(picked);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("não é uma imagem");
    text.close();
    QAccessible::queryAccessibleInterface(h.tab()->findChild<QWidget*>("avatarButton"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The rest of the message is the error's own text, so the fixed beginning is what gets
    // compared.
    QTRY_VERIFY_WITH_TIMEOUT(h.snack().startsWith("Erro ao atualizar foto: "), kWaitMs);
    QCOMPARE(
        await(user.client->from("profiles").select("avatar_url").eq("id", user.id).single())["avatar_url"].toString(),
        stored);
  }

  void resetMailExportAndLegalPages() {
    User user = await(signUp(*m_backend));
    // Exactly one workspace is owned by this new account, which is the count the export must show
    // further down.
    await(createWorkspace(user, "Exportadora"));
    Harness h(user, prefs("privacy"), m_ws, SettingsSection::security);
    QVERIFY(h.loaded());
    click(h.tab()->findChild<QWidget*>("sendResetMail"));
    // The test's backend is on this computer: the mail stays in its folder, and the notice says where.
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(),
                              QStringLiteral("Mensagem de redefinição gravada em %1: o servidor deste computador não "
                                             "envia e-mails.")
                                  .arg(settings::localMailFolder()),
                              kWaitMs);
    apptest::ServiceCalls service{qEnvironmentVariable("LOCALBASE_URL"),
                                  qEnvironmentVariable("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
    // The message on screen alone would not prove that a mail was written, so the outbox is read
    // with the service key.
    QTRY_VERIFY_WITH_TIMEOUT(!service.outbox(user.email).isEmpty(), kWaitMs);

    click(h.screen->navItem("Privacidade"));
    QJsonObject asked;
    const QString target = m_dir.filePath("export-" + user.id + ".json");
    // Answers the dialog with the target and keeps the arguments it was asked with, adding the
    // method name so that one object holds the whole request.
    settingstest::fileDialogsAnswer([&](const QString& method, const QJsonValue& args) {
      asked = args.toObject();
      asked.insert("method", method);
      return QJsonValue(target);
    });
    click(h.tab()->findChild<QWidget*>("exportRow"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Dados exportados para: " + target, kWaitMs);
    QCOMPARE(asked["method"].toString(), "saveFile");
    // The suggested name carries the local date, so a run that crosses midnight between the click
    // and this line would compare two different days.
    QCOMPARE(asked["suggestedName"].toString(),
             "brivanta-meus-dados-" + QDate::currentDate().toString("yyyy-MM-dd") + ".json");
    QCOMPARE(asked["title"].toString(), "Salvar meus dados");
    QVERIFY(!h.userState()->exporting());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc["owned_workspaces"].toArray().size(), 1);
    // Every line sits two spaces deeper than the brackets that hold it.
    int depth = 0;
    for (const QByteArray& line : json.split('\n')) {
      const QByteArray trimmed = line.trimmed();
      if (trimmed.isEmpty()) continue;
      // A line that starts with a closing bracket belongs one level further out: at depth 2 a lone
      // "}" must be indented by 2 and not 4.
      const int closing = (trimmed.startsWith('}') || trimmed.startsWith(']')) ? 1 : 0;
      // Leading blanks are what trimming removes, less one possible trailing space. A line of 11
      // characters that trims to 7 has an indent of 4, which fits depth 2.
      const qsizetype indent = line.size() - line.trimmed().size() - (line.endsWith(' ') ? 1 : 0);
      QVERIFY2(indent == 2 * (depth - closing), line.constData());
      // Depth grows when a line ends with an opening bracket, so it takes effect from the next
      // line on: a key ending in "[" at depth 1 is indented by 2 and its items by 4. An empty "[]"
      // on the key's own line changes nothing.
      if (!trimmed.startsWith('"') || trimmed.endsWith('{') || trimmed.endsWith('[')) {
        depth += trimmed.endsWith('{') || trimmed.endsWith('[') ? 1 : 0;
      }
      // Lowered after the check, because the closing line was already measured one level out.
      depth -= closing;
    }

    // A null answer stands for a dialog the user closed without choosing.
    settingstest::fileDialogsAnswer([](const QString&, const QJsonValue&) { return QJsonValue(); });
    click(h.tab()->findChild<QWidget*>("exportRow"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Exportação cancelada.", kWaitMs);
    // The exporting flag must fall after a cancel too.
    QTRY_VERIFY(!h.userState()->exporting());

    QStringList opened;
    // The fake refuses to open the link but still records it, so both the message and the address
    // can be checked.
    settingstest::browserWorks(false, &opened);
    click(h.tab()->findChild<QWidget*>("termsRow"));
    QTRY_COMPARE(h.snack(), "Não foi possível abrir o link.");
    // value() gives an empty string when nothing was recorded, so the check fails cleanly where an
    // index would go out of range.
    QVERIFY(opened.value(0).endsWith("/termos-uso/"));
    settingstest::browserWorks(true, &opened);
    click(h.tab()->findChild<QWidget*>("privacyRow"));
    // The list is kept across both fakes, so the refused link is still its first item and this one
    // its second.
    QTRY_COMPARE(opened.size(), 2);
    QVERIFY(opened.value(1).endsWith("/politica-privacidade/"));
  }

  void aRefusedDeletionKeepsTheUserOnTheTab() {
    User user = await(signUp(*m_backend));
    Harness h(user, prefs("refused"), m_ws, SettingsSection::accountDanger);
    QVERIFY(h.loaded());
    // The account is not really deleted: the procedure is replaced by one that fails as a database
    // exception would. The co_return makes the lambda a coroutine, so the error arrives through
    // the awaited task.
    h.userState()->service()->callDeleteProcedure = []() -> QCoro::Task<void> {
      throw AppError::fromBackend(supabase::BackendError(400, "P0001", "Conta com pendências."));
      co_return;
    };
    click(h.tab()->findChild<QWidget*>("deleteAccount"));
    widgets::AppDialog* dialog = nullptr;
    // Assigned inside the polled condition, so the pointer is set on the round in which the dialog
    // first exists.
    QTRY_VERIFY((dialog = h.root->findChild<widgets::AppDialog*>("DeleteAccountDialog")) != nullptr);
    auto* field = dialog->findChild<QLineEdit*>("confirmEmail");
    QTest::keyClicks(field, "outra@example.com");
    click(dialog->findChild<QWidget*>("confirmDelete"));
    // Compared at once, without polling: a wrong address is refused on the spot, and the dialog
    // stays open for another try.
    QCOMPARE(h.snack(), "O e-mail não confere.");
    QVERIFY(h.root->findChild<widgets::AppDialog*>("DeleteAccountDialog"));
    field->clear();
    // Upper case and surrounding blanks must still match the account's address.
    QTest::keyClicks(field, "  " + user.email.toUpper() + " ");
    QVERIFY(h.shot("settings_delete_account_dialog_light"));
    click(dialog->findChild<QWidget*>("confirmDelete"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Conta com pendências.", kWaitMs);
    // After the refusal the tab is usable again and the session is still there, so the user can
    // retry.
    QVERIFY(!h.userState()->deleting());
    QVERIFY(h.tab()->findChild<QWidget*>("deleteAccount")->isEnabled());
    QVERIFY(user.client->auth().user());
  }

  // The whole app: the account and its files go, and the app starts over at the sign-in,
  // even when the server's sign-out never answers.
  void deletionStartsOverAtTheGate() {
    // Set before the app is started, so the saved accounts go to memory and not to the computer's
    // own secure store.
    MultiAccountService::setStore(std::make_shared<FakeSecureStore>());
    User user = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(user, "Oficina que fecha"));
    supabase::UploadOptions png;
    png.contentType = "image/png";
    png.upsert = true;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Both paths begin with the user's id; the logo's file name also carries the workspace id.
    // They are kept to ask for the same files after the deletion.
    const QString avatar = user.id + "/10.png", logo = user.id + "/logos/" + ws + "_20.png";
    await(user.client->storage().from("avatars").upload(avatar, bytes, png));
    await(user.client->storage().from("company-logos").upload(logo, bytes, png));
    // The rows point at the uploaded files, as they would after a real upload, so the account has
    // a picture and the workspace a logo in use.
    await(user.client->from("profiles")
              .update(QJsonObject{{"avatar_url", user.client->storage().from("avatars").getPublicUrl(avatar)}})
              .eq("id", user.id)
              .execute());
    await(user.client->from("workspaces")
              .update(QJsonObject{{"logo_url", user.client->storage().from("company-logos").getPublicUrl(logo)}})
              .eq("id", ws)
              .execute());
    apptest::ServiceCalls service{qEnvironmentVariable("LOCALBASE_URL"),
                                  qEnvironmentVariable("LOCALBASE_SERVICE_ROLE_KEY"), &m_network};
    // Marked as onboarded before signing in, so that the gate leads to the main layout.
    QVERIFY(service.setOnboarded(user.id, true));

    // The app has its own client and session, apart from the user's client that prepared the data.
    apptest::AppUnderTest app(qEnvironmentVariable("LOCALBASE_URL"), m_backend->anonKey, QSize(1280, 800), false,
                              prefs("gate"));
    QCoro::waitFor(app.client->auth().signInWithPassword(user.email, "Senha-Forte-123"));
    // Each wait makes the next step possible: the gate brings the layout, the layout its
    // workspace, and then the settings can be opened and loaded.
    QTRY_COMPARE_WITH_TIMEOUT(app.gateKey(), "main_" + user.id, kWaitMs);
    MainLayout* layout = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((layout = app.window->findChild<MainLayout*>()) != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(layout->state()->workspace()->workspaceId(), kWaitMs);
    layout->state()->navigation()->openSettingsSection(SettingsSection::accountDanger);
    SettingsScreen* settings = nullptr;
    // The cast gives null while another screen is the content, so this polls until the settings
    // have replaced it.
    QTRY_VERIFY((settings = qobject_cast<SettingsScreen*>(layout->content())) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(settings->userSettings() && !settings->userSettings()->state()->loading(), kWaitMs);
    // The server does not answer the sign-out while the gate moves on; the local session still
    // ends. The hanging call is let go once the gate has moved, and the deletion, which waited
    // for it, ends while the backend is checked below.
    supabase::Client* client = app.client;
    // Not started yet: until then, whoever awaits its timeout hangs.
    QTimer release;
    release.setSingleShot(true);
    bool signOutEnded = false;
    // Takes its pointers as parameters and captures nothing, because parameters are copied into
    // the coroutine's frame while captures would stay in the lambda object. The frame then holds
    // all it needs even if the function object goes away first.
    auto hang = [](supabase::Client* client, QTimer* release, bool* ended) -> QCoro::Task<void> {
      co_await client->auth().signOut(supabase::SignOutScope::Local);
      co_await nextSignal(release, &QTimer::timeout);
      *ended = true;
    };
    // Replaces the service's sign-out before the deletion is started; timer and flag are locals,
    // so the coroutine must end before this test returns.
    settings->userSettings()->state()->service()->signOut = [client, &release, &signOutEnded, hang] {
      return hang(client, &release, &signOutEnded);
    };
    click(settings->userSettings()->activeTabContent()->findChild<QWidget*>("deleteAccount"));
    widgets::AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = app.window->findChild<widgets::AppDialog*>("DeleteAccountDialog")) != nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("confirmEmail"), " " + user.email.toUpper() + "  ");
    QElapsedTimer clock;
    clock.start();
    click(dialog->findChild<QWidget*>("confirmDelete"));
    // Reached while the sign-out still hangs, which shows that the gate does not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(app.gateKey(), "login", kWaitMs);
    // Stricter than the polling limit of 30 seconds: a gate that moved after 20 would pass the
    // wait above and fail here.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(app.login());
    QVERIFY(!signOutEnded);
    // Zero milliseconds fires on the next turn of the event loop. The wait that follows also keeps
    // the timer and the flag alive until the coroutine has written to them.
    release.start(0);
    QTRY_VERIFY(signOutEnded);

    supabase::ClientOptions options;
    // The session stays in memory, so this client neither finds nor leaves a stored one.
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    supabase::Client admin(m_backend->url, qEnvironmentVariable("LOCALBASE_SERVICE_ROLE_KEY"), options);
    // Asked with the service key, because with an ordinary user's rights an empty answer could
    // also mean that the row is hidden.
    QVERIFY(await(admin.from("profiles").select("id").eq("id", user.id).execute()).toArray().isEmpty());
    QVERIFY(await(admin.from("workspaces").select("id").eq("id", ws).execute()).toArray().isEmpty());
    for (const auto& [bucket, path] :
         {std::pair{QString("avatars"), avatar}, std::pair{QString("company-logos"), logo}}) {
      bool gone = false;
      // Success here means a refused download. Another kind of exception is not caught and fails
      // the test.
      try {
        await(admin.storage().from(bucket).download(path));
      } catch (const supabase::BackendError&) {
        gone = true;
      }
      QVERIFY2(gone, qPrintable(path));
    }
  }
};

QTEST_MAIN(SettingsUiTest)
#include "settings_ui_test.moc"
