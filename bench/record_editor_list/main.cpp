// Record editor list benchmark: a document type of N records with a client field (labels with
// client names), opened in the record editor (RecordInstanceScreen) until its list of every
// record has been read from the backend and painted: the first open of the screen, timed from
// its construction, once with no list cached on disk and once with the list the previous open
// cached; and the reload of an already open screen (the list part's loadInstances).
// Beside them, alternating in the same run against the same backend: a bare paged read of the
// same rows with the same columns through the client. N comes from the arguments (default
// 1,000, 10,000 and 100,000, one type each). Prints the medians and their ratios at each size,
// the floor the editor cannot go below (the same read plus its one read of the clients' names
// for the labels), and how the editor's time grows from 10,000 to 100,000 records.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway_shapes.h"
#include "services/records/record_list_cache.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kClients = 250;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_record_editor_list: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    brivanta::AppServices* services = testing::servicesOver(client.get(), qApp);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench Editor"));
    RecordsGateway gateway(client.get());
    const qint64 clientType = wait(gateway.createDefaultClientEntity(workspaceId));

    auto item = [](const QJsonObject& f) {
      return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), f}};
    };
    QJsonArray clientRows;
    for (int i = 0; i < kClients; ++i)
      clientRows.append(QJsonObject{{"workspace_id", workspaceId},
                                    {"template_id", clientType},
                                    {"field_values", QJsonArray{QStringLiteral("Cliente %1").arg(i)}}});
    QList<qint64> clients;
    for (const QJsonValue& v : insertInPages(*client, QStringLiteral("entity_instances"), clientRows))
      clients << v.toObject().value(QStringLiteral("id")).toInteger();

    std::map<int, double> editorBySize;
    int made = 0;
    for (const int records : bench::sizesFromArgs(argc, argv, {1000, 10000, 100000})) {
      EntityTemplateSave save;
      save.workspaceId = workspaceId;
      save.name = QStringLiteral("Ordem de Serviço %1").arg(records);
      save.iconName = QStringLiteral("category");
      save.templateType = TemplateType::documento;
      save.entityCategory = EntityCategory::documento;
      save.sigla = QStringLiteral("OS%1").arg(++made);
      save.layoutItems = records_testing::layout(QJsonArray{item(QJsonObject{{"name", "Cliente"},
                                                                             {"type", "relacionamento"},
                                                                             {"selectionType", "unica"},
                                                                             {"referencedEntityId", clientType}}),
                                                            item(QJsonObject{{"name", "Descrição"}, {"type", "texto"}}),
                                                            item(QJsonObject{{"name", "Valor"}, {"type", "valor"}})});
      const qint64 docType = wait(gateway.saveOrUpdateEntityTemplate(save));
      QJsonArray docs;
      for (int i = 0; i < records; ++i)
        docs.append(QJsonObject{{"workspace_id", workspaceId},
                                {"template_id", docType},
                                {"document_number", i + 1},
                                {"field_values", QJsonArray{QString::number(clients.at(i % kClients)),
                                                            QStringLiteral("Serviço %1").arg(i), "120.5"}}});
      insertInPages(*client, QStringLiteral("entity_instances"), docs);
      docs = QJsonArray();

      NotificationService notifications;
      RecordEditorArgs args;
      args.recordType = std::make_shared<CustomEntity>();
      args.recordType->id = docType;
      // Opens the editor on the type and waits until its list has come from the backend and
      // been painted; gives the milliseconds from the screen's construction.
      auto firstOpen = [&](std::unique_ptr<RecordInstanceScreen>& screen) {
        QElapsedTimer t;
        t.start();
        screen = std::make_unique<RecordInstanceScreen>(args, services, &notifications, userId);
        screen->resize(1280, 900);
        screen->show();
        // Loaded and listing every record (a refresh that overtook the first read lists them
        // a little later).
        QElapsedTimer limit;
        limit.start();
        while (screen->state()->isLoading() || !screen->state()->typeLoaded() ||
               screen->state()->list()->filteredInstances().size() != records) {
          if (limit.elapsed() > 120000) break;
          QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        screen->listView()->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        if (screen->state()->list()->filteredInstances().size() != records)
          throw std::runtime_error(QStringLiteral("editor open missed rows: %1 of %2")
                                       .arg(screen->state()->list()->filteredInstances().size())
                                       .arg(records)
                                       .toStdString());
        return ms;
      };
      std::unique_ptr<RecordInstanceScreen> open;
      firstOpen(open);  // the process's first editor: fonts and styles, not measured
      RecordListCache::waitForBackgroundWork();
      open.reset();
      const int rounds = bench::roundsFor(records);
      std::vector<double> bare, names, editor, cold, cached;
      RecordEditorService labels(client.get());
      QList<qint64> distinctClients = clients;
      std::sort(distinctClients.begin(), distinctClients.end());
      for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QJsonArray rows = wait(client->from(QStringLiteral("entity_instances"))
                                         .select(record_shapes::kRecordList)
                                         .eq(QStringLiteral("template_id"), docType)
                                         .order(QStringLiteral("created_at"), supabase::Descending)
                                         .selectAll());
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (rows.size() != records) throw std::runtime_error("bare read missed rows");
        // The editor also reads its clients' names for the labels: one more request the bare
        // read does not make, timed apart as the floor's second part.
        t.restart();
        const QHash<qint64, QString> clientNames = wait(labels.readClientNames(distinctClients));
        names.push_back(t.nsecsElapsed() / 1e6);
        if (clientNames.size() != kClients) throw std::runtime_error("client names missed rows");

        // The first open with nothing cached (a new device, or the first visit of the type).
        RecordListCache::clearUser(userId);
        RecordListCache::waitForBackgroundWork();
        cold.push_back(firstOpen(open));
        RecordListCache::waitForBackgroundWork();  // the cache write runs beside the screen, not in it
        open.reset();
        // The first open of a later session: the list the last one cached shows first.
        cached.push_back(firstOpen(open));
        RecordListCache::waitForBackgroundWork();

        t.restart();
        const bool ok = wait(open->state()->list()->loadInstances());
        open->listView()->viewport()->repaint();
        editor.push_back(t.nsecsElapsed() / 1e6);
        if (!ok || open->state()->list()->filteredInstances().size() != records)
          throw std::runtime_error("editor load failed");
        RecordListCache::waitForBackgroundWork();
        if (round + 1 < rounds) open.reset();
      }
      const double b = bench::median(bare), n = bench::median(names), e = bench::median(editor);
      const double c = bench::median(cold), k = bench::median(cached);
      editorBySize[records] = c;
      out << QStringLiteral("record editor list, %1 documents with client labels (median of %2, shared machine)\n")
                 .arg(records)
                 .arg(rounds);
      out << QStringLiteral("  bare paged read                         : %1 ms\n").arg(b, 0, 'f', 1);
      out << QStringLiteral("  first open, nothing cached, to painted  : %1 ms  %2x (goal <= 1.3x)\n")
                 .arg(c, 0, 'f', 1)
                 .arg(c / b, 0, 'f', 2);
      out << QStringLiteral("  first open, the last list cached        : %1 ms  %2x\n").arg(k, 0, 'f', 1).arg(k / b, 0, 'f', 2);
      out << QStringLiteral("  reload of the open screen + paint       : %1 ms  %2x (goal <= 1.5x)\n")
                 .arg(e, 0, 'f', 1)
                 .arg(e / b, 0, 'f', 2);
      out << QStringLiteral("  floor (read + client names, %1 ms): %2x of the bare read; first open / floor %3x\n")
                 .arg(n, 0, 'f', 1)
                 .arg((b + n) / b, 0, 'f', 2)
                 .arg(c / (b + n), 0, 'f', 2);
      out << "  sample label: "
          << open->state()->list()->documentDisplayNames().value(open->state()->list()->filteredInstances().first().id)
          << "\n";
      out.flush();
    }
    if (editorBySize.count(10000) && editorBySize.count(100000))
      out << QStringLiteral("editor first open 100,000 / 10,000 records: %1x (goal <= 12x)\n")
                 .arg(editorBySize[100000] / editorBySize[10000], 0, 'f', 2);
    return 0;
  } catch (const std::exception& e) {
    out << "bench_record_editor_list failed: " << e.what() << "\n";
    return 1;
  }
}
