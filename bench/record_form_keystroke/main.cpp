// Record form keystroke benchmark: one key typed into a `valor` input until the window has
// repainted, over 200 keystrokes, on a document type of 60 fields (values, surcharge,
// discount, texts, selections, dates) beside a type holding only that value field, in the same
// run against the same backend. Prints median and p95 of both and the ratio of the medians.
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

#include "bench_stats.h"
#include "records_backend.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/notification_service.h"
#include "services/supabase_service.h"

using namespace brivanta;
using namespace records_testing;

namespace {

constexpr int kKeystrokes = 200;

QJsonObject item(const QString& name, const QString& type, QJsonObject extra = {}) {
  extra.insert(QStringLiteral("name"), name);
  extra.insert(QStringLiteral("type"), type);
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), extra}};
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.at(static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1)));
}

// Times each keystroke into the type's first value field of a new record, up to the repaint.
std::vector<double> measure(qint64 typeId, supabase::Client* client, const QString& userId) {
  NotificationService notifications;
  RecordEditorArgs args;
  args.recordType = std::make_shared<CustomEntity>();
  args.recordType->id = typeId;
  RecordInstanceScreen screen(args, client, &notifications, userId);
  screen.resize(1280, 900);
  screen.show();
  while (screen.state()->isLoading() || !screen.state()->typeLoaded())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QTest::qWait(200);
  qint64 valueId = 0;
  for (const CustomField& f : screen.state()->info().fields)
    if (f.type == FieldType::valor) {
      valueId = f.id;
      break;
    }
  QLineEdit* input = screen.formPanel()->inputFor(valueId);
  if (!input) throw std::runtime_error("no value input");
  input->setFocus();
  std::vector<double> times;
  for (int i = 0; i < kKeystrokes; ++i) {
    QElapsedTimer t;
    t.start();
    // Digits in, then back out, so the amount stays in range.
    if ((i / 8) % 2 == 0) QTest::keyClick(input, static_cast<char>('1' + i % 9));
    else QTest::keyClick(input, Qt::Key_Backspace);
    QApplication::processEvents();
    screen.repaint();
    times.push_back(t.nsecsElapsed() / 1e6);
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
    SupabaseService gateway(client.get());

    EntityTemplateSave save;
    save.workspaceId = workspaceId;
    save.name = QStringLiteral("Orçamento");
    save.iconName = QStringLiteral("category");
    save.templateType = QStringLiteral("documento");
    save.entityCategory = QStringLiteral("documento");
    save.sigla = QStringLiteral("OR");
    save.layoutItems = QJsonArray{item(QStringLiteral("Valor"), QStringLiteral("valor"))};
    const qint64 emptyType = wait(gateway.saveOrUpdateEntityTemplate(save));

    QJsonArray many{item(QStringLiteral("Valor"), QStringLiteral("valor")),
                    item(QStringLiteral("Taxa"), QStringLiteral("taxa")),
                    item(QStringLiteral("Desconto"), QStringLiteral("desconto"))};
    const QJsonArray options{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; many.size() < 60; ++i) {
      switch (i % 5) {
        case 0:
          many.append(item(QStringLiteral("Item %1").arg(i), QStringLiteral("valor")));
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
    save.name = QStringLiteral("Ordem completa");
    save.sigla = QStringLiteral("OC");
    save.layoutItems = many;
    const qint64 fullType = wait(gateway.saveOrUpdateEntityTemplate(save));

    // Alternate the two forms so both meet the same machine load.
    std::vector<double> empty, full;
    for (int round = 0; round < 2; ++round) {
      for (double v : measure(emptyType, client.get(), userId)) empty.push_back(v);
      for (double v : measure(fullType, client.get(), userId)) full.push_back(v);
    }
    const double e = bench::median(empty), f = bench::median(full);
    out << QStringLiteral("record form keystroke in a value field, %1 keystrokes x 2 rounds (shared machine)\n")
               .arg(kKeystrokes);
    out << QStringLiteral("  one value field : median %1 ms, p95 %2 ms\n").arg(e, 0, 'f', 2).arg(p95(empty), 0, 'f', 2);
    out << QStringLiteral("  60 fields       : median %1 ms, p95 %2 ms\n").arg(f, 0, 'f', 2).arg(p95(full), 0, 'f', 2);
    out << QStringLiteral("  ratio           : %1x (goal <= 2x)\n").arg(f / e, 0, 'f', 2);
    return 0;
  } catch (const std::exception& ex) {
    out << "bench_record_form_keystroke failed: " << ex.what() << "\n";
    return 1;
  }
}
