// Executions screen benchmark: a workspace whose runs are 40 % active and 60 % archived (5,000
// by default: 2,000 and 3,000; other totals from the arguments), each run on a two-step
// workflow with its two documents. Times opening the screen until its list is painted with the
// visible rows titled (the document numbers read), then search keystrokes typed into its search
// box, each until the window has repainted. Beside it in the same run: the very reads the
// screen sent, recorded as it ran and replayed bare through a plain QNetworkAccessManager, all
// at once (the floor) and one after another. Prints medians and request counts, the open's
// against the fewest reads that give what it shows (the replay repeats needless ones too).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "request_replay.h"
#include "screens/workflows/execution_filters.h"
#include "screens/workflows/workflows_screen.h"
#include "screens/workflows/workflows_screen_state.h"
#include "services/workflows/workflow_service.h"
#include "theme/app_theme.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace brivanta::workflows;
using namespace records_testing;
using namespace workflow_testing;

namespace {

constexpr int kSteps = 2;
constexpr int kVisible = 12;  // rows a 900-pixel list shows at once

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 300000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.at(static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1)));
}

// The screen's list painted with its first rows titled.
bool listReady(WorkflowsScreen* screen) {
  const WorkflowsScreenState* state = screen->state();
  if (state->lists()->isLoading()) return false;
  const QList<WorkflowExecutionRow>& runs = state->filters()->filteredExecutions();
  if (runs.isEmpty()) return false;
  for (qsizetype i = 0; i < std::min<qsizetype>(kVisible, runs.size()); ++i)
    if (state->titles()->titleFor(runs.at(i)) == pendingExecutionTitle(runs.at(i))) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_executions_screen: " << backend.missing << "\n";
    return 2;
  }
  try {
    for (const int total : bench::sizesFromArgs(argc, argv, {5000})) {
      const int active = total * 2 / 5;
      auto client = makeClient(backend);
      const QString userId = signUpFresh(*client, freshEmail());
      const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench atendimentos"));
      WorkflowService service(client.get());
      const TypeIds clientType = createType(*client, ws, "Cliente", "entidade", {{"Nome"}});
      QList<std::optional<qint64>> typeIds;
      for (int i = 0; i < kSteps; ++i)
        typeIds << createType(*client, ws, QStringLiteral("Etapa %1").arg(i + 1), "documento",
                              {{"Cliente", "relacionamento", clientType.id}, {"Total", "valor"}})
                       .id;
      const WorkflowRow workflow = wait(service.saveWorkflow(ws, "Bench", std::nullopt, stepsOf(typeIds)));

      // Setup, not measured: the runs' documents, then the runs.
      QJsonArray docs;
      for (int i = 0; i < total * kSteps; ++i)
        docs.append(QJsonObject{{"workspace_id", ws},
                                {"template_id", *typeIds.at(i % kSteps)},
                                {"field_values", QJsonArray{"", QStringLiteral("%1.50").arg(i % 900 + 10)}},
                                {"document_number", i / kSteps + 1}});
      QList<qint64> records;
      for (const QJsonValue& v : insertInPages(*client, QStringLiteral("entity_instances"), docs))
        records << v.toObject().value(QStringLiteral("id")).toInteger();
      docs = QJsonArray();
      QJsonArray runs;
      const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
      for (int r = 0; r < total; ++r) {
        const bool archived = r >= active;
        QJsonObject run{{"workspace_id", ws},
                        {"workflow_id", workflow.id},
                        {"client_name", QStringLiteral("Cliente %1").arg(r)},
                        {"current_step_index", archived ? kSteps - 1 : r % kSteps},
                        {"document_instance_ids", QJsonArray{QJsonValue(records.at(r * kSteps)), QJsonValue(records.at(r * kSteps + 1))}},
                        {"started_at", start.addSecs(qint64(r) * 3600).toString(Qt::ISODate)},
                        {"is_archived", archived}};
        if (archived) run.insert("completed_at", start.addSecs(qint64(r) * 3600 + 7200).toString(Qt::ISODate));
        runs.append(run);
      }
      insertInPages(*client, QStringLiteral("workflow_executions"), runs);
      runs = QJsonArray();

      QWidget host;
      testing::attachAppServices(&host, client.get());
      theme::AppTheme::applyTo(&host, theme::AppTheme::light());
      host.resize(1400, 900);
      host.show();
      WorkflowScreenUi ui;
      ui.snack = [](const QString&, SnackKind) {};

      bench::RequestRecorder recorder(client->network());
      QNetworkAccessManager bare;
      const int rounds = bench::roundsFor(total);
      std::vector<double> openMs, togetherMs, inTurnMs, keyMs;
      int openRequests = 0, keyRequests = 0;
      qsizetype shown = 0;
      for (int round = 0; round < rounds; ++round) {
        recorder.start();
        QElapsedTimer timer;
        timer.start();
        auto* screen = new WorkflowsScreen(brivanta::AppServices::of(&host), ws, std::nullopt, &host, ui);
        screen->setGeometry(host.rect());
        screen->show();
        if (!waitFor([screen] { return listReady(screen); })) throw std::runtime_error("the list never loaded");
        host.repaint();
        openMs.push_back(timer.nsecsElapsed() / 1e6);
        // Title reads still running for rows further down belong to the opening too.
        QTest::qWait(300);
        recorder.stop();
        openRequests = recorder.count();
        // BENCH_LIST_REQUESTS=1 lists the first open's reads (which request is which).
        if (round == 0 && qEnvironmentVariableIsSet("BENCH_LIST_REQUESTS"))
          for (const QNetworkRequest& r : recorder.reads())
            out << "    GET " << r.url().path() << "?" << QUrl::fromPercentEncoding(r.url().query().toUtf8()).left(200) << "\n";
        shown = screen->state()->filters()->filteredExecutions().size();
        // Which replay goes first changes every round, so both meet the same machine load.
        if (round % 2) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
        inTurnMs.push_back(bench::replayReads(bare, recorder.reads(), false).ms);
        if (round % 2 == 0) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);

        // Keystrokes into the list's search box.
        QLineEdit* search = screen->searchEdit();
        search->setFocus();
        const QString typed = QStringLiteral("cliente 1234567890ab");
        recorder.start();
        for (const QChar c : typed) {
          QElapsedTimer t;
          t.start();
          QTest::keyClick(search, c.toLatin1());
          QApplication::processEvents();
          host.repaint();
          keyMs.push_back(t.nsecsElapsed() / 1e6);
        }
        QTest::qWait(100);
        recorder.stop();
        keyRequests += recorder.count();
        if (search->text() != typed) throw std::runtime_error("the search box did not take the keys");
        delete screen;
      }
      const double open = bench::median(openMs), together = bench::median(togetherMs);
      out << QStringLiteral("executions_screen: %1 runs (%2 active, %3 archived), two documents each; median of %4 rounds (shared machine)\n")
                 .arg(total)
                 .arg(active)
                 .arg(total - active)
                 .arg(rounds);
      out << QStringLiteral("  open to a painted list with its visible rows titled   %1 ms  %2 requests, %3 rows listed\n")
                 .arg(open, 8, 'f', 1)
                 .arg(openRequests, 3)
                 .arg(shown);
      out << QStringLiteral("  the same reads replayed bare, all at once (baseline)   %1 ms  %2x\n")
                 .arg(together, 8, 'f', 1)
                 .arg(open / together, 0, 'f', 2);
      out << QStringLiteral("  the same reads replayed bare, one after another        %1 ms\n")
                 .arg(bench::median(inTurnMs), 8, 'f', 1);
      // The fewest reads for what the list shows: the workflows, the active and the archived
      // runs (a request per 1000 rows), the client type and the titles of the visible rows.
      const int minimal = 1 + (active + 999) / 1000 + (total - active + 999) / 1000 + 1 + 1;
      out << QStringLiteral("  requests of the open against the minimal set          %1 / %2\n").arg(openRequests).arg(minimal);
      out << QStringLiteral("  search keystroke to the repaint: p50 %1 ms  p95 %2 ms  (%3 keys, %4 requests)\n")
                 .arg(bench::median(keyMs), 0, 'f', 1)
                 .arg(p95(keyMs), 0, 'f', 1)
                 .arg(keyMs.size())
                 .arg(keyRequests);
      out << "  goal: the open at most 1.5x the reads; no request per row or keystroke; a keystroke within 16 ms\n";
      out.flush();
    }
    return 0;
  } catch (const std::exception& error) {
    out << "bench_executions_screen failed: " << error.what() << "\n";
    return 1;
  }
}
