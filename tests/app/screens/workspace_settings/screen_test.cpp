// When the workspace settings' general tab shows: once its sections have answered, so it is
// drawn once and complete; past a grace period, with progress indicators in the sections still
// loading. A section is held back by locking its table in localbase's database.
#include <QScrollArea>
#include <QTest>

#include <libpq-fe.h>

#include <functional>

#include "backend_fixture.h"
#include "designer_window.h"
#include "screens/workspace_settings/fee_list.h"
#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/workspace_settings_screen.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "widgets/spinner.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

// Holds an exclusive lock on a table, so every read of it waits, until released.
class TableLock {
 public:
  explicit TableLock(const QString& table) {
    m_conn = PQconnectdb(qgetenv("LOCALBASE_DB").constData());
    if (PQstatus(m_conn) != CONNECTION_OK) return;
    const QByteArray sql = "begin; lock table public." + table.toUtf8() + " in access exclusive mode;";
    PGresult* r = PQexec(m_conn, sql.constData());
    m_held = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  ~TableLock() { release(); }
  bool held() const { return m_held; }
  void release() {
    if (!m_conn) return;
    PQclear(PQexec(m_conn, "rollback"));
    PQfinish(m_conn);
    m_conn = nullptr;
  }

 private:
  PGconn* m_conn = nullptr;
  bool m_held = false;
};

// Runs a check at the moment a widget is shown.
class ShowWatcher : public QObject {
 public:
  ShowWatcher(QWidget* watched, std::function<void()> onShow) : m_onShow(std::move(onShow)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) m_onShow();
    return false;
  }

 private:
  std::function<void()> m_onShow;
};

int feeRows(GeneralTab* tab) { return tab->feeList()->rowCount(); }

// The settings opened on the general tab, waiting `graceMs` for its sections, while the fees'
// table is locked.
struct FeesHeldBack {
  TableLock lock{QStringLiteral("workspace_fees")};
  records_testing::ScreenWindow window;
  WorkspaceSettingsScreen* screen;

  FeesHeldBack(sync_test::User& owner, const QString& workspace, int graceMs) : window(owner.client.get(), 1100, 800) {
    WorkspaceSettingsScreen::setSectionGraceMs(graceMs);
    screen = new WorkspaceSettingsScreen(
        workspace, [] {}, [](QString) {}, 0);
    window.navigator->push(screen);
  }
};

bool othersLoaded(WorkspaceSettingsScreen* screen) {
  const WorkspaceSettingsState* s = screen->state();
  return s && !s->loading() && s->workspaces().loaded && s->headers()->list().loaded && s->team()->list().loaded &&
         screen->generalTab();
}

}  // namespace

class WorkspaceSettingsScreenTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  std::optional<sync_test::User> m_owner;
  QString m_workspace;

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    if (qgetenv("LOCALBASE_DB").isEmpty()) QSKIP("LOCALBASE_DB is not set: run through scripts/test");
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspace = await(sync_test::createWorkspace(*m_owner, QStringLiteral("Oficina Aurora")));
    for (const char* name : {"Taxa de entrega", "ISS"}) {
      const QJsonObject fee{{"workspace_id", m_workspace}, {"name", name}, {"value", 5}, {"fee_type", "percentual"}};
      await(m_owner->client->from(QStringLiteral("workspace_fees")).insert(fee).execute());
    }
  }

  void cleanup() { WorkspaceSettingsScreen::setSectionGraceMs(250); }

  // A slow section keeps the page under the progress indicator; when it answers, the page shows
  // with every section's rows already in it.
  void showsOnceEverySectionAnswered() {
    FeesHeldBack open(*m_owner, m_workspace, 60000);
    QVERIFY(open.lock.held());
    WorkspaceSettingsScreen* screen = open.screen;
    QTRY_VERIFY_WITH_TIMEOUT(othersLoaded(screen), 20000);
    // What the other sections' answers queued has run; the fees' read is still held.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!screen->state()->fees()->list().loaded);
    QVERIFY(!screen->scrollArea()->isVisible());

    int rowsWhenShown = -1;
    ShowWatcher watcher(screen->scrollArea(), [&] { rowsWhenShown = feeRows(screen->generalTab()); });
    open.lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(screen->scrollArea()->isVisible(), 20000);
    QCOMPARE(rowsWhenShown, 2);
    QVERIFY(screen->state()->sectionsLoaded());
  }

  // Past the grace period the page shows, the slow section with its progress indicator, and
  // its rows replace the indicator when they come.
  void showsSlowSectionsLoading() {
    FeesHeldBack open(*m_owner, m_workspace, 50);
    QVERIFY(open.lock.held());
    WorkspaceSettingsScreen* screen = open.screen;
    QTRY_VERIFY_WITH_TIMEOUT(screen->scrollArea()->isVisible(), 20000);
    QVERIFY(!screen->state()->fees()->list().loaded);
    GeneralTab* tab = screen->generalTab();
    QVERIFY(tab->feeSection()->findChild<widgets::Spinner*>());
    QCOMPARE(feeRows(tab), 0);

    open.lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(feeRows(tab), 2, 20000);
    QVERIFY(!tab->feeSection()->findChild<widgets::Spinner*>());
  }
};

QTEST_MAIN(WorkspaceSettingsScreenTest)
#include "screen_test.moc"
