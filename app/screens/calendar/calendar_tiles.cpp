/*
 * Paints what the calendar pages show with a painter handed in by the caller: entry boxes, month
 * day cells, and the heads, hour grid and now line of the time views. Nothing is kept from one
 * call to the next but a fixed locale. The entry and month cell painters save and restore the
 * painter, while those of the time views leave their pen, brush and font behind. The time views'
 * painters share a DayColumns, built by across(), for the column positions and for finding today's
 * column.
 */
#include "screens/calendar/calendar_tiles.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;
using namespace Qt::StringLiterals;

namespace {

const char32_t kPaidGlyph = theme::icons::kCheckCircle;
const char32_t kPendingGlyph = theme::IconMap::iconNameToData(QStringLiteral("schedule"));
constexpr QRgb kPaidGreen = theme::kPaidColor;

// An entry box's fill: its colour at this opacity.
constexpr qreal kBoxTint = 0.16;
// An agenda badge's fill: the badge's colour at this opacity over the box.
constexpr qreal kBadgeTint = 0.14;

void tintedBox(QPainter& p, const QRectF& r, const QColor& colour, qreal radius) {
  // The half-pixel inset puts the one-pixel edge on pixel centres, so on a whole-number rectangle
  // it fills one row of pixels instead of blurring over two. The pen and brush stay set; the
  // callers save and restore the painter around this.
  p.setPen(QPen(colour, 1));
  p.setBrush(AppTheme::withOpacity(colour, kBoxTint));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// `colour` as text on a box tinted with `boxColour`, on the page or a card, at `ratio`.
QColor boxInk(const QColor& colour, const QColor& boxColour, const theme::ThemeData& t, double ratio = 4.5) {
  // The painter is not told which background lies under the box, so the tone is worked out for
  // both in turn, the second pass starting from the result of the first.
  QColor ink = colour;
  for (const QColor& under : {t.scheme.surface, t.components.cardFill})
    ink = theme::toneAgainst(ink, theme::composited(AppTheme::withOpacity(boxColour, kBoxTint), under), ratio);
  return ink;
}

// The text tone of a badge filled with `fill` (its tint) over a box tinted with `boxColour`, on
// the page or a card: two tints deep, a pale entry colour needs a deeper tone than the page does.
QColor badgeInk(const QColor& fill, const QColor& boxColour, const theme::ThemeData& t) {
  QColor ink = theme::legibleOn(fill, t);
  // `fill` arrives at the badge tint's low opacity, and the text must be opaque whatever alpha the
  // tone derived from it carries.
  ink.setAlpha(255);
  for (const QColor& under : {t.scheme.surface, t.components.cardFill}) {
    const QColor box = theme::composited(AppTheme::withOpacity(boxColour, kBoxTint), under);
    // Aimed a little above 4.5:1: the badge's anti-aliased text never reaches its full colour.
    ink = theme::toneAgainst(ink, theme::composited(fill, box), 4.8);
  }
  return ink;
}

// Up to `lines` lines of `text` in `r`, the last cut with an ellipsis.
void drawLines(QPainter& p, const QRectF& r, const QString& text, const QFont& font, int lines) {
  const QFontMetricsF fm(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  double y = r.top();
  int n = 0;
  while (n < lines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(r.width());
    if (y + fm.height() > r.bottom() + 1 && n > 0) break;
    // A line is the last when the count is used up or another one would not fit, and it then takes
    // all the remaining text so that the cut shows. With a line height of 14, a box 30 high and
    // three lines allowed, the first leaves room (28 is within 31) but the second does not (14 +
    // 28 = 42), so the second ends the text.
    const bool last = n == lines - 1 || y + 2 * fm.height() > r.bottom() + 1;
    const QString part = text.mid(line.textStart(), last ? -1 : line.textLength());
    p.drawText(QRectF(r.left(), y, r.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(last ? part.simplified() : part, Qt::ElideRight, r.width()));
    y += fm.height();
    ++n;
    if (last) break;
  }
  layout.endLayout();
}

}  // namespace

QColor todayColor(const theme::ThemeData& t) { return QColor::fromRgba(t.isDark() ? theme::kTodayOnDarkColor : theme::kTodayColor); }

// A box 16 high gets 9 pixels, one from 17 to just under 21 gets 10, and a taller one 11. At 17
// paintMonthChip also starts to inset its text and to draw an icon, so the two limits belong
// together.
int monthChipTextSize(double h) { return h < 17 ? 9 : h < 21 ? 10 : 11; }

void paintGridCard(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t, int lines) {
  p.save();
  tintedBox(p, r, e.color, 4);
  QFont f = AppTheme::textTheme().labelSmall.font();
  f.setPixelSize(11);
  p.setPen(theme::legibleOn(t.scheme.onSurface, t));
  p.setClipRect(r);
  drawLines(p, r.adjusted(4, 2, -3, -1), e.title, f, lines);
  p.restore();
}

void paintMonthChip(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t) {
  p.save();
  tintedBox(p, r, e.color, 3);
  const double h = r.height();
  QFont f = AppTheme::textTheme().labelSmall.font();
  f.setPixelSize(monthChipTextSize(h));
  QRectF text = r.adjusted(4, h < 17 ? 0 : 1, -3, h < 17 ? 0 : -1);
  if (e.source == CalendarEventSource::transaction && h >= 17) {
    // A transaction with no paid state counts as pending.
    const bool paid = e.isPaid.value_or(false);
    theme::paintIcon(p, QRectF(text.left(), r.top(), 12, h), paid ? kPaidGlyph : kPendingGlyph,
                     // Its strokes are a pixel wide at this size: aimed well above the 3:1 of a
                     // graphic, which their blurred edges never reach otherwise.
                     boxInk(theme::legibleOn(e.color, t), e.color, t, 6.0), 11);
    text.setLeft(text.left() + 14);
  }
  p.setFont(f);
  p.setPen(t.scheme.onSurface);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(e.title, Qt::ElideRight, text.width()));
  p.restore();
}

void paintMonthBar(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(e.color);
  const QRectF bar(r.left(), r.center().y() - 2.5, r.width(), 5);
  p.drawRoundedRect(bar, 2.5, 2.5);
  p.restore();
}

void paintAgendaCard(QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, const theme::ThemeData& t) {
  p.save();
  tintedBox(p, r, e.color, 10);
  // The badge.
  QString badge;
  // The badge is measured and placed first, because the title and subtitle get the width it
  // leaves.
  QColor badgeColour = e.color;
  char32_t glyph = 0;
  if (e.source == CalendarEventSource::transaction) {
    const bool paid = e.isPaid.value_or(false);
    badge = paid ? QStringLiteral("Efetivado") : QStringLiteral("Pendente");
    badgeColour = paid ? QColor::fromRgba(kPaidGreen) : t.scheme.error;
    glyph = paid ? kPaidGlyph : kPendingGlyph;
  } else {
    badge = e.isAllDay ? QStringLiteral("Dia inteiro") : e.startTime.toString(QStringLiteral("HH:mm"));
  }
  // The fill must be taken from the badge's own colour before badgeColour is replaced by the text
  // tone, which in turn is worked out from that fill.
  const QColor badgeFill = AppTheme::withOpacity(theme::legibleOn(badgeColour, t), kBadgeTint);
  badgeColour = badgeInk(badgeFill, e.color, t);
  QFont bf = AppTheme::textTheme().labelMedium.font();
  bf.setWeight(QFont::DemiBold);
  const QFontMetricsF bm(bf);
  // The label's width, 8 of padding at each end and 18 for an icon with its gap. A label 50 wide
  // with an icon makes a badge of 84; its text then starts 26 in and is given 50 again.
  const double bw = bm.horizontalAdvance(badge) + (glyph ? 18 : 0) + 16;
  const QRectF badgeRect(r.right() - bw - 10, r.center().y() - 12, bw, 24);
  p.setPen(Qt::NoPen);
  p.setBrush(badgeFill);
  p.drawRoundedRect(badgeRect, 12, 12);
  double x = badgeRect.left() + 8;
  if (glyph) {
    theme::paintIcon(p, QRectF(x, badgeRect.top(), 14, 24), glyph, badgeColour, 13);
    x += 18;
  }
  p.setPen(badgeColour);
  p.setFont(bf);
  p.drawText(QRectF(x, badgeRect.top(), badgeRect.right() - x - 8, 24), Qt::AlignLeft | Qt::AlignVCenter, badge);
  // Title and subtitle.
  const QRectF text(r.left() + 14, r.top() + 6, badgeRect.left() - r.left() - 24, r.height() - 12);
  QFont tf = AppTheme::textTheme().titleSmall.font();
  QFont sf = AppTheme::textTheme().bodySmall.font();
  const QFontMetricsF tm(tf), sm(sf);
  const bool sub = !e.subtitle.isEmpty();
  const double total = tm.height() + (sub ? sm.height() + 2 : 0);
  // Title and subtitle are centred as one block: heights of 20 and 16 with the gap of 2 make 38,
  // so the title starts 19 above the middle.
  double y = text.center().y() - total / 2;
  p.setFont(tf);
  p.setPen(t.scheme.onSurface);
  p.drawText(QRectF(text.left(), y, text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(e.title, Qt::ElideRight, text.width()));
  if (sub) {
    y += tm.height() + 2;
    p.setFont(sf);
    p.setPen(boxInk(t.scheme.onSurfaceVariant, e.color, t));
    p.drawText(QRectF(text.left(), y, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(e.subtitle, Qt::ElideRight, text.width()));
  }
  p.restore();
}

void paintMonthCell(QPainter& p, const QRectF& r, const QDate& day, const QDate& displayMonth,
                    const theme::ThemeData& t) {
  p.save();
  const bool today = day == QDate::currentDate();
  const QDate month = displayMonth.isValid() ? displayMonth : QDate::currentDate();
  const bool inMonth = day.month() == month.month() && day.year() == month.year();
  // Semibold: the label size's thin strokes never reach their full colour.
  QFont f = AppTheme::textTheme().labelMedium.withWeight(600).font();
  QColor colour = t.scheme.onSurface;
  // Today is tested first, so it keeps its highlight even in a cell that belongs to the month
  // before or after.
  if (today) {
    f.setWeight(QFont::Bold);
    p.setPen(QPen(todayColor(t), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
    colour = theme::legibleOn(todayColor(t), t);
  } else if (!inMonth) {
    // The months beside stand back in the secondary text role, which still reads.
    colour = t.scheme.onSurfaceVariant;
  }
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r.adjusted(0, 3, -6, 0), Qt::AlignRight | Qt::AlignTop, QString::number(day.day()));
  p.restore();
}

void paintDayNumber(QPainter& p, const QRectF& circle, const QDate& day, bool isToday, const theme::ThemeData& t) {
  if (isToday) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.primary);
    p.drawEllipse(circle);
  }
  p.setPen(isToday ? t.scheme.onPrimary : t.scheme.onSurface);
  p.setFont(AppTheme::textTheme().titleSmall.font());
  p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
}

DayColumns DayColumns::across(QList<QDate> days, double left, double right) {
  // The count is read before the list is moved away, and an empty list gets a width of 0 instead
  // of a division by zero. From 52 to 752 with seven days a column is 100 wide, and column 3
  // starts at 352.
  const double width = days.isEmpty() ? 0 : (right - left) / double(days.size());
  return DayColumns{std::move(days), left, width};
}

int DayColumns::todayColumn() const { return int(days.indexOf(QDate::currentDate())); }

void paintDayHeads(QPainter& p, const DayColumns& columns, const theme::ThemeData& t) {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  const int today = columns.todayColumn();
  for (int c = 0; c < columns.days.size(); ++c) {
    const double x = columns.x(c);
    // Pen and font are set again for each column, since paintDayNumber leaves its own behind. The
    // weekday takes 2 to 20 and the circle 20 to 46, within the 48 that the time header keeps for
    // them.
    p.setPen(c == today ? t.scheme.primary : t.scheme.onSurfaceVariant);
    p.setFont(AppTheme::textTheme().labelSmall.font());
    p.drawText(QRectF(x, 2, columns.width, 18), Qt::AlignCenter, locale.toString(columns.days.at(c), u"ddd"_s));
    paintDayNumber(p, QRectF(x + columns.width / 2 - 13, 20, 26, 26), columns.days.at(c), c == today, t);
  }
}

void paintDayRules(QPainter& p, const DayColumns& columns, double height, const theme::ThemeData& t) {
  p.setPen(QPen(t.scheme.outlineVariant, 1));
  for (int c = 0; c < columns.days.size(); ++c) p.drawLine(QPointF(columns.x(c), 0), QPointF(columns.x(c), height));
}

void paintTimeGrid(QPainter& p, const DayColumns& columns, QSizeF size, double top, int hourHeight, int firstHour,
                   int rows, const theme::ThemeData& t) {
  // The tint goes down first so that the hour and day rules stay visible on top of it.
  if (const int today = columns.todayColumn(); today >= 0)
    p.fillRect(QRectF(columns.x(today), 0, columns.width, size.height()),
               AppTheme::withOpacity(t.scheme.primary, 0.04));
  p.setFont(AppTheme::textTheme().labelSmall.font());
  for (int r = 0; r < rows; ++r) {
    const double y = top + r * hourHeight;
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.drawLine(QPointF(columns.left, y + 0.5), QPointF(size.width(), y + 0.5));
    p.setPen(t.scheme.onSurfaceVariant);
    // The label is centred on its rule, but the first one would start above the widget: with a top
    // of 4 its y of -4 becomes 0. firstHour + r must stay below 24, since QTime is invalid beyond
    // that and gives an empty label.
    p.drawText(QRectF(0, std::max(0.0, y - 8), columns.left - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
               QTime(firstHour + r, 0).toString(u"HH:mm"_s));
  }
  paintDayRules(p, columns, size.height(), t);
}

void paintNowLine(QPainter& p, const DayColumns& columns, double y, const theme::ThemeData& t) {
  const int today = columns.todayColumn();
  if (today < 0) return;
  const double x = columns.x(today);
  p.setPen(QPen(t.scheme.primary, 2));
  p.setBrush(t.scheme.primary);
  // The dot's centre is 4 in from the column's edge, and the two-pixel pen around y + 1 makes the
  // line cover y to y + 2.
  p.drawEllipse(QPointF(x + 4, y + 1), 4, 4);
  p.drawLine(QPointF(x + 4, y + 1), QPointF(x + columns.width, y + 1));
}

void paintBottomRule(QPainter& p, const QWidget* strip, const theme::ThemeData& t) {
  p.setPen(QPen(t.scheme.outlineVariant, 1));
  p.drawLine(QPointF(0, strip->height() - 0.5), QPointF(strip->width(), strip->height() - 0.5));
}

}  // namespace brivanta::calendar_ui
