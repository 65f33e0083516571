// Onboarding status benchmark: the status read (what every menu choice and every save
// triggers) for an empty workspace, beside the same read for a workspace of the same user with
// 50,000 records and 20,000 transactions as the baseline, both measured in this run. The
// records are of a general type only, so the client and document tasks find nothing: the case
// where a query that walks the workspace's records would be slowest. An empty workspace finds
// nothing anywhere, the case where a check that scans instead of probing an index is slowest;
// it should cost no more than the full one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

#include "bench_stats.h"
#include "onboarding_record_types.h"
#include "records_backend.h"
#include "services/onboarding_provider.h"
#include "settle_tables.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kRecords = 50000;
constexpr int kTransactions = 20000;
constexpr int kCalls = 50;

QList<qint64> createTypes(supabase::Client& client, const QString& ws) {
  const QJsonArray rows = onboarding_test::onboardingRecordTypes(ws);
  QList<qint64> ids;
  for (const QJsonValue& row :
       wait(client.from(QStringLiteral("custom_entities")).insert(rows).select(QStringLiteral("id")).execute())
           .toArray())
    ids << row.toObject().value(QStringLiteral("id")).toInteger();
  return ids;
}

template <typename Row>
void insertPaged(supabase::Client& client, const QString& table, int count, Row row) {
  for (int start = 0; start < count; start += 1000) {
    QJsonArray page;
    for (int i = start; i < std::min(count, start + 1000); ++i) page.append(row(i));
    wait(client.from(table).insert(page).execute());
  }
}

// Median of kCalls reads of each workspace, the two alternated so both meet the same load.
std::pair<double, double> medianMs(OnboardingService& service, const QString& first, const QString& second) {
  std::vector<double> a, b;
  for (int i = 0; i < kCalls; ++i) {
    for (auto [ws, samples] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
      QElapsedTimer timer;
      timer.start();
      wait(service.fetchStatus(*ws));
      samples->push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  return {bench::median(a), bench::median(b)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_onboarding_status: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString full = createWorkspace(*client, userId, QStringLiteral("Bench onboarding cheio"));
    const QString empty = createWorkspace(*client, userId, QStringLiteral("Bench onboarding vazio"));
    const qint64 general = createTypes(*client, full).at(1);
    createTypes(*client, empty);
    insertPaged(*client, QStringLiteral("entity_instances"), kRecords, [&](int i) {
      return QJsonObject{{"workspace_id", full},
                         {"template_id", general},
                         {"field_values", QJsonArray{QStringLiteral("Registro %1").arg(i)}}};
    });
    insertPaged(*client, QStringLiteral("financial_transactions"), kTransactions, [&](int i) {
      return QJsonObject{{"workspace_id", full},
                         {"type", QString(i % 2 ? "entrada" : "saida")},
                         {"amount", 10 + i % 97},
                         {"description", QStringLiteral("Lançamento %1").arg(i)},
                         {"due_date", "2026-03-15"}};
    });
    bench::settleTables(out,
                        {QStringLiteral("public.entity_instances"), QStringLiteral("public.financial_transactions")});

    OnboardingService service(client.get());
    // Past the first calls PL/pgSQL may keep one plan for every workspace: warm it well past that.
    for (int i = 0; i < 10; ++i) {
      wait(service.fetchStatus(full));
      wait(service.fetchStatus(empty));
    }
    const auto [fullMs, emptyMs] = medianMs(service, full, empty);
    out << QStringLiteral("onboarding_status: median of %1 calls each, same run (shared machine)\n").arg(kCalls);
    out << QStringLiteral("  baseline: %1 records, %2 transactions   %3 ms\n")
               .arg(kRecords)
               .arg(kTransactions)
               .arg(fullMs, 8, 'f', 2);
    out << QStringLiteral("  empty workspace                            %1 ms  %2x (goal: at most 1x)\n")
               .arg(emptyMs, 8, 'f', 2)
               .arg(fullMs > 0 ? emptyMs / fullMs : 0.0, 0, 'f', 2);
  } catch (const std::exception& error) {
    out << "bench_onboarding_status failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
