// Kanban board benchmark: one workflow of five steps with 1,500 active runs, from handing the
// runs to the board to a painted board with card totals, then 20 search keystrokes (each a
// narrower run list), beside a plain read of the same document rows in the same run against the
// same backend. Prints median wall time and request count of each.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "screens/workflows/workflow_kanban_board.h"
#include "services/workflow_supabase_service.h"
#include "theme/app_theme.h"
#include "workflow_backend.h"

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
    WorkflowSupabaseService service(client.get());
    const TypeIds clientType = createType(*client, ws, "Cliente", "entidade", {{"Nome"}});
    QList<std::optional<qint64>> typeIds;
    for (int i = 0; i < kSteps; ++i)
      typeIds << createType(*client, ws, QStringLiteral("Etapa %1").arg(i + 1), "documento",
                            {{"Cliente", "relacionamento", clientType.id}, {"Total", "valor"}, {"Notas"}})
                     .id;
    const SbWorkflow workflow = wait(service.saveWorkflow(ws, "Bench", std::nullopt, stepsOf(typeIds)));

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
    const QList<SbWorkflowExecution> active = wait(service.getExecutions(ws));
    if (active.size() != kRuns) throw std::runtime_error("the runs were not all read back");
    const QList<qint64> documents = kanban::documentsToRead(active, {});

    RequestCounter counter(client->network());
    std::vector<double> plainMs, boardMs, searchMs;
    int plainRequests = 0, boardRequests = 0, searchRequests = 0;
    for (int round = 0; round < kRounds; ++round) {
      counter.reset();
      QElapsedTimer timer;
      timer.start();
      for (qsizetype start = 0; start < documents.size(); start += WorkflowSupabaseService::kIdChunk)
        wait(client->from("entity_instances")
                 .select("id, status, document_number, template_id, field_values, stockable_relationship_values")
                 .in("id", documents.mid(start, WorkflowSupabaseService::kIdChunk))
                 .execute());
      plainMs.push_back(timer.nsecsElapsed() / 1e6);
      plainRequests = counter.count();

      QWidget window;
      theme::AppTheme::applyTo(&window, theme::AppTheme::light());
      window.resize(1400, 800);
      auto* board = new WorkflowKanbanBoard(client.get(), KanbanCallbacks{}, &window);
      board->setGeometry(window.rect());
      window.show();
      counter.reset();
      timer.restart();
      board->setData(workflow, active, {});
      if (!waitFor([board] { return !board->state()->loading(); })) throw std::runtime_error("the board never loaded");
      board->grab();
      boardMs.push_back(timer.nsecsElapsed() / 1e6);
      boardRequests = counter.count();

      counter.reset();
      timer.restart();
      const QString typed = QStringLiteral("Cliente 1234567890");
      for (int k = 1; k <= 20; ++k) {
        const QString query = typed.left(std::min<int>(k, typed.size())).toLower();
        QList<SbWorkflowExecution> narrower;
        for (const SbWorkflowExecution& r : active)
          if (r.clientName.value_or(QString()).toLower().contains(query)) narrower << r;
        board->setData(workflow, narrower, {});
        board->grab();
      }
      searchMs.push_back(timer.nsecsElapsed() / 1e6);
      searchRequests = counter.count();
    }
    const double plain = bench::median(plainMs), load = bench::median(boardMs), search = bench::median(searchMs);
    out << "kanban_board: " << kRuns << " active runs over " << kSteps << " steps, median of " << kRounds
        << " rounds (shared machine: medians, not means)\n";
    out << QStringLiteral("  plain read of the document rows   %1 ms  %2 requests\n").arg(plain, 8, 'f', 1).arg(plainRequests, 3);
    out << QStringLiteral("  board load to a painted board     %1 ms  %2 requests  %3x\n")
               .arg(load, 8, 'f', 1)
               .arg(boardRequests, 3)
               .arg(load / plain, 0, 'f', 2);
    out << QStringLiteral("  20 search keystrokes              %1 ms  %2 requests\n").arg(search, 8, 'f', 1).arg(searchRequests, 3);
    out << "  goal: the load at most 2x the plain read, no request per keystroke\n";
    return 0;
  } catch (const std::exception& error) {
    out << "bench_kanban_board failed: " << error.what() << "\n";
    return 1;
  }
}
