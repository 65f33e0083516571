/*
 * Draws a list of transactions, either as a table of columns or as one card per row, and turns
 * mouse input on it into actions. The model keeps no rows of its own: it and the delegate both
 * read the filtered list and the selection from one TransactionsScreenState, so a row number means
 * the same in both. Painting, hit testing and tool tips take their rectangles from the same
 * helpers, which keeps a button's picture and its clickable area together. A press starts a timer,
 * the release decides between a long press and a click, and the outcome leaves through the action
 * signal; nothing here changes a transaction or the selection itself.
 */
#include "screens/transactions/ledger_list.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "screens/transactions/transactions_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/legible_pairs.h"
#include "theme/luminance.h"
#include "utils/money.h"
#include "widgets/figure_label.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::ThemeData;

namespace {

char32_t glyph(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

// An invalid date gives an empty string, so a date line in the table then shows its label alone.
QString dmy(const QDate& d) { return d.isValid() ? d.toString(u"dd/MM/yyyy"_s) : QString(); }

// Starts from the theme's bodyMedium font, so the family follows the theme and only size and
// weight change. The size is cut to whole pixels, not rounded: 13.9 gives 13.
QFont font(qreal px, int weight = QFont::Normal) {
  QFont f = AppTheme::textTheme().bodyMedium.font();
  f.setPixelSize(int(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A row's amount in its cell's text room: a smaller size, then cut (its tool tip says it whole).
widgets::FittedFigure amountFit(const QRect& inner, const TransactionRow& t) {
  // Painting and the tool tip both call this with the same inner rectangle, so the tip appears
  // exactly when the painted amount was cut. The sign is dropped; the colour of the type tells
  // money in from money out.
  return widgets::fitFigure(money::formatMoney(qAbs(t.amountCents)), font(14, QFont::Bold), inner.width(), 11);
}

// The date column's lines and the room each side of its text.
const QString kDueLabel = u"Venc: "_s;
const QString kReleaseLabel = u"Lanc: "_s;
// Applied on both sides of a cell's text by painting, by the amount's tool tip and by
// dateColumnWidth(); a different margin in one of them would put the measured and the painted
// width out of step.
constexpr int kCellMargin = 10;
// Used both to measure the date column and to paint it. Painting with another font would make the
// measured width wrong.
QFont dateFont() { return font(12); }

// A rounded label: fill, border and text in `fg`; gives its width. The text takes the nearest
// tone of `fg` that reads at 4.5:1 on the fill over any ground a row has (the page, a card, a
// selected row): `fg`'s own tone is aimed at the plain surfaces, and the fill tints it further.
int paintBadge(QPainter& p, int x, int centreY, const QString& text, const QColor& fg, const QColor& fill,
               const ThemeData& theme) {
  // Each pass starts from the tone the previous one gave, so the ink is adjusted for all three
  // grounds in turn. The fill is translucent, so it is first blended over the ground to get the
  // colour the text really stands on. The 4.6 asked for leaves a little room above 4.5.
  QColor ink = fg;
  for (const QColor& ground : {theme.scheme.surface, theme.components.cardFill, theme.scheme.surfaceContainerHigh})
    ink = theme::toneAgainst(ink, theme::composited(fill, ground), 4.6);
  const QFont f = font(10, QFont::Bold);
  p.setFont(f);
  // Six pixels of padding on each side. paintCard() works out the same width (bold 10 px advance
  // plus 12) before it paints, to align badges to the right, so the font and the 12 must change in
  // both places.
  const int w = QFontMetrics(f).horizontalAdvance(text) + 12;
  const QRectF box(x, centreY - 10, w, 20);
  p.setPen(QPen(AppTheme::withOpacity(fg, 0.4), 1));
  p.setBrush(fill);
  // Moving the outline in by half its 1 px pen keeps the whole border inside the box, so the
  // returned width covers everything painted.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setPen(ink);
  p.drawText(box, Qt::AlignCenter, text);
  return w;
}

// The points are fractions of the rectangle, so one shape serves both the 18 px tick box and the
// larger paid mark. In an 18 px box the tick runs from about (5, 9.4) through (7.9, 12.2) to (13,
// 6.5). Pen and brush stay changed afterwards.
void paintCheck(QPainter& p, const QRectF& r, const QColor& colour) {
  QPainterPath path;
  path.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
  path.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
  path.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.36);
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void paintCheckBox(QPainter& p, const QRect& r, bool checked, const ThemeData& theme) {
  const QRectF box(r.center().x() - 9, r.center().y() - 9, 18, 18);
  const auto& c = theme.components;
  p.setPen(QPen(checked ? c.checkFill : theme.scheme.onSurfaceVariant, 2));
  p.setBrush(checked ? c.checkFill : QColor(Qt::transparent));
  // The 2 px pen is centred on its path, so an inset of 1 keeps the outer edge on the 18 px box.
  p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
  if (checked) paintCheck(p, box, c.checkMark);
}

// Paid is a filled disc with a tick, pending is a ring with a clock. The shape has to carry that
// difference, because statusColour() varies with payment only for a saida. A busy row fades the
// mark to 35% opacity, matching editorEvent(), which ignores clicks on it meanwhile.
void paintStatus(QPainter& p, const QRect& r, const TransactionRow& t, const ThemeData& theme, bool busy) {
  QColor colour = ledger::statusColour(t, theme);
  if (busy) colour = AppTheme::withOpacity(colour, 0.35);
  const QRectF circle = QRectF(r).adjusted(1, 1, -1, -1);
  if (t.isPaid) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(circle);
    paintCheck(p, circle, theme.scheme.surface);
  } else {
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    // One more pixel of inset than the filled disc, so that half of the 2 px pen does not spill
    // over the circle and both marks have the same outer size.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    theme::paintIcon(p, circle, glyph("schedule"), colour, circle.height() * 0.6);
  }
}

}  // namespace

// --- presentation ------------------------------------------------------------------------------

namespace ledger {

// The first text that is present and not empty wins: client, then description, then a fixed
// fallback. A transfer is named as such even when it has a client or a description.
QString title(const TransactionRow& t) {
  if (t.type == TransactionType::transferencia) return u"Transferência"_s;
  if (t.clientName && !t.clientName->isEmpty()) return *t.clientName;
  if (t.description && !t.description->isEmpty()) return *t.description;
  return u"Não identificado"_s;
}

QString subtitle(const TransactionRow& t) {
  QString sub = t.description.value_or(QString());
  if (t.type == TransactionType::transferencia) return sub.isEmpty() ? u"Movimentação entre contas"_s : sub;
  // Without a client the title is already the description, so repeating it is avoided: description
  // "Aluguel" alone gives that title and no subtitle, while with a client it becomes the subtitle.
  // An empty result makes paintCell() centre the title vertically.
  return sub == title(t) ? QString() : sub;
}

// A transfer names both accounts, with N/A for a missing one. Other types use fromAccount only;
// without it the table says N/A, but a card gets an empty string, which paintCard() takes as the
// sign to leave out the separator dot too.
QString accountText(const TransactionRow& t, bool card) {
  const auto name = [](const std::optional<AccountRow>& a) { return a ? a->name : u"N/A"_s; };
  if (t.type == TransactionType::transferencia)
    return name(t.fromAccount) + (card ? u" → "_s : u" -> "_s) + name(t.toAccount);
  if (t.fromAccount) return t.fromAccount->name;
  return card ? QString() : u"N/A"_s;
}

// Without a recurrenceId there is no badge, whatever the other fields say. Fixed is tested before
// the instalment text, so it wins when both are set. LedgerModel::data() picks its spoken wording
// by comparing this result with "FIXA" and looking for a slash, so a changed text must be changed
// there as well.
QString seriesBadge(const TransactionRow& t) {
  if (!t.recurrenceId) return {};
  if (t.isFixed) return u"FIXA"_s;
  if (t.installmentInfo && !t.installmentInfo->isEmpty()) return t.installmentInfo->toUpper();
  return u"PARC."_s;
}

QString typeLabel(TransactionType type) {
  switch (type) {
    case TransactionType::entrada:
      return u"Entrada"_s;
    case TransactionType::saida:
      return u"Saída"_s;
    case TransactionType::transferencia:
      return u"Transf."_s;
  }
  // Reached only by a value outside the three enumerators; it yields an empty label.
  return {};
}

QColor mainColour(TransactionType type, const ThemeData& theme) {
  switch (type) {
    case TransactionType::entrada:
      return theme::legibleOn(QColor::fromRgba(kIncomeColor), theme);
    case TransactionType::saida:
      return theme.scheme.error;
    case TransactionType::transferencia:
      return theme::legibleOn(QColor::fromRgba(kTransferColor), theme);
  }
  return theme.scheme.onSurface;
}

// Only a saida changes colour with payment: error when paid, tertiary while pending. The other
// types keep their main colour in both states.
QColor statusColour(const TransactionRow& t, const ThemeData& theme) {
  if (t.type == TransactionType::saida) return t.isPaid ? theme.scheme.error : theme.scheme.tertiary;
  return mainColour(t.type, theme);
}

}  // namespace ledger

// --- model -------------------------------------------------------------------------------------

LedgerModel::LedgerModel(TransactionsScreenState* state, QObject* parent) : QAbstractTableModel(parent), m_state(state) {}

int LedgerModel::rowCount(const QModelIndex& parent) const {
  // A table is flat: a valid parent has no children, so only the root reports rows.
  return parent.isValid() ? 0 : m_state->filtered().count();
}

int LedgerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Gives a reference into the state's filtered list, with no range check of its own. The caller
// must check the row first, as data() does.
const TransactionRow& LedgerModel::transactionAt(int row) const { return m_state->filtered().at(row); }

// There is nothing to reload, since rows are read live from the state. The reset makes attached
// views drop their indexes and ask again, and it invalidates persistent indexes on this model,
// including a press the delegate has remembered.
void LedgerModel::reset() {
  beginResetModel();
  endResetModel();
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const {
  // The list belongs to the state and may already be shorter than a view believes, so an index
  // past its end gets an empty answer.
  if (!index.isValid() || index.row() >= m_state->filtered().count()) return {};
  const TransactionRow& t = transactionAt(index.row());
  if (role == kIdRole) return t.id;
  if (role == Qt::ToolTipRole && index.column() == Status) return t.isPaid ? u"Efetivado"_s : u"Pendente"_s;
  if (role == Qt::AccessibleTextRole) {
    // What the painted badges and buttons say, for a screen reader.
    if (index.column() == Badges) {
      // The badge text is turned into words: "2/10" is spoken as "parcela 2 de 10", "FIXA" as
      // "fixa mensal", and any other badge as "parcelada".
      const QString series = ledger::seriesBadge(t);
      QString text = ledger::typeLabel(t.type);
      if (series == u"FIXA"_s) text += u", fixa mensal"_s;
      else if (series.contains(u'/')) text += u", parcela "_s + series.toLower().replace(u'/', u" de "_s);
      else if (!series.isEmpty()) text += u", parcelada"_s;
      return text;
    }
    if (index.column() == Actions) return u"Ações: Duplicar, Editar, Excluir"_s;
    // The painted box: what ticking it does, and whether it is ticked.
    if (index.column() == Check)
      return (m_state->selection().isSelected(t.id) ? u"Selecionada: "_s : u"Selecionar: "_s) + ledger::title(t);
  }
  if (role == Qt::AccessibleDescriptionRole && index.column() == Actions)
    return u"Enter edita a transação; a tecla de menu ou Shift+F10 abre as ações"_s;
  // Both roles share the switch below, so a column without special accessible text above is read
  // out just as it is displayed. Check and Actions have no display text, as the delegate paints
  // them.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (index.column()) {
    case Status:
      return t.isPaid ? u"Efetivado"_s : u"Pendente"_s;
    case Description:
      return ledger::title(t);
    case Date:
      return kDueLabel + dmy(t.dueDate);
    case Account:
      return ledger::accountText(t, false);
    case Badges:
      return ledger::typeLabel(t.type).toUpper();
    case Amount:
      return money::formatMoney(qAbs(t.amountCents));
    default:
      return {};
  }
}

// Gives a width that fits either date line for any valid date with a four-digit year, so neither
// needs eliding; paintCell() draws them without it.
int ledger::dateColumnWidth() {
  const QFontMetricsF fm(dateFont());
  // Digits differ in advance in a proportional face: every digit of the date is the widest one.
  QChar widest = u'0';
  for (char16_t d = u'0'; d <= u'9'; ++d)
    if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest)) widest = QChar(d);
  const QString date = QString(2, widest) + u'/' + QString(2, widest) + u'/' + QString(4, widest);
  const qreal text = qMax(fm.horizontalAdvance(kDueLabel + date), fm.horizontalAdvance(kReleaseLabel + date));
  // Rounds up, adds a spare pixel and then the margin on both sides: a text of 107.3 becomes 108 +
  // 1 + 20 = 129.
  return int(std::ceil(text)) + 1 + 2 * kCellMargin;
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Status:
      return u"STATUS"_s;
    case Description:
      return u"DESCRIÇÃO / CLIENTE"_s;
    case Date:
      return u"DATA"_s;
    case Account:
      return u"CONTA"_s;
    case Badges:
      return u"CATEGORIA / TIPO"_s;
    case Amount:
      return u"VALOR"_s;
    case Actions:
      return u"AÇÕES"_s;
    default:
      // The tick box column ends up here and has an empty heading.
      return QString();
  }
}

// --- delegate ----------------------------------------------------------------------------------

LedgerDelegate::LedgerDelegate(TransactionsScreenState* state, bool card, QObject* parent)
    : QStyledItemDelegate(parent), m_state(state), m_card(card) {}

// Heights are fixed, and the painting code places text at fixed offsets from the top. The table's
// second line ends at 49 px; a card's badges end at 60 px, with its frame 4 px inside the bottom.
// Lower either height only together with those offsets.
QSize LedgerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), m_card ? kCardHeight : kRowHeight);
}

// Places button 0, 1 or 2 of a group centred in the cell. The group is 3 * 30 + 2 * 6 = 102 px
// wide, so in a 120 px cell starting at 0 the centre is 59 and the buttons start at 8, 44 and 80.
QRect LedgerDelegate::actionRect(const QRect& cell, int which) {
  const int side = 30;
  const int gap = 6;
  const int total = 3 * side + 2 * gap;
  const int x0 = cell.center().x() - total / 2;
  return QRect(x0 + which * (side + gap), cell.center().y() - side / 2, side, side);
}

QRect LedgerDelegate::statusRect(const QRect& cell, bool card) {
  const int side = 26;
  if (card) return QRect(cell.left() + 14, cell.center().y() - side / 2, side, side);
  return QRect(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
}

QRect LedgerDelegate::cardDuplicateRect(const QRect& cell) {
  return QRect(cell.right() - 40, cell.center().y() - 16, 32, 32);
}

// On a card, selection mode turns every spot into a selection toggle; otherwise the mark and the
// duplicate button come first and the rest opens the row. In the table the status mark works even
// in selection mode. The gaps between action buttons do nothing, but in selection mode that whole
// column toggles the row.
RowAction LedgerDelegate::hit(const QRect& cell, int column, const QPoint& pos, const TransactionRow&) const {
  const bool selecting = m_state->selection().selectionMode();
  if (m_card) {
    if (!selecting && statusRect(cell, true).contains(pos)) return RowAction::ToggleStatus;
    if (!selecting && cardDuplicateRect(cell).contains(pos)) return RowAction::Duplicate;
    return selecting ? RowAction::ToggleSelect : RowAction::Open;
  }
  if (column == LedgerModel::Status && statusRect(cell, false).contains(pos)) return RowAction::ToggleStatus;
  if (column == LedgerModel::Actions && !selecting) {
    if (actionRect(cell, 0).contains(pos)) return RowAction::Duplicate;
    if (actionRect(cell, 1).contains(pos)) return RowAction::Edit;
    if (actionRect(cell, 2).contains(pos)) return RowAction::Delete;
    return RowAction::None;
  }
  return selecting ? RowAction::ToggleSelect : RowAction::None;
}

bool LedgerDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (!index.isValid() || index.row() >= m_state->filtered().count()) return false;
  const TransactionRow& t = m_state->filtered().at(index.row());
  if (event->type() == QEvent::MouseButtonPress) {
    m_press.start();
    m_pressed = index;
    // Returning false leaves the press unhandled, so the view carries on with its own processing.
    return false;
  }
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  // Comparing rows, not whole indexes, lets the pointer drift to another column of the row. The
  // index is persistent, so a model reset between press and release makes it invalid and no long
  // press results.
  const bool sameRow = m_pressed.isValid() && m_pressed.row() == index.row();
  const bool longPress = sameRow && m_press.isValid() && m_press.elapsed() >= kLongPressMs;
  m_pressed = QPersistentModelIndex();
  // Checked before the click is resolved, so a long press on a button does not also trigger that
  // button, and it is reported for a busy row too. In selection mode a long hold counts as an
  // ordinary click.
  if (longPress && !m_state->selection().selectionMode()) {
    emit action(t.id, RowAction::LongPress);
    return true;
  }
  const RowAction a = hit(option.rect, index.column(), me->position().toPoint(), t);
  if (a == RowAction::None) return false;
  // A row with a request running ignores its status mark and buttons until it ends.
  if (m_state->selection().isBusy(t.id) && a != RowAction::ToggleSelect && a != RowAction::Open) return true;
  emit action(t.id, a);
  return true;
}

// Every tip comes from here; the model's ToolTipRole is not consulted. Wherever no tip applies,
// the previous one is hidden and the event still counts as handled.
bool LedgerDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  if (!index.isValid() || index.row() >= m_state->filtered().count()) return false;
  const TransactionRow& t = m_state->filtered().at(index.row());
  const QPoint pos = event->pos();
  QString tip;
  if (m_card) {
    if (statusRect(option.rect, true).contains(pos)) tip = t.isPaid ? u"Efetivado"_s : u"Pendente"_s;
    else if (!m_state->selection().selectionMode() && cardDuplicateRect(option.rect).contains(pos)) tip = u"Duplicar"_s;
  } else if (index.column() == LedgerModel::Status) {
    tip = t.isPaid ? u"Efetivado"_s : u"Pendente"_s;
  } else if (index.column() == LedgerModel::Actions) {
    if (actionRect(option.rect, 0).contains(pos)) tip = u"Duplicar"_s;
    else if (actionRect(option.rect, 1).contains(pos)) tip = u"Editar"_s;
    else if (actionRect(option.rect, 2).contains(pos)) tip = u"Excluir"_s;
  } else if (index.column() == LedgerModel::Amount) {
    // Must be the same inset that paintCell() uses, or the verdict on cutting would not match what
    // is on screen.
    const QRect inner = option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    if (amountFit(inner, t).cut) tip = money::formatMoney(qAbs(t.amountCents));
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), tip, view);
  return true;
}

// Paints everything itself without calling the base class, so the highlight follows the state's
// selection and not the view's. The helpers leave pen, brush and font changed, hence the save and
// restore around them.
void LedgerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= m_state->filtered().count()) return;
  const ThemeData& theme = AppTheme::current(option.widget);
  const TransactionRow& t = m_state->filtered().at(index.row());
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = m_state->selection().isSelected(t.id);
  if (m_card) {
    paintCard(p, option.rect, t, theme);
  } else {
    // Selection takes precedence over hover. Each cell fills its own part of the background, which
    // must come before its content.
    if (selected) p.fillRect(option.rect, theme.scheme.surfaceContainerHigh);
    else if (option.state & QStyle::State_MouseOver) p.fillRect(option.rect, theme.components.hover);
    // Row divider.
    p.setPen(QPen(theme.scheme.outlineVariant, 1));
    // Drawn cell by cell across the full width, so the pieces join into one line under the row.
    p.drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    paintCell(p, option.rect, index.column(), t, theme, option.state & QStyle::State_MouseOver);
  }
  p.restore();
}

void LedgerDelegate::paintCell(QPainter& p, const QRect& r, int column, const TransactionRow& t, const ThemeData& theme,
                               bool) const {
  const QColor onSurface = theme.scheme.onSurface;
  const QColor faded = theme.scheme.onSurfaceVariant;
  const QRect inner = r.adjusted(kCellMargin, 0, -kCellMargin, 0);
  switch (column) {
    case LedgerModel::Check:
      paintCheckBox(p, r, m_state->selection().isSelected(t.id), theme);
      break;
    case LedgerModel::Status:
      paintStatus(p, statusRect(r, false), t, theme, m_state->selection().isBusy(t.id));
      break;
    case LedgerModel::Description: {
      const QString sub = ledger::subtitle(t);
      const QFont bold = font(14, QFont::DemiBold);
      p.setFont(bold);
      p.setPen(onSurface);
      // With a subtitle the title takes pixels 10 to 30 of the row and the subtitle 31 to 49;
      // alone, it is centred over the full height.
      const QRect top = sub.isEmpty() ? inner : QRect(inner.left(), r.top() + 10, inner.width(), 20);
      p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(bold).elidedText(ledger::title(t), Qt::ElideRight, inner.width()));
      if (!sub.isEmpty()) {
        const QFont small = font(12);
        p.setFont(small);
        p.setPen(faded);
        p.drawText(QRect(inner.left(), r.top() + 31, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(sub, Qt::ElideRight, inner.width()));
      }
      break;
    }
    case LedgerModel::Date: {
      p.setFont(dateFont());
      p.setPen(onSurface);
      p.drawText(QRect(inner.left(), r.top() + 10, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                 kDueLabel + dmy(t.dueDate));
      p.setPen(faded);
      p.drawText(QRect(inner.left(), r.top() + 31, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                 kReleaseLabel + dmy(t.releaseDate));
      break;
    }
    case LedgerModel::Account: {
      const QFont small = font(13);
      p.setFont(small);
      p.setPen(faded);
      p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(small).elidedText(ledger::accountText(t, false), Qt::ElideRight, inner.width()));
      break;
    }
    case LedgerModel::Badges: {
      int x = inner.left();
      const QString series = ledger::seriesBadge(t);
      const QColor fg = theme.scheme.primary;
      // The series badge moves x on by its own width plus a 6 px gap; without one, the type badge
      // starts at the left margin.
      if (!series.isEmpty()) x += paintBadge(p, x, r.center().y(), series, fg, AppTheme::withOpacity(fg, 0.12), theme) + 6;
      const QColor main = ledger::mainColour(t.type, theme);
      // A saida uses half-opaque errorContainer, or the error colour if the theme has no valid
      // container colour. Other types tint their own main colour at 12%.
      const QColor fill = t.type == TransactionType::saida
                              ? AppTheme::withOpacity(theme.scheme.errorContainer.isValid() ? theme.scheme.errorContainer
                                                                                            : theme.scheme.error,
                                                      0.5)
                              : AppTheme::withOpacity(main, 0.12);
      paintBadge(p, x, r.center().y(), ledger::typeLabel(t.type).toUpper(), main, fill, theme);
      break;
    }
    case LedgerModel::Amount: {
      const widgets::FittedFigure amount = amountFit(inner, t);
      p.setFont(amount.font);
      p.setPen(ledger::mainColour(t.type, theme));
      p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, amount.shown);
      break;
    }
    case LedgerModel::Actions: {
      const bool busy = m_state->selection().isBusy(t.id);
      // The order must match the button numbers in hit() and helpEvent(): 0 duplicates, 1 edits, 2
      // deletes. Swapping names here alone would put an icon over another button's action.
      const char* names[3] = {"copy", "edit", "delete"};
      for (int i = 0; i < 3; ++i) {
        const QRect b = actionRect(r, i);
        QColor fg = i == 2 ? theme.scheme.error : faded;
        if (busy) fg = AppTheme::withOpacity(fg, 0.35);
        if (i == 2) {
          p.setPen(Qt::NoPen);
          p.setBrush(AppTheme::withOpacity(theme.scheme.error, 0.10));
          p.drawRoundedRect(b, 8, 8);
        }
        theme::paintIcon(p, b, glyph(names[i]), fg, 18);
      }
      break;
    }
    default:
      break;
  }
}

void LedgerDelegate::paintCard(QPainter& p, const QRect& r, const TransactionRow& t, const ThemeData& theme) const {
  const bool selecting = m_state->selection().selectionMode();
  const bool selected = m_state->selection().isSelected(t.id);
  const QRectF box = QRectF(r).adjusted(8, 4, -8, -4);
  p.setPen(QPen(selected ? theme.scheme.primary : theme.scheme.outlineVariant, 1));
  p.setBrush(selected ? theme.scheme.surfaceContainerHigh : theme.components.cardFill);
  p.drawRoundedRect(box, 12, 12);

  // The tick box takes the status mark's place while selecting, in line with hit(), which then
  // offers no status toggle on cards.
  if (selecting) paintCheckBox(p, statusRect(r, true), selected, theme);
  else paintStatus(p, statusRect(r, true), t, theme, m_state->selection().isBusy(t.id));

  // The mark covers 14 to 40 px from the left, so text at 52 leaves a 12 px gap. On the right, 48
  // px keeps the text 8 px clear of the duplicate button, which starts at 40; while selecting
  // there is no button and the space is given back to the text.
  const int left = r.left() + 52;
  const int right = selecting ? r.right() - 18 : r.right() - 48;
  // Amount and badges at the right.
  const QFont amountFont = font(14, QFont::Bold);
  const QString amount = money::formatMoney(qAbs(t.amountCents));
  const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
  p.setFont(amountFont);
  p.setPen(ledger::mainColour(t.type, theme));
  p.drawText(QRect(right - amountWidth, r.top() + 12, amountWidth, 22), Qt::AlignRight | Qt::AlignVCenter, amount);
  const QString series = ledger::seriesBadge(t);
  const QString type = ledger::typeLabel(t.type).toUpper();
  const QFont badgeFont = font(10, QFont::Bold);
  const QFontMetrics bm(badgeFont);
  const int typeWidth = bm.horizontalAdvance(type) + 12;
  // Includes the 6 px gap to the type badge, so no gap is reserved when there is no series.
  const int seriesWidth = series.isEmpty() ? 0 : bm.horizontalAdvance(series) + 12 + 6;
  // Badges are painted left to right but must end at the right edge, so their widths are needed
  // first. With a 40 px series and a 60 px type badge, bx starts at right - 106, moves on by 46
  // and the type badge ends exactly at right.
  int bx = right - typeWidth - seriesWidth;
  const int by = r.top() + 50;
  if (!series.isEmpty())
    bx += paintBadge(p, bx, by, series, theme.scheme.primary, AppTheme::withOpacity(theme.scheme.primary, 0.12), theme) + 6;
  const QColor main = ledger::mainColour(t.type, theme);
  paintBadge(p, bx, by, type, main,
             t.type == TransactionType::saida ? AppTheme::withOpacity(theme.scheme.errorContainer, 0.5)
                                                : AppTheme::withOpacity(main, 0.12),
             theme);

  // Title, then the due date and the account.
  const int textRight = right - qMax(amountWidth, typeWidth + seriesWidth) - 10;
  const QFont titleFont = font(14, QFont::DemiBold);
  p.setFont(titleFont);
  p.setPen(theme.scheme.onSurface);
  // Title and detail line share one right limit, 10 px before the wider of the amount and the
  // badges: with 90 px and 106 px, that is right - 116. Longer text is elided there, so it cannot
  // run under them.
  p.drawText(QRect(left, r.top() + 12, textRight - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(titleFont).elidedText(ledger::title(t), Qt::ElideRight, textRight - left));
  const QFont small = font(12);
  p.setFont(small);
  p.setPen(theme.scheme.onSurfaceVariant);
  theme::paintIcon(p, QRectF(left, by - 7, 14, 14), glyph("calendar_month"), theme.scheme.onSurfaceVariant, 13);
  QString line = t.dueDate.toString(u"dd/MM/yy"_s);
  const QString account = ledger::accountText(t, true);
  if (!account.isEmpty()) line += u"  ·  "_s + account;
  // Starts 18 px in, past the 14 px calendar icon, and gives up the same 18 px of width to keep
  // the right limit.
  p.drawText(QRect(left + 18, by - 10, textRight - left - 18, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(small).elidedText(line, Qt::ElideRight, textRight - left - 18));

  // Drawn under the same condition by which hit() accepts the button. On a busy row it stays
  // visible but faded, since editorEvent() swallows the click.
  if (!selecting) {
    const QColor fg = m_state->selection().isBusy(t.id) ? AppTheme::withOpacity(theme.scheme.onSurfaceVariant, 0.35)
                                                        : theme.scheme.onSurfaceVariant;
    theme::paintIcon(p, cardDuplicateRect(r), glyph("copy"), fg, 18);
  }
}

}  // namespace brivanta::screens
