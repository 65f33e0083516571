// Financial report PDF benchmark: FinancialReportPdfService::writePdf of a ledger that fills
// about 100 pages with every section on (summaries by document type and by value composition,
// the transaction detail and the composition notes), beside a bare QPdfWriter loop that paints
// the same texts in the same faces and sizes, one drawText each, on the same number of pages,
// with the same header and footer texts: the floor of any report of that text. Both measured
// in this run, warm (the first run of each is timed apart). The machine is shared: medians,
// and the ratio is the figure to read.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "services/finance/financial_report.h"
#include "services/finance/financial_report_pdf_service.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/text_box.h"
#include "theme/assets.h"
#include "utils/money.h"

using namespace brivanta;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTargetPages = 100;
constexpr int kRuns = 7;

report::ReportConfig config() {
  report::ReportConfig c;
  c.companyName = u"Oficina Silva & Filhos"_s;
  c.periodStart = QDate(2025, 1, 1);
  c.periodEnd = QDate(2025, 12, 31);
  c.summaryByDocumentType = true;
  c.summaryByBreakdown = true;
  c.breakdownPerTransaction = true;
  c.includePreviousBalance = true;
  return c;
}

// `count` transactions of the year, 30 document types and 12 composition labels, so that
// every summary table runs past one table of 26 rows; a few dated before the period.
QList<TransactionRow> ledger(int count) {
  static const QStringList parts{u"Serviço"_s,     u"Material"_s, u"Deslocamento"_s,      u"Mão de obra"_s,
                                 u"Peças"_s,       u"Frete"_s,    u"Instalação"_s,        u"Garantia"_s,
                                 u"Consultoria"_s, u"Taxa"_s,     u"Desconto → ajuste"_s, u"Outros custos"_s};
  QList<TransactionRow> out;
  for (int i = 0; i < count; ++i) {
    TransactionRow t;
    t.id = i + 1;
    t.type = i % 7 == 6   ? TransactionType::transferencia
             : i % 3 == 0 ? TransactionType::saida
                          : TransactionType::entrada;
    t.amountCents = 1000 + (i * 7919) % 500000;
    t.dueDate = QDate(2025, 1, 1).addDays(i % 365);
    if (i % 50 == 0) t.dueDate = QDate(2024, 12, 1).addDays(i % 28);
    t.releaseDate = t.dueDate;
    t.isPaid = i % 4 != 0;
    if (t.isPaid && i % 5 != 0) t.paymentDate = t.dueDate.addDays(2);
    t.clientName = u"Cliente %1 da Silva Pereira"_s.arg(i % 240);
    t.description = u"Atendimento %1 — revisão completa e troca de peças"_s.arg(i);
    t.documentType = u"Documento tipo %1"_s.arg(i % 30);
    t.documentNumber = QString::number(1000 + i);
    if (i % 6 == 0) t.installmentInfo = u"%1/6"_s.arg(i % 6 + 1);
    Breakdown b;
    for (int k = 0; k < 3; ++k) b.append({parts[(i + k * 5) % parts.size()], t.amountCents / 3});
    t.fieldBreakdown = b;
    out << t;
  }
  return out;
}

QString day(const QDate& d) { return d.toString(u"dd/MM/yyyy"_s); }

struct Text {
  QString text;
  qreal sizePt;
  bool bold;
};

// The texts the report prints, in reading order, with their faces: the cells of each
// transaction row and its composition note, and the rows of the summary tables.
QList<Text> reportTexts(const QList<TransactionRow>& all, const report::ReportConfig& c) {
  const QList<TransactionRow> kept = report::filter(all, c);
  QList<Text> out;
  auto groupRows = [&out](const report::SplitGroups& g) {
    for (const auto* side : {&g.income, &g.expense})
      for (const auto& [label, cents] : *side)
        out << Text{label, 8, false} << Text{money::formatMoney(cents), 8, false} << Text{u"12.5%"_s, 8, false};
  };
  groupRows(report::groupByDocumentType(kept));
  groupRows(report::groupByBreakdown(kept));
  for (const TransactionRow& t : kept) {
    out << Text{t.isPaid && t.paymentDate ? u"Pago:"_s : u"Venc.:"_s, 6.5, false}
        << Text{day(t.effectiveDate()), 7.5, true} << Text{*t.clientName, 8, true} << Text{*t.description, 7, false}
        << Text{*t.documentType + u" Nr."_s + *t.documentNumber, 7.5, false} << Text{u"Entrada"_s, 7.5, false}
        << Text{money::formatMoney(t.amountCents), 8, false} << Text{t.isPaid ? u"Pago"_s : u"Pend."_s, 8, true};
  }
  for (const TransactionRow& t : kept) {
    out << Text{*t.clientName + u" | Nr."_s + *t.documentNumber + u" | "_s + day(t.effectiveDate()), 8, true}
        << Text{money::formatMoney(t.amountCents), 8, true};
    for (const BreakdownEntry& e : *t.fieldBreakdown)
      out << Text{e.first, 8, false} << Text{money::formatMoney(e.second), 8, false};
  }
  return out;
}

// The floor: the same texts, one drawText each, spread over `pages` A4 pages under the same
// header and footer texts; no layout, no tables, no boxes.
QByteArray bareLoop(const QList<Text>& texts, int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(96);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  const int perPage = (int(texts.size()) + pages - 1) / pages;
  const QFont company = pdf::documentFont(12 / 0.75, true), caption = pdf::documentFont(8 / 0.75, false);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.setFont(company);
    painter.drawText(QPointF(48, 50), u"Oficina Silva & Filhos"_s);
    painter.setFont(caption);
    painter.drawText(QPointF(48, 66), u"Relatorio Financeiro"_s);
    painter.drawText(QPointF(48, 1080), u"Gerado em 16/12/2026"_s);
    painter.drawText(QPointF(600, 1080), u"Página %1 de %2"_s.arg(page + 1).arg(pages));
    for (int i = page * perPage; i < qMin(int(texts.size()), (page + 1) * perPage); ++i) {
      const Text& t = texts[i];
      painter.setFont(pdf::documentFont(t.sizePt / 0.75, t.bold));
      painter.drawText(QPointF(48 + (i % 4) * 170, 90 + (i - page * perPage) / 4 * 14), t.text);
    }
  }
  painter.end();
  return bytes;
}

int pagesOf(const QList<TransactionRow>& all, const report::ReportConfig& c) {
  int pages = 0;
  FinancialReportPdfService::writePdf(all, c, std::nullopt, QDate(2026, 12, 16), &pages);
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTextStream out(stdout);
  theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  const report::ReportConfig c = config();
  const QDate today(2026, 12, 16);

  // The first report of the process, timed apart (fonts, engines and caches load on it).
  QElapsedTimer timer;
  // About 680 transactions fill 100 pages; the loop below corrects the count if layouts change.
  QList<TransactionRow> all = ledger(680);
  timer.start();
  int pages = 0;
  FinancialReportPdfService::writePdf(all, c, std::nullopt, today, &pages);
  const double cold = timer.nsecsElapsed() / 1e6;
  const int firstPages = pages;
  // Scale the ledger until the report fills about 100 pages.
  for (int step = 0; step < 4 && qAbs(pages - kTargetPages) > 2; ++step) {
    all = ledger(qMax(1, int(all.size() * double(kTargetPages) / qMax(1, pages))));
    pages = pagesOf(all, c);
  }
  const QList<Text> texts = reportTexts(all, c);
  timer.restart();
  const QByteArray bareFirst = bareLoop(texts, pages);
  const double bareCold = timer.nsecsElapsed() / 1e6;

  std::vector<double> ours, bare;
  qsizetype size = 0;
  for (int i = 0; i < kRuns; ++i) {
    timer.restart();
    size = FinancialReportPdfService::writePdf(all, c, std::nullopt, today).size();
    ours.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    bareLoop(texts, pages);
    bare.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double ourMedian = bench::median(ours), bareMedian = bench::median(bare);
  out << "bench_report_pdf: " << all.size() << " transactions, every section on; " << pages << " pages, " << size / 1024
      << " KiB (bare loop " << bareFirst.size() / 1024 << " KiB, " << texts.size() << " texts)\n";
  out << QString(
             "  financial report   first %1 ms (%2 pages, first of the process), warm median of %3: "
             "%4 ms (goal: under 500 ms)\n")
             .arg(cold, 0, 'f', 1)
             .arg(firstPages)
             .arg(kRuns)
             .arg(ourMedian, 0, 'f', 1);
  out << QString("  bare QPdfWriter loop first %1 ms, warm median of %2: %3 ms\n")
             .arg(bareCold, 0, 'f', 1)
             .arg(kRuns)
             .arg(bareMedian, 0, 'f', 1);
  out << QString("  ratio %1x (goal: at most 2x)\n").arg(ourMedian / bareMedian, 0, 'f', 2);
  return 0;
}
