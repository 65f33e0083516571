// Record form keystroke benchmark: one key typed until the window has repainted, over 200
// keystrokes x 4 rounds, on a document type of 60 fields (values, surcharge, discount, texts,
// selections, dates) whose value summary follows every key, beside the same 60 fields with
// plain numbers in place of the money fields, so no summary is shown, in the same run against
// the same backend. Prints p50 and p95 of both; the goal is a p95 within one 16 ms frame. Both
// again with the shared shaped text off (Qt's own text path), beside.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/notification_service.h"
#include "services/records/records_gateway.h"
#include "widgets/shaped_text.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kKeystrokes = 200;
constexpr int kRounds = 4;

QJsonObject item(const QString& name, const QString& type, QJsonObject extra = {}) {
  extra.insert(QStringLiteral("name"), name);
  extra.insert(QStringLiteral("type"), type);
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), extra}};
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.at(static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1)));
}

struct Samples {
  std::vector<double> all;
  // Keystrokes that neither show nor hide the summary panel (the field emptied, the first
  // digit typed): those re-lay out the whole form, the others only change the figures.
  std::vector<double> steady;
  double first = 0;  // the first keystroke, which shows the summary in a form that has one
  // The first keystroke in its parts: the key's own handling (the input, the form's model and
  // what follows its signals), the events it left queued, the repaint.
  double firstKey = 0, firstEvents = 0, firstRepaint = 0;
};

// Times each keystroke into the type's first field of `typed` kind in a new record, up to the
// repaint.
Samples measure(qint64 typeId, FieldType typed, supabase::Client* client, const QString& userId) {
  NotificationService notifications;
  RecordEditorArgs args;
  args.recordType = std::make_shared<CustomEntity>();
  args.recordType->id = typeId;
  RecordInstanceScreen screen(args, testing::servicesOver(client, qApp), &notifications, userId);
  screen.resize(1280, 900);
  screen.show();
  while (screen.state()->isLoading() || !screen.state()->typeLoaded())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QTest::qWait(200);
  qint64 valueId = 0;
  for (const CustomField& f : screen.state()->info().fields)
    if (f.type == typed) {
      valueId = f.id;
      break;
    }
  QLineEdit* input = screen.formPanel()->inputFor(valueId);
  if (!input) throw std::runtime_error("no input to type in");
  input->setFocus();
  const QWidget* side = screen.findChild<QWidget*>(QStringLiteral("summarySidePanel"));
  Samples times;
  for (int i = 0; i < kKeystrokes; ++i) {
    const bool shownBefore = side && side->isVisible();
    QElapsedTimer t;
    t.start();
    // Digits in, then back out, so the amount stays in range.
    if ((i / 8) % 2 == 0) QTest::keyClick(input, static_cast<char>('1' + i % 9));
    else QTest::keyClick(input, Qt::Key_Backspace);
    const qint64 keyNs = t.nsecsElapsed();
    QApplication::processEvents();
    const qint64 eventsNs = t.nsecsElapsed();
    screen.repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    times.all.push_back(ms);
    if (i == 0) {
      times.first = ms;
      times.firstKey = keyNs / 1e6;
      times.firstEvents = (eventsNs - keyNs) / 1e6;
      times.firstRepaint = ms - eventsNs / 1e6;
    }
    if (shownBefore == (side && side->isVisible())) times.steady.push_back(ms);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_record_form_keystroke: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench Formulário"));
    RecordsGateway gateway(client.get());

    // The same 60 fields twice: with money fields (the summary follows each key) and with plain
    // numbers in their place (no summary).
    auto layout = [](bool money) {
      const QString valueType = money ? QStringLiteral("valor") : QStringLiteral("numerico");
      QJsonArray many{item(QStringLiteral("Valor"), valueType),
                      item(QStringLiteral("Taxa"), money ? QStringLiteral("taxa") : QStringLiteral("numerico")),
                      item(QStringLiteral("Desconto"), money ? QStringLiteral("desconto") : QStringLiteral("numerico"))};
      const QJsonArray options{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
      for (int i = 0; many.size() < 60; ++i) {
        switch (i % 5) {
          case 0:
            many.append(item(QStringLiteral("Item %1").arg(i), valueType));
            break;
          case 1:
            many.append(item(QStringLiteral("Texto %1").arg(i), QStringLiteral("texto")));
            break;
          case 2:
            many.append(item(QStringLiteral("Escolha %1").arg(i), QStringLiteral("selecao"), {{"options", options}}));
            break;
          case 3:
            many.append(item(QStringLiteral("Data %1").arg(i), QStringLiteral("data")));
            break;
          default:
            many.append(item(QStringLiteral("Hora %1").arg(i), QStringLiteral("hora")));
            break;
        }
      }
      return many;
    };
    EntityTemplateSave save;
    save.workspaceId = workspaceId;
    save.iconName = QStringLiteral("category");
    save.templateType = TemplateType::documento;
    save.entityCategory = EntityCategory::documento;
    save.name = QStringLiteral("Ordem sem valores");
    save.sigla = QStringLiteral("OS");
    save.layoutItems = records_testing::layout(layout(false));
    const qint64 plainType = wait(gateway.saveOrUpdateEntityTemplate(save));
    save.name = QStringLiteral("Ordem completa");
    save.sigla = QStringLiteral("OC");
    save.layoutItems = records_testing::layout(layout(true));
    const qint64 fullType = wait(gateway.saveOrUpdateEntityTemplate(save));

    // Alternate the two forms, and the shared shaped text with Qt's own text path, so all meet
    // the same machine load.
    struct Figures {
      std::vector<double> plain, full, fullSteady, plainFirst, fullFirst;
      std::vector<double> firstKey, firstEvents, firstRepaint;  // both forms' first keystrokes
    };
    Figures shaped, qtText;
    // Which goes first changes every round: the first form of the process also pays for the
    // first use of its fonts.
    for (int round = 0; round < kRounds; ++round) {
      for (const bool qt : {round % 2 == 1, round % 2 == 0}) {
        widgets::setShapedTextEnabled(!qt);
        Figures& f = qt ? qtText : shaped;
        const Samples p = measure(plainType, FieldType::numerico, client.get(), userId);
        f.plain.insert(f.plain.end(), p.all.begin(), p.all.end());
        f.plainFirst.push_back(p.first);
        f.firstKey.push_back(p.firstKey);
        f.firstEvents.push_back(p.firstEvents);
        f.firstRepaint.push_back(p.firstRepaint);
        const Samples s = measure(fullType, FieldType::valor, client.get(), userId);
        f.fullFirst.push_back(s.first);
        f.firstKey.push_back(s.firstKey);
        f.firstEvents.push_back(s.firstEvents);
        f.firstRepaint.push_back(s.firstRepaint);
        f.full.insert(f.full.end(), s.all.begin(), s.all.end());
        f.fullSteady.insert(f.fullSteady.end(), s.steady.begin(), s.steady.end());
      }
    }
    widgets::setShapedTextEnabled(true);
    const auto& [plain, full, fullSteady, plainFirst, fullFirst, firstKey, firstEvents, firstRepaint] = shaped;
    out << QStringLiteral("record form keystroke, 60 fields, %1 keystrokes x %2 rounds (shared machine)\n")
               .arg(kKeystrokes)
               .arg(kRounds);
    out << QStringLiteral("  without summary (number field) : p50 %1 ms, p95 %2 ms\n")
               .arg(bench::median(plain), 0, 'f', 2)
               .arg(p95(plain), 0, 'f', 2);
    out << QStringLiteral("  with summary (value field)     : p50 %1 ms, p95 %2 ms (goal: p95 <= 16 ms)\n")
               .arg(bench::median(full), 0, 'f', 2)
               .arg(p95(full), 0, 'f', 2);
    out << QStringLiteral("  p95 over the form without it   : +%1 ms\n").arg(p95(full) - p95(plain), 0, 'f', 2);
    out << QStringLiteral("  with summary, panel neither shown nor hidden by the key (%1 of %2): p50 %3 ms, p95 %4 ms\n")
               .arg(fullSteady.size())
               .arg(full.size())
               .arg(bench::median(fullSteady), 0, 'f', 2)
               .arg(p95(fullSteady), 0, 'f', 2);
    // The first show of the summary builds its panel and lays the form out beside it once.
    out << QStringLiteral("  first keystroke, showing the summary: %1 ms (the form without it: %2 ms), median of %3\n")
               .arg(bench::median(fullFirst), 0, 'f', 2)
               .arg(bench::median(plainFirst), 0, 'f', 2)
               .arg(fullFirst.size());
    out << QStringLiteral("    its parts, both forms: the key's own handling %1 ms, the events it queued %2 ms, the repaint %3 ms\n")
               .arg(bench::median(firstKey), 0, 'f', 2)
               .arg(bench::median(firstEvents), 0, 'f', 2)
               .arg(bench::median(firstRepaint), 0, 'f', 2);
    // The same keystrokes with the shared shaped text off: Qt's own text path throughout.
    out << QStringLiteral("  shaped text off (Qt's text), without summary: p50 %1 ms, p95 %2 ms\n")
               .arg(bench::median(qtText.plain), 0, 'f', 2)
               .arg(p95(qtText.plain), 0, 'f', 2);
    out << QStringLiteral("  shaped text off (Qt's text), with summary   : p50 %1 ms, p95 %2 ms\n")
               .arg(bench::median(qtText.full), 0, 'f', 2)
               .arg(p95(qtText.full), 0, 'f', 2);
    out << QStringLiteral("  shaped text off, first keystroke showing the summary: %1 ms (without it: %2 ms)\n")
               .arg(bench::median(qtText.fullFirst), 0, 'f', 2)
               .arg(bench::median(qtText.plainFirst), 0, 'f', 2);
    return 0;
  } catch (const std::exception& ex) {
    out << "bench_record_form_keystroke failed: " << ex.what() << "\n";
    return 1;
  }
}
