// Kit item picker benchmark: from opening the picker over 5,000 stock records in 20 record
// types to its grouped list painted, beside a bare paged read of the same rows through the
// backend client, measured in the same run against the same backend. Medians of several
// rounds: the machine is shared.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>
#include <QWidget>

#include <vector>

#include "bench_stats.h"
#include "records_backend.h"
#include "services/records/stock_item_service.h"
#include "widgets/pricing/kit_item_picker.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kRecords = 5000;
// The records are dealt evenly over the types, so each type holds 5000 / 20 = 250 of them.
constexpr int kTypes = 20;
constexpr int kRounds = 5;

}  // namespace

// Exits with 2 when the backend is not available, 1 when a step throws or a row count is off, and
// 0 otherwise. The ratio is only printed: missing the goal does not change the exit code.
int main(int argc, char** argv) {
  // Must run before QApplication is constructed, which is when Qt picks its platform plugin. A
  // platform already set by the caller is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_kit_picker: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    // A fresh user and workspace in each run keep earlier runs' rows out of the counts checked at
    // the end.
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench"));
    QJsonArray typeRows;
    // Two-digit padding gives "Tipo 00" to "Tipo 19", so text order is also number order. Types 0,
    // 5, 10 and 15 are services.
    for (int t = 0; t < kTypes; ++t)
      typeRows.append(QJsonObject{{"workspace_id", workspaceId},
                                  {"name", QStringLiteral("Tipo %1").arg(t, 2, 10, QLatin1Char('0'))},
                                  {"has_stock", true},
                                  {"is_service", t % 5 == 0}});
    // The returned rows are needed for their ids, which the records below point at.
    const QJsonArray types = insertInPages(*client, QStringLiteral("custom_entities"), typeRows);
    out << "seeding " << kRecords << " stock records in " << kTypes << " types...\n";
    // Flushed now because the stream buffers, and the seeding that follows would otherwise run
    // with nothing printed.
    out.flush();
    QJsonArray rows;
    // Record 47, for example, goes to type 47 % 20 = 7 with quantity 47 and sale value 57. Every
    // fiftieth record has quantity 0.
    for (int i = 0; i < kRecords; ++i)
      rows.append(QJsonObject{
          {"workspace_id", workspaceId},
          {"template_id", types.at(i % kTypes).toObject().value("id").toInteger()},
          {"field_values", QJsonArray{QStringLiteral("Item %1").arg(i), QStringLiteral("Descrição")}},
          {"stock_info",
           QJsonObject{{"quantityAvailable", i % 50}, {"saleValue", 10 + i % 90}, {"unit", "Unidade (un)"}}}});
    insertInPages(*client, QStringLiteral("entity_instances"), rows);

    StockItemService service(client.get());
    QWidget window;
    window.resize(1000, 760);
    window.show();
    std::vector<double> bareMs, pickerMs;
    qsizetype bareRows = 0, pickerRows = 0;
    for (int round = 0; round < kRounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      // The null QVariant makes the last filter "stock_info is not null"; the inner embed drops
      // rows without a matching type.
      const QJsonArray bare = wait(client->from(QStringLiteral("entity_instances"))
                                       .select(QStringLiteral("id, field_values, stock_info, template_id, "
                                                              "custom_entities!inner(workspace_id, name, is_service)"))
                                       .eq(QStringLiteral("workspace_id"), workspaceId)
                                       .not_(QStringLiteral("stock_info"), QStringLiteral("is"), QVariant())
                                       .selectAll());
      bareMs.push_back(timer.nsecsElapsed() / 1e6);
      bareRows = bare.size();

      timer.restart();
      // The returned handle is held until the dialog is closed, while the dialog itself is reached
      // as a child of the window.
      auto pick = pricing::showKitItemPicker(&window, {}, workspaceId, &service);
      auto* dialog = window.findChild<pricing::KitItemPickerDialog*>();
      while (dialog->state()->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      // repaint() paints before it returns, whereas update() would only queue the paint and leave
      // it out of the time.
      dialog->repaint();  // the grouped list painted
      pickerMs.push_back(timer.nsecsElapsed() / 1e6);
      pickerRows = dialog->state()->allItems().size();
      // Closing the dialog lets the pending pick finish; waiting for it, outside the timed part,
      // ends this round before the next opens its own picker.
      dialog->done(0);
      wait(std::move(pick));
    }
    const double bare = bench::median(bareMs);
    const double picker = bench::median(pickerMs);
    out << "kit_picker: " << kRecords << " stock records in " << kTypes << " types, median of " << kRounds
        << " rounds\n";
    out << QStringLiteral("  bare paged read            %1 ms  %2 rows\n").arg(bare, 8, 'f', 1).arg(bareRows);
    out << QStringLiteral("  picker to painted list     %1 ms  %2 rows\n").arg(picker, 8, 'f', 1).arg(pickerRows);
    out << QStringLiteral("  ratio %1x (goal: at most 1.5x the bare read; medians on a shared machine)\n")
               .arg(picker / bare, 0, 'f', 2);
    // The counts are those of the last round; a short read on either side would make the ratio
    // meaningless, so it fails the run.
    return pickerRows == kRecords && bareRows == kRecords ? 0 : 1;
  } catch (const std::exception& error) {
    out << "bench_kit_picker failed: " << error.what() << "\n";
    return 1;
  }
}
