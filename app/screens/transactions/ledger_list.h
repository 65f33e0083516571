#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QStyledItemDelegate>

#include "models/rows/transaction.h"
#include "theme/finance_colors.h"

namespace brivanta::theme {
struct ThemeData;
}

namespace brivanta::screens {

class TransactionsScreenState;

// Colours with a fixed meaning on the ledger (income, transfers), beside the theme's roles.
inline constexpr QRgb kIncomeColor = theme::kIncomeColor;
inline constexpr QRgb kTransferColor = theme::kTransferColor;

// What a row shows, the same for the table and the cards.
namespace ledger {
QString title(const TransactionRow& t);
// Empty when there is none to show.
QString subtitle(const TransactionRow& t);
// "<from> -> <to>" for a transfer (cards: an arrow glyph); else the from account's name, or
// "N/A" in the table and nothing on a card.
QString accountText(const TransactionRow& t, bool card);
// "FIXA", the installment info in capitals, "PARC."; empty outside a series.
QString seriesBadge(const TransactionRow& t);
QString typeLabel(TransactionType type);
QColor mainColour(TransactionType type, const theme::ThemeData& theme);
QColor statusColour(const TransactionRow& t, const theme::ThemeData& theme);
// The least width of the table's date column: its two lines ("Venc: ", "Lanc: ") at the
// widest date the font draws, with the cell's margins.
int dateColumnWidth();
}  // namespace ledger

// The filtered rows of the ledger as a table; one reset per re-filter.
class LedgerModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Check, Status, Description, Date, Account, Badges, Amount, Actions, ColumnCount };
  static constexpr int kIdRole = Qt::UserRole + 1;

  explicit LedgerModel(TransactionsScreenState* state, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const TransactionRow& transactionAt(int row) const;
  TransactionsScreenState* state() const { return m_state; }
  void reset();

 private:
  TransactionsScreenState* m_state;
};

// What a click on a row asks for.
enum class RowAction { None, ToggleStatus, Duplicate, Edit, Delete, ToggleSelect, LongPress, Open };

// Paints the table's cells and the narrow cards, and turns clicks into RowActions (hit-tested
// here, so no row carries widgets). `card` switches between the two forms.
class LedgerDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 60;
  static constexpr int kCardHeight = 76;
  static constexpr int kActionsWidth = 116;
  static constexpr int kLongPressMs = 500;

  LedgerDelegate(TransactionsScreenState* state, bool card, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Where a click at `pos` inside a cell lands (public for the tests).
  RowAction hit(const QRect& cell, int column, const QPoint& pos, const TransactionRow& t) const;
  // The three action buttons of the table's last column.
  static QRect actionRect(const QRect& cell, int which);
  static QRect statusRect(const QRect& cell, bool card);
  static QRect cardDuplicateRect(const QRect& cell);

 signals:
  void action(qint64 id, RowAction action);

 private:
  void paintCell(QPainter& p, const QRect& r, int column, const TransactionRow& t, const theme::ThemeData& theme,
                 bool hovered) const;
  void paintCard(QPainter& p, const QRect& r, const TransactionRow& t, const theme::ThemeData& theme) const;

  TransactionsScreenState* m_state;
  bool m_card;
  QElapsedTimer m_press;
  QPersistentModelIndex m_pressed;
};

}  // namespace brivanta::screens
