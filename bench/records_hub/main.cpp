// Records hub benchmark: RecordsHubState::load (the types and the records per type, in flight
// together) for a workspace of 30 types, beside a baseline doing the same two reads straight
// through the service (recordTypesWithFields and getInstanceCountsByTemplate), also in flight
// together as the hub has them, measured in the same run against the same backend; first with
// half the records, then with all of them, so the request count can be seen not to follow the
// number of types or records.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/records_hub_state.h"
#include "services/records/records_gateway.h"
#include "settle_tables.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kTypes = 30;
// Dealt over the 30 types in turn, this makes 500 records per type in the first measurement and
// 1,000 in the second.
constexpr int kRecords = 30000;
constexpr int kRounds = 7;

// Inserts the records numbered from `from` up to but not including `to`, in requests of at most
// 1,000 rows, each awaited before the next; 0 to 15,000 takes 15 requests. The type is chosen by
// the record's overall number, not its place in the page, so a later call carries on the same even
// spread.
void insertRecords(supabase::Client& client, const QString& workspaceId, const QList<qint64>& types, int from, int to) {
  for (int start = from; start < to; start += 1000) {
    QJsonArray page;
    for (int i = start; i < std::min(to, start + 1000); ++i)
      page.append(QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                              {QStringLiteral("template_id"), types.at(i % types.size())},
                              {QStringLiteral("field_values"), QJsonArray{QStringLiteral("Registro %1").arg(i)}}});
    wait(client.from(QStringLiteral("entity_instances")).insert(page).execute());
  }
}

}  // namespace

// Returns 2 when the backend settings are missing, 1 when something throws, and 0 otherwise; the
// time goal and the records counted are printed but do not affect the result.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_records_hub: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench hub"));
    RecordsGateway service(client.get());
    // Types take these categories in turn, so every fourth one (3, 7, up to 27) is a document
    // type, seven of the 30. Only those are given a sigla, such as D3.
    static const char* kCategories[] = {"contato", "catalogo", "geral", "documento"};
    QList<qint64> types;
    for (int t = 0; t < kTypes; ++t) {
      EntityTemplateSave s;
      s.workspaceId = workspaceId;
      s.name = QStringLiteral("Tipo %1").arg(t);
      s.iconName = QStringLiteral("category");
      s.entityCategory = entityCategoryFromName(QString::fromLatin1(kCategories[t % 4]));
      s.templateType = s.entityCategory == EntityCategory::documento ? TemplateType::documento : TemplateType::entidade;
      if (s.templateType == TemplateType::documento) s.sigla = QStringLiteral("D%1").arg(t);
      s.layoutItems.append(records_testing::layout(QJsonArray{
          QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                      {QStringLiteral("field"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Nome")},
                                                            {QStringLiteral("type"), QStringLiteral("texto")}}}}}));
      types << wait(service.saveOrUpdateEntityTemplate(s));
    }

    RequestCounter counter(client->network());
    // Runs the baseline and the hub's load in each round and prints the medians. It captures by
    // reference and reads whatever the workspace holds at that moment; `records` is only the
    // figure to print, so the caller must have inserted that many first.
    auto measure = [&](int records) {
      std::vector<double> baseMs, hubMs;
      int baseRequests = 0, hubRequests = 0;
      qint64 counted = 0;
      for (int round = 0; round < kRounds; ++round) {
        counter.reset();
        QElapsedTimer timer;
        timer.start();
        // Both started before either is awaited, as the hub does: the baseline overlaps them too.
        auto typesRead = service.recordTypesWithFields(workspaceId);
        auto countsRead = service.getInstanceCountsByTemplate(workspaceId);
        // The results are dropped, as only the time matters. Since the two reads overlap, reads of
        // 30 and 50 ms should take about 50 ms together, not 80.
        wait(std::move(typesRead));
        wait(std::move(countsRead));
        baseMs.push_back(timer.nsecsElapsed() / 1e6);
        baseRequests = counter.count();

        // A new hub for each round, so nothing loaded earlier can shorten this load. It is built
        // before the counter and timer restart, which keeps its construction out of the figures.
        screens::RecordsHubState hub(&service, workspaceId);
        counter.reset();
        timer.restart();
        wait(hub.load());
        hubMs.push_back(timer.nsecsElapsed() / 1e6);
        hubRequests = counter.count();
        // Summed after the time is taken and started again from zero each round, so the printed
        // total is the last round's. It should equal the records inserted: 15,000, then 30,000.
        counted = 0;
        for (qint64 id : types) counted += hub.countOf(id);
      }
      const double base = bench::median(baseMs), hub = bench::median(hubMs);
      out << QStringLiteral("records_hub: %1 types, %2 records, median of %3 rounds (shared machine)\n")
                 .arg(kTypes)
                 .arg(records)
                 .arg(kRounds);
      out << QStringLiteral("  baseline: types + counts, together   %1 ms  %2 requests\n")
                 .arg(base, 8, 'f', 1)
                 .arg(baseRequests, 3);
      // A ratio of 0.00x stands for a baseline median of zero, which cannot be divided by.
      out << QStringLiteral("  hub load (types + counts)            %1 ms  %2 requests  %3 records counted  %4x (goal: at most 2x)\n")
                 .arg(hub, 8, 'f', 1)
                 .arg(hubRequests, 3)
                 .arg(counted)
                 .arg(base > 0 ? hub / base : 0.0, 0, 'f', 2);
      out.flush();
    };
    insertRecords(*client, workspaceId, types, 0, kRecords / 2);
    bench::settleTables(out, {QStringLiteral("public.entity_instances")});
    measure(kRecords / 2);
    // Starts at the number where the first half ended and adds to the same types. Between the two
    // measurements only the number of records changes, so a different request count could not come
    // from the number of types.
    insertRecords(*client, workspaceId, types, kRecords / 2, kRecords);
    bench::settleTables(out, {QStringLiteral("public.entity_instances")});
    measure(kRecords);
  } catch (const std::exception& error) {
    out << "bench_records_hub failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
