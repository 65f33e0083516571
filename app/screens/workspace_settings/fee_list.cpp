#include "screens/workspace_settings/fee_list.h"

#include <QBoxLayout>
#include <QPainter>

#include "screens/workspace_settings/workspace_settings_state.h"
#include "widgets/app_button.h"
#include "widgets/pricing/pricing_widgets.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using widgets::DrawnLayout;
using widgets::TextItem;

struct FeeList::Row {
  DrawnLayout layout;
  QList<TextItem*> actionPlaces;
  Row(QLayout* root, const QFont& base) : layout(root, base) {}
};

FeeList::FeeList(QWidget* parent) : ActionSurface(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

FeeList::~FeeList() = default;

void FeeList::setFees(const QList<WorkspaceFee>& fees, bool editing, const theme::ColorScheme& s) {
  if (!m_source.take(fees, editing,
                     {s.outlineVariant, s.onPrimaryContainer, s.primaryContainer, s.onSurfaceVariant, s.error}))
    return;
  m_rows.clear();
  QList<widgets::SurfaceItem> items;
  items.reserve(fees.size());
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
    if (i > 0) col->addItem(l.drawn(widgets::ruleItem(s.outlineVariant)));
    auto* h = new QHBoxLayout;
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(12);
    col->addLayout(h);
    h->addItem(l.drawn(
        (new TextItem(fee.feeType == FeeType::fixo ? u"R$"_s : u"%"_s, leadFont, s.onPrimaryContainer, Qt::AlignCenter))
            ->fixedSize(32, 32)
            ->filled(s.primaryContainer, 16)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString subtitle = feeSubtitle(fee);
    texts->addItem(l.drawn(new TextItem(fee.name, pricing::labelFont(14, 600), QColor())));
    texts->addItem(l.drawn(new TextItem(subtitle, pricing::labelFont(12, 400), s.onSurfaceVariant)));
    h->addLayout(texts, 1);
    widgets::SurfaceItem item{fee.id, fee.name, subtitle, {}, {}};
    if (editing) {
      for (TextItem* place : {DrawnLayout::place(side, side), DrawnLayout::place(side, side)}) {
        h->addItem(place);
        row->actionPlaces.append(place);
      }
      item.actions = {widgets::editAction(u"editFee"_s, [this, fee] { emit editRequested(fee); }),
                      widgets::deleteAction(u"deleteFee"_s, s.error, [this, fee] { emit deleteRequested(fee); })};
    }
    m_rows.push_back(std::move(row));
    items.append(std::move(item));
  }
  int height = 0;
  for (const auto& row : m_rows) height += row->layout.root()->sizeHint().height();
  if (height != m_height) {
    m_height = height;
    updateGeometry();
  }
  setItems(std::move(items));
}

void FeeList::layoutItems(int width) {
  int y = 0;
  for (int i = 0; i < int(m_rows.size()); ++i) {
    Row& row = *m_rows[i];
    const QRect r(0, y, width, row.layout.root()->sizeHint().height());
    row.layout.root()->setGeometry(r);
    placeItem(i, r, row.actionPlaces);
    y = r.bottom() + 1;
  }
}

void FeeList::paintItem(QPainter& painter, int index) {
  m_rows[index]->layout.paint(painter, palette().color(QPalette::WindowText));
}

}  // namespace brivanta::screens
