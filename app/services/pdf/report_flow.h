#pragma once

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

#include "services/pdf/text_box.h"

class QPainter;

// The flow of the finance reports: A4 pages of stacked elements (texts, boxes, tables) under a
// page header and over a page footer that knows the page count. Sizes are given in points and
// drawn on the 96-dpi device the document writer uses.
namespace brivanta::pdf::flow {

constexpr qreal pt(qreal points) { return points * 96.0 / 72.0; }

inline const QSizeF kA4(pt(595.28), pt(841.89));
inline const qreal kMarginX = pt(36);
inline const qreal kMarginY = pt(28);
inline const qreal kContentWidth = kA4.width() - 2 * kMarginX;

// The colours both finance reports print in.
namespace palette {
inline const QColor navy(0x1A, 0x3C, 0x5E);    // titles, title bars, the banner
inline const QColor green(0x2E, 0x7D, 0x32);   // income, a balance of zero or more
inline const QColor red(0xC6, 0x28, 0x28);     // expense, a negative balance
inline const QColor orange(0xE6, 0x51, 0x00);  // pending
inline const QColor grey(0x75, 0x75, 0x75);    // captions and secondary text
inline const QColor ink(0x21, 0x21, 0x21);     // values and table text
inline const QColor light(0xF5, 0xF5, 0xF5);   // bands, summary boxes, heading rows
inline const QColor rule(0xE0, 0xE0, 0xE0);    // borders and rules
inline const QColor pale(0xF0, 0xF4, 0xF8);    // the previous balance line, linked records
inline const QColor white(Qt::white);
}  // namespace palette

// Amounts as "R$ 1.234,56" and days as dd/MM/yyyy, as both reports print them.
QString money(qint64 cents);
QString day(const QDate& date);

// One piece of the flow: a fixed height painted at a point of the content area. Spacers never
// start a page.
struct Element {
  qreal height = 0;
  std::function<void(QPainter&, QPointF)> paint;
  bool spacer = false;
};
Element spacer(qreal points);

// A text of at most `maxLines` lines (0: any), cut with "…" when it runs over.
TextBox text(const QString& s, qreal sizePt, bool bold, const QColor& color, qreal width,
             Qt::Alignment align = Qt::AlignLeft, int maxLines = 0);

void fillRounded(QPainter& p, const QRectF& r, const QColor& fill, qreal radiusPt, const QColor& border = {});
void rule(QPainter& p, QPointF from, qreal width, const QColor& colour);

struct Cell {
  QList<TextBox> lines;  // stacked
};
struct Row {
  QList<Cell> cells;
  QColor fill;  // invalid: none
};
struct TableStyle {
  qreal padX = pt(4);
  qreal padY = pt(3);
  QColor rule;
  bool outerFrame = true;
  bool columnRules = true;
};
// The inner width of a column's text.
qreal cellWidth(qreal columnWidth, const TableStyle& style);
// A table of rows with rules between them (and, by style, between columns and around it).
Element table(const QList<qreal>& widths, const QList<Row>& rows, const TableStyle& style);

// The body cut into pages of `usable` height: an element that does not fit in the room left
// starts the next page.
QList<QList<const Element*>> paginate(const QList<Element>& body, qreal usable);

// Writes A4 portrait pages: each page's header at the top of the content area, its elements
// below, its footer at the bottom. The callbacks get the page number (from 1) and the count.
QByteArray writeA4(const QString& title, const QList<Element>& body, qreal headerHeight,
                   const std::function<void(QPainter&, QPointF, int, int)>& paintHeader, qreal footerHeight,
                   const std::function<void(QPainter&, QPointF, int, int)>& paintFooter, int* pageCount = nullptr);

}  // namespace brivanta::pdf::flow
