/*
 * Lays out the report by document field as an A4 PDF. Generating it fetches the company logo,
 * builds the bytes and hands them on to be saved or opened. The body is a flat list of elements,
 * each a fixed height with a function that paints it later, and the page writer receives this list
 * together with a header and a footer painter. Every height is added up from the same text boxes
 * and gaps that the painting uses, so a spacing changed in one place must be changed in the other.
 */
#include "services/finance/field_report_pdf_service.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "services/backend/app_error.h"
#include "services/finance/financial_report.h"
#include "services/pdf/pdf_file_output.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/report_flow.h"
#include "utils/money.h"
#include "utils/image_upload.h"

namespace brivanta {

using namespace Qt::StringLiterals;
using pdf::TextBox;
using pdf::flow::Cell;
using pdf::flow::Element;
using pdf::flow::fillRounded;
using pdf::flow::kContentWidth;
using pdf::flow::pt;
using pdf::flow::Row;
using pdf::flow::spacer;
using pdf::flow::text;
using report::ReportGroup;

namespace {

namespace colour = pdf::flow::palette;

using pdf::flow::day;
using pdf::flow::money;
// A balance of zero counts as positive and comes out green.
QColor signColour(qint64 v) { return v >= 0 ? colour::green : colour::red; }
QString entries(int n) { return QString::number(n) + (n == 1 ? u" lançamento"_s : u" lançamentos"_s); }

// Caption above an amount.
struct Stat {
  TextBox caption;
  TextBox amount;
  // Must match paint, which starts the amount right where the caption ends.
  qreal height() const { return caption.height() + amount.height(); }
  void paint(QPainter& p, QPointF at) const {
    caption.draw(p, at);
    amount.draw(p, at + QPointF(0, caption.height()));
  }
};

// Builds income, expense and balance cells of equal width. Callers take the height of the first
// cell for the whole row, so the three need to fill the same number of lines.
QList<Stat> stats(qint64 income, qint64 expense, qreal width, qreal captionSize, qreal amountSize) {
  const qint64 balance = income - expense;
  auto stat = [&](const QString& label, qint64 v, const QColor& c, bool bold) {
    return Stat{text(label, captionSize, false, colour::grey, width), text(money(v), amountSize, bold, c, width)};
  };
  return {stat(u"Entrada"_s, income, colour::green, false), stat(u"Saída"_s, expense, colour::red, false),
          stat(u"Saldo"_s, balance, signColour(balance), true)};
}

Element summary(const FieldReportDocument& d) {
  const qreal inner = kContentWidth - pt(24);
  const TextBox heading = text(u"Resumo Geral"_s, 11, true, colour::navy, inner * 0.5);
  const TextBox counts =
      text(QString::number(d.result.groups.size()) + u" grupos · "_s + entries(d.result.transactionCount), 8, false,
           colour::grey, inner * 0.5, Qt::AlignRight);
  // Three cells and two gaps of 20 points fill the inner width: at 500 points a cell is (500 - 40)
  // / 3 = 153.3 wide, the third starts at 346.7 and ends at 500.
  const qreal cellW = (inner - 2 * pt(20)) / 3;
  const QList<Stat> cells = stats(d.result.totalEntrada, d.result.totalSaida, cellW, 8, 11);
  std::optional<TextBox> note;
  // The note is needed only when some document gave more than one key, because the group totals
  // can then add up to more than the summary.
  if (d.result.hasMultiItems)
    note = text(
        u"* Documentos com múltiplos itens aparecem em mais de um grupo. O resumo acima conta cada transação uma "
        u"única vez."_s,
        7, false, colour::grey, inner);
  // Adds up what the painter below uses: 12 points of padding above and below, the taller heading
  // text, a gap of 8, the cells and, with a note, a further 6 plus its height.
  const qreal h = pt(12) * 2 + qMax(heading.height(), counts.height()) + pt(8) + cells[0].height() +
                  (note ? pt(6) + note->height() : 0);
  // Everything is captured by copy because the painter runs after this function has returned and
  // its locals are gone.
  return Element{h, [=](QPainter& p, QPointF at) {
                   fillRounded(p, QRectF(at, QSizeF(kContentWidth, h)), colour::light, 6, colour::rule);
                   const QPointF in = at + QPointF(pt(12), pt(12));
                   heading.draw(p, in);
                   // The box is half the inner width and aligned right, so shifting it by the
                   // remainder puts its text against the right padding.
                   counts.draw(p, in + QPointF(inner - counts.width(), 0));
                   const qreal y = in.y() + qMax(heading.height(), counts.height()) + pt(8);
                   for (int i = 0; i < cells.size(); ++i) cells[i].paint(p, QPointF(in.x() + i * (cellW + pt(20)), y));
                   if (note) note->draw(p, QPointF(in.x(), y + cells[0].height() + pt(6)));
                 }};
}

// Returns the group as a run of separate elements (title bar, linked values, totals, tables,
// closing rule), because one element has a single height and would hold the whole group in one
// piece. The painters outlive this call and therefore copy what they capture.
QList<Element> groupBlock(const ReportGroup& g, int number, bool withTransactions) {
  QList<Element> out;
  const qreal inner = kContentWidth - pt(20);
  // Title bar.
  const TextBox numberText = text(QString::number(number), 7, true, colour::navy, pt(18), Qt::AlignHCenter);
  const TextBox count = text(entries(g.count()), 7, false, Qt::white, inner * 0.25, Qt::AlignRight);
  // The label gets the width that is left: the inner width less 26 points for the number (a circle
  // of 18 and a gap of 8), less the count and another gap of 8. Without this a long label would
  // run into the count.
  const TextBox label =
      text(report::pdfSafe(g.label), 9, true, Qt::white, inner - pt(26) - count.width() - pt(8), Qt::AlignLeft, 1);
  const qreal barH = qMax(pt(18), label.height()) + pt(14);
  out << Element{
      barH, [=](QPainter& p, QPointF at) {
        QPainterPath path;
        path.addRoundedRect(QRectF(at, QSizeF(kContentWidth, barH)), pt(4), pt(4));
        p.fillPath(path, colour::navy);
        // Filling the lower half again with square corners leaves only the top corners rounded, so
        // the bar sits flush on what follows.
        p.fillRect(QRectF(at.x(), at.y() + barH / 2, kContentWidth, barH / 2), colour::navy);
        const QRectF circle(at.x() + pt(10), at.y() + (barH - pt(18)) / 2, pt(18), pt(18));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        // The painter is shared with whatever is drawn next, so the white brush is removed;
        // otherwise later shapes would be filled white.
        p.setBrush(Qt::NoBrush);
        // The number box is as wide as the circle and centred in it, so only the vertical position
        // has to be worked out.
        numberText.draw(p, QPointF(circle.x(), circle.center().y() - numberText.height() / 2));
        label.draw(p, QPointF(circle.right() + pt(8), at.y() + (barH - label.height()) / 2));
        count.draw(p, QPointF(at.x() + kContentWidth - pt(10) - count.width(), at.y() + (barH - count.height()) / 2));
      }};
  // Linked record line.
  const QStringList extras = g.extraFields();
  // The line is left out when the group has no linked record or the record has fewer than two
  // values that are not blank.
  if (!extras.isEmpty()) {
    const TextBox line = text(report::pdfSafe(extras.join(u" · "_s)), 7, false, colour::grey, inner);
    // The 10 points are the 5 above the text, used as the offset below, and 5 beneath it.
    const qreal h = line.height() + pt(10);
    out << Element{h, [=](QPainter& p, QPointF at) {
                     p.fillRect(QRectF(at, QSizeF(kContentWidth, h)), colour::pale);
                     line.draw(p, at + QPointF(pt(10), pt(5)));
                   }};
  }
  // Totals.
  const qreal statW = (inner - 2 * pt(20)) / 3;
  const QList<Stat> totals = stats(g.totalEntrada(), g.totalSaida(), statW, 7, 10);
  // The 14 points are 7 above the cells, used as the offset below, and 7 beneath them.
  const qreal totalsH = totals[0].height() + pt(14);
  out << Element{totalsH, [=](QPainter& p, QPointF at) {
                   for (int i = 0; i < totals.size(); ++i)
                     totals[i].paint(p, at + QPointF(pt(10) + i * (statW + pt(20)), pt(7)));
                 }};
  // Without the transactions the block ends with its totals and the closing rule.
  if (withTransactions && !g.transactions.isEmpty()) {
    // The rule lies in the middle of this 16 point strip, with 8 points on either side.
    out << Element{pt(16), [](QPainter& p, QPointF at) {
                     pdf::flow::rule(p, at + QPointF(0, pt(8)), kContentWidth, colour::rule);
                   }};
    const pdf::flow::TableStyle style{pt(8), pt(4), colour::rule, false, false};
    // The type column holds "Entrada" on one line at this size; the description gives way.
    const qreal unit = kContentWidth / (1.4 + 3.6 + 1.0 + 1.8);
    const QList<qreal> w{unit * 1.4, unit * 3.6, unit * 1.0, unit * 1.8};
    auto cellText = [&](const QString& s, int col, const QColor& c, bool bold, Qt::Alignment align = Qt::AlignLeft) {
      // The text is set to the inner width of its column under this style, so the table has to be
      // drawn with the same widths and style.
      return Cell{{text(s, 7, bold, c, pdf::flow::cellWidth(w[col], style), align)}};
    };
    // The heading is the first row of the list that is cut into tables below, so it counts towards
    // the first 25 and appears once: 30 transactions make 31 rows, split into 25 (the heading and
    // 24 transactions) and 6.
    QList<Row> rows{Row{{cellText(u"Data"_s, 0, colour::grey, true), cellText(u"Descrição"_s, 1, colour::grey, true),
                         cellText(u"Tipo"_s, 2, colour::grey, true, Qt::AlignHCenter),
                         cellText(u"Valor"_s, 3, colour::grey, true, Qt::AlignRight)},
                        colour::light}};
    for (const TransactionRow& t : g.transactions) {
      const bool in = t.type == TransactionType::entrada;
      const QColor c = in ? colour::green : colour::red;
      QString description = t.description.value_or(QString());
      // An absent description and an empty one are treated alike: the client name takes the place,
      // and a dash when no client name is set.
      if (description.isEmpty()) description = t.clientName.value_or(u"—"_s);
      rows << Row{{cellText(day(t.effectiveDate()), 0, colour::ink, false),
                   cellText(report::pdfSafe(description), 1, colour::ink, false),
                   cellText(in ? u"Entrada"_s : u"Saída"_s, 2, c, false, Qt::AlignHCenter),
                   cellText(money(t.amountCents), 3, c, true, Qt::AlignRight)},
                  QColor()};
    }
    // Long groups continue on the next pages: a table per 25 rows, the first under its heading.
    for (qsizetype start = 0; start < rows.size(); start += 25) out << pdf::flow::table(w, rows.mid(start, 25), style);
  }
  // The frame around the block is drawn as a bottom rule, so a block split between pages reads.
  out << Element{pt(0.5), [](QPainter& p, QPointF at) { pdf::flow::rule(p, at, kContentWidth, colour::rule); }};
  return out;
}

// The page header: logo, company and subtitle on the left, the date on the right, and a band of
// chips beneath. The page writer receives height() to reserve the space and paint() to fill it, so
// both must use the same gaps.
struct Header {
  QImage logo;
  TextBox company, subtitle, generated;
  // Each pair is a caption and the value printed under it.
  QList<std::pair<TextBox, TextBox>> chips;
  qreal rowHeight() const {
    qreal h = qMax(company.height() + subtitle.height(), generated.height());
    // A logo reserves the full 32 points even when it is drawn lower than that.
    return logo.isNull() ? h : qMax(h, pt(32));
  }
  qreal bandHeight() const {
    // All chips share one band, so the tallest sets its height; the 12 points are 6 above and 6
    // below.
    qreal h = 0;
    for (const auto& [c, v] : chips) h = qMax(h, c.height() + v.height());
    return h + pt(12);
  }
  // Of the 30 points after the band, paint puts the rule at 18, which leaves 12 between the rule
  // and the body.
  qreal height() const { return rowHeight() + pt(6) + bandHeight() + pt(10) + pt(16) + pt(4); }
  void paint(QPainter& p, QPointF at) const {
    const qreal rowH = rowHeight();
    qreal x = at.x();
    if (!logo.isNull()) {
      // The logo is fitted into 200 by 32 points without distortion: one of 400 by 40 pixels
      // becomes 200 by 20 and is then centred in the row.
      const QSizeF fitted = QSizeF(logo.size()).scaled(pt(200), pt(32), Qt::KeepAspectRatio);
      p.drawImage(QRectF(QPointF(x, at.y() + (rowH - fitted.height()) / 2), fitted), logo);
      x += fitted.width() + pt(10);
    }
    const qreal textH = company.height() + subtitle.height();
    // Company and subtitle are centred as one block, so they stay together beside a logo taller
    // than the text.
    company.draw(p, QPointF(x, at.y() + (rowH - textH) / 2));
    subtitle.draw(p, QPointF(x, at.y() + (rowH - textH) / 2 + company.height()));
    generated.draw(p, QPointF(at.x() + kContentWidth - generated.width(), at.y() + (rowH - generated.height()) / 2));
    const qreal bandY = at.y() + rowH + pt(6);
    fillRounded(p, QRectF(at.x(), bandY, kContentWidth, bandHeight()), colour::light, 4);
    qreal cx = at.x() + pt(12);
    for (const auto& [c, v] : chips) {
      c.draw(p, QPointF(cx, bandY + pt(6)));
      v.draw(p, QPointF(cx, bandY + pt(6) + c.height()));
      // The step is the width of the text itself, not of its box, so short chips stand close
      // together.
      cx += qMax(c.naturalWidth(), v.naturalWidth()) + pt(24);
    }
    pdf::flow::rule(p, QPointF(at.x(), bandY + bandHeight() + pt(10) + pt(8)), kContentWidth, colour::rule);
  }
};

}  // namespace

// Null selects the shared cache, so generate can use the pointer without testing it.
FieldReportPdfService::FieldReportPdfService(PdfLogoCacheService* logos)
    : m_logos(logos ? logos : &PdfLogoCacheService::instance()) {}

QString FieldReportPdfService::periodLabel(const std::optional<QDate>& start, const std::optional<QDate>& end) {
  if (!start && !end) return u"Todo o período"_s;
  if (start && !end) return u"A partir de "_s + day(*start);
  // Both dates missing was handled first, so a missing start here means the end is set.
  if (!start) return u"Até "_s + day(*end);
  return day(*start) + u" – "_s + day(*end);
}

QString FieldReportPdfService::fileName(const QString& fieldName, qint64 msSinceEpoch) {
  QString part = fieldName.toLower();
  // Spaces become underscores before the cleaning: "Forma de Pagamento" gives
  // relatorio_campo_forma_de_pagamento_ followed by the milliseconds, which keep exports made at
  // different moments apart.
  part.replace(u' ', u'_');
  // cleanFileNamePart keeps letters, digits, "_" and "-", so no separator or device name survives.
  part = pdf::cleanFileNamePart(part, 60);
  return u"relatorio_campo_"_s + part + u"_"_s + QString::number(msSinceEpoch) + u".pdf"_s;
}

QByteArray FieldReportPdfService::writePdf(const FieldReportDocument& d, const std::optional<QByteArray>& companyLogo,
                                           const QDate& today, int* pageCount) {
  // Missing fonts are logged and do not stop the report; other kinds of exception pass through to
  // the caller.
  try {
    pdf::registerDocumentFonts();
  } catch (const AppError& error) {
    qWarning().noquote() << "FieldReportPdfService: fontes indisponíveis:" << error.what();
  }
  Header header;
  if (companyLogo) header.logo = readImageUpright(*companyLogo);
  header.company = text(d.companyName, 13, true, colour::navy, kContentWidth * 0.55, Qt::AlignLeft, 1);
  header.subtitle = text(u"Relatório por Campo de Documento"_s, 10, false, colour::grey, kContentWidth * 0.55);
  header.generated = text(u"Gerado em "_s + day(today), 9, false, colour::grey, kContentWidth * 0.3, Qt::AlignRight);
  // The band has 12 points of padding on each side and two gaps of 24, so three chips at full
  // width still fit: at 522 points each gets (522 - 24 - 48) / 3 = 150.
  const qreal chipW = (kContentWidth - pt(24) - 2 * pt(24)) / 3;
  const std::pair<QString, QString> chips[] = {{u"Template"_s, d.documentTypeName},
                                               {u"Campo"_s, d.fieldName},
                                               {u"Período"_s, periodLabel(d.periodStart, d.periodEnd)}};
  for (const auto& [caption, value] : chips)
    header.chips.append(
        {text(caption, 7, false, colour::grey, chipW), text(value, 9, true, colour::ink, chipW, Qt::AlignLeft, 1)});

  QList<Element> body{summary(d), spacer(16)};
  for (int i = 0; i < d.result.groups.size(); ++i) {
    // The gap goes before each group but the first, so no empty space trails the last one.
    if (i > 0) body << spacer(8);
    body << groupBlock(d.result.groups[i], i + 1, d.includeTransactions);
  }
  // The footer's height is needed before its text exists, as the page numbers come only with
  // painting; one digit in the same size is measured in its place.
  const TextBox sample = text(u"0"_s, 8, false, colour::grey, 100);
  // The header is captured by reference, which holds because the finished bytes are returned
  // before it goes out of scope.
  return pdf::flow::writeA4(
      u"Relatório por Campo"_s, body, header.height(),
      [&header](QPainter& p, QPointF at, int, int) { header.paint(p, at); }, sample.height() + pt(6),
      [](QPainter& p, QPointF at, int page, int pages) {
        const TextBox n =
            text(u"Página %1 de %2"_s.arg(page).arg(pages), 8, false, colour::grey, kContentWidth / 2, Qt::AlignRight);
        n.draw(p, QPointF(at.x() + kContentWidth - n.width(), at.y() + pt(6)));
      },
      pageCount);
}

// The arguments are taken by value because the caller's own may be gone when the coroutine
// resumes. After the first wait no member may be read, since the service can be destroyed
// meanwhile; writePdf and fileName use none.
QCoro::Task<QString> FieldReportPdfService::generate(FieldReportDocument document, QString documentsDir) {
  // The logo cache outlives this service, which goes with its screen.
  PdfLogoCacheService* const logos = m_logos;
  std::optional<QByteArray> logo;
  if (document.companyLogoUrl && !document.companyLogoUrl->trimmed().isEmpty()) {
    // Fetched through the logo cache: https or the backend's own origin, a time-out and a size
    // cap, kept only when it decodes; a failure leaves the logo out.
    co_await logos->preload(document.companyLogoUrl);
    logo = logos->getCachedBytes(document.companyLogoUrl);
  }
  const QByteArray bytes = writePdf(document, logo, QDate::currentDate());
  const QString name = fileName(document.fieldName, QDateTime::currentMSecsSinceEpoch());
  co_return co_await pdf::downloadOrOpenPdf(bytes, name, std::move(documentsDir));
}

}  // namespace brivanta
