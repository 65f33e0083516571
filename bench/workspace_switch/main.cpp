// Workspace switch benchmark: a tap on a workspace in the switcher until the side menu has
// been painted with that workspace's record types (300 types with 10 fields and 3 tags each),
// beside the very reads that switch sent (recorded as it ran, whatever a cache spared it),
// replayed bare through a plain QNetworkAccessManager in the same run: all at once (the floor)
// and one after another. The wait for the menu wakes on each event, never on a fixed sleep, so
// the clock holds only the switch. Medians of 20 rounds on a shared machine.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "bench_stats.h"
#include "records_backend.h"
#include "request_replay.h"
#include "screens/main_layout.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/records/records_gateway.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kTypes = 300;
constexpr int kFields = 10;
constexpr int kTags = 3;
constexpr int kRounds = 20;

QJsonArray seedTypes(supabase::Client& client, const QString& ws) {
  static const char* kCategories[] = {"contato", "catalogo", "geral", "documento"};
  QJsonArray types;
  for (int t = 0; t < kTypes; ++t) {
    const QString category = QString::fromLatin1(kCategories[t % 4]);
    const bool document = category == QLatin1String("documento");
    types.append(QJsonObject{{"workspace_id", ws},
                             {"name", QStringLiteral("Tipo %1").arg(t, 3, 10, QLatin1Char('0'))},
                             {"template_type", document ? "documento" : "entidade"},
                             {"entity_category", document ? QJsonValue() : QJsonValue(category)},
                             {"icon_name", "category"}});
  }
  const QJsonArray made = insertInPages(client, QStringLiteral("custom_entities"), types);
  QJsonArray fields, tags;
  for (const QJsonValue& row : made) {
    const qint64 id = row[QStringLiteral("id")].toInteger();
    for (int f = 0; f < kFields; ++f)
      fields.append(QJsonObject{{"entity_id", id}, {"workspace_id", ws}, {"name", QStringLiteral("Campo %1").arg(f)}});
    for (int g = 0; g < kTags; ++g)
      tags.append(QJsonObject{{"entity_id", id}, {"workspace_id", ws}, {"name", QStringLiteral("Etiqueta %1").arg(g)}});
  }
  insertInPages(client, QStringLiteral("custom_fields"), fields);
  insertInPages(client, QStringLiteral("tags"), tags);
  return made;
}

// Runs the event loop until `done` holds, checking after every batch of events: a polling
// wait would add its sleep to the time measured.
template <typename F>
bool waitFor(F done, int timeoutMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;  // wakes the loop so the time-out is seen even when nothing else happens
  tick.start(100);
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
    out << "bench_workspace_switch: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString small = createWorkspace(*client, userId, QStringLiteral("Pequeno"));
    const QString large = createWorkspace(*client, userId, QStringLiteral("Grande"));
    seedTypes(*client, large);

    QWidget root;
    auto* box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto* services = new AppServices(&root);
    services->setBackend(client.get(), nullptr);
    services->attachTo(&root);
    auto* navigator = new widgets::Navigator(&root);
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(client.get());
    const QString prefs = QDir::temp().filePath(QStringLiteral("bench_workspace_switch_%1.ini").arg(userId));
    auto* layout = new screens::MainLayout({}, &RealtimeSyncService::instance(), prefs);
    navigator->push(layout);
    root.resize(1280, 800);
    root.show();
    screens::MainLayoutState* state = layout->state();
    screens::SideMenu* menu = layout->menu();
    if (!waitFor([&] { return state->workspace()->memberships().size() == 2 && state->recordTypes()->menuListsVersion() > 0; }))
      throw std::runtime_error("the layout did not load");

    auto typesShown = [&] {
      int entries = 0;
      for (screens::MenuSection* s : menu->sections())
        if (s->title() != QLatin1String("Financeiro") && s->title() != QLatin1String("Ferramentas"))
          entries += int(s->entries().size());
      return entries;
    };
    auto tapWorkspace = [&](const QString& id) {
      layout->showWorkspaceSwitcher();
      widgets::AppDialog* dialog = root.findChild<widgets::AppDialog*>(QStringLiteral("WorkspaceSwitcher"));
      for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("workspaceRow"))) {
        if (row->property("workspaceId").toString() != id) continue;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return timer;
      }
      throw std::runtime_error("no switcher row for the workspace");
    };

    bench::RequestRecorder recorder(client->network());
    QNetworkAccessManager bare;
    std::vector<double> switchMs, togetherMs, inTurnMs;
    int requests = 0, writes = 0;
    qsizetype reads = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Back on the small workspace, unmeasured.
      tapWorkspace(small);
      if (!waitFor([&] { return state->workspace()->workspaceId() == small && typesShown() < kTypes; }))
        throw std::runtime_error("the switch back did not finish");
      QTest::qWait(50);

      recorder.start();
      QElapsedTimer timer = tapWorkspace(large);
      if (!waitFor([&] { return state->workspace()->workspaceId() == large && typesShown() == kTypes; }))
        throw std::runtime_error("the switch did not finish");
      menu->repaint();
      switchMs.push_back(timer.nsecsElapsed() / 1e6);
      // The reads answered by the time the menu was painted: those the switch waited for.
      recorder.stop();
      QTest::qWait(200);  // reads for what shows later end here, unrecorded
      requests = recorder.count();
      writes = recorder.writes();
      reads = recorder.reads().size();

      // Which replay goes first changes every round, so both meet the same machine load.
      if (round % 2) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
      inTurnMs.push_back(bench::replayReads(bare, recorder.reads(), false).ms);
      if (round % 2 == 0) togetherMs.push_back(bench::replayReads(bare, recorder.reads(), true).ms);
    }
    const double together = bench::median(togetherMs), inTurn = bench::median(inTurnMs);
    const double measured = bench::median(switchMs);
    out << QStringLiteral("workspace_switch: %1 types x %2 fields x %3 tags, median of %4 rounds (shared machine)\n")
               .arg(kTypes)
               .arg(kFields)
               .arg(kTags)
               .arg(kRounds);
    out << QStringLiteral("  the switch sent %1 requests before the menu was painted: %2 GET reads, %3 others (POST, not replayed)\n")
               .arg(requests)
               .arg(reads)
               .arg(writes);
    out << QStringLiteral("  those reads replayed bare, all at once (baseline)              %1 ms\n").arg(together, 8, 'f', 1);
    out << QStringLiteral("  those reads replayed bare, one after another                   %1 ms\n").arg(inTurn, 8, 'f', 1);
    out << QStringLiteral("  switcher tap to menu painted                                   %1 ms  %2x (goal 1.3x)\n")
               .arg(measured, 8, 'f', 1)
               .arg(together > 0 ? measured / together : 0.0, 0, 'f', 2);
    QFile::remove(prefs);
  } catch (const std::exception& error) {
    out << "bench_workspace_switch failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
