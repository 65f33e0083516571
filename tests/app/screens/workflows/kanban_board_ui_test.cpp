// The kanban board inside the executions screen, offscreen against the local backend, with
// the real off-screen run panel: a status change within a step, an advance with "Preencher
// próxima etapa?", a reopen, an archive drop, a drop two steps ahead refused, a second drop
// under the veil ignored, a search that costs no request, moves by the keyboard and a status
// written elsewhere shown after the next load. Drops are sent to the lanes as
// drag events (QDrag::exec runs a loop of its own). Screenshots light and dark.
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QScopeGuard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "app_services_host.h"
#include "app_warnings.h"
#include "backend_fixture.h"
#include "onboarding_harness.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "screens/workflows/workflows_screen.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "workflow_backend.h"
#include "workflow_ui_host.h"

using namespace brivanta;
using namespace brivanta::workflows;
using sync_test::await;

namespace {

constexpr int kWaitMs = 30000;

// Sends enter, move and drop of a run's card to `target`; whether the lane took it.
bool drop(QWidget* target, qint64 runId) {
  QMimeData mime;
  mime.setData(QString::fromLatin1(KanbanCardView::kMimeType), QByteArray::number(runId));
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropped);
  return dropped.isAccepted();
}

}  // namespace

class KanbanBoardUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_ws;
  std::unique_ptr<WorkflowService> m_service;
  std::unique_ptr<QWidget> m_host;
  qint64 m_clientType = 0, m_quote = 0, m_order = 0, m_delivery = 0, m_quoteValue = 0;
  WorkflowRow m_flow;
  WorkflowExecutionRow m_ana, m_bia, m_caio;
  QStringList m_snacks, m_panelSnacks;
  int m_copyAsked = 0;
  bool m_copyAnswer = false;

  WorkflowExecutionRow startRun(const QString& name) {
    const qint64 client = workflow_testing::insertRecord(*m_owner.client, m_ws, m_clientType, {name});
    const auto c = await(m_service->getEntityInstance(client));
    return await(m_service->startWorkflowExecution(*c, m_flow, m_ws));
  }

  WorkflowsScreen* open(int width, bool dark = false) {
    for (QWidget* child : m_host->findChildren<WorkflowsScreen*>()) delete child;
    theme::AppTheme::applyTo(m_host.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    m_host->resize(width, 760);
    m_snacks.clear();
    WorkflowScreenUi ui;
    ui.snack = [this](const QString& text, SnackKind) { m_snacks << text; };
    ui.confirmCopyMapped = [this]() -> QCoro::Task<bool> {
      ++m_copyAsked;
      co_return m_copyAnswer;
    };
    ui.openProgress = [] {};
    ui.closeProgress = [] {};
    // The off-screen panel's editor answers its finalise dialog without a launch.
    ui.runPanel.configureEditor = [](RecordInstanceScreenState* editor) {
      editor->prompts.askFinalize = [](record_editor::FinalizeRequest)
          -> QCoro::Task<std::optional<record_editor::FinalizeOptions>> {
        co_return record_editor::FinalizeOptions{false, false};
      };
    };
    ui.runPanel.confirm = [](QString, QString, QString, QString, bool) -> QCoro::Task<bool> { co_return true; };
    // The off-screen panel's own reports, kept out of the next screen's pictures.
    ui.runPanel.snack = [this](const QString& text, SnackKind) { m_panelSnacks << text; };
    auto* screen = new WorkflowsScreen(AppServices::of(m_host.get()), m_ws, std::nullopt, m_host.get(), ui);
    screen->setGeometry(m_host->rect());
    screen->show();
    return screen;
  }

  WorkflowKanbanBoard* board(WorkflowsScreen* screen) {
    if (!QTest::qWaitFor([screen] { return !screen->state()->lists()->isLoading(); }, kWaitMs)) return nullptr;
    screen->state()->onWorkflowFilterChanged(m_flow);
    screen->kanbanToggle()->click();
    WorkflowKanbanBoard* b = nullptr;
    if (!QTest::qWaitFor([&] { return (b = screen->board()) && !b->state()->loading(); }, kWaitMs)) return nullptr;
    return b;
  }

  std::optional<QString> statusOf(qint64 recordId) {
    return await(m_service->getEntityInstance(recordId))->status;
  }

  bool shot(const QString& name) { return shelltest::saveShot(m_host.get(), name); }

 private slots:
  void init() { apptest::failOnAppWarnings(); }

  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    QStandardPaths::setTestModeEnabled(true);
    m_owner = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, "Gráfica Nunes"));
    m_service = std::make_unique<WorkflowService>(m_owner.client.get());
    m_host = workflow_testing::servicedHost(m_owner.client.get());
    auto& client = *m_owner.client;
    RecordsGateway gateway(m_owner.client.get());
    m_clientType = await(gateway.createDefaultClientEntity(m_ws));
    const auto quote = workflow_testing::createType(
        client, m_ws, "Orçamento", "documento", {{"Cliente", "relacionamento", m_clientType}, {"Valor", "valor"}});
    m_quote = quote.id;
    m_quoteValue = quote.fields.at(1);
    const auto order = workflow_testing::createType(client, m_ws, "Produção", "documento",
                                                    {{"Cliente", "relacionamento", m_clientType}, {"Valor", "valor"}});
    m_order = order.id;
    m_delivery = workflow_testing::createType(client, m_ws, "Entrega", "documento",
                                              {{"Cliente", "relacionamento", m_clientType}})
                     .id;
    // Production has statuses of its own; the others the three defaults.
    workflow_testing::wait(
        client.from("custom_entities")
            .update(QJsonObject{{"document_statuses",
                                 QJsonArray{QJsonObject{{"name", "Fila"}, {"order", 0}, {"color", "#F59E0B"}},
                                            QJsonObject{{"name", "Impressão"}, {"order", 1}, {"color", "8B5CF6"}}}}})
            .eq("id", m_order)
            .execute());
    const FieldMapping value{m_quoteValue, QString("Valor"), order.fields.at(1), QString("Valor"), std::nullopt};
    m_flow = await(m_service->saveWorkflow(m_ws, "Impressos", std::nullopt,
                                           {WorkflowStepRow{m_quote, QString("Orçamento"), {}},
                                            WorkflowStepRow{m_order, QString("Produção"), {value}},
                                            WorkflowStepRow{m_delivery, QString("Entrega"), {}}}));
    m_ana = startRun("Ana Prado");
    m_bia = startRun("Bia Reis");
    m_caio = startRun("Caio Melo");
    workflow_testing::wait(client.from("entity_instances")
                               .update(QJsonObject{{"field_values", QJsonArray{"", "1234.50"}}})
                               .eq("id", m_ana.documentInstanceIds.at(0))
                               .execute());
  }

  // A first load reads the record types, their statuses and the stock flags of the types they
  // link to in one request beside the documents', not one read per step and kind.
  void firstLoadReadsTheTypesOnce() {
    QWidget window;
    auto* b = new WorkflowKanbanBoard(testing::servicesOver(m_owner.client.get(), &window), KanbanCallbacks{}, &window);
    const QList<WorkflowExecutionRow> runs = await(m_service->getExecutions(m_ws));
    QHash<QString, int> reads;
    const auto counting = connect(m_owner.client->network(), &QNetworkAccessManager::finished, this,
                                  [&reads](QNetworkReply* reply) { ++reads[reply->url().path().section('/', -1)]; });
    b->setData(m_flow, runs, {});
    QTRY_VERIFY_WITH_TIMEOUT(!b->state()->loading(), kWaitMs);
    disconnect(counting);
    QCOMPARE(reads.value("custom_entities"), 1);
    QCOMPARE(reads.value("entity_instances"), 1);
    // What that one read carried: each step's statuses, its own ones for production.
    QCOMPARE(b->state()->statusesForStep(1).size(), 2);
    QCOMPARE(b->state()->statusesForStep(1).at(1).name, "Impressão");
    QCOMPARE(b->state()->statusesForStep(0).size(), 3);
    QVERIFY(b->state()->kanbanInfo().contains(m_ana.documentInstanceIds.at(0)));
  }

  void boardLayoutAndCards() {
    for (const bool dark : {false, true}) {
      WorkflowsScreen* screen = open(1400, dark);
      WorkflowKanbanBoard* b = board(screen);
      QVERIFY(b);
      QCOMPARE(b->lanes().size(), 3 + 2 + 3 + 1);
      QVERIFY(b->lane(1, "Impressão"));
      QCOMPARE(b->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      const auto cards = b->lane(0, "Não iniciado")->findChild<KanbanCardView*>("laneCards")->cards();
      QCOMPARE(cards->rowCount(), 3);
      // Ana's card: her document number and the total in pt_BR money.
      const KanbanCard* ana = nullptr;
      for (int i = 0; i < cards->rowCount(); ++i)
        if (cards->cardAt(i)->runId == m_ana.id) ana = cards->cardAt(i);
      QVERIFY(ana);
      QVERIFY(ana->title.endsWith(" - Ana Prado"));
      QCOMPARE(ana->totalCents, std::optional<qint64>(123450));
      QCOMPARE(ana->progressText, "1/3");
      // The day it started, in local time, as the lists write dates.
      QCOMPARE(ana->startedText, m_ana.startedAt.toLocalTime().date().toString("dd/MM/yyyy"));
      QTRY_VERIFY(shelltest::animationsSettled(m_host.get()));
      QVERIFY(shot(dark ? "kanban_board_dark" : "kanban_board_light"));
    }
  }

  void dropsWithinAndAcrossSteps() {
    WorkflowsScreen* screen = open(1400);
    WorkflowKanbanBoard* b = board(screen);
    QVERIFY(b);
    // Within the step: only the document's status, no reload.
    const int loads = b->state()->loadsStarted();
    QVERIFY(drop(b->lane(0, "Em andamento"), m_bia.id));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_bia.documentInstanceIds.at(0)), std::optional<QString>("Em andamento"),
                              kWaitMs);
    QTRY_COMPARE(b->state()->laneOf(*b->state()->findRun(m_bia.id)), "Em andamento");
    QCOMPARE(b->state()->loadsStarted(), loads);
    // Two steps ahead is refused at the door.
    QVERIFY(!drop(b->lane(2, "Não iniciado"), m_bia.id));
    QVERIFY(!b->lane(2, "Não iniciado")->accepts(m_bia.id));

    // The next step through the off-screen panel: the copy is offered, the lane's status set.
    m_copyAnswer = true;
    QVERIFY(drop(b->lane(1, "Impressão"), m_ana.id));
    QTRY_VERIFY_WITH_TIMEOUT(screen->state()->kanban()->running(), kWaitMs);
    QVERIFY(screen->veil()->isVisible());
    // A second drop under the veil is ignored.
    QVERIFY(drop(b->archiveColumn(), m_caio.id));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(await(m_service->getExecution(m_ana.id))->currentStepIndex, 1, kWaitMs);
    QVERIFY(!await(m_service->getExecution(m_caio.id))->isArchived);
    QCOMPARE(m_copyAsked, 1);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_ana.documentInstanceIds.at(1)), std::optional<QString>("Impressão"),
                              kWaitMs);
    // The mapped value came along.
    QTRY_COMPARE_WITH_TIMEOUT(
        await(m_service->getEntityInstance(m_ana.documentInstanceIds.at(1)))->fieldValues.value(1), "1234.50", kWaitMs);
    // The board follows the screen's reload: Ana in Production's "Impressão" lane.
    QTRY_COMPARE_WITH_TIMEOUT(b->state()->runsIn(1, "Impressão").size(), 1, kWaitMs);
    QVERIFY(shot("kanban_board_advanced_light"));

    // Back to the first step with a status.
    const WorkflowExecutionRow moved = *b->state()->findRun(m_ana.id);
    QVERIFY(drop(b->lane(0, "Concluído"), m_ana.id));
    QTRY_COMPARE_WITH_TIMEOUT(await(m_service->getExecution(m_ana.id))->currentStepIndex, 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
    QCOMPARE(statusOf(moved.documentInstanceIds.at(0)), std::optional<QString>("Concluído"));

    // The archive: Caio finalised and archived.
    QVERIFY(drop(b->archiveColumn(), m_caio.id));
    QTRY_VERIFY_WITH_TIMEOUT(await(m_service->getExecution(m_caio.id))->isArchived, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(b->state()->archivedExecutions().size(), 1, kWaitMs);
  }

  void searchingCostsNoRequest() {
    WorkflowsScreen* screen = open(1000);
    WorkflowKanbanBoard* b = board(screen);
    QVERIFY(b);
    const int loads = b->state()->loadsStarted();
    QLineEdit* search = nullptr;
    for (QLineEdit* edit : screen->kanbanBody()->findChildren<QLineEdit*>("executionSearch"))
      if (edit->isVisible()) search = edit;
    QVERIFY(search);
    const QList<KanbanDropTarget*> lanesBefore = b->lanes();
    QTest::keyClicks(search, "ana");
    QTRY_COMPARE(b->state()->executions().size(), 1);
    // The keystrokes refill the lanes in place: the same lanes, Ana's card alone, its lane
    // counting one and every other lane offering its drop place.
    QCOMPARE(b->lanes(), lanesBefore);
    int cardsShown = 0;
    for (KanbanDropTarget* lane : b->lanes()) {
      if (lane->step() < 0) continue;
      KanbanCardView* view = b->cardsOf(lane->step(), lane->status());
      const QLabel* count = lane->findChild<QLabel*>("laneCount");
      QVERIFY(count);
      QCOMPARE(lane->findChild<QLabel*>("dropHere")->isVisible(), view == nullptr);
      if (!view) {
        QCOMPARE(count->text(), "0");
        continue;
      }
      QCOMPARE(view->cards()->rowCount(), 1);
      QCOMPARE(view->cards()->cardAt(0)->runId, m_ana.id);
      QCOMPARE(count->text(), "1");
      ++cardsShown;
    }
    QCOMPARE(cardsShown, 1);
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(search, Qt::Key_Backspace);
    QTRY_COMPARE(b->state()->executions().size(), 2);
    QCOMPARE(b->lanes(), lanesBefore);
    QCOMPARE(b->state()->loadsStarted(), loads);
    // At 1000 the lanes clamp to 150 and the row scrolls; a vertical wheel scrolls it sideways.
    QCOMPARE(b->widths().laneWidth, 150.0);
    QScrollBar* bar = b->scrollArea()->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QWheelEvent wheel(QPointF(10, 10), b->scrollArea()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(b->scrollArea()->viewport(), &wheel);
    QCOMPARE(bar->value(), 120);
  }

  void keyboardMovesAndReloads() {
    WorkflowsScreen* screen = open(1400);
    WorkflowKanbanBoard* b = board(screen);
    QVERIFY(b);
    // Bia sits in "Em andamento" of the first step: Ctrl+Up takes her a lane up, as a drop would,
    // and her card keeps the keyboard's focus in its new lane.
    KanbanCardView* view = b->cardsOf(0, "Em andamento");
    QVERIFY(view && view->focusRun(m_bia.id));
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_bia.documentInstanceIds.at(0)), std::optional<QString>("Não iniciado"),
                              kWaitMs);
    QTRY_COMPARE(b->state()->laneOf(*b->state()->findRun(m_bia.id)), "Não iniciado");
    KanbanCardView* focused = nullptr;
    QTRY_VERIFY((focused = qobject_cast<KanbanCardView*>(m_host->focusWidget())) &&
                focused->currentRun() == std::optional<qint64>(m_bia.id));
    QCOMPARE(focused, b->cardsOf(0, "Não iniciado"));
    // Ctrl+Left from the first step goes nowhere; Enter opens the card's details.
    QTest::keyClick(focused, Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(!screen->state()->kanban()->running());
    QTest::keyClick(focused, Qt::Key_Return);
    widgets::AppDialog* details = nullptr;
    QTRY_VERIFY((details = screen->window()->findChild<widgets::AppDialog*>("cardDetails")) && details->isVisible());
    QVERIFY(shot("kanban_board_card_details_light"));
    details->done(0);

    // A status written elsewhere shows after the screen's next load, though every document is
    // one the board has read.
    await(m_service->updateInstanceStatus(m_bia.documentInstanceIds.at(0), "Concluído"));
    await(screen->state()->loadData());
    QTRY_COMPARE_WITH_TIMEOUT(b->state()->laneOf(*b->state()->findRun(m_bia.id)), "Concluído", kWaitMs);
  }

  // A card as assistive technology sees it: named by what it shows, opened by its press and
  // moved to the next step and back by actions that do what its drag does.
  void cardMovedThroughItsAccessibleActions() {
    const WorkflowExecutionRow gil = startRun("Gil Souza");
    // Out of the lanes afterwards, whatever happens: the next tests count the first lane's cards.
    const auto archive = qScopeGuard([&] { await(m_service->archiveExecution(gil.id)); });
    WorkflowsScreen* screen = open(1400);
    WorkflowKanbanBoard* b = board(screen);
    QVERIFY(b);
    const auto cardOf = [&](int step, const QString& lane) -> QAccessibleInterface* {
      KanbanCardView* view = b->cardsOf(step, lane);
      if (!view) return nullptr;
      QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
      for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* card = list->child(i); card && card->text(QAccessible::Name).contains("Gil Souza"))
          return card;
      return nullptr;
    };
    QAccessibleInterface* card = nullptr;
    QTRY_VERIFY((card = cardOf(0, "Não iniciado")));
    QCOMPARE(card->role(), QAccessible::ListItem);
    QVERIFY(card->actionInterface());
    const QStringList actions = card->actionInterface()->actionNames();
    for (const QString& name : {QAccessibleActionInterface::pressAction(), QString("Mover para a próxima etapa"),
                                QString("Mover para a etapa anterior")})
      QVERIFY2(actions.contains(name), qPrintable(actions.join(", ")));

    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    widgets::AppDialog* details = nullptr;
    QTRY_VERIFY((details = screen->window()->findChild<widgets::AppDialog*>("cardDetails")) && details->isVisible());
    details->done(0);
    QTRY_VERIFY(!screen->window()->findChild<widgets::AppDialog*>("cardDetails"));

    m_copyAnswer = false;
    QTRY_VERIFY((card = cardOf(0, "Não iniciado")));
    card->actionInterface()->doAction("Mover para a próxima etapa");
    QTRY_COMPARE_WITH_TIMEOUT(await(m_service->getExecution(gil.id))->currentStepIndex, 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(b->state()->findRun(gil.id)->currentStepIndex, 1, kWaitMs);
    QString lane;
    QTRY_VERIFY(!(lane = b->state()->laneOf(*b->state()->findRun(gil.id))).isEmpty());
    QTRY_VERIFY((card = cardOf(1, lane)));
    card->actionInterface()->doAction("Mover para a etapa anterior");
    QTRY_COMPARE_WITH_TIMEOUT(await(m_service->getExecution(gil.id))->currentStepIndex, 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
  }

  // A click makes the clicked card the keyboard's: once its details are closed, Ctrl+Down moves
  // that card and leaves the lane's first one where it was.
  void clickedCardMovesByTheKeyboard() {
    const WorkflowExecutionRow dora = startRun("Dora Lins");
    const WorkflowExecutionRow edu = startRun("Edu Alves");
    WorkflowsScreen* screen = open(1400);
    WorkflowKanbanBoard* b = board(screen);
    QVERIFY(b);
    KanbanCardView* view = b->cardsOf(0, "Não iniciado");
    QVERIFY(view);
    QTRY_COMPARE(view->cards()->rowCount(), 2);
    const qint64 first = view->cards()->cardAt(0)->runId;
    const qint64 clicked = view->cards()->cardAt(1)->runId;
    const WorkflowExecutionRow& moved = clicked == dora.id ? dora : edu;
    const WorkflowExecutionRow& stays = clicked == dora.id ? edu : dora;
    QCOMPARE(stays.id, first);

    const QPoint at = view->visualRect(view->cards()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    widgets::AppDialog* details = nullptr;
    QTRY_VERIFY((details = screen->window()->findChild<widgets::AppDialog*>("cardDetails")) && details->isVisible());
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!screen->window()->findChild<widgets::AppDialog*>("cardDetails"));
    QTRY_COMPARE(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(moved.documentInstanceIds.at(0)), std::optional<QString>("Em andamento"),
                              kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->kanban()->running(), kWaitMs);
    QTRY_COMPARE(b->state()->laneOf(*b->state()->findRun(moved.id)), "Em andamento");
    QCOMPARE(b->state()->laneOf(*b->state()->findRun(stays.id)), "Não iniciado");
    QVERIFY(statusOf(stays.documentInstanceIds.at(0)) != std::optional<QString>("Em andamento"));
  }
};

QTEST_MAIN(KanbanBoardUiTest)
#include "kanban_board_ui_test.moc"
#include "services/app_services.h"
