/*
 * Measures, paints and hit-tests the client panel's dense list rows, reading the contents from
 * model roles and the fonts and colours from the theme. sizeHint() fixes a row's height and
 * paint() fills it using the same offsets, so the two must change together. Two helpers,
 * textLeft() and trailingWidth(), bound the room for text between the glyph and the right-hand
 * part. actionAt() works out again the rectangles where paint() draws the edit and delete marks,
 * so that a point can be turned into an action.
 */
#include "screens/client_panel/client_panel_rows.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::client_panel {

namespace {

constexpr int kPad = 12;
constexpr int kGlyph = 22;
constexpr int kAction = 28;
constexpr char32_t kEditGlyph = theme::icons::kEdit;
constexpr char32_t kDeleteGlyph = theme::icons::kDelete;

const theme::ThemeData& themeOf(const QStyleOptionViewItem& option) {
  return theme::AppTheme::current(qobject_cast<const QWidget*>(option.widget));
}

// Without a glyph the text starts at 12; with one, at 12 + 22 + 12 = 46.
int textLeft(const QModelIndex& index) { return index.data(GlyphRole).isValid() ? kPad + kGlyph + 12 : kPad; }

// Adds up the heights of the lines the text breaks into at this width. Empty text or no width
// gives 0, and the sum is rounded up so that a fraction of a pixel is not lost.
int wrappedHeight(const QString& text, const QFont& font, int width) {
  if (text.isEmpty() || width <= 0) return 0;
  QTextLayout layout(text, font);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(wrap);
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, so it is set before the height is read and
    // the next line is created.
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return qCeil(height);
}

// The room kept free at the right. A badge settles it alone; otherwise the widest part counts, so
// texts of 60 and 45 give 60, and a row with actions gets at least 2 * 28 = 56.
int trailingWidth(const QModelIndex& index, const QFont& bold) {
  const QFontMetrics fm(bold);
  if (index.data(BadgeRole).isValid()) return fm.horizontalAdvance(index.data(BadgeRole).toString()) + 20;
  int w = 0;
  if (index.data(TrailingRole).isValid()) w = fm.horizontalAdvance(index.data(TrailingRole).toString());
  if (index.data(Trailing2Role).isValid()) w = qMax(w, fm.horizontalAdvance(index.data(Trailing2Role).toString()));
  if (index.data(ActionsRole).toBool()) w = qMax(w, 2 * kAction);
  return w;
}

}  // namespace

QSize PanelRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const theme::ThemeData& t = themeOf(option);
  const QFont title = t.text->bodyMedium.withWeight(600).font();
  const QFont small = t.text->bodySmall.font();
  const int titleH = QFontMetrics(title).height();
  int subH = QFontMetrics(small).height();
  if (index.data(WrapRole).toBool()) {
    const int width = option.rect.width() > 0 ? option.rect.width()
                                               : (option.widget ? option.widget->width() - 20 : 400);
    // A wrapped subtitle runs below the marks as far as the right padding, so no trailing width is
    // taken off here.
    subH = wrappedHeight(index.data(SubtitleRole).toString(), t.text->bodyMedium.font(), width - textLeft(index) - kPad);
  }
  // 18 is 8 above the title, 2 between the texts and 8 below. Heights of 20 and 17 give 55; 16 and
  // 13 give 47, raised to 48.
  return QSize(200, qMax(48, titleH + subH + 18));
}

// Looks at geometry alone, not at ActionsRole, so the caller must know that the row shows marks.
// In a row from x 0 to 299, delete covers 259 to 286 and edit 231 to 258. paint() repeats these
// rectangles and must stay in step.
PanelRowDelegate::Action PanelRowDelegate::actionAt(const QRect& rowRect, const QPoint& point) {
  const QRect del(rowRect.right() - kPad - kAction, rowRect.top() + 4, kAction, kAction);
  const QRect edit(del.left() - kAction, del.top(), kAction, kAction);
  if (del.contains(point)) return Action::Delete;
  if (edit.contains(point)) return Action::Edit;
  return Action::None;
}

void PanelRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const theme::ThemeData& t = themeOf(option);
  const theme::ColorScheme& s = t.scheme;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  if (option.state & QStyle::State_MouseOver) painter->fillRect(r, theme::AppTheme::withOpacity(s.onSurface, 0.04));
  // Divider under each row.
  painter->setPen(QPen(s.outlineVariant, 1));
  painter->drawLine(r.left() + kPad, r.bottom(), r.right() - kPad, r.bottom());

  const QFont titleFont = t.text->bodyMedium.withWeight(600).font();
  const QFont smallFont = t.text->bodySmall.font();
  const QFont bodyFont = t.text->bodyMedium.font();
  const bool wrap = index.data(WrapRole).toBool();
  const int left = r.left() + textLeft(index);
  // Where title and one-line subtitle end. With the row's right at 299, a trailing text of 60
  // gives 299 - 12 - 60 - 8 = 219; with actions alone it is 231, the left edge of the edit mark.
  const int right = r.right() - kPad - trailingWidth(index, titleFont) - (index.data(ActionsRole).toBool() ? 0 : 8);

  if (index.data(GlyphRole).isValid()) {
    QColor c = index.data(GlyphColourRole).value<QColor>();
    if (!c.isValid()) c = s.onSurfaceVariant;
    c = theme::legibleOn(c, t);
    // A wrapped row can be many lines tall, so its glyph stays near the title instead of being
    // centred.
    const QRectF box(r.left() + kPad, r.top() + (wrap ? 10 : (r.height() - kGlyph) / 2.0), kGlyph, kGlyph);
    theme::paintIcon(*painter, box, static_cast<char32_t>(index.data(GlyphRole).toUInt()), c, 20);
  }

  const QFontMetrics tm(titleFont);
  const int titleTop = r.top() + 8;
  painter->setFont(titleFont);
  painter->setPen(s.onSurface);
  painter->drawText(QRect(left, titleTop, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, right - left));
  const QString sub = index.data(SubtitleRole).toString();
  if (wrap) {
    painter->setFont(bodyFont);
    painter->setPen(s.onSurface);
    painter->drawText(QRect(left, titleTop + tm.height() + 2, r.right() - kPad - left, r.height()),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | Qt::TextWordWrap, sub);
  } else if (!sub.isEmpty()) {
    const QFontMetrics sm(smallFont);
    painter->setFont(smallFont);
    painter->setPen(s.onSurfaceVariant);
    painter->drawText(QRect(left, titleTop + tm.height() + 2, right - left, sm.height()), Qt::AlignLeft,
                      sm.elidedText(sub, Qt::ElideRight, right - left));
  }

  // One right-hand part is drawn: marks come before a badge, and a badge before the trailing
  // texts.
  if (index.data(ActionsRole).toBool()) {
    const QRect del(r.right() - kPad - kAction, r.top() + 4, kAction, kAction);
    const QRect edit(del.left() - kAction, del.top(), kAction, kAction);
    theme::paintIcon(*painter, edit, kEditGlyph, s.onSurfaceVariant, 18);
    theme::paintIcon(*painter, del, kDeleteGlyph, s.error, 18);
  } else if (index.data(BadgeRole).isValid()) {
    const QString badge = index.data(BadgeRole).toString();
    const QColor c = theme::legibleOn(index.data(BadgeColourRole).value<QColor>(), t);
    // Measured in the title font, as in trailingWidth(), which reserves 4 pixels more than this
    // pill takes.
    const int w = QFontMetrics(titleFont).horizontalAdvance(badge) + 16;
    const QRectF pill(r.right() - kPad - w, r.top() + (r.height() - 24) / 2.0, w, 24);
    QPainterPath path;
    path.addRoundedRect(pill, 12, 12);
    painter->fillPath(path, theme::AppTheme::withOpacity(c, 0.14));
    painter->setPen(c);
    painter->setFont(t.text->labelMedium.withWeight(700).font());
    painter->drawText(pill, Qt::AlignCenter, badge);
  } else {
    const int tw = trailingWidth(index, titleFont);
    // Starts 8 below the top like the title, so the two trailing texts line up with title and
    // subtitle.
    const QRect column(r.right() - kPad - tw, r.top() + 8, tw, r.height() - 16);
    if (index.data(TrailingRole).isValid()) {
      painter->setFont(titleFont);
      painter->setPen(theme::legibleOn(index.data(TrailingColourRole).value<QColor>(), t));
      painter->drawText(QRect(column.left(), column.top(), tw, tm.height()), Qt::AlignRight | Qt::AlignVCenter,
                        index.data(TrailingRole).toString());
    }
    if (index.data(Trailing2Role).isValid()) {
      painter->setFont(smallFont);
      painter->setPen(theme::legibleOn(index.data(Trailing2ColourRole).value<QColor>(), t));
      painter->drawText(QRect(column.left(), column.top() + tm.height() + 2, tw, QFontMetrics(smallFont).height()),
                        Qt::AlignRight | Qt::AlignVCenter, index.data(Trailing2Role).toString());
    }
  }
  painter->restore();
}

}  // namespace brivanta::client_panel
