// Every screen of the side menu, the kanban board and an account's statement with the backend
// gone, as a user on a train meets them: once from the start (the screen never read its data
// before the network dropped) and once after a successful load (the data was shown, then a
// change arrived and its read failed). A screen fails the sweep where it shows its empty-state
// text, a money figure of zero it did not read, or no failure at all.
//
// The window talks to localbase through a relay the test takes down (SwitchableProxy); the
// pictures go to build/screenshots/offline/.
#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "backend_fixture.h"
#include "network_idle.h"
#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/templates/official_templates.h"
#include "services/theme_service.h"
#include "services/workspace_creation.h"
#include "shell_test_support.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/navigator.h"
#include "widgets/retry_panel.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

constexpr int kBackendMs = 30000;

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
                            .arg(QString(screen).replace(QLatin1Char(' '), QLatin1Char('_'))));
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
    const QJsonObject run{{"workspace_id", ws},
                          {"workflow_id", workflows.first()["id"]},
                          {"client_name", QStringLiteral("Cliente Exemplo")}};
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
  void fromTheStart() {
    m_proxy->setUp(false);
    QStringList found;
    for (const QString& entry : std::as_const(m_entries)) {
      if (!openEntry(entry)) {
        found << entry + QStringLiteral(": did not open");
        continue;
      }
      found << findings(QStringLiteral("start ") + entry, std::nullopt);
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
      m_proxy->setUp(false);
      changesArrive();
      found << findings(QStringLiteral("loaded ") + entry, read);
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

  void cleanupTestCase() {
    if (m_proxy) m_proxy->setUp(true);
    m_root.reset();
  }
};

QTEST_MAIN(OfflineSweepTest)
#include "offline_sweep_ui_test.moc"
