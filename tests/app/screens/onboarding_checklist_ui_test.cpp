// The onboarding checklist and the side menu's tile offscreen against localbase: tasks the
// backend detects after a save, the help task completed by hand and undone, skipping, the
// finish banner and hiding, the all-done card, and where each task's button leads.
// Screenshots under build/screenshots (light and dark).
#include <QtTest>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "checked_wait.h"
#include "onboarding_harness.h"
#include "onboarding_record_types.h"
#include "screens/main_layout.h"
#include "screens/onboarding_checklist_screen.h"
#include "screens/onboarding_menu_tile.h"
#include "services/records/records_gateway.h"
#include "theme/assets.h"
#include "widgets/app_button.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;
using namespace onboarding_test;
using State = MainLayoutState;

namespace {

struct Types {
  qint64 client = 0, general = 0, document = 0;
};

Types createTypes(User& owner, const QString& ws) {
  const QJsonArray rows = onboardingRecordTypes(ws);
  const QJsonArray made = await(owner.client->from("custom_entities").insert(rows).select("id").execute()).toArray();
  return {made.at(0)["id"].toInteger(), made.at(1)["id"].toInteger(), made.at(2)["id"].toInteger()};
}

// The tile of `key` on the page as drawn now (tiles of earlier drawings are already gone).
QWidget* tileOf(QWidget* page, const QString& key) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* tile : page->findChildren<QWidget*>("taskTile"))
    if (tile->property("taskKey").toString() == key && current(tile, page)) return tile;
  return nullptr;
}

QString tagOf(QWidget* page, const QString& key) {
  QWidget* tile = tileOf(page, key);
  auto* tag = tile ? tile->findChild<QLabel*>("taskTag") : nullptr;
  return tag ? tag->text() : QString();
}

template <typename T = QWidget>
T* partOf(QWidget* page, const QString& name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (T* part : page->findChildren<T*>(name))
    if (current(part, page)) return part;
  return nullptr;
}

// The part `name` of the tile of `key` as drawn now.
QWidget* partIn(QWidget* page, const QString& key, const char* name) {
  QWidget* tile = tileOf(page, key);
  return tile ? tile->findChild<QWidget*>(name) : nullptr;
}

// Clicks what `find` gives once it is laid out inside `view`: a read or a write redraws the
// page, and a redrawn part is shown a turn later and squeezed to nothing until laid out, where
// a click at its centre would miss it. False when it never is.
bool clickPart(QWidget* view, const std::function<QWidget*()>& find) {
  QWidget* part = nullptr;
  if (!QTest::qWaitFor([&] { return (part = find()) && shelltest::laidOut(part, view); }, 5000)) return false;
  click(part);
  return true;
}

// Waits for `condition`, asking for a read whenever none is out: a read asked for while
// another runs is dropped, and the running one may have been answered before the change.
bool settles(OnboardingProvider* p, const std::function<bool()>& condition) {
  return QTest::qWaitFor(
      [&] {
        if (!p->isRefreshing()) p->refresh();
        return condition();
      },
      kBackendWaitMs);
}

bool isDone(OnboardingProvider* p, const QString& key) {
  for (const auto& t : p->tasks())
    if (t.task.key == key) return t.done;
  return false;
}

}  // namespace

class OnboardingChecklistUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;

  QString prefs(const QString& name) const { return m_dir.filePath(name + ".ini"); }

  OnboardingChecklistScreen* openChecklist(Harness& h) {
    h.state()->navigation()->selectMenuScreen(State::Checklist);
    auto* page = h.waitContent<OnboardingChecklistScreen>();
    // The page asks for a read again after its first frame, from a zero-time single shot set
    // when it was shown: one set now, the same way, runs after it. Then that read (or the one
    // it found running) ends too.
    if (page) {
      bool asked = false;
      QTimer::singleShot(0, page, [&asked] { asked = true; });
      testing::waitOrFail([&] { return asked && !h.onboarding()->isRefreshing(); }, kBackendWaitMs);
    }
    return page;
  }

 private slots:
  void initTestCase() { QVERIFY(prepareUiTest(m_backend)); }

  void checklistFollowsTheWork() {
    User ana = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(ana, "Oficina Ana"));
    const Types types = createTypes(ana, ws);
    Harness h(ana, prefs("flow"));
    QVERIFY(h.ready());
    OnboardingMenuTile* tile = h.layout->menu()->onboardingTile();
    QTRY_VERIFY(tile->isVisible());
    QCOMPARE(tile->countText(), "0/8");

    OnboardingChecklistScreen* page = openChecklist(h);
    QVERIFY(page);
    QCOMPARE(tagOf(page, "first_client"), "Obrigatória");
    QCOMPARE(tagOf(page, "company_logo"), "Opcional");
    QVERIFY(!partOf(page, "finishBanner"));
    QVERIFY(h.shot("onboarding_checklist_fresh_light"));

    // A client saved through the record gateway: detected after the debounce.
    RecordInstanceSave save;
    save.recordTypeId = types.client;
    save.fieldValues = {"Cliente Um"};
    await(h.services->records()->saveRecordInstance(save));
    QTRY_COMPARE_WITH_TIMEOUT(tagOf(page, "first_client"), "Detectada", 15000);
    QVERIFY(!tileOf(page, "first_client")->findChild<QWidget*>("undoTask"));
    QCOMPARE(tile->countText(), "1/8");

    // Opening the help centre completes its task by hand: listed as done, untagged, undoable.
    h.state()->navigation()->selectMenuScreen(State::Wiki);
    page = openChecklist(h);
    QTRY_VERIFY(isDone(h.onboarding(), "explore_help"));
    QTRY_VERIFY(tileOf(page, "explore_help") && tileOf(page, "explore_help")->findChild<QWidget*>("undoTask"));
    QCOMPARE(tagOf(page, "explore_help"), QString());
    auto* undo = tileOf(page, "explore_help")->findChild<widgets::IconButton*>("undoTask");
    QCOMPARE(undo->toolTip(), "Desmarcar");
    QVERIFY(clickPart(page, [&] { return partIn(page, "explore_help", "undoTask"); }));
    QTRY_VERIFY(tileOf(page, "explore_help") && tileOf(page, "explore_help")->findChild<QWidget*>("runTask"));
    QTRY_VERIFY(!isDone(h.onboarding(), "explore_help"));
    h.state()->navigation()->selectMenuScreen(State::Wiki);
    page = openChecklist(h);
    QTRY_VERIFY(isDone(h.onboarding(), "explore_help"));

    // Skipping the logo leaves seven; a transaction makes three of them done.
    QVERIFY(clickPart(page, [&] { return partIn(page, "company_logo", "skipTask"); }));
    QTRY_VERIFY(!tileOf(page, "company_logo"));
    await(ana.client->from("financial_transactions").insert(transaction(ws, 1)).execute());
    page = openChecklist(h);
    QVERIFY2(settles(h.onboarding(), [&] { return tile->countText() == "3/7"; }),
             qPrintable(tile->countText() + QJsonDocument(h.onboarding()->status()).toJson(QJsonDocument::Compact)));
    QTRY_COMPARE(partOf<ProgressRing>(page, "progressRing")->text(), "43%");
    QCOMPARE(partOf<QLabel>(page, "checklistCount")->text(), "3 de 7 etapas concluídas");
    QVERIFY(!partOf(page, "finishBanner"));
    QVERIFY(h.shot("onboarding_checklist_progress_light"));
    h.setDark(true);
    QVERIFY(h.shot("onboarding_checklist_progress_dark"));
    h.setDark(false);

    // With the required tasks done, only optional ones remain: the banner offers to finish.
    save.recordTypeId = types.general;
    save.fieldValues = {"Furadeira"};
    await(h.services->records()->saveRecordInstance(save));
    QVERIFY(settles(h.onboarding(), [&] { return partOf(page, "finishBanner") != nullptr; }));
    QVERIFY(h.shot("onboarding_checklist_banner_light"));
    QVERIFY(clickPart(page, [&] { return partOf(page, "finishChecklist"); }));
    widgets::AppDialog* confirm = h.dialog("hideChecklistConfirm");
    QVERIFY(confirm);
    QVERIFY(h.shot("onboarding_checklist_hide_confirm_light"));
    QVERIFY(clickPart(confirm, [&] { return confirm->findChild<QWidget*>("cancelHide"); }));
    QTRY_VERIFY(!h.root->findChild<widgets::AppDialog*>("hideChecklistConfirm"));
    QVERIFY(!h.onboarding()->isDismissed());
    QVERIFY(tile->isVisible());
    QVERIFY(clickPart(page, [&] { return partOf(page, "finishChecklist"); }));
    confirm = h.dialog("hideChecklistConfirm");
    QVERIFY(confirm);
    QVERIFY(clickPart(confirm, [&] { return confirm->findChild<QWidget*>("confirmHide"); }));
    QTRY_VERIFY(h.onboarding()->isDismissed());
    QTRY_VERIFY(!tile->isVisible());
    // Stored for the workspace: a fresh read keeps it hidden; the page itself stays available.
    await(h.onboarding()->refresh());
    QVERIFY(h.onboarding()->isDismissed());
    QVERIFY(h.onboarding()->pendingCount() > 0);
    QVERIFY(!tile->isVisible());
    QVERIFY(partOf(page, "checklistHeader"));

    // Skipping what is left completes the list: the all-done card takes over. Each skip redraws
    // the page at once.
    for (const char* key : {"company_profile", "first_document", "invite_team"})
      QVERIFY2(clickPart(page, [&] { return partIn(page, key, "skipTask"); }), key);
    QTRY_VERIFY(partOf(page, "allDoneCard"));
    QVERIFY(!partOf(page, "finishBanner"));
    QCOMPARE(partOf<QLabel>(page, "checklistSubtitle")->text(), "Sua conta está pronta para uso.");
    QCOMPARE(partOf<ProgressRing>(page, "progressRing")->text(), "100%");
    QVERIFY(h.shot("onboarding_checklist_all_done_light"));
    h.setDark(true);
    QVERIFY(h.shot("onboarding_checklist_all_done_dark"));
    h.setDark(false);
  }

  void tileAndPullToRefresh() {
    User bia = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(bia, "Estúdio Bia"));
    Harness h(bia, prefs("pull"));
    QVERIFY(h.ready());
    OnboardingChecklistScreen* page = openChecklist(h);
    QVERIFY(page);
    OnboardingMenuTile* tile = h.layout->menu()->onboardingTile();
    QTRY_VERIFY(tile->isVisible());
    QVERIFY(h.shot("onboarding_menu_tile_light"));
    h.setDark(true);
    QVERIFY(h.shot("onboarding_menu_tile_dark"));
    h.setDark(false);
    // A change no event reports (another device) shows after F5, with the indicator meanwhile.
    await(bia.client->from("company_profiles")
              .insert(QJsonObject{{"workspace_id", ws}, {"company_name", "Bia"}})
              .execute());
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F5);
    QVERIFY(page->isPullRefreshing());
    QVERIFY(page->findChild<QWidget*>("pullIndicator")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isPullRefreshing(), kBackendWaitMs);
    QVERIFY(!page->findChild<QWidget*>("pullIndicator")->isVisible());
    QCOMPARE(tagOf(page, "company_profile"), "Detectada");
    // Scrolling up past the top does the same.
    QWidget* viewport = partOf<QScrollArea>(page, "checklistScroll")->viewport();
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    QVERIFY(page->isPullRefreshing());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isPullRefreshing(), kBackendWaitMs);
    // Tapping the tile opens the checklist.
    h.state()->navigation()->selectMenuScreen(State::Dashboard);
    click(tile);
    QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::Checklist));
  }

  // A read with nothing new leaves the page's parts as they are: the focused button keeps the
  // keyboard and a click pressed before the read still lands. A read with news shows it.
  void aReadWithNothingNewKeepsTheParts() {
    User duda = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(duda, "Ateliê Duda"));
    createTypes(duda, ws);
    Harness h(duda, prefs("keep"));
    QVERIFY(h.ready());
    OnboardingChecklistScreen* page = openChecklist(h);
    QVERIFY(page);
    QPointer<QWidget> run;
    QVERIFY(QTest::qWaitFor(
        [&] { return (run = partIn(page, "first_client", "runTask")) && shelltest::laidOut(run, page); }, 5000));
    QList<QPointer<QWidget>> parts;
    for (QWidget* part : partOf(page, "checklistContent")->findChildren<QWidget*>()) parts << part;
    QVERIFY(!parts.isEmpty());
    h.root->activateWindow();
    QApplication::setActiveWindow(h.root.get());
    run->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(run->hasFocus());

    // Each read reports a change, even with the same status.
    QSignalSpy reads(h.onboarding(), &OnboardingProvider::changed);
    const auto readAgain = [&] {
      await(h.onboarding()->refresh());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    readAgain();
    QCOMPARE(reads.count(), 1);
    for (const QPointer<QWidget>& part : std::as_const(parts)) QVERIFY(part && current(part, page));
    QVERIFY(run->hasFocus());

    QTest::mousePress(run, Qt::LeftButton, {}, run->rect().center());
    readAgain();
    QVERIFY(run && run->isVisible());
    QTest::mouseRelease(run, Qt::LeftButton, {}, run->rect().center());
    QCOMPARE(h.state()->navigation()->selectedIndex(), int(State::RecordEditor));

    page = openChecklist(h);
    QVERIFY(page);
    await(duda.client->from("company_profiles")
              .insert(QJsonObject{{"workspace_id", ws}, {"company_name", "Duda"}})
              .execute());
    QVERIFY(settles(h.onboarding(), [&] { return tagOf(page, "company_profile") == "Detectada"; }));
    QCOMPARE(partOf<QLabel>(page, "checklistCount")->text(), "1 de 8 etapas concluídas");
    QCOMPARE(partOf<ProgressRing>(page, "progressRing")->text(), "13%");
    QVERIFY(!partIn(page, "company_profile", "runTask"));
  }

  void eachTaskOpensItsView() {
    User caio = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(caio, "Loja Caio"));
    createTypes(caio, ws);
    Harness h(caio, prefs("tasks"));
    QVERIFY(h.ready());
    struct Case {
      const char* key;
      int view;
      const char* recordType;  // for the record editor
    };
    const Case cases[] = {
        {"company_logo", State::Settings, nullptr},
        {"company_profile", State::Settings, nullptr},
        {"first_client", State::RecordEditor, "Cliente"},
        {"first_record", State::RecordsHub, nullptr},
        {"first_document", State::RecordEditor, "Orçamento"},
        {"first_transaction", State::Transactions, nullptr},
        {"invite_team", State::Team, nullptr},
        {"explore_help", State::Wiki, nullptr},
    };
    for (const Case& c : cases) {
      OnboardingChecklistScreen* page = openChecklist(h);
      QVERIFY(page);
      // A late read may be redrawing the tiles.
      QVERIFY2(clickPart(page, [&] { return partIn(page, c.key, "runTask"); }), c.key);
      QVERIFY2(h.state()->navigation()->selectedIndex() == c.view,
               qPrintable(QStringLiteral("%1: view %2").arg(c.key).arg(h.state()->navigation()->selectedIndex())));
      if (c.recordType) QCOMPARE(h.state()->navigation()->selectedEntity()->name, QString(c.recordType));
    }
  }
};

QTEST_MAIN(OnboardingChecklistUiTest)
#include "onboarding_checklist_ui_test.moc"
