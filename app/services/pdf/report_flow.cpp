/*
 * Lays out report pages and writes them as a PDF in memory. Builders such as table() return
 * elements that carry a height and a paint function; paginate() places them by height alone, and
 * writeA4() paints them afterwards, once the page count is known. Heights must therefore match
 * what the paint functions draw. Painting keeps to one convention: the pen is off between calls,
 * and a helper that sets it turns it off again.
 */
#include "services/pdf/report_flow.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <numeric>

#include "utils/money.h"

namespace brivanta::pdf::flow {

QString money(qint64 cents) { return money::formatMoney(cents); }
QString day(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

// It has no paint function, so writeA4 only moves down by its height.
Element spacer(qreal points) { return Element{pt(points), {}, true}; }

// One line is cut by measured width. For a larger limit the text loses a tenth of its length per
// try until it fits: 200 characters become 180, then 162. Below 20 characters it loses one at a
// time. The result can thus be a little shorter than the longest text that would fit.
TextBox text(const QString& s, qreal sizePt, bool bold, const QColor& color, qreal width, Qt::Alignment align,
             int maxLines) {
  QString shown = s;
  if (maxLines == 1) shown = QFontMetricsF(documentFont(pt(sizePt), bold)).elidedText(s, Qt::ElideRight, width);
  TextBox box = TextBox::plain(shown, pt(sizePt), width, bold, color, align);
  if (maxLines > 1 && box.lineCount() > maxLines) {
    QString cut = s;
    while (!cut.isEmpty() && box.lineCount() > maxLines) {
      cut.chop(qMax<qsizetype>(1, cut.size() / 10));
      box = TextBox::plain(cut + QStringLiteral("…"), pt(sizePt), width, bold, color, align);
    }
  }
  return box;
}

// An invalid border colour, the default, means no outline.
void fillRounded(QPainter& p, const QRectF& r, const QColor& fill, qreal radiusPt, const QColor& border) {
  QPainterPath path;
  path.addRoundedRect(r, pt(radiusPt), pt(radiusPt));
  p.fillPath(path, fill);
  if (border.isValid()) {
    p.setPen(QPen(border, pt(0.5)));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
  }
}

void rule(QPainter& p, QPointF from, qreal width, const QColor& colour) {
  p.setPen(QPen(colour, pt(0.5)));
  p.drawLine(from, from + QPointF(width, 0));
  p.setPen(Qt::NoPen);
}

// The floor of 1 keeps the width positive in narrow columns: 8 px less two default paddings of
// about 5.3 px would be negative.
qreal cellWidth(qreal columnWidth, const TableStyle& style) { return qMax<qreal>(1, columnWidth - 2 * style.padX); }

namespace {

// The tallest cell sets the height: stacked lines of 10 and 10 with a padding of 4 give 28. Both
// the table's height and its painting use this function, so the two agree.
qreal rowHeight(const Row& row, const TableStyle& style) {
  qreal h = 0;
  for (const Cell& c : row.cells) {
    qreal ch = 0;
    for (const TextBox& t : c.lines) ch += t.height();
    h = qMax(h, ch);
  }
  return h + 2 * style.padY;
}

}  // namespace

// The whole table is one element, so paginate() moves it to another page as a unit and does not
// split its rows. The paint function keeps its own copies of the arguments because it runs after
// this call has returned.
Element table(const QList<qreal>& widths, const QList<Row>& rows, const TableStyle& style) {
  qreal height = 0;
  for (const Row& r : rows) height += rowHeight(r, style);
  return Element{height, [widths, rows, style](QPainter& p, QPointF at) {
                   const qreal total = std::accumulate(widths.begin(), widths.end(), 0.0);
                   qreal y = at.y();
                   QList<qreal> rowBottoms;
                   for (const Row& row : rows) {
                     const qreal h = rowHeight(row, style);
                     if (row.fill.isValid()) p.fillRect(QRectF(at.x(), y, total, h), row.fill);
                     qreal x = at.x();
                     // Cells beyond the last column are not drawn, and a row with fewer cells
                     // leaves the rest blank.
                     for (int i = 0; i < row.cells.size() && i < widths.size(); ++i) {
                       qreal ty = y + style.padY;
                       for (const TextBox& t : row.cells[i].lines) {
                         t.draw(p, QPointF(x + style.padX, ty));
                         ty += t.height();
                       }
                       x += widths[i];
                     }
                     y += h;
                     rowBottoms << y;
                   }
                   // Lines come after all the fills, which would otherwise cover them.
                   p.setPen(QPen(style.rule, pt(0.5)));
                   p.setBrush(Qt::NoBrush);
                   if (style.outerFrame) p.drawRect(QRectF(at.x(), at.y(), total, y - at.y()));
                   if (style.columnRules) {
                     qreal x = at.x();
                     for (int i = 0; i + 1 < widths.size(); ++i) {
                       x += widths[i];
                       p.drawLine(QPointF(x, at.y()), QPointF(x, y));
                     }
                   }
                   // The last row's bottom edge is left to the outer frame, so three rows get two
                   // rules.
                   for (int i = 0; i + 1 < rowBottoms.size(); ++i)
                     p.drawLine(QPointF(at.x(), rowBottoms[i]), QPointF(at.x() + total, rowBottoms[i]));
                   p.setPen(Qt::NoPen);
                 }};
}

// The result points into `body`, which must outlive it unchanged. An empty body still gives one
// empty page, so the header and footer get printed.
QList<QList<const Element*>> paginate(const QList<Element>& body, qreal usable) {
  QList<QList<const Element*>> pages{{}};
  qreal y = 0;
  for (const Element& e : body) {
    if (e.spacer) {
      if (!pages.last().isEmpty()) {
        y += e.height;
        pages.last() << &e;
      }
      continue;
    }
    // With 100 usable, heights 60 and 30 share a page and a following 20 starts the next, since
    // 110 is too much. Spacers left at the bottom are dropped. The emptiness test stops an element
    // taller than a page from leaving a blank page before it.
    if (y + e.height > usable && !pages.last().isEmpty()) {
      while (!pages.last().isEmpty() && pages.last().last()->spacer) pages.last().removeLast();
      pages << QList<const Element*>{};
      y = 0;
    }
    pages.last() << &e;
    y += e.height;
  }
  return pages;
}

QByteArray writeA4(const QString& title, const QList<Element>& body, qreal headerHeight,
                   const std::function<void(QPainter&, QPointF, int, int)>& paintHeader, qreal footerHeight,
                   const std::function<void(QPainter&, QPointF, int, int)>& paintFooter, int* pageCount) {
  // Header and footer heights are in device pixels, as pt() returns them, and are taken off every
  // page alike.
  const qreal usable = kA4.height() - 2 * kMarginY - headerHeight - footerHeight;
  const QList<QList<const Element*>> pages = paginate(body, usable);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // Must stay at 96 to match pt(); another value would change the printed size of everything.
    writer.setResolution(96);
    writer.setCreator(QString());
    writer.setTitle(title);
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    // Full-page mode puts the origin at the paper's corner, so the margins come only from the
    // offsets added below.
    layout.setMode(QPageLayout::FullPageMode);
    writer.setPageLayout(layout);
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
      // The writer already starts on a first page, so a new one is needed only from the second on.
      if (i > 0) writer.newPage();
      const QPointF origin(kMarginX, kMarginY);
      paintHeader(painter, origin, i + 1, count);
      qreal y = origin.y() + headerHeight;
      for (const Element* e : pages[i]) {
        if (e->paint) e->paint(painter, QPointF(origin.x(), y));
        y += e->height;
      }
      paintFooter(painter, QPointF(origin.x(), kA4.height() - kMarginY - footerHeight), i + 1, count);
    }
    // Ending the painter completes the document, and the block then destroys the writer before the
    // bytes are returned.
    painter.end();
  }
  if (pageCount) *pageCount = int(pages.size());
  return bytes;
}

}  // namespace brivanta::pdf::flow
