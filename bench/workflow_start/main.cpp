// Workflow start benchmark: startWorkflowExecution of a six-step run over four document types
// and duplicateExecution of it, beside the bare writes of the same rows (one run insert, one
// bulk insert of six records, one update of the run's record list), all in the same run against
// the same backend. Prints median wall time and request count of each.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "services/workflows/workflow_service.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace records_testing;
using namespace workflow_testing;

namespace {

// Nine samples is an odd count, so the median is one real round, the fifth once sorted, and not a
// mean of two.
constexpr int kRounds = 9;

}  // namespace

// Exits with 2 when the backend is not configured, 1 when a step throws and 0 once the figures are
// printed, whether or not they meet the goal.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_workflow_start: " << backend.missing << "\n";
    return 2;
  }

  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench"));
    // The service gets a bare pointer, so the client has to outlive it; declaring the client first
    // ensures that, as locals are destroyed in reverse order.
    WorkflowService service(client.get());

    const TypeIds clientType = createType(*client, ws, "Cliente", "entidade", {{"Nome"}, {"Telefone"}});
    EntityInstanceRow clientRecord;
    // The row is rebuilt by hand from the same two values that were inserted, in the order of the
    // fields Nome and Telefone, so the struct passed to the service matches what is stored.
    clientRecord.id = insertRecord(*client, ws, clientType.id, {"Ana Souza", ""});
    clientRecord.templateId = clientType.id;
    clientRecord.fieldValues = {"Ana Souza", ""};
    const TypeIds stock = createType(*client, ws, "Peça", "entidade", {{"Nome"}}, 1, true);
    QList<std::optional<qint64>> typeIds;
    for (const char* name : {"Orçamento", "Ordem de Serviço", "Laudo", "Recibo"})
      typeIds << createType(*client, ws, name, "documento",
                            {{"Descrição"},
                             {"Cliente", "relacionamento", clientType.id},
                             {"Total", "valor"},
                             {"Peças", "relacionamento", stock.id, true},
                             {"Notas"}})
                     .id;
    // Six steps over four types: two types come twice and take fresh numbers.
    const QList<std::optional<qint64>> steps{typeIds[0], typeIds[1], typeIds[2], typeIds[3], typeIds[1], typeIds[3]};
    // Saved once, ahead of the rounds, so the cost of creating the workflow is in none of the
    // timings.
    const WorkflowRow workflow = wait(service.saveWorkflow(ws, "Bench", std::nullopt, stepsOf(steps)));

    // Times are collected per round, but the request counts are overwritten, so the report shows
    // those of the last round.
    RequestCounter counter(client->network());
    std::vector<double> bareMs, startMs, duplicateMs;
    int bareRequests = 0, startRequests = 0, duplicateRequests = 0;
    for (int round = 0; round < kRounds; ++round) {
      counter.reset();
      QElapsedTimer timer;
      timer.start();
      const QJsonObject run{{"workspace_id", ws},         {"workflow_id", workflow.id}, {"client_id", clientRecord.id},
                            {"client_name", "Ana Souza"}, {"current_step_index", 0},    {"is_completed", false}};
      // The run goes in first because its generated id has to be written on each of the six
      // records.
      const qint64 runId =
          wait(client->from("workflow_executions").insert(run).select("id").single())["id"].toInteger();
      QJsonArray rows;
      for (const auto& type : steps)
        rows.append(QJsonObject{{"workspace_id", ws},
                                {"template_id", *type},
                                {"field_values", QJsonArray{"", QString::number(clientRecord.id), "", ""}},
                                {"stockable_relationship_values", QJsonArray()},
                                {"workflow_execution_id", runId},
                                {"client_instance_id", clientRecord.id}});
      // All six records travel in one insert, and the ids it returns are needed for the list
      // written next, so the three bare writes can only run one after another.
      const QJsonArray inserted = wait(client->from("entity_instances").insert(rows).select("id").execute()).toArray();
      QJsonArray ids;
      for (const QJsonValue& r : inserted) ids.append(r["id"]);
      wait(client->from("workflow_executions")
               .update(QJsonObject{{"document_instance_ids", ids}})
               .eq("id", runId)
               .select("*, workflows(*)")
               .single());
      // Nanoseconds become milliseconds, so 12,500,000 ns is stored as 12.5.
      bareMs.push_back(timer.nsecsElapsed() / 1e6);
      bareRequests = counter.count();

      counter.reset();
      timer.restart();
      const WorkflowExecutionRow started = wait(service.startWorkflowExecution(clientRecord, workflow, ws));
      startMs.push_back(timer.nsecsElapsed() / 1e6);
      startRequests = counter.count();
      // Six is the length of the steps list and has to change with it. The check comes after the
      // clock and the counter are read, so it adds nothing to either.
      if (started.documentInstanceIds.size() != 6) throw std::runtime_error("start made the wrong number of records");

      counter.reset();
      timer.restart();
      // Copies the run started just above, so each round duplicates a fresh six-record run and
      // this block depends on the one before it.
      const WorkflowExecutionRow copy = wait(service.duplicateExecution(started.id, ws));
      duplicateMs.push_back(timer.nsecsElapsed() / 1e6);
      duplicateRequests = counter.count();
      if (copy.documentInstanceIds.size() != 6) throw std::runtime_error("duplicate made the wrong number of records");
    }

    const double bare = bench::median(bareMs), start = bench::median(startMs), duplicate = bench::median(duplicateMs);
    out << "workflow_start: six steps over four document types, median of " << kRounds
        << " rounds (shared machine: medians, not means)\n";
    out << QStringLiteral("  bare writes (run, 6 records, list)  %1 ms  %2 requests\n")
               .arg(bare, 8, 'f', 1)
               .arg(bareRequests, 3);
    // The last figure is relative to the bare writes of this same run: medians of 100 ms against
    // 40 ms print as 2.50x.
    out << QStringLiteral("  startWorkflowExecution              %1 ms  %2 requests  %3x\n")
               .arg(start, 8, 'f', 1)
               .arg(startRequests, 3)
               .arg(start / bare, 0, 'f', 2);
    out << QStringLiteral("  duplicateExecution                  %1 ms  %2 requests  %3x\n")
               .arg(duplicate, 8, 'f', 1)
               .arg(duplicateRequests, 3)
               .arg(duplicate / bare, 0, 'f', 2);
    out << "  goal: start at most 3x the bare writes and at most 8 requests\n";
    return 0;
  } catch (const std::exception& error) {
    // A throw in any round lands here before the report is printed, so the samples gathered so far
    // are dropped.
    out << "bench_workflow_start failed: " << error.what() << "\n";
    return 1;
  }
}
