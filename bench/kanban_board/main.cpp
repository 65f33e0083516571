// Kanban board benchmark: one workflow of five steps with 1,500 active runs, shown in the
// executions screen's kanban view. Times handing the runs to the board until a painted board
// with card totals, then search keystrokes typed into the kanban's search box (QTest key
// clicks through the event loop, as a user types), each until the window has painted what the
// key changed (the toolkit's own repaint of its dirty regions, not a forced whole-window one):
// p50 and p95 of 5 rounds of 18 keystrokes, with the requests they send (none is the goal) and
// the share of the window each key repainted. Beside it in the same run: a plain read of the
// same document rows, and the floors of a keystroke: the same window repainted whole with
// nothing changed (software painting of this size), the board's own update for the same
// narrowed lists (no painting), and the narrowing as a bare loop over the runs. The load's
// requests are printed against the fewest reads that give what the board shows. Under
// `valgrind --tool=callgrind --instr-atstart=no` the plain read and the board's load are
// counted apart, one profile dump each per round (the macros do nothing outside valgrind).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QAbstractButton>
#include <QTest>
#include <QPaintEvent>
#include <QRegion>
#include <QTextStream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "screens/workflows/workflows_screen.h"
#include "screens/workflows/workflows_screen_state.h"
#include "services/workflows/workflow_service.h"
#include "theme/app_theme.h"
#include "workflow_backend.h"
#include "app_services_host.h"

using namespace brivanta;
using namespace brivanta::workflows;
using namespace records_testing;
using namespace workflow_testing;

namespace {

constexpr int kRuns = 1500;
constexpr int kSteps = 5;
constexpr int kRounds = 5;
constexpr int kChunk = 500;

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The union of what is painted, in window coordinates, while it is installed.
class PaintedArea : public QObject {
 public:
  QRegion region;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      region += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(widget->window(), QPoint(0, 0)));
    }
    return false;
  }
  double share(const QSize& window) const {
    qint64 area = 0;
    for (const QRect& r : region.intersected(QRect(QPoint(0, 0), window))) area += qint64(r.width()) * r.height();
    return double(area) / (double(window.width()) * window.height());
  }
};

// Runs what the key set going, the repaint of the dirty regions included, until nothing is
// left: updates posted while painting are taken in the second pass.
void settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.at(static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1)));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_kanban_board: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench"));
    WorkflowService service(client.get());
    const TypeIds clientType = createType(*client, ws, "Cliente", "entidade", {{"Nome"}});
    QList<std::optional<qint64>> typeIds;
    for (int i = 0; i < kSteps; ++i)
      typeIds << createType(*client, ws, QStringLiteral("Etapa %1").arg(i + 1), "documento",
                            {{"Cliente", "relacionamento", clientType.id}, {"Total", "valor"}, {"Notas"}})
                     .id;
    const WorkflowRow workflow = wait(service.saveWorkflow(ws, "Bench", std::nullopt, stepsOf(typeIds)));

    // The runs' records in bulk, then the runs pointing at them, spread over the steps.
    QList<qint64> records;
    for (int start = 0; start < kRuns * kSteps; start += kChunk) {
      QJsonArray rows;
      for (int i = start; i < std::min(start + kChunk, kRuns * kSteps); ++i)
        rows.append(QJsonObject{{"workspace_id", ws},
                                {"template_id", *typeIds.at(i % kSteps)},
                                {"field_values", QJsonArray{"", QStringLiteral("%1.50").arg(i % 900 + 10), ""}},
                                {"status", i % 3 == 0 ? "Em andamento" : "Não iniciado"},
                                {"document_number", i / kSteps + 1}});
      for (const QJsonValue& r : wait(client->from("entity_instances").insert(rows).select("id").execute()).toArray())
        records << r["id"].toInteger();
    }
    for (int start = 0; start < kRuns; start += kChunk) {
      QJsonArray runs;
      for (int r = start; r < std::min(start + kChunk, kRuns); ++r) {
        QJsonArray ids;
        for (int s = 0; s < kSteps; ++s) ids.append(records.at(r * kSteps + s));
        runs.append(QJsonObject{{"workspace_id", ws},
                                {"workflow_id", workflow.id},
                                {"client_name", QStringLiteral("Cliente %1").arg(r)},
                                {"current_step_index", r % kSteps},
                                {"document_instance_ids", ids}});
      }
      wait(client->from("workflow_executions").insert(runs).execute());
    }
    const QList<WorkflowExecutionRow> active = wait(service.getExecutions(ws));
    if (active.size() != kRuns) throw std::runtime_error("the runs were not all read back");
    const QList<qint64> documents = kanban::documentsToRead(active, {});

    RequestCounter counter(client->network());
    std::vector<double> plainMs, boardMs;
    int plainRequests = 0, boardRequests = 0;
    for (int round = 0; round < kRounds; ++round) {
      counter.reset();
      QElapsedTimer timer;
      timer.start();
      CALLGRIND_START_INSTRUMENTATION;
      for (qsizetype start = 0; start < documents.size(); start += WorkflowService::kIdChunk)
        wait(client->from("entity_instances")
                 .select("id, status, document_number, template_id, field_values, stockable_relationship_values")
                 .in("id", documents.mid(start, WorkflowService::kIdChunk))
                 .execute());
      plainMs.push_back(timer.nsecsElapsed() / 1e6);
      plainRequests = counter.count();
      CALLGRIND_STOP_INSTRUMENTATION;
      CALLGRIND_DUMP_STATS_AT("plain read");

      QWidget window;
      theme::AppTheme::applyTo(&window, theme::AppTheme::light());
      window.resize(1400, 800);
      auto* board = new WorkflowKanbanBoard(testing::servicesOver(client.get(), &window), KanbanCallbacks{}, &window);
      board->setGeometry(window.rect());
      window.show();
      counter.reset();
      timer.restart();
      CALLGRIND_START_INSTRUMENTATION;
      board->setData(workflow, active, {});
      if (!waitFor([board] { return !board->state()->loading(); })) throw std::runtime_error("the board never loaded");
      board->grab();
      boardMs.push_back(timer.nsecsElapsed() / 1e6);
      boardRequests = counter.count();
      CALLGRIND_STOP_INSTRUMENTATION;
      CALLGRIND_DUMP_STATS_AT("board load");
    }

    // The keystrokes: the executions screen in its kanban view, typed into its search box.
    QWidget host;
    testing::attachAppServices(&host, client.get());
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(1400, 800);
    host.show();
    WorkflowScreenUi ui;
    ui.snack = [](const QString&, SnackKind) {};
    auto* screen = new WorkflowsScreen(brivanta::AppServices::of(&host), ws, std::nullopt, &host, ui);
    screen->setGeometry(host.rect());
    screen->show();
    if (!waitFor([screen] { return !screen->state()->lists()->isLoading(); }))
      throw std::runtime_error("the screen never loaded");
    screen->state()->onWorkflowFilterChanged(workflow);
    QTest::mouseClick(screen->kanbanToggle(), Qt::LeftButton);
    if (!waitFor([screen] { return screen->board() && !screen->board()->state()->loading(); }))
      throw std::runtime_error("the kanban never loaded");
    QLineEdit* search = nullptr;
    for (QLineEdit* edit : screen->kanbanBody()->findChildren<QLineEdit*>(QStringLiteral("executionSearch")))
      if (edit->isVisible()) search = edit;
    if (!search) throw std::runtime_error("no search box on the kanban");
    search->setFocus();
    const QString typed = QStringLiteral("cliente 1234567890");
    std::vector<double> keyMs, floorMs, shares;
    [[maybe_unused]] static volatile qsizetype sink = 0;
    int keyRequests = 0;
    PaintedArea painted;
    for (int round = 0; round < kRounds; ++round) {
      search->clear();  // back to every run, unmeasured
      settle();
      counter.reset();
      for (const QChar c : typed) {
        painted.region = QRegion();
        qApp->installEventFilter(&painted);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(search, c.toLatin1());
        settle();
        keyMs.push_back(t.nsecsElapsed() / 1e6);
        qApp->removeEventFilter(&painted);
        shares.push_back(painted.share(host.size()));
      }
      keyRequests += counter.count();
      if (search->text() != typed) throw std::runtime_error("the search box did not take the keys");
      // The floor: the same narrowing as a bare loop over the runs, nothing shown.
      for (int k = 1; k <= typed.size(); ++k) {
        QElapsedTimer t;
        t.start();
        const QString query = typed.left(k);
        qsizetype kept = 0;
        for (const WorkflowExecutionRow& r : active)
          if (r.clientName.value_or(QString()).contains(query, Qt::CaseInsensitive)) ++kept;
        floorMs.push_back(t.nsecsElapsed() / 1e6);
        sink = kept;  // kept, so the loop is not optimised away
      }
    }
    const int shownAfter = int(screen->board()->state()->executions().size());
    // The window repainted whole, every run shown and nothing changed.
    search->clear();
    settle();
    std::vector<double> repaintMs;
    for (int i = 0; i < 20; ++i) {
      QElapsedTimer t;
      t.start();
      host.repaint();
      repaintMs.push_back(t.nsecsElapsed() / 1e6);
    }
    // The board's own update for each key's narrowed list, handed to it directly, unpainted:
    // what the board does of a keystroke's cost.
    std::vector<double> boardUpdateMs;
    WorkflowKanbanBoard* shown = screen->board();
    const int version = screen->state()->lists()->loadsApplied();
    const QList<WorkflowExecutionRow> archived = screen->state()->selection()->kanbanArchived();
    for (int round = 0; round < kRounds; ++round)
      for (int k = 0; k <= typed.size(); ++k) {
        const QString query = typed.left(k);
        QList<WorkflowExecutionRow> kept;
        for (const WorkflowExecutionRow& r : active)
          if (r.clientName.value_or(QString()).contains(query, Qt::CaseInsensitive)) kept << r;
        QElapsedTimer t;
        t.start();
        shown->setData(workflow, kept, archived, version);
        if (k > 0) boardUpdateMs.push_back(t.nsecsElapsed() / 1e6);
        if (shown->state()->loading()) throw std::runtime_error("a narrowed list made the board read again");
      }
    settle();

    const double plain = bench::median(plainMs), load = bench::median(boardMs);
    out << "kanban_board: " << kRuns << " active runs over " << kSteps << " steps, median of " << kRounds
        << " rounds (shared machine: medians, not means)\n";
    out << QStringLiteral("  plain read of the document rows   %1 ms  %2 requests\n").arg(plain, 8, 'f', 1).arg(plainRequests, 3);
    out << QStringLiteral("  board load to a painted board     %1 ms  %2 requests  %3x\n")
               .arg(load, 8, 'f', 1)
               .arg(boardRequests, 3)
               .arg(load / plain, 0, 'f', 2);
    // The fewest reads for what the board shows: the documents (as the plain read pages them),
    // the steps' record types with their statuses and links in one embedded read, the fees.
    const int minimal = plainRequests + 2;
    out << QStringLiteral("  requests of the load against the minimal set   %1 / %2 (the documents in %3, the types with their statuses, the fees)\n")
               .arg(boardRequests)
               .arg(minimal)
               .arg(plainRequests);
    out << QStringLiteral("  search keystroke in the kanban's box, to the painted window: p50 %1 ms  p95 %2 ms  (%3 keys, %4 requests)\n")
               .arg(bench::median(keyMs), 0, 'f', 1)
               .arg(p95(keyMs), 0, 'f', 1)
               .arg(keyMs.size())
               .arg(keyRequests);
    out << QStringLiteral("    window area each key repainted: p50 %1 %  p95 %2 %\n")
               .arg(100 * bench::median(shares), 0, 'f', 0)
               .arg(100 * p95(shares), 0, 'f', 0);
    out << QStringLiteral("  floor: the same window repainted whole, nothing changed: p50 %1 ms  p95 %2 ms\n")
               .arg(bench::median(repaintMs), 0, 'f', 1)
               .arg(p95(repaintMs), 0, 'f', 1);
    out << QStringLiteral("  floor: the board's own update for the same lists, unpainted: p50 %1 ms  p95 %2 ms\n")
               .arg(bench::median(boardUpdateMs), 0, 'f', 1)
               .arg(p95(boardUpdateMs), 0, 'f', 1);
    out << QStringLiteral("  floor: the same narrowing as a bare loop over the runs: p50 %1 ms\n")
               .arg(bench::median(floorMs), 0, 'f', 2);
    out << QStringLiteral("  runs on the board after the last key: %1\n").arg(shownAfter);
    out << "  goal: the load at most 2x the plain read; a keystroke within a 16 ms frame, no request\n";
    return 0;
  } catch (const std::exception& error) {
    out << "bench_kanban_board failed: " << error.what() << "\n";
    return 1;
  }
}
