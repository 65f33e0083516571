// Dashboard load benchmark: a workspace of N transactions (20,000 by default; other counts from
// the arguments), an eighth of them unpaid and due across the past year and the next two
// weeks; 10,000 records (clients, a catalogue, two document types and a dated type of 3,000
// records feeding two calendar sources); 300 runs; 500 events. Times DashboardState::loadAll
// to its last rebuild and counts its requests over 10 rounds, beside the very reads it sent,
// recorded as it ran and replayed bare through a plain QNetworkAccessManager in the same run:
// all at once and one after another (for reference). The replay does the reads the load did,
// needless ones too: the requests are also printed against the fewest that give what the screen
// shows. Then the screen itself: DashboardScreen built, loaded and painted (its widgets, not
// only its state), timed the same way beside the same replay. Prints medians.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "records_backend.h"
#include "request_replay.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_state.h"
#include "services/workflows/workflow_service.h"
#include "settle_tables.h"
#include "theme/app_theme.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace records_testing;
using namespace workflow_testing;

namespace {

constexpr int kRounds = 10;
constexpr int kRuns = 300;
constexpr int kEvents = 500;
constexpr int kDated = 3000;
constexpr int kOtherRecords = 7000;

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_dashboard_load: " << backend.missing << "\n";
    return 2;
  }
  try {
    for (const int transactions : bench::sizesFromArgs(argc, argv, {20000})) {
      auto client = makeClient(backend);
      const QString userId = signUpFresh(*client, freshEmail());
      const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench início"));
      const QDate today = QDate::currentDate();

      // Record types: clients, a catalogue, two document types, a dated type.
      const TypeIds clients = createType(*client, ws, "Clientes", "entidade", {{"Nome"}});
      wait(client->from("custom_entities").update(QJsonObject{{"entity_category", "contato"}}).eq("id", clients.id).execute());
      const TypeIds catalogue = createType(*client, ws, "Produtos", "entidade", {{"Produto"}, {"Preço", "valor"}});
      const TypeIds quote = createType(*client, ws, "Orçamento", "documento",
                                       {{"Cliente", "relacionamento", clients.id}, {"Total", "valor"}});
      const TypeIds order = createType(*client, ws, "Pedido", "documento",
                                       {{"Cliente", "relacionamento", clients.id}, {"Total", "valor"}});
      const TypeIds dated = createType(*client, ws, "Visitas", "entidade", {{"Local"}, {"Data", "data"}, {"Retorno", "data"}});
      QJsonArray records;
      for (int i = 0; i < kOtherRecords; ++i) {
        const int kind = i % 4;
        const qint64 type = kind == 0 ? clients.id : kind == 1 ? catalogue.id : kind == 2 ? quote.id : order.id;
        QJsonArray values = kind == 0   ? QJsonArray{QStringLiteral("Cliente %1").arg(i)}
                            : kind == 1 ? QJsonArray{QStringLiteral("Produto %1").arg(i), "19.90"}
                                        : QJsonArray{"", QStringLiteral("%1.00").arg(100 + i % 900)};
        QJsonObject r{{"workspace_id", ws}, {"template_id", type}, {"field_values", values}};
        if (kind >= 2) r.insert("document_number", i / 4 + 1);
        records.append(r);
      }
      for (int i = 0; i < kDated; ++i)
        records.append(QJsonObject{{"workspace_id", ws},
                                   {"template_id", dated.id},
                                   {"field_values", QJsonArray{QStringLiteral("Sala %1").arg(i % 9),
                                                               today.addDays(i % 400 - 200).toString(Qt::ISODate),
                                                               today.addDays(i % 400 - 170).toString(Qt::ISODate)}}});
      QList<qint64> recordIds;
      for (const QJsonValue& v : insertInPages(*client, QStringLiteral("entity_instances"), records))
        recordIds << v.toObject().value(QStringLiteral("id")).toInteger();
      records = QJsonArray();
      insertInPages(*client, QStringLiteral("calendar_entity_sources"),
                    QJsonArray{QJsonObject{{"workspace_id", ws}, {"template_id", dated.id},
                                           {"date_field_id", dated.fields.at(1)}, {"display_name", "Visitas"}},
                               QJsonObject{{"workspace_id", ws}, {"template_id", dated.id},
                                           {"date_field_id", dated.fields.at(2)}, {"display_name", "Retornos"}}});

      // Runs over the two document types.
      const auto flow = wait(WorkflowService(client.get())
                                 .saveWorkflow(ws, "Venda", std::nullopt, stepsOf({quote.id, order.id})));
      QJsonArray runs;
      for (int r = 0; r < kRuns; ++r)
        runs.append(QJsonObject{{"workspace_id", ws},
                                {"workflow_id", flow.id},
                                {"client_name", QStringLiteral("Cliente %1").arg(r)},
                                {"current_step_index", r % 2},
                                {"document_instance_ids",
                                 QJsonArray{QJsonValue(recordIds.at((r * 4 + 2) % kOtherRecords)),
                                            QJsonValue(recordIds.at((r * 4 + 3) % kOtherRecords))}},
                                {"is_archived", r % 5 == 0}});
      insertInPages(*client, QStringLiteral("workflow_executions"), runs);

      QJsonArray events;
      const QDateTime origin(today.addDays(-30), QTime(8, 0));
      for (int i = 0; i < kEvents; ++i) {
        const QDateTime start = origin.addSecs(qint64(i) * 5 * 3600);
        events.append(QJsonObject{{"workspace_id", ws},
                                  {"title", QStringLiteral("Evento %1").arg(i)},
                                  {"start_time", start.toUTC().toString(Qt::ISODate)},
                                  {"end_time", start.addSecs(3600).toUTC().toString(Qt::ISODate)}});
      }
      insertInPages(*client, QStringLiteral("calendar_events"), events);

      // Transactions: an eighth unpaid, due from a year ago to two weeks ahead; the rest paid.
      QJsonArray txs;
      for (int i = 0; i < transactions; ++i) {
        const bool unpaid = i % 8 == 0;
        const QDate due = unpaid ? today.addDays(-365 + (i / 8) % 380) : today.addDays(-(i % 1500));
        QJsonObject t{{"workspace_id", ws},
                      {"type", i % 3 ? "entrada" : "saida"},
                      {"amount", 10 + i % 997},
                      {"description", QStringLiteral("Lançamento %1").arg(i)},
                      {"is_paid", !unpaid},
                      {"due_date", due.toString(Qt::ISODate)}};
        if (!unpaid) t.insert("payment_date", due.toString(Qt::ISODate));
        txs.append(t);
        if (txs.size() == 1000) {
          wait(client->from("financial_transactions").insert(txs).execute());
          txs = QJsonArray();
        }
      }
      if (!txs.isEmpty()) wait(client->from("financial_transactions").insert(txs).execute());
      bench::settleTables(out, {QStringLiteral("public.financial_transactions"), QStringLiteral("public.entity_instances")});

      bench::RequestRecorder recorder(client->network());
      QNetworkAccessManager bare;
      std::vector<double> loadMs, togetherMs, inTurnMs;
      int requests = 0, others = 0;
      qsizetype overdue = 0, reads = 0;
      for (int round = 0; round < kRounds; ++round) {
        DashboardState state(ws, testing::servicesOver(client.get(), qApp));
        recorder.start();
        QElapsedTimer timer;
        timer.start();
        wait(state.loadAll());
        loadMs.push_back(timer.nsecsElapsed() / 1e6);
        recorder.stop();
        if (!state.loadError().isEmpty()) throw std::runtime_error(state.loadError().toStdString());
        requests = recorder.count();
        others = recorder.writes();
        reads = recorder.reads().size();
        overdue = state.overdue().size();
        // BENCH_LIST_REQUESTS=1 lists the first round's reads (which request is which).
        if (round == 0 && qEnvironmentVariableIsSet("BENCH_LIST_REQUESTS"))
          for (const QNetworkRequest& r : recorder.reads())
            out << "    GET " << r.url().path() << "?" << QUrl::fromPercentEncoding(r.url().query().toUtf8()).left(160) << "\n";
        // Which replay goes first changes every round, so both meet the same machine load.
        if (round % 2) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
        inTurnMs.push_back(bench::replayReads(bare, recorder.reads(), false).ms);
        if (round % 2 == 0) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
      }
      // The screen: built, loaded and painted in a window of the app's size.
      QWidget host;
      testing::attachAppServices(&host, client.get());
      theme::AppTheme::applyTo(&host, theme::AppTheme::light());
      host.resize(1280, 720);
      host.show();
      std::vector<double> screenMs, screenTogetherMs;
      int screenRequests = 0;
      for (int round = 0; round < kRounds; ++round) {
        DashboardArgs args;
        args.workspaceId = ws;
        args.workspaceName = QStringLiteral("Bench início");
        recorder.start();
        QElapsedTimer timer;
        timer.start();
        auto* screen = new DashboardScreen(args, AppServices::of(&host), &host);
        screen->setGeometry(host.rect());
        screen->show();
        QElapsedTimer waited;
        waited.start();
        while (screen->state()->loading()) {
          if (waited.elapsed() > 120000) throw std::runtime_error("the dashboard never loaded");
          QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        if (!screen->state()->loadError().isEmpty()) throw std::runtime_error(screen->state()->loadError().toStdString());
        QCoreApplication::processEvents();
        host.repaint();
        screenMs.push_back(timer.nsecsElapsed() / 1e6);
        recorder.stop();
        screenRequests = recorder.count();
        screenTogetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
        delete screen;
      }

      const double load = bench::median(loadMs), together = bench::median(togetherMs);
      out << QStringLiteral("dashboard_load: %1 transactions, %2 records, %3 runs, %4 events, 2 calendar sources; "
                            "median of %5 rounds (shared machine)\n")
                 .arg(transactions)
                 .arg(kOtherRecords + kDated)
                 .arg(kRuns)
                 .arg(kEvents)
                 .arg(kRounds);
      out << QStringLiteral("  loadAll to its last rebuild                 %1 ms  %2 requests (%3 GET, %4 POST), %5 overdue shown\n")
                 .arg(load, 8, 'f', 1)
                 .arg(requests, 3)
                 .arg(reads)
                 .arg(others)
                 .arg(overdue);
      out << QStringLiteral("  its reads replayed bare, all at once         %1 ms  %2x (goal: at most 1.5x)\n")
                 .arg(together, 8, 'f', 1)
                 .arg(load / together, 0, 'f', 2);
      out << QStringLiteral("  its reads replayed bare, one after another   %1 ms  (reference)\n")
                 .arg(bench::median(inTurnMs), 8, 'f', 1);
      const double shown = bench::median(screenMs), shownReads = bench::median(screenTogetherMs);
      out << QStringLiteral("  the screen built, loaded and painted         %1 ms  %2 requests; its reads at once %3 ms  %4x\n")
                 .arg(shown, 8, 'f', 1)
                 .arg(screenRequests, 3)
                 .arg(shownReads, 0, 'f', 1)
                 .arg(shown / shownReads, 0, 'f', 2);
      // The fewest reads for what it shows: ten kinds of figures and lists, two per calendar
      // source (its type and its records), a page per 1000 overdue rows past the first.
      const int minimal = 10 + 2 * 2 + int((overdue + 999) / 1000) - 1;
      out << QStringLiteral("  requests against the minimal set             %1 / %2\n").arg(requests).arg(minimal);
      out << "  goal: at most 10 requests plus 2 per calendar source and one per page past the 1000-row cap\n";
      out.flush();
    }
    return 0;
  } catch (const std::exception& error) {
    out << "bench_dashboard_load failed: " << error.what() << "\n";
    return 1;
  }
}
