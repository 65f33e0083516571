/*
 * Lays out a grouped income and expense report as a list of cards that open to show their
 * transactions. The model flattens the result into rows: a summary, a note when the result has
 * multi-item documents, then one row per group, followed by its transactions while it is open. The
 * delegate measures and paints these rows, joining a head and its transactions into one outlined
 * card. The view turns keys and clicks into toggle calls on the model. Measuring, painting and
 * click areas repeat the same steps and have to change together.
 */
#include "widgets/finance/field_report_cards.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "utils/money.h"

namespace brivanta::widgets {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

constexpr int kPad = 12;
constexpr int kGap = 8;  // below each card
constexpr int kRadius = 12;
constexpr int kHeaderH = 40;
constexpr int kChipsH = 28;
constexpr int kToggleH = 34;
constexpr int kTxH = 32;

QString entries(int n) { return QString::number(n) + (n == 1 ? u" lançamento"_s : u" lançamentos"_s); }
QString shortDay(const QDate& d) { return d.toString(u"dd/MM/yy"_s); }
QString txText(const TransactionRow& t) {
  QString s = t.description.value_or(QString());
  if (s.isEmpty()) s = t.clientName.value_or(QString());
  return s.isEmpty() ? u"—"_s : s;
}

QFont styleFont(const theme::TextStyle& style) { return style.font(); }
const theme::TextTheme& tt() { return AppTheme::textTheme(); }
QFont caption() { return styleFont(tt().bodySmall); }
QFont amountFont(bool bold) { return styleFont(tt().bodyLarge.withWeight(bold ? 700 : 500)); }

int statsHeight() { return QFontMetrics(caption()).height() + QFontMetrics(amountFont(true)).height(); }

struct Colours {
  QColor income, expense, text, muted, outline, fill, primary, tint;
};
Colours coloursOf(const theme::ThemeData& t) {
  return {theme::legibleOn(QColor::fromRgba(theme::kReportIncomeColor), t),
          theme::legibleOn(QColor::fromRgba(theme::kReportExpenseColor), t),
          t.scheme.onSurface,
          t.scheme.onSurfaceVariant,
          t.scheme.outlineVariant,
          t.components.cardFill,
          theme::legibleOn(t.scheme.primary, t),
          t.scheme.primaryContainer};
}

// Three captioned amounts side by side, equal shares of `r`.
void paintStats(QPainter& p, const QRect& r, const QList<std::tuple<QString, qint64, QColor, bool>>& cells,
                const Colours& c) {
  // Whole-number division: 300 pixels and three cells give columns of 100, each 94 wide for text,
  // the other 6 keeping neighbours apart. cells must not be empty, since its size is the divisor.
  const int w = r.width() / int(cells.size());
  const int capH = QFontMetrics(caption()).height();
  for (int i = 0; i < cells.size(); ++i) {
    const auto& [label, cents, colour, bold] = cells[i];
    const QRect cell(r.x() + i * w, r.y(), w - 6, r.height());
    p.setFont(caption());
    p.setPen(c.muted);
    p.drawText(QRect(cell.x(), cell.y(), cell.width(), capH), Qt::AlignLeft | Qt::AlignVCenter, label);
    const QFont f = amountFont(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(cell.x(), cell.y() + capH, cell.width(), r.height() - capH), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(f).elidedText(money::formatMoney(cents), Qt::ElideRight, cell.width()));
  }
}

// Amounts are in cents. Income 10000 and expense 2500 give a balance of 7500 in the income colour;
// a balance of exactly 0 takes that colour too, and only a negative one takes the expense colour.
QList<std::tuple<QString, qint64, QColor, bool>> statCells(qint64 income, qint64 expense, const Colours& c) {
  const qint64 balance = income - expense;
  return {{u"Entrada"_s, income, c.income, false},
          {u"Saída"_s, expense, c.expense, false},
          {u"Saldo"_s, balance, balance >= 0 ? c.income : c.expense, true}};
}

// The card's outline and fill for the part of it in `row`: `openTop`/`openBottom` when the
// card continues above or below the row.
void paintCardPart(QPainter& p, const QRect& row, bool openTop, bool openBottom, const Colours& c, bool focused) {
  QRectF card = QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5);
  // On an open side the rectangle is pushed 24 pixels past the row, twice the corner radius of 12.
  // The rounded corners and the closing edge then lie outside the clip below, and only the
  // straight sides show, meeting those of the neighbouring row.
  if (openTop) card.setTop(card.top() - 2 * kRadius);
  if (openBottom) card.setBottom(card.bottom() + 2 * kRadius);
  QPainterPath path;
  path.addRoundedRect(card, kRadius, kRadius);
  p.save();
  p.setClipRect(row);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(path, c.fill);
  p.setPen(QPen(focused ? c.primary : c.outline, focused ? 2 : 1));
  p.drawPath(path);
  p.restore();
}

// The wrap width is what paintNote leaves for the text: 10 pixels of padding on both sides and 24
// for the icon, so a 400-pixel row wraps at 356. The 2000 is only room to grow downwards. The
// sentence has to stay the same as the one data() returns for the note, or the measured height no
// longer fits the painted text.
int noteHeight(int width) {
  const QRect text =
      QFontMetrics(caption()).boundingRect(QRect(0, 0, width - 2 * 10 - 24, 2000), Qt::TextWordWrap,
                                           u"Documentos com múltiplos itens aparecem em mais de um grupo. O resumo "
                                           u"acima conta cada transação uma única vez."_s);
  return text.height() + 2 * 10;
}

}  // namespace

// --- model ------------------------------------------------------------------------------------

FieldReportCardsModel::FieldReportCardsModel(QObject* parent) : QAbstractListModel(parent) {}

// Group numbers in m_expanded refer to the old result, so a new one starts with its groups closed.
// Without groups there are no rows, not even the summary.
void FieldReportCardsModel::setResult(report::FieldReportResult result) {
  beginResetModel();
  m_result = std::move(result);
  m_expanded.clear();
  m_rows.clear();
  if (!m_result.groups.isEmpty()) {
    m_rows << Row{Kind::Summary};
    if (m_result.hasMultiItems) m_rows << Row{Kind::Note};
    for (int g = 0; g < m_result.groups.size(); ++g) m_rows << Row{Kind::Group, g};
  }
  endResetModel();
}

// Searched on each call because heads shift as groups above them open and close. The kind is
// tested too, since transaction rows carry the same group number as their head.
int FieldReportCardsModel::rowOfGroup(int group) const {
  for (int i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].kind == Kind::Group && m_rows[i].group == group) return i;
  return -1;
}

// Opens or closes one group, keeping its transactions directly below its head. For a head at row 3
// with 4 transactions, rows 4 to 7 are inserted or removed. A group that has no head row changes
// nothing.
void FieldReportCardsModel::toggle(int group) {
  const int at = rowOfGroup(group);
  if (at < 0) return;
  const int n = m_result.groups[group].count();
  if (m_expanded.remove(group)) {
    // An empty group still changes its open state but must not announce rows: at + 1 to at + 0 is
    // no valid range.
    if (n > 0) {
      beginRemoveRows({}, at + 1, at + n);
      m_rows.remove(at + 1, n);
      endRemoveRows();
    }
  } else {
    m_expanded.insert(group);
    if (n > 0) {
      beginInsertRows({}, at + 1, at + n);
      for (int i = 0; i < n; ++i) m_rows.insert(at + 1 + i, Row{Kind::Transaction, group, i});
      endInsertRows();
    }
  }
  // The head row stays, but its arrow, its accessible description and the gap below it depend on
  // the open state, so views have to read it again.
  emit dataChanged(index(at), index(at));
}

// Tells the delegate where a card's rounded bottom and the gap after it go: on the head of a
// closed or empty group, else on the group's last transaction. Summary and note are cards of one
// row each.
bool FieldReportCardsModel::endsCard(int row) const {
  const Row r = rowAt(row);
  if (r.kind == Kind::Group) return !isExpanded(r.group) || m_result.groups[r.group].count() == 0;
  if (r.kind == Kind::Transaction) return r.transaction == m_result.groups[r.group].count() - 1;
  return true;
}

int FieldReportCardsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FieldReportCardsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row r = m_rows[index.row()];
  if (role == KindRole) return int(r.kind);
  if (role == GroupRole) return r.group;
  if (role == ExpandedRole) return r.group >= 0 && isExpanded(r.group);
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole) return {};
  switch (r.kind) {
    case Kind::Summary: {
      if (role == Qt::AccessibleDescriptionRole) return {};
      const qint64 balance = m_result.totalEntrada - m_result.totalSaida;
      return u"Resumo Geral: %1 grupos · %2. Entrada %3, Saída %4, Saldo %5"_s.arg(m_result.groups.size())
          .arg(entries(m_result.transactionCount), money::formatMoney(m_result.totalEntrada),
               money::formatMoney(m_result.totalSaida), money::formatMoney(balance));
    }
    case Kind::Note:
      if (role == Qt::AccessibleDescriptionRole) return {};
      return u"Documentos com múltiplos itens aparecem em mais de um grupo. O resumo acima conta cada transação "
             u"uma única vez."_s;
    case Kind::Group: {
      const report::ReportGroup& g = m_result.groups[r.group];
      const bool open = isExpanded(r.group);
      if (role == Qt::AccessibleDescriptionRole)
        return open ? u"Expandido. Enter oculta as transações."_s : u"Recolhido. Enter mostra as transações."_s;
      // The number goes in first, then label and count in one arg() call. That call replaces both
      // places in a single pass, so a label that itself contains "%2" is left as it is.
      QString text = u"%1. %2, %3"_s.arg(r.group + 1).arg(g.label, entries(g.count()));
      const QStringList extras = g.extraFields();
      if (!extras.isEmpty()) text += u" ("_s + extras.join(u", "_s) + u")"_s;
      return text + u". Entrada %1, Saída %2, Saldo %3"_s.arg(money::formatMoney(g.totalEntrada()),
                                                              money::formatMoney(g.totalSaida()),
                                                              money::formatMoney(g.saldo()));
    }
    case Kind::Transaction: {
      if (role == Qt::AccessibleDescriptionRole) return {};
      const TransactionRow& t = m_result.groups[r.group].transactions[r.transaction];
      const bool in = t.type == TransactionType::entrada;
      return u"%1, %2, %3 %4"_s.arg(shortDay(t.effectiveDate()), txText(t), in ? u"Entrada"_s : u"Saída"_s,
                                    money::formatMoney(t.amountCents));
    }
  }
  return {};
}

// --- delegate ---------------------------------------------------------------------------------

FieldReportCardDelegate::FieldReportCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Only the position and width of rowRect count; its height is ignored, which lets sizeHint pass a
// height of 0. With a stats height of 36, the strip starts 40 + 1 + 16 + 36 = 93 pixels below the
// row's top, or 121 when there are chips. Painting and click testing both use this rectangle.
QRect FieldReportCardDelegate::toggleRect(const QRect& rowRect, const report::ReportGroup& group) {
  const int top = rowRect.y() + kHeaderH + (group.extraFields().isEmpty() ? 0 : kChipsH) + 1 + 2 * kGap + statsHeight();
  return QRect(rowRect.x(), top, rowRect.width(), kToggleH);
}

QSize FieldReportCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const FieldReportCardsModel*>(index.model());
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  const FieldReportCardsModel::Row r = model->rowAt(index.row());
  const int w = qMax(200, option.rect.width());
  // The gap belongs to the row that ends the card; paint() takes it off again before drawing.
  const int gap = model->endsCard(index.row()) ? kGap : 0;
  switch (r.kind) {
    case FieldReportCardsModel::Kind::Summary:
      return QSize(w, kPad + QFontMetrics(styleFont(tt().titleSmall.withWeight(700))).height() + kGap + statsHeight() +
                          kPad + kGap);
    case FieldReportCardsModel::Kind::Note:
      return QSize(w, noteHeight(w) + kGap);
    case FieldReportCardsModel::Kind::Group: {
      const report::ReportGroup& g = model->result().groups[r.group];
      return QSize(w, toggleRect(QRect(0, 0, w, 0), g).bottom() + 1 + gap);
    }
    case FieldReportCardsModel::Kind::Transaction:
      // The first transaction has one extra pixel for the rule under the head: 33 pixels, against
      // 32 for a following one. The last adds the gap of 8, so a group's single transaction takes
      // 41.
      return QSize(w, kTxH + (r.transaction == 0 ? 1 : 0) + gap);
  }
  return QStyledItemDelegate::sizeHint(option, index);
}

namespace {

// The first card: every group's totals together.
void paintSummary(QPainter& p, const QRect& row, const Colours& c, const report::FieldReportResult& result) {
  QPainterPath path;
  path.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  QColor tint = c.primary;
  tint.setAlphaF(0.08);
  p.fillPath(path, c.fill);
  p.fillPath(path, tint);
  const QRect in = row.adjusted(kPad, kPad, -kPad, -kPad);
  const QFont title = styleFont(tt().titleSmall.withWeight(700));
  const int titleH = QFontMetrics(title).height();
  p.setFont(title);
  p.setPen(c.primary);
  p.drawText(QRect(in.x(), in.y(), in.width() / 2, titleH), Qt::AlignLeft | Qt::AlignVCenter, u"Resumo Geral"_s);
  p.setFont(caption());
  p.setPen(c.muted);
  p.drawText(QRect(in.x() + in.width() / 2, in.y(), in.width() / 2, titleH), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(result.groups.size()) + u" grupos · "_s + entries(result.transactionCount));
  paintStats(p, QRect(in.x(), in.y() + titleH + kGap, in.width(), statsHeight()),
             statCells(result.totalEntrada, result.totalSaida, c), c);
}

// A note over the cards, with its "i" mark.
void paintNote(QPainter& p, const QRect& row, const Colours& c, const QString& note) {
  QPainterPath path;
  path.addRoundedRect(QRectF(row), 8, 8);
  QColor tint = c.primary;
  tint.setAlphaF(0.10);
  p.fillPath(path, tint);
  const QRect icon(row.x() + 10, row.y() + 10, 16, 16);
  p.setPen(QPen(c.primary, 1.5));
  p.drawEllipse(icon.adjusted(1, 1, -1, -1));
  p.setFont(caption());
  p.drawText(icon, Qt::AlignCenter, u"i"_s);
  p.setPen(c.text);
  // The left inset of 34 and the 10 on the other sides have to match noteHeight, or the text wraps
  // onto more lines than were measured.
  p.drawText(row.adjusted(10 + 24, 10, -10, -10), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, note);
}

// A group's card head: its number, label, count, the linked record's values, totals and toggle.
void paintGroup(QPainter& p, const QRect& row, const QRect& optionRect, const Colours& c,
                const report::ReportGroup& g, int groupIndex, bool open, bool focused) {
  paintCardPart(p, row, false, open, c, focused);
  // Header: the number in a circle, the label, the count.
  const QRect circle(row.x() + kPad, row.y() + (kHeaderH - 24) / 2 + 2, 24, 24);
  QColor disc = c.primary;
  disc.setAlphaF(0.15);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(circle);
  p.setBrush(Qt::NoBrush);
  p.setFont(styleFont(tt().labelMedium.withWeight(700)));
  p.setPen(c.primary);
  p.drawText(circle, Qt::AlignCenter, QString::number(groupIndex + 1));
  p.setFont(caption());
  p.setPen(c.muted);
  const QString count = entries(g.count());
  const int countW = QFontMetrics(caption()).horizontalAdvance(count);
  const QRect header(row.x(), row.y() + 2, row.width(), kHeaderH);
  p.drawText(header.adjusted(0, 0, -kPad, 0), Qt::AlignRight | Qt::AlignVCenter, count);
  const QFont labelFont = styleFont(tt().bodyMedium.withWeight(600));
  p.setFont(labelFont);
  p.setPen(c.text);
  // The label gets what is left between the circle and the count, 10 pixels clear of each. In a
  // 400-pixel row at x 0 with a count 80 wide, it starts at 45 and is 399 - 12 - 80 - 10 - 35 - 10
  // = 252 wide.
  const QRect label(circle.right() + 10, header.y(), header.right() - kPad - countW - 10 - circle.right() - 10,
                    kHeaderH);
  p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(labelFont).elidedText(g.label, Qt::ElideRight, label.width()));
  int y = header.bottom() + 1;
  // The linked record's other values as chips.
  const QStringList extras = g.extraFields();
  if (!extras.isEmpty()) {
    const QFont chipFont = styleFont(tt().labelSmall);
    const QFontMetrics fm(chipFont);
    p.setFont(chipFont);
    int x = row.x() + kPad;
    for (const QString& value : extras) {
      const QString shown = fm.elidedText(value, Qt::ElideRight, 160);
      const QRect chip(x, y + 3, fm.horizontalAdvance(shown) + 16, kChipsH - 8);
      // The chips stop at the first one that does not fit, even if a later, shorter one would.
      // Their strip keeps its height in any case, as toggleRect counts it whenever extra values
      // exist.
      if (chip.right() > row.right() - kPad) break;
      p.setPen(QPen(c.outline, 1));
      p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), chip.height() / 2.0, chip.height() / 2.0);
      p.setPen(c.muted);
      p.drawText(chip, Qt::AlignCenter, shown);
      x = chip.right() + 6;
    }
    y += kChipsH;
  }
  p.setPen(QPen(c.outline, 1));
  p.drawLine(row.x() + 1, y, row.right() - 1, y);
  paintStats(p, QRect(row.x() + kPad, y + 1 + kGap, row.width() - 2 * kPad, statsHeight()),
             statCells(g.totalEntrada(), g.totalSaida(), c), c);
  // The toggle row.
  const QRect toggle = FieldReportCardDelegate::toggleRect(optionRect, g);
  const QFont toggleFont = styleFont(tt().labelLarge.withWeight(600));
  p.setFont(toggleFont);
  p.setPen(QPen(c.primary, 1.6));
  const QPointF mid(toggle.x() + kPad + 6, toggle.center().y() + 0.5);
  // y grows downwards: with 2.5 the middle point lies lowest and the arrow points down (closed);
  // with -2.5 it points up.
  const qreal dy = open ? -2.5 : 2.5;
  p.drawPolyline(QList<QPointF>{mid + QPointF(-5, -dy), mid + QPointF(0, dy), mid + QPointF(5, -dy)});
  p.drawText(toggle.adjusted(kPad + 20, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
             open ? u"Ocultar transações"_s : u"Ver transações"_s);
}

// One transaction's line inside its group's card.
void paintTransaction(QPainter& p, const QRect& row, const Colours& c, const TransactionRow& t, bool first,
                      bool ends) {
  paintCardPart(p, row, true, !ends, c, false);
  QRect line = row.adjusted(kPad, 0, -kPad, 0);
  // The rule under the head runs across the card and uses the extra pixel sizeHint gave this row;
  // setTop then leaves the same 32 pixels for the line as in other rows. Between transactions the
  // rule is inset by the padding.
  if (first) {
    p.setPen(QPen(c.outline, 1));
    p.drawLine(row.x() + 1, row.y(), row.right() - 1, row.y());
    line.setTop(line.top() + 1);
  } else {
    p.setPen(QPen(c.outline, 1, Qt::SolidLine));
    p.drawLine(line.x(), line.y(), line.right(), line.y());
  }
  const bool in = t.type == TransactionType::entrada;
  const QColor colour = in ? c.income : c.expense;
  p.setFont(caption());
  p.setPen(c.muted);
  // Measured on a fixed pattern and not on the row's own date, so that the descriptions start in
  // one column down the card.
  const int dateW = QFontMetrics(caption()).horizontalAdvance(u"00/00/00"_s) + 10;
  p.drawText(QRect(line.x(), line.y(), dateW, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
             shortDay(t.effectiveDate()));
  const QFont amount = styleFont(tt().bodySmall.withWeight(600));
  const QString value = money::formatMoney(t.amountCents);
  const int amountW = QFontMetrics(amount).horizontalAdvance(value);
  p.setFont(amount);
  p.setPen(colour);
  p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, value);
  // Placed from the right: amount, 8 pixels, badge of 18, 8 pixels, then the text takes what
  // remains. With line.right() at 387 and an amount 60 wide, the badge starts at 301.
  const QRect badge(line.right() - amountW - 8 - 18, line.center().y() - 9, 18, 18);
  QColor soft = colour;
  soft.setAlphaF(0.15);
  p.setPen(Qt::NoPen);
  p.setBrush(soft);
  p.drawRoundedRect(badge, 4, 4);
  p.setBrush(Qt::NoBrush);
  p.setFont(styleFont(tt().labelSmall.withWeight(700)));
  p.setPen(colour);
  p.drawText(badge, Qt::AlignCenter, in ? u"E"_s : u"S"_s);
  const QRect text(line.x() + dateW, line.y(), badge.x() - 8 - line.x() - dateW, line.height());
  p.setFont(caption());
  p.setPen(c.text);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(caption()).elidedText(txText(t), Qt::ElideRight, text.width()));
}

}  // namespace

void FieldReportCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // The rows are read straight from the model class, so a proxy or other model falls back to the
  // default painting.
  const auto* model = qobject_cast<const FieldReportCardsModel*>(index.model());
  if (!model) return QStyledItemDelegate::paint(painter, option, index);
  const theme::ThemeData& theme = AppTheme::current(option.widget);
  const Colours c = coloursOf(theme);
  const FieldReportCardsModel::Row r = model->rowAt(index.row());
  const bool ends = model->endsCard(index.row());
  const bool focused = (option.state & QStyle::State_HasFocus) && r.kind == FieldReportCardsModel::Kind::Group;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect.adjusted(0, 0, 0, ends ? -kGap : 0);
  const report::FieldReportResult& result = model->result();

  switch (r.kind) {
    case FieldReportCardsModel::Kind::Summary:
      paintSummary(p, row, c, result);
      break;
    case FieldReportCardsModel::Kind::Note:
      paintNote(p, row, c, index.data(Qt::DisplayRole).toString());
      break;
    case FieldReportCardsModel::Kind::Group: {
      const report::ReportGroup& g = result.groups[r.group];
      // An open group without transactions is painted as closed, in line with endsCard, since no
      // row follows to close its outline.
      paintGroup(p, row, option.rect, c, g, r.group, model->isExpanded(r.group) && g.count() > 0, focused);
      break;
    }
    case FieldReportCardsModel::Kind::Transaction:
      paintTransaction(p, row, c, result.groups[r.group].transactions[r.transaction], r.transaction == 0, ends);
      break;
  }
  p.restore();
}

// --- view -------------------------------------------------------------------------------------

FieldReportCardsView::FieldReportCardsView(QWidget* parent)
    : QListView(parent), m_model(new FieldReportCardsModel(this)) {
  setModel(m_model);
  setItemDelegate(new FieldReportCardDelegate(this));
  setAccessibleName(u"Grupos do relatório"_s);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // A card's height follows the width (the note wraps): heights are measured per row.
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setFocusPolicy(Qt::StrongFocus);
}

// Enter and Space act on the current row's group, from its head or from one of its transactions.
// On a transaction this can only close the group, as such rows exist only while it is open. Other
// rows and keys go to QListView.
void FieldReportCardsView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  if (current.isValid() &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    const FieldReportCardsModel::Row r = m_model->rowAt(current.row());
    if (r.kind == FieldReportCardsModel::Kind::Group || r.kind == FieldReportCardsModel::Kind::Transaction) {
      m_model->toggle(r.group);
      // Closing may have removed the current row, so the group's head is looked up afresh and made
      // current; the keyboard stays on the same card.
      setCurrentIndex(m_model->index(m_model->rowOfGroup(r.group)));
      event->accept();
      return;
    }
  }
  QListView::keyPressEvent(event);
}

// Only a left release inside the toggle strip opens or closes a group; the rest of the head does
// not toggle. The strip is computed from visualRect, which follows scrolling and shares the
// viewport coordinates of the mouse position.
void FieldReportCardsView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  const FieldReportCardsModel::Row r = m_model->rowAt(index.row());
  if (r.kind != FieldReportCardsModel::Kind::Group) return;
  const QRect toggle = FieldReportCardDelegate::toggleRect(visualRect(index), m_model->result().groups[r.group]);
  if (toggle.contains(event->position().toPoint())) {
    setCurrentIndex(index);
    m_model->toggle(r.group);
  }
}

void FieldReportCardsView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // The note's height depends on the width.
  scheduleDelayedItemsLayout();
}

// The delegate reads the theme on each paint and keeps no colours, so repainting is enough to take
// on a new palette.
void FieldReportCardsView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
}

}  // namespace brivanta::widgets
