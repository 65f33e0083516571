// Document PDF benchmark: PdfGeneratorService::generateDocumentPdf of a document with a client,
// 10 fields and 200 item lines (related records handed in, so no backend is asked), beside a
// bare QPdfWriter loop that draws the same 200 lines of text on the same number of pages, both
// measured in this run. Prints the median of 20 warm runs of each, and the first export of a
// process: each first is timed in a fresh process of its own (this program started again with
// --first), with nothing done before it, not even the warm-up the studio starts when it opens,
// so it is the export a user who asks at once waits for; three processes each for ours and the
// bare loop. The pages of memory each export faults in are printed too (a first large document
// grows the heap that warm ones reuse). The machine is shared: medians, and the ratios are the
// figures to read. With --write FILE it only writes the document, as the application would.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "bench_stats.h"
#include "pdf_fixtures.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_format.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/text_box.h"
#include "task_wait.h"
#include "theme/app_fonts.h"
#include "theme/assets.h"
#include "utils/money.h"

using namespace brivanta;
using namespace pdf_fixtures;

namespace {

constexpr int kLines = 200;
constexpr int kRuns = 20;
constexpr int kFirstProcesses = 3;

struct Bench {
  EntityInstanceRow client;
  EntityInstanceRow doc;
  QList<EntityInstanceRow> known;
  QStringList lineTexts;
  PdfSettingsRow settings;
  CompanyProfile profile;
};

Bench makeBench() {
  Bench b;
  const CustomEntityRow clients =
      type(2, "Clientes",
           {field(1, "Nome", FieldType::texto, true), field(2, "Telefone", FieldType::telefone),
            field(3, "Cidade", FieldType::texto)});
  b.client = record(500, clients, {{1, "Maria da Silva"}, {2, "(81) 99999-0000"}, {3, "Recife"}});
  const CustomEntityRow products = type(3, "Produtos", {field(1, "Produto", FieldType::texto, true)});
  QList<CustomFieldRow> fields{field(10, "Cliente", FieldType::relacionamento, false, "unica")};
  QHash<qint64, QString> values{{10, "500"}};
  for (int i = 0; i < 10; ++i) {
    fields << field(11 + i, QString("Campo %1").arg(i + 1), FieldType::texto);
    values.insert(11 + i, QString("Valor do campo %1 com algum texto para ocupar a linha").arg(i + 1));
  }
  fields << field(30, "Mão de obra", FieldType::valor) << multiple(31, "Itens");
  values.insert(30, "1500");
  QList<std::tuple<qint64, double, double>> lines;
  for (int i = 1; i <= kLines; ++i) {
    EntityInstanceRow item = record(1000 + i, products, {{1, QString("Produto %1").arg(i, 3, 10, QChar('0'))}});
    item.unit = "Unidade (un)";
    b.known << item;
    const double price = 10 + i * 0.5;
    const double quantity = i % 4 + 1;
    lines.append({1000 + i, price, quantity});
    b.lineTexts << QString("Produto %1   %2   %3 un   %4")
                       .arg(i, 3, 10, QChar('0'))
                       .arg(money::formatMoney(money::toCents(price)))
                       .arg(quantity)
                       .arg(money::formatMoney(money::toCents(price * quantity)));
  }
  b.doc = record(77, type(1, "Orçamento", fields), values, {items(31, lines)});
  b.doc.documentNumber = 1234;
  b.settings.visibleClientFieldIds = {1, 2, 3};
  b.profile.companyName = "Oficina Silva & Filhos";
  b.profile.city = "Recife";
  b.profile.state = "PE";
  return b;
}

QByteArray generate(const Bench& b) {
  PdfGeneratorService service;
  service.setKnownRecords(b.known);
  return testing::wait(service.generateDocumentPdf(b.client, 10, b.profile, b.doc, std::nullopt, {},
                                                   b.client.customEntity->customFields, b.settings, nullptr, {}));
}

// The floor: the same lines drawn one by one on as many pages, no layout at all.
QByteArray bareLoop(const QStringList& lines, int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(96);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  painter.setFont(pdf::documentFont(12, false));
  const int perPage = (int(lines.size()) + pages - 1) / pages;
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % perPage == 0) writer.newPage();
    painter.drawText(QPointF(40, 60 + (i % perPage) * 24), lines[i]);
  }
  painter.end();
  return bytes;
}

// Pages the process has faulted in so far: fresh memory touched for the first time.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs this program again to time one first export in a fresh process; its figures, or
// nothing when the child failed.
std::optional<std::pair<double, long>> firstInFreshProcess(const QString& what, int pages) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first"), what, QString::number(pages)});
  if (!child.waitForFinished(120000) || child.exitCode() != 0) return std::nullopt;
  const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char(' '));
  if (parts.size() != 2) return std::nullopt;
  return std::make_pair(parts[0].toDouble(), parts[1].trimmed().toLong());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTextStream out(stdout);
  theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  const Bench b = makeBench();

  QElapsedTimer timer;
  // --write FILE: the document as the application writes it (its fonts registered at start-up
  // first), into FILE, to compare how it renders across changes.
  if (argc == 3 && QByteArray(argv[1]) == "--write") {
    theme::registerApplicationFonts(theme::assetsRoot());
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(generate(b)) <= 0) return 1;
    return 0;
  }
  // A child: one first export, nothing before it; prints its milliseconds and faulted pages.
  if (argc == 4 && QByteArray(argv[1]) == "--first") {
    const QByteArray what = argv[2];
    const int pages = QByteArray(argv[3]).toInt();
    const long faults = minorFaults();
    timer.start();
    if (what == "ours") generate(b);
    else bareLoop(b.lineTexts, pages);
    out << QString::number(timer.nsecsElapsed() / 1e6, 'f', 2) << ' ' << (minorFaults() - faults);
    return 0;
  }

  const QByteArray first = generate(b);
  PdfGeneratorService counter;
  counter.setKnownRecords(b.known);
  int pages = 0;
  {
    pdf::DocumentInput input{b.client, 10, b.profile, b.doc, {}, b.client.customEntity->customFields, b.settings, {}};
    counter.writePdf(input, std::nullopt, &pages);
  }
  bareLoop(b.lineTexts, pages);

  std::vector<double> ours, bare, warmFaults;
  for (int i = 0; i < kRuns; ++i) {
    const long faults = minorFaults();
    timer.restart();
    generate(b);
    ours.push_back(timer.nsecsElapsed() / 1e6);
    warmFaults.push_back(double(minorFaults() - faults));
    timer.restart();
    bareLoop(b.lineTexts, pages);
    bare.push_back(timer.nsecsElapsed() / 1e6);
  }

  // The warm-up the studio runs when it opens, timed in this (already warm) process only to
  // show what it costs when it has nothing left to load.
  timer.restart();
  pdf::warmDocumentEngines();
  const double warmUpWarm = timer.nsecsElapsed() / 1e6;

  std::vector<double> oursFirst, bareFirst, firstFaults;
  for (int i = 0; i < kFirstProcesses; ++i) {
    const auto o = firstInFreshProcess(QStringLiteral("ours"), pages);
    const auto p = firstInFreshProcess(QStringLiteral("bare"), pages);
    if (!o || !p) {
      out << "bench_pdf_document: a first-export process failed\n";
      return 1;
    }
    oursFirst.push_back(o->first);
    firstFaults.push_back(double(o->second));
    bareFirst.push_back(p->first);
  }

  const double ourMedian = bench::median(ours), bareMedian = bench::median(bare);
  const double ourFirst = bench::median(oursFirst), bareCold = bench::median(bareFirst);
  auto list = [](const std::vector<double>& v) {
    QStringList parts;
    for (double x : v) parts << QString::number(x, 'f', 1);
    return parts.join(QStringLiteral(", "));
  };
  out << "bench_pdf_document: " << kLines << " item lines, 10 fields, a client; " << pages << " pages, "
      << first.size() / 1024 << " KiB\n";
  out << QString("  generateDocumentPdf  first export of a fresh process (no warm-up before it): median %1 ms (%2)\n")
             .arg(ourFirst, 0, 'f', 1)
             .arg(list(oursFirst));
  out << QString("  generateDocumentPdf  warm median of %1: %2 ms; first/warm %3x (goal: at most 2x)\n")
             .arg(kRuns)
             .arg(ourMedian, 0, 'f', 1)
             .arg(ourFirst / ourMedian, 0, 'f', 2);
  out << QString("  pages of memory faulted in: first export %1, warm median %2\n")
             .arg(bench::median(firstFaults), 0, 'f', 0)
             .arg(bench::median(warmFaults), 0, 'f', 0);
  out << QString("  bare QPdfWriter loop first of a fresh process: median %1 ms (%2); warm median of %3: %4 ms\n")
             .arg(bareCold, 0, 'f', 1)
             .arg(list(bareFirst))
             .arg(kRuns)
             .arg(bareMedian, 0, 'f', 1);
  out << QString("  first export against the bare loop's first: %1x\n").arg(ourFirst / bareCold, 0, 'f', 2);
  out << QString("  warm ratio %1x (goal: at most 3x)\n").arg(ourMedian / bareMedian, 0, 'f', 2);
  out << QString("  (the studio's warm-up, once everything is loaded: %1 ms)\n").arg(warmUpWarm, 0, 'f', 1);
  return 0;
}
