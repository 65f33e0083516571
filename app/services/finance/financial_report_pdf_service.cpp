/*
 * Lays the financial report out as an A4 PDF and hands the file over. generate obtains the company
 * logo, then writePdf filters the rows, computes the sums and turns the sections into one list of
 * Elements, which pdf::flow::writeA4 receives along with painters for header and footer. An
 * Element is a height measured in advance and a closure that paints at a given point, so the two
 * must agree on the space used. The closures run after the function that built them has returned
 * and therefore hold their text boxes by value.
 */
#include "services/finance/financial_report_pdf_service.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

#include "services/backend/app_error.h"
#include "services/pdf/pdf_file_output.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_logo_cache_service.h"
#include "services/pdf/report_flow.h"
#include "theme/assets.h"
#include "utils/money.h"
#include "utils/image_upload.h"
#include "utils/number_input.h"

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
using report::ReportConfig;
using report::Totals;

namespace {

namespace colour = pdf::flow::palette;

// Longer lists are cut into several tables. The limits count data rows alone: a heading row, and
// in summaries the total row, come on top.
constexpr int kRowsPerTransactionTable = 22;
constexpr int kRowsPerSummaryTable = 26;

using pdf::flow::day;
using pdf::flow::money;
QString percentText(double value) { return numbers::formatFixed(value, 1); }

const pdf::flow::TableStyle kGrid{pt(4), pt(3), colour::rule, true, true};

// Takes the text width from the same style the tables are drawn with. Measuring with another style
// would wrap text at a width its cell does not have.
qreal inner(qreal columnWidth) { return pdf::flow::cellWidth(columnWidth, kGrid); }

// This and the next helpers expect the full column width and reduce it through inner() themselves,
// so callers must not subtract the padding first.
Cell th(const QString& s, qreal w, Qt::Alignment align = Qt::AlignLeft) {
  return {{text(s, 8, true, colour::ink, inner(w), align)}};
}
Cell thW(const QString& s, qreal w, Qt::Alignment align = Qt::AlignLeft) {
  return {{text(s, 7.5, true, colour::white, inner(w), align)}};
}
Cell td(const QString& s, qreal w, Qt::Alignment align = Qt::AlignLeft, qreal size = 8) {
  return {{text(s, size, false, colour::ink, inner(w), align, 2)}};
}
Cell tdColored(const QString& s, qreal w, const QColor& c) {
  return {{text(s, 8, false, c, inner(w), Qt::AlignRight)}};
}

// --- sections ----------------------------------------------------------------------------

Element sectionTitle(const QString& title) {
  // The 9 pt taken off are the bar's 3 pt and a 6 pt gap; the label is drawn at that same offset.
  const TextBox label = text(title, 11, true, colour::navy, kContentWidth - pt(9));
  // The title is at least as tall as its 14 pt bar. Bar and label are each centred in that height,
  // and the extra 2 pt stay blank below.
  const qreal h = qMax(pt(14), label.height()) + pt(2);
  return Element{h, [label](QPainter& p, QPointF at) {
                   const qreal rowH = qMax(pt(14), label.height());
                   p.fillRect(QRectF(at.x(), at.y() + (rowH - pt(14)) / 2, pt(3), pt(14)), colour::navy);
                   label.draw(p, QPointF(at.x() + pt(9), at.y() + (rowH - label.height()) / 2));
                 }};
}

// The month test has to agree with the one in report::periodLabel, since it decides whether the
// label contains words. "março de 2025" becomes "MARÇO DE 2025", while a range of dates is
// returned unchanged.
QString bannerPeriod(const ReportConfig& c) {
  const QString label = report::periodLabel(c.periodStart, c.periodEnd);
  const bool oneMonth = c.periodStart.year() == c.periodEnd.year() && c.periodStart.month() == c.periodEnd.month();
  return oneMonth ? QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(label) : label;
}

// The figure of a summary card on one line of `width`: the largest size from 11 pt down to
// 6 pt that holds it whole, or 0 when none does (the card is too narrow for it).
qreal oneLineSize(const QString& figure, qreal width) {
  // The step of 0.25 is exact in binary, so the loop does reach 6 and tries 21 sizes at most. Both
  // tests are needed: one catches a figure that wrapped, the other one that stayed on a single
  // line but is wider than the card.
  for (qreal size = 11; size >= 6; size -= 0.25) {
    const TextBox box = text(figure, size, true, colour::ink, width);
    if (box.lineCount() == 1 && box.naturalWidth() <= width) return size;
  }
  return 0;
}

// A card's inner width at `width`.
qreal cardInner(qreal width) { return width - pt(12); }

Element kpiCard(const QString& label, const QColor& c, qint64 value, qreal width, const QString& subtitle = {}) {
  const qreal w = cardInner(width);
  QList<TextBox> lines{text(label, 8, true, c, w)};
  if (!subtitle.isEmpty()) lines << text(subtitle, 6.5, false, colour::grey, w);
  // The figure stays on one line: a long one takes a smaller size rather than break (the row
  // of cards is laid out so that one fits).
  const qreal size = oneLineSize(money(value), w);
  // A size of 0 can arrive here once the cards are down to one per row and the figure still does
  // not fit. It is then set at 6 pt and may wrap; the height below is taken from the finished box,
  // so the card grows with it.
  const TextBox amount = text(money(value), size > 0 ? size : 6, true, c, w);
  // Adds up what the closure walks through: 6 pt above, the label and any subtitle, a 4 pt gap,
  // the amount and 6 pt below. A change to one has to be made in the other.
  qreal h = pt(6) * 2 + pt(4) + amount.height();
  for (const TextBox& t : lines) h += t.height();
  return Element{h, [lines, amount, c, width, h](QPainter& p, QPointF at) {
                   fillRounded(p, QRectF(at, QSizeF(width, h)), colour::white, 4, c);
                   qreal y = at.y() + pt(6);
                   for (const TextBox& t : lines) {
                     t.draw(p, QPointF(at.x() + pt(6), y));
                     y += t.height();
                   }
                   amount.draw(p, QPointF(at.x() + pt(6), y + pt(4)));
                 }};
}

QList<Element> summarySection(const Totals& s, const ReportConfig& c) {
  QList<Element> out;
  // The banner.
  const TextBox left = text(u"SUMÁRIO EXECUTIVO | "_s + bannerPeriod(c), 10, true, colour::white, kContentWidth * 0.65);
  const TextBox right = text(QString::number(s.count) + (s.count == 1 ? u" transação"_s : u" transações"_s), 9, false,
                             colour::white, kContentWidth * 0.3, Qt::AlignRight);
  // The taller text decides the height, with 16 pt added, which leaves 8 pt above and below it.
  const qreal bannerH = qMax(left.height(), right.height()) + pt(16);
  out << Element{bannerH, [left, right, bannerH](QPainter& p, QPointF at) {
                   fillRounded(p, QRectF(at, QSizeF(kContentWidth, bannerH)), colour::navy, 4);
                   left.draw(p, QPointF(at.x() + pt(10), at.y() + (bannerH - left.height()) / 2));
                   // A right-hand box is placed by subtracting its own width and the margin from
                   // the right edge; the same is done for the other right-hand texts in this
                   // section.
                   right.draw(p, QPointF(at.x() + kContentWidth - pt(10) - right.width(),
                                         at.y() + (bannerH - right.height()) / 2));
                 }};
  out << spacer(12);
  // A previous balance of zero, whether the option is off or the earlier rows cancel out, gives
  // the short form: no line for it, and five cards instead of six.
  const bool longForm = s.previousBalance != 0;
  if (longForm) {
    const TextBox label = text(u"Saldo do período anterior"_s, 8.5, false, colour::grey, kContentWidth * 0.6);
    const TextBox value = text(money(s.previousBalance), 9, true, s.previousBalance >= 0 ? colour::green : colour::red,
                               kContentWidth * 0.3, Qt::AlignRight);
    const qreal h = qMax(label.height(), value.height()) + pt(12);
    out << Element{h, [label, value, h](QPainter& p, QPointF at) {
                     fillRounded(p, QRectF(at, QSizeF(kContentWidth, h)), colour::pale, 4, colour::rule);
                     p.fillRect(QRectF(at.x() + pt(8), at.y() + (h - pt(10)) / 2, pt(3), pt(10)), colour::navy);
                     label.draw(p, QPointF(at.x() + pt(17), at.y() + (h - label.height()) / 2));
                     value.draw(
                         p, QPointF(at.x() + kContentWidth - pt(8) - value.width(), at.y() + (h - value.height()) / 2));
                   }};
    out << spacer(8);
  }
  // The indicator cards, equal widths, 8 pt apart.
  struct Card {
    QString label;
    QColor colour;
    qint64 value;
    QString subtitle;
  };
  // Zero counts as positive here and is shown in green.
  auto signColour = [](qint64 v) { return v >= 0 ? colour::green : colour::red; };
  QList<Card> cards{{u"Receitas"_s, colour::green, s.income, {}}, {u"Despesas"_s, colour::red, s.expense, {}}};
  if (longForm) {
    // With 1000 carried over, income of 5000 and expense of 2000, the period's card shows 3000 and
    // the final one 4000.
    cards << Card{u"Saldo do Período"_s, signColour(s.balance()), s.balance(), {}}
          << Card{u"Saldo Final"_s, signColour(s.finalBalance()), s.finalBalance(), u"Anterior + período"_s};
  } else {
    cards << Card{u"Saldo"_s, signColour(s.balance()), s.balance(), {}};
  }
  cards << Card{u"A Receber"_s, colour::green, s.pendingIncome, u"Entradas pendentes"_s}
        << Card{u"A Pagar"_s, colour::red, s.pendingExpense, u"Saídas pendentes"_s};
  // All in one row, or in rows of fewer (wider) cards when a figure would not fit its card on
  // one line even at the smallest size.
  const qsizetype count = cards.size();
  // Starts with all cards in one row and halves the number, rounding up, until the figures fit: 6,
  // 3, 2, 1 or 5, 3, 2, 1. All cards share one width, so a single long figure widens them all. One
  // card per row is accepted even if its figure does not fit.
  qsizetype perRow = count;
  // Between n cards there are n - 1 gaps of 8 pt: for five cards, 32 pt come off the content width
  // before it is divided.
  auto widthFor = [](qsizetype n) { return (kContentWidth - pt(8) * (n - 1)) / n; };
  auto allFit = [&](qsizetype n) {
    return std::all_of(cards.cbegin(), cards.cend(),
                       [&](const Card& card) { return oneLineSize(money(card.value), cardInner(widthFor(n))) > 0; });
  };
  while (perRow > 1 && !allFit(perRow)) perRow = (perRow + 1) / 2;
  const qreal cardW = widthFor(perRow);
  for (qsizetype first = 0; first < count; first += perRow) {
    QList<Element> built;
    // The row is as tall as its tallest card, usually one with a subtitle; the others keep their
    // own height and line up at the top. A last row with fewer cards keeps the common width and
    // starts at the left.
    qreal rowH = 0;
    for (qsizetype i = first; i < qMin(count, first + perRow); ++i) {
      built << kpiCard(cards[i].label, cards[i].colour, cards[i].value, cardW, cards[i].subtitle);
      rowH = qMax(rowH, built.last().height);
    }
    // The gap goes before every row but the first, so none is left over after the last one.
    if (first > 0) out << spacer(8);
    out << Element{rowH, [built, cardW](QPainter& p, QPointF at) {
                     for (int i = 0; i < built.size(); ++i)
                       built[i].paint(p, QPointF(at.x() + i * (cardW + pt(8)), at.y()));
                   }};
  }
  out << spacer(10);
  // The status bar.
  QList<TextBox> parts{
      text(u"Status: "_s, 9, true, colour::grey, kContentWidth),
      text(u"* "_s + QString::number(s.paidCount) + u" efetivada"_s + (s.paidCount == 1 ? u""_s : u"s"_s), 8, false,
           colour::green, kContentWidth),
      text(u"* "_s + QString::number(s.pendingCount) + u" pendente"_s + (s.pendingCount == 1 ? u""_s : u"s"_s), 8,
           false, colour::orange, kContentWidth)};
  std::optional<TextBox> ratio;
  // Without income there is nothing to divide by, so the ratio is left out altogether. Expense of
  // 3000 against income of 4000 gives 75 percent.
  if (s.income > 0)
    ratio = text(u"Despesas: "_s + percentText(double(s.expense) / double(s.income) * 100.0) + u"% das receitas"_s, 8,
                 false, colour::grey, kContentWidth * 0.4, Qt::AlignRight);
  qreal barH = 0;
  for (const TextBox& t : parts) barH = qMax(barH, t.height());
  barH += pt(12);
  out << Element{barH, [parts, ratio, barH](QPainter& p, QPointF at) {
                   fillRounded(p, QRectF(at, QSizeF(kContentWidth, barH)), colour::light, 4);
                   qreal x = at.x() + pt(8);
                   for (int i = 0; i < parts.size(); ++i) {
                     parts[i].draw(p, QPointF(x, at.y() + (barH - parts[i].height()) / 2));
                     // The parts were laid out in boxes as wide as the page content, so the
                     // natural width of the text is what puts the next part right after it. The
                     // wider gap follows the second part and separates the two counts.
                     x += parts[i].naturalWidth() + (i == 1 ? pt(8) : pt(2));
                   }
                   if (ratio)
                     ratio->draw(p, QPointF(at.x() + kContentWidth - pt(8) - ratio->width(),
                                            at.y() + (barH - ratio->height()) / 2));
                 }};
  return out;
}

// The label, amount and share of each group, 26 to a table; the total closes the last one.
QList<Element> groupTables(const QString& title, const report::Groups& groups, const QColor& c) {
  QList<Element> out;
  qint64 total = 0;
  // The total covers all the groups before they are cut into tables, so a share refers to the
  // whole list and not to the table it stands in.
  for (const auto& g : groups) total = money::addCents(total, g.second);
  // The parts 4, 2 and 1.5 add up to 7.5, so the three columns fill the content width exactly.
  const QList<qreal> widths{kContentWidth * 4 / 7.5, kContentWidth * 2 / 7.5, kContentWidth * 1.5 / 7.5};
  const TextBox heading = text(title, 9, true, c, kContentWidth);
  out << Element{heading.height() + pt(4), [heading](QPainter& p, QPointF at) { heading.draw(p, at); }};
  for (qsizetype start = 0; start < groups.size(); start += kRowsPerSummaryTable) {
    QList<Row> rows;
    rows << Row{{th(u"TIPO / CAMPO"_s, widths[0]), th(u"VALOR"_s, widths[1], Qt::AlignRight),
                 th(u"% DO TOTAL"_s, widths[2], Qt::AlignRight)},
                colour::light};
    for (qsizetype i = start; i < qMin(groups.size(), start + kRowsPerSummaryTable); ++i) {
      // An amount of 2500 in a total of 10000 gives 25. A total of zero or less gives 0 for all
      // rows rather than a division by zero.
      const double share = total > 0 ? double(groups[i].second) / double(total) * 100.0 : 0.0;
      rows << Row{{td(report::pdfSafe(groups[i].first), widths[0]), tdColored(money(groups[i].second), widths[1], c),
                   td(percentText(share) + u"%"_s, widths[2], Qt::AlignRight)},
                  colour::white};
    }
    // True for the table that holds the last group. With 30 groups the first table ends after 26
    // without a total, and the second has the other 4 and the total row.
    if (start + kRowsPerSummaryTable >= groups.size())
      rows << Row{{Cell{{text(u"TOTAL"_s, 8, true, colour::ink, inner(widths[0]))}},
                   Cell{{text(money(total), 8, true, colour::ink, inner(widths[1]), Qt::AlignRight)}},
                   Cell{{text(u"100%"_s, 8, true, colour::ink, inner(widths[2]), Qt::AlignRight)}}},
                  colour::light};
    out << pdf::flow::table(widths, rows, kGrid);
  }
  return out;
}

QList<Element> splitSection(const QString& title, const report::SplitGroups& groups, const QString& incomeTitle,
                            const QString& expenseTitle) {
  QList<Element> out{sectionTitle(title), spacer(8)};
  if (!groups.income.isEmpty()) out << groupTables(incomeTitle, groups.income, colour::green);
  // The gap separates the two sides, so it is added when both are there.
  if (!groups.income.isEmpty() && !groups.expense.isEmpty()) out << spacer(10);
  if (!groups.expense.isEmpty()) out << groupTables(expenseTitle, groups.expense, colour::red);
  return out;
}

Row transactionRow(int position, const TransactionRow& t, const QList<qreal>& w) {
  const bool settled = t.isPaid;
  // The date is the effective one in either case; the small caption above it tells whether it is
  // shown as paid or as due.
  Cell date{{text(settled ? u"Pago:"_s : u"Venc.:"_s, 6.5, false, settled ? colour::green : colour::grey, inner(w[0])),
             text(day(t.effectiveDate()), 7.5, true, colour::ink, inner(w[0]))}};
  Cell who;
  const QString client = report::pdfSafe(t.clientName.value_or(QString()));
  if (!client.isEmpty()) who.lines << text(client, 8, true, colour::ink, inner(w[1]), Qt::AlignLeft, 1);
  // A description equal to the client's name would print the same text twice, so it is dropped.
  // The raw texts are compared, before pdfSafe changes either of them.
  if (t.description && !t.description->isEmpty() && *t.description != t.clientName.value_or(QString()))
    who.lines << text(report::pdfSafe(*t.description), 7, false, colour::grey, inner(w[1]), Qt::AlignLeft, 1);
  // Keeps a line in the cell when neither client nor description gave one.
  if (who.lines.isEmpty()) who.lines << text(u"-"_s, 8, false, colour::grey, inner(w[1]));
  QStringList docParts;
  if (t.documentType) docParts << report::pdfSafe(*t.documentType);
  if (t.documentNumber) docParts << u"Nr."_s + *t.documentNumber;
  Cell doc{{text(docParts.isEmpty() ? u"-"_s : docParts.join(u' '), 7.5, false, colour::ink, inner(w[2]), Qt::AlignLeft,
                 1)}};
  if (t.installmentInfo) doc.lines << text(u"Parcela "_s + *t.installmentInfo, 6.5, false, colour::grey, inner(w[2]));
  const QString kind = t.type == TransactionType::entrada ? u"Entrada"_s
                       : t.type == TransactionType::saida ? u"Saída"_s
                                                            : u"Transf."_s;
  const bool income = t.type == TransactionType::entrada;
  Cell status{{text(t.isPaid ? u"Pago"_s : u"Pend."_s, 8, true, t.isPaid ? colour::green : colour::orange, inner(w[5]),
                    Qt::AlignHCenter)}};
  // The sign comes from the type and is written in front of the formatted amount. Whatever is not
  // income, transfers included, gets a minus and red.
  return Row{{date, who, doc, td(kind, w[3], Qt::AlignLeft, 7.5),
              tdColored((income ? u"+"_s : u"-"_s) + money(t.amountCents), w[4], income ? colour::green : colour::red),
              status},
             position % 2 == 0 ? colour::white : colour::light};
}

QList<Element> breakdownNotes(const QList<TransactionRow>& kept) {
  QList<Element> out;
  for (const TransactionRow& t : kept) {
    if (!t.fieldBreakdown || t.fieldBreakdown->isEmpty()) continue;
    // The heading is added with the first row that has a breakdown, so a report without any gets
    // no empty section.
    if (out.isEmpty()) out << spacer(16) << sectionTitle(u"Composição dos Valores"_s) << spacer(8);
    // A row is named by its client, else by its description, else by a dash, followed by its
    // document number, if any, and its date.
    QStringList name{report::pdfSafe(t.clientName.value_or(t.description.value_or(u"-"_s)))};
    if (t.documentNumber) name << u"Nr."_s + *t.documentNumber;
    name << day(t.effectiveDate());
    const TextBox left = text(name.join(u" | "_s), 8, true, colour::ink, kContentWidth * 0.7, Qt::AlignLeft, 1);
    const TextBox right = text(money(t.amountCents), 8, true, colour::navy, kContentWidth * 0.25, Qt::AlignRight);
    const qreal bandH = qMax(left.height(), right.height()) + pt(8);
    QList<std::pair<TextBox, TextBox>> lines;
    qreal linesH = 0;
    for (const BreakdownEntry& e : *t.fieldBreakdown) {
      lines.append({text(report::pdfSafe(e.first), 8, false, colour::grey, kContentWidth * 0.6, Qt::AlignLeft, 1),
                    text(money(e.second), 8, false, colour::ink, kContentWidth * 0.3, Qt::AlignRight)});
      // The 4 pt are the 2 pt above and below each line; the closure advances by the same amount,
      // so the lines end where the measured height says.
      linesH += qMax(lines.last().first.height(), lines.last().second.height()) + pt(4);
    }
    // One transaction's band and its lines form a single Element, with 6 pt left blank after them.
    out << Element{
        bandH + linesH + pt(6), [left, right, bandH, lines](QPainter& p, QPointF at) {
          p.fillRect(QRectF(at, QSizeF(kContentWidth, bandH)), colour::light);
          left.draw(p, QPointF(at.x() + pt(6), at.y() + (bandH - left.height()) / 2));
          right.draw(p, QPointF(at.x() + kContentWidth - pt(6) - right.width(), at.y() + (bandH - right.height()) / 2));
          qreal y = at.y() + bandH;
          for (const auto& [label, amount] : lines) {
            const qreal h = qMax(label.height(), amount.height());
            label.draw(p, QPointF(at.x() + pt(16), y + pt(2)));
            amount.draw(p, QPointF(at.x() + kContentWidth - pt(8) - amount.width(), y + pt(2)));
            y += h + pt(4);
          }
        }};
  }
  return out;
}

QList<Element> transactionsSection(const QList<TransactionRow>& kept, const ReportConfig& c) {
  // The message replaces the whole section, title and breakdown notes included. Its 20 pt margins
  // are the 40 pt added to the height and taken off the width.
  if (kept.isEmpty()) {
    const TextBox none = text(u"Nenhuma transação encontrada para os filtros selecionados."_s, 10, false, colour::grey,
                              kContentWidth - pt(40), Qt::AlignHCenter);
    return {Element{none.height() + pt(40),
                    [none](QPainter& p, QPointF at) { none.draw(p, at + QPointF(pt(20), pt(20))); }}};
  }
  QList<Element> out{sectionTitle(u"Detalhamento das Transações"_s), spacer(8)};
  // Date, amount and status take 170 pt together. The remaining width is divided in 5.8 parts, 2.5
  // for the client, 1.8 for the document and 1.5 for the type.
  const qreal fixed = pt(58) + pt(70) + pt(42);
  const qreal share = (kContentWidth - fixed) / (2.5 + 1.8 + 1.5);
  // transactionRow addresses these widths by index, so their order must stay that of its cells and
  // of the column titles below.
  const QList<qreal> w{pt(58), share * 2.5, share * 1.8, share * 1.5, pt(70), pt(42)};
  for (qsizetype start = 0; start < kept.size(); start += kRowsPerTransactionTable) {
    QList<Row> rows;
    // The column titles stand in the first table alone; the tables after it carry the rows on
    // without repeating them.
    if (start == 0)
      rows << Row{
          {thW(u"DATA"_s, w[0]), thW(u"DESCRIÇÃO / CLIENTE"_s, w[1]), thW(u"DOCUMENTO"_s, w[2]), thW(u"TIPO"_s, w[3]),
           thW(u"VALOR"_s, w[4], Qt::AlignRight), thW(u"STATUS"_s, w[5], Qt::AlignHCenter)},
          colour::navy};
    // The index in the whole list is passed on, not the one in the table, so the alternating
    // colours continue: row 21 ends the first table shaded and row 22 opens the next in white.
    for (qsizetype i = start; i < qMin(kept.size(), start + kRowsPerTransactionTable); ++i)
      rows << transactionRow(int(i), kept[i], w);
    out << pdf::flow::table(w, rows, kGrid);
  }
  if (c.breakdownPerTransaction) out << breakdownNotes(kept);
  return out;
}

// The product mark for the header's right edge, rasterised from its SVG asset.
QImage productLogo() {
  QSvgRenderer svg(theme::assetPath(u"Brivanta_LockupPrincipal_Black.svg"_s));
  if (svg.isValid()) {
    const QSizeF natural = svg.defaultSize();
    // The image is 400 pixels wide and its height follows the drawing's proportions: 300 by 90
    // gives 120. The bounds prevent an empty or enormous image, and a drawing that states no width
    // gets a height of 100.
    const int height = natural.width() > 0 ? qBound(1, qRound(natural.height() / natural.width() * 400), 2000) : 100;
    QImage image(400, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it has to be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p);
    // Painting must be finished before the image is handed out, as the painter is still active on
    // it until then.
    p.end();
    return image;
  }
  for (const QString& png : {u"logo.png"_s, u"Brivanta_LockupPrincipal_Black.png"_s, u"Brivanta_Mark_Black.png"_s}) {
    const QImage image(theme::assetPath(png));
    if (!image.isNull()) return image;
  }
  // A null image makes the header print the product's name and tagline instead.
  return {};
}

// The page header: company logo and name at the left, the product at the right, a rule below.
struct Header {
  QImage companyLogo;
  QImage product;
  TextBox company;
  TextBox subtitle;
  TextBox productName;
  TextBox productTagline;

  // The tallest of three things counts: the two lines of text, the 32 pt box of the company logo,
  // and the product mark at 22 pt or the text that replaces it.
  qreal rowHeight() const {
    qreal h = company.height() + subtitle.height();
    if (!companyLogo.isNull()) h = qMax(h, pt(32));
    h = qMax(h, product.isNull() ? productName.height() + productTagline.height() : pt(22));
    return h;
  }
  // Has to match paint(): the row, 10 pt, the rule of 0.5 pt and 12 pt of space before the body.
  // writeA4 is given this height, so a taller drawing would run into the body.
  qreal height() const { return rowHeight() + pt(10) + pt(0.5) + pt(12); }

  void paint(QPainter& p, QPointF at) const {
    const qreal rowH = rowHeight();
    qreal x = at.x();
    if (!companyLogo.isNull()) {
      // The logo is fitted into a square of 32 pt with its proportions kept and centred there: 200
      // by 100 pixels become 32 by 16 pt.
      const QSizeF fitted = QSizeF(companyLogo.size()).scaled(pt(32), pt(32), Qt::KeepAspectRatio);
      p.drawImage(QRectF(QPointF(x + (pt(32) - fitted.width()) / 2, at.y() + (rowH - fitted.height()) / 2), fitted),
                  companyLogo);
      // Moves on by the whole square even for a narrow logo, so the company name starts at the
      // same place with any logo.
      x += pt(32) + pt(8);
    }
    const qreal textH = company.height() + subtitle.height();
    company.draw(p, QPointF(x, at.y() + (rowH - textH) / 2));
    subtitle.draw(p, QPointF(x, at.y() + (rowH - textH) / 2 + company.height()));
    const qreal right = at.x() + kContentWidth;
    if (!product.isNull()) {
      // The height is fixed and the width follows the image: 400 by 100 pixels give 88 pt.
      const qreal w = pt(22) * product.width() / qMax(1, product.height());
      p.drawImage(QRectF(right - w, at.y() + (rowH - pt(22)) / 2, w, pt(22)), product);
    } else {
      const qreal h = productName.height() + productTagline.height();
      productName.draw(p, QPointF(right - productName.width(), at.y() + (rowH - h) / 2));
      productTagline.draw(p, QPointF(right - productTagline.width(), at.y() + (rowH - h) / 2 + productName.height()));
    }
    pdf::flow::rule(p, QPointF(at.x(), at.y() + rowH + pt(10)), kContentWidth, colour::rule);
  }
};

// Mirrors the offsets in paintFooter: 8 pt, the rule and 6 pt. A single digit is enough to measure
// the text line, because the footer's texts are set in the same size and weight.
qreal footerHeight() { return pt(8) + pt(0.5) + pt(6) + text(u"0"_s, 8, false, colour::grey, 100).height(); }

void paintFooter(QPainter& p, QPointF at, const QDate& today, int page, int pages) {
  const qreal ruleY = at.y() + pt(8);
  pdf::flow::rule(p, QPointF(at.x(), ruleY), kContentWidth, colour::rule);
  const qreal y = ruleY + pt(6);
  text(u"Gerado em "_s + day(today), 8, false, colour::grey, kContentWidth / 2).draw(p, QPointF(at.x(), y));
  const TextBox number =
      text(u"Página %1 de %2"_s.arg(page).arg(pages), 8, false, colour::grey, kContentWidth / 2, Qt::AlignRight);
  number.draw(p, QPointF(at.x() + kContentWidth - number.width(), y));
}

}  // namespace

// Null selects the shared cache, so generate can use m_logos without testing it.
FinancialReportPdfService::FinancialReportPdfService(PdfLogoCacheService* logos)
    : m_logos(logos ? logos : &PdfLogoCacheService::instance()) {}

QString FinancialReportPdfService::fileName(const QDate& periodStart) {
  // The month is padded to two digits: a period starting in March 2025 gives
  // "relatorio_financeiro_2025_03.pdf". The end plays no part, so periods that start in the same
  // month share a name.
  return u"relatorio_financeiro_%1_%2.pdf"_s.arg(periodStart.year()).arg(periodStart.month(), 2, 10, QLatin1Char('0'));
}

QByteArray FinancialReportPdfService::writePdf(const QList<TransactionRow>& transactions, const ReportConfig& config,
                                               const std::optional<QByteArray>& companyLogo, const QDate& today,
                                               int* pageCount) {
  try {
    pdf::registerDocumentFonts();
  } catch (const AppError& error) {
    // Without the house faces Qt substitutes a standard sans face; the report still prints.
    qWarning().noquote() << "FinancialReportPdfService: fontes indisponíveis:" << error.what();
  }
  const QList<TransactionRow> kept = report::filter(transactions, config);
  // Uses the unfiltered rows, since `kept` has none from before the period. A base of 50000 and
  // earlier rows adding up to -2000 give 48000. With the option off the result is 0, which also
  // selects the short form of the summary.
  const qint64 previous =
      config.includePreviousBalance
          ? money::addCents(config.previousBalanceBase, report::previousBalanceCents(transactions, config.periodStart))
          : 0;
  const Totals sums = report::totals(kept, previous);

  QList<Element> body = summarySection(sums, config);
  body << spacer(20);
  if (config.summaryByDocumentType)
    body << splitSection(u"Resumo por Tipo de Documento"_s, report::groupByDocumentType(kept), u"Receitas por Tipo"_s,
                         u"Despesas por Tipo"_s)
         << spacer(20);
  if (config.summaryByBreakdown)
    body << splitSection(u"Resumo por Composição de Valor"_s, report::groupByBreakdown(kept), u"Receitas por Campo"_s,
                         u"Despesas por Campo"_s)
         << spacer(20);
  body << transactionsSection(kept, config);

  // The header's texts must be set before writeA4 is called, because its height is computed from
  // them.
  Header header;
  if (companyLogo) header.companyLogo = readImageUpright(*companyLogo);
  header.product = productLogo();
  const qreal textW = kContentWidth * 0.6;
  header.company = text(config.companyName, 12, true, colour::navy, textW, Qt::AlignLeft, 1);
  header.subtitle = text(u"Relatório Financeiro"_s, 8, false, colour::grey, textW);
  header.productName = text(u"Brivanta"_s, 11, true, colour::navy, kContentWidth * 0.3, Qt::AlignRight);
  header.productTagline = text(u"sistema de gestão"_s, 7, false, colour::grey, kContentWidth * 0.3, Qt::AlignRight);

  // The painters refer to `header` and `today` by reference. That holds because the finished bytes
  // are returned from this call, so painting is over before either goes out of scope.
  return pdf::flow::writeA4(
      u"Relatório Financeiro"_s, body, header.height(),
      [&header](QPainter& p, QPointF at, int, int) { header.paint(p, at); }, footerHeight(),
      [&today](QPainter& p, QPointF at, int page, int pages) { paintFooter(p, at, today, page, pages); }, pageCount);
}

// The rows, options and folder are the coroutine's own copies and the cache pointer is taken
// before the first wait. Nothing after that wait reads a member, because the service may be gone
// by then; added code has to keep to this.
QCoro::Task<QString> FinancialReportPdfService::generate(QList<TransactionRow> transactions, ReportConfig config,
                                                         QString documentsDir) {
  // The logo cache outlives this service, which goes with its screen.
  PdfLogoCacheService* const logos = m_logos;
  std::optional<QByteArray> logo;
  // An address that is absent or blank skips the cache, and the header is then laid out without a
  // company logo.
  if (config.companyLogoUrl && !config.companyLogoUrl->trimmed().isEmpty()) {
    // The cache fetches over https (or from the backend's own origin) with a time-out and a size
    // cap, and keeps only what decodes as an image; a failure leaves the logo out.
    co_await logos->preload(config.companyLogoUrl);
    logo = logos->getCachedBytes(config.companyLogoUrl);
  }
  const QByteArray bytes = writePdf(transactions, config, logo, QDate::currentDate());
  const QString name = fileName(config.periodStart);
  co_return co_await pdf::downloadOrOpenPdf(bytes, name, std::move(documentsDir));
}

}  // namespace brivanta
