// In-use check benchmark: RecordsGateway::fieldHasData for a field that no record fills, on a
// type of 20,000 records, beside a `Prefer: count=exact` read of the same type's records, both
// measured in the same run against the same backend. Goal: the check at most 4x the count.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Written in pages of 1,000, so 20 inserts before any timing starts.
constexpr int kRecords = 20000;
// An odd count, so one middle round exists to serve as the median.
constexpr int kRounds = 9;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_field_in_use: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench in use"));
    RecordsGateway service(client.get());
    EntityTemplateSave s;
    s.workspaceId = workspaceId;
    s.name = QStringLiteral("Muitos registros");
    s.iconName = QStringLiteral("category");
    s.templateType = TemplateType::entidade;
    s.entityCategory = EntityCategory::geral;
    // Three text fields, saved in this order. The position matters: each record's field_values
    // below is filled by position, and the last field is the one left without data.
    for (const char* name : {"Nome", "Telefone", "Observações"})
      s.layoutItems.append(records_testing::layout(QJsonArray{QJsonObject{
          {QStringLiteral("type"), QStringLiteral("field")},
          {QStringLiteral("field"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), "texto"}}}}}));
    const qint64 typeId = wait(service.saveOrUpdateEntityTemplate(s));
    const QJsonArray fields = wait(client->from(QStringLiteral("custom_fields"))
                                       .select(QStringLiteral("id"))
                                       .eq(QStringLiteral("entity_id"), typeId)
                                       .order(QStringLiteral("id"), supabase::Ascending)
                                       .execute())
                                  .toArray();
    // The highest id stands for the last field saved, so this relies on ids growing in the order
    // of the layout. Were it to pick another field, the check would find data and the run would
    // exit with 1.
    const qint64 emptyField = fields.last().toObject().value(QStringLiteral("id")).toInteger();
    for (int start = 0; start < kRecords; start += 1000) {
      QJsonArray page;
      // The third value rotates through the forms a blank can take: two spaces, the text "[]" and
      // an empty string. The check has to see all three as no data. Record 12345 gets "Registro
      // 12345", "(11) 9999-2345" and two spaces, as 12345 % 3 is 0.
      for (int i = start; i < std::min(kRecords, start + 1000); ++i)
        page.append(QJsonObject{
            {QStringLiteral("workspace_id"), workspaceId},
            {QStringLiteral("template_id"), typeId},
            {QStringLiteral("field_values"),
             QJsonArray{QStringLiteral("Registro %1").arg(i), QStringLiteral("(11) 9999-%1").arg(i % 10000),
                        i % 3 == 0 ? QStringLiteral("  ") : (i % 3 == 1 ? QStringLiteral("[]") : QString())}}});
      wait(client->from(QStringLiteral("entity_instances")).insert(page).execute());
    }

    std::vector<double> countMs, checkMs;
    qint64 counted = 0;
    bool inUse = true;
    // Count and check alternate within a round, so a change in machine load touches both. The
    // values counted and inUse keep the last round's answers.
    for (int round = 0; round < kRounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      counted = wait(service.getInstanceCountForTemplate(typeId));
      countMs.push_back(timer.nsecsElapsed() / 1e6);
      // Restarted so that the check's time leaves out the count before it.
      timer.restart();
      inUse = wait(service.fieldHasData(typeId, emptyField));
      checkMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The ratio printed below divides these two medians: 10 ms for the count and 25 ms for the
    // check give 2.50x. A zero count time prints 0.00 instead of dividing by zero.
    const double count = bench::median(countMs), check = bench::median(checkMs);
    out << QStringLiteral("field_in_use: %1 records, median of %2 rounds (shared machine)\n").arg(counted).arg(kRounds);
    out << QStringLiteral("  count=exact of the type   %1 ms\n").arg(count, 8, 'f', 1);
    out << QStringLiteral("  in-use check (no data)    %1 ms  in use: %2  %3x (goal <= 4x)\n")
               .arg(check, 8, 'f', 1)
               .arg(inUse ? QStringLiteral("yes") : QStringLiteral("no"))
               .arg(count > 0 ? check / count : 0.0, 0, 'f', 2);
    out.flush();
    // The exit code follows the answer, not the speed: 0 when the field is reported unused, 1 when
    // it is reported in use or an exception ended the run, 2 when the backend settings are
    // missing. Exceeding 4x is only visible in the printed line.
    return inUse ? 1 : 0;
  } catch (const std::exception& error) {
    out << "bench_field_in_use failed: " << error.what() << "\n";
    return 1;
  }
}
