// Every view a user reaches with the backend gone, as a user on a train meets them: the side
// menu's views, the tabs and segmented choices found in each view's widgets, the client panel's
// tabs with a client open, the kanban for every choice of its flow selector ("Todos os fluxos"
// too) and the field report dialog. Each is met once from the start (it never read its data
// before the network dropped) and, for the menu's views, once after a successful load (a
// change arrived and its read failed). A view fails the sweep where it shows its empty-state
// text, a money figure of zero it did not read, or no failure at all; and where, the backend
// back, it does not show what it shows with the backend up within a few seconds, by itself.
//
// The window talks to localbase through a relay the test takes down (SwitchableProxy); the
// pictures go to build/screenshots/offline/.
#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "backend_fixture.h"
#include "network_idle.h"
#include "screens/client_panel/client_detail_tabs.h"
#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/workflows_screen.h"
#include "screens/workflows/workflows_screen_parts.h"
#include "screens/workflows/workflows_screen_state.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/templates/official_templates.h"
#include "services/theme_service.h"
#include "services/workspace_creation.h"
#include "shell_test_support.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/finance/field_report_modal.h"
#include "widgets/navigator.h"
#include "widgets/retry_panel.h"
#include "widgets/segmented_choice.h"

using namespace brivanta;
using namespace brivanta::screens;
using brivanta::workflows::WorkflowsScreen;
using namespace sync_test;

namespace {

constexpr int kBackendMs = 30000;
// How long a view may take to show its data again once the backend is back: its first
// automatic retry and the read.
constexpr int kRecoveryMs = 20000;

// Menu entries whose view reads nothing of the workspace: nothing to fail there.
const QStringList kLocalViews{QStringLiteral("Ajuda e Tutoriais"), QStringLiteral("Templates")};

// The texts a view shows when it read that there is nothing: never true while it read nothing.
bool isEmptyState(const QString& text) {
  return text.startsWith(QStringLiteral("Nenhum")) || text.startsWith(QStringLiteral("Nenhuma")) ||
         text.startsWith(QStringLiteral("Crie um"));
}

bool isUnreadZero(const QString& text) { return text.contains(QStringLiteral("R$ 0,00")); }

// What a view says of a failed read: the shared failure panel or stale line, a retry panel of
// its own, or a sentence saying so.
bool saysItFailed(const QString& text) {
  return text.contains(QStringLiteral("Sem conexão")) || text.startsWith(QStringLiteral("Não foi possível")) ||
         text.startsWith(QStringLiteral("Erro ao carregar"));
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Texts that change with the clock, not with the data: left out when two readings are compared.
bool isVolatile(const QString& text) {
  static const QRegularExpression clock(QStringLiteral("\\d{1,2}:\\d{2}"));
  return text.contains(clock) || text.contains(QStringLiteral("agora")) || text.startsWith(QStringLiteral("Há ")) ||
         text.startsWith(QStringLiteral("há "));
}

// A control of a view that switches what it shows: a tab widget or a segmented choice.
struct Switcher {
  QPointer<QWidget> widget;
  int count() const {
    if (auto* t = qobject_cast<QTabWidget*>(widget)) return t->count();
    if (auto* c = qobject_cast<widgets::SegmentedChoice*>(widget)) return c->count();
    return 0;
  }
  int current() const {
    if (auto* t = qobject_cast<QTabWidget*>(widget)) return t->currentIndex();
    if (auto* c = qobject_cast<widgets::SegmentedChoice*>(widget)) return c->current();
    return -1;
  }
  QString label(int i) const {
    if (auto* t = qobject_cast<QTabWidget*>(widget)) return t->tabText(i);
    if (auto* c = qobject_cast<widgets::SegmentedChoice*>(widget)) return c->label(i);
    return QString();
  }
  bool enabled(int i) const {
    if (auto* t = qobject_cast<QTabWidget*>(widget)) return t->isTabEnabled(i) && t->isTabVisible(i);
    if (auto* c = qobject_cast<widgets::SegmentedChoice*>(widget)) return !c->isLocked();
    return false;
  }
  void select(int i) const {
    if (auto* t = qobject_cast<QTabWidget*>(widget)) t->setCurrentIndex(i);
    else if (auto* c = qobject_cast<widgets::SegmentedChoice*>(widget)) c->choose(i);
  }
};

// One place the sweep opens. `online` runs with the backend up from a view that read nothing
// and leaves what the place stands on read; `offline` then reaches the place itself (with the
// backend gone, its own reads fail). Both run with the backend up for the reference reading.
struct Stop {
  QString name;
  std::function<bool()> online;
  std::function<bool()> offline;
  // A dialog that failed to open is opened again by the user, not by itself.
  std::function<bool()> again = {};
  std::function<void()> close = {};
};

}  // namespace

class OfflineSweepTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  std::unique_ptr<SwitchableProxy> m_proxy;
  User m_user;
  std::unique_ptr<QWidget> m_root;
  QPointer<MainLayout> m_layout;
  QStringList m_entries;
  // What each menu view showed once the backend came back after it failed from the start.
  QHash<QString, QStringList> m_recovered;

  bool settle(int ms = kBackendMs) {
    const bool idle = QTest::qWaitFor(
        [&] {
          if (!testing::networkIdle(m_user.client->network())) return false;
          return shelltest::animationsSettled(m_root.get());
        },
        ms);
    shelltest::flushLayouts();
    return idle;
  }

  bool openEntry(const QString& entry) {
    MenuEntry* e = nullptr;
    if (!QTest::qWaitFor([&] { return (e = m_layout->menu()->entry(entry)) && e->isVisible(); }, kBackendMs))
      return false;
    click(e);
    return settle();
  }

  // A shown control by its object name, accessible name or button text.
  QWidget* shownNamed(const QString& name) const {
    for (QWidget* w : m_root->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      auto* b = qobject_cast<QAbstractButton*>(w);
      if (w->objectName() == name || w->accessibleName() == name || (b && b->text() == name)) return w;
    }
    return nullptr;
  }

  // The texts the user sees in the page: labels, and what controls that paint their own text
  // give to screen readers. Not the side menu's: its lists were read before the network went.
  QStringList shownTexts() const {
    QStringList out;
    QWidget* menu = m_layout->menu();
    for (QWidget* w : m_root->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->visibleRegion().isEmpty() || menu->isAncestorOf(w)) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) {
        out << label->text();
        continue;
      }
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
        out << a->text(QAccessible::Name);
        out << a->text(QAccessible::Value);
      }
    }
    out.removeAll(QString());
    return out;
  }

  // Whether the page says a read failed; an error snack counts only with its text.
  bool failureShown() const {
    if (shownNamed(QStringLiteral("loadFailure")) || shownNamed(QStringLiteral("loadStatusBanner"))) return true;
    for (auto* panel : m_root->findChildren<widgets::RetryPanel*>())
      if (panel->isVisible()) return true;
    for (const QString& text : shownTexts())
      if (saysItFailed(text)) return true;
    return false;
  }

  // What is wrong with the page now. `before`: the texts it showed after its last successful
  // read (an empty state read then is true), or none when it never read.
  QStringList findings(const QString& screen, const std::optional<QStringList>& before) {
    QStringList out;
    if (!QTest::qWaitFor([&] { return failureShown(); }, 8000)) out << QStringLiteral("%1: shows no failure").arg(screen);
    settle();
    for (const QString& text : shownTexts()) {
      if (before && before->contains(text)) continue;
      if (isEmptyState(text)) out << QStringLiteral("%1: shows the empty state \"%2\"").arg(screen, text);
      if (!before && isUnreadZero(text)) out << QStringLiteral("%1: shows an unread figure \"%2\"").arg(screen, text);
    }
    QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/offline"));
    m_root->grab().save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/offline/%1.png")
                            .arg(QString(screen)
                                     .replace(QLatin1Char(' '), QLatin1Char('_'))
                                     .replace(QLatin1Char('/'), QLatin1Char('-'))));
    return out;
  }

  // A change of every followed table, as another member's edits arrive: each open view reads
  // again.
  void changesArrive() {
    for (const QString& table : RealtimeSyncService::watchedTables())
      RealtimeSyncService::instance().handleRemoteChange(table);
    // The debounce starts with the change itself; the views read once it has run.
    QTRY_VERIFY_WITH_TIMEOUT(!RealtimeSyncService::instance().hasPendingDebounce(), 5000);
  }

  // The texts of `reference` the page does not show (left out: those that change with the clock).
  QStringList missing(const QStringList& reference) const {
    const QStringList shown = shownTexts();
    QStringList out;
    for (const QString& text : reference)
      if (!isVolatile(text) && !shown.contains(text) && !out.contains(text)) out << text;
    return out;
  }

  // The backend is back: within a few seconds, and by itself, the page shows no failure and
  // what it shows with the backend up. Empty when it does.
  QStringList recovery(const QString& place, const QStringList& reference) {
    m_proxy->setUp(true);
    if (QTest::qWaitFor([&] { return !failureShown() && missing(reference).isEmpty(); }, kRecoveryMs)) return {};
    QStringList out;
    if (failureShown()) out << QStringLiteral("%1: still shows a failure with the backend back").arg(place);
    const QStringList lost = missing(reference);
    if (!lost.isEmpty())
      out << QStringLiteral("%1: with the backend back, never shows \"%2\"")
                 .arg(place, lost.join(QStringLiteral("\", \"")));
    return out;
  }

  // The switchers of the shown page in the order of its widget tree.
  QList<Switcher> switchers() const {
    QList<Switcher> out;
    QWidget* menu = m_layout->menu();
    for (QWidget* w : m_layout->findChildren<QWidget*>()) {
      if (!w->isVisible() || menu->isAncestorOf(w)) continue;
      if (qobject_cast<QTabWidget*>(w) || qobject_cast<widgets::SegmentedChoice*>(w)) out << Switcher{w};
    }
    return out;
  }

  // The `ordinal`-th switcher of the shown page once it shows.
  std::optional<Switcher> switcher(int ordinal) const {
    std::optional<Switcher> found;
    const bool shows = QTest::qWaitFor(
        [&] {
          const QList<Switcher> all = switchers();
          if (ordinal < all.size()) found = all.at(ordinal);
          return found.has_value();
        },
        5000);
    return shows ? found : std::nullopt;
  }

  template <typename T>
  T* shown() const {
    for (T* w : m_layout->findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }

  // The first record of the shown record list, opened in the client panel; `ms` for each wait.
  bool openFirstRecord(int ms = kBackendMs) {
    RecordInstanceScreen* screen = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (screen = shown<RecordInstanceScreen>()) && !screen->state()->list()->instances().isEmpty(); },
            ms))
      return false;
    screen->state()->selectInstanceWithAutosave(screen->state()->list()->instances().first());
    return QTest::qWaitFor([&] { return screen->clientPanel() && screen->clientPanel()->isVisible(); }, ms) && settle();
  }

  // The places below the menu's views, found in what each view shows: its switchers, the
  // client panel of a record list, the kanban's flow choices and the field report.
  QList<Stop> discover() {
    const QString neutral = kLocalViews.first();
    QList<Stop> stops;
    for (const QString& entry : std::as_const(m_entries)) {
      if (!openEntry(neutral) || !openEntry(entry)) continue;
      const auto openEntry_ = [this, entry] { return openEntry(entry); };
      const QList<Switcher> found = switchers();
      for (int k = 0; k < found.size(); ++k)
        for (int i = 0; i < found[k].count(); ++i) {
          if (i == found[k].current() || !found[k].enabled(i)) continue;
          stops << Stop{entry + QStringLiteral(" / ") + found[k].label(i), openEntry_, [this, k, i] {
                          const std::optional<Switcher> s = switcher(k);
                          if (!s || s->count() <= i) return false;
                          s->select(i);
                          return settle();
                        }};
        }
      // A record list of clients: its first record opens in the client panel.
      if (shown<RecordInstanceScreen>() && openFirstRecord(3000)) {
        ClientDetailTabs* panel = shown<RecordInstanceScreen>()->clientPanel();
        for (int i = 1; i < panel->tabs()->count(); ++i) {
          const QString tab = panel->tabs()->tabText(i);
          stops << Stop{entry + QStringLiteral(" / cliente / ") + tab,
                        [this, entry] { return openEntry(entry) && openFirstRecord(); },
                        [this, i] {
                          RecordInstanceScreen* screen = shown<RecordInstanceScreen>();
                          if (!screen || !screen->clientPanel()) return false;
                          screen->clientPanel()->tabs()->setCurrentIndex(i);
                          return settle();
                        }};
        }
      }
      if (WorkflowsScreen* flows = shown<WorkflowsScreen>()) {
        const auto kanban = [this] {
          QWidget* toggle = nullptr;
          if (!QTest::qWaitFor([&] { return (toggle = shownNamed(QStringLiteral("viewKanban"))) != nullptr; }, 5000))
            return false;
          click(toggle);
          return settle();
        };
        // Never read: the lists fail with the board on screen.
        stops << Stop{entry + QStringLiteral(" / Kanban / Todos os fluxos"), [] { return true; },
                      [this, entry, kanban] { return openEntry(entry) && kanban(); }};
        for (const WorkflowRow& w : flows->state()->lists()->workflows()) {
          const qint64 id = w.id;
          // Each flow's board reads its own data once chosen.
          stops << Stop{entry + QStringLiteral(" / Kanban / ") + w.name,
                        [this, entry, kanban] { return openEntry(entry) && kanban(); },
                        [this, id] {
                          WorkflowsScreen* screen = shown<WorkflowsScreen>();
                          if (!screen) return false;
                          for (const WorkflowRow& row : screen->state()->lists()->workflows())
                            if (row.id == id) screen->state()->onWorkflowFilterChanged(row);
                          return settle();
                        }};
        }
      }
      if (shownNamed(QStringLiteral("fieldReportButton"))) {
        const auto openReport = [this] {
          QWidget* button = shownNamed(QStringLiteral("fieldReportButton"));
          if (!button) return false;
          click(button);
          return settle();
        };
        stops << Stop{entry + QStringLiteral(" / Relatório por Campo"), openEntry_, openReport, openReport, [this] {
                        for (auto* modal : m_root->findChildren<widgets::FieldReportModal*>())
                          emit modal->closeRequested();
                        settle(5000);
                      }};
      }
    }
    return stops;
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(templates::loadOfficialTemplates());
    m_proxy = std::make_unique<SwitchableProxy>(m_backend->url);
    m_user = await(signUp(Backend{m_proxy->url(), m_backend->anonKey}));
    std::optional<templates::WorkspaceTemplate> chosen;
    for (const auto& t : templates::kOfficialTemplates())
      if (t.name.contains(QStringLiteral("Reforma"))) chosen = t;
    QVERIFY(chosen);
    WorkspaceCreation creation(m_user.client.get());
    const QString ws = await(creation.run(ProfileInput{QStringLiteral("Renata Alves"), std::nullopt},
                                          QStringLiteral("Alves Reformas"), std::nullopt, chosen));
    // Data in every view that reads some: money, an account, an event, a run.
    QJsonArray transactions;
    for (int n = 0; n < 6; ++n) {
      QJsonObject t = transaction(ws, n);
      t["due_date"] = QDate::currentDate().addDays(n - 3).toString(Qt::ISODate);
      t["is_paid"] = n % 3 == 0;
      transactions << t;
    }
    await(m_user.client->from("financial_transactions").insert(transactions).execute());
    const QDateTime start = QDateTime(QDate::currentDate(), QTime(14, 0)).toUTC();
    const QJsonObject event{{"workspace_id", ws},
                            {"title", QStringLiteral("Visita técnica")},
                            {"start_time", start.toString(Qt::ISODateWithMs)},
                            {"end_time", start.addSecs(3600).toString(Qt::ISODateWithMs)}};
    await(m_user.client->from("calendar_events").insert(event).execute());
    const QJsonObject account{{"workspace_id", ws}, {"name", QStringLiteral("Conta Corrente")}, {"initial_balance", 1500}};
    await(m_user.client->from("financial_accounts").insert(account).execute());
    const QJsonArray workflows = await(m_user.client->from("workflows").select("id").eq("workspace_id", ws).execute()).toArray();
    QVERIFY(!workflows.isEmpty());
    // A client with something in every tab of its panel.
    const QJsonArray clientTypes = await(m_user.client->from("custom_entities")
                                             .select("id")
                                             .eq("workspace_id", ws)
                                             .eq("entity_category", "contato")
                                             .execute())
                                       .toArray();
    QVERIFY(!clientTypes.isEmpty());
    const qint64 clientId = await(m_user.client->from("entity_instances")
                                      .insert(QJsonObject{{"workspace_id", ws},
                                                          {"template_id", clientTypes.first()["id"]},
                                                          {"field_values", QJsonArray{QStringLiteral("Carla Dias")}}})
                                      .select("id")
                                      .single())
                                .toObject()
                                .value("id")
                                .toInteger();
    QJsonObject clientLaunch = transaction(ws, 7);
    clientLaunch["client_instance_id"] = clientId;
    await(m_user.client->from("financial_transactions").insert(clientLaunch).execute());
    await(m_user.client->from("entity_notes")
              .insert(QJsonObject{
                  {"workspace_id", ws}, {"instance_id", clientId}, {"body", QStringLiteral("Prefere visitas à tarde")}})
              .execute());
    await(
        m_user.client->from("message_templates")
            .insert(QJsonObject{
                {"workspace_id", ws}, {"name", QStringLiteral("Lembrete de visita")}, {"body", QStringLiteral("Olá!")}})
            .execute());
    const QJsonObject run{{"workspace_id", ws},
                          {"workflow_id", workflows.first()["id"]},
                          {"client_id", clientId},
                          {"client_name", QStringLiteral("Carla Dias")}};
    await(m_user.client->from("workflow_executions").insert(run).execute());

    m_root = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(m_root.get());
    box->setContentsMargins(0, 0, 0, 0);
    auto* services = new AppServices(m_root.get());
    const QString prefs = m_dir.filePath("prefs.ini");
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    services->setBackend(m_user.client.get(), nullptr);
    services->attachTo(m_root.get());
    auto* navigator = new widgets::Navigator(m_root.get());
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(m_user.client.get());
    m_layout = new MainLayout({}, &RealtimeSyncService::instance(), prefs);
    navigator->push(m_layout);
    theme::AppTheme::applyTo(m_root.get(), theme::AppTheme::light(), true);
    m_root->resize(1366, 768);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    QVERIFY(QTest::qWaitFor([&] { return m_layout->menu()->entry(QStringLiteral("Orçamento")) != nullptr; }, 2 * kBackendMs));
    QVERIFY(settle());
    for (MenuEntry* e : m_layout->menu()->allEntries())
      if (e->isVisible() && !kLocalViews.contains(e->text())) m_entries << e->text();
    QVERIFY(m_entries.contains(QStringLiteral("Contas")));
  }

  // The network drops before any view read its data.
  // Then the backend comes back: each view reads by itself, and what it shows then is kept to
  // be compared with what it shows when opened with the backend up (afterALoad).
  void fromTheStart() {
    QStringList found;
    for (const QString& entry : std::as_const(m_entries)) {
      m_proxy->setUp(false);
      if (!openEntry(entry)) {
        found << entry + QStringLiteral(": did not open");
        continue;
      }
      found << findings(QStringLiteral("start ") + entry, std::nullopt);
      m_proxy->setUp(true);
      if (!QTest::qWaitFor([&] { return !failureShown(); }, kRecoveryMs))
        found << QStringLiteral("start %1: still shows a failure with the backend back").arg(entry);
      settle();
      m_recovered.insert(entry, shownTexts());
    }
    m_proxy->setUp(true);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }

  // Each view read its data; the network drops and a change arrives, which it cannot read.
  void afterALoad() {
    QStringList found;
    for (const QString& entry : std::as_const(m_entries)) {
      m_proxy->setUp(true);
      if (!openEntry(entry)) {
        found << entry + QStringLiteral(": did not open");
        continue;
      }
      const QStringList read = shownTexts();
      // What the view showed once the backend came back after it first failed.
      if (m_recovered.contains(entry)) {
        QStringList lost;
        for (const QString& text : read)
          if (!isVolatile(text) && !m_recovered.value(entry).contains(text)) lost << text;
        if (!lost.isEmpty())
          found << QStringLiteral("start %1: with the backend back, never showed \"%2\"")
                       .arg(entry, lost.join(QStringLiteral("\", \"")));
      }
      m_proxy->setUp(false);
      changesArrive();
      found << findings(QStringLiteral("loaded ") + entry, read);
      found << recovery(QStringLiteral("loaded ") + entry, read);
    }
    m_proxy->setUp(true);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }

  // The board and the statement read their own data when opened: the network drops once the
  // list beneath them was shown.
  void viewsOpenedOverALoad() {
    struct Case {
      QString entry, opener, screen;
    };
    const QList<Case> cases{{QStringLiteral("Fluxo de Trabalho"), QStringLiteral("viewKanban"), QStringLiteral("kanban")},
                            {QStringLiteral("Contas"), QStringLiteral("accountCard"), QStringLiteral("statement")}};
    QStringList found;
    for (const Case& c : cases) {
      m_proxy->setUp(true);
      QVERIFY(openEntry(c.entry));
      QWidget* opener = nullptr;
      QVERIFY2(QTest::qWaitFor([&] { return (opener = shownNamed(c.opener)) && opener->isEnabled(); }, kBackendMs),
               qPrintable(c.opener));
      m_proxy->setUp(false);
      click(opener);
      settle();
      found << findings(c.screen, std::nullopt);
      QTest::keyClick(m_root->focusWidget() ? m_root->focusWidget() : m_root.get(), Qt::Key_Escape);
      settle(5000);
    }
    m_proxy->setUp(true);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }

  // The places inside the views, found in them: each reached with the backend gone, then back.
  // A place whose opening reads nothing (a switch over data already read) needs no failure.
  void placesInsideTheViews() {
    const QString neutral = kLocalViews.first();
    m_proxy->setUp(true);
    const QList<Stop> stops = discover();
    QStringList names;
    for (const Stop& stop : stops) names << stop.name;
    qInfo().noquote() << "places:" << names.join(QStringLiteral("; "));
    // What the issue of a user met: these must be among the places found, not only listed here.
    for (const QString& must : {QStringLiteral("/ cliente / Financeiro"), QStringLiteral("/ cliente / Mensagens"),
                                QStringLiteral("/ Kanban / Todos os fluxos"), QStringLiteral("/ Relatório por Campo")})
      QVERIFY2(names.filter(must).size() >= 1, qPrintable(must));
    QStringList found;
    int requests = 0;
    QNetworkAccessManager* network = m_user.client->network();
    const QMetaObject::Connection counting =
        connect(network, &QNetworkAccessManager::finished, this, [&requests] { ++requests; });
    for (const Stop& stop : stops) {
      m_proxy->setUp(true);
      // The reference: the place with the backend up.
      if (!openEntry(neutral) || !stop.online() || !stop.offline()) {
        found << stop.name + QStringLiteral(": did not open");
        if (stop.close) stop.close();
        continue;
      }
      const QStringList reference = shownTexts();
      if (stop.close) stop.close();
      if (!openEntry(neutral) || !stop.online()) {
        found << stop.name + QStringLiteral(": did not open");
        continue;
      }
      // What the view beneath showed, read with the backend up: not the place's to answer for.
      const QStringList beneath = shownTexts();
      m_proxy->setUp(false);
      const int before = requests;
      if (!stop.offline() && !stop.again) found << stop.name + QStringLiteral(": did not open offline");
      settle();
      if (requests == before) {
        // It read nothing: what it shows was read with the backend up.
        m_proxy->setUp(true);
        if (stop.close) stop.close();
        continue;
      }
      found << findings(stop.name, beneath);
      for (const QString& text : shownTexts())
        if (!beneath.contains(text) && isUnreadZero(text))
          found << QStringLiteral("%1: shows an unread figure \"%2\"").arg(stop.name, text);
      if (stop.again) {
        m_proxy->setUp(true);
        settle(5000);
        if (!stop.again()) found << stop.name + QStringLiteral(": did not open again");
      }
      found << recovery(stop.name, reference);
      if (stop.close) stop.close();
    }
    disconnect(counting);
    m_proxy->setUp(true);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }

  void cleanupTestCase() {
    if (m_proxy) m_proxy->setUp(true);
    m_root.reset();
  }
};

QTEST_MAIN(OfflineSweepTest)
#include "offline_sweep_ui_test.moc"
