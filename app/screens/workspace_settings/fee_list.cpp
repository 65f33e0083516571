/*
 * Shows fees as rows of a list view whose contents are painted from prepared layouts. setFees()
 * builds one layout per fee, hands the texts to the base view and updates the height the list asks
 * for. The delegate and actionRects() both go through rowAt(), so painting and button places come
 * from the same geometry. Triggered actions leave as signals carrying the fee.
 */
#include "screens/workspace_settings/fee_list.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>

#include "screens/workspace_settings/workspace_settings_state.h"
#include "widgets/app_button.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/text_item.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using widgets::DrawnLayout;
using widgets::TextItem;

// A row's drawn layout: rule, chip, texts and the places of its buttons. Not widgets: a row
// costs its texts' shaping and nothing to create, polish or lay out per event.
struct FeeList::Row {
  DrawnLayout layout;
  // Pointers into the row's layout, in the order of rowActions(): edit, then delete. Empty when
  // the row was built without editing.
  QList<TextItem*> actionPlaces;
  Row(QLayout* root, const QFont& base) : layout(root, base) {}
};

class FeeList::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(FeeList* list) : QStyledItemDelegate(list), m_list(list) {}
  // Rows take the view's whole width.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(m_list->viewport()->width(), m_list->m_rows[index.row()]->layout.root()->sizeHint().height());
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The same rectangle as in actionRects(), from the left edge over the viewport's width, so
    // buttons are painted where they are looked up.
    const QRect rect(0, option.rect.top(), m_list->viewport()->width(), option.rect.height());
    m_list->rowAt(index.row(), rect).layout.paint(*painter, m_list->palette().color(QPalette::WindowText));
    m_list->paintActions(*painter, index.row(), rect);
  }

 private:
  FeeList* m_list;
};

FeeList::FeeList(QWidget* parent) : ActionRowView(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setItemDelegate(new Delegate(this));
  setUniformItemSizes(false);
  // The names compared here must match those given in rowActions() and in the key bindings of
  // setFees().
  connect(this, &ActionRowView::actionTriggered, this, [this](int row, const QString& name) {
    // A copy: the handler may replace the rows.
    const WorkspaceFee fee = m_fees[row];
    if (name == u"editFee") emit editRequested(fee);
    else if (name == u"deleteFee") emit deleteRequested(fee);
  });
}

FeeList::~FeeList() = default;

QList<widgets::RowAction> FeeList::rowActions(int) const {
  if (!m_editing) return {};
  // Entry 4 is the error colour, by the order setFees() stores them in.
  return {widgets::editRowAction(u"editFee"_s), widgets::deleteRowAction(u"deleteFee"_s, m_colours.value(4))};
}

QList<QRect> FeeList::actionRects(int row, const QRect& itemRect) const {
  if (row < 0 || row >= int(m_rows.size())) return {};
  const QRect rect(0, itemRect.top(), viewport()->width(), itemRect.height());
  return widgets::geometriesOf(rowAt(row, rect).actionPlaces);
}

FeeList::Row& FeeList::rowAt(int row, const QRect& rect) const {
  Row& r = *m_rows[row];
  r.layout.layOut(rect);
  return r;
}

void FeeList::setFees(const QList<WorkspaceFee>& fees, bool editing, const theme::ColorScheme& s) {
  // Compared as a whole to notice a theme change; rowActions() reads the last entry by its
  // position.
  const QList<QColor> colours{s.outlineVariant, s.onPrimaryContainer, s.primaryContainer, s.onSurfaceVariant, s.error};
  // The tab hands its list over on every change of its state: the same rows stay as they are.
  if (fees == m_fees && editing == m_editing && colours == m_colours) return;
  m_fees = fees;
  m_editing = editing;
  m_colours = colours;
  // Fee i, layout i and text row i belong together, so the three lists are filled in the same
  // order.
  m_rows.clear();
  QList<widgets::RowTextModel::Row> texts;
  texts.reserve(fees.size());
  const QFont leadFont = pricing::labelFont(12, QFont::Bold);
  const int side = widgets::iconButtonSide(18);
  for (int i = 0; i < fees.size(); ++i) {
    const WorkspaceFee& fee = fees[i];
    // The rule above the row, chip and texts at the left, buttons at the right.
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto row = std::make_unique<Row>(col, font());
    DrawnLayout& l = row->layout;
    // The first row has no rule, so rules stand between rows and not above the list.
    if (i > 0) col->addItem(l.drawn(widgets::ruleItem(s.outlineVariant)));
    auto* h = new QHBoxLayout;
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(12);
    col->addLayout(h);
    h->addItem(l.drawn(
        (new TextItem(fee.feeType == FeeType::fixo ? u"R$"_s : u"%"_s, leadFont, s.onPrimaryContainer, Qt::AlignCenter))
            ->fixedSize(32, 32)
            ->filled(s.primaryContainer, 16)));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    const QString subtitle = feeSubtitle(fee);
    column->addItem(l.drawn(new TextItem(fee.name, pricing::labelFont(14, 600), QColor())));
    column->addItem(l.drawn(new TextItem(subtitle, pricing::labelFont(12, 400), s.onSurfaceVariant)));
    h->addLayout(column, 1);
    if (editing) {
      for (TextItem* place : {DrawnLayout::place(side, side), DrawnLayout::place(side, side)}) {
        h->addItem(place);
        row->actionPlaces.append(place);
      }
    }
    m_rows.push_back(std::move(row));
    texts.append({fee.id, fee.name, subtitle});
  }
  // The list is as tall as its rows together. The chip and margins alone make a row 8 + 32 + 8 =
  // 48 high.
  int height = 0;
  for (const auto& row : m_rows) height += row->layout.root()->sizeHint().height();
  QList<std::pair<widgets::RowAction, QKeySequence>> kinds;
  if (editing)
    kinds = {{widgets::editRowAction(u"editFee"_s), QKeySequence(Qt::Key_Return)},
             {widgets::deleteRowAction(u"deleteFee"_s, s.error), QKeySequence(QKeySequence::Delete)}};
  // m_rows must be complete by now: a view given new rows asks the delegate for heights, which
  // indexes m_rows.
  setRows(std::move(texts), kinds);
  // New layouts: the view asks their heights again.
  scheduleDelayedItemsLayout();
  if (height != m_height) {
    m_height = height;
    updateGeometry();
  }
}

}  // namespace brivanta::screens
