// The main layout offscreen against localbase, with two users and three workspaces: which
// workspace a start lands on, the switcher and the user menu, realtime per workspace, the menu
// over window widths, and what each content view is given. Screenshots under
// build/screenshots (wide and narrow, collapsed, a rail pop-up, the dialogs; light and dark).
#include <QtTest>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include <supabase/realtime.h>

#include "accessibility_walk.h"
#include "app_warnings.h"
#include "backend_fixture.h"
#include "loop_click.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/calendar/calendar_page.h"
#include "screens/content_placeholder.h"
#include "screens/create_workspace_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/help/support_screen.h"
#include "screens/help/wiki_screen.h"
#include "screens/main_layout.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/records_hub_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/team_screen.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/workflows/workflows_screen.h"
#include "services/app_event_bus.h"
#include "services/app_services.h"
#include "services/account/invite_code.h"
#include "services/backend/realtime_sync_service.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "services/templates/official_templates.h"
#include "templates/template_chooser.h"
#include "templates/template_explorer_screen.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/navigator.h"
#include "widgets/setup_steps.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using namespace sync_test;

namespace {

// Counts the flushes the layout asks of the workflows' run panel.
class FlushCounter : public brivanta::workflows::RunPanelHandle {
 public:
  int flushes = 0;
  QCoro::Task<bool> concludeCurrentStep() override { co_return false; }
  QCoro::Task<bool> reopenCurrentStep() override { co_return false; }
  QCoro::Task<bool> finalizeFlowEarly() override { co_return false; }
  void flushAutoSave() override { ++flushes; }
  bool loading() const override { return false; }
  std::optional<brivanta::WorkflowExecutionRow> execution() const override { return std::nullopt; }
  int displayStep() const override { return 0; }
  bool isReady() const override { return false; }
};

constexpr int kBackendWaitMs = 60000;
using State = MainLayoutState;

// A window with the app's services over one user's client, a page stack and the layout.
struct Harness {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  AppServices* services = nullptr;
  Navigator* navigator = nullptr;
  QPointer<MainLayout> layout;

  Harness(User& user, const QString& prefs, MainLayoutHooks hooks = {}, QSize size = {1280, 800}) {
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    services = new AppServices(root.get());
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    services->setBackend(user.client.get(), nullptr);
    services->attachTo(root.get());
    QObject::connect(services->theme(), &ThemeService::changed, root.get(), [this] { applyTheme(); });
    navigator = new Navigator(root.get());
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(user.client.get());
    layout = new MainLayout(std::move(hooks), &RealtimeSyncService::instance(), prefs);
    navigator->push(layout);
    applyTheme();
    root->resize(size);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  void applyTheme() { theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(services->theme()->isDark()), true); }
  State* state() const { return layout->state(); }
  // The first profile load has applied its workspace and menu.
  bool loaded() const {
    return QTest::qWaitFor([this] { return state()->workspace()->workspaceId() && state()->recordTypes()->menuListsVersion() > 0; },
                           kBackendWaitMs);
  }
  template <typename T = QWidget>
  T* content() const {
    return qobject_cast<T*>(layout->content());
  }
  bool shot(const QString& name) { return shelltest::saveShot(root.get(), name); }
};

QJsonObject recordType(const QString& ws, const QString& name, const QString& type, const QJsonValue& category,
                       const QJsonValue& icon) {
  return QJsonObject{{"workspace_id", ws},
                     {"name", name},
                     {"template_type", type},
                     {"entity_category", category},
                     {"icon_name", icon}};
}

// Opens the switcher from the workspace card and gives it.
AppDialog* openSwitcher(Harness& h) {
  h.layout->showWorkspaceSwitcher();
  AppDialog* dialog = nullptr;
  return QTest::qWaitFor([&] { return (dialog = h.root->findChild<AppDialog*>("WorkspaceSwitcher")) != nullptr; }, 3000)
             ? dialog
             : nullptr;
}

// Why `page` is a placeholder rather than a real view, or "" when it is real: a placeholder
// class, a "TODO" shown, or nothing on it but text (a title and a line saying what will come).
QString placeholderProblem(QWidget* page) {
  if (!page) return QStringLiteral("no page");
  if (qobject_cast<ContentPlaceholder*>(page) || page->findChild<ContentPlaceholder*>())
    return QStringLiteral("content placeholder");
  for (PlaceholderScreen* p : page->findChildren<PlaceholderScreen*>())
    if (p->isVisible()) return QStringLiteral("placeholder screen");
  int controls = 0;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().contains(QStringLiteral("TODO"))) return QStringLiteral("TODO shown: ") + label->text();
      continue;
    }
    ++controls;
  }
  return controls >= 3 ? QString() : QStringLiteral("only text on the page");
}

void tapRow(QWidget* row) { QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center()); }

QWidget* switcherRow(AppDialog* dialog, const QString& workspaceId) {
  for (QWidget* row : dialog->findChildren<QWidget*>("workspaceRow"))
    if (row->property("workspaceId").toString() == workspaceId) return row;
  return nullptr;
}

}  // namespace

class MainLayoutUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  User m_ana, m_bia;
  QString m_alfa, m_beta, m_gama;  // Ana owns Alfa and Beta (Bia is in Alfa too); Bia owns Gama
  qint64 m_clientType = 0, m_generalType = 0, m_docType = 0;

  QString prefs(const QString& name) const { return m_dir.filePath(name + ".ini"); }

 private slots:
  void init() {
    // Opening a record that does not exist is logged on purpose there.
    if (qstrcmp(QTest::currentTestFunction(), "contentViewsGetTheirArguments") != 0) apptest::failOnAppWarnings();
  }

  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_ana = await(signUp(*m_backend));
    m_bia = await(signUp(*m_backend));
    await(m_ana.client->from("profiles").update(QJsonObject{{"full_name", "Ana Lima"}}).eq("id", m_ana.id).execute());
    m_alfa = await(createWorkspace(m_ana, "Alfa Serviços"));
    m_beta = await(createWorkspace(m_ana, "Beta Comércio"));
    m_gama = await(createWorkspace(m_bia, "Gama"));
    await(join(m_ana, m_bia, m_alfa));
    const QJsonArray types{recordType(m_alfa, "Clientes", "entidade", "contato", QJsonValue()),
                           recordType(m_alfa, "Produtos", "entidade", "catalogo", "inventory_2"),
                           recordType(m_alfa, "Equipamentos", "entidade", QJsonValue(), QJsonValue()),
                           recordType(m_alfa, "Orçamento", "documento", QJsonValue(), "receipt_long")};
    const QJsonArray made = await(m_ana.client->from("custom_entities").insert(types).select("id").execute()).toArray();
    m_clientType = made.at(0)["id"].toInteger();
    m_generalType = made.at(2)["id"].toInteger();
    m_docType = made.at(3)["id"].toInteger();
  }

  void startRemembersTheWorkspacePerUser() {
    const QString file = prefs("start");
    {
      Harness ana(m_ana, file);
      QVERIFY(ana.loaded());
      // Nothing remembered: the first membership, stored.
      QCOMPARE(*ana.state()->workspace()->workspaceId(), m_alfa);
      QCOMPARE(ana.state()->navigation()->selectedIndex(), int(State::Dashboard));
      QCOMPARE(ana.state()->workspace()->workspaceName(), "Alfa Serviços");
      QCOMPARE(ana.state()->workspace()->userFullName(), "Ana Lima");
      QCOMPARE(ana.state()->workspace()->userEmail(), m_ana.email);
      QCOMPARE(QSettings(file, QSettings::IniFormat).value("last_workspace_id_" + m_ana.id).toString(), m_alfa);
      QTRY_COMPARE(ana.layout->menu()->workspaceLabel()->text(), "ALFA SERVIÇOS");
      QVERIFY(ana.shot("main_layout_wide_light"));
      // A tap in the switcher moves to Beta and remembers it.
      ana.state()->navigation()->showView(State::Calendar);
      AppDialog* switcher = openSwitcher(ana);
      QVERIFY(switcher);
      QVERIFY(ana.shot("main_layout_switcher_light"));
      tapRow(switcherRow(switcher, m_beta));
      QCOMPARE(*ana.state()->workspace()->workspaceId(), m_beta);
      QCOMPARE(ana.state()->navigation()->selectedIndex(), int(State::Dashboard));
      QTRY_VERIFY(!ana.root->findChild<AppDialog*>("WorkspaceSwitcher"));
      QTRY_COMPARE_WITH_TIMEOUT(ana.state()->workspace()->memberships().size(), 2, kBackendWaitMs);
    }
    {
      Harness bia(m_bia, file);
      QVERIFY(bia.loaded());
      QCOMPARE(*bia.state()->workspace()->workspaceId(), m_gama);
      bia.state()->chooseWorkspace(bia.state()->workspace()->memberships().last());
      QCOMPARE(*bia.state()->workspace()->workspaceId(), m_alfa);
    }
    {
      Harness ana(m_ana, file);
      QVERIFY(ana.loaded());
      QCOMPARE(*ana.state()->workspace()->workspaceId(), m_beta);
    }
    // Bia leaves Alfa: her next start gives way to her first membership, on the dashboard.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("last_workspace_id_" + m_bia.id).toString(), m_alfa);
    await(m_bia.client->from("workspace_members")
              .remove()
              .eq("workspace_id", m_alfa)
              .eq("profile_id", m_bia.id)
              .execute());
    {
      Harness bia(m_bia, file);
      QVERIFY(bia.loaded());
      QCOMPARE(*bia.state()->workspace()->workspaceId(), m_gama);
      QCOMPARE(bia.state()->navigation()->selectedIndex(), int(State::Dashboard));
      QCOMPARE(QSettings(file, QSettings::IniFormat).value("last_workspace_id_" + m_bia.id).toString(), m_gama);
    }
    await(join(m_ana, m_bia, m_alfa));
  }

  void noMembershipOpensCreationOnce() {
    User newcomer = await(signUp(*m_backend));
    Harness h(newcomer, prefs("newcomer"));
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->workspace()->workspaceName(), "Sem Workspace", kBackendWaitMs);
    QTRY_COMPARE(h.navigator->depth(), 2);
    auto* creation = qobject_cast<CreateWorkspaceScreen*>(h.navigator->top());
    QVERIFY(creation);
    QVERIFY(!creation->findChild<AppButton*>("setupCancel"));
    for (int i = 0; i < 3; ++i) await(h.state()->loadUserProfile());
    QCOMPARE(h.navigator->depth(), 2);
    QVERIFY(h.root->findChildren<CreateWorkspaceScreen*>().size() == 1);
    // Behind it the layout waits with a spinner for a workspace.
    QCOMPARE(h.layout->contentKey(), "spinner");
    QVERIFY(h.shot("main_layout_no_workspace_creation"));
  }

  void switcherJoinsCreatesAndCancels() {
    const QString file = prefs("switcher");
    Harness h(m_bia, file, {}, {1280, 800});
    QVERIFY(h.loaded());
    h.state()->navigation()->showView(State::Calendar);
    const auto before = h.state()->workspace()->workspaceId();

    // A cancelled join changes nothing.
    tapRow(openSwitcher(h)->findChild<QWidget*>("joinWorkspaceRow"));
    JoinWorkspaceDialog* join = nullptr;
    QTRY_VERIFY((join = h.root->findChild<JoinWorkspaceDialog*>()) != nullptr);
    QVERIFY(h.shot("main_layout_join_dialog_light"));
    join->done(0);
    QTRY_VERIFY(!h.root->findChild<JoinWorkspaceDialog*>());
    // The dialog's answer is handled as it closes; whatever that queued runs here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(h.state()->workspace()->workspaceId(), before);
    QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::Calendar));

    // Joining lands on the joined workspace, keeps the view and remembers it.
    User carla = await(signUp(*m_backend));
    const QString delta = await(createWorkspace(carla, "Delta"));
    const QString code = generateInviteCode();
    await(
        carla.client->from("workspace_invites").insert(QJsonObject{{"workspace_id", delta}, {"code", code}}).execute());
    tapRow(openSwitcher(h)->findChild<QWidget*>("joinWorkspaceRow"));
    QTRY_VERIFY((join = h.root->findChild<JoinWorkspaceDialog*>()) != nullptr);
    QTest::keyClicks(join->codeField(), code);
    join->enterButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->workspace()->workspaceName(), "Delta", kBackendWaitMs);
    QCOMPARE(*h.state()->workspace()->workspaceId(), delta);
    QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::Calendar));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("last_workspace_id_" + m_bia.id).toString(), delta);

    // Creating: the page is pushed with leaving allowed; its result becomes current.
    tapRow(openSwitcher(h)->findChild<QWidget*>("createWorkspaceRow"));
    CreateWorkspaceScreen* creation = nullptr;
    QTRY_VERIFY((creation = qobject_cast<CreateWorkspaceScreen*>(h.navigator->top())) != nullptr);
    QVERIFY(creation->findChild<AppButton*>("setupCancel"));
    auto* name = creation->findChild<InputField*>("companyField");
    QVERIFY(name);
    QTest::keyClicks(name->lineEdit(), "Epsilon");
    while (creation->state()->step() < 2) {
      const int step = creation->state()->step();
      creation->frame(step)->primaryButton()->click();
      QTRY_COMPARE(creation->state()->step(), step + 1);
    }
    creation->frame(2)->primaryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->workspace()->workspaceName(), "Epsilon", kBackendWaitMs);
    QTRY_COMPARE(h.navigator->depth(), 1);
    const QString epsilon = *h.state()->workspace()->workspaceId();
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("last_workspace_id_" + m_bia.id).toString(), epsilon);
    // The new workspace's client type is in its menu.
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->contactEntities().size(), 1, kBackendWaitMs);
  }

  void userMenuLeadsToProfileAndAccountSwitcher() {
    int switcherCalls = 0;
    QString shownEmail;
    MainLayoutHooks hooks;
    hooks.openAccountSwitcher = [&](QWidget*, QString email, QString) {
      ++switcherCalls;
      shownEmail = email;
    };
    Harness h(m_ana, prefs("usermenu"), hooks);
    QVERIFY(h.loaded());
    QTest::mouseClick(h.layout->menu()->userCard(), Qt::LeftButton, {}, QPoint(20, 20));
    AppDialog* menu = nullptr;
    QTRY_VERIFY((menu = h.root->findChild<AppDialog*>("UserMenu")) != nullptr);
    QCOMPARE(menu->findChild<QLabel*>("userMenuName")->text(), "Ana Lima");
    QVERIFY(h.shot("main_layout_user_menu_light"));
    // The layout and its user menu: every control a reader reaches is named and operable.
    const QStringList problems = a11y_walk::problems(h.root.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    tapRow(menu->findChild<QWidget*>("profileSettingsRow"));
    QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::Settings));
    QCOMPARE(h.state()->navigation()->settingsSection(), SettingsSection::profile);
    QTRY_VERIFY(!h.root->findChild<AppDialog*>("UserMenu"));
    // By keyboard: the user card opens the menu, Enter on "Trocar de Conta" the switcher.
    QWidget* card = h.layout->menu()->userCard();
    card->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(card->hasFocus());
    // Reached by the keyboard, the card shows it, in a colour that reads on the side menu.
    QVERIFY(widgets::focusRingShown(card));
    QVERIFY(h.shot("main_layout_user_card_focus_light"));
    QTest::keyClick(card, Qt::Key_Space);
    QTRY_VERIFY((menu = h.root->findChild<AppDialog*>("UserMenu")) != nullptr);
    QWidget* switchRow = menu->findChild<QWidget*>("switchAccountRow");
    switchRow->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(switchRow->hasFocus());
    QTest::keyClick(switchRow, Qt::Key_Return);
    QCOMPARE(switcherCalls, 1);
    QCOMPARE(shownEmail, m_ana.email);
    // Dark, with the switcher open.
    h.services->theme()->toggleTheme();
    QVERIFY(h.layout->menu()->findChild<QAbstractButton*>("themeSwitch")->isChecked());
    openSwitcher(h);
    QVERIFY(h.shot("main_layout_switcher_dark"));
    h.layout->openDialog()->done(0);
    QTRY_VERIFY(!h.root->findChild<AppDialog*>("WorkspaceSwitcher"));
    h.layout->showUserMenuDialog();
    QVERIFY(h.shot("main_layout_user_menu_dark"));
    h.services->theme()->toggleTheme();
  }

  // "Modo Escuro" is one control: the card, read as a check box ticked in the dark theme and
  // reached by Tab; its switch only shows the state. Space, the accessible press and a click
  // anywhere on the card, the switch included, each flip the theme once.
  void darkModeCardIsOneControl() {
    Harness h(m_ana, prefs("darkcard"));
    QVERIFY(h.loaded());
    auto* sw = h.layout->menu()->findChild<QAbstractButton*>("themeSwitch");
    QWidget* card = sw->parentWidget();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card);
    QCOMPARE(read->role(), QAccessible::CheckBox);
    QCOMPARE(read->text(QAccessible::Name), QString("Modo Escuro"));
    QVERIFY(card->focusPolicy() & Qt::TabFocus);
    QCOMPARE(sw->focusPolicy(), Qt::NoFocus);
    QVERIFY(QAccessible::queryAccessibleInterface(sw)->state().invisible);
    QWindow* window = card->window()->windowHandle();
    const QPoint onSwitch = sw->mapTo(card->window(), sw->rect().center());
    const QPoint onLabel = card->mapTo(card->window(), QPoint(card->width() / 3, card->height() / 2));
    for (const QString how : {"Space", "press", "click on the label", "click on the switch"}) {
      const bool dark = h.services->theme()->isDark();
      QCOMPARE(bool(read->state().checked), dark);
      if (how == "Space") {
        card->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card, Qt::Key_Space);
      } else if (how == "press") {
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      } else {
        // Through the window, as the pointer does: the switch lets its clicks through.
        QTest::mouseClick(window, Qt::LeftButton, {}, how.endsWith("switch") ? onSwitch : onLabel);
      }
      QTRY_VERIFY2(h.services->theme()->isDark() != dark, qPrintable(how));
      QTRY_COMPARE(bool(read->state().checked), !dark);
      QCOMPARE(sw->isChecked(), !dark);
    }
    QVERIFY(!h.services->theme()->isDark());
  }

  void realtimeFollowsTheCurrentWorkspaceOnly() {
    QStringList events;
    auto subscription =
        AppEventBus::instance().on<RemoteDataChangedEvent>([&](const RemoteDataChangedEvent& e) { events << e.table; });
    auto& sync = RealtimeSyncService::instance();
    QStringList joined;
    const QMetaObject::Connection acknowledged = connect(&sync, &RealtimeSyncService::subscribed, this,
                                                         [&joined](const QString& ws) { joined << ws; });
    auto change = [&](const QString& ws) {
      await(m_bia.client->from("financial_transactions").insert(transaction(ws, 1)).execute());
    };
    // Makes a change in Alfa once a witness channel on Ana's own socket follows Alfa, and waits
    // until the witness has it and the sync's debounce has run: whatever the change would bring
    // the layout has arrived by then.
    auto changeAlfaAndWaitForTheFeed = [&] {
      supabase::RealtimeChannel* witness = m_ana.client->channel(QStringLiteral("witness:") + m_alfa);
      int seen = 0;
      witness->onPostgresChanges(
          supabase::ChangeEvent::All, "public", "financial_transactions", "workspace_id=eq." + m_alfa,
          [&seen](const supabase::PostgresChange&) { ++seen; }, this);
      QSignalSpy witnessJoined(witness, &supabase::RealtimeChannel::subscribed);
      witness->subscribe();
      const bool ready = witnessJoined.wait(kBackendWaitMs);
      if (ready) change(m_alfa);
      const bool delivered = ready && QTest::qWaitFor([&] { return seen > 0; }, kBackendWaitMs) &&
                             QTest::qWaitFor([&] { return !sync.hasPendingDebounce(); }, 5000);
      m_ana.client->removeChannel(witness);
      return delivered;
    };
    {
      Harness h(m_ana, prefs("realtime"));
      QVERIFY(h.loaded());
      h.state()->chooseWorkspace(h.state()->workspace()->memberships().first());
      QTRY_COMPARE_WITH_TIMEOUT(sync.workspaceId(), std::optional<QString>(m_alfa), kBackendWaitMs);
      QVERIFY(sync.hasChannel());
      // The backend has acknowledged the subscription: changes from now on reach it.
      QTRY_VERIFY_WITH_TIMEOUT(joined.contains(m_alfa), kBackendWaitMs);
      change(m_alfa);
      QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"financial_transactions"}, 20000);
      // After a switch, the old workspace brings nothing.
      for (const WorkspaceRow& m : h.state()->workspace()->memberships())
        if (m.id == m_beta) h.state()->chooseWorkspace(m);
      QCOMPARE(sync.workspaceId(), std::optional<QString>(m_beta));
      QTRY_VERIFY_WITH_TIMEOUT(joined.contains(m_beta), kBackendWaitMs);
      QVERIFY(changeAlfaAndWaitForTheFeed());
      QCOMPARE(events.size(), 1);
      // Back on Alfa, then the layout goes: nothing more.
      h.state()->chooseWorkspace(h.state()->workspace()->memberships().first());
      QTRY_VERIFY_WITH_TIMEOUT(sync.hasChannel() && sync.workspaceId() == m_alfa, 5000);
    }
    QCOMPARE(sync.workspaceId(), std::nullopt);
    QVERIFY(changeAlfaAndWaitForTheFeed());
    QCOMPARE(events.size(), 1);
    disconnect(acknowledged);
    // Signed out while the layout stands: nothing either.
    User eva = await(signUp(*m_backend));
    const QString zeta = await(createWorkspace(eva, "Zeta"));
    Harness h(eva, prefs("realtime-eva"));
    QVERIFY(h.loaded());
    QTRY_VERIFY_WITH_TIMEOUT(sync.hasChannel() && sync.workspaceId() == zeta, 5000);
    await(eva.client->auth().signOut());
    QTRY_COMPARE(sync.workspaceId(), std::nullopt);
  }

  void menuListsSectionsAndFollowsTheWidth() {
    const QString file = prefs("menu");
    {
      Harness h(m_ana, file);
      QVERIFY(h.loaded());
      h.state()->chooseWorkspace(h.state()->workspace()->memberships().first());
      QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->contactEntities().size(), 1, kBackendWaitMs);
      SideMenu* menu = h.layout->menu();
      QTRY_VERIFY(menu->section("Contatos")->entries().size() == 1);
      QCOMPARE(menu->section("Catálogo")->entries().first()->text(), "Produtos");
      QCOMPARE(menu->section("Registros")->entries().first()->text(), "Equipamentos");
      QCOMPARE(menu->section("Documentos")->entries().first()->text(), "Orçamento");
      // A choice highlights the entry and shows that type's records.
      menu->entry("Orçamento")->click();
      QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::RecordEditor));
      QVERIFY(menu->entry("Orçamento")->isSelected());
      QVERIFY(h.content<RecordInstanceScreen>());
      QCOMPARE(h.content<RecordInstanceScreen>()->state()->args().recordType->id, m_docType);
      // Folding a section hides its add button; the state is stored.
      menu->entry("Transações")->click();
      QTest::mouseClick(menu->section("Contatos")->header(), Qt::LeftButton, {}, QPoint(40, 10));
      QVERIFY(!menu->section("Contatos")->isExpanded());
      QVERIFY(!menu->section("Contatos")->addButton()->isVisible());
      QVERIFY(menu->section("Catálogo")->addButton()->isVisible());
      QTest::mouseClick(menu->section("Ferramentas")->header(), Qt::LeftButton, {}, QPoint(40, 10));
      QVERIFY(h.shot("main_layout_sections_folded_light"));
      // Beta has no record types: the four empty lines.
      for (const WorkspaceRow& m : h.state()->workspace()->memberships())
        if (m.id == m_beta) h.state()->chooseWorkspace(m);
      QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->contactEntities().size(), 0, kBackendWaitMs);
      QTRY_VERIFY(menu->section("Documentos")->findChild<QLabel*>("emptyLine"));
      QCOMPARE(menu->section("Documentos")->findChild<QLabel*>("emptyLine")->text(), "Crie um documento para começar.");
      QTest::mouseClick(menu->section("Contatos")->header(), Qt::LeftButton, {}, QPoint(40, 10));
      QVERIFY(h.shot("main_layout_empty_workspace_light"));
      QTest::mouseClick(menu->section("Contatos")->header(), Qt::LeftButton, {}, QPoint(40, 10));
    }
    {
      // After a restart the folded sections stay folded.
      Harness h(m_ana, file, {}, {1200, 800});
      QVERIFY(h.loaded());
      QTRY_VERIFY(!h.layout->menu()->section("Ferramentas")->isExpanded());
      QVERIFY(!h.layout->menu()->section("Contatos")->isExpanded());
      QVERIFY(h.layout->menu()->section("Financeiro")->isExpanded());
      // 1200 is wide; 1199 collapses to the rail at once.
      QVERIFY(h.state()->frame()->isMenuExpanded());
      QVERIFY(h.layout->menu()->body()->isVisible());
      h.root->resize(1199, 800);
      QTRY_VERIFY(!h.state()->frame()->isMenuExpanded());
      QTRY_COMPARE(h.layout->menu()->width(), 40);
      QVERIFY(h.shot("main_layout_narrow_light"));
      // The narrow panel slides over a scrim; a tap on the scrim puts it away.
      h.layout->menu()->findChild<QAbstractButton*>("expandMenu")->click();
      QTRY_VERIFY(h.state()->frame()->isMenuContentVisible());
      QVERIFY(h.layout->scrim()->isVisible());
      QTRY_COMPARE(h.layout->panel()->x(), 0);
      QVERIFY(h.shot("main_layout_narrow_panel_light"));
      QTest::mouseClick(h.layout->scrim(), Qt::LeftButton, {}, QPoint(900, 400));
      QTRY_VERIFY(!h.state()->frame()->isMenuExpanded());
      QTRY_VERIFY(!h.layout->scrim()->isVisible());
      // Wide again: stays collapsed. Collapsed by hand on a wide window: the rail.
      h.root->resize(1280, 800);
      // The layout has taken the new width, and what its resize queued has run.
      QTRY_COMPARE(h.layout->width(), 1280);
      QCoreApplication::sendPostedEvents();
      QVERIFY(!h.state()->frame()->isMenuExpanded());
      QTRY_COMPARE(h.layout->menu()->width(), 40);
      QVERIFY(h.layout->menu()->rail()->isVisible());
      QVERIFY(h.shot("main_layout_collapsed_wide_light"));
      // A rail pop-up: the section's title and its record types.
      for (const WorkspaceRow& m : h.state()->workspace()->memberships())
        if (m.id == m_alfa) h.state()->chooseWorkspace(m);
      QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->documentEntities().size(), 1, kBackendWaitMs);
      h.layout->menu()->railIcon("Contatos")->click();
      QTRY_VERIFY(h.layout->railMenu() && h.layout->railMenu()->isVisible());
      QMenu* popup = h.layout->railMenu();
      QCOMPARE(popup->actions().size(), 2);
      QCOMPARE(popup->actions().at(0)->text(), "CONTATOS");
      QCOMPARE(popup->actions().at(1)->text(), "Clientes");
      QVERIFY(popup->grab().save(QDir(BRIVANTA_SCREENSHOT_DIR).filePath("main_layout_rail_popup_menu.png")));
      QVERIFY(h.shot("main_layout_rail_popup_light"));
      popup->actions().at(1)->trigger();
      QTRY_COMPARE(h.state()->navigation()->selectedIndex(), int(State::RecordEditor));
      QCOMPARE(h.state()->navigation()->selectedEntity()->id, m_clientType);
      QVERIFY(h.layout->menu()->railIcon("Contatos")->isSelected());
      // Dark theme, collapsed and narrow.
      h.services->theme()->toggleTheme();
      QVERIFY(h.shot("main_layout_collapsed_wide_dark"));
      h.layout->menu()->findChild<QAbstractButton*>("expandMenu")->click();
      QTRY_VERIFY(h.state()->frame()->isMenuContentVisible());
      QVERIFY(h.shot("main_layout_wide_dark"));
      // Below 1000 a choice from the menu collapses it.
      h.root->resize(999, 800);
      QTRY_VERIFY(!h.state()->frame()->isMenuExpanded());
      h.layout->menu()->findChild<QAbstractButton*>("expandMenu")->click();
      QTRY_VERIFY(h.state()->frame()->isMenuContentVisible());
      QVERIFY(h.shot("main_layout_narrow_panel_dark"));
      h.layout->panel()->entry("Calendário")->click();
      QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::Calendar));
      QTRY_VERIFY(!h.state()->frame()->isMenuExpanded());
      h.services->theme()->toggleTheme();
      // Clean up the stored fold for other runs.
      h.state()->frame()->toggleSection("Ferramentas");
      h.state()->frame()->toggleSection("Contatos");
    }
  }

  void leavingARecordSavesItsEdits() {
    const QJsonObject field{
        {"entity_id", m_generalType}, {"workspace_id", m_alfa}, {"name", "Nome"}, {"type", "texto"}};
    const qint64 fieldId =
        await(m_ana.client->from("custom_fields").insert(field).select("id").single())["id"].toInteger();
    await(m_ana.client->from("custom_entities")
              .update(QJsonObject{{"field_order", QJsonArray{fieldId}}})
              .eq("id", m_generalType)
              .execute());
    const QJsonObject record{
        {"workspace_id", m_alfa}, {"template_id", m_generalType}, {"field_values", QJsonArray{"Trator"}}};
    const qint64 recordId =
        await(m_ana.client->from("entity_instances").insert(record).select("id").single())["id"].toInteger();

    Harness h(m_ana, prefs("flush"));
    QVERIFY(h.loaded());
    for (const WorkspaceRow& m : h.state()->workspace()->memberships())
      if (m.id == m_alfa) h.state()->chooseWorkspace(m);
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->generalEntities().size(), 1, kBackendWaitMs);
    h.state()->navigation()->openDocument(recordId, m_generalType, "Equipamentos", "entidade");
    auto* editor = h.content<RecordInstanceScreen>();
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->selectedInstance() && editor->formPanel()->inputFor(fieldId),
                             kBackendWaitMs);
    QLineEdit* name = editor->formPanel()->inputFor(fieldId);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Trator azul");
    QVERIFY(editor->state()->form()->hasUnsavedChanges());
    // Choosing another view starts the save of the record being left.
    h.layout->menu()->entry("Calendário")->click();
    QVERIFY(h.content<calendar_ui::CalendarScreen>());
    QTRY_COMPARE_WITH_TIMEOUT(
        await(m_ana.client->from("entity_instances").select("field_values").eq("id", recordId).single())
            .toObject()["field_values"]
            .toArray()
            .first()
            .toString(),
        QStringLiteral("Trator azul"), kBackendWaitMs);
  }

  void contentViewsGetTheirArguments() {
    int whatsNewShown = 0, marked = 0;
    bool pending = true;
    AppDialog* news = nullptr;
    MainLayoutHooks hooks;
    hooks.whatsNewPending = [&]() -> QCoro::Task<bool> { co_return pending; };
    hooks.showWhatsNew = [&](QWidget* anchor) -> QCoro::Task<void> {
      ++whatsNewShown;
      news = new AppDialog("O que há de novo");
      news->setObjectName("WhatsNew");
      news->addAction("Fechar", 1, true);
      co_await showAppDialog(anchor, news);
    };
    hooks.markWhatsNewShown = [&] {
      ++marked;
      pending = false;
    };
    Harness h(m_ana, prefs("content"), hooks);
    QVERIFY(h.loaded());
    // What's new: once, marked only after it closes.
    QTRY_COMPARE_WITH_TIMEOUT(whatsNewShown, 1, kBackendWaitMs);
    QTRY_VERIFY(h.root->findChild<AppDialog*>("WhatsNew"));
    QCOMPARE(marked, 0);
    news->done(1);
    QTRY_COMPARE(marked, 1);
    await(h.state()->loadUserProfile());
    // A load that finds news queues the dialog for the next turn of the loop: that turn runs here.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(whatsNewShown, 1);

    for (const WorkspaceRow& m : h.state()->workspace()->memberships())
      if (m.id == m_alfa) h.state()->chooseWorkspace(m);
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->documentEntities().size(), 1, kBackendWaitMs);

    // No menu view is left on a placeholder.
    for (int view = State::EntityDesigner; view <= State::TemplateExplorer; ++view) {
      h.state()->navigation()->showView(view);
      QVERIFY2(!h.content<ContentPlaceholder>(), qPrintable(QString::number(view)));
    }
    h.state()->navigation()->showView(10);
    auto* dashboard = h.content<DashboardScreen>();
    QVERIFY(dashboard);
    QCOMPARE(dashboard->arguments().workspaceId, m_alfa);
    QCOMPARE(dashboard->arguments().workspaceName, "Alfa Serviços");
    QCOMPARE(dashboard->arguments().userFullName, "Ana Lima");
    // "Início" raises the dashboard's refresh tick on the same view.
    const int tick = dashboard->arguments().refreshTick;
    h.layout->menu()->entry("Início")->click();
    QCOMPARE(h.content<DashboardScreen>(), dashboard);
    QCOMPARE(dashboard->arguments().refreshTick, tick + 1);
    // Calendar and workflows are real views too.
    h.state()->navigation()->showView(8);
    QVERIFY(h.content<calendar_ui::CalendarScreen>());
    // The records, the designers and the hub are the real views.
    h.state()->navigation()->showView(0);
    QVERIFY(h.content<MyObjectsScreen>());
    h.state()->navigation()->showView(2);
    QVERIFY(h.content<MyObjectsScreen>());
    h.state()->navigation()->showView(15);
    QVERIFY(h.content<RecordsHubScreen>());
    h.state()->navigation()->showView(9);
    QVERIFY(h.content<TeamScreen>());
    h.state()->navigation()->showView(4);
    QVERIFY(h.content<screens::TransactionsScreen>());
    QCOMPARE(h.content<screens::TransactionsScreen>()->state()->workspaceId(), m_alfa);
    h.state()->navigation()->showView(11);
    QVERIFY(h.content<SettingsScreen>());
    h.state()->navigation()->showView(5);
    QVERIFY(h.content<AccountsScreen>());
    h.state()->navigation()->showView(6);
    QVERIFY(h.content<AnnualSummaryScreen>());
    h.state()->navigation()->showView(17);
    QVERIFY(h.content<templates::TemplateExplorerScreen>());
    QCOMPARE(h.content<templates::TemplateExplorerScreen>()->state()->workspaceId(), m_alfa);
    h.state()->navigation()->showView(13);
    QVERIFY(h.content<screens::WikiScreen>());
    h.state()->navigation()->showView(14);
    QVERIFY(h.content<screens::SupportScreen>());
    // 3, and 1 without a type, show the hint.
    for (int index : {3, 1}) {
      h.state()->navigation()->selectMenuScreen(index);
      QVERIFY(h.content<QLabel>());
      QCOMPARE(h.content<QLabel>()->text(), "Selecione um item no menu.");
    }
    QVERIFY(h.shot("main_layout_nothing_selected_light"));
    // The dashboard's records callback without a type: the hint; its documents callback: the
    // first document type.
    h.state()->navigation()->selectMenuScreen(10);
    h.content<DashboardScreen>()->arguments().onOpenRecords();
    QCOMPARE(h.content<QLabel>()->text(), "Selecione um item no menu.");
    h.state()->navigation()->selectMenuScreen(10);
    h.content<DashboardScreen>()->arguments().onOpenFirstDocumentType();
    QCOMPARE(h.content<RecordInstanceScreen>()->state()->args().recordType->id, m_docType);
    // The transactions' open-document lands on that record in the editor.
    h.state()->navigation()->selectMenuScreen(4);
    h.content<screens::TransactionsScreen>()->state()->dialogSide()->openDocument(42, m_clientType, "Clientes", "entidade");
    QCOMPARE(h.state()->navigation()->selectedIndex(), 1);
    QCOMPARE(h.state()->navigation()->selectedRecordId(), std::optional<qint64>(42));
    QCOMPARE(h.content<RecordInstanceScreen>()->state()->args().recordType->id, m_clientType);
    // The workflows are the real view, opened on the run asked for; leaving them flushes the
    // run panel beside the list.
    h.state()->navigation()->openWorkflowsAt(41);
    auto* runs = h.content<workflows::WorkflowsScreen>();
    QVERIFY(runs);
    QCOMPARE(runs->state()->selection()->executionId(), std::optional<qint64>(41));
    QCOMPARE(runs->state()->workspaceId(), m_alfa);
    h.state()->navigation()->openWorkflowsAt(42);
    QCOMPARE(h.content<workflows::WorkflowsScreen>(), runs);
    QTRY_COMPARE_WITH_TIMEOUT(runs->state()->selection()->executionId(), std::optional<qint64>(42), kBackendWaitMs);
    FlushCounter panel;
    runs->state()->panel()->setPanel(&panel);
    h.state()->navigation()->selectMenuScreen(8);
    QCOMPARE(panel.flushes, 1);
    // A type saved in the designer: its records.
    h.state()->navigation()->addInSection("Registros");
    auto* designer = h.content<MyObjectsScreen>();
    QVERIFY(designer);
    QCOMPARE(designer->state()->args().category, EntityCategory::geral);
    QTest::keyClicks(designer->nameInput()->lineEdit(), "Veiculos");
    designer->saveObject();
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->navigation()->selectedIndex(), int(State::RecordEditor), kBackendWaitMs);
    QCOMPARE(h.state()->navigation()->selectedEntity()->name, "Veiculos");
    QCOMPARE(h.state()->navigation()->selectedRecordId(), std::nullopt);
    QTRY_COMPARE(h.layout->menu()->section("Registros")->entries().size(), 2);
  }

  // Every side-menu entry and every settings section, clicked in turn, opens a real view.
  void noPlaceholderLeft() {
    Harness h(m_ana, prefs("placeholders"));
    QVERIFY(h.loaded());
    for (const WorkspaceRow& m : h.state()->workspace()->memberships())
      if (m.id == m_alfa) h.state()->chooseWorkspace(m);
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->recordTypes()->documentEntities().size(), 1, kBackendWaitMs);
    SideMenu* menu = h.layout->menu();
    QTRY_VERIFY(menu->entry("Orçamento"));
    // By name, each found afresh: a read of the record types (the window becoming active)
    // may make the menu's entries anew while the screens open.
    QStringList names;
    for (MenuEntry* entry : menu->allEntries()) names << entry->text();
    QStringList opened;
    for (const QString& name : names) {
      MenuEntry* entry = nullptr;
      QVERIFY2(QTest::qWaitFor([&] { return (entry = menu->entry(name)) != nullptr; }, kBackendWaitMs),
               qPrintable(name));
      QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
      QString problem;
      QVERIFY2(QTest::qWaitFor([&] { return (problem = placeholderProblem(h.layout->content())).isEmpty(); },
                               kBackendWaitMs),
               qPrintable(name + ": " + problem));
      opened << name;
    }
    for (const char* name : {"Início", "Transações", "Contas", "Resumo", "Fluxo de Trabalho", "Calendário",
                             "Templates", "Ajuda e Tutoriais", "Clientes", "Produtos", "Equipamentos", "Orçamento"})
      QVERIFY2(opened.contains(QString::fromUtf8(name)), name);

    QTest::mouseClick(menu->settingsButton(), Qt::LeftButton, {}, menu->settingsButton()->rect().center());
    SettingsScreen* settings = nullptr;
    QTRY_VERIFY((settings = h.content<SettingsScreen>()) != nullptr);
    // Ana owns Alfa: every section is offered, the workspace's deletion included (the menu is
    // rebuilt once her role is read).
    auto shownItem = [settings](const QString& name) -> SettingsNavItem* {
      for (SettingsNavItem* item : settings->navItems())
        if (item->isVisible() && item->text() == name) return item;
      return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownItem("Excluir workspace"), kBackendWaitMs);
    QStringList sections;
    for (SettingsNavItem* item : settings->navItems())
      if (item->isVisible() && !sections.contains(item->text())) sections << item->text();
    for (const QString& name : sections) {
      SettingsNavItem* item = nullptr;
      QVERIFY2(QTest::qWaitFor([&] { return (item = shownItem(name)) != nullptr; }, kBackendWaitMs), qPrintable(name));
      QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
      QString problem;
      QVERIFY2(QTest::qWaitFor([&] { return (problem = placeholderProblem(settings->shownGroup())).isEmpty(); },
                               kBackendWaitMs),
               qPrintable(name + ": " + problem));
    }
    for (const char* name : {"Perfil Público", "Segurança & Acesso", "Privacidade", "Configurações", "Categorias",
                             "Excluir conta", "Excluir workspace"})
      QVERIFY2(sections.contains(QString::fromUtf8(name)), qPrintable(sections.join(", ")));
  }

  // "Templates" from the side menu, a template chosen and added by clicks: the explorer's add
  // completes and the template's pages join the side menu. (Runs last: it adds a workspace.)
  void templateAddedThroughTheExplorerJoinsTheMenu() {
    await(templates::loadOfficialTemplates());
    const QString ws = await(createWorkspace(m_ana, "Delta Advocacia"));
    Harness h(m_ana, prefs("templates"));
    QVERIFY(h.loaded());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(h.state()->workspace()->memberships().begin(), h.state()->workspace()->memberships().end(),
                                         [&](const WorkspaceRow& m) { return m.id == ws; }),
                             kBackendWaitMs);
    for (const WorkspaceRow& m : h.state()->workspace()->memberships())
      if (m.id == ws) h.state()->chooseWorkspace(m);
    QTRY_COMPARE_WITH_TIMEOUT(h.state()->workspace()->workspaceId(), std::optional<QString>(ws), kBackendWaitMs);
    SideMenu* menu = h.layout->menu();
    QTRY_VERIFY(menu->entry("Templates"));
    tapRow(menu->entry("Templates"));
    templates::TemplateExplorerScreen* explorer = nullptr;
    QTRY_VERIFY((explorer = h.content<templates::TemplateExplorerScreen>()) != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(explorer->state()->role(), "owner", kBackendWaitMs);
    QListView* list = explorer->chooser()->listView();
    int row = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->index(r, 0).data().toString() == "Advocacia") row = r;
    QVERIFY(row >= 0);
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QTRY_VERIFY(explorer->addButton()->isEnabled());
    apptest::clickInEventLoop(explorer->addButton());
    AppDialog* confirm = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((confirm = h.root->findChild<AppDialog*>("templateConfirmAdd")) && confirm->isVisible(),
                             kBackendWaitMs);
    apptest::clickInEventLoop(confirm->findChild<AppButton*>("confirmAdd"));
    QTRY_VERIFY_WITH_TIMEOUT(menu->entry("Processos"), kBackendWaitMs);
    QTRY_VERIFY(explorer->addButton()->isVisible());
  }
};

QTEST_MAIN(MainLayoutUiTest)
#include "main_layout_ui_test.moc"
